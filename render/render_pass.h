#pragma once

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <array>

class TDynamicObject;

// The pass kinds a render_pass draws for.
namespace rendermode {
constexpr int color = 1;
constexpr int shadows = 2;
constexpr int cabshadows = 3;
constexpr int reflections = 4;
constexpr int pickcontrols = 5;
constexpr int pickscenery = 6;
} // namespace rendermode

// Six culling planes (a, b, c, d) in the order right, left, bottom, top, far,
// near, each with (a, b, c) of length 1.
class view_frustum {
public:
    void calculate(const glm::mat4 &projection, const glm::mat4 &modelview);
    // 0 when outside a plane, else r + the distance to the near plane.
    float sphere_inside(float x, float y, float z, float radius) const;

    std::array<glm::vec4, 6> planes{};
};

// The camera of one pass: where it stands, how it projects and what it culls.
// Copied member-wise; the corners are values, so a copy shares nothing.
struct render_pass {
    view_frustum frustum;
    std::array<glm::vec4, 8> frustum_corners{}; // camera-relative
    glm::mat4 inverse_matrix{1.0f};             // inverse(frustum projection x view rotation)
    glm::dvec3 camera_position{0.0};
    glm::mat4 projection{1.0f}; // depth reversed
    glm::mat4 modelview{1.0f};
    int draw_mode = 0;          // rendermode
    float draw_range_m = 0.0f;  // before the draw-range factor

    void update_frustum(const glm::mat4 &frustum_projection, const glm::mat4 &view);
    bool visible(const glm::dvec3 &centre, float radius) const;
    bool visible(const TDynamicObject &vehicle) const;
};
