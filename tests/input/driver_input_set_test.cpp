/*
 * Checks how one driver_input_set sets up, polls, replaces and destroys its keyboard, mouse,
 * gamepad, serial link, telemetry link and feedback device. The fixture replaces the hardware with
 * fakes, writes the settings and bindings files, and hands the fake parts over to the set. Set-up
 * order is read from the log lines the steps leave, and poll order from the sequence of posted
 * commands. A test writes its settings, makes the inputs, calls set_up() and then runs frames,
 * each of which advances a fake clock before polling. The feedback device, the settings and the
 * driven cab are global, so the fixture sets them up anew and clears its pointers afterwards.
 */
#include "cab/cab_gauge.h"
#include "cab/driver_cab.h"
#include "input/driver_input_set.h"
#include "input/driverkeyboard_input.h"
#include "model/submodel.h"
#include "physics/vehicle_physics.h"
#include "simulation/world_state.h"
#include "tests/foundation/fake_frame_counter.h"
#include "tests/input/feedback_fakes.h"
#include "tests/input/input_test_support.h"
#include "tests/input/mouse_test_support.h"
#include "tests/input/serial_fakes.h"
#include "tests/input/telemetry_listener.h"
#include "vehicle/dynamic_object.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace vk38::test {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ic = input_command;

// The driving mode's bindings, or a set-up that fails.
class scripted_keyboard : public driverkeyboard_input {
public:
    explicit scripted_keyboard(bool fail) : fail_(fail) {}
    // On failure the base is not called at all, so the bindings file stays unread and its log line
    // is missing.
    bool set_up() override { return fail_ ? false : driverkeyboard_input::set_up(); }

private:
    bool fail_;
};

// Hands out pointers into its own vectors. Tests change single elements in place, which the next
// poll sees; resizing a vector would make pointers handed out earlier invalid.
class fixed_joystick : public joystick_source {
public:
    const char *name() override { return "gk27 twin-stick"; }
    const float *axes(int &count) override {
        count = static_cast<int>(axis_values.size());
        return axis_values.data();
    }
    const unsigned char *buttons(int &count) override {
        count = static_cast<int>(button_values.size());
        return button_values.data();
    }
    // The parentheses matter: braces would make a list of the two values 4 and 0 instead of four
    // axes at rest.
    std::vector<float> axis_values = std::vector<float>(4, 0.0f);
    std::vector<unsigned char> button_values = std::vector<unsigned char>(8, 0);
};

// A settings file with the serial link on a board emulator, telemetry to a UDP
// listener and the keyboard LEDs (a fake) as the feedback device; bindings
// files with one bad line each, so every set-up step leaves a line in the log.
class DriverInputSetTest : public InputTest {
protected:
    void SetUp() override {
        InputTest::SetUp();
        install_fake_frame_counter();
        install_feedback_mode_hook();
        FeedbackDevice = cab_feedback_device{};
        // The LED opener is wrapped to log a line first, as the fake would otherwise leave no
        // trace of when set-up reached it. The other two openers are passed on as they are.
        FeedbackDevice.set_backends(feedback_backends{
            [this] {
                write_log("test: keyboard LEDs opened");
                return hardware.backends().open_keyboard_leds();
            },
            hardware.backends().open_lpt_port, hardware.backends().open_pokeys55});
        write_file(keyboard_input::bindings_file_name, "nosuchcommand a\n");
        write_file(mouse_controls::bindings_file_name, "wheel nosuchwheelcommand mastercontrollerdecrease\n");
        // The first line is valid and binds pin 0 to the low horn, which the poll test uses. The
        // second has an unknown control type, so one binding remains.
        write_file(serial_cab_link::bindings_file_name, "0 impulse hornlowactivate\n5 sideways hornhighactivate\n");

        vehicle.Physics = std::make_unique<TVehiclePhysics>(0.0, "ve30", "ve30-4", 1);
        vehicle.Physics->ActivatedCab = 1;
        vehicle.Direction = {0.0, 0.0, -1.0};
        cab.vehicle = &vehicle;
        cab.occupied = vehicle.Physics.get();
        // Links the gauge to the model part, so that a pick answering with horn_part leads to the
        // "horn_bt:" control and from there to the horn command.
        horn_gauge.subModel = &horn_part;
        cab.controlMap.Add(horn_gauge, "horn_bt:");
        simulation::World.driven_cab = &cab;
        Global.cursor_usable = true;
    }
    void TearDown() override {
        // The set is destroyed first because its destructor still sends a last serial frame and
        // switches the feedback off, for which the fake device has to be in place. The cab is a
        // member of the fixture, so the global pointer to it must not outlive the test.
        inputs.reset();
        simulation::World.driven_cab = nullptr;
        FeedbackDevice = cab_feedback_device{};
        frame_timer::reset();
        InputTest::TearDown();
    }

    // Without the links the uart and telemetry lines are left out of the file, and set-up then
    // makes neither link. With them, both lines name the ends this fixture holds, the board
    // emulator's port and the listener's.
    void write_settings(bool links) {
        std::string text = "feedbackmode 1\ninput.gamepad yes\nmousecontrol yes\n";
        if (links) {
            text += "uart " + board->name() + " 115200 0\nuartfeature no no no no\n";
            text += "motiontelemetry UDP 127.0.0.1 " + listener.port() + " 0 yes no no 1\n";
        }
        write_file("vk38.ini", text + "endconfig\n");
        Global.load_config_file("vk38.ini");
    }
    // The set takes ownership of the parts. The raw pointers kept for steering the fakes are valid
    // as long as that set lives, so they must not be used after inputs.reset() or another call.
    void make_inputs(bool failing_keyboard = false) {
        driver_input_parts parts;
        auto pad = std::make_unique<fixed_joystick>();
        joystick = pad.get();
        parts.joystick = std::move(pad);
        auto held = std::make_unique<held_picks>();
        picks = held.get();
        parts.picks = std::move(held);
        parts.cursor = std::make_unique<recording_cursor>(cursor_calls);
        parts.keyboard = std::make_unique<scripted_keyboard>(failing_keyboard);
        inputs = std::make_unique<driver_input_set>(std::move(parts));
    }
    // The clock moves before the poll, so the devices see the given time as having passed.
    void frame(std::int64_t milliseconds = 100) {
        run_fake_frame(milliseconds);
        inputs->poll();
    }
    // Where each line stands in the log, -1 when it is not there.
    static std::vector<int> log_positions(const std::vector<std::string> &lines) {
        // The log is read once, so all positions refer to the same list. A line must match in
        // full, and the first match counts.
        const auto recent = recent_log_lines();
        std::vector<int> positions;
        for (const std::string &line : lines) {
            const auto at = std::find(recent.begin(), recent.end(), line);
            positions.push_back(at == recent.end() ? -1 : static_cast<int>(at - recent.begin()));
        }
        return positions;
    }

    fake_feedback_hardware hardware;
    // Held by pointer so that a test can destroy the board alone and so hang up the line.
    std::unique_ptr<serial_board_emulator> board = std::make_unique<serial_board_emulator>();
    telemetry_listener listener{telemetry_protocol::udp};
    TDynamicObject vehicle;
    TDriverCab cab;
    TSubModel horn_part;
    TCabGauge horn_gauge;
    fixed_joystick *joystick = nullptr;
    held_picks *picks = nullptr;
    std::vector<std::string> cursor_calls;
    std::unique_ptr<driver_input_set> inputs;
};

// One line for each set-up step, in the order expected: keyboard, mouse, gamepad, serial link,
// telemetry, feedback.
const std::vector<std::string> set_up_lines{
    "Keyboard binding defined for unknown command, \"nosuchcommand\" (file \"vk38_input-keyboard.ini\", line 1)",
    "Mouse binding for wheel specified unknown command, \"nosuchwheelcommand\" (file \"vk38_input-mouse.ini\", line 1)",
    "Connected gamepad: gk27 twin-stick",
    "Uart binding for input pin 5 specified unknown control type, \"sideways\" (file \"vk38_input-uart.ini\", line 2)",
    "motiontelemetry: socket connected",
    "test: keyboard LEDs opened",
};

TEST_F(DriverInputSetTest, SetUpRunsItsStepsInOrder) {
    write_settings(true);
    make_inputs();
    EXPECT_TRUE(inputs->set_up());
    const auto positions = log_positions(set_up_lines);
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end())) << ::testing::PrintToString(positions);
    // A missing line has position -1, which in front would still pass as sorted, so absence is
    // checked separately.
    EXPECT_EQ(std::count(positions.begin(), positions.end(), -1), 0) << ::testing::PrintToString(positions);
    EXPECT_NE(inputs->serial_link, nullptr);
    EXPECT_NE(inputs->telemetry_link, nullptr);
    EXPECT_TRUE(FeedbackDevice.has_keyboard_leds());
    EXPECT_EQ(&inputs->feedback, &FeedbackDevice);
    EXPECT_EQ(inputs->gamepad.joystick(), 0);
}

TEST_F(DriverInputSetTest, FailedKeyboardSetUpSkipsTheMouseButSetsUpTheRest) {
    write_settings(true);
    make_inputs(true);
    EXPECT_FALSE(inputs->set_up());
    const auto positions = log_positions(set_up_lines);
    // The first two lines belong to the keyboard and the mouse. The other four must be there
    // although set_up() reports failure.
    EXPECT_THAT(std::vector<int>(positions.begin(), positions.begin() + 2), ElementsAre(-1, -1));
    EXPECT_EQ(std::count(positions.begin() + 2, positions.end(), -1), 0) << ::testing::PrintToString(positions);
    EXPECT_NE(inputs->serial_link, nullptr);
    EXPECT_NE(inputs->telemetry_link, nullptr);
    EXPECT_TRUE(FeedbackDevice.has_keyboard_leds());
}

TEST_F(DriverInputSetTest, WithoutTheirLinesNoLinkIsMadeAndThePollSkipsThem) {
    write_settings(false);
    make_inputs();
    ASSERT_TRUE(inputs->set_up());
    EXPECT_EQ(inputs->serial_link, nullptr);
    EXPECT_EQ(inputs->telemetry_link, nullptr);
    // Both link pointers are null during these polls, and nothing may arrive at the board or the
    // listener.
    for (int i = 0; i < 3; ++i) {
        frame();
    }
    EXPECT_TRUE(board->receive(50ms).empty());
    EXPECT_TRUE(listener.receive(50ms).empty());
}

TEST_F(DriverInputSetTest, PollRunsTheDevicesInOrder) {
    write_settings(true);
    make_inputs();
    ASSERT_TRUE(inputs->set_up());
    // Takes the first output out of the way, so the counts at the end belong to the tested frame
    // alone.
    frame(); // the board's first output frame
    ASSERT_EQ(board->receive().size(), 1u);
    EXPECT_EQ(listener.receive().size(), 1u);
    take_posted();

    // The left button held on the horn repeats it; button 0 held with the stick
    // pushed steps the master controller; pin 0 rises: the low horn.
    inputs->mouse.on_button_event(0, command_action::press);
    picks->answer_controls(&horn_part);
    joystick->button_values[0] = 1;
    joystick->axis_values[1] = 1.0f;
    uart_input_frame pins{};
    pins[0] = 1;
    board->send(pins);
    // Drops whatever the button event itself posted, leaving the commands of the poll.
    take_posted();
    // Long enough for the mouse's first repeat at any system repeat rate.
    frame(800);
    const std::vector<posted> all = take_posted();
    // Each command is turned into its device's number, 1 for the mouse, 2 for the gamepad, 3 for
    // the serial board. A sorted list then means that no later device posted before an earlier
    // one.
    std::vector<int> order;
    for (const posted &p : all) {
        if (p.command == ic::hornhighactivate && p.action == command_action::repeat) {
            order.push_back(1);
        } else if (p.command == ic::mastercontrollerincrease) {
            order.push_back(2);
        } else if (p.command == ic::hornlowactivate) {
            order.push_back(3);
        }
    }
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end())) << ::testing::PrintToString(all);
    // An empty or partial list would also be sorted, so each device has to appear at least once.
    for (const int device : {1, 2, 3}) {
        EXPECT_NE(std::find(order.begin(), order.end(), device), order.end()) << "device " << device;
    }
    EXPECT_EQ(board->receive().size(), 1u) << "the answer to the input frame";
    EXPECT_EQ(listener.receive().size(), 1u);
}

TEST_F(DriverInputSetTest, TheMouseCommandComesBeforeTheKeyboardCommand) {
    write_settings(false);
    make_inputs();
    ASSERT_TRUE(inputs->set_up());
    // The key is looked up in the bindings in place of a fixed one, so the test follows a change
    // of the default keys. It must need no modifier, because a single key event is sent for it.
    const int bound = inputs->keyboard->bound_key(ic::alerteracknowledge);
    ASSERT_EQ(bound & ~keyboard_input::key_code_mask, 0) << "a key without modifiers";
    const int key = bound & keyboard_input::key_code_mask;

    frame();
    EXPECT_EQ(Global.active_user_command, ic::none);
    inputs->keyboard->on_key_event(key, command_action::press);
    frame();
    EXPECT_EQ(Global.active_user_command, ic::alerteracknowledge);

    inputs->mouse.on_button_event(0, command_action::press);
    picks->answer_controls(&horn_part);
    frame();
    EXPECT_EQ(Global.active_user_command, ic::hornhighactivate) << "the mouse while a key is held too";
    // The key has been held all along, so its command must return without a new key event.
    inputs->mouse.on_button_event(0, command_action::release);
    frame();
    EXPECT_EQ(Global.active_user_command, ic::alerteracknowledge) << "the keyboard's again after the mouse let go";
    inputs->keyboard->on_key_event(key, command_action::release);
    frame();
    EXPECT_EQ(Global.active_user_command, ic::none);
}

TEST_F(DriverInputSetTest, AFailedReplacementKeepsTheOldLinks) {
    write_settings(true);
    make_inputs();
    ASSERT_TRUE(inputs->set_up());
    // The addresses are kept to tell afterwards whether the set still holds the same link objects.
    const serial_cab_link *serial = inputs->serial_link.get();
    const motion_telemetry_link *telemetry = inputs->telemetry_link.get();
    ASSERT_NE(serial, nullptr);
    ASSERT_NE(telemetry, nullptr);

    const std::string board_name = Global.uart.port;
    Global.uart.port = (dir / "no-such-tty").string();
    // TCP is chosen because connecting a UDP socket contacts nobody and would succeed even with no
    // listener on the port.
    Global.motion_telemetry.protocol = telemetry_protocol::tcp;
    Global.motion_telemetry.port = telemetry_listener::refused_port();
    inputs->set_up();
    EXPECT_EQ(inputs->serial_link.get(), serial);
    EXPECT_EQ(inputs->telemetry_link.get(), telemetry);
    EXPECT_TRUE(logged("uart: cannot find specified port"));
    EXPECT_TRUE(logged("motiontelemetry: failed to connect socket"));
    frame();
    EXPECT_EQ(board->receive().size(), 1u) << "the old serial link still works";
    EXPECT_EQ(listener.receive().size(), 1u) << "the old telemetry link still works";

    Global.uart.port = board_name;
    Global.motion_telemetry.protocol = telemetry_protocol::udp;
    Global.motion_telemetry.port = listener.port();
    // With working settings again, a repeated set-up replaces both links, so a set may be set up
    // more than once.
    inputs->set_up();
    EXPECT_NE(inputs->serial_link.get(), serial);
    EXPECT_NE(inputs->telemetry_link.get(), telemetry);
    ASSERT_NE(inputs->serial_link, nullptr);
    ASSERT_NE(inputs->telemetry_link, nullptr);
    // Of the file's two lines the one with the unknown control type is refused, which leaves one.
    EXPECT_THAT(inputs->serial_link->bindings(), ::testing::SizeIs(1)) << "the new link read the bindings";
}

TEST_F(DriverInputSetTest, AFailingSerialLinkIsDropped) {
    write_settings(true);
    make_inputs();
    ASSERT_TRUE(inputs->set_up());
    ASSERT_NE(inputs->serial_link, nullptr);
    board.reset(); // the line hangs up
    // The write to the closed line fails within this poll, and the link is dropped there. The
    // telemetry link is not affected.
    frame();
    EXPECT_EQ(inputs->serial_link, nullptr);
    EXPECT_TRUE(logged("uart: failed to write to port"));
    EXPECT_NE(inputs->telemetry_link, nullptr);
    // A further frame shows that polling goes on with the serial link gone.
    frame();
}

TEST_F(DriverInputSetTest, DestructionSendsTheZeroFrameAndTurnsTheFeedbackOff) {
    write_settings(true);
    make_inputs();
    ASSERT_TRUE(inputs->set_up());
    // Lights the scroll lock LED, so that the destructor has something to turn off.
    FeedbackDevice.BitsSet(0x04);
    EXPECT_TRUE(hardware.leds->scroll_lock);
    inputs.reset();
    EXPECT_FALSE(hardware.leds->scroll_lock);
    EXPECT_EQ(FeedbackDevice.output_mask(), 0u);
    const auto frames = board->receive();
    // No frame was run after set-up, so the one frame the board receives comes from the
    // destructor, with all outputs at zero.
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], uart_output_frame{});
}

} // namespace
} // namespace vk38::test
