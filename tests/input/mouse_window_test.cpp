// Pointer events sent through the X server (XTEST, with xdotool) to the
// application's main window, through its callbacks and a mode that hands them
// to the mouse controls as the driving mode does; the test answers the picks.
#include "app/application_cursor.h"
#include "app/application_mode.h"
#include "app/simulator_app.h"
#include "cab/driver_cab.h"
#include "foundation/timer.h"
#include "input/mouse_controls.h"
#include "model/submodel.h"
#include "physics/vehicle_physics.h"
#include "simulation/world_state.h"
#include "tests/input/input_test_support.h"
#include "tests/input/mouse_test_support.h"
#include "tests/input/window_test_support.h"
#include "tests/support/gl_test_support.h"

#include <GLFW/glfw3.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <gmock/gmock.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

namespace {

using vk38::test::posted;
using vk38::test::take_posted;
using ic = input_command;

// Uses the real application_cursor, so the pointer moves and captures made by the controls act on
// the window itself. The pick source is the caller's, and its ownership passes on to the controls.
class mouse_test_mode : public application_mode {
public:
    explicit mouse_test_mode(std::unique_ptr<mouse_pick_source> picks)
        : mouse(std::make_unique<application_cursor>(), std::move(picks)) {}
    bool set_up() override { return mouse.configure(); }
    bool step_frame() override { return true; }
    void activate() override {}
    void deactivate() override {}
    void handle_key(int key, int scancode, int action, int modifiers) override {
        // A modifier's own press does not carry its bit yet.
        const bool ctrl = key == GLFW_KEY_LEFT_CONTROL || key == GLFW_KEY_RIGHT_CONTROL;
        // Ctrl's own events go by the action: press and repeat give true, release gives false.
        // Other keys refresh the flag from their modifier bits. handle_scroll gets no modifiers,
        // so the ctrl state has to be kept from key events.
        Global.ctrl_key = ctrl ? action != GLFW_RELEASE : (modifiers & GLFW_MOD_CONTROL) != 0;
    }
    void handle_cursor_move(double x, double y) override { mouse.on_cursor_move(x, y); }
    void handle_mouse_button(int button, int action, int modifiers) override { mouse.on_button_event(button, action); }
    void handle_scroll(double x_offset, double y_offset) override { mouse.on_wheel(x_offset, y_offset); }
    void after_event_poll() override {}

    mouse_controls mouse;
};

// Sets the core keyboard's auto-repeat interval on the display, keeping its delay.
bool set_repeat_interval(const std::string &display, unsigned interval_ms) {
    Display *x = XOpenDisplay(display.c_str());
    if (x == nullptr) {
        return false;
    }
    unsigned delay = 0;
    unsigned interval = 0;
    // The set call takes delay and interval together, so the current delay is read first and
    // handed back; otherwise it would be sent as 0.
    XkbGetAutoRepeatRate(x, XkbUseCoreKbd, &delay, &interval);
    const bool set = XkbSetAutoRepeatRate(x, XkbUseCoreKbd, delay, interval_ms) == True;
    // Waits until the server has handled the request, so the new rate is in force before the
    // caller reads it over another connection.
    XSync(x, False);
    XCloseDisplay(x);
    return set;
}

// One main window for the whole suite, as the keyboard window tests keep it.
class MouseWindowTest : public vk38::test::MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        // On this early return mode stays null, which tells TearDown that there is no input to
        // release.
        if (!ready()) {
            return;
        }
        // The settings were reset: the window's real size again.
        int width = 0;
        int height = 0;
        glfwGetFramebufferSize(Application.window_at(0), &width, &height);
        Application.on_framebuffer_resize(width, height);

        // A pick answers with a submodel pointer, so the lever must hold the same address that the
        // drag test gives to answer_controls.
        lever.subModel = &lever_part;
        cab.controlMap.Add(lever, "mainctrl:");
        // Four positions with the lever on 1: the pixel positions expected in the drag test follow
        // from these two values.
        controlled.MCPN = 4;
        controlled.MainControllerStep = 1;
        cab.controlled = &controlled;
        simulation::World.driven_cab = &cab;

        // The raw pointer is taken before the move, because the mode owns the picks from then on.
        // It must not be used once TearDown has dropped the mode.
        auto held = std::make_unique<vk38::test::held_picks>();
        picks = held.get();
        mode = std::make_shared<mouse_test_mode>(std::move(held));
        Application.m_modes[mode_index::driver] = mode;
        ASSERT_TRUE(mode->set_up());
        ASSERT_TRUE(Application.stack_mode(mode_index::driver));
        Application.set_cursor_mode(GLFW_CURSOR_NORMAL);

        GLFWwindow *window = Application.window_at(0);
        glfwFocusWindow(window);
        // Focus arrives some time after the request, and the key events of xdotool go to the
        // focused window, so the tests must wait for it.
        ASSERT_TRUE(pump_until([&] { return glfwGetWindowAttrib(window, GLFW_FOCUSED) == GLFW_TRUE; }))
            << "the main window never got the focus";
        // A known starting point for the pointer. The move may take effect late, so the position
        // is polled until it is within a pixel.
        Application.move_cursor(100.0, 120.0);
        glm::dvec2 at{};
        ASSERT_TRUE(pump_until([&] {
            at = Application.cursor_position();
            return std::abs(at.x - 100.0) < 1.0 && std::abs(at.y - 120.0) < 1.0;
        })) << "the pointer is at " << at.x << " " << at.y;
        // Drops what was posted during set-up, so that a test sees only its own commands.
        take_posted();
    }
    void TearDown() override {
        // A test that stopped at a failed assertion can leave the button or ctrl held on the
        // server, which would carry over into the next test. Both are let go, and the events
        // handled, while the mode still exists.
        if (mode != nullptr) {
            xdotool("mouseup 1 keyup Control_L");
            glfwPollEvents();
            Application.set_cursor_mode(GLFW_CURSOR_NORMAL);
        }
        // The stack is emptied before the table of modes is cleared and the fixture's own
        // reference is dropped.
        while (Application.unstack_mode()) {
        }
        Application.m_modes = {};
        mode.reset();
        // cab is a member of this fixture and is destroyed with it, so World must not keep its
        // address.
        simulation::World.driven_cab = nullptr;
        InputTest::TearDown();
    }


    TVehiclePhysics controlled{0.0, "ve30", "ve30", 0};
    TDriverCab cab;
    TSubModel lever_part;
    TCabGauge lever;
    vk38::test::held_picks *picks = nullptr;
    std::shared_ptr<mouse_test_mode> mode;
};

// The server's milliseconds come back as seconds, 40 as 0.04 and 100 as 0.1, but 900 gives 0.5 and
// not 0.9.
TEST_F(MouseWindowTest, RepeatIntervalIsTheServersAutoRepeat) {
    ASSERT_TRUE(set_repeat_interval(display, 40));
    EXPECT_DOUBLE_EQ(system_repeat_interval(), 0.04);
    ASSERT_TRUE(set_repeat_interval(display, 100));
    EXPECT_DOUBLE_EQ(system_repeat_interval(), 0.1);
    ASSERT_TRUE(set_repeat_interval(display, 900));
    EXPECT_DOUBLE_EQ(system_repeat_interval(), 0.5);
    ASSERT_TRUE(set_repeat_interval(display, 40));
    // SetUp configured the controls with the rate of that moment, so they must be configured again
    // to take in the 40 ms.
    ASSERT_TRUE(mode->mouse.configure());
    EXPECT_DOUBLE_EQ(mode->mouse.repeat_interval(), 0.04);
}

// The press only queues a pick. The drag starts when the test answers with the lever's submodel,
// and it ends when the release sets the active command back to -1.
TEST_F(MouseWindowTest, DragPutsThePointerOnTheLeverAndBackOnRelease) {
    ASSERT_TRUE(xdotool("mousedown 1"));
    ASSERT_TRUE(pump_until([&] { return !picks->controls.empty(); })) << "the press never asked for a pick";
    picks->answer_controls(&lever_part);
    ASSERT_EQ(mode->mouse.active_command(), static_cast<int>(ic::mastercontrollerset));
    const double saved_x = mode->mouse.drag().saved_x;
    const double saved_y = mode->mouse.drag().saved_y;

    // Four positions over 0.75 H; position 1's middle.
    const lever_band band = current_lever_band();
    // Positions count up from the bottom of the band while y grows downwards, so the middle of
    // position 1 lies 1.5 steps above the bottom. With a span of 600 a step is 150, and the
    // pointer belongs 225 above the bottom.
    const double step = band.span / 4.0;
    const glm::dvec2 placed = Application.cursor_position();
    EXPECT_NEAR(placed.x, 0.5 * Global.window_width, 1.0);
    EXPECT_NEAR(placed.y, band.bottom - step - 0.5 * step, 1.0);
    EXPECT_FALSE(Global.cursor_usable) << "the drag captures the pointer";
    // If the lever lay close to the press point, the position check after the release could pass
    // without the pointer having been put back.
    ASSERT_GT(std::hypot(placed.x - saved_x, placed.y - saved_y), 10.0) << "the lever is elsewhere";

    // Up by two steps: position 3.
    ASSERT_TRUE(xdotool("mousemove_relative --sync -- 0 " + std::to_string(static_cast<int>(-2.0 * step))));
    std::vector<posted> sent;
    // Two steps up from 1.5 give 3.5, the middle of position 3; cutting the distance to whole
    // pixels costs less than one. Position 2 may be posted on the way, so batches are gathered
    // until the last value is 3.
    ASSERT_TRUE(pump_until([&] {
        for (const posted &p : take_posted()) {
            sent.push_back(p);
        }
        return !sent.empty() && sent.back().param1 == 3.0;
    })) << sent.size() << " values posted, the last "
        << (sent.empty() ? -1.0 : sent.back().param1);
    for (const posted &p : sent) {
        EXPECT_EQ(p.command, ic::mastercontrollerset);
        EXPECT_EQ(p.action, 1);
    }

    ASSERT_TRUE(xdotool("mouseup 1"));
    ASSERT_TRUE(pump_until([&] { return mode->mouse.active_command() == -1; })) << "the release never came";
    glfwPollEvents();
    const glm::dvec2 back = Application.cursor_position();
    EXPECT_NEAR(back.x, saved_x, 1.0);
    EXPECT_NEAR(back.y, saved_y, 1.0);
    EXPECT_TRUE(Global.cursor_usable);
}

TEST_F(MouseWindowTest, CtrlWheelChangesTheFieldOfView) {
    frame_timer::frame_total_timer.average_ms = 400.0f; // 20 ms frames: 1 degree a notch
    Global.field_of_view_deg = 45.0f;
    // A single xdotool call keeps ctrl down around the click. X reports wheel up as button 4 and
    // wheel down as button 5.
    ASSERT_TRUE(xdotool("keydown Control_L click 4 keyup Control_L"));
    ASSERT_TRUE(pump_until([&] { return Global.field_of_view_deg != 45.0f; }))
        << "the wheel never arrived; posted: " << ::testing::PrintToString(take_posted());
    EXPECT_FLOAT_EQ(Global.field_of_view_deg, 44.0f);
    // Ctrl was released before the next click is sent, and X events keep their order, so the flag
    // is down when the second notch is handled. Clearing the list leaves only that notch's
    // commands.
    take_posted();
    ASSERT_TRUE(xdotool("click 5"));
    std::vector<posted> sent;
    ASSERT_TRUE(pump_until([&] {
        sent = take_posted();
        return !sent.empty();
    })) << "the second wheel notch never arrived";
    EXPECT_FLOAT_EQ(Global.field_of_view_deg, 44.0f) << "without ctrl the wheel steps the controller";
    EXPECT_THAT(sent, ::testing::ElementsAre(posted{command_target::vehicle, ic::mastercontrollerdecrease, 1}));
}

} // namespace
