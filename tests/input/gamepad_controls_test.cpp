/*
 * Drives `gamepad_controls` with a scripted pad and a fake clock, and compares the commands it
 * posts. A test sets axes and buttons on `pad`, calls `frame` to advance time and poll once, then
 * empties the command queue with `take_posted`, so each expectation covers only the frames since
 * the queue was last emptied. `detect` has to come before the frames, since polling does nothing
 * until a pad has been found. The last test uses the window system's joystick instead.
 */
#include "input/gamepad_controls.h"

#include "foundation/timer.h"
#include "input/glfw_joystick_source.h"
#include "tests/foundation/fake_frame_counter.h"
#include "tests/input/input_test_support.h"
#include "tests/support/gl_test_support.h"

#include <GLFW/glfw3.h>
#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using vk38::test::logged;
using vk38::test::posted;
using vk38::test::run_fake_frame;
using vk38::test::take_posted;

constexpr std::uint32_t cab = command_target::vehicle;
constexpr std::uint32_t camera = command_target::camera;
using ic = input_command;

// A pad whose state the test sets between polls; "gone" answers null like a
// window system whose pad was unplugged.
class scripted_joystick : public joystick_source {
public:
    const char *name() override { return pad_name ? pad_name->c_str() : nullptr; }
    // The count and the pointer change together, 0 with null. The pointer leads into the vector
    // itself, so it holds only until the test resizes or replaces the values.
    const float *axes(int &count) override {
        count = axes_gone ? 0 : static_cast<int>(axis_values.size());
        return axes_gone ? nullptr : axis_values.data();
    }
    const unsigned char *buttons(int &count) override {
        count = buttons_gone ? 0 : static_cast<int>(button_values.size());
        return buttons_gone ? nullptr : button_values.data();
    }

    std::optional<std::string> pad_name = "gk27 twin-stick";
    std::vector<float> axis_values = std::vector<float>(4, 0.0f);
    std::vector<unsigned char> button_values = std::vector<unsigned char>(8, 0);
    bool axes_gone = false;
    bool buttons_gone = false;
};

// Gives each test a fresh `gamepad_controls` on a centred pad with four axes and eight buttons,
// none of them pressed. Detection is left to the test, because some check it.
class GamepadTest : public vk38::test::InputTest {
protected:
    void SetUp() override {
        InputTest::SetUp();
        vk38::test::install_fake_frame_counter();
        auto source = std::make_unique<scripted_joystick>();
        // `gamepad` owns the source once it is moved in; this raw pointer only lets the test
        // change it and dangles after `gamepad` is reset.
        pad = source.get();
        gamepad = std::make_unique<gamepad_controls>(std::move(source));
    }
    void TearDown() override {
        gamepad.reset();
        frame_timer::reset();
        InputTest::TearDown();
    }

    // Drops whatever detection may have queued. A failed assertion here leaves only this helper,
    // not the calling test.
    void detect() {
        ASSERT_TRUE(gamepad->detect_gamepad());
        take_posted();
    }
    // One frame of the given length, then the poll.
    void frame(std::int64_t milliseconds, bool paused = false) {
        run_fake_frame(milliseconds, paused);
        gamepad->poll_state();
    }
    void set_left(float x, float y) {
        pad->axis_values[0] = x;
        pad->axis_values[1] = y;
    }
    void set_right(float x, float y) {
        pad->axis_values[2] = x;
        pad->axis_values[3] = y;
    }
    // Counts the posts of one command with one action and drops every other.
    static int count_posted(ic command, int action) {
        int count = 0;
        // `take_posted` empties the whole queue, so posts of other commands cannot be checked
        // after this call.
        for (const posted &p : take_posted()) {
            count += p.command == command && p.action == action ? 1 : 0;
        }
        return count;
    }

    scripted_joystick *pad = nullptr;
    std::unique_ptr<gamepad_controls> gamepad;
};

TEST_F(GamepadTest, DetectionLogsThePadAndKeepsItsCounts) {
    EXPECT_TRUE(gamepad->detect_gamepad());
    EXPECT_TRUE(logged("Connected gamepad: gk27 twin-stick"));
    EXPECT_EQ(gamepad->joystick(), 0);
    EXPECT_EQ(gamepad->control_mode(), -1);
}

TEST_F(GamepadTest, WithoutAPadNothingIsPosted) {
    pad->pad_name.reset();
    // Both sticks at full and a button held: if polling read the pad at all, something would be
    // posted.
    set_left(1.0f, 1.0f);
    set_right(1.0f, 1.0f);
    pad->button_values[0] = 1;
    EXPECT_FALSE(gamepad->detect_gamepad());
    EXPECT_TRUE(logged("No gamepad detected"));
    EXPECT_EQ(gamepad->joystick(), -1);
    frame(20);
    EXPECT_THAT(take_posted(), IsEmpty());
    pad->pad_name = "gk27 twin-stick";
    frame(20);
    EXPECT_THAT(take_posted(), IsEmpty()) << "a pad connected later is not picked up";
}

TEST_F(GamepadTest, LeftStickWalksAndStopsWithOneZeroPost) {
    detect();
    frame(20);
    EXPECT_THAT(take_posted(), IsEmpty());
    set_left(0.5f, -0.75f);
    frame(20);
    // On the edge of the dead zone in both axes. Two frames are run to show that the stop is
    // posted once and not repeated.
    set_left(0.15f, -0.15f);
    frame(20);
    frame(20);
    EXPECT_THAT(take_posted(), ElementsAre(posted{camera, ic::movehorizontal, 1, 0.5, -0.75},
                                           posted{camera, ic::movehorizontal, 1, 0.0, 0.0}))
        << "exactly the dead zone is centred";
    // Just past the edge, and posted unscaled. The expected value needs the float suffix too,
    // because the comparison is exact and 0.1501 as a double is a different number.
    set_left(0.1501f, 0.0f);
    frame(20);
    EXPECT_THAT(take_posted(), ElementsAre(posted{camera, ic::movehorizontal, 1, 0.1501f, 0.0}));
}

TEST_F(GamepadTest, RightStickTurnsTheViewInRealTimeEvenWhenPaused) {
    detect();
    set_right(0.5f, 0.25f);
    frame(20);
    frame(50, true);
    const std::vector<posted> posts = take_posted();
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(posts[0].recipient, camera);
    EXPECT_EQ(posts[0].command, ic::viewturn);
    // 0.5 * 10 * 0.02 s * 60 is 6; the vertical axis changes sign and gives -3. The paused frame
    // of 50 ms gives 15.
    EXPECT_NEAR(posts[0].param1, 0.5 * 10 * 0.02 * 60, 1e-9);
    EXPECT_NEAR(posts[0].param2, -0.25 * 10 * 0.02 * 60, 1e-9);
    EXPECT_NEAR(posts[1].param1, 0.5 * 10 * 0.05 * 60, 1e-9) << "paused: the real step still counts";
}

TEST_F(GamepadTest, ControlButtonWithACentredStickReleasesEveryFrame) {
    detect();
    pad->button_values[0] = 1;
    // Unlike the walking stick, which posts its stop once, a held control button repeats the
    // release on each poll.
    frame(20);
    frame(20);
    frame(20);
    EXPECT_EQ(gamepad->control_mode(), 0);
    EXPECT_THAT(take_posted(),
                ElementsAre(posted{cab, ic::mastercontrollerincrease, 0}, posted{cab, ic::mastercontrollerincrease, 0},
                            posted{cab, ic::mastercontrollerincrease, 0}));
}

TEST_F(GamepadTest, FullDeflectionStepsFifteenTimesPerSimulatedSecond) {
    detect();
    pad->button_values[2] = 1;
    set_left(0.0f, 1.0f);
    std::vector<int> steps_per_second;
    for (int second = 0; second < 4; ++second) {
        for (int f = 0; f < 8; ++f) {
            // At 15 steps a second a frame of 125 ms owes 1.875 steps. The first posts one and
            // keeps 0.875, the second reaches 2.75 and posts two. After eight frames 15 are owed,
            // but the last whole one waits until the sum goes past 1, hence 14; later seconds
            // catch up with 15 each.
            frame(125);
        }
        steps_per_second.push_back(count_posted(ic::secondcontrollerincrease, 1));
    }
    // The first step needs the accumulator past 1.
    EXPECT_THAT(steps_per_second, ElementsAre(14, 15, 15, 15));

    set_left(0.0f, -1.0f);
    for (int f = 0; f < 8; ++f) {
        frame(125);
    }
    const std::vector<posted> reversed = take_posted();
    ASSERT_FALSE(reversed.empty());
    EXPECT_EQ(reversed.front(), (posted{cab, ic::secondcontrollerincrease, 0})) << "reversal releases first";
    // Again 14, as from a fresh start: the remainder of 1 left by the other direction would have
    // made it 15.
    EXPECT_EQ(std::count(reversed.begin(), reversed.end(), posted{cab, ic::secondcontrollerdecrease, 1}), 14);
}

TEST_F(GamepadTest, DeflectionSetsTheRateBeyondTheDeadZone) {
    detect();
    pad->button_values[1] = 1;
    // Halfway between the dead zone and full: 7.5 steps a second.
    set_left(0.0f, -0.575f);
    // The rate is (0.575 - 0.15) / (1 - 0.15) = 0.5 of full, so 0.75 of a step per frame. An 81st
    // frame takes the total clear of a whole number; at exactly 60 owed, the last step would still
    // be waiting.
    for (int f = 0; f < 81; ++f) {
        frame(100);
    }
    EXPECT_EQ(count_posted(ic::trainbrakeincrease, 1), 60) << "60.75 owed over 8.1 s";
}

TEST_F(GamepadTest, StickReversalReleasesTheOtherCommand) {
    detect();
    pad->button_values[3] = 1;
    // On this button a negative stick value increases, the opposite of buttons 0 and 2. Each 125
    // ms frame owes 1.875 steps and posts one; had the 0.875 been carried over a reversal, the
    // next frame would post two.
    set_left(0.0f, -1.0f);
    frame(125);
    set_left(0.0f, 1.0f);
    frame(125);
    set_left(0.0f, -1.0f);
    frame(125);
    EXPECT_THAT(take_posted(),
                ElementsAre(posted{cab, ic::independentbrakeincrease, 1}, posted{cab, ic::independentbrakeincrease, 0},
                            posted{cab, ic::independentbrakedecrease, 1}, posted{cab, ic::independentbrakedecrease, 0},
                            posted{cab, ic::independentbrakeincrease, 1}));
}

TEST_F(GamepadTest, ReleasingTheButtonLosesThePartialStep) {
    detect();
    pad->button_values[0] = 1;
    set_left(0.0f, 1.0f);
    frame(50); // 0.75 of a step
    pad->button_values[0] = 0;
    frame(50);
    EXPECT_EQ(gamepad->control_mode(), -1);
    EXPECT_THAT(take_posted(), ElementsAre(posted{camera, ic::movehorizontal, 1, 0.0, 1.0}))
        << "without a mode the stick walks again";
    pad->button_values[0] = 1;
    // A remainder kept over the release would reach 1.5 here and post a step. Starting again from
    // 0.75, it takes the following frame to get there.
    frame(50);
    EXPECT_THAT(take_posted(), IsEmpty()) << "0.75 again, not 1.5";
    frame(50);
    EXPECT_THAT(take_posted(), ElementsAre(posted{cab, ic::mastercontrollerincrease, 1}));
}

TEST_F(GamepadTest, PausedControlsDoNotStepWhileTheViewTurns) {
    detect();
    pad->button_values[0] = 1;
    set_left(0.0f, 1.0f);
    set_right(1.0f, 0.0f);
    // Two seconds at full deflection, which would owe 30 steps if paused time counted. The only
    // posts are the 20 view turns, one per frame.
    for (int f = 0; f < 20; ++f) {
        frame(100, true);
    }
    const std::vector<posted> paused = take_posted();
    EXPECT_EQ(paused.size(), 20u);
    EXPECT_EQ(std::count_if(paused.begin(), paused.end(), [](const posted &p) { return p.command == ic::viewturn; }),
              20);
    frame(125);
    EXPECT_EQ(count_posted(ic::mastercontrollerincrease, 1), 1) << "nothing was owed from the pause";
}

TEST_F(GamepadTest, HighestHeldControlButtonSelectsAndOthersAreIgnored) {
    detect();
    pad->button_values[0] = 1;
    pad->button_values[2] = 1;
    // Button 5 is held as well but selects nothing, so the mode is 2, the highest of the control
    // buttons held.
    pad->button_values[5] = 1;
    frame(20);
    EXPECT_EQ(gamepad->control_mode(), 2);
    pad->button_values[2] = 0;
    // Letting go of the selecting button takes one poll to clear the mode, even with button 0
    // still down; only the next poll selects 0.
    frame(20);
    EXPECT_EQ(gamepad->control_mode(), -1) << "a release clears the mode";
    frame(20);
    EXPECT_EQ(gamepad->control_mode(), 0) << "the button still held selects again";
}

TEST_F(GamepadTest, PadGoneMidPollCountsAsNoAxesAndNoButtons) {
    detect();
    set_left(0.5f, 0.5f);
    frame(20);
    take_posted();
    // Missing axes read as a centred stick, so the walk ends with a single zero post and the
    // second frame adds nothing.
    pad->axes_gone = true;
    frame(20);
    frame(20);
    EXPECT_THAT(take_posted(), ElementsAre(posted{camera, ic::movehorizontal, 1, 0.0, 0.0}));

    pad->axes_gone = false;
    pad->button_values[1] = 1;
    set_left(0.0f, 0.0f);
    frame(20);
    take_posted();
    pad->buttons_gone = true;
    pad->axes_gone = true;
    // The mode stays because no button is seen to be released, while the missing axes count as
    // centred, so the held mode posts its usual release.
    frame(20);
    EXPECT_EQ(gamepad->control_mode(), 1) << "no buttons reported: the mode stays";
    EXPECT_THAT(take_posted(), ElementsAre(posted{cab, ic::trainbrakedecrease, 0}));
}

TEST_F(GamepadTest, FewerAxesOrButtonsThanAtDetectionAreTheOnlyOnes) {
    detect();
    // The third axis is at full, so a view turn would show if the right stick were read without
    // its fourth axis.
    pad->axis_values = {0.0f, 0.0f, 1.0f};
    frame(20);
    EXPECT_THAT(take_posted(), IsEmpty()) << "three axes: no right stick";
    pad->axis_values = {0.5f};
    frame(20);
    EXPECT_THAT(take_posted(), IsEmpty()) << "one axis: no left stick";
    // More axes than at detection, together with a single button, which is still enough to select
    // mode 0.
    pad->axis_values = std::vector<float>(12, 1.0f);
    pad->button_values = {1};
    frame(20);
    EXPECT_EQ(gamepad->control_mode(), 0);
    pad->button_values = std::vector<unsigned char>(40, 0);
    frame(20);
    EXPECT_EQ(gamepad->control_mode(), -1) << "more than at detection: the first eight are read";
}

TEST_F(GamepadTest, ValuesThatAreNoNumberOrBeyondFullCountAsCentredOrFull) {
    detect();
    // Not a number counts as centred, and since the stick was centred before, there is not even a
    // stop to post.
    set_left(std::numeric_limits<float>::quiet_NaN(), 0.0f);
    frame(20);
    EXPECT_THAT(take_posted(), IsEmpty());
    pad->button_values[0] = 1;
    // Without a limit at full deflection this value would owe an enormous number of steps; the
    // count matches that of a stick at 1.
    set_left(0.0f, 1e30f);
    for (int f = 0; f < 8; ++f) {
        frame(125);
    }
    EXPECT_EQ(count_posted(ic::mastercontrollerincrease, 1), 14) << "as at full deflection";
}

// Starts without a scripted pad or a fake frame counter; the test builds its own
// `gamepad_controls` on the default source.
class GamepadWindowTest : public vk38::test::InputTest {};

// The window system's own joystick 0: none under Xvfb.
TEST_F(GamepadWindowTest, WindowSystemFindsNoPadUnderXvfb) {
    VK38_REQUIRE_DISPLAY();
    // GLFW has to be initialised before its joysticks are queried. The inner block destroys both
    // users of it before `glfwTerminate`.
    ASSERT_EQ(glfwInit(), GLFW_TRUE);
    {
        gamepad_controls gamepad;
        EXPECT_FALSE(gamepad.detect_gamepad());
        EXPECT_TRUE(logged("No gamepad detected"));
        EXPECT_EQ(gamepad.joystick(), -1);
        gamepad.poll_state();
        glfw_joystick_source source;
        // Starts at -1 so that the 0 expected below must have been written by the source.
        int count = -1;
        EXPECT_EQ(source.axes(count), nullptr);
        EXPECT_EQ(count, 0);
        EXPECT_EQ(source.buttons(count), nullptr);
        EXPECT_EQ(count, 0);
    }
    glfwTerminate();
    EXPECT_THAT(take_posted(), IsEmpty());
}

} // namespace
