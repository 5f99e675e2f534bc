#pragma once

#include "app/ui_panel.h"

#include <glm/vec3.hpp>

namespace scene {
class basic_node;
}

// The editor's "Node Properties" window: the world point under the mouse and
// what the selected scenery node is. Drawn only while open and holding lines,
// with no close button.
class itemproperties_panel : public ui_panel {
public:
    using ui_panel::ui_panel;

    void draw() override;

    // Rebuilds the lines: the mouse location, then for a node (may be null) its
    // name, place and distance from the camera, and what its kind adds (model
    // instance, track, memory cell). Names and texts from data are code page
    // 1250; they are shown converted, with any "%" kept as written. The lines'
    // texts keep their room, so the same node again allocates nothing.
    void update(const scene::basic_node *node, const glm::dvec3 &mouse_location);
};
