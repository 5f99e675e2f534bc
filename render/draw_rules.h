#pragma once

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cstdint>

struct material_skins;
class TModel3d;

// The scene drawing's tests and formulas, apart from GL.
namespace gfx {

// A draw without a skins block.
constexpr std::uint32_t default_skin_flags = 0x30300030u;

// The bytes of a flags word that open each step of a pass: the model as a
// whole, a sub-model's own geometry, its children, its later siblings.
struct pass_gates {
    std::uint32_t model;
    std::uint32_t own;
    std::uint32_t children;
    std::uint32_t siblings;
};
constexpr pass_gates opaque_gates{0x1f1f001fu, 0x1fu, 0x1f0000u, 0x1f000000u};
constexpr pass_gates translucent_gates{0x2f2f002fu, 0x2fu, 0x2f0000u, 0x2f000000u};

// The skins' flags word (or the default) exclusive-or 0x0f0f000f for the
// opaque pass; unchanged for the translucent pass.
std::uint32_t opaque_pass_mask(const material_skins *skins);
std::uint32_t translucent_pass_mask(const material_skins *skins);
inline bool gate_open(std::uint32_t flags, std::uint32_t mask, std::uint32_t gate) {
    return (flags & mask & gate) != 0;
}

// Squared distance of an offset as the ranges compare it: scaled down by the
// zoom and the draw-range factor. A factor or zoom that is not above 0 (or
// not a number) counts as 1.
double squared_draw_distance(const glm::dvec3 &offset, float zoom, float range_factor);
// min <= d < max: an item exactly at its maximum is not drawn.
inline bool in_range(double squared_distance, double range_min_squared, double range_max_squared) {
    return range_min_squared <= squared_distance && squared_distance < range_max_squared;
}

// Top left corner (u, v) of the moon atlas cell for a phase in days.
glm::vec2 moon_atlas_cell(float phase_days);

// A lamp's place along its glow (t: 0 near, 1 at the range maximum) and its
// size factor f = max(0.5, (max - d) / max); an unlimited maximum gives t 0, f 1.
struct lamp_distance {
    float t = 0.0f;
    float f = 1.0f;
};
lamp_distance lamp_distance_factors(float squared_distance, float range_max_squared);
// clamp((c - outer) / (inner - outer), 0, 1); equal cosines give 1.
float lamp_cone_level(float view_cosine, float outer_cosine, float inner_cosine);

} // namespace gfx
