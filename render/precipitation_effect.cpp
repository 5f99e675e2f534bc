/*
 * Builds nested layers of rain or snow, scrolls their texture and tracks a smoothed offset from
 * the camera's motion. init reads the weather and fills the vertex arrays in memory; update
 * advances the scroll and the offset each frame without touching GL. render creates the program
 * and the mesh on first use, so init has to run before it, or the mesh would be made from empty
 * arrays and kept.
 */
#include "render/precipitation_effect.h"

#include "foundation/config.h"
#include "foundation/timer.h"
#include "render/gl_shader.h"
#include "render/indexed_mesh.h"
#include "render/renderer.h"

#include <cmath>
#include <numbers>

namespace {

constexpr float pi = std::numbers::pi_v<float>;
constexpr float scroll_period = 10.0f;
// Radii of the layers, metres, outermost first.
constexpr float layer_radii[] = {25.0f, 10.0f, 5.0f, 1.0f};
constexpr double jump_m = 100.0; // a camera move this long is a teleport, not motion

} // namespace

precipitation_effect::precipitation_effect() = default;

precipitation_effect::~precipitation_effect() = default;

bool precipitation_effect::init() {
    // Dropping the mesh makes the next render upload the new arrays; the program does not depend
    // on them and stays.
    mesh_.reset();
    build_mesh();

    const std::string suffix = Global.overcast < 1.35f ? "_light" : "_medium";
    texture_name_.clear();
    // Any other weather leaves speed_factor_ as it was and the name empty, so the handle becomes
    // -1 and render unbinds unit 0.
    if (Global.weather == "rain:") {
        speed_factor_ = 2.0f;
        texture_name_ = "fx/rain" + suffix;
    } else if (Global.weather == "snow:") {
        speed_factor_ = 1.25f;
        texture_name_ = "fx/snow" + suffix;
    }
    texture_ = texture_name_.empty() ? -1 : GfxRenderer.texture_by_name(texture_name_, true, GL_SRGB_ALPHA);
    return true;
}

void precipitation_effect::build_mesh() {
    vertices_.clear();
    uvs_.clear();
    indices_.clear();
    // Assigned rather than multiplied in place, so a repeated init does not compound it. Rain then
    // scrolls at 2.0 * 0.3 = 0.6 per second and wraps after about 17 seconds.
    base_speed_ = 0.03f * 10.0f;
    constexpr int count = tesselation;
    // Four layers of four rings with 19 vertices each make 304 vertices, well within 16-bit
    // indices.
    vertices_.reserve(4 * 4 * (count + 1) * 3);
    uvs_.reserve(4 * 4 * (count + 1) * 2);
    int n = -1;
    for (const float radius : layer_radii) {
        for (int c = 0; c <= 3; ++c) {
            // The rings lie at -90, -30, 30 and 90 degrees: the outer two collapse to a point and
            // the inner two have a radius of about 0.87 R.
            const float phi = (static_cast<float>(c) / 3.0f - 0.5f) * pi;
            // Each layer is a spindle from +10 R to -10 R, widest at +-5 R.
            const float y = -10.0f * radius * std::sin(phi);
            // The texture repeats in proportion to the radius, so drops keep their size across
            // layers: from top to bottom v runs from 1 to about -2.33 for R = 1, and to about
            // -82.3 for R = 25.
            const float v = 1.0f - (static_cast<float>(c) / 3.0f) * radius * 10.0f * 0.5f / 1.5f;
            for (int i = 0; i <= count; ++i) {
                const float theta = static_cast<float>(i) * 2.0f * pi / static_cast<float>(count);
                vertices_.insert(vertices_.end(), {-std::cos(theta) * std::cos(phi) * radius, y,
                                                   -std::sin(theta) * std::cos(phi) * radius});
                float u = theta;
                // A pole triangle has one tip, so its u is moved half a segment to the middle of
                // the edge it faces. The top tip comes from the column before that middle and
                // moves forward; the bottom tip comes from the column after it and moves back.
                if (c == 0) {
                    u += pi / count;
                } else if (c == 3) {
                    u -= pi / count;
                }
                uvs_.insert(uvs_.end(), {u / (2.0f * pi) * radius, v});
                ++n;
                // The first ring and the first column only supply vertices. A ring holds count + 1
                // = 19 of them, so the same column one ring up is n - 19: at n = 20 the first
                // triangle joins 0, 19 and 20.
                if (c > 0 && i > 0) {
                    // The pole rings get one fan triangle per segment.
                    if (c < 3) {
                        indices_.insert(indices_.end(), {static_cast<std::uint16_t>(n - count - 2),
                                                         static_cast<std::uint16_t>(n - 1),
                                                         static_cast<std::uint16_t>(n)});
                    }
                    if (c > 1) {
                        indices_.insert(indices_.end(), {static_cast<std::uint16_t>(n),
                                                         static_cast<std::uint16_t>(n - count - 1),
                                                         static_cast<std::uint16_t>(n - count - 2)});
                    }
                }
            }
        }
    }
}

void precipitation_effect::update() {
    precipitation_inputs inputs;
    inputs.dt = frame_timer::frame_delta();
    inputs.camera_position = Global.view_camera.position;
    inputs.free_fly = FreeFlyModeFlag;
    // Nothing publishes the driving mode's window view or the driven cab yet:
    // the view counts as unchanged and there is no cab.
    inputs.window_view = last_window_view_;
    update(inputs);
}

void precipitation_effect::update(const precipitation_inputs &inputs) {
    const double dt = inputs.dt;
    // Nothing is recorded while paused, not even the camera position, so a move made during the
    // pause counts as one displacement in the next running step.
    if (dt == 0.0) {
        return;
    }
    texture_offset_ += speed_factor_ * base_speed_ * static_cast<float>(dt);
    // fmod keeps the sign of its argument, so a negative rest is lifted by one period: -3 becomes
    // 7.
    texture_offset_ = std::fmod(texture_offset_, scroll_period);
    if (texture_offset_ < 0.0f) {
        texture_offset_ += scroll_period;
    }

    double dx = inputs.camera_position.x - last_camera_.x;
    double dz = inputs.camera_position.z - last_camera_.z;
    last_camera_ = inputs.camera_position;

    // Free flight starts from a zero offset, and leaving it brings back the one saved on entry.
    // The camera changes place on the switch, so that displacement is not counted as travel.
    if (inputs.free_fly != last_free_fly_) {
        last_free_fly_ = inputs.free_fly;
        if (inputs.free_fly) {
            saved_motion_offset_ = motion_offset_;
            motion_offset_ = glm::dvec3(0.0);
        } else {
            motion_offset_ = saved_motion_offset_;
        }
        dx = dz = 0.0;
    }
    if (inputs.window_view != last_window_view_) {
        last_window_view_ = inputs.window_view;
        dx = dz = 0.0;
    }
    if (inputs.has_cab && inputs.cab_index != last_cab_) {
        last_cab_ = inputs.cab_index;
        dx = dz = 0.0;
    }
    if (std::sqrt(dx * dx + dz * dz) > jump_m) {
        dx = dz = 0.0;
    }

    // At dt = 0.02 the offset keeps 90 % and gains 0.6 times the displacement. A steady 20 m/s
    // moves 0.4 m a frame, adds 0.24 and settles at 2.4. The lower bound stops a frame longer than
    // 0.2 s from reversing the offset's sign.
    const double decay = std::max(0.0, 1.0 - 5.0 * dt);
    const double k = 30.0 * dt;
    motion_offset_ = glm::dvec3(motion_offset_.x * decay + dx * k, motion_offset_.y * decay,
                                motion_offset_.z * decay + dz * k);
    for (int axis = 0; axis < 3; ++axis) {
        // The decay alone would only approach zero, so small remainders are cut off.
        if (std::abs(motion_offset_[axis]) < 0.001) {
            motion_offset_[axis] = 0.0;
        }
    }
}

void precipitation_effect::render() {
    if (texture_ > 0) {
        GfxRenderer.texture_record(texture_).bind_to_unit(0);
    } else {
        texture_object::unbind_unit(0);
    }
    if (!program_) {
        program_ = GfxRenderer.make_program("precipitation.vert", "precipitation.frag");
    }
    if (!mesh_) {
        mesh_ = std::make_unique<gl::indexed_mesh>(vertices_, uvs_, 2, GL_STATIC_DRAW, indices_);
    }
    mesh_->draw(program_.get());
}
