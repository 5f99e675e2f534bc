#pragma once

#include <glm/vec3.hpp>

#include <functional>

namespace scene {
class basic_node;
}

// What the editor takes from the renderer: scenery node picks and the point
// under the cursor. This one asks the renderer; tests give answers of their own.
class editor_pick_source {
public:
    virtual ~editor_pick_source() = default;

    // Answered during a later frame's renderer update, with none for nothing.
    virtual void queue_node_pick(std::function<void(scene::basic_node *)> answer);
    // The node the last completed pick found; null for none.
    virtual scene::basic_node *picked_node() const;
    // The point under the cursor relative to the camera, as the last read left it.
    virtual glm::dvec3 cursor_offset() const;
    // Whether that read found a surface; false over the sky.
    virtual bool cursor_on_surface() const;
};
