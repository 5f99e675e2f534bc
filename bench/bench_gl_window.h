#pragma once

// A hidden window with a current OpenGL 3.3 core context, for benchmarks that
// draw; null when there is no display. glfwInit must have succeeded.

// epoxy first: GLFW would otherwise bring in the system GL header.
#include <epoxy/gl.h>
#include <GLFW/glfw3.h>

namespace vk38::bench {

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

} // namespace vk38::bench
