#pragma once

#include "foundation/config.h"
#include "input/telemetry_socket.h"

#include <glm/vec3.hpp>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <stdexcept>

class TDynamicObject;
class TVehiclePhysics;

// A failure to open the telemetry socket; the message is already in the error log.
class motion_telemetry_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Feeds a motion platform (or any listener) with the motion the driver of the
// player's vehicle feels, over the "motiontelemetry" settings' TCP or UDP
// socket: at most one record per send interval of real time, none while paused
// or without a driven cab. Nothing is received.
//
// The record: twelve little-endian floats, no header:
//   0 simulation time, s          4 velocity, m/s
//   8 vertical acceleration, g   12 longitudinal acceleration, g
//  16 lateral acceleration, g    20 pitch, degrees
//  24 roll, degrees              28 heading, degrees (0 facing world -z, 90 facing +x)
//  32 yaw rate, rad/s            36 1.0, then 40 and 44 0.
// In the rear cab every value but the time and the vertical acceleration
// changes sign. Rates come from the vehicle's positions over the simulation
// time between samples; the first sample, a change of vehicle or active cab
// and a jump faster than max_plausible_speed send zero rates instead of spikes.
//
// Main thread only; a sample neither blocks nor allocates.
class motion_telemetry_link {
public:
    static constexpr std::size_t record_size = 48;
    using record = std::array<std::uint8_t, record_size>;
    // m/s2; the gravity terms and the unit g.
    static constexpr double gravity = 9.81;
    // m/s: a vehicle that moved faster between two samples was moved, not driven.
    static constexpr double max_plausible_speed = 200.0;
    static constexpr std::chrono::milliseconds connect_wait{2000};

    // Copies the settings and connects. Throws motion_telemetry_error
    // ("motiontelemetry: getaddrinfo failed", "motiontelemetry: failed to create
    // socket", "motiontelemetry: failed to connect socket") after writing the
    // message to the error log.
    motion_telemetry_link();
    // Shuts the socket down both ways and closes it.
    ~motion_telemetry_link();
    motion_telemetry_link(const motion_telemetry_link &) = delete;
    motion_telemetry_link &operator=(const motion_telemetry_link &) = delete;

    // Once per frame.
    void send_sample();

    const motion_telemetry_settings &settings() const { return settings_; }
    const telemetry_socket &socket() const { return socket_; }

private:
    // The record of the driven vehicle now, updating the estimates; false when
    // no simulation time passed since the previous sample.
    bool make_record(const TDynamicObject &vehicle, const TVehiclePhysics &physics, record &out);
    void report(telemetry_socket::send_result result);

    telemetry_socket socket_;
    // frame_timer::now_ns of the last sample; 0 at start.
    std::int64_t last_sample_ns_ = 0;
    motion_telemetry_settings settings_;
    glm::dvec3 previous_position_{0.0};   // world metres
    glm::dvec3 previous_velocity_{0.0};   // m/s
    double previous_heading_ = 0.0;       // radians
    double previous_time_ = 0.0;          // simulation seconds
    // Samples behind the estimates: 0 none, 1 a position, 2 a velocity as well.
    int history_ = 0;
    const TDynamicObject *previous_vehicle_ = nullptr;
    int previous_cab_ = 0;
    // One log line per run of failed sends.
    bool failure_reported_ = false;
};
