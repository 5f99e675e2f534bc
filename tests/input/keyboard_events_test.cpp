/*
 * Feeds key events and walk polls straight into the keyboard classes, without a window, and checks
 * the packets they post, the commands held in CommandQueue and the last command. Key events go
 * through on_key_event, which posts for bound keys and only records the state of walk keys;
 * poll_movement_keys then turns those states into camera movement once a frame. Key state and the
 * command begun by a press are shared between keyboard objects, so the later tests use a driving
 * and an editor keyboard side by side. Modifier flags are put into the settings record before each
 * event, in the order a mode would do it.
 */
#include "input/driverkeyboard_input.h"

#include "foundation/timer.h"
#include "input/editorkeyboard_input.h"
#include "input/keyboard_input.h"
#include "tests/input/input_test_support.h"

#include <GLFW/glfw3.h>
#include <gmock/gmock.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using vk38::test::posted;
using vk38::test::take_posted;

constexpr std::uint32_t cab = command_target::vehicle;
constexpr std::uint32_t camera = command_target::camera;
constexpr int shift_mod = GLFW_MOD_SHIFT;
constexpr int ctrl_mod = GLFW_MOD_CONTROL;

// One key event, with the modifier bits the window system reports with it (the
// mode stores them in the settings record first), or the frame's walk poll.
struct step {
    // A GLFW key code, or walk_poll for a step that is no key event at all.
    int key;
    int action;
    // As reported with the event, which for a modifier's own key is the state before it: pressing
    // shift comes with 0 and releasing it with the shift bit.
    int modifiers;
    // The answer expected from on_key_event. Walk keys count as handled although their press posts
    // nothing, and modifier keys do not.
    bool handled;
};
// Lies apart from the negative codes -1 and -2 that the cases pass as real keys, so those still
// reach on_key_event.
constexpr int walk_poll = -1000;

constexpr step press(int key, int modifiers = 0, bool handled = true) {
    return {key, GLFW_PRESS, modifiers, handled};
}
constexpr step repeat(int key, int modifiers = 0, bool handled = true) {
    return {key, GLFW_REPEAT, modifiers, handled};
}
constexpr step release(int key, int modifiers = 0, bool handled = true) {
    return {key, GLFW_RELEASE, modifiers, handled};
}
// The last three values are fillers: run returns before it looks at them, since a poll gives no
// answer to compare.
constexpr step poll() {
    return {walk_poll, 0, 0, false};
}

void run(keyboard_input &keyboard, const step &s) {
    if (s.key == walk_poll) {
        keyboard.poll_movement_keys();
        return;
    }
    // Both flags are written for each key event, so a step without modifiers also clears what the
    // step before it set.
    Global.shift_key = (s.modifiers & GLFW_MOD_SHIFT) != 0;
    Global.ctrl_key = (s.modifiers & GLFW_MOD_CONTROL) != 0;
    EXPECT_EQ(keyboard.on_key_event(s.key, s.action), s.handled) << "key " << s.key << " action " << s.action;
}

struct event_case {
    const char *name;
    std::vector<step> steps;
    // The cab's packets first, then the camera's.
    std::vector<posted> posts;
    // Listed by rising command id, because the test collects the held commands in that order.
    std::vector<input_command> held;
    // The command id as a number, or -1 once the command's key has been released or when none was
    // pressed.
    int last_command;
};

void PrintTo(const event_case &c, std::ostream *out) {
    *out << c.name;
}

class KeyEventTable : public vk38::test::InputTest, public ::testing::WithParamInterface<event_case> {};

// Runs the whole sequence on one keyboard and only then looks at the results, so a row describes
// the packets of the full sequence and the state it leaves behind.
TEST_P(KeyEventTable, PostsTheBoundCommands) {
    const event_case &c = GetParam();
    driverkeyboard_input keyboard;
    ASSERT_TRUE(keyboard.set_up());
    for (const step &s : c.steps) {
        run(keyboard, s);
    }
    // Takes the packets out of the queue. The held set is kept apart from them and can still be
    // asked afterwards.
    EXPECT_THAT(take_posted(), ElementsAreArray(c.posts));
    std::vector<input_command> held;
    for (std::size_t id = 0; id < command_count; ++id) {
        if (CommandQueue.is_held(static_cast<input_command>(id))) {
            held.push_back(static_cast<input_command>(id));
        }
    }
    EXPECT_THAT(held, ElementsAreArray(c.held));
    EXPECT_EQ(keyboard.last_command(), c.last_command);
}

using ic = input_command;
// Num_3 is bound to a held command: its repeats post nothing, and the command stays in the held
// set until the release. The horn on 'A' is the other kind, which posts its repeats and is never
// held.
constexpr int kp3 = GLFW_KEY_KP_3;
constexpr int lshift = GLFW_KEY_LEFT_SHIFT;
constexpr int rshift = GLFW_KEY_RIGHT_SHIFT;
constexpr int lctrl = GLFW_KEY_LEFT_CONTROL;
constexpr int rctrl = GLFW_KEY_RIGHT_CONTROL;

// Actions are GLFW's: 0 release, 1 press, 2 repeat. A press fixes the command for that key until
// its release, whatever the modifiers do meanwhile. Num_3 pressed alone and released under ctrl
// therefore ends trainbrakeincrease; a second lookup would end the ctrl command and leave the
// first one held. In the walk rows each poll posts a speed, 0.5 plain and 1.0 with shift, while
// ctrl picks the fast commands at 0.5. Once the keys are up, one poll posts zeros and later polls
// post nothing. Of two opposite keys the first counts, so up and down together give 0.5 and not 0.
INSTANTIATE_TEST_SUITE_P(
    Sequences, KeyEventTable,
    ::testing::Values(
        event_case{"press_repeat_release",
                   {press('A'), repeat('A'), repeat('A'), release('A')},
                   {{cab, ic::hornlowactivate, 1},
                    {cab, ic::hornlowactivate, 2},
                    {cab, ic::hornlowactivate, 2},
                    {cab, ic::hornlowactivate, 0}},
                   {},
                   -1},
        event_case{"press_leaves_last_command",
                   {press('A'), repeat('A')},
                   {{cab, ic::hornlowactivate, 1}, {cab, ic::hornlowactivate, 2}},
                   {},
                   static_cast<int>(ic::hornlowactivate)},
        event_case{"held_command_enters_the_held_set",
                   {press(kp3), repeat(kp3)},
                   {{cab, ic::trainbrakeincrease, 1}},
                   {ic::trainbrakeincrease},
                   static_cast<int>(ic::trainbrakeincrease)},
        event_case{"held_command_leaves_on_release",
                   {press(kp3), release(kp3)},
                   {{cab, ic::trainbrakeincrease, 1}, {cab, ic::trainbrakeincrease, 0}},
                   {},
                   -1},
        event_case{
            "ctrl_in_the_lookup",
            {press(lctrl, 0, false), press(kp3, ctrl_mod), release(kp3, ctrl_mod), release(lctrl, ctrl_mod, false)},
            {{cab, ic::trainbrakebasepressureincrease, 1}, {cab, ic::trainbrakebasepressureincrease, 0}},
            {},
            -1},
        event_case{"right_shift_and_ctrl_in_the_lookup",
                   {press(rshift, 0, false), press(rctrl, shift_mod, false), press('B', shift_mod | ctrl_mod)},
                   {{cab, ic::alarmchaintoggle, 1}},
                   {},
                   static_cast<int>(ic::alarmchaintoggle)},
        event_case{"shift_released_before_the_key_is_pressed",
                   {press(lshift, 0, false), release(lshift, shift_mod, false), press('R')},
                   {{cab, ic::radiochanneldecrease, 1}},
                   {},
                   static_cast<int>(ic::radiochanneldecrease)},
        event_case{"modifier_key_alone", {press(lshift, 0, false), release(lshift, shift_mod, false)}, {}, {}, -1},
        event_case{"alt_is_an_ordinary_key",
                   {press(GLFW_KEY_LEFT_ALT, 0, false), press('Q', GLFW_MOD_ALT)},
                   {{cab, ic::aidriverdisable, 1}},
                   {},
                   static_cast<int>(ic::aidriverdisable)},
        event_case{
            "unbound_keys", {press('K', 0, false), press(GLFW_KEY_F1, 0, false), release('K', 0, false)}, {}, {}, -1},
        event_case{"unbound_release_keeps_last_command",
                   {press('Q'), press('K', 0, false), release('K', 0, false)},
                   {{cab, ic::aidriverdisable, 1}},
                   {},
                   static_cast<int>(ic::aidriverdisable)},
        event_case{"num_3_then_ctrl_releases_num_3s_command",
                   {press(kp3), press(lctrl, 0, false), release(kp3, ctrl_mod), release(lctrl, ctrl_mod, false)},
                   {{cab, ic::trainbrakeincrease, 1}, {cab, ic::trainbrakeincrease, 0}},
                   {},
                   -1},
        event_case{"ctrl_released_first_releases_ctrl_num_3s_command",
                   {press(lctrl, 0, false), press(kp3, ctrl_mod), release(lctrl, ctrl_mod, false), release(kp3)},
                   {{cab, ic::trainbrakebasepressureincrease, 1}, {cab, ic::trainbrakebasepressureincrease, 0}},
                   {},
                   -1},
        event_case{"horn_then_shift_releases_the_horn",
                   {press('A'), press(lshift, 0, false), repeat('A', shift_mod), release('A', shift_mod)},
                   {{cab, ic::hornlowactivate, 1}, {cab, ic::hornlowactivate, 2}, {cab, ic::hornlowactivate, 0}},
                   {},
                   -1},
        event_case{"key_pressed_again_after_its_release_is_looked_up_again",
                   {press('R'), release('R'), press(lshift, 0, false), press('R', shift_mod)},
                   {{cab, ic::radiochanneldecrease, 1},
                    {cab, ic::radiochanneldecrease, 0},
                    {cab, ic::radiochannelincrease, 1}},
                   {},
                   static_cast<int>(ic::radiochannelincrease)},
        event_case{"key_without_a_code", {press(-1, 0, false), release(-1, 0, false)}, {}, {}, -1},
        event_case{"codes_outside_the_table_are_refused",
                   {press(349, 0, false), press(-2, 0, false), press(100000, 0, false)},
                   {},
                   {},
                   -1},
        event_case{"walk_at_half_speed",
                   {press(GLFW_KEY_LEFT), press(GLFW_KEY_UP), poll(), release(GLFW_KEY_UP), poll(),
                    release(GLFW_KEY_LEFT), poll(), poll()},
                   {{camera, ic::movehorizontal, 1, -0.5, 0.5},
                    {camera, ic::movehorizontal, 1, -0.5, 0.0},
                    {camera, ic::movehorizontal, 1, 0.0, 0.0}},
                   {},
                   -1},
        event_case{"shift_up_walks_at_full_speed_then_one_zero_post",
                   {press(lshift, 0, false), press(GLFW_KEY_UP, shift_mod), poll(), repeat(GLFW_KEY_UP, shift_mod),
                    poll(), release(GLFW_KEY_UP, shift_mod), poll(), release(lshift, shift_mod, false), poll()},
                   {{camera, ic::movehorizontal, 1, 0.0, 1.0},
                    {camera, ic::movehorizontal, 1, 0.0, 1.0},
                    {camera, ic::movehorizontal, 1, 0.0, 0.0}},
                   {},
                   -1},
        event_case{"ctrl_walks_fast_and_vertically",
                   {press(lctrl, 0, false), press(GLFW_KEY_PAGE_DOWN, ctrl_mod), press(GLFW_KEY_RIGHT, ctrl_mod),
                    poll(), release(GLFW_KEY_PAGE_DOWN, ctrl_mod), release(GLFW_KEY_RIGHT, ctrl_mod), poll()},
                   {{camera, ic::movehorizontalfast, 1, 0.5, 0.0},
                    {camera, ic::moveverticalfast, 1, -0.5, 0.0},
                    {camera, ic::movehorizontalfast, 1, 0.0, 0.0},
                    {camera, ic::moveverticalfast, 1, 0.0, 0.0}},
                   {},
                   -1},
        event_case{
            "first_walk_key_of_a_pair_wins",
            {press(GLFW_KEY_UP), press(GLFW_KEY_DOWN), press(GLFW_KEY_PAGE_UP), press(GLFW_KEY_PAGE_DOWN), poll()},
            {{camera, ic::movehorizontal, 1, 0.0, 0.5}, {camera, ic::movevertical, 1, 0.5, 0.0}},
            {},
            -1},
        event_case{"no_walk_no_post", {poll(), poll()}, {}, {}, -1}),
    [](const ::testing::TestParamInfo<event_case> &info) { return std::string(info.param.name); });

class KeyEventTest : public vk38::test::InputTest {};

// The state belongs to the class and not to one keyboard, so a key pressed in one mode is still
// known after a change to the other.
TEST_F(KeyEventTest, KeyStateIsSharedAndReadWithoutAnInstance) {
    driverkeyboard_input driving;
    editorkeyboard_input editing;
    ASSERT_TRUE(driving.set_up());
    ASSERT_TRUE(editing.set_up());
    // This walk key posts nothing by itself, which the single packet expected further down
    // confirms.
    driving.on_key_event(GLFW_KEY_LEFT, GLFW_PRESS);
    EXPECT_EQ(keyboard_input::key_state(GLFW_KEY_LEFT), 1);
    driving.on_key_event('K', GLFW_PRESS);
    driving.on_key_event('K', GLFW_REPEAT);
    EXPECT_EQ(keyboard_input::key_state('K'), 2) << "unbound keys have a state too";
    // Reported to the other object than the press was, and still brings the shared state back to
    // 0.
    editing.on_key_event(GLFW_KEY_LEFT, GLFW_RELEASE);
    EXPECT_EQ(keyboard_input::key_state(GLFW_KEY_LEFT), 0);
    EXPECT_EQ(keyboard_input::key_state(GLFW_KEY_RIGHT), 0);

    driving.on_key_event(GLFW_KEY_RIGHT, GLFW_PRESS);
    // Left is up again by now and only right is down, so the poll gives 0.5 on the first axis.
    editing.poll_movement_keys();
    EXPECT_THAT(take_posted(), ElementsAre(posted{camera, ic::movehorizontal, 1, 0.5, 0.0}))
        << "the editor walks on a key the driving mode saw pressed";

    // The codes run from 0 to GLFW_KEY_LAST, which is 348, so 349 is the first one past the end.
    // Codes out of range must be turned away before they are used as an index, for reading as well
    // as for writing.
    for (const int outside : {-2, -1, 349, 1 << 20}) {
        EXPECT_FALSE(driving.on_key_event(outside, GLFW_PRESS));
        EXPECT_EQ(keyboard_input::key_state(outside), 0);
    }
    // False only because nothing is bound there. The state is stored all the same, so the table
    // needs 349 entries.
    EXPECT_FALSE(driving.on_key_event(GLFW_KEY_LAST, GLFW_PRESS));
    EXPECT_EQ(keyboard_input::key_state(GLFW_KEY_LAST), 1) << "the last code has its state";
}

// Switching modes while a key is down must not leave its command running. The command begun by the
// press is remembered for the key and shared, so whichever keyboard sees the release can end it.
TEST_F(KeyEventTest, ReleaseInTheOtherModeEndsThePressedCommand) {
    driverkeyboard_input driving;
    editorkeyboard_input editing;
    ASSERT_TRUE(driving.set_up());
    ASSERT_TRUE(editing.set_up());
    EXPECT_TRUE(driving.on_key_event(kp3, GLFW_PRESS));
    EXPECT_TRUE(CommandQueue.is_held(ic::trainbrakeincrease));
    EXPECT_TRUE(editing.on_key_event(kp3, GLFW_RELEASE)) << "the editor binds nothing on num_3";
    EXPECT_FALSE(CommandQueue.is_held(ic::trainbrakeincrease));
    EXPECT_THAT(take_posted(),
                ElementsAre(posted{cab, ic::trainbrakeincrease, 1}, posted{cab, ic::trainbrakeincrease, 0}));
    // The release has cleared the remembered command, so this press starts from the editor's own
    // bindings and finds none.
    EXPECT_FALSE(editing.on_key_event(kp3, GLFW_PRESS)) << "a new press is looked up in the editor's own map";
}

TEST_F(KeyEventTest, FileWalkKeyWalksAndItsOldBindingIsNotPosted) {
    write_file(keyboard_input::bindings_file_name, "moveforward shift w\n");
    driverkeyboard_input keyboard;
    ASSERT_TRUE(keyboard.set_up());
    // The file asks for shift with w, yet the bare key counts as a walk key, and its press posts
    // no packet of its own.
    EXPECT_TRUE(keyboard.on_key_event('W', GLFW_PRESS)) << "the walk test ignores modifiers";
    keyboard.poll_movement_keys();
    // Half speed, because shift is not down: the modifier in the file does not carry over into the
    // speed.
    EXPECT_THAT(take_posted(), ElementsAre(posted{camera, ic::movehorizontal, 1, 0.0, 0.5}));
    // The file's w replaced the up arrow as the walk key, but the default pair is still in the
    // map. The arrow is now posted like an ordinary command instead of being polled.
    EXPECT_TRUE(keyboard.on_key_event(GLFW_KEY_UP, GLFW_PRESS)) << "up arrow is still bound to moveforward";
    EXPECT_THAT(take_posted(), ElementsAre(posted{camera, ic::moveforward, 1}));
}

TEST_F(KeyEventTest, PacketsCarryTheFramesSimulationStep) {
    driverkeyboard_input keyboard;
    ASSERT_TRUE(keyboard.set_up());
    keyboard.on_key_event('D', GLFW_PRESS);
    command_packet packet;
    // Takes the packet itself from the queue, since the posted rows used elsewhere here state no
    // time step.
    ASSERT_TRUE(CommandQueue.take_next(packet, cab));
    EXPECT_EQ(packet.command, ic::reverserincrease);
    // Compared with the timer's own value, so the test holds whatever step the timer has at that
    // moment.
    EXPECT_EQ(packet.time_delta, frame_timer::frame_delta());
}

} // namespace
