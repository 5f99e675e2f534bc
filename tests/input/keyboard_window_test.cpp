// Key events sent through the X server (XTEST, with xdotool) to the application's
// main window, through its key callback and a mode that stores the modifier
// states before it offers the key to the bindings, as the driving mode does.
#include "app/application_mode.h"
#include "app/simulator_app.h"
#include "input/driverkeyboard_input.h"
#include "tests/input/input_test_support.h"
#include "tests/input/window_test_support.h"
#include "tests/support/gl_test_support.h"

#include <GLFW/glfw3.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gmock/gmock.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using vk38::test::posted;
using vk38::test::take_posted;

constexpr std::uint32_t cab = command_target::vehicle;
constexpr std::uint32_t camera = command_target::camera;
using ic = input_command;

struct key_event {
    int key;
    int action;
    int modifiers;
};

// Records the key events it gets and passes them on to a driving keyboard, so a test can compare
// what the window reported with what the bindings made of it.
class keyboard_test_mode : public application_mode {
public:
    bool set_up() override { return keyboard.set_up(); }
    bool step_frame() override { return true; }
    void activate() override {}
    void deactivate() override {}
    void handle_key(int key, int scancode, int action, int modifiers) override {
        // Recorded before anything can take the key, so the waits that count events do not depend
        // on who handles it.
        events.push_back({key, action, modifiers});
        // A key the layer takes does not reach the bindings.
        if (offer_key_to_layer(key, action, modifiers)) {
            return;
        }
        keyboard.on_key_event(key, action);
    }
    void handle_cursor_move(double x, double y) override {}
    void handle_mouse_button(int button, int action, int modifiers) override {}
    void handle_scroll(double x_offset, double y_offset) override {}
    // The tests call this by hand where they need a walk poll, so the number of posts does not
    // depend on how long the waiting took.
    void after_event_poll() override { keyboard.poll_movement_keys(); }

    // Presses and releases seen, window-system repeats left out.
    int presses_and_releases() const {
        // Repeats come at the server's pace and their number varies, so only presses and releases
        // can be waited for by count.
        int count = 0;
        for (const key_event &e : events) {
            count += e.action != GLFW_REPEAT ? 1 : 0;
        }
        return count;
    }

    driverkeyboard_input keyboard;
    std::vector<key_event> events;
};

// One main window for the whole suite: the application's window list outlives
// its shut-down, so the application is started once per process.
class KeyboardWindowTest : public vk38::test::MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        // Without a window there is nothing to build on, and mode stays null, which TearDown
        // checks for.
        if (!ready()) {
            return;
        }
        // Must be written before the mode's set_up reads it.
        write_file(keyboard_input::bindings_file_name, "generictoggle4 shift k\n");

        mode = std::make_shared<keyboard_test_mode>();
        // The application and the fixture share ownership, so the tests can look into the mode
        // while the application drives it.
        Application.m_modes[mode_index::driver] = mode;
        ASSERT_TRUE(mode->set_up());
        ASSERT_TRUE(Application.stack_mode(mode_index::driver));

        GLFWwindow *window = Application.window_at(0);
        glfwFocusWindow(window);
        // Keys sent through the server go to the focused window, and focus arrives some time after
        // the request, so it has to be waited for.
        ASSERT_TRUE(pump_until([&] { return glfwGetWindowAttrib(window, GLFW_FOCUSED) == GLFW_TRUE; }))
            << "the main window never got the keyboard focus";
        // The keypad bindings below are the digits' own.
        set_num_lock(true);
        // Events and packets from the start-up are dropped, so the counts given to send begin at
        // 0.
        mode->events.clear();
        take_posted();
    }
    void TearDown() override {
        if (mode != nullptr) {
            // Nothing stays pressed for the next test.
            xdotool("keyup Shift_L Control_L KP_Next KP_Home Up Left a k");
            // Lets the releases reach the mode while it is still in place. Key states are shared
            // by the keyboards and would outlast it.
            glfwPollEvents();
        }
        set_num_lock(false);
        // The loop needs no body: it goes on until unstack_mode reports that it removed nothing.
        // The stack refers to modes by index, so it is emptied before the table of modes is
        // cleared.
        while (Application.unstack_mode()) {
        }
        Application.m_modes = {};
        InputTest::TearDown();
    }

    // Locks or unlocks NumLock on a connection of the test's own; the server
    // tells every client.
    static void set_num_lock(bool on) {
        Display *x = XOpenDisplay(display.c_str());
        if (x == nullptr) {
            return;
        }
        // Asks the server which modifier stands for NumLock, since that depends on the keyboard
        // map and is not fixed like shift or ctrl.
        const unsigned mask = XkbKeysymToModifiers(x, XK_Num_Lock);
        XkbLockModifiers(x, XkbUseCoreKbd, mask, on ? mask : 0);
        // Waits until the server has handled the request before the connection closes, so keys
        // sent next already meet the new lock state.
        XSync(x, False);
        XCloseDisplay(x);
    }

    // Sends the keys and waits until that many presses and releases arrived.
    void send(const std::string &arguments, int presses_and_releases) {
        ASSERT_TRUE(xdotool(arguments)) << arguments;
        ASSERT_TRUE(pump_until([&] { return mode->presses_and_releases() >= presses_and_releases; }))
            << arguments << ": " << mode->presses_and_releases() << " presses and releases arrived";
    }
    // The posts with every repeat of a command taken as one.
    static std::vector<posted> posted_without_repeated_repeats() {
        // Takes the queue's packets and skips a repeat that equals the one kept just before it.
        // Actions 1, 2, 2, 2, 0 of one command become 1, 2, 0, whatever number of repeats the
        // server sent.
        std::vector<posted> kept;
        for (const posted &p : take_posted()) {
            if (kept.empty() || !(p == kept.back() && p.action == GLFW_REPEAT)) {
                kept.push_back(p);
            }
        }
        return kept;
    }

    std::shared_ptr<keyboard_test_mode> mode;
};

TEST_F(KeyboardWindowTest, FileBindingWithShiftReachesItsCommand) {
    // Four events: shift down, k down, k up, shift up. The k press is therefore the second one
    // recorded, at index 1.
    send("key shift+k", 4);
    EXPECT_THAT(posted_without_repeated_repeats(),
                ElementsAre(posted{cab, ic::generictoggle4, 1}, posted{cab, ic::generictoggle4, 0}));
    ASSERT_GE(mode->events.size(), 2u);
    EXPECT_EQ(mode->events[1].key, GLFW_KEY_K);
    // Two bits are expected because SetUp turned NumLock on. A comparison with the shift bit alone
    // would fail, so code that reads modifiers has to mask the one it wants.
    EXPECT_EQ(mode->events[1].modifiers, GLFW_MOD_SHIFT | GLFW_MOD_NUM_LOCK) << "the lock keys are reported";
}

TEST_F(KeyboardWindowTest, CtrlNum3ReachesTheBasePressure) {
    // KP_Next is the keypad key that carries 3, and with NumLock on the window reports it as
    // GLFW_KEY_KP_3.
    send("key ctrl+KP_Next", 4);
    EXPECT_THAT(posted_without_repeated_repeats(), ElementsAre(posted{cab, ic::trainbrakebasepressureincrease, 1},
                                                               posted{cab, ic::trainbrakebasepressureincrease, 0}));
}

TEST_F(KeyboardWindowTest, Num3ReleasedUnderCtrlEndsTheTrainBrakeIncrease) {
    // The order is the point: num_3 goes down first and is looked up without ctrl, then comes up
    // while ctrl is down. The release must end the command of the press, not the one bound to ctrl
    // with num_3.
    send("keydown KP_Next keydown Control_L", 2);
    EXPECT_TRUE(CommandQueue.is_held(ic::trainbrakeincrease));
    send("keyup KP_Next keyup Control_L", 4);
    // Compares the plain posts, without dropping repeats, because a held command posts none.
    EXPECT_THAT(take_posted(),
                ElementsAre(posted{cab, ic::trainbrakeincrease, 1}, posted{cab, ic::trainbrakeincrease, 0}));
    EXPECT_FALSE(CommandQueue.is_held(ic::trainbrakeincrease));
    EXPECT_FALSE(CommandQueue.is_held(ic::trainbrakebasepressureincrease));
    EXPECT_EQ(keyboard_input::key_state(GLFW_KEY_KP_3), 0);
}

TEST_F(KeyboardWindowTest, WindowSystemRepeatsArePostedAsRepeats) {
    send("keydown a", 1);
    // With one key down, three events are the press and two repeats, so at least one repeat has
    // followed another.
    ASSERT_TRUE(pump_until([&] { return mode->events.size() >= 3; })) << "the server repeats a held key";
    EXPECT_EQ(keyboard_input::key_state(GLFW_KEY_A), GLFW_REPEAT);
    send("keyup a", 2);
    EXPECT_THAT(posted_without_repeated_repeats(),
                ElementsAre(posted{cab, ic::hornlowactivate, 1}, posted{cab, ic::hornlowactivate, 2},
                            posted{cab, ic::hornlowactivate, 0}));
}

TEST_F(KeyboardWindowTest, ShiftUpWalksAtFullSpeedUntilReleased) {
    send("keydown Shift_L keydown Up", 2);
    EXPECT_NE(keyboard_input::key_state(GLFW_KEY_UP), 0);
    // Two polls stand for two frames, and each posts the speed again while the key is down.
    mode->after_event_poll();
    mode->after_event_poll();
    EXPECT_THAT(take_posted(), ElementsAre(posted{camera, ic::movehorizontal, 1, 0.0, 1.0},
                                           posted{camera, ic::movehorizontal, 1, 0.0, 1.0}));
    send("keyup Up keyup Shift_L", 4);
    // The first poll after the release posts the zeros that stop the camera, and the second must
    // post nothing.
    mode->after_event_poll();
    mode->after_event_poll();
    EXPECT_THAT(take_posted(), ElementsAre(posted{camera, ic::movehorizontal, 1, 0.0, 0.0}));

    // The four events from before still count, so this press is the fifth and its release the
    // sixth.
    send("keydown Left", 5);
    mode->after_event_poll();
    send("keyup Left", 6);
    mode->after_event_poll();
    EXPECT_THAT(take_posted(), ElementsAre(posted{camera, ic::movehorizontal, 1, -0.5, 0.0},
                                           posted{camera, ic::movehorizontal, 1, 0.0, 0.0}))
        << "half speed without shift";
}

// With NumLock off the keypad's navigation keys reach the mode as the
// navigation cluster's; with NumLock on they stay keypad keys.
TEST_F(KeyboardWindowTest, KeypadKeysAreNavigationKeysWhileNumLockIsOff) {
    // Each row pairs the X key name with the code expected while NumLock is off. The keypad list
    // below gives the codes for NumLock on and must keep the same order, as both are read with one
    // index.
    const std::vector<std::pair<std::string, int>> keys{
        {"KP_Insert", GLFW_KEY_INSERT}, {"KP_Delete", GLFW_KEY_DELETE}, {"KP_Home", GLFW_KEY_HOME},
        {"KP_End", GLFW_KEY_END},       {"KP_Prior", GLFW_KEY_PAGE_UP}, {"KP_Next", GLFW_KEY_PAGE_DOWN},
    };
    const std::vector<int> keypad{GLFW_KEY_KP_0, GLFW_KEY_KP_DECIMAL, GLFW_KEY_KP_7,
                                  GLFW_KEY_KP_1, GLFW_KEY_KP_9,       GLFW_KEY_KP_3};
    for (const bool num_lock : {false, true}) {
        set_num_lock(num_lock);
        for (std::size_t i = 0; i < keys.size(); ++i) {
            SCOPED_TRACE(keys[i].first + (num_lock ? " with NumLock" : " without NumLock"));
            // Starts the count again for each key, so 2 in the next call means this key's press
            // and release.
            mode->events.clear();
            send("key " + keys[i].first, 2);
            ASSERT_GE(mode->events.size(), 2u);
            EXPECT_EQ(mode->events[0].key, num_lock ? keypad[i] : keys[i].second);
            EXPECT_EQ(mode->events[0].action, GLFW_PRESS);
            // NumLock does not change between the two events, so both must carry the same code, or
            // a release would miss the state its press had set.
            EXPECT_EQ(mode->events[1].key, mode->events[0].key) << "the release matches the press";
        }
    }
    // Some of these keys may have posted commands, which are not the subject here, so the queue is
    // emptied.
    take_posted();
}

} // namespace
