#pragma once

#include <glm/vec3.hpp>

#include <cstdint>
#include <memory>
#include <vector>

namespace gl {
class indexed_mesh;
class program;
} // namespace gl

// The coloured dome behind the scenery. Its vertex colours come from an
// analytic daylight model for the sun's position, turbidity and overcast,
// toned for display, with a night branch that keeps the sky dark blue.
class sky_dome {
public:
    // Builds the mesh; no GL work until the first render.
    explicit sky_dome(int tesselation);
    ~sky_dome();
    sky_dome(const sky_dome &) = delete;
    sky_dome &operator=(const sky_dome &) = delete;

    // Stores clamp(value, 0, 1) x 0.75; the colours follow at the next changed sun direction.
    void set_overcast(float overcast);
    // Recomputes the colours only when the direction differs from the last one.
    void update(const glm::vec3 &sun_direction);
    // Draws the dome with the current scene and model blocks; needs a GL context.
    void render();

    const glm::vec3 &average_colour() const { return average_colour_; }
    const glm::vec3 &horizon_colour() const { return horizon_colour_; }

    const std::vector<float> &vertices() const { return vertices_; } // 3 floats each
    const std::vector<std::uint16_t> &indices() const { return indices_; }
    const std::vector<float> &colours() const { return colours_; } // 3 floats each
    float overcast() const { return overcast_; }
    float turbidity() const { return turbidity_; }
    float sun_zenith() const { return sun_zenith_; } // radians
    // Colour recomputes since construction.
    int recompute_count() const { return recomputes_; }

private:
    void build_mesh();
    void recompute_colours();

    glm::vec3 sun_direction_{0.0f};
    float sun_zenith_ = 0.0f;  // radians
    float sun_azimuth_ = 0.0f; // radians, atan2(z, x)
    float turbidity_ = 3.0f;   // 1..512
    bool linear_exposure_ = true;
    float exposure_factor_ = 0.05f; // 1 / max(exposure, 1)
    float overcast_ = 0.0375f;
    glm::vec3 average_colour_{0.0f};
    glm::vec3 horizon_colour_{0.0f};
    int tesselation_ = 0;
    std::vector<float> vertices_;
    std::vector<std::uint16_t> indices_;
    std::vector<float> colours_;
    int recomputes_ = 0;

    // GL side, made at the first render: the vertex array with its vertex,
    // colour and index buffers, and the program.
    std::unique_ptr<gl::indexed_mesh> mesh_;
    std::unique_ptr<gl::program> program_;
};
