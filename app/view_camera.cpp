#include "app/view_camera.h"

#include "foundation/command.h"
#include "foundation/command_queue.h"
#include "foundation/config.h"
#include "foundation/timer.h"

#include <glm/geometric.hpp>
#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>

view_camera Camera;
view_camera DebugCamera;

namespace {

constexpr double pi = glm::pi<double>();
constexpr double two_pi = 2.0 * pi;
constexpr double cab_pitch_limit_rad = pi / 4.0;
// Beyond this many turns from the range the whole turns go at once; within it the
// step-by-step wrap gives the exact result of subtracting 2 pi at a time.
constexpr double yaw_wrap_far_rad = 64.0 * pi;

bool finite(const glm::dvec3 &v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Into [-pi, pi]. A non-finite angle cannot be wrapped and becomes 0.
double wrap_yaw(double yaw) {
    if (!std::isfinite(yaw)) {
        return 0.0;
    }
    if (std::abs(yaw) > yaw_wrap_far_rad) {
        yaw = std::remainder(yaw, two_pi);
    }
    while (yaw > pi) {
        yaw -= two_pi;
    }
    while (yaw < -pi) {
        yaw += two_pi;
    }
    return yaw;
}

// Range factor R and fast factor F of a move command for a camera type.
struct move_factors {
    double range;
    double fast;
};

// A free camera has the command family's own R and, for the fast command, its F;
// a cab camera moves at 1; any other type has R = 0.
move_factors factors_by_type(int type, double free_range, double free_fast, bool fast) {
    switch (type) {
    case view_camera::free:
        return {free_range, fast ? free_fast : 1.0};
    case view_camera::cab:
        return {1.0, 1.0};
    default:
        return {0.0, 1.0};
    }
}

// A deflection up to 0.65 moves at speed 1; beyond it the speed rises linearly
// to R at full deflection; the whole is scaled by F. The sign follows the deflection.
double target_speed_of(double deflection, move_factors factors) {
    if (deflection == 0.0) {
        return 0.0;
    }
    const double excess = std::max(std::abs(deflection) - 0.65, 0.0);
    const double speed = (1.0 + (factors.range - 1.0) * excess / 0.35) * factors.fast;
    return deflection > 0.0 ? speed : -speed;
}

// Whether the look-at form has a direction to look along: the look-at point away
// from the position and the up vector not along the view.
bool has_look_direction(const view_camera &camera) {
    const glm::dvec3 forward = camera.look_at - camera.position;
    const double forward_length = glm::length(forward);
    const double up_length = glm::length(camera.up);
    if (!(forward_length > 0.0) || !(up_length > 0.0)) {
        return false;
    }
    const double sine = glm::length(glm::cross(forward, camera.up)) / (forward_length * up_length);
    // Also false for a NaN from lengths too large to compute with.
    return sine > 1e-9;
}

} // namespace

void view_camera::init(const glm::dvec3 &position_m, const glm::dvec3 &angles_rad, int camera_type) {
    if (finite(position_m)) {
        position = position_m;
    }
    if (finite(angles_rad)) {
        angle = angles_rad;
    }
    type = camera_type;
    up = glm::dvec3(0.0, 1.0, 0.0);
    velocity = glm::dvec3(0.0);
}

void view_camera::reset() {
    angle = glm::dvec3(0.0);
    rotation_offsets = glm::dvec3(0.0);
}

bool view_camera::on_command(const command_packet &command) {
    const input_command id = command.command;
    if (id < input_command::viewturn || id > input_command::moveverticalfast) {
        return false;
    }
    const double p1 = command.param1;
    const double p2 = command.param2;
    // Taken, but a parameter that is no number would carry NaN or infinity in.
    if (!std::isfinite(p1) || !std::isfinite(p2)) {
        return true;
    }
    switch (id) {
    case input_command::viewturn: {
        // Zoomed in, the view turns slower; no zoom below 1.
        const double zoom = Global.zoom_factor >= 1.0f ? static_cast<double>(Global.zoom_factor) : 1.0;
        rotate(p1 * 0.005 * Global.mouse_scale_x / zoom, p2 * 0.01 * Global.mouse_scale_y / zoom);
        break;
    }
    case input_command::movehorizontal:
    case input_command::movehorizontalfast: {
        const move_factors factors = factors_by_type(type, 10.0, 30.0, id == input_command::movehorizontalfast);
        const double x = target_speed_of(p1, factors);
        // Forward is -z: a positive deflection moves forward.
        const double z = -target_speed_of(p2, factors);
        if (std::isfinite(x) && std::isfinite(z)) {
            target_speed.x = x;
            target_speed.z = z;
        }
        break;
    }
    case input_command::movevertical:
    case input_command::moveverticalfast: {
        const double y = target_speed_of(p1, factors_by_type(type, 5.0, 10.0, id == input_command::moveverticalfast));
        if (std::isfinite(y)) {
            target_speed.y = y;
        }
        break;
    }
    default:
        break;
    }
    return true;
}

void view_camera::rotate(double yaw_increment_rad, double pitch_increment_rad) {
    const double pitch = rotation_offsets.x + pitch_increment_rad;
    const double yaw = rotation_offsets.y + yaw_increment_rad;
    if (std::isfinite(pitch) && std::isfinite(yaw)) {
        rotation_offsets.x = pitch;
        rotation_offsets.y = yaw;
    }
}

void view_camera::update() {
    type = FreeFlyModeFlag ? free : cab;

    command_packet packet;
    while (CommandQueue.take_next(packet, command_target::camera)) {
        on_command(packet);
    }

    // Real seconds: the camera moves while the simulation is paused.
    double dt = frame_timer::real_frame_delta();
    if (!(dt >= 0.0) || !std::isfinite(dt)) {
        dt = 0.0;
    }

    // Control in a cab serves the side-window view, so the keys do not move the camera.
    if (!(type == cab && Global.ctrl_key && !DebugCameraFlag)) {
        for (const int axis : {0, 2, 1}) {
            const double limit = std::abs(target_speed[axis]);
            velocity[axis] = std::clamp(velocity[axis] + target_speed[axis] * 10.0 * dt, -limit, limit);
        }
    }

    // A cab camera is placed from the cab every frame and never moves by its velocity.
    if (type == free || DebugCameraFlag) {
        const double s = std::sin(angle.y);
        const double c = std::cos(angle.y);
        const glm::dvec3 world_velocity{velocity.x * c + velocity.z * s, velocity.y, velocity.z * c - velocity.x * s};
        const glm::dvec3 moved = position + world_velocity * (5.0 * dt);
        if (finite(moved)) {
            position = moved;
        }
    }

    const double e = std::min(20.0 * dt, 1.0);
    angle.y = wrap_yaw(angle.y - e * rotation_offsets.y);
    rotation_offsets.y *= 1.0 - e;
    angle.x -= e * rotation_offsets.x;
    rotation_offsets.x *= 1.0 - e;
    if (type == cab) {
        angle.x = std::clamp(angle.x, -cab_pitch_limit_rad, cab_pitch_limit_rad);
    }
}

void view_camera::aim_at_target() {
    const glm::dvec3 d = look_at - position;
    const double dy = d.y + 3.0;
    if (d.x != 0.0 || d.z != 0.0) {
        const double yaw = std::atan2(-d.x, -d.z);
        if (std::isfinite(yaw)) {
            angle.y = yaw;
            rotation_offsets.y = 0.0;
        }
    }
    const double r = std::sqrt(d.x * d.x + dy * dy + d.z * d.z);
    if (r > 0.0 && std::isfinite(r)) {
        // Rounding can put the ratio a hair beyond 1.
        angle.x = std::asin(std::clamp(dy / r, -1.0, 1.0));
        rotation_offsets.x = 0.0;
    }
}

bool view_camera::compose_view_matrix(glm::dmat4 &matrix) const {
    matrix = glm::rotate(matrix, -angle.z, glm::dvec3(0.0, 0.0, 1.0));
    matrix = glm::rotate(matrix, -angle.x, glm::dvec3(1.0, 0.0, 0.0));
    matrix = glm::rotate(matrix, -angle.y, glm::dvec3(0.0, 1.0, 0.0));
    if (type == cab && !DebugCameraFlag && has_look_direction(*this)) {
        matrix *= glm::lookAtRH(position, look_at, up);
    } else {
        matrix = glm::translate(matrix, -position);
    }
    return true;
}

void view_camera::copy_from(const view_camera &other) {
    *this = other;
}

void set_main_camera(const view_camera &camera) {
    Camera.copy_from(camera);
    Global.view_camera.position = camera.position;
    Global.view_camera.angle_rad = camera.angle;
}

void damp_camera_velocity(view_camera &camera) {
    for (int axis = 0; axis < 3; ++axis) {
        camera.velocity[axis] *= 0.65;
        if (std::abs(camera.velocity[axis]) < 0.01) {
            camera.velocity[axis] = 0.0;
        }
    }
}
