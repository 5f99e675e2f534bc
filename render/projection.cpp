/*
 * Builds the projection matrices for drawing, with near and far swapped in depth, and the plain
 * ones for the same volumes. The drawing forms start from the standard matrix and turn its depth
 * around, except the zero-to-one perspective, which is written out directly. The same
 * zero_to_one_clip value has to reach the projection and shadow_map_bias, or depths and lookups
 * disagree.
 */
#include "render/projection.h"

#include <glm/ext/matrix_clip_space.hpp>

#include <cmath>

namespace gfx {

namespace {

// Turns -1..1 depth around, so near lands on 1.
glm::mat4 flip_depth() {
    glm::mat4 m(1.0f);
    m[2][2] = -1.0f;
    return m;
}

} // namespace

glm::mat4 perspective_projection(float fov_rad, float aspect, float near_m, float far_m, bool zero_to_one_clip) {
    if (!zero_to_one_clip) {
        // The flip goes on the left so that it acts on clip space: z/w of -1 at the near plane
        // becomes 1, and 1 at the far plane becomes -1.
        return flip_depth() * glm::perspectiveRH_NO(fov_rad, aspect, near_m, far_m);
    }
    // z' = near, w' = -z: depth near / distance, 1 at the near plane and 0 at infinity.
    const float f = 1.0f / std::tan(fov_rad * 0.5f);
    glm::mat4 m(0.0f);
    m[0][0] = f / aspect;
    m[1][1] = f;
    // glm indexes the column first, so this puts -z into w. With near_m = 0.1, a point 10 m away
    // gets z' = 0.1 and w' = 10, hence depth 0.01.
    m[2][3] = -1.0f;
    m[3][2] = near_m;
    return m;
}

glm::mat4 ortho_projection(float left, float right, float bottom, float top, float near_m, float far_m,
                           bool zero_to_one_clip) {
    const glm::mat4 standard = glm::orthoRH_NO(left, right, bottom, top, near_m, far_m);
    if (!zero_to_one_clip) {
        return flip_depth() * standard;
    }
    // z' = -0.5 z + 0.5 w maps -1..1 onto 1..0.
    glm::mat4 remap(1.0f);
    remap[2][2] = -0.5f;
    remap[3][2] = 0.5f;
    return remap * standard;
}

glm::mat4 perspective_frustum(float fov_rad, float aspect, float near_m, float far_m) {
    return glm::perspectiveRH_NO(fov_rad, aspect, near_m, far_m);
}

glm::mat4 ortho_frustum(float left, float right, float bottom, float top, float near_m, float far_m) {
    return glm::orthoRH_NO(left, right, bottom, top, near_m, far_m);
}

glm::mat4 shadow_map_bias(bool zero_to_one_clip) {
    // Without clip control z is scaled like x and y, so -0.5 becomes 0.25. Either way the
    // direction is kept and near stays at 1.
    const float z_scale = zero_to_one_clip ? 1.0f : 0.5f;
    const float z_offset = zero_to_one_clip ? 0.0f : 0.5f;
    glm::mat4 m(1.0f);
    m[0][0] = 0.5f;
    m[1][1] = 0.5f;
    m[2][2] = z_scale;
    m[3] = glm::vec4(0.5f, 0.5f, z_offset, 1.0f);
    return m;
}

} // namespace gfx
