#pragma once

#include "render/render_pass.h"

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

class view_camera;

// Builds the camera of each pass kind from an explicit record of what it reads,
// so the fitting can be checked without a GL context. The renderer fills the
// record from the settings, the cameras and its own state.
namespace gfx {

// Main-camera draw range before the factor, metres.
constexpr float base_draw_range_m = 2500.0f;

struct pass_inputs {
    // Before the first frame step of a scenario only the draw mode is set.
    bool scene_ready = false;
    const view_camera *main_camera = nullptr;
    const view_camera *debug_camera = nullptr;
    bool debug_camera_on = false;
    float field_of_view_deg = 45.0f;
    float zoom = 1.0f;
    // The draw-range factor the frame-rate adaptation keeps.
    float range_factor = 1.0f;
    int window_width = 1;
    int window_height = 1;
    // The driven vehicle sits in one of its cabs (the cab shadow box is smaller).
    bool cab_occupied = false;
    // From the sun into the scene.
    glm::vec3 sun_direction{0.0f, -1.0f, 0.0f};
    // Reach of the sun's shadows, metres.
    float shadow_range_m = 250.0f;
    int shadow_map_size = 2048; // texels per side
    // The cube face the environment refresh is drawing, 0..5.
    int environment_face = 0;
    // The clip-control extension put clip depth at 0..1.
    bool zero_to_one_clip = false;
};

// Fills the whole record for the mode. near_fraction above 0 puts the near plane
// at that fraction of the far plane; range_multiplier scales the far plane;
// ignore_debug_camera keeps the main camera when the debug camera is on.
void setup_pass(render_pass &pass, int mode, const pass_inputs &inputs, float near_fraction,
                float range_multiplier, bool ignore_debug_camera);

// Both window sides taken at least 1.
float aspect_ratio(int width, int height);
// The light's direction for shadows: never from lower than 0.2 below the horizon.
glm::vec3 shadow_light_direction(const glm::vec3 &sun_direction);
// A look-at view along the direction with up (0, 1, 0); a direction along the
// vertical, where that up vector gives no side, takes up (0, 0, -1).
glm::dmat4 look_along(const glm::dvec3 &position, const glm::dvec3 &direction);
// Widens the box outward to whole multiples of the step; a step of 0 or less
// leaves it.
void snap_box_to_step(glm::vec3 &box_min, glm::vec3 &box_max, float step_m);
// Shifts the projection so the world origin lands on a texel corner of a map of
// size x size texels; a size of 0 or less leaves it.
glm::mat4 snap_to_texels(const glm::mat4 &projection, const glm::dmat4 &view, int size);

} // namespace gfx
