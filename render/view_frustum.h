#pragma once

#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>

#include <array>

// The six clip planes of a camera volume, for culling. Each plane (a, b, c, d)
// has a unit normal (a, b, c) pointing into the volume, so a x + b y + c z + d is
// the signed distance of a point from it in metres.
class view_frustum {
public:
    enum side : int { right = 0, left, bottom, top, far, near, count };

    // The planes of projection x modelview, in the order of side.
    void calculate(const glm::mat4 &projection, const glm::mat4 &modelview);
    // 0 when the sphere lies wholly outside a plane (touching from outside counts
    // as outside); otherwise the radius plus the distance from the near plane,
    // which is above 0.
    float sphere_inside(float x, float y, float z, float radius) const;

    std::array<glm::vec4, count> planes{};
};
