#pragma once

#include "model/texture_object.h"

#include <atomic>
#include <cstdint>
#include <thread>

struct GLFWwindow;

namespace gl {
class program;
}

// A window of its own that shows one GL texture live, full size, drawn by a
// render thread in a context sharing objects with the main one. Made and
// destroyed on the main thread.
class texture_window {
public:
    // Opens the 500 x 500 window "VK38: texture " + the GL name beside the main
    // window and starts the render thread.
    explicit texture_window(texture_handle texture);
    // Sets the exit flag, joins the render thread, destroys the window.
    ~texture_window();
    texture_window(const texture_window &) = delete;
    texture_window &operator=(const texture_window &) = delete;

    // Main thread, once per frame: the window system resizes windows only there,
    // so the sizes the render threads asked for are applied here.
    static void apply_requested_sizes();

    GLFWwindow *window() const { return window_; }
    std::uint32_t texture() const { return texture_; }
    int window_width() const { return window_width_.load(); }
    int window_height() const { return window_height_.load(); }
    int texture_width() const { return texture_width_.load(); }
    int texture_height() const { return texture_height_.load(); }

    // The window whose context the texture windows share; installed by the
    // application. Not installed, or null: no window opens and no thread runs.
    static inline GLFWwindow *(*main_window)() = nullptr;

private:
    void render_loop();
    void draw_until_exit(const gl::program &program);
    // Takes a new size of level 0 as the texture's and the window's.
    void follow_texture_size();
    static void on_size(GLFWwindow *window, int width, int height);

    GLFWwindow *window_ = nullptr;
    std::uint32_t texture_ = 0; // GL name
    std::thread render_thread_;
    std::atomic<bool> exit_{false};
    // Written by the size callback on the main thread, read by the render thread.
    std::atomic<int> window_width_{500};
    std::atomic<int> window_height_{500};
    std::atomic<int> texture_width_{0};
    std::atomic<int> texture_height_{0};
    // Width in the high half, height in the low; 0 when nothing is asked.
    std::atomic<std::uint64_t> requested_size_{0};
};
