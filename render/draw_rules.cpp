/*
 * Holds the arithmetic behind drawing decisions: which pass a model takes part in, how far away it
 * counts as being, which moon picture applies and how a lamp fades. The functions keep no state,
 * and unusable divisors are replaced or answered early so that no result is divided by zero.
 */
#include "render/draw_rules.h"

#include "render/material_skins.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace gfx {

std::uint32_t opaque_pass_mask(const material_skins *skins) {
    // With the default flags the mask is 0x3f3f003f. ANDed with those flags and the opaque model
    // gate it leaves 0x10100010, so the gate opens.
    return translucent_pass_mask(skins) ^ 0x0f0f000fu;
}

std::uint32_t translucent_pass_mask(const material_skins *skins) {
    return skins != nullptr ? skins->flags : default_skin_flags;
}

namespace {

double positive_or_one(float value) {
    return value > 0.0f && std::isfinite(value) ? static_cast<double>(value) : 1.0;
}

} // namespace

double squared_draw_distance(const glm::dvec3 &offset, float zoom, float range_factor) {
    // Zoom acts before squaring, the range factor after: 100 m at zoom 2 and factor 1.25 gives
    // 2500 / 1.25 = 2000.
    const glm::dvec3 scaled = offset / positive_or_one(zoom);
    return (scaled.x * scaled.x + scaled.y * scaled.y + scaled.z * scaled.z) / positive_or_one(range_factor);
}

glm::vec2 moon_atlas_cell(float phase_days) {
    struct cell {
        float below_days;
        glm::vec2 corner;
    };
    static constexpr std::array<cell, 8> cells{{{1.84566f, {0.0f, 1.0f}},
                                                {5.53699f, {0.333f, 1.0f}},
                                                {9.22831f, {0.667f, 1.0f}},
                                                {12.91963f, {0.0f, 0.667f}},
                                                {16.61096f, {0.333f, 0.667f}},
                                                {20.30228f, {0.667f, 0.667f}},
                                                {23.99361f, {0.0f, 0.333f}},
                                                {27.68493f, {0.333f, 0.333f}}}};
    // The bounds must stay ascending, since the first one above the phase wins. A phase past the
    // last bound, such as 29, falls through to the first cell again.
    for (const cell &entry : cells) {
        if (phase_days < entry.below_days) {
            return entry.corner;
        }
    }
    return {0.0f, 1.0f};
}

lamp_distance lamp_distance_factors(float squared_distance, float range_max_squared) {
    if (!std::isfinite(range_max_squared) || !(range_max_squared > 0.0f)) {
        return {};
    }
    const float t = std::clamp(squared_distance / range_max_squared, 0.0f, 1.0f);
    // The size factor hits its floor halfway: at 75 of 100, t is 0.75 but f stays 0.5.
    return {t, std::max(0.5f, (range_max_squared - squared_distance) / range_max_squared)};
}

float lamp_cone_level(float view_cosine, float outer_cosine, float inner_cosine) {
    const float span = inner_cosine - outer_cosine;
    if (!(std::abs(span) > 0.0f)) {
        return 1.0f;
    }
    // With outer 0.5 and inner 0.9, a view cosine of 0.7 gives 0.5.
    return std::clamp((view_cosine - outer_cosine) / span, 0.0f, 1.0f);
}

} // namespace gfx
