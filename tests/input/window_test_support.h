#pragma once

#include "app/simulator_app.h"
#include "foundation/config.h"
#include "tests/input/input_test_support.h"
#include "tests/support/gl_test_support.h"

#include <GLFW/glfw3.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace vk38::test {

// The application's main window with its callbacks on a display of the suite's
// own, where no other test's window can take the focus; DISPLAY names it.
// Empty display when there is none. The application's window list outlives
// its shut-down, so this runs once per process.
inline bool start_main_window(std::string &display) {
    display = private_display();
    if (display.empty()) {
        return false;
    }
    ::setenv("DISPLAY", display.c_str(), 1);
    return Application.create_main_window() == 0 && Application.install_callbacks() == 0;
}

inline void stop_main_window(bool started) {
    if (started) {
        Global.debug_log = 0;
        Application.shut_down();
    }
}

inline bool xdotool(const std::string &display, const std::string &arguments) {
    const std::string command = "DISPLAY='" + display + "' xdotool " + arguments;
    return std::system(command.c_str()) == 0;
}

// Handles window events until the condition holds, at most 5 s.
inline bool pump_until(const std::function<bool()> &condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        glfwWaitEventsTimeout(0.02);
    }
    return true;
}

// A suite on the one main window, opened before its first test and shut after
// its last. Each test is skipped without a display and needs the window and
// xdotool; a derived SetUp goes on only when this one neither skipped nor failed.
class MainWindowTest : public InputTest {
protected:
    static void SetUpTestSuite() { started = start_main_window(display); }
    static void TearDownTestSuite() { stop_main_window(started); }

    void SetUp() override {
        InputTest::SetUp();
        if (display.empty()) {
            GTEST_SKIP() << "no X display and no Xvfb: tests that need a display are skipped";
        }
        ASSERT_TRUE(started) << "the main window did not open on " << display;
        ASSERT_EQ(std::system("command -v xdotool >/dev/null 2>&1"), 0) << "xdotool is needed: tools/install-deps";
    }
    bool ready() const { return !IsSkipped() && !HasFatalFailure(); }

    static bool xdotool(const std::string &arguments) { return vk38::test::xdotool(display, arguments); }
    static bool pump_until(const std::function<bool()> &condition) { return vk38::test::pump_until(condition); }

    static inline std::string display;
    static inline bool started = false;
};

} // namespace vk38::test
