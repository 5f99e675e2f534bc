#pragma once

#include "app/simulator_app.h"
#include "foundation/config.h"
#include "tests/support/gl_test_support.h"

#include <GLFW/glfw3.h>

#include <chrono>
#include <cstdlib>
#include <functional>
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

} // namespace vk38::test
