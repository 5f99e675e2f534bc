/*
 * Checks, through plain function calls without a window, how a frame is cut into physics
 * sub-steps, how fixed-rate ticks are drawn from frame times, what a debug key does in a given
 * state, and where an outside camera stands. Most checks walk a table whose rows hold the inputs
 * beside the expected result, and SCOPED_TRACE names the failing row. Each test builds its own
 * inputs, so the tests can run in any order. The tick tests alone depend on call order, because
 * time left over in one frame is carried to the next.
 */
#include "app/driving_rules.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <string>

namespace {

// One frame and the plan expected for it. In each row calls_of_five * 5 + remainder equals
// iterations, so a new row has to keep that sum.
struct plan_case {
    double frame_s;
    bool full_physics;
    int iterations;
    double step_s;
    int calls_of_five;
    int remainder;
};

TEST(PhysicsPlan, CutsAFrameIntoEqualSubStepsOfAtMostTenMilliseconds) {
    // A frame of 0.035 s needs 3.5 steps of 0.01 s, rounded up to 4, and 0.035 / 4 gives 0.00875.
    // With full physics, 12 iterations split into two calls of five and 2 over; without it all 12
    // stay in the remainder. Negative, NaN and infinite times give the same plan as a paused
    // frame.
    const plan_case cases[] = {
        {0.035, true, 4, 0.00875, 0, 4},
        {0.01, true, 1, 0.01, 0, 1},
        {0.0, true, 1, 0.0, 0, 1}, // paused: one call with step 0
        {0.12, true, 12, 0.01, 2, 2},
        {0.12, false, 12, 0.01, 0, 12},
        {0.05, true, 5, 0.01, 1, 0},
        {-0.5, true, 1, 0.0, 0, 1},
        {std::numeric_limits<double>::quiet_NaN(), true, 1, 0.0, 0, 1},
        {std::numeric_limits<double>::infinity(), true, 1, 0.0, 0, 1},
    };
    for (const plan_case &c : cases) {
        SCOPED_TRACE(c.frame_s);
        const physics_plan plan = plan_physics(c.frame_s, 0.01, c.full_physics);
        EXPECT_EQ(plan.iterations, c.iterations);
        EXPECT_NEAR(plan.step, c.step_s, 1e-12);
        EXPECT_EQ(plan.calls_of_five, c.calls_of_five);
        EXPECT_EQ(plan.remainder, c.remainder);
    }
    // The product is checked instead of the count, so the test holds however rounding falls near
    // 100000 steps.
    const physics_plan huge = plan_physics(2000.0, 0.01, false);
    EXPECT_NEAR(huge.step * huge.iterations, 1000.0, 1e-6) << "cut as if 1000 s long";
}

TEST(PhysicsPlan, OverRandomFramesTheSubStepsSumToTheFrameAndNoneIsLonger) {
    // The fixed seed repeats the same frames on every run with a given standard library, so a
    // failure can be reproduced.
    std::mt19937 random(20261227u);
    std::uniform_real_distribution<double> frame(0.0, 1.0);
    for (int i = 0; i < 10000; ++i) {
        const double dt = frame(random);
        // Even rounds use full physics and odd ones do not, 5000 frames each.
        const bool full = (i % 2) == 0;
        const physics_plan plan = plan_physics(dt, 0.01, full);
        // ASSERT ends the test at the first bad frame instead of printing up to 10000 failures,
        // and the message gives the frame time to retry.
        ASSERT_LE(plan.step, 0.01 + 1e-15) << dt;
        ASSERT_EQ(plan.calls_of_five * 5 + plan.remainder, plan.iterations) << dt;
        ASSERT_NEAR(plan.step * plan.iterations, dt, 1e-12) << dt;
        if (full) {
            // A remainder of five or more would hold another whole call of five.
            ASSERT_LT(plan.remainder, 5);
        } else {
            ASSERT_EQ(plan.calls_of_five, 0);
        }
        // The fewest: one sub-step fewer would be too long.
        if (plan.iterations > 1) {
            // For 0.035 s and 4 iterations, 0.035 / 3 is about 0.0117, over the limit. A single
            // iteration is left out because it would divide by zero.
            ASSERT_GT(dt / (plan.iterations - 1), 0.01) << dt;
        }
    }
}

// Adds the frame time once, then drains every tick that is due. The accumulator is passed by
// reference, so the unused part stays in it for the next call.
int ticks_in(fixed_ticks &ticks, double dt) {
    ticks.add(dt);
    int n = 0;
    while (ticks.take()) {
        ++n;
    }
    return n;
}

TEST(FixedTicks, TheFixedLoopRunsOnceInTheFirstFrameEvenWhenPaused) {
    // The second value starts the accumulator with one whole period, so a frame of length zero
    // already yields a tick. That tick uses it up, and the second paused frame yields none.
    fixed_ticks loop{0.02, 0.02};
    EXPECT_EQ(ticks_in(loop, 0.0), 1);
    EXPECT_EQ(ticks_in(loop, 0.0), 0);
}

TEST(FixedTicks, FiftyTicksASecondInSlowAndFastFrames) {
    fixed_ticks slow{0.02, 0.0};
    int slow_total = 0;
    for (int frame = 0; frame < 10; ++frame) { // 10 frames of 100 ms
        const int n = ticks_in(slow, 0.1);
        // 100 ms holds five periods of 20 ms; the margin of one either way allows for binary
        // rounding of 0.02 and 0.1.
        EXPECT_GE(n, 4) << "a slow frame runs several";
        EXPECT_LE(n, 6);
        slow_total += n;
    }
    EXPECT_NEAR(slow_total, 50, 1) << "what is left over counts toward the next frame";

    fixed_ticks fast{0.02, 0.0};
    int total = 0;
    int frames_without = 0;
    // Four frames of 5 ms fill one 20 ms period, so about one frame in four ticks: 250 with a tick
    // and 750 without.
    for (int frame = 0; frame < 1000; ++frame) { // 1000 frames of 5 ms
        const int n = ticks_in(fast, 0.005);
        EXPECT_LE(n, 1);
        frames_without += n == 0 ? 1 : 0;
        total += n;
    }
    EXPECT_NEAR(total, 250, 1) << "5 s at 50 Hz";
    EXPECT_NEAR(frames_without, 750, 1) << "fast frames run none";

    // A NaN added to a sum would stay there and block every later tick, and -1.0 would leave a
    // debt of 50 ticks. The last call gets its tick from exactly one period, which shows that
    // neither was added.
    fixed_ticks guarded{0.02, 0.0};
    EXPECT_EQ(ticks_in(guarded, std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(ticks_in(guarded, -1.0), 0);
    EXPECT_EQ(ticks_in(guarded, 0.02), 1) << "a bad time did not spoil the accumulator";
}

TEST(DebugKeys, NamesAndTheLogLine) {
    EXPECT_EQ(fixed_key_name(GLFW_KEY_SPACE), "Space");
    EXPECT_EQ(fixed_key_name(GLFW_KEY_ESCAPE), "Esc");
    EXPECT_EQ(fixed_key_name(GLFW_KEY_PAUSE), "Pause");
    // F1 and F12 are the ends of the named function keys; F13 below is just past them and gets an
    // empty name.
    EXPECT_EQ(fixed_key_name(GLFW_KEY_F1), "F1");
    EXPECT_EQ(fixed_key_name(GLFW_KEY_F12), "F12");
    EXPECT_EQ(fixed_key_name(GLFW_KEY_LEFT_ALT), "") << "alt has no name: nothing is logged";
    EXPECT_EQ(fixed_key_name(GLFW_KEY_F13), "");
    EXPECT_EQ(key_pressed_line("F4", false, false), "Key pressed: [F4]");
    EXPECT_EQ(key_pressed_line("3", true, true), "Key pressed: [Shift]+[Ctrl]+[3]");
}

// The meaning of value depends on the action: a clock advance, a time speed, a signed distance, or
// 1 for near and 0 for far with toggle_free_fly. A refused key expects zero in both digit and
// value.
struct key_case {
    const char *what;
    int key;
    debug_key_state state;
    debug_action action;
    int digit;
    double value;
};

// Flags are positional, so their order matters: with(false, true, true, false, false, true) is
// Ctrl in debug mode with the user driving.
debug_key_state with(bool shift, bool ctrl, bool debug = false, bool free_fly = false, bool paused = false,
                     bool user_drives = false) {
    return {shift, ctrl, debug, free_fly, paused, user_drives};
}

TEST(DebugKeys, EachRowWithItsRefusals) {
    using a = debug_action;
    // Accepted rows stand beside rows that lack one condition, such as debug mode or a modifier.
    // In the paused Shift+Ctrl+3 row Shift still claims the digit, so the refused key event does
    // not fall back to the camera preset.
    const key_case cases[] = {
        {"Shift+7 schedules key event 7", GLFW_KEY_7, with(true, false), a::schedule_key_event, 7, 0},
        {"Shift+Ctrl+7 too", GLFW_KEY_7, with(true, true), a::schedule_key_event, 7, 0},
        {"Shift+7 while paused", GLFW_KEY_7, with(true, false, false, false, true), a::none, 0, 0},
        {"Ctrl+3 in free fly", GLFW_KEY_3, with(false, true, false, true), a::camera_preset, 3, 0},
        {"Ctrl+3 in the cab", GLFW_KEY_3, with(false, true), a::none, 0, 0},
        {"Shift+Ctrl+3 is the key event", GLFW_KEY_3, with(true, true, false, true, true), a::none, 0, 0},
        {"plain 3", GLFW_KEY_3, with(false, false, true, true), a::none, 0, 0},
        {"Ctrl+F1 debug", GLFW_KEY_F1, with(false, true, true), a::advance_clock, 0, 1200},
        {"Shift+Ctrl+F1 debug", GLFW_KEY_F1, with(true, true, true), a::advance_clock, 0, 1200},
        {"Shift+F1 debug", GLFW_KEY_F1, with(true, false, true), a::advance_clock, 0, 300},
        {"Ctrl+F1 without debug", GLFW_KEY_F1, with(false, true), a::none, 0, 0},
        {"F1 debug, no modifier", GLFW_KEY_F1, with(false, false, true), a::none, 0, 0},
        {"F4 near", GLFW_KEY_F4, with(false, false), a::toggle_free_fly, 0, 1},
        {"Shift+F4 far", GLFW_KEY_F4, with(true, false), a::toggle_free_fly, 0, 0},
        {"F5 in free fly", GLFW_KEY_F5, with(false, false, false, true), a::take_over, 0, 0},
        {"F5 in the cab", GLFW_KEY_F5, with(false, false), a::none, 0, 0},
        {"F6 debug", GLFW_KEY_F6, with(false, false, true), a::set_time_speed, 0, 1},
        {"Shift+F6 debug", GLFW_KEY_F6, with(true, false, true), a::set_time_speed, 0, 5},
        {"Ctrl+F6 debug", GLFW_KEY_F6, with(false, true, true), a::set_time_speed, 0, 20},
        {"Shift+Ctrl+F6 debug", GLFW_KEY_F6, with(true, true, true), a::set_time_speed, 0, 60},
        {"F6 without debug", GLFW_KEY_F6, with(true, true), a::none, 0, 0},
        {"Shift+Ctrl+F7 debug", GLFW_KEY_F7, with(true, true, true), a::toggle_debug_camera, 0, 0},
        {"Ctrl+F7 debug", GLFW_KEY_F7, with(false, true, true), a::toggle_daylight, 0, 0},
        {"F7 debug", GLFW_KEY_F7, with(false, false, true), a::toggle_wireframe, 0, 0},
        {"Shift+F7 debug", GLFW_KEY_F7, with(true, false, true), a::none, 0, 0},
        {"F7 without debug", GLFW_KEY_F7, with(false, false), a::none, 0, 0},
        {"F11", GLFW_KEY_F11, with(false, false), a::open_editor, 0, 0},
        {"Shift+F11", GLFW_KEY_F11, with(true, false), a::none, 0, 0},
        {"Ctrl+F11", GLFW_KEY_F11, with(false, true), a::none, 0, 0},
        {"Shift+Ctrl+F12", GLFW_KEY_F12, with(true, true), a::toggle_debug_mode, 0, 0},
        {"Ctrl+F12", GLFW_KEY_F12, with(false, true), a::none, 0, 0},
        {"Ctrl+[ debug, driving", GLFW_KEY_LEFT_BRACKET, with(false, true, true, false, false, true), a::move_consist,
         0, 100},
        {"Ctrl+] debug, driving", GLFW_KEY_RIGHT_BRACKET, with(false, true, true, false, false, true),
         a::move_consist, 0, -100},
        {"Ctrl+Tab debug, driving", GLFW_KEY_TAB, with(false, true, true, false, false, true), a::push_consist, 0,
         2.78},
        {"Ctrl+[ without debug", GLFW_KEY_LEFT_BRACKET, with(false, true, false, false, false, true), a::none, 0, 0},
        {"Ctrl+[ under the AI", GLFW_KEY_LEFT_BRACKET, with(false, true, true), a::none, 0, 0},
        {"Shift+Ctrl+Tab", GLFW_KEY_TAB, with(true, true, true, false, false, true), a::none, 0, 0},
        {"Tab without Ctrl", GLFW_KEY_TAB, with(false, false, true, false, false, true), a::none, 0, 0},
        {"Alt", GLFW_KEY_LEFT_ALT, with(false, false, true, true), a::none, 0, 0},
    };
    for (const key_case &c : cases) {
        SCOPED_TRACE(c.what);
        const debug_effect effect = debug_key_effect(c.key, c.state);
        EXPECT_EQ(effect.action, c.action);
        EXPECT_EQ(effect.digit, c.digit);
        EXPECT_DOUBLE_EQ(effect.value, c.value);
    }
}

struct outside_case {
    int occupied_cab;
    bool near;
    glm::dvec3 expected;
};

TEST(OutsideCamera, BesideTheCabNearAndFiftyMetresOffFar) {
    // A vehicle 3 m wide at (100, 10, 200) heading along +x, its side along -z.
    outside_view_inputs in;
    // The camera is set off from the vehicle on all three axes, so a mix-up shows: near, x and z
    // start from the camera, but the height is 10 + 1.6, not 12 + 1.6.
    in.camera = {101.0, 12.0, 199.0};
    in.vehicle = {100.0, 10.0, 200.0};
    in.direction = {1.0, 0.0, 0.0};
    in.side = {0.0, 0.0, -1.0};
    in.width_m = 3.0;
    // The side vector points along -z, so for cab 1 the far camera's 10 m to the other side raises
    // z from 200 to 210. Cab -1 mirrors both offsets, while cab 0 drops the 50 m and keeps the
    // side of cab 1.
    const outside_case cases[] = {
        // Near: the camera's own x, z stepped out 4.25 m on the cab's side; 1.6 m above the vehicle.
        {1, true, {101.0, 11.6, 199.0 - 4.25}},
        {0, true, {101.0, 11.6, 199.0 - 4.25}},
        {-1, true, {101.0, 11.6, 199.0 + 4.25}},
        // Far: 50 m toward the occupied cab and 10 m to the other side.
        {1, false, {150.0, 11.6, 210.0}},
        {0, false, {100.0, 11.6, 210.0}},
        {-1, false, {50.0, 11.6, 190.0}},
    };
    for (const outside_case &c : cases) {
        SCOPED_TRACE(std::to_string(c.occupied_cab) + (c.near ? " near" : " far"));
        in.occupied_cab = c.occupied_cab;
        const glm::dvec3 p = outside_camera_position(in, c.near);
        EXPECT_NEAR(p.x, c.expected.x, 1e-9);
        EXPECT_NEAR(p.y, c.expected.y, 1e-9);
        EXPECT_NEAR(p.z, c.expected.z, 1e-9);
    }
}

TEST(OutsideCamera, ARisingVehicleLiftsTheFarCamera) {
    outside_view_inputs in;
    in.vehicle = {0.0, 0.0, 0.0};
    // Far, the height gains 0.1 * 50 = 5.0, and the side's slope plays no part although the camera
    // also moves 10 m sideways. Near, it gains 0.2 * 2.0 = 0.4 from the side alone.
    in.direction = {0.0, 0.1, 1.0};
    in.side = {1.0, 0.2, 0.0};
    in.width_m = 2.0;
    in.occupied_cab = 1;
    EXPECT_NEAR(outside_camera_position(in, false).y, 5.0 + 1.6, 1e-9) << "the direction's rise over 50 m";
    EXPECT_NEAR(outside_camera_position(in, true).y, 0.4 + 1.6, 1e-9) << "the side's rise over the width";
}

} // namespace
