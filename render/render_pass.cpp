/*
 * Derives a pass's view volume from its matrices and tests spheres and vehicles against it.
 * update_frustum has to run again after either matrix changes, because visible reads only the
 * planes it stored.
 */
#include "render/render_pass.h"

#include "physics/vehicle_physics.h"
#include "vehicle/dynamic_object.h"

#include <glm/geometric.hpp>
#include <glm/mat3x3.hpp>
#include <glm/matrix.hpp>

void render_pass::update_frustum(const glm::mat4 &frustum_projection, const glm::mat4 &view) {
    frustum.calculate(frustum_projection, view);
    inverse_matrix = glm::inverse(frustum_projection * glm::mat4(glm::mat3(view)));
    std::size_t i = 0;
    for (const float x : {-1.0f, 1.0f}) {
        for (const float y : {-1.0f, 1.0f}) {
            for (const float z : {-1.0f, 1.0f}) {
                const glm::vec4 corner = inverse_matrix * glm::vec4(x, y, z, 1.0f);
                // Dividing by w undoes the perspective. With z innermost, neighbours 0 and 1, 2
                // and 3 and so on are the two depth ends of one edge.
                frustum_corners[i++] = corner / corner.w;
            }
        }
    }
}

bool render_pass::visible(const glm::dvec3 &centre, float radius) const {
    return frustum.sphere_inside(static_cast<float>(centre.x), static_cast<float>(centre.y),
                                 static_cast<float>(centre.z), radius) > 0.0f;
}

bool render_pass::visible(const TDynamicObject &vehicle) const {
    // Without physics the radius stays 0 and only the position is tested. Dimensions 20 x 3 x 4
    // give a diagonal of 20.6 and a radius of 13.4.
    float radius = 0.0f;
    if (vehicle.Physics != nullptr) {
        const auto &physics = *vehicle.Physics;
        radius = 0.65f * static_cast<float>(glm::length(glm::dvec3(physics.L, physics.H, physics.W)));
    }
    return visible(vehicle.Position, radius);
}
