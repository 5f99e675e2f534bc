#include "render/view_frustum.h"

#include <glm/geometric.hpp>

void view_frustum::calculate(const glm::mat4 &projection, const glm::mat4 &modelview) {
    const glm::mat4 m = projection * modelview;
    // glm is column-major: row i is (m[0][i], m[1][i], m[2][i], m[3][i]).
    const auto row = [&m](int i) { return glm::vec4(m[0][i], m[1][i], m[2][i], m[3][i]); };
    const glm::vec4 r0 = row(0);
    const glm::vec4 r1 = row(1);
    const glm::vec4 r2 = row(2);
    const glm::vec4 r3 = row(3);
    planes[right] = r3 - r0;
    planes[left] = r3 + r0;
    planes[bottom] = r3 + r1;
    planes[top] = r3 - r1;
    planes[far] = r3 - r2;
    planes[near] = r3 + r2;
    for (auto &plane : planes) {
        const float length = glm::length(glm::vec3(plane));
        // A degenerate projection gives a zero normal; such a plane is left as it
        // is rather than turned into NaN.
        if (length > 0.0f) {
            plane /= length;
        }
    }
}

float view_frustum::sphere_inside(float x, float y, float z, float radius) const {
    float distance = 0.0f;
    for (const auto &plane : planes) {
        distance = plane.x * x + plane.y * y + plane.z * z + plane.w;
        if (distance <= -radius) {
            return 0.0f;
        }
    }
    return radius + distance;
}
