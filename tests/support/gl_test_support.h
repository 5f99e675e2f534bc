#pragma once

#include "tests/support/test_support.h"

#include <memory>
#include <optional>
#include <string>

struct GLFWwindow;

namespace vk38::test {

// The X display for tests that draw or open windows: DISPLAY when it is set,
// otherwise a private Xvfb started on first use (on a display number the server
// finds free), stopped when the test binary ends, and DISPLAY set to it.
// Empty when there is neither a display nor Xvfb.
std::string ensure_display();

// A display of the test's own, where no other test's window can cover its
// windows: one more private Xvfb, or the shared display when Xvfb is missing.
std::string private_display();

// DISPLAY points at private_display() while it lives and gets its previous
// value (or none) back; empty() when no display could be had.
class private_display_scope {
public:
    private_display_scope();
    ~private_display_scope();
    private_display_scope(const private_display_scope &) = delete;
    private_display_scope &operator=(const private_display_scope &) = delete;

    bool empty() const { return display_.empty(); }

private:
    std::optional<std::string> previous_;
    std::string display_;
};

// Skips the calling test, with a message saying why, when there is no display.
#define VK38_REQUIRE_DISPLAY()                                                                                        \
    do {                                                                                                               \
        if (::vk38::test::ensure_display().empty())                                                                    \
            GTEST_SKIP() << "no X display and no Xvfb: tests that need a display are skipped";                        \
    } while (false)

// A hidden window whose real (Mesa) context is current on this thread:
// OpenGL 3.3 core, or OpenGL ES 3.0 through EGL.
class gl_window {
public:
    gl_window(int width, int height, bool gles = false);
    ~gl_window();
    gl_window(const gl_window &) = delete;
    gl_window &operator=(const gl_window &) = delete;

    GLFWwindow *get() const { return window_; }

private:
    GLFWwindow *window_ = nullptr;
};

// A test with a temporary folder and a 64 x 64 hidden GL window, skipped when
// there is no display. The window system is started and ended with each test.
class GlTest : public TempDirTest {
protected:
    void SetUp() override;
    void TearDown() override;

    std::unique_ptr<gl_window> window;
};

} // namespace vk38::test
