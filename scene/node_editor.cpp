/*
 * Applies an editor's turn, move or raise to one node or to its whole group. Each operation first
 * works out a single change from the picked node, then gives that same change to every member, so
 * a group keeps its layout. Moves across the ground go through the region grid, because an item is
 * listed in the cell of its position. Raising skips this, as the cell depends on x and z alone.
 */
#include "scene/node_editor.h"

#include "events/memory_cell.h"
#include "foundation/config.h"
#include "foundation/numeric.h"
#include "model/anim_model.h"
#include "scene/group_manager.h"
#include "scene/region_grid.h"
#include "simulation/region.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

namespace scene {

namespace {

constexpr double degrees_to_radians = 0.017453292519943295;

// Removes the item from the cell of its old position, then enters it at the new one.
template <typename Item, typename Remove, typename Insert>
void reinsert(Item *item, const glm::dvec3 &position, Remove remove, Insert insert) {
    region_grid *grid = simulation::Region;
    // The old cell is found from the old centre, so removal has to come before the centre is
    // overwritten. An item outside the grid, or in a section that does not exist, has no cell to
    // leave.
    if (grid != nullptr && region_grid::contains_point(item->area.centre)) {
        if (region_section *section = grid->find_section(item->area.centre)) {
            (section->cell_for(item->area.centre).*remove)(item);
        }
    }
    item->area.centre = position;
    // The insert gets only the item, so its centre must already be the new one.
    if (grid != nullptr) {
        (grid->*insert)(item);
    }
}

// The members an operation applies to: the group's, or the node alone.
template <typename Visit>
void for_members(basic_node *node, Visit visit) {
    // Group 0 means the node belongs to no group.
    if (node->group == 0) {
        visit(node);
        return;
    }
    // A copy: placing a member never changes the list, but the visit must not
    // depend on that.
    const std::vector<basic_node *> members = Groups.group_record(node->group).nodes;
    for (basic_node *member : members) {
        visit(member);
    }
}

} // namespace

float node_editor::snap_to_step(float value, float step) {
    // Dividing by a zero step is avoided here; NaN passes the first test and is caught by the
    // second.
    if (!(step != 0.0f) || !std::isfinite(step)) {
        return value;
    }
    // With step 5, 7.5 is 1.5 steps, rounds to 2 and gives 10; -7.5 gives -10.
    return std::round(value / step) * step;
}

void node_editor::rotate(basic_node *node, const glm::vec3 &delta_deg) {
    if (auto *model = dynamic_cast<TAnimModel *>(node)) {
        for (int i = 0; i < 3; ++i) {
            model->Rotation[i] = wrap_value(model->Rotation[i] + delta_deg[i], 360.0f);
        }
    }
}

void node_editor::place(basic_node *node, const glm::dvec3 &position) {
    if (auto *model = dynamic_cast<TAnimModel *>(node)) {
        reinsert(model, position, &region_cell::remove_instance, &region_grid::insert_instance);
    } else if (auto *cell = dynamic_cast<TMemCell *>(node)) {
        reinsert(cell, position, &region_cell::remove_memcell, &region_grid::insert_memcell);
    }
}

// x and z stay, so the item stays in its cell.
void node_editor::lift(basic_node *node, double dy) {
    if (dynamic_cast<TAnimModel *>(node) != nullptr || dynamic_cast<TMemCell *>(node) != nullptr) {
        node->area.centre.y += dy;
    }
}

void node_editor::turn_by(basic_node *node, const glm::vec3 &angles_deg, float snap) {
    if (node == nullptr) {
        return;
    }
    glm::vec3 delta(0.0f, angles_deg.y, 0.0f);
    if (auto *model = dynamic_cast<TAnimModel *>(node); model != nullptr && snap > 0.0f) {
        // The snap applies to the resulting angle, not to the turn: a model at 40 turned by 10
        // with snap 15 aims for 50, lands on 45, and the turn becomes 5. Group members then turn
        // by that 5 as well, whatever their own angles.
        const float target = snap_to_step(model->Rotation.y + delta.y, snap);
        delta.y = target - model->Rotation.y;
    }
    if (node->group == 0) {
        rotate(node, delta);
        return;
    }
    const glm::dvec3 pivot = node->area.centre;
    const double angle = delta.y * degrees_to_radians;
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    for_members(node, [&](basic_node *member) {
        rotate(member, delta);
        // The picked node is the pivot, so its position stays.
        if (member == node) {
            return;
        }
        const double dx = member->area.centre.x - pivot.x;
        const double dz = member->area.centre.z - pivot.z;
        // Rotation about the y axis: at 90 degrees c is 0 and s is 1, so a member 1 m along +x
        // ends 1 m along -z. Its height is kept.
        place(member, glm::dvec3(pivot.x + dx * c + dz * s, member->area.centre.y, pivot.z - dx * s + dz * c));
    });
}

void node_editor::move_to(basic_node *node, const glm::dvec3 &point, bool change_height) {
    if (node == nullptr) {
        return;
    }
    // Worked out before the visits, since the picked node's own centre changes during them.
    const glm::dvec3 offset(point.x - node->area.centre.x, change_height ? point.y - node->area.centre.y : 0.0,
                            point.z - node->area.centre.z);
    for_members(node, [&](basic_node *member) { place(member, member->area.centre + offset); });
}

void node_editor::raise_by(basic_node *node, float offset) {
    if (node == nullptr) {
        return;
    }
    const double distance = glm::distance(node->area.centre, Global.view_camera.position);
    // At 250 m the factor is 2.5, so an offset of 0.5 raises by 1.25 m; within 100 m the factor
    // stays 1. Each member gets the same rise, taken from the picked node's distance.
    const double dy = offset * std::max(distance * 0.01, 1.0);
    for_members(node, [&](basic_node *member) { lift(member, dy); });
}

} // namespace scene
