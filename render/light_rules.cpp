/*
 * Picks the vehicle lights that matter most to the camera and writes them, with the sun and fog,
 * into the shader's light block. Sorting comes first, and the loop then takes lights in that order
 * until slots or entries run out. Each chosen light goes both to a render_light slot and to a
 * block entry, in camera-relative coordinates.
 */
#include "render/light_rules.h"

#include "vehicle/dynamic_object.h"
#include "vehicle/vehicle_light_list.h"

#include <glm/geometric.hpp>
#include <glm/vec4.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace gfx {

float light_intensity(const vehicle_light &light) {
    return std::isnan(light.Intensity) ? 0.0f : light.Intensity;
}

namespace {

// A key that is not a number sorts last among the lit lights.
double order_key(const vehicle_light &light, const glm::dvec3 &camera) {
    const glm::dvec3 d = camera - light.Location;
    // Brightness shortens the distance: at 100 m with intensity 0.5 the key is 10000 x 0.5 = 5000,
    // ahead of 80 m with 0.1, 6400 x 0.9 = 5760.
    const double key = glm::dot(d, d) * (1.0 - static_cast<double>(light_intensity(light)));
    return std::isnan(key) ? std::numeric_limits<double>::infinity() : key;
}

} // namespace

bool light_order::operator()(const vehicle_light &a, const vehicle_light &b) const {
    const bool a_lit = light_intensity(a) != 0.0f;
    const bool b_lit = light_intensity(b) != 0.0f;
    if (a_lit != b_lit) {
        return a_lit;
    }
    // Two unlit lights count as equal, as std::sort needs.
    if (!a_lit) {
        return false;
    }
    return order_key(a, camera) < order_key(b, camera);
}

light_result fill_light_block(gl::light_block &block, std::span<vehicle_light> lights,
                              std::span<render_light> slots, const light_inputs &inputs,
                              float previous_fog_range_m) {
    std::sort(lights.begin(), lights.end(), light_order{inputs.camera});
    std::size_t slot = 0;
    unsigned entry = 1;
    for (const vehicle_light &light : lights) {
        // The sort put unlit lights last, so the first one ends the search.
        if (light_intensity(light) == 0.0f || slot >= slots.size() || entry >= gl::max_lights) {
            break;
        }
        const glm::vec3 r(light.Location - inputs.camera);
        // Negated so that a NaN distance is skipped too. The loop goes on because a bright far
        // light can sort ahead of a dimmer one within reach.
        if (!(glm::length(glm::dvec3(r)) <= max_light_distance_m)) {
            continue;
        }
        render_light &lamp = slots[slot];
        lamp.position = r;
        lamp.direction = light.Direction;
        double threshold = inputs.ambient_level;
        if (light.Owner != nullptr && light.Owner->EnvironmentLight > 0.0f) {
            threshold *= light.Owner->EnvironmentLight;
        }
        // Ambient light hides weak lamps: level 0.8 with an owner's 0.5 gives 0.4, and colour (1,
        // 0.9, 0.3) becomes (0.6, 0.5, 0).
        const glm::vec3 diffuse = glm::max(light.Colour - static_cast<float>(threshold), glm::vec3(0.0f));
        lamp.diffuse = glm::vec4(diffuse, lamp.diffuse.a);
        lamp.factor = 1.0f;

        gl::light_element_block &element = block.lights[entry];
        element.pos = glm::vec3(inputs.view * glm::vec4(r, 1.0f));
        element.type = static_cast<std::uint32_t>(gl::light_type::spot);
        element.dir = glm::vec3(inputs.view * glm::vec4(light.Direction, 0.0f));
        element.in_cutoff = 0.997f;
        element.color = glm::vec3(lamp.diffuse * lamp.factor);
        element.out_cutoff = 0.99f;
        element.linear = 0.007f;
        element.quadratic = 0.0002f;
        ++slot;
        ++entry;
    }

    const render_light &sun = inputs.sun;
    block.ambient = glm::vec3(sun.ambient * sun.factor);
    block.lights[0].type = static_cast<std::uint32_t>(gl::light_type::directional);
    block.lights[0].dir = glm::vec3(inputs.view * glm::vec4(sun.direction, 0.0f));
    block.lights[0].color = glm::vec3(sun.diffuse * sun.factor);
    // The count includes the sun, so three lamps give 4.
    block.lights_count = entry;
    block.fog_color = inputs.fog_colour;

    light_result result{previous_fog_range_m, 0.0f};
    if (inputs.fog_end_m > 0.0) {
        // Written so that a NaN overcast divides by 1.
        const double thickening = inputs.overcast * 2.0 > 1.0 ? inputs.overcast * 2.0 : 1.0;
        // With a fog end of 2000 m, overcast 0.75 divides by 1.5 and gives about 1333 m; overcast
        // up to 0.5 changes nothing.
        result.fog_range_m = static_cast<float>(inputs.fog_end_m / thickening);
        result.fog_density = 1.0f / result.fog_range_m;
    }
    return result;
}

float lamp_fog_density(float fog_range_m, double fog_end_m) {
    if (!(fog_end_m > 0.0)) {
        return 0.0f;
    }
    const double reach = std::min(2.0 * fog_range_m, fog_end_m);
    // A zero or NaN fog range also ends as no fog.
    return reach > 0.0 ? static_cast<float>(1.0 / reach) : 0.0f;
}

} // namespace gfx
