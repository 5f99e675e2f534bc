#pragma once

#include <glm/vec3.hpp>

namespace scene {

class basic_node;

// The editor's changes to a picked node, or to every member of its node group:
// turning, moving and raising. Only model instances (position and angles) and
// memory cells (position) change; other kinds are left as they are. Changed
// items move between the cells of the loaded region grid (simulation::Region);
// without a grid only their positions change. No state of its own; the
// operations are virtual so that a caller's tests can record them.
class node_editor {
public:
    virtual ~node_editor() = default;

    // Turns about the vertical axis by angles.y degrees (x and z are not
    // used); with snap > 0 a model ends on a multiple of snap. Group members
    // also turn their positions about the node's.
    virtual void turn_by(basic_node *node, const glm::vec3 &angles_deg, float snap);
    // Moves the node to the point, its group by the same offset; heights stay
    // unless change_height.
    virtual void move_to(basic_node *node, const glm::dvec3 &point, bool change_height);
    // Raises by offset metres, scaled up by the camera distance beyond 100 m.
    virtual void raise_by(basic_node *node, float offset);

    // The multiple of step nearest to value (halves away from zero); the value
    // itself for a step that is 0 or no number.
    static float snap_to_step(float value, float step);

private:
    static void rotate(basic_node *node, const glm::vec3 &delta_deg);
    static void place(basic_node *node, const glm::dvec3 &position);
    static void lift(basic_node *node, double dy);
};

} // namespace scene
