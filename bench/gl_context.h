#pragma once

// A hidden window with an OpenGL 3.3 core context current on this thread, for
// benchmarks that draw; window is null when there is no display or no such context.

// libepoxy goes first: GLFW would bring in the system GL header otherwise.
#include <epoxy/gl.h>
#include <GLFW/glfw3.h>

namespace vk38::bench {

// The window alone, for benchmarks that own GLFW's lifetime; glfwInit must have succeeded.
inline GLFWwindow *make_hidden_gl_window(int width, int height, const char *title) {
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    GLFWwindow *window = glfwCreateWindow(width, height, title, nullptr, nullptr);
    if (window != nullptr) {
        glfwMakeContextCurrent(window);
    }
    return window;
}

struct gl_context {
    gl_context(int width, int height, const char *title) {
        if (glfwInit() != GLFW_TRUE) {
            return;
        }
        window = make_hidden_gl_window(width, height, title);
    }
    ~gl_context() {
        if (window != nullptr) {
            glfwDestroyWindow(window);
        }
        glfwTerminate();
    }
    gl_context(const gl_context &) = delete;
    gl_context &operator=(const gl_context &) = delete;

    GLFWwindow *window = nullptr;
};

} // namespace vk38::bench
