#pragma once

#include <glm/mat4x4.hpp>

// Projections of the renderer's passes. The drawing forms write reversed depth
// (near at 1, far at 0); with zero_to_one_clip (the clip-control extension sets
// the clip depth range to 0..1) the perspective is also infinite. The frustum
// forms are the standard -1..1 matrices of the same volumes, for culling and for
// the frustum corners. Angles in radians, distances in metres.
namespace gfx {

glm::mat4 perspective_projection(float fov_rad, float aspect, float near_m, float far_m, bool zero_to_one_clip);
glm::mat4 ortho_projection(float left, float right, float bottom, float top, float near_m, float far_m,
                           bool zero_to_one_clip);
glm::mat4 perspective_frustum(float fov_rad, float aspect, float near_m, float far_m);
glm::mat4 ortho_frustum(float left, float right, float bottom, float top, float near_m, float far_m);
// From a drawing projection's clip space to shadow-map coordinates: x and y from
// -1..1 to 0..1, and z likewise unless the clip control already gives 0..1.
glm::mat4 shadow_map_bias(bool zero_to_one_clip);

} // namespace gfx
