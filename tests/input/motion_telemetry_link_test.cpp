/*
 * Drives the motion telemetry link with a hand-placed vehicle and checks the records that reach a
 * local listener over UDP or TCP. A test sets the telemetry settings, opens the listener and then
 * the link, moves the vehicle, and runs frames on a fake clock; each frame is followed by one
 * chance to send a sample. The link takes its input from global state, namely the driven cab, the
 * settings and the frame timer, so the fixture sets these up first and clears them last. The cases
 * cover axes and signs, accelerations, send intervals, jumps in the motion and socket failures.
 */
#include "cab/driver_cab.h"
#include "foundation/timer.h"
#include "input/motion_telemetry_link.h"
#include "physics/vehicle_physics.h"
#include "simulation/world_state.h"
#include "tests/foundation/fake_frame_counter.h"
#include "tests/input/input_test_support.h"
#include "tests/input/telemetry_listener.h"
#include "tests/support/allocation_counter.h"
#include "vehicle/dynamic_object.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include <chrono>
#include <cmath>
#include <memory>
#include <numbers>

namespace vk38::test {
namespace {

using namespace std::chrono_literals;

// Positions of the values in a record. The enum is unscoped so that a name can index the record
// directly. The last three hold the constants 1, 0 and 0, which also show whether a record was
// read from its right start.
enum field { time_s, velocity, vertical, longitudinal, lateral, pitch, roll, heading, yaw_rate, one, zero1, zero2 };

constexpr double deg = std::numbers::pi / 180.0;

// Facing the heading (0 = world -z, 90 degrees = +x), level.
glm::dvec3 facing(double heading_deg) {
    return {std::sin(heading_deg * deg), 0.0, -std::cos(heading_deg * deg)};
}

// A driven vehicle the tests place by hand, a link to a listener on 127.0.0.1,
// and a frame timer on the fake counter (real and simulated time alike).
class MotionTelemetryTest : public InputTest {
protected:
    void SetUp() override {
        InputTest::SetUp();
        // The fake counter has to be in place before a link is made or a frame runs, so that no
        // real time enters the samples.
        install_fake_frame_counter();
        vehicle.Physics = std::make_unique<TVehiclePhysics>(0.0, "ve30", "ve30-7", 1);
        vehicle.Physics->ActivatedCab = 1;
        cab.vehicle = &vehicle;
        cab.occupied = vehicle.Physics.get();
        simulation::World.driven_cab = &cab;
        place({120.0, 4.0, -3400.0}, facing(0.0));
        // The 0.0f is the send interval in seconds, where zero sends on every frame, and the first
        // flag adds gravity to the vertical value. The closing 1.0f is the factor on the vertical
        // acceleration from the physics.
        Global.motion_telemetry = {true, telemetry_protocol::udp, "127.0.0.1", "0", 0.0f, {true, false, false}, 1.0f};
    }
    void TearDown() override {
        // The link goes first, while the cab and timer it reads still stand. The global cab
        // pointer is cleared because the cab is a member of this fixture and the world outlives
        // it.
        link.reset();
        simulation::World.driven_cab = nullptr;
        frame_timer::reset();
        InputTest::TearDown();
    }

    // Up made square to the direction, then leaned about it; side as the vehicle keeps it.
    void place(const glm::dvec3 &position, const glm::dvec3 &direction, double lean_deg = 0.0) {
        // Facing -z, the level side is (-1, 0, 0), the vehicle's left, and up is (0, 1, 0); a lean
        // of 10 degrees tips up to (sin 10, cos 10, 0), toward +x. The direction must not be
        // vertical: its cross product with the y axis would be zero and could not be normalized.
        vehicle.Position = position;
        vehicle.Direction = glm::normalize(direction);
        const glm::dvec3 level_side = glm::normalize(glm::cross(glm::dvec3(0.0, 1.0, 0.0), vehicle.Direction));
        const glm::dvec3 up = glm::cross(vehicle.Direction, level_side);
        // Leaning toward the vehicle's right, -side.
        vehicle.Up = std::cos(lean_deg * deg) * up - std::sin(lean_deg * deg) * level_side;
        vehicle.Side = glm::normalize(glm::cross(vehicle.Up, vehicle.Direction));
    }

    // The order matters. The listener picks its port first, the port goes into the settings, and
    // only then is the link made, which connects as it is constructed.
    void open(telemetry_protocol protocol) {
        listener = std::make_unique<telemetry_listener>(protocol);
        Global.motion_telemetry.protocol = protocol;
        Global.motion_telemetry.port = listener->port();
        link = std::make_unique<motion_telemetry_link>();
        if (protocol == telemetry_protocol::tcp) {
            listener->receive(100ms); // takes the connection
        }
    }
    // One frame of the given length, then the sample.
    void frame(std::int64_t milliseconds = 100, bool paused = false) {
        run_fake_frame(milliseconds, paused);
        link->send_sample();
    }
    // Returns everything that has arrived since the last receive, so records of earlier calls to
    // frame are included.
    std::vector<telemetry_values> frames_received(int frames, std::int64_t milliseconds = 100) {
        for (int i = 0; i < frames; ++i) {
            frame(milliseconds);
        }
        return listener->receive();
    }
    // A run through a climbing, leaning left-hand curve with the physics' own accelerations.
    std::vector<telemetry_values> curve_run(int cab_direction) {
        vehicle.Physics->ActivatedCab = cab_direction;
        vehicle.Physics->Velocity = 12.5;
        vehicle.Physics->AccelerationFromVelocity = 0.4;
        vehicle.Physics->LateralAcceleration = 0.7;
        vehicle.Physics->VerticalAcceleration = 0.2;
        glm::dvec3 position{50.0, 10.0, -200.0};
        for (int i = 0; i < 4; ++i) {
            // The headings are 30, 26, 14 and -6 degrees. The turn grows by 4, 12 and 20 degrees a
            // frame, so the yaw rate differs from sample to sample.
            const double h = 30.0 - 4.0 * i * i;
            glm::dvec3 d = facing(h);
            d.y = 0.02;
            place(position, d, 3.0);
            frame();
            // 1.25 m in a 0.1 s frame is the 12.5 m/s set as the velocity, so position and physics
            // agree. The extra rise grows each frame and gives the path a vertical acceleration as
            // well.
            position += 1.25 * glm::normalize(d) + glm::dvec3(0.0, 0.01 * i, 0.0);
        }
        return listener->receive();
    }
    // The same run on a new link from simulation time 0.
    std::vector<telemetry_values> fresh_curve_run(int cab_direction) {
        link.reset();
        listener.reset();
        // Restarting the counter gives both runs the same timestamps, without which records of two
        // runs could not be compared for exact equality.
        install_fake_frame_counter();
        open(telemetry_protocol::udp);
        return curve_run(cab_direction);
    }
    bool error_logged(const std::string &line) const {
        // The message must stand in the error file, up to the end of its line, and in the log too.
        return read_file("errors.txt").find(line + "\n") != std::string::npos && logged(line);
    }

    TDynamicObject vehicle;
    TDriverCab cab;
    std::unique_ptr<telemetry_listener> listener;
    std::unique_ptr<motion_telemetry_link> link;
};

class MotionTelemetryProtocolTest : public MotionTelemetryTest,
                                    public ::testing::WithParamInterface<telemetry_protocol> {};

TEST_P(MotionTelemetryProtocolTest, AtRestFacingMinusZSendsOneGUpAndNothingElse) {
    open(GetParam());
    EXPECT_TRUE(logged("motiontelemetry: socket connected"));
    const auto records = frames_received(3);
    ASSERT_EQ(records.size(), 3u);
    for (const telemetry_values &r : records) {
        EXPECT_FLOAT_EQ(r[vertical], 1.0f);
        for (const field f : {velocity, longitudinal, lateral, pitch, roll, heading, yaw_rate, zero1, zero2}) {
            EXPECT_EQ(r[f], 0.0f) << "field " << f;
        }
        EXPECT_EQ(r[one], 1.0f);
    }
    // The step is checked and not the start, because the time of the first record depends on when
    // the fake counter was installed.
    EXPECT_FLOAT_EQ(records[2][time_s] - records[1][time_s], 0.1f);
}

INSTANTIATE_TEST_SUITE_P(Protocols, MotionTelemetryProtocolTest,
                         ::testing::Values(telemetry_protocol::udp, telemetry_protocol::tcp));

struct attitude_case {
    const char *name;
    glm::dvec3 direction;
    double lean_deg;
    float pitch_deg, roll_deg, heading_deg;
};

// Fixes the signs: climbing gives a negative pitch, leaning to the right a negative roll, and a
// heading toward +x is positive. The position never changes, so the vertical value comes from
// gravity alone.
TEST_F(MotionTelemetryTest, AnglesOfTheVehicleAxes) {
    const attitude_case cases[] = {
        {"facing +x", facing(90.0), 0.0, 0.0f, 0.0f, 90.0f},
        {"facing +z", facing(180.0), 0.0, 0.0f, 0.0f, 180.0f},
        {"facing -x", facing(-90.0), 0.0, 0.0f, 0.0f, -90.0f},
        {"leaning toward +x", facing(0.0), 10.0, 0.0f, -10.0f, 0.0f},
        {"climbing 5 degrees", {0.0, std::sin(5.0 * deg), -std::cos(5.0 * deg)}, 0.0, -5.0f, 0.0f, 0.0f},
    };
    open(telemetry_protocol::udp);
    for (const attitude_case &c : cases) {
        SCOPED_TRACE(c.name);
        place(vehicle.Position, c.direction, c.lean_deg);
        const auto records = frames_received(1);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_NEAR(records[0][pitch], c.pitch_deg, 1e-4);
        EXPECT_NEAR(records[0][roll], c.roll_deg, 1e-4);
        EXPECT_NEAR(records[0][heading], c.heading_deg, 1e-4);
        // The vertical share of gravity follows the up axis.
        EXPECT_NEAR(records[0][vertical], vehicle.Up.y, 1e-6);
    }

    // Pointing straight up there is no level across-direction to measure roll from.
    vehicle.Direction = {0.0, 1.0, 0.0};
    vehicle.Up = {0.0, 0.0, 1.0};
    // The axes are written by hand because place cannot build them for a vertical direction. Roll
    // must come out as exactly zero here, not as NaN.
    vehicle.Side = {1.0, 0.0, 0.0};
    const auto records = frames_received(1);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_NEAR(records[0][pitch], -90.0f, 1e-4);
    EXPECT_EQ(records[0][roll], 0.0f);
}

TEST_F(MotionTelemetryTest, RearCabReversesEverySignButTimeAndVertical) {
    Global.motion_telemetry.flags = {true, false, true};
    const auto front = fresh_curve_run(1);
    const auto rear = fresh_curve_run(-1);
    ASSERT_EQ(front.size(), 4u);
    ASSERT_EQ(rear.size(), 4u);
    for (std::size_t i = 0; i < front.size(); ++i) {
        SCOPED_TRACE(i);
        for (const field f : {time_s, vertical, one, zero1, zero2}) {
            EXPECT_EQ(rear[i][f], front[i][f]) << "field " << f;
        }
        for (const field f : {velocity, longitudinal, lateral, pitch, roll, heading, yaw_rate}) {
            EXPECT_EQ(rear[i][f], -front[i][f]) << "field " << f;
        }
    }
    // Zero equals its own negative, so the sign checks above would also pass on a run that never
    // turned. These two lines rule that out.
    EXPECT_NE(front[3][yaw_rate], 0.0f);
    EXPECT_NE(front[3][lateral], 0.0f);
}

TEST_F(MotionTelemetryTest, NoActiveCabChangesNoSign) {
    const auto front = fresh_curve_run(1);
    EXPECT_EQ(fresh_curve_run(0), front);
}

TEST_F(MotionTelemetryTest, AccelerationsFromPhysicsOrFromMotion) {
    // Values are sent in units of g: 0.981 / 9.81 is 0.1, and 1.962 / 9.81 is 0.2 with its sign
    // reversed. The vertical one is 2 x 0.4905 / 9.81 = 0.1.
    vehicle.Physics->AccelerationFromVelocity = 0.981;
    vehicle.Physics->LateralAcceleration = 1.962;
    vehicle.Physics->VerticalAcceleration = 0.4905;
    Global.motion_telemetry.second_value = 2.0f;
    Global.motion_telemetry.flags = {false, false, false};
    open(telemetry_protocol::udp);
    auto r = frames_received(1);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_NEAR(r[0][longitudinal], 0.1, 1e-6);
    EXPECT_NEAR(r[0][lateral], -0.2, 1e-6);
    EXPECT_NEAR(r[0][vertical], 0.1, 1e-6) << "vertical factor x physics, no gravity";

    // From motion: 1 m/s2 forward along -z, from rest, over three samples 0.1 s apart.
    link.reset();
    Global.motion_telemetry.flags = {false, true, true};
    link = std::make_unique<motion_telemetry_link>();
    glm::dvec3 position = vehicle.Position;
    double speed = 0.0;
    for (int i = 0; i < 3; ++i) {
        // The sample is taken before the move, so the four samples lie 0, 0.01, 0.03 and 0.06 m
        // along the track. Their velocities are 0.1, 0.2 and 0.3 m/s, which gives 1 m/s2 from the
        // third sample on. The second sample has only one velocity and reports zero.
        frame();
        speed += 0.1;
        position.z -= speed * 0.1;
        vehicle.Position = position;
    }
    frame();
    r = listener->receive();
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[1][longitudinal], 0.0f) << "no acceleration before two velocities";
    EXPECT_NEAR(r[3][longitudinal], 1.0 / 9.81, 1e-4);
    EXPECT_NEAR(r[3][lateral], 0.0, 1e-6);
}

TEST_F(MotionTelemetryTest, IntervalIsRealTimeAndPausedFramesStillRestartIt) {
    Global.motion_telemetry.first_value = 0.1f;
    open(telemetry_protocol::udp);
    // Six frames of 16 ms make 96 ms, short of the interval, and seven make 112, so every seventh
    // frame sends: numbers 0, 7 and on to 56 of the 60.
    EXPECT_EQ(frames_received(60, 16).size(), 9u) << "0, 112, 224 ... 896 ms of 960";

    link = std::make_unique<motion_telemetry_link>();
    listener->receive(20ms);
    Global.pause_flags = 2;
    for (int i = 0; i < 10; ++i) {
        frame(100, true);
    }
    EXPECT_TRUE(listener->receive(50ms).empty());
    Global.pause_flags = 0;
    // The ten paused frames lasted a full second. Had they not restarted the interval, this 60 ms
    // frame would already send; as it is, the 40 ms after it complete the 100.
    frame(60);
    EXPECT_TRUE(listener->receive(50ms).empty()) << "the last paused frame restarted the interval";
    frame(40);
    EXPECT_EQ(listener->receive().size(), 1u);
}

TEST_F(MotionTelemetryTest, IntervalZeroSendsEveryFrameWithSimulationTime) {
    open(telemetry_protocol::udp);
    const auto records = frames_received(20, 16);
    ASSERT_EQ(records.size(), 20u);
    EXPECT_NEAR(records[19][time_s] - records[0][time_s], 19 * 0.016, 1e-4);
}

TEST_F(MotionTelemetryTest, NothingWithoutACabOrWithoutSimulationTime) {
    open(telemetry_protocol::udp);
    simulation::World.driven_cab = nullptr;
    // Three dropouts are tried in turn: no cab, a cab without a vehicle, and simulated time
    // standing still. After the last two a single frame must be enough to bring the records back,
    // so the link has to recover by itself.
    EXPECT_TRUE(frames_received(3).empty());
    simulation::World.driven_cab = &cab;
    cab.vehicle = nullptr;
    EXPECT_TRUE(frames_received(3).empty());
    cab.vehicle = &vehicle;
    EXPECT_EQ(frames_received(1).size(), 1u);

    Global.time_speed = 0.0; // real time runs, simulated time does not
    EXPECT_TRUE(frames_received(3).empty());
    Global.time_speed = 1.0;
    EXPECT_EQ(frames_received(1).size(), 1u);
}

TEST_F(MotionTelemetryTest, HeadingCrossingHalfTurnGivesASmallYawRate) {
    open(telemetry_protocol::udp);
    place(vehicle.Position, facing(179.0));
    frame();
    // A plain difference of the headings is -358 degrees, about -62 rad/s over 0.1 s. Taken the
    // short way round it is +2 degrees, or 0.35 rad/s.
    place(vehicle.Position, facing(-179.0));
    const auto records = frames_received(1);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_NEAR(records[1][heading], -179.0, 1e-3);
    EXPECT_NEAR(records[1][yaw_rate], 2.0 * deg / 0.1, 1e-4);
    place(vehicle.Position, facing(179.0));
    EXPECT_NEAR(frames_received(1).at(0)[yaw_rate], -2.0 * deg / 0.1, 1e-4);
}

TEST_F(MotionTelemetryTest, FirstRecordAJumpAndAnotherVehicleGiveNoSpike) {
    // With the second flag set the accelerations are estimated from positions, which is where a
    // break in the motion would show as a spike.
    Global.motion_telemetry.flags = {true, true, true};
    open(telemetry_protocol::udp);
    // 10 m/s along -z, 3.4 km from the origin: every estimate from zero would be huge.
    const auto drive = [&](int frames) {
        for (int i = 0; i < frames; ++i) {
            frame();
            vehicle.Position.z -= 1.0;
        }
    };
    const auto expect_smooth = [&](const char *what) {
        SCOPED_TRACE(what);
        for (const telemetry_values &r : listener->receive()) {
            EXPECT_NEAR(r[vertical], 1.0, 1e-4);
            EXPECT_NEAR(r[longitudinal], 0.0, 1e-4);
            EXPECT_NEAR(r[lateral], 0.0, 1e-4);
            EXPECT_NEAR(r[yaw_rate], 0.0, 1e-6);
        }
    };
    drive(4);
    expect_smooth("first records");
    vehicle.Position.x += 100.0; // 1000 m/s over one sample
    drive(4);
    expect_smooth("after the jump");

    // Another vehicle takes over for one frame, more than 3 km away, and then the first one
    // returns. History kept across either change would give an enormous speed. Both cab pointers
    // are set back before this local vehicle goes out of scope.
    TDynamicObject other;
    other.Physics = std::make_unique<TVehiclePhysics>(0.0, "gk27", "gk27-3", 1);
    other.Position = {-900.0, 0.0, 40.0};
    other.Direction = facing(0.0);
    cab.vehicle = &other;
    cab.occupied = other.Physics.get();
    frame();
    cab.vehicle = &vehicle;
    cab.occupied = vehicle.Physics.get();
    drive(3);
    // Changing the active cab reverses signs while the vehicle keeps moving, so a difference taken
    // across the change would look like hard braking.
    vehicle.Physics->ActivatedCab = -1;
    drive(3);
    expect_smooth("after vehicle and cab changes");
}

TEST_F(MotionTelemetryTest, ClosedTcpListenerNeitherKillsNorStalls) {
    open(telemetry_protocol::tcp);
    ASSERT_EQ(frames_received(2).size(), 2u);
    // Writing to a closed TCP connection raises SIGPIPE by default, which would end the test
    // program. The 200 frames also have to finish quickly and log the failure once, not once a
    // frame.
    listener->close();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 200; ++i) {
        frame();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_EQ(lines_logged_starting("motiontelemetry: socket send failed"), 1);
}

TEST_F(MotionTelemetryTest, StreamRecordsStayWholeWhenTheListenerFallsBehind) {
    // Built without open, because the listener needs a small receive buffer. Nobody reads from it,
    // so the sender's side fills up and a send fails.
    listener = std::make_unique<telemetry_listener>(telemetry_protocol::tcp, 4096);
    Global.motion_telemetry.protocol = telemetry_protocol::tcp;
    Global.motion_telemetry.port = listener->port();
    link = std::make_unique<motion_telemetry_link>();
    listener->receive(100ms);
    // The frame limit only ends the loop if no send ever fails; the assertion after it then
    // reports that.
    for (int i = 0; i < 60'000 && lines_logged_starting("motiontelemetry: socket send failed") == 0; ++i) {
        frame(1);
    }
    ASSERT_EQ(lines_logged_starting("motiontelemetry: socket send failed"), 1) << "the sender never filled up";
    std::vector<std::uint8_t> bytes = listener->drain_stream();
    // These frames are sent after the stream has room again. If the failed send left part of a
    // record behind, its remainder must go out before any new record, or every later one would be
    // shifted.
    for (int i = 0; i < 20; ++i) {
        frame(1);
    }
    const std::vector<std::uint8_t> more = listener->drain_stream();
    bytes.insert(bytes.end(), more.begin(), more.end());
    ASSERT_EQ(bytes.size() % motion_telemetry_link::record_size, 0u);
    float last_time = -1.0f;
    for (std::size_t at = 0; at < bytes.size(); at += motion_telemetry_link::record_size) {
        const telemetry_values r = decode_record(bytes.data() + at);
        ASSERT_EQ(r[one], 1.0f) << "record at byte " << at;
        // Records dropped while the buffer was full may leave gaps in time, but none may be
        // repeated or come out of order.
        ASSERT_GT(r[time_s], last_time);
        last_time = r[time_s];
    }
    EXPECT_TRUE(logged("motiontelemetry: socket send failed"));
}

TEST_F(MotionTelemetryTest, OpeningFailuresLeaveNoLink) {
    struct failure_case {
        telemetry_protocol protocol;
        std::string host;
        std::string port;
        const char *message;
    };
    // The .invalid domain is reserved and never resolves. The refused port needs TCP, since a UDP
    // connect sends nothing and would succeed.
    const failure_case cases[] = {
        {telemetry_protocol::udp, "vk38-no-such-host.invalid", "5000", "motiontelemetry: getaddrinfo failed"},
        {telemetry_protocol::tcp, "127.0.0.1", telemetry_listener::refused_port(),
         "motiontelemetry: failed to connect socket"},
    };
    for (const failure_case &c : cases) {
        SCOPED_TRACE(c.message);
        Global.motion_telemetry.protocol = c.protocol;
        Global.motion_telemetry.host = c.host;
        Global.motion_telemetry.port = c.port;
        EXPECT_THROW(motion_telemetry_link{}, motion_telemetry_error);
        EXPECT_TRUE(error_logged(c.message));
    }
    EXPECT_FALSE(logged("motiontelemetry: socket connected"));
}

TEST_F(MotionTelemetryTest, ASampleAllocatesNothing) {
    // Without the counting hook the count would stay at zero and the test would prove nothing.
    ASSERT_TRUE(allocation_counting_installed());
    Global.motion_telemetry.flags = {true, true, true};
    open(telemetry_protocol::udp);
    // The first frames run before counting starts, so setup done once on the first samples is not
    // charged to the steady state.
    frames_received(3);
    start_counting_allocations();
    for (int i = 0; i < 100; ++i) {
        vehicle.Position.z -= 0.5;
        frame(16);
    }
    EXPECT_EQ(stop_counting_allocations(), 0);
    // Collected after counting stops, because receiving builds a vector. The 100 records show that
    // the counted frames really sent.
    EXPECT_EQ(listener->receive().size(), 100u);
}

} // namespace
} // namespace vk38::test
