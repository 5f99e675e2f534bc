#pragma once

#include "model/texture_object.h"

#include <glm/vec3.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace gl {
class indexed_mesh;
class program;
} // namespace gl

// What a precipitation step reads of the frame and the camera.
struct precipitation_inputs {
    double dt = 0.0; // simulated seconds of the frame, 0 while paused
    glm::dvec3 camera_position{0.0};
    bool free_fly = false;
    bool window_view = false; // the driving mode's outside-window view
    bool has_cab = false;     // a driven cab exists
    int cab_index = 0;        // its current cab end
};

// Rain and snow as four textured spindles around the camera, their texture
// scrolling down; the motion offset follows the camera's horizontal motion so
// that the renderer can tilt the layers against the direction of travel.
class precipitation_effect {
public:
    precipitation_effect();
    ~precipitation_effect();
    precipitation_effect(const precipitation_effect &) = delete;
    precipitation_effect &operator=(const precipitation_effect &) = delete;

    // Builds the mesh (clearing an earlier one and its GL objects) and picks the
    // texture by the weather and overcast. Always true.
    bool init();
    // One frame, from the frame timer, the camera and the free-fly flag.
    void update();
    void update(const precipitation_inputs &inputs);
    // Draws the layers with the texture on unit 0; needs a GL context.
    void render();

    float texture_offset() const { return texture_offset_; } // in [0, 10)
    const glm::dvec3 &motion_offset() const { return motion_offset_; }
    texture_handle texture() const { return texture_; }
    // The texture picked by init, empty when the weather has none.
    const std::string &texture_name() const { return texture_name_; }
    float speed_factor() const { return speed_factor_; }
    float base_speed() const { return base_speed_; }

    const std::vector<float> &vertices() const { return vertices_; }  // 3 floats each
    const std::vector<float> &uvs() const { return uvs_; }            // 2 floats each
    const std::vector<std::uint16_t> &indices() const { return indices_; }

    static constexpr int tesselation = 18;

private:
    void build_mesh();

    glm::dvec3 motion_offset_{0.0};
    std::vector<float> vertices_;
    std::vector<float> uvs_;
    std::vector<std::uint16_t> indices_;
    texture_handle texture_ = -1;
    std::string texture_name_;
    float texture_offset_ = 0.0f;
    float base_speed_ = 0.03f;   // per second; x 10 once the mesh is built
    float speed_factor_ = 1.0f;  // 2.0 rain, 1.25 snow
    glm::dvec3 last_camera_{0.0};
    bool last_free_fly_ = true;
    bool last_window_view_ = true;
    int last_cab_ = 0;
    glm::dvec3 saved_motion_offset_{0.0}; // kept while the camera flies free

    // GL side, made at the first render.
    std::unique_ptr<gl::indexed_mesh> mesh_;
    std::unique_ptr<gl::program> program_;
};
