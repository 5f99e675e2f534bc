/*
 * Holds the arithmetic of translucent drawing: cell order, line opacity and width, glyph lookup
 * and the lean of precipitation. Wires and line nodes share one formula and differ in their scale
 * and width limit. The functions keep no state of their own; the glyph table is stored in the text
 * sub-model, where walk_glyphs finds it again.
 */
#include "render/translucent_rules.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

namespace gfx {

namespace {

constexpr double radians_to_degrees = 57.29577951308232;
constexpr double max_tilt_deg = 45.0;

// The distance a line item's thickness is measured at, kept from falling to
// the item's own size (and from 0) near its centre.
double line_distance(double squared_distance, float radius) {
    // With radius 10, a distance of 100 gives 95, while a distance of 4 gives the floor of 6
    // instead of -1.
    const double distance = std::sqrt(std::max(squared_distance, 0.0));
    const double half = static_cast<double>(radius) * 0.5;
    return std::max(distance - half, half + 1.0);
}

line_look line_item_look(double squared_distance, float radius, float thickness, double alpha_scale,
                         float max_width) {
    const double d = line_distance(squared_distance, radius);
    line_look look;
    look.alpha = static_cast<float>(thickness * alpha_scale / d);
    if (!std::isfinite(look.alpha)) {
        look.alpha = 1.0f;
    }
    // A wire of radius 50 and thickness 10 seen from 125 has d = 100, so alpha is 2 and width 0.5
    // + 1 = 1.5. The clamp turns an infinite width into the maximum but lets NaN through, which
    // the next test catches.
    look.width = std::clamp(radius * thickness / 1000.0f + look.alpha / 2.0f, 1.0f, max_width);
    if (!std::isfinite(look.width)) {
        look.width = 1.0f;
    }
    return look;
}

} // namespace

void sort_cells_by_distance(std::span<std::pair<double, scene::region_cell *>> cells) {
    std::sort(cells.begin(), cells.end(),
              [](const auto &a, const auto &b) { return a.first < b.first; });
}

line_look wire_look(double squared_distance, float radius, float thickness) {
    return line_item_look(squared_distance, radius, thickness, 20.0, 1.75f);
}

line_look lines_look(double squared_distance, float radius, float line_width) {
    // Written as a negation so that a NaN width also takes the opaque branch.
    if (!(line_width > 0.0f)) {
        return {1.0f, 1.0f};
    }
    return line_item_look(squared_distance, radius, line_width, 10.0, 8.0f);
}

void build_glyph_table(TSubModel &text) {
    text.glyphs = std::make_unique<std::array<TSubModel *, 256>>();
    text.glyphs->fill(nullptr);
    for (TSubModel *glyph = text.child; glyph != nullptr; glyph = glyph->next) {
        // The unsigned cast keeps character codes above 127 at 128 to 255; a signed char would
        // give a negative index.
        if (!glyph->name.empty()) {
            (*text.glyphs)[static_cast<unsigned char>(glyph->name.front())] = glyph;
        }
    }
}

tilt motion_tilt(const glm::dvec3 &motion, bool free_camera, double vehicle_speed) {
    const glm::dvec3 m = -motion;
    const double length = glm::length(m);
    // Also rejects NaN, so the division below never sees a zero or non-finite length.
    if (!(length > 0.0) || !std::isfinite(length)) {
        return {};
    }
    const glm::dvec3 n = m / length;
    // The speed is signed along the vehicle; the motion already gives the side to lean to.
    const double angle = free_camera ? length * 5.0 : std::abs(vehicle_speed) * 0.2;
    tilt result;
    // A free camera motion of length 2 gives 10 degrees; length 12 would give 60 and is held at
    // 45.
    result.angle_deg = static_cast<float>(std::isfinite(angle) ? std::min(angle, max_tilt_deg) : max_tilt_deg);
    result.axis = glm::vec3(static_cast<float>(-n.z), 0.0f, static_cast<float>(n.x));
    return result;
}

tilt roll_tilt(double roll_sum_rad, const glm::dvec3 &vehicle_direction) {
    tilt result;
    const double angle = roll_sum_rad * radians_to_degrees * 0.5;
    result.angle_deg = std::isfinite(angle) ? static_cast<float>(angle) : 0.0f;
    result.axis = glm::vec3(static_cast<float>(vehicle_direction.x), 0.0f, static_cast<float>(vehicle_direction.z));
    return result;
}

} // namespace gfx
