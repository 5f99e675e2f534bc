/*
 * Builds the map view's matrix from a zoom and an offset that persist between calls. In a follow
 * mode, matrix overwrites the offset before using it, so a drag lasts only in manual mode.
 */
#include "render/map_framing.h"

#include <glm/ext/matrix_transform.hpp>
#include <glm/gtc/constants.hpp>

#include <algorithm>
#include <cmath>

namespace map {

float vehicle_heading(const vehicle_pose &vehicle) {
    const glm::dvec3 forward = vehicle.faces_backwards ? -vehicle.direction : vehicle.direction;
    // Forward along +z gives 0, along +x minus a quarter turn.
    return static_cast<float>(std::atan2(forward.z, forward.x) - glm::half_pi<double>());
}

image_coordinates image_uv(int width, int height, int buffer_size) {
    const float size = static_cast<float>(std::max(buffer_size, 1));
    const float u = static_cast<float>(width) / size;
    const float v = static_cast<float>(height) / size;
    return {glm::vec2(0.0f, v), glm::vec2(u, 0.0f)};
}

void framing::rescale(float factor) {
    const float old_zoom = zoom;
    zoom = std::clamp(zoom * factor, min_zoom, max_zoom);
    // Uses the zoom actually reached: doubling 0.8 stops at 1, so the offset grows by 1.25, not 2.
    offset *= zoom / old_zoom;
}

// A non-finite position keeps the last offset, so "manual" never inherits a NaN.
void framing::follow(const glm::dvec3 &position) {
    // Cancels the scaled position: x = 500 m at zoom 0.001 maps to 0.5, and the offset -0.5 brings
    // it to the centre.
    const glm::vec2 centred = glm::vec2(static_cast<float>(position.x), static_cast<float>(position.z)) * -zoom;
    if (std::isfinite(centred.x) && std::isfinite(centred.y)) {
        offset = centred;
    }
}

glm::mat4 framing::matrix(const follow_inputs &inputs) {
    glm::mat4 m(1.0f);
    m[0][0] = -1.0f;
    const glm::vec3 up(0.0f, 1.0f, 0.0f);
    // Vehicle mode without a vehicle matches neither branch and keeps the last offset, unturned.
    if (inputs.mode == vehicle && inputs.vehicle) {
        m = glm::rotate(m, vehicle_heading(*inputs.vehicle), up);
        follow(inputs.vehicle->position);
    } else if (inputs.mode == cam) {
        const float yaw = static_cast<float>(inputs.camera.yaw_rad);
        const float heading = inputs.vehicle ? vehicle_heading(*inputs.vehicle) : 0.0f;
        const float angle = inputs.camera.free ? glm::pi<float>() - yaw : heading - yaw;
        m = glm::rotate(m, angle, up);
        follow(inputs.camera.position);
    }
    m = glm::translate(m, glm::vec3(offset.x, 0.0f, offset.y));
    // The translation column is left out because the offset is already in map units.
    for (int column = 0; column < 3; ++column) {
        m[column] *= zoom;
    }
    return m;
}

void framing::drag(int mode, glm::vec2 delta_px, glm::vec2 image_px) {
    if (mode != manual || image_px.x < 1.0f || image_px.y < 1.0f) {
        return;
    }
    // The image spans 2 map units, so 100 px of 400 moves the offset by 0.5.
    offset -= glm::vec2(2.0f * delta_px.x / image_px.x, 2.0f * delta_px.y / image_px.y);
}

} // namespace map
