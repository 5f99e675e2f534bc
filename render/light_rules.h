#pragma once

#include "render/render_light.h"
#include "render/uniform_blocks.h"

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include <span>

struct vehicle_light;

// The choice and conversion of the scene's lights, apart from GL.
namespace gfx {

// Vehicle lights farther than this never take a lamp slot, metres.
constexpr double max_light_distance_m = 1000.0;

// A light's intensity as the choice takes it: NaN counts as 0 (off).
float light_intensity(const vehicle_light &light);

// Lit lights first, by ascending |camera - position|^2 x (1 - intensity);
// off lights after them. A strict weak order for any record contents.
struct light_order {
    glm::dvec3 camera{0.0};
    bool operator()(const vehicle_light &a, const vehicle_light &b) const;
};

struct light_inputs {
    glm::dvec3 camera{0.0};  // world metres
    glm::mat4 view{1.0f};    // rotation part of the colour pass view
    double ambient_level = 1.0; // the global light level
    render_light sun;
    glm::vec3 fog_colour{0.0f};
    double fog_end_m = 0.0;
    float overcast = 0.0f;
};

struct light_result {
    float fog_range_m = 0.0f;
    float fog_density = 0.0f;
};

// Sorts the lights in place and fills the block: entry 0 the sun, then the
// nearest and brightest lit lights within reach, one per slot and at most
// seven. previous_fog_range_m is kept when the fog end is not above 0.
light_result fill_light_block(gl::light_block &block, std::span<vehicle_light> lights,
                              std::span<render_light> slots, const light_inputs &inputs,
                              float previous_fog_range_m);

// The lamp glow's fog density: 1 / min(2 x fog range, fog end), and no fog
// while the fog end is not above 0.
float lamp_fog_density(float fog_range_m, double fog_end_m);

} // namespace gfx
