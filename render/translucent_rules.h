#pragma once

#include "model/submodel.h"

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include <span>
#include <string_view>
#include <utility>

namespace scene {
class region_cell;
} // namespace scene

// The translucent drawing's orders and formulas, apart from GL.
namespace gfx {

// Ascending by squared distance; equal distances in any order. The translucent
// pass walks the result from the back, far to near.
void sort_cells_by_distance(std::span<std::pair<double, scene::region_cell *>> cells);

// A line item's alpha and, where wide lines exist, its width in pixels.
struct line_look {
    float alpha = 1.0f; // not yet limited to 1
    float width = 1.0f;
};
// An overhead wire: d = max(distance - r / 2, r / 2 + 1), a = thickness x 20 / d,
// width = clamp(r x thickness / 1000 + a / 2, 1, 1.75).
line_look wire_look(double squared_distance, float radius, float thickness);
// A lines node: fully opaque at width 0, else as a wire with w x 10 and widths up to 8.
line_look lines_look(double squared_distance, float radius, float line_width);

// The text sub-model's glyph table, built on its first use: each child at the
// code of its name's first character, a later child replacing an earlier one.
void build_glyph_table(TSubModel &text);
// The glyph for each character of the text in turn: draw(glyph), then
// move(matrix) with the glyph's transform when it has one. Characters without a
// glyph are skipped and leave the pen where it is.
template <typename Draw, typename Move>
void walk_glyphs(TSubModel &text, std::string_view characters, Draw &&draw, Move &&move) {
    if (text.child == nullptr) {
        return;
    }
    if (text.glyphs == nullptr) {
        build_glyph_table(text);
    }
    for (const char character : characters) {
        TSubModel *glyph = (*text.glyphs)[static_cast<unsigned char>(character)];
        if (glyph == nullptr) {
            continue;
        }
        draw(*glyph);
        if (glyph->matrix != nullptr) {
            move(*glyph->matrix);
        }
    }
}

// The precipitation's lean against the camera's motion: an angle in degrees
// about an axis; angle 0 when there is no motion.
struct tilt {
    float angle_deg = 0.0f;
    glm::vec3 axis{0.0f, 1.0f, 0.0f};
};
// motion: the dome's recorded camera motion. Free camera: |m| x 5; in the cab
// the driven vehicle's speed (m/s) x 0.2; at most 45 degrees either way.
tilt motion_tilt(const glm::dvec3 &motion, bool free_camera, double vehicle_speed);
// In the cab: half the summed axle roll (radians) in degrees, about the
// vehicle's horizontal direction.
tilt roll_tilt(double roll_sum_rad, const glm::dvec3 &vehicle_direction);

} // namespace gfx
