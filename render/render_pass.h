#pragma once

#include "render/view_frustum.h"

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

// The camera of one pass: where it stands, what it sees and how far. Rewritten
// whole by every pass set-up; a plain value, copied member by member.
struct render_pass {
    // Planes of (frustum projection x modelview).
    void update_frustum(const glm::mat4 &frustum_projection, const glm::mat4 &view);
    // The sphere test of the frustum; the centre in world metres.
    bool visible(const glm::dvec3 &centre, float radius) const;
    // A sphere around the vehicle's position of 0.65 x the length of its
    // dimensions (length, height, width).
    bool visible(const TDynamicObject &vehicle) const;

    view_frustum frustum;
    // Corners of the frustum relative to the camera position, w = 1.
    std::array<glm::vec4, 8> frustum_corners{};
    // inverse(frustum projection x rotation part of the modelview).
    glm::mat4 inverse_matrix{1.0f};
    glm::dvec3 camera_position{0.0}; // world metres
    glm::mat4 projection{1.0f};      // depth reversed, for drawing
    glm::mat4 modelview{1.0f};       // rotation and translation
    int draw_mode = 0;         // rendermode
    float draw_range_m = 0.0f; // before the draw-range factor
};
