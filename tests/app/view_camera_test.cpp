/*
 * Checks the view camera from input to picture: commands become target speeds and pending turns,
 * update() carries these into velocity, angle and position, and compose_view_matrix() turns the
 * result into a view. The fixture installs a fake frame counter, so update_after() runs a frame of
 * known length and the expected motion can be worked out by hand. Configuration, command queue and
 * the two global cameras are shared state, which the fixture resets around each test. Commands go
 * either straight to on_command() or through the queue that update() drains.
 */
#include "app/view_camera.h"

#include "foundation/command.h"
#include "foundation/command_queue.h"
#include "foundation/config.h"
#include "foundation/timer.h"
#include "tests/foundation/fake_frame_counter.h"

#include <gtest/gtest.h>

#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr double pi = glm::pi<double>();
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Pins the numeric values at compile time, so an edit to the enumeration that shifts these
// commands stops the build.
static_assert(static_cast<int>(input_command::viewturn) == 104);
static_assert(static_cast<int>(input_command::moveverticalfast) == 108);
static_assert(static_cast<int>(input_command::moveleft) == 109);

class ViewCameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset_global_config();
        vk38::test::install_fake_frame_counter();
        // update() drains this queue into the camera, so a command left by an earlier test would
        // steer the next test's camera.
        CommandQueue.clear();
        Camera = view_camera{};
        DebugCamera = view_camera{};
    }
    void TearDown() override {
        CommandQueue.clear();
        frame_timer::reset();
        reset_global_config();
        Camera = view_camera{};
        DebugCamera = view_camera{};
    }

    // A camera of the given type that keeps it through updates.
    static view_camera camera_of_type(int type) {
        // update() sets the type again from FreeFlyModeFlag, so the flag must agree with the
        // requested type or the first update would switch the camera over. Tests that change flags
        // do so after this call.
        FreeFlyModeFlag = type == view_camera::free;
        view_camera camera;
        camera.init(glm::dvec3(0.0), glm::dvec3(0.0), type);
        return camera;
    }
    // One frame of the given real length, then the camera's update.
    static void update_after(view_camera &camera, std::int64_t milliseconds) {
        // The frame has to run first, because update() works with the length of the frame just
        // finished.
        vk38::test::run_fake_frame(milliseconds);
        camera.update();
    }
    static command_packet packet(input_command command, double p1, double p2 = 0.0) {
        command_packet p;
        p.command = command;
        p.param1 = p1;
        p.param2 = p2;
        return p;
    }
    // The point in view space.
    static glm::dvec3 to_view(const glm::dmat4 &view, const glm::dvec3 &point) {
        const glm::dvec4 v = view * glm::dvec4(point, 1.0);
        // Dividing by w brings the result back to ordinary coordinates; for views made of turns
        // and shifts w is 1.
        return glm::dvec3(v) / v.w;
    }
};

// Compares exactly, without tolerance, so it suits copies and states that must not have changed
// rather than computed results. A field added to the camera needs a line here to be covered by the
// copy and refusal tests.
void expect_same_camera(const view_camera &a, const view_camera &b) {
    EXPECT_EQ(a.type, b.type);
    EXPECT_EQ(a.angle, b.angle);
    EXPECT_EQ(a.position, b.position);
    EXPECT_EQ(a.look_at, b.look_at);
    EXPECT_EQ(a.up, b.up);
    EXPECT_EQ(a.velocity, b.velocity);
    EXPECT_EQ(a.target_speed, b.target_speed);
    EXPECT_EQ(a.rotation_offsets, b.rotation_offsets);
}

// The tolerance is absolute and applies to each axis separately, which suits the small coordinates
// used here.
void expect_near(const glm::dvec3 &actual, const glm::dvec3 &expected, double tolerance = 1e-9) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

struct move_case {
    std::string name;
    int type;
    input_command command;
    double p1;
    double p2;
    glm::dvec3 target;
};

TEST_F(ViewCameraTest, MoveCommandsSetTargetsByCameraType) {
    // A type that behaves as neither free nor cab: full horizontal deflection gives it a target of
    // 0, where those two give 10 and 1.
    constexpr int other = 2;
    // The "between" rows pin how slow and full speed blend. A free camera gets 1 at deflection 0.5
    // and 10 at 1.0, and at 0.825 it gets 5.5, the middle of the two. The other type has 1 and 0
    // as its ends and so gets 0.5 there. A positive second parameter means forward, which is
    // negative z.
    const std::vector<move_case> cases{
        {"free half deflection", view_camera::free, input_command::movehorizontal, 0.5, 0.0, {1.0, 0.0, 0.0}},
        {"free full deflection", view_camera::free, input_command::movehorizontal, 1.0, 0.0, {10.0, 0.0, 0.0}},
        {"free fast full", view_camera::free, input_command::movehorizontalfast, 1.0, 0.0, {300.0, 0.0, 0.0}},
        {"free fast half", view_camera::free, input_command::movehorizontalfast, -0.5, 0.0, {-30.0, 0.0, 0.0}},
        {"free between", view_camera::free, input_command::movehorizontal, 0.825, 0.0, {5.5, 0.0, 0.0}},
        {"free forward", view_camera::free, input_command::movehorizontal, 0.0, 1.0, {0.0, 0.0, -10.0}},
        {"free back", view_camera::free, input_command::movehorizontal, 0.0, -0.5, {0.0, 0.0, 1.0}},
        {"free both", view_camera::free, input_command::movehorizontal, -1.0, 0.5, {-10.0, 0.0, -1.0}},
        {"free down", view_camera::free, input_command::movevertical, -1.0, 0.0, {0.0, -5.0, 0.0}},
        {"free down fast", view_camera::free, input_command::moveverticalfast, -1.0, 0.0, {0.0, -50.0, 0.0}},
        {"free up fast half", view_camera::free, input_command::moveverticalfast, 0.3, 0.0, {0.0, 10.0, 0.0}},
        {"cab full", view_camera::cab, input_command::movehorizontal, 1.0, -1.0, {1.0, 0.0, 1.0}},
        {"cab fast full", view_camera::cab, input_command::movehorizontalfast, -1.0, 1.0, {-1.0, 0.0, -1.0}},
        {"cab vertical fast", view_camera::cab, input_command::moveverticalfast, -1.0, 0.0, {0.0, -1.0, 0.0}},
        {"other full", other, input_command::movehorizontal, 1.0, 0.0, {0.0, 0.0, 0.0}},
        {"other between", other, input_command::movehorizontalfast, 0.825, 0.0, {0.5, 0.0, 0.0}},
        {"other small", other, input_command::movevertical, 0.5, 0.0, {0.0, 1.0, 0.0}},
    };
    for (const move_case &c : cases) {
        SCOPED_TRACE(c.name);
        view_camera camera;
        // The type is set directly and no update() runs, so FreeFlyModeFlag has no say and a type
        // that update() would not pick can be tested.
        camera.type = c.type;
        EXPECT_TRUE(camera.on_command(packet(c.command, c.p1, c.p2)));
        EXPECT_NEAR(camera.target_speed.x, c.target.x, 1e-12);
        EXPECT_NEAR(camera.target_speed.y, c.target.y, 1e-12);
        EXPECT_NEAR(camera.target_speed.z, c.target.z, 1e-12);
    }
}

// Horizontal commands write x and z, vertical ones only y. Releasing the horizontal control with
// zeros therefore stops x and z while the climb at 5 goes on.
TEST_F(ViewCameraTest, VerticalCommandKeepsHorizontalTargetsAndTheOtherWay) {
    view_camera camera;
    camera.type = view_camera::free;
    camera.on_command(packet(input_command::movehorizontal, 1.0, 1.0));
    camera.on_command(packet(input_command::movevertical, 1.0));
    expect_near(camera.target_speed, {10.0, 5.0, -10.0});
    camera.on_command(packet(input_command::movehorizontal, 0.0, 0.0));
    expect_near(camera.target_speed, {0.0, 5.0, 0.0});
}

TEST_F(ViewCameraTest, OtherCommandsAreRefusedAndChangeNothing) {
    view_camera camera;
    camera.init({1.0, 2.0, 3.0}, {0.1, 0.2, 0.3}, view_camera::free);
    // Nonzero values in these fields make any stray write by a refused command visible.
    camera.target_speed = {4.0, 5.0, 6.0};
    camera.rotation_offsets = {0.4, 0.5, 0.0};
    const view_camera before = camera;
    for (const input_command command : {input_command::moveleft, input_command::cabchangebackward,
                                        input_command::movedown, input_command::none}) {
        SCOPED_TRACE(static_cast<int>(command));
        EXPECT_FALSE(camera.on_command(packet(command, 1.0, 1.0)));
        expect_same_camera(camera, before);
    }
}

TEST_F(ViewCameraTest, ViewTurnIsScaledByMouseScaleAndSlowedByZoom) {
    // Only a zoom above 1 slows the turn: 2.0 halves the yaw of 0.75 to 0.375, while 0.5 leaves it
    // at 0.75 instead of doubling it. Zero, negative and NaN zooms also count as no zoom, so the
    // division can neither blow up nor reverse the turn.
    struct turn_case {
        float zoom;
        double yaw;
        double pitch;
    };
    // The two scales differ so that a mix-up of the axes would show. They are floats, which is why
    // the checks below allow 1e-6.
    Global.mouse_scale_x = 1.5f;
    Global.mouse_scale_y = 0.2f;
    // p1 = 100 and p2 = 10: yaw 100 x 0.005 x 1.5, pitch 10 x 0.01 x 0.2, over the zoom.
    for (const turn_case c : {turn_case{1.0f, 0.75, 0.02}, turn_case{2.0f, 0.375, 0.01},
                              turn_case{4.5f, 0.75 / 4.5, 0.02 / 4.5}, turn_case{0.5f, 0.75, 0.02},
                              turn_case{0.0f, 0.75, 0.02}, turn_case{-3.0f, 0.75, 0.02},
                              turn_case{std::numeric_limits<float>::quiet_NaN(), 0.75, 0.02}}) {
        SCOPED_TRACE(c.zoom);
        Global.zoom_factor = c.zoom;
        view_camera camera;
        EXPECT_TRUE(camera.on_command(packet(input_command::viewturn, 100.0, 10.0)));
        EXPECT_NEAR(camera.rotation_offsets.y, c.yaw, 1e-6);
        EXPECT_NEAR(camera.rotation_offsets.x, c.pitch, 1e-6);
        EXPECT_EQ(camera.rotation_offsets.z, 0.0);
        EXPECT_EQ(camera.angle, glm::dvec3(0.0)) << "turns wait for the update";
    }
}

// Such a command still returns true, meaning it was taken, yet neither targets nor pending turns
// may change. A single bad parameter is enough to drop the whole command, even when the other one
// is usable.
TEST_F(ViewCameraTest, NonFiniteParametersAreTakenAndIgnored) {
    for (const input_command command : {input_command::viewturn, input_command::movehorizontal,
                                        input_command::movehorizontalfast, input_command::movevertical,
                                        input_command::moveverticalfast}) {
        const bool horizontal =
            command == input_command::movehorizontal || command == input_command::movehorizontalfast;
        std::vector<std::pair<double, double>> parameters{{nan, 0.0}, {0.0, inf}, {-inf, 1.0}};
        // Speeds beyond any number; a turn by them is only large.
        if (command != input_command::viewturn) {
            // The free camera's full speeds are 10 and 5 or more, so 1e308 times any of them
            // passes the largest double, about 1.8e308, and becomes infinite.
            parameters.push_back({1e308, 0.0});
        }
        // Only horizontal commands make a speed of the second parameter, so only they can overflow
        // through it.
        if (horizontal) {
            parameters.push_back({0.0, -1e308});
        }
        for (const auto &[p1, p2] : parameters) {
            SCOPED_TRACE(std::to_string(static_cast<int>(command)) + " " + std::to_string(p1) + " " +
                         std::to_string(p2));
            view_camera camera;
            camera.type = view_camera::free;
            camera.target_speed = {1.0, 2.0, 3.0};
            camera.rotation_offsets = {0.1, 0.2, 0.0};
            const view_camera before = camera;
            EXPECT_TRUE(camera.on_command(packet(command, p1, p2)));
            expect_same_camera(camera, before);
        }
    }
}

// rotate() takes yaw first and pitch second but stores pitch in x and yaw in y. The second call
// would bring the pending yaw to 3e308, beyond the range of a double, so it is dropped and the
// first turn stays pending.
TEST_F(ViewCameraTest, TurnsThatWouldOverflowAreIgnored) {
    view_camera camera;
    camera.rotate(1.5e308, -1.5e308);
    camera.rotate(1.5e308, 0.0);
    EXPECT_EQ(camera.rotation_offsets, glm::dvec3(-1.5e308, 1.5e308, 0.0));
}

TEST_F(ViewCameraTest, HugeTurnsStayFiniteThroughTheUpdate) {
    view_camera camera = camera_of_type(view_camera::free);
    camera.rotate(1.5e308, -1.5e308);
    update_after(camera, 10);
    // A free camera's pitch has no limit, so it only has to stay finite; the yaw must also be
    // wrapped to within pi.
    EXPECT_TRUE(std::isfinite(camera.angle.x) && std::isfinite(camera.angle.y));
    EXPECT_LE(std::abs(camera.angle.y), pi);
}

TEST_F(ViewCameraTest, InitTakesOnlyFiniteValuesAndKeepsLookAtTargetsAndTurns) {
    view_camera camera;
    // These fields are filled before init() to show which of them it overwrites: velocity and up
    // are reset, while the look-at point, target speed and pending turns survive.
    camera.look_at = {7.0, 8.0, 9.0};
    camera.target_speed = {1.0, 0.0, 0.0};
    camera.rotation_offsets = {0.1, 0.2, 0.0};
    camera.velocity = {3.0, 3.0, 3.0};
    camera.up = {1.0, 0.0, 0.0};
    camera.init({1.0, 2.0, 3.0}, {0.1, 0.2, 0.3}, view_camera::free);
    EXPECT_EQ(camera.type, view_camera::free);
    EXPECT_EQ(camera.position, glm::dvec3(1.0, 2.0, 3.0));
    EXPECT_EQ(camera.angle, glm::dvec3(0.1, 0.2, 0.3));
    EXPECT_EQ(camera.up, glm::dvec3(0.0, 1.0, 0.0));
    EXPECT_EQ(camera.velocity, glm::dvec3(0.0));
    EXPECT_EQ(camera.look_at, glm::dvec3(7.0, 8.0, 9.0));
    EXPECT_EQ(camera.target_speed, glm::dvec3(1.0, 0.0, 0.0));
    EXPECT_EQ(camera.rotation_offsets, glm::dvec3(0.1, 0.2, 0.0));

    // One bad component rejects its whole vector, so position and angle keep their earlier values,
    // but the new type is still taken.
    camera.init({nan, 0.0, 0.0}, {0.0, inf, 0.0}, view_camera::cab);
    EXPECT_EQ(camera.type, view_camera::cab);
    EXPECT_EQ(camera.position, glm::dvec3(1.0, 2.0, 3.0));
    EXPECT_EQ(camera.angle, glm::dvec3(0.1, 0.2, 0.3));

    // reset() clears the angle together with the pending turns, since leftovers would turn the
    // camera again on the next update. The position stays.
    camera.reset();
    EXPECT_EQ(camera.angle, glm::dvec3(0.0));
    EXPECT_EQ(camera.rotation_offsets, glm::dvec3(0.0));
    EXPECT_EQ(camera.position, glm::dvec3(1.0, 2.0, 3.0));
}

TEST_F(ViewCameraTest, VelocityReachesTheTargetAfterATenthOfASecondAndNeverPassesIt) {
    view_camera camera = camera_of_type(view_camera::free);
    camera.target_speed = {3.0, -3.0, 3.0};
    for (int frame = 1; frame <= 20; ++frame) {
        update_after(camera, 10);
        for (int axis = 0; axis < 3; ++axis) {
            // The acceleration is set so that the full target is reached in 0.1 s: a target of 3
            // gives 0.3 per 10 ms frame and is reached at frame 10. The remaining ten frames check
            // that the speed then holds.
            const double expected = std::min(0.3 * frame, 3.0);
            EXPECT_NEAR(std::abs(camera.velocity[axis]), expected, 1e-9) << "frame " << frame << " axis " << axis;
            EXPECT_LE(std::abs(camera.velocity[axis]), 3.0);
        }
    }
    // Exact equality is intended: the last step has to land on the target itself, because repeated
    // additions of 0.3 need not sum to exactly 3.
    EXPECT_EQ(camera.velocity, glm::dvec3(3.0, -3.0, 3.0));
}

TEST_F(ViewCameraTest, VelocityAboveALoweredTargetIsCutToIt) {
    view_camera camera = camera_of_type(view_camera::free);
    // A speed larger than its target is cut in one frame, so x falls from 5 to 1 and y from -5 to
    // 0. On z the speed of 0.5 is below the target's size of 1 and only has to change direction,
    // so it moves by the normal step of 0.1 to 0.4.
    camera.velocity = {5.0, -5.0, 0.5};
    camera.target_speed = {1.0, 0.0, -1.0};
    update_after(camera, 10);
    EXPECT_NEAR(camera.velocity.x, 1.0, 1e-12);
    EXPECT_EQ(camera.velocity.y, 0.0);
    EXPECT_NEAR(camera.velocity.z, 0.4, 1e-12);
}

TEST_F(ViewCameraTest, ControlHeldInTheCabLeavesTheVelocityUnlessTheDebugCameraIsOn) {
    struct ctrl_case {
        std::string name;
        int type;
        bool ctrl;
        bool debug_camera;
        bool moves;
    };
    for (const ctrl_case &c : {ctrl_case{"cab, ctrl", view_camera::cab, true, false, false},
                               ctrl_case{"cab, ctrl, debug camera", view_camera::cab, true, true, true},
                               ctrl_case{"cab", view_camera::cab, false, false, true},
                               ctrl_case{"free, ctrl", view_camera::free, true, false, true}}) {
        SCOPED_TRACE(c.name);
        view_camera camera = camera_of_type(c.type);
        // Both flags are written in each round, so no case inherits them from the one before.
        Global.ctrl_key = c.ctrl;
        DebugCameraFlag = c.debug_camera;
        camera.target_speed = {1.0, 1.0, 1.0};
        camera.velocity = {0.2, 0.0, 0.0};
        update_after(camera, 10);
        if (c.moves) {
            // A target of 1 adds 0.1 in a 10 ms frame, which takes x from 0.2 to 0.3 and the other
            // axes from 0 to 0.1.
            expect_near(camera.velocity, {0.3, 0.1, 0.1});
        } else {
            EXPECT_EQ(camera.velocity, glm::dvec3(0.2, 0.0, 0.0));
        }
    }
}

TEST_F(ViewCameraTest, FreeCameraMovesAlongItsYawWhileACabCameraStaysPut) {
    struct motion_case {
        std::string name;
        double yaw;
        glm::dvec3 velocity;
        glm::dvec3 moved; // after 0.1 s: velocity turned by yaw x 5 x 0.1
    };
    for (const motion_case &c : {
             motion_case{"forward, yaw 0", 0.0, {0.0, 0.0, -2.0}, {0.0, 0.0, -1.0}},
             motion_case{"forward, yaw 90 left", pi / 2, {0.0, 0.0, -2.0}, {-1.0, 0.0, 0.0}},
             motion_case{"sideways, yaw 90 left", pi / 2, {2.0, 0.0, 0.0}, {0.0, 0.0, -1.0}},
             motion_case{"up and forward, yaw 180", pi, {0.0, 2.0, -2.0}, {0.0, 1.0, 1.0}},
         }) {
        SCOPED_TRACE(c.name);
        for (const int type : {view_camera::free, view_camera::cab}) {
            SCOPED_TRACE(type);
            view_camera camera = camera_of_type(type);
            camera.position = {10.0, 20.0, 30.0};
            camera.angle.y = c.yaw;
            camera.velocity = c.velocity;
            // With the target equal to the velocity, update() leaves the speed alone and only the
            // movement is measured. A zero target would cut the velocity to nothing before the
            // camera moved.
            camera.target_speed = c.velocity;
            update_after(camera, 100);
            const glm::dvec3 expected = type == view_camera::free ? glm::dvec3(10.0, 20.0, 30.0) + c.moved
                                                                  : glm::dvec3(10.0, 20.0, 30.0);
            expect_near(camera.position, expected);
        }
    }
}

TEST_F(ViewCameraTest, DebugCameraFlagLetsACabCameraFly) {
    view_camera camera = camera_of_type(view_camera::cab);
    // FreeFlyModeFlag is still false here, so the movement comes from the debug flag alone.
    DebugCameraFlag = true;
    camera.velocity = {0.0, 0.0, -2.0};
    camera.target_speed = {0.0, 0.0, -2.0};
    update_after(camera, 100);
    expect_near(camera.position, {0.0, 0.0, -1.0});
}

// The flag is read on each update and replaces the camera's type in both directions, so a type set
// by hand lasts only while it agrees with the flag.
TEST_F(ViewCameraTest, UpdateFollowsTheFreeFlyFlag) {
    view_camera camera;
    FreeFlyModeFlag = true;
    update_after(camera, 10);
    EXPECT_EQ(camera.type, view_camera::free);
    FreeFlyModeFlag = false;
    update_after(camera, 10);
    EXPECT_EQ(camera.type, view_camera::cab);
}

TEST_F(ViewCameraTest, CameraMovesWhileTheSimulationIsPaused) {
    view_camera camera = camera_of_type(view_camera::free);
    camera.target_speed = {1.0, 0.0, 0.0};
    vk38::test::run_fake_frame(100, true);
    // Confirms that the simulation's own frame length is zero, so any movement below must come
    // from the real frame length.
    ASSERT_EQ(frame_timer::frame_delta(), 0.0);
    camera.update();
    EXPECT_NEAR(camera.velocity.x, 1.0, 1e-12);
    // Velocity is raised before the position moves: it reaches 1 within this frame and then
    // carries the camera 1 x 5 x 0.1 = 0.5. In the opposite order the camera would still be at 0.
    EXPECT_NEAR(camera.position.x, 0.5, 1e-12);
}

TEST_F(ViewCameraTest, YawIsWrappedIntoHalfTurns) {
    // The range is closed at both ends, so pi and -pi stay as they are. A yaw of 3.5 loses one
    // full turn and becomes about -2.78, and 10.0 loses two and becomes about -2.57.
    struct wrap_case {
        double yaw;
        double wrapped;
    };
    for (const wrap_case c : {wrap_case{3.5, 3.5 - 2 * pi}, wrap_case{-3.5, -3.5 + 2 * pi},
                              wrap_case{7.0, 7.0 - 2 * pi}, wrap_case{10.0, 10.0 - 4 * pi}, wrap_case{pi, pi},
                              wrap_case{-pi, -pi}, wrap_case{1.0, 1.0}}) {
        SCOPED_TRACE(c.yaw);
        view_camera camera = camera_of_type(view_camera::free);
        camera.angle.y = c.yaw;
        update_after(camera, 10);
        EXPECT_DOUBLE_EQ(camera.angle.y, c.wrapped);
    }
}

TEST_F(ViewCameraTest, YawFarOutOrNotFiniteIsWrappedWithoutEndlessLoop) {
    // Taking 2 pi from 1e17 gives 1e17 again, because doubles of that size lie 16 apart, so a loop
    // of single subtractions would never end. Infinite and NaN yaws have no remainder to keep and
    // only need to come out finite and in range.
    for (const double yaw : {1e300, -1e300, 1e17, 1000.0 * pi + 0.5, inf, -inf, nan}) {
        SCOPED_TRACE(yaw);
        view_camera camera = camera_of_type(view_camera::free);
        camera.angle.y = yaw;
        update_after(camera, 10);
        EXPECT_TRUE(std::isfinite(camera.angle.y));
        EXPECT_LE(std::abs(camera.angle.y), pi);
    }
    view_camera camera = camera_of_type(view_camera::free);
    // 1000 pi is 500 full turns, so only the 0.5 is left.
    camera.angle.y = 1000.0 * pi + 0.5;
    update_after(camera, 10);
    EXPECT_NEAR(camera.angle.y, 0.5, 1e-9);
}

TEST_F(ViewCameraTest, CabPitchStaysWithinAQuarterTurnAndFreePitchIsNotLimited) {
    for (const double pitch : {1.0, -1.0, 0.5, 3.0}) {
        SCOPED_TRACE(pitch);
        view_camera cab = camera_of_type(view_camera::cab);
        cab.angle.x = pitch;
        update_after(cab, 10);
        // The cab limit is pi/4 up or down: 1.0 becomes about 0.785, while 0.5 passes unchanged.
        EXPECT_EQ(cab.angle.x, std::clamp(pitch, -pi / 4, pi / 4));

        view_camera free = camera_of_type(view_camera::free);
        free.angle.x = pitch;
        update_after(free, 10);
        EXPECT_EQ(free.angle.x, pitch);
    }
    // Turned through the accumulator as the mouse turns it.
    view_camera cab = camera_of_type(view_camera::cab);
    for (int frame = 0; frame < 30; ++frame) {
        // update() subtracts pending turns from the angle, so a negative pitch argument raises the
        // view. Thirty of these ask for 6 radians in all, far beyond the limit.
        cab.rotate(0.0, -0.2);
        update_after(cab, 16);
        // The literals are pi/4 rounded slightly upwards, so an angle exactly at the limit passes.
        EXPECT_GE(cab.angle.x, -0.785398163397449);
        EXPECT_LE(cab.angle.x, 0.785398163397449);
    }
    EXPECT_DOUBLE_EQ(cab.angle.x, pi / 4);

    view_camera free = camera_of_type(view_camera::free);
    free.rotate(0.0, -2.0);
    // At 50 ms the whole pending turn is applied at once, so a single update is enough to see the
    // full 2.0.
    update_after(free, 50);
    EXPECT_DOUBLE_EQ(free.angle.x, 2.0);
}

TEST_F(ViewCameraTest, SmoothingHandsPendingTurnsOverFrameByFrame) {
    view_camera camera = camera_of_type(view_camera::free);
    camera.rotate(0.4, 0.2);
    update_after(camera, 16);
    // e = 20 x 0.016 = 0.32 of what is pending goes each frame.
    EXPECT_NEAR(camera.angle.y, -0.4 * 0.32, 1e-12);
    EXPECT_NEAR(camera.angle.x, -0.2 * 0.32, 1e-12);
    // After the first frame 0.68 of the turn is still pending. The loop then requires the pending
    // yaw to shrink in each frame, so smoothing may neither stall nor overshoot.
    double previous_yaw_left = 0.4 * 0.68;
    for (int frame = 0; frame < 40; ++frame) {
        update_after(camera, 16);
        // Nothing is lost: the angle and what is still pending make up the turn.
        EXPECT_NEAR(camera.angle.y - camera.rotation_offsets.y, -0.4, 1e-12);
        EXPECT_NEAR(camera.angle.x - camera.rotation_offsets.x, -0.2, 1e-12);
        EXPECT_LT(camera.rotation_offsets.y, previous_yaw_left);
        previous_yaw_left = camera.rotation_offsets.y;
    }
    // After 41 frames 0.68 to the power of 41 of the turn remains, about 5e-8 of the yaw, well
    // inside the tolerance.
    EXPECT_NEAR(camera.angle.y, -0.4, 1e-6);
    EXPECT_NEAR(camera.angle.x, -0.2, 1e-6);
    EXPECT_NEAR(camera.rotation_offsets.y, 0.0, 1e-6);

    // A frame of 50 ms or more applies the whole pending turn at once.
    camera.rotate(-0.1, 0.0);
    // The applied share is 20 times the frame length in seconds and reaches 1 at 50 ms. At 80 ms
    // it must stay at 1, since 1.6 would overshoot; the yaw goes from -0.4 to -0.3 with exactly
    // nothing left.
    update_after(camera, 80);
    EXPECT_NEAR(camera.angle.y, -0.3, 1e-6);
    EXPECT_EQ(camera.rotation_offsets.y, 0.0);
}

TEST_F(ViewCameraTest, AimAtTargetLooksAtThreeMetresAboveThePoint) {
    struct aim_case {
        std::string name;
        glm::dvec3 position;
        glm::dvec3 look_at;
        double yaw;
        double pitch;
    };
    for (const aim_case &c : {
             aim_case{"ahead, level with the point 3 m up", {0, 0, 0}, {0, -3, -10}, 0.0, 0.0},
             aim_case{"to the right and up", {0, 0, 0}, {10, 7, 0}, -pi / 2, pi / 4},
             aim_case{"behind and below", {5, 10, 5}, {5, -3, 15}, pi, -pi / 4},
         }) {
        SCOPED_TRACE(c.name);
        view_camera camera;
        camera.type = view_camera::free;
        camera.position = c.position;
        camera.look_at = c.look_at;
        // Pending turns are planted here because they would swing the camera off the target on
        // later updates; aiming has to drop them.
        camera.rotation_offsets = {0.5, 0.5, 0.0};
        camera.aim_at_target();
        // The remainder treats yaws a full turn apart as equal, so for the point behind both pi
        // and -pi are accepted.
        EXPECT_NEAR(std::remainder(camera.angle.y - c.yaw, 2 * pi), 0.0, 1e-12);
        EXPECT_NEAR(camera.angle.x, c.pitch, 1e-12);
        EXPECT_EQ(camera.rotation_offsets, glm::dvec3(0.0));

        // The view then puts the aimed point straight ahead.
        glm::dmat4 view(1.0);
        camera.compose_view_matrix(view);
        const glm::dvec3 aimed = to_view(view, c.look_at + glm::dvec3(0.0, 3.0, 0.0));
        EXPECT_NEAR(aimed.x, 0.0, 1e-9);
        EXPECT_NEAR(aimed.y, 0.0, 1e-9);
        EXPECT_LT(aimed.z, 0.0);
    }
}

TEST_F(ViewCameraTest, AimAtTargetStraightUpKeepsTheYawAndAtThePointKeepsBoth) {
    view_camera camera;
    camera.angle = {0.1, 0.3, 0.0};
    camera.rotation_offsets = {0.2, 0.4, 0.0};
    // With 3 m added the point lies 8 m straight above. No horizontal direction exists, so the yaw
    // and its pending turn are left alone, while the pitch is set to pi/2 and its pending turn
    // dropped.
    camera.look_at = {0.0, 5.0, 0.0};
    camera.aim_at_target();
    EXPECT_EQ(camera.angle.y, 0.3);
    EXPECT_EQ(camera.rotation_offsets.y, 0.4);
    EXPECT_DOUBLE_EQ(camera.angle.x, pi / 2);
    EXPECT_EQ(camera.rotation_offsets.x, 0.0);

    camera.angle = {0.1, 0.3, 0.0};
    camera.rotation_offsets = {0.2, 0.4, 0.0};
    // Raised by 3 m, this point coincides with the camera at the origin. There is no direction to
    // aim in, so angles and pending turns all stay.
    camera.look_at = {0.0, -3.0, 0.0};
    camera.aim_at_target();
    EXPECT_EQ(camera.angle, glm::dvec3(0.1, 0.3, 0.0));
    EXPECT_EQ(camera.rotation_offsets, glm::dvec3(0.2, 0.4, 0.0));
}

TEST_F(ViewCameraTest, AimAtTargetTooFarToMeasureKeepsThePitch) {
    view_camera camera;
    camera.angle = {0.1, 0.3, 0.0};
    camera.position = {-1e308, 0.0, 0.0};
    // The two points are 2e308 apart, which overflows to infinity, so no pitch can be worked out
    // from the distance and the old 0.1 is kept.
    camera.look_at = {1e308, 0.0, 0.0};
    camera.aim_at_target();
    EXPECT_TRUE(std::isfinite(camera.angle.y));
    EXPECT_EQ(camera.angle.x, 0.1);
}

TEST_F(ViewCameraTest, FreeCameraViewMapsItsPositionToTheOrigin) {
    view_camera camera;
    camera.type = view_camera::free;
    camera.position = {100.0, 20.0, -50.0};
    // All three angles are nonzero to show that the turns are about the camera's position:
    // whatever the angle, that position maps to the origin.
    camera.angle = {0.3, -1.2, 0.1};
    glm::dmat4 view(1.0);
    EXPECT_TRUE(camera.compose_view_matrix(view));
    expect_near(to_view(view, camera.position), glm::dvec3(0.0));
}

TEST_F(ViewCameraTest, YawAndPitchTurnAPointIntoViewAsExpected) {
    struct turn_case {
        std::string name;
        glm::dvec3 angle;
        glm::dvec3 point;
        glm::dvec3 in_view;
    };
    for (const turn_case &c : {
             turn_case{"no turn: ahead is -z", {0, 0, 0}, {0, 0, -10}, {0, 0, -10}},
             turn_case{"yaw 90: ahead is -x", {0, pi / 2, 0}, {-10, 0, 0}, {0, 0, -10}},
             turn_case{"yaw 90: +z lies to the left", {0, pi / 2, 0}, {0, 0, 10}, {-10, 0, 0}},
             turn_case{"pitch 30 up", {pi / 6, 0, 0}, {0, 5, -5 * std::sqrt(3.0)}, {0, 0, -10}},
             turn_case{"roll 90", {0, 0, pi / 2}, {0, 10, -10}, {10, 0, -10}},
             // Pitch and roll are about the camera's own axes, after the yaw.
             turn_case{"yaw 90, pitch 30", {pi / 6, pi / 2, 0}, {-5 * std::sqrt(3.0), 5, 0}, {0, 0, -10}},
             turn_case{"yaw 90, roll 90", {0, pi / 2, pi / 2}, {-10, 10, 0}, {10, 0, -10}},
         }) {
        SCOPED_TRACE(c.name);
        view_camera camera;
        camera.type = view_camera::free;
        // A position away from the origin makes sure the shift is applied before the turns; the
        // points are given relative to it.
        camera.position = {1.0, 2.0, 3.0};
        camera.angle = c.angle;
        glm::dmat4 view(1.0);
        camera.compose_view_matrix(view);
        expect_near(to_view(view, camera.position + c.point), c.in_view);
    }
}

TEST_F(ViewCameraTest, ViewIsMultipliedOntoTheGivenMatrix) {
    view_camera camera;
    camera.type = view_camera::free;
    camera.position = {1.0, 2.0, 3.0};
    camera.angle = {0.2, 0.5, 0.0};
    glm::dmat4 alone(1.0);
    camera.compose_view_matrix(alone);
    // The caller's matrix stays on the left, giving projection * view, so points pass through the
    // view first. Starting from an identity matrix yields the view alone.
    const glm::dmat4 projection = glm::perspective(1.0, 1.5, 0.1, 100.0);
    glm::dmat4 combined = projection;
    camera.compose_view_matrix(combined);
    const glm::dmat4 expected = projection * alone;
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            EXPECT_NEAR(combined[c][r], expected[c][r], 1e-12);
        }
    }
}

TEST_F(ViewCameraTest, CabCameraTakesTheLookAtFormUnlessTheDebugCameraIsOn) {
    view_camera camera;
    camera.type = view_camera::cab;
    camera.position = {1.0, 2.0, 3.0};
    camera.look_at = {11.0, 2.0, 3.0};
    camera.up = {0.0, 1.0, 0.0};
    glm::dmat4 view(1.0);
    camera.compose_view_matrix(view);
    // Looking along +x: the look-at point lies straight ahead, +z to the right.
    expect_near(to_view(view, camera.look_at), {0.0, 0.0, -10.0});
    expect_near(to_view(view, camera.position + glm::dvec3(0.0, 0.0, 4.0)), {4.0, 0.0, 0.0});
    expect_near(to_view(view, camera.position + glm::dvec3(0.0, 4.0, 0.0)), {0.0, 4.0, 0.0});

    // The head's turns come on top of the look-at form.
    camera.angle.y = pi / 2;
    // The matrix has to start again from identity, because compose_view_matrix() multiplies onto
    // whatever it is given and would stack this view on the last one.
    view = glm::dmat4(1.0);
    camera.compose_view_matrix(view);
    // The look-at form faces +x, and a further quarter turn to the left faces -z, so the point 4 m
    // that way is straight ahead.
    expect_near(to_view(view, camera.position + glm::dvec3(0.0, 0.0, -4.0)), {0.0, 0.0, -4.0});

    DebugCameraFlag = true;
    camera.angle.y = 0.0;
    view = glm::dmat4(1.0);
    camera.compose_view_matrix(view);
    // With the debug flag the look-at point no longer steers the view. At yaw 0 the camera faces
    // -z, so that point, 10 m along +x, appears to the right.
    expect_near(to_view(view, camera.look_at), {10.0, 0.0, 0.0});
}

TEST_F(ViewCameraTest, CabCameraWithoutALookDirectionTakesTheTranslationForm) {
    // Each case leaves the look-at form without usable axes: a zero viewing direction, an up
    // vector parallel to it in either sense, or no up vector. In the second case the direction
    // from (1, 2, 3) to (1, 12, 3) is (0, 1, 0), the same as up. Normalizing the resulting zero
    // vectors would fill the matrix with NaN.
    struct degenerate_case {
        std::string name;
        glm::dvec3 look_at;
        glm::dvec3 up;
    };
    for (const degenerate_case &c : {degenerate_case{"look-at point at the position", {1, 2, 3}, {0, 1, 0}},
                                     degenerate_case{"up along the view", {1, 12, 3}, {0, 1, 0}},
                                     degenerate_case{"up against the view", {1, 12, 3}, {0, -2, 0}},
                                     degenerate_case{"no up vector", {11, 2, 3}, {0, 0, 0}}}) {
        SCOPED_TRACE(c.name);
        view_camera camera;
        camera.type = view_camera::cab;
        camera.position = {1.0, 2.0, 3.0};
        camera.look_at = c.look_at;
        camera.up = c.up;
        glm::dmat4 view(1.0);
        camera.compose_view_matrix(view);
        // The angles are zero here, so the fallback is the bare shift by the negated position, and
        // the elements can be compared exactly.
        const glm::dmat4 translation = glm::translate(glm::dmat4(1.0), -camera.position);
        for (int col = 0; col < 4; ++col) {
            for (int row = 0; row < 4; ++row) {
                EXPECT_EQ(view[col][row], translation[col][row]);
            }
        }
    }
}

TEST_F(ViewCameraTest, CopyFromTakesEveryField) {
    view_camera source;
    // Each field gets a value unlike the others and unlike a new camera's, so a field left out or
    // swapped while copying shows up.
    source.type = view_camera::free;
    source.angle = {0.1, 0.2, 0.3};
    source.position = {1, 2, 3};
    source.look_at = {4, 5, 6};
    source.up = {0, 0, 1};
    source.velocity = {7, 8, 9};
    source.target_speed = {10, 11, 12};
    source.rotation_offsets = {0.4, 0.5, 0.6};
    view_camera copy;
    copy.copy_from(source);
    expect_same_camera(copy, source);
}

TEST_F(ViewCameraTest, CommandsPostedByDevicesReachTheCameraNotTheCab) {
    view_camera camera = camera_of_type(view_camera::free);
    const command_dispatcher dispatcher;
    dispatcher.post_command(input_command::movehorizontal, 1.0, 0.0, command_action::press, 0);
    dispatcher.post_command(input_command::moveverticalfast, -1.0, 0.0, command_action::press, 0);
    dispatcher.post_command(input_command::viewturn, 100.0, 0.0, command_action::press, 0);
    // The camera refuses moveleft, yet the update still takes it off the queue. The checks at the
    // end find it under neither the vehicle nor the camera target.
    dispatcher.post_command(input_command::moveleft, 1.0, 0.0, command_action::press, 0);
    update_after(camera, 10);
    EXPECT_NEAR(camera.target_speed.x, 10.0, 1e-12);
    EXPECT_NEAR(camera.target_speed.y, -50.0, 1e-12);
    // 100 x 0.005 x 1.5, a fifth of it applied in this 10 ms frame.
    EXPECT_NEAR(camera.angle.y, -0.75 * 0.2, 1e-6);
    command_packet left;
    EXPECT_FALSE(CommandQueue.take_next(left, command_target::vehicle));
    EXPECT_FALSE(CommandQueue.take_next(left, command_target::camera)) << "the update drains the queue";
}

TEST_F(ViewCameraTest, SettingTheMainCameraKeepsTheSettingsCopyInStep) {
    view_camera camera;
    camera.init({1.0, 2.0, 3.0}, {0.1, 0.2, 0.3}, view_camera::free);
    camera.look_at = {4.0, 5.0, 6.0};
    // One call writes the global camera and the position and angle kept in the settings. Assigning
    // Camera alone would leave the settings copy behind.
    set_main_camera(camera);
    expect_same_camera(Camera, camera);
    EXPECT_EQ(Global.view_camera.position, glm::dvec3(1.0, 2.0, 3.0));
    EXPECT_EQ(Global.view_camera.angle_rad, glm::dvec3(0.1, 0.2, 0.3));
}

TEST_F(ViewCameraTest, DampingShrinksEachComponentAndStopsSmallOnes) {
    view_camera camera;
    // Each call multiplies by 0.65 and then stops what has become very small: -0.02 becomes -0.013
    // and is kept, while 0.015 would become 0.00975 and is set to 0.
    camera.velocity = {1.0, -0.02, 0.015};
    damp_camera_velocity(camera);
    EXPECT_DOUBLE_EQ(camera.velocity.x, 0.65);
    EXPECT_DOUBLE_EQ(camera.velocity.y, -0.013);
    EXPECT_EQ(camera.velocity.z, 0.0);
    // At 50 Hz the fastest speed, 300 m/s, comes to rest within half a second.
    camera.velocity = {300.0, -300.0, 0.0};
    // After 25 calls 300 would have shrunk to about 0.006 by the factor alone, so the exact zero
    // below depends on the cut-off for small speeds.
    for (int tick = 0; tick < 25; ++tick) {
        damp_camera_velocity(camera);
    }
    EXPECT_EQ(camera.velocity, glm::dvec3(0.0));
}

TEST_F(ViewCameraTest, FreeCameraViewTurnsByItsAnglesAboutItsPosition) {
    view_camera camera;
    camera.init({10.0, 2.0, -5.0}, {0.0, pi / 2, 0.0}, view_camera::free);
    glm::dmat4 view(1.0);
    EXPECT_TRUE(camera.compose_view_matrix(view));
    // Yaw pi/2 faces -x: a point 3 m that way lies straight ahead.
    expect_near(to_view(view, {7.0, 2.0, -5.0}), {0.0, 0.0, -3.0});
    // The angle is replaced as a whole, so the earlier yaw is gone and pitch acts alone.
    camera.angle = {pi / 2, 0.0, 0.0};
    view = glm::dmat4(1.0);
    EXPECT_TRUE(camera.compose_view_matrix(view));
    // Pitched up by pi/2: the point above is ahead.
    expect_near(to_view(view, {10.0, 6.0, -5.0}), {0.0, 0.0, -4.0});
}

TEST_F(ViewCameraTest, CabCameraLooksAtItsPointUnlessTheDebugCameraIsOn) {
    view_camera camera;
    // The look-at point is set before init(), which does not touch it but supplies the upright up
    // vector that the look-at form needs.
    camera.look_at = {4.0, 0.0, 0.0};
    camera.init({0.0, 0.0, 0.0}, glm::dvec3(0.0), view_camera::cab);
    EXPECT_EQ(camera.look_at, glm::dvec3(4.0, 0.0, 0.0));
    EXPECT_EQ(camera.up, glm::dvec3(0.0, 1.0, 0.0));
    glm::dmat4 view(1.0);
    EXPECT_TRUE(camera.compose_view_matrix(view));
    expect_near(to_view(view, {4.0, 0.0, 0.0}), {0.0, 0.0, -4.0});
    DebugCameraFlag = true;
    view = glm::dmat4(1.0);
    EXPECT_TRUE(camera.compose_view_matrix(view));
    // The same point that was 4 m ahead now appears 4 m to the right, as the view has gone back to
    // facing -z.
    expect_near(to_view(view, {4.0, 0.0, 0.0}), {4.0, 0.0, 0.0});
}

TEST_F(ViewCameraTest, InitResetAndCopy) {
    view_camera camera;
    camera.velocity = {1.0, 2.0, 3.0};
    camera.rotation_offsets = {0.1, 0.2, 0.0};
    camera.init({1.0, 2.0, 3.0}, {0.5, 0.25, 0.125}, view_camera::free);
    EXPECT_EQ(camera.velocity, glm::dvec3(0.0));
    // Pending turns outlive init() but not the reset() further down, so only reset() brings the
    // camera's turning to rest.
    EXPECT_EQ(camera.rotation_offsets, glm::dvec3(0.1, 0.2, 0.0));
    view_camera copy;
    copy.copy_from(camera);
    EXPECT_EQ(copy.position, camera.position);
    EXPECT_EQ(copy.type, view_camera::free);
    camera.reset();
    EXPECT_EQ(camera.angle, glm::dvec3(0.0));
    EXPECT_EQ(camera.rotation_offsets, glm::dvec3(0.0));
    // The copy was taken before the reset and keeps its angle, which shows that copies share no
    // state with their source.
    EXPECT_EQ(copy.angle, glm::dvec3(0.5, 0.25, 0.125));
}

} // namespace
