#pragma once

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <optional>

// What the map view shows of the world: a top view whose map matrix takes world
// metres to map units (-1 to 1 across the image). No GL here.
namespace map {

// The process-wide follow mode's values.
enum follow_mode : int { manual = 0, cam = 1, vehicle = 2 };

// The zoom stays within these, so halving never reaches 0 (the offset's
// rescaling divides by the old zoom) and doubling never overflows.
constexpr float min_zoom = 1e-6f;
constexpr float max_zoom = 1.0f;
constexpr float initial_zoom = 0.001f; // map units per metre

struct vehicle_pose {
    glm::dvec3 position{0.0};
    glm::dvec3 direction{0.0, 0.0, 1.0}; // forward, unit
    bool faces_backwards = false;
};

struct camera_pose {
    glm::dvec3 position{0.0};
    double yaw_rad = 0.0;
    bool free = false; // the free camera, not the cab's
};

// What the follow modes read; no vehicle while the user drives none.
struct follow_inputs {
    int mode = manual;
    std::optional<vehicle_pose> vehicle;
    camera_pose camera;
};

// Radians about the vertical axis that turn the vehicle's forward direction to
// the map's up.
float vehicle_heading(const vehicle_pose &vehicle);

// The image's texture coordinates: the lower left w x h texels of a square
// buffer, flipped upright.
struct image_coordinates {
    glm::vec2 uv0{0.0f}; // top left
    glm::vec2 uv1{0.0f}; // bottom right
};
image_coordinates image_uv(int width, int height, int buffer_size);

class framing {
public:
    // "-" and "+": the offset scales with the zoom, so the point at the centre stays.
    void zoom_out() { rescale(0.5f); }
    void zoom_in() { rescale(2.0f); }
    // The follow mode moves the offset (to the camera or the vehicle) and turns
    // the map; then the matrix mirrors x, turns, moves by the offset and scales
    // world metres by the zoom. Map x and z are the image's axes.
    glm::mat4 matrix(const follow_inputs &inputs);
    // A left-button drag over the image of width x height pixels; only
    // "manual" follows it.
    void drag(int mode, glm::vec2 delta_px, glm::vec2 image_px);

    glm::vec2 offset{0.0f}; // the map centre's shift, map units
    float zoom = initial_zoom;

private:
    void rescale(float factor);
    void follow(const glm::dvec3 &position);
};

} // namespace map
