/*
 * Samples the driven vehicle's motion and sends it as fixed-size records over a socket. The
 * constructor connects or throws; after that send_sample, called each frame, first pushes out the
 * rest of a partly sent record, then checks the interval, the pause and the cab, and lets
 * make_record fill the next one. make_record differentiates positions over simulation time, so it
 * depends on the previous_ fields and history_ left by the sample before. The send interval, in
 * contrast, runs on the clock of frame_timer::now_ns.
 */
#include "input/motion_telemetry_link.h"

#include "cab/driver_cab.h"
#include "foundation/log.h"
#include "foundation/timer.h"
#include "physics/vehicle_physics.h"
#include "simulation/world_state.h"
#include "vehicle/dynamic_object.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>

namespace {

constexpr double degrees_per_radian = 57.29577951308232;

// Rounding can push a unit vector's component slightly past 1, for which asin would return NaN.
double clamped_asin(double value) {
    return std::asin(std::clamp(value, -1.0, 1.0));
}

// Into (-pi, pi], so crossing the heading's +-180 degrees is a small turn.
double wrapped_angle(double radians) {
    // From 179 to -179 degrees the raw difference is -358 degrees, and the remainder makes it +2.
    double wrapped = std::remainder(radians, 2.0 * std::numbers::pi);
    // remainder can return either end of its range; -pi is moved to +pi so that half a turn has
    // one value.
    if (wrapped <= -std::numbers::pi) {
        wrapped += 2.0 * std::numbers::pi;
    }
    return wrapped;
}

// The angle between the vehicle's up axis and the level up direction about the
// direction axis; the z components negated as the platform's axes have them.
double roll_of(const glm::dvec3 &direction, const glm::dvec3 &up) {
    const glm::dvec3 f{direction.x, direction.y, -direction.z};
    const glm::dvec3 u{up.x, up.y, -up.z};
    const glm::dvec3 across = glm::cross(u, f);
    const glm::dvec3 level_across{f.z, 0.0, -f.x};
    const double across_length = glm::length(across);
    const double level_length = glm::length(level_across);
    // Axes along one line, or a vertical direction: no roll to tell.
    if (!(across_length > 0.0) || !(level_length > 0.0)) {
        return 0.0;
    }
    // s and t are the vehicle's own side and up axes, m and h the level ones, all square to f.
    // Both pairs span the same plane, so t = cos(roll) * h - sin(roll) * m, and c is the cosine.
    const glm::dvec3 s = across / across_length;
    const glm::dvec3 t = glm::cross(f, s);
    const glm::dvec3 m = level_across / level_length;
    const glm::dvec3 h = glm::cross(f, m);
    const double c = glm::dot(h, t);
    // The larger of m.x and m.z, at least 1/sqrt(2) in size.
    const int i = std::abs(m.x) > std::abs(m.z) ? 0 : 2;
    // Solves that equation for the sine in one component. Facing world -z with up (0.5, 0.866, 0),
    // m is (1, 0, 0), h is (0, 1, 0) and c is 0.866, so (0.866 * 0 - 0.5) / 1 = -0.5, a roll of
    // -30 degrees.
    return clamped_asin((c * h[i] - t[i]) / m[i]);
}

void put_float(motion_telemetry_link::record &out, std::size_t index, double value) {
    constexpr double largest = std::numeric_limits<float>::max();
    // Beyond the float range a value is sent as the largest float of its sign.
    const double narrowed = std::isfinite(value) ? std::clamp(value, -largest, largest) : value;
    const auto bits = std::bit_cast<std::uint32_t>(static_cast<float>(narrowed));
    for (std::size_t b = 0; b < 4; ++b) {
        // Lowest byte first whatever the host's byte order: 1.0, bits 0x3F800000, is written as 00
        // 00 80 3F.
        out[index * 4 + b] = static_cast<std::uint8_t>(bits >> (8 * b));
    }
}

} // namespace

// Throwing here means no link object exists without a connected socket.
motion_telemetry_link::motion_telemetry_link() : settings_(Global.motion_telemetry) {
    const char *failure = nullptr;
    switch (socket_.open(settings_.protocol, settings_.host, settings_.port, connect_wait)) {
    case telemetry_socket::open_result::connected:
        break;
    case telemetry_socket::open_result::resolve_failed:
        failure = "motiontelemetry: getaddrinfo failed";
        break;
    case telemetry_socket::open_result::create_failed:
        failure = "motiontelemetry: failed to create socket";
        break;
    case telemetry_socket::open_result::connect_failed:
        failure = "motiontelemetry: failed to connect socket";
        break;
    }
    if (failure != nullptr) {
        write_error_log(failure);
        throw motion_telemetry_error(failure);
    }
    write_log("motiontelemetry: socket connected", log_category::general);
}

motion_telemetry_link::~motion_telemetry_link() = default;

void motion_telemetry_link::send_sample() {
    // Every frame, so a record a stream took in part goes out whole as soon as it can.
    if (socket_.has_pending()) {
        const telemetry_socket::send_result tail = socket_.finish_pending();
        // A tail that is still partial is not reported, because report would take it as a success
        // and allow another failure line.
        if (tail != telemetry_socket::send_result::partly_sent) {
            report(tail);
        }
    }

    const std::int64_t now = frame_timer::now_ns();
    // The interval counts from the last sample, not from when it was due: with 0.05 s and 20 ms
    // frames a record goes out every third frame, 60 ms apart.
    if (static_cast<float>(static_cast<double>(now - last_sample_ns_) / 1e9) < settings_.first_value) {
        return;
    }
    // Before the next test: a sample skipped while paused still restarts the interval.
    last_sample_ns_ = now;
    const TDriverCab *cab = simulation::World.driven_cab;
    // The estimates are left alone here, so the next record's rates are averaged over the whole
    // gap.
    if (Global.pause_flags != 0 || cab == nullptr || cab->vehicle == nullptr || cab->occupied == nullptr) {
        return;
    }
    record out;
    if (make_record(*cab->vehicle, *cab->occupied, out)) {
        report(socket_.send(out));
    }
}

bool motion_telemetry_link::make_record(const TDynamicObject &vehicle, const TVehiclePhysics &physics,
                                        record &out) {
    const int cab_direction = physics.ActivatedCab;
    const double time = frame_timer::simulation_time();
    const double dt = time - previous_time_;
    // Returns before any estimate is touched. Written as a negation so that a NaN step is refused
    // too.
    if (history_ > 0 && !(dt > 0.0)) {
        return false;
    }
    const glm::dvec3 &position = vehicle.Position;
    const glm::dvec3 &up = vehicle.Up;
    const glm::dvec3 &direction = vehicle.Direction;
    const glm::dvec3 &side = vehicle.Side;

    // Climbing gives a negative pitch: direction.y of 0.1 is about -5.7 degrees.
    const double pitch = clamped_asin(-direction.y);
    const double heading = std::atan2(direction.x, -direction.z);
    const double roll = roll_of(direction, up);

    // At a step of 0.05 s a move of more than 10 m restarts the estimates. The negated test also
    // catches a NaN position.
    if (&vehicle != previous_vehicle_ || cab_direction != previous_cab_ ||
        (history_ > 0 && !(glm::length(position - previous_position_) <= max_plausible_speed * dt))) {
        history_ = 0;
    }
    glm::dvec3 velocity{0.0};
    glm::dvec3 acceleration{0.0};
    double yaw_rate = 0.0;
    if (history_ > 0) {
        velocity = (position - previous_position_) / dt;
        yaw_rate = wrapped_angle(heading - previous_heading_) / dt;
    }
    // Needs two earlier samples: the velocity stored by the first one is a placeholder zero, and a
    // difference from it would be a spike.
    if (history_ > 1) {
        acceleration = (velocity - previous_velocity_) / dt;
    }
    history_ = std::min(history_ + 1, 2);
    // Stored after the differences above have used the old values. The vehicle pointer is just
    // compared, not followed, so it may outlive its vehicle.
    previous_vehicle_ = &vehicle;
    previous_cab_ = cab_direction;
    previous_time_ = time;
    previous_position_ = position;
    previous_velocity_ = velocity;
    previous_heading_ = heading;

    const bool with_gravity = settings_.flags[0];
    const bool longitudinal_from_motion = settings_.flags[1];
    const bool lateral_from_motion = settings_.flags[2];
    // Gravity's share along each vehicle axis: level and at rest, up.y is 1 and the vertical value
    // is 1 g, while a slope with direction.y of 0.1 adds 0.1 g forward.
    const double g_side = with_gravity ? -gravity * side.y : 0.0;
    const double g_up = with_gravity ? gravity * up.y : 0.0;
    const double g_direction = with_gravity ? gravity * direction.y : 0.0;
    double lateral =
        (g_side - (lateral_from_motion ? glm::dot(side, acceleration) : physics.LateralAcceleration)) / gravity;
    // Unlike the other two axes, this one adds both sources: the acceleration from positions and
    // the physics value scaled by second_value.
    const double vertical =
        (glm::dot(up, acceleration) + settings_.second_value * physics.VerticalAcceleration + g_up) / gravity;
    double longitudinal =
        ((longitudinal_from_motion ? glm::dot(direction, acceleration) : physics.AccelerationFromVelocity) +
         g_direction) /
        gravity;

    // The driver in the rear cab faces the other way.
    const double sign = cab_direction < 0 ? -1.0 : 1.0;
    lateral *= sign;
    longitudinal *= sign;

    // The caller's record is uninitialized and the last two floats are not written below.
    out.fill(0);
    put_float(out, 0, time);
    put_float(out, 1, sign * physics.Velocity);
    put_float(out, 2, vertical);
    put_float(out, 3, longitudinal);
    put_float(out, 4, lateral);
    put_float(out, 5, sign * pitch * degrees_per_radian);
    put_float(out, 6, sign * roll * degrees_per_radian);
    put_float(out, 7, sign * heading * degrees_per_radian);
    put_float(out, 8, sign * yaw_rate);
    put_float(out, 9, 1.0);
    return true;
}

// Logs the first failure of a run; a whole or partial send ends the run, so the next failure is
// logged again.
void motion_telemetry_link::report(telemetry_socket::send_result result) {
    switch (result) {
    case telemetry_socket::send_result::sent:
    case telemetry_socket::send_result::partly_sent:
        failure_reported_ = false;
        break;
    case telemetry_socket::send_result::dropped:
    case telemetry_socket::send_result::failed:
        if (!failure_reported_) {
            write_log("motiontelemetry: socket send failed", log_category::general);
            failure_reported_ = true;
        }
        break;
    }
}
