#include "render/texture_window.h"

#include "foundation/config.h"
#include "foundation/log.h"
#include "render/gl_objects.h"
#include "render/gl_shader.h"
#include "render/renderer.h"

#include <epoxy/gl.h>
#include <GLFW/glfw3.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// The windows alive, for the main thread's resizing; main thread only.
std::vector<texture_window *> &open_windows() {
    static std::vector<texture_window *> windows;
    return windows;
}

std::uint64_t packed(int width, int height) {
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(width)) << 32 | static_cast<std::uint32_t>(height);
}

} // namespace

texture_window::texture_window(texture_handle texture) {
    texture_object &record = GfxRenderer.texture_record(texture);
    texture_ = record.create_gl_object() ? record.gl_name : 0;
    // The render thread's context sees the upload only once it has been sent.
    glFlush();
    GLFWwindow *shared = main_window != nullptr ? main_window() : nullptr;
    if (shared == nullptr) {
        write_error_log("texture window: no main window to share the texture with");
        return;
    }
    // The context hints stay those of the main window, so the contexts can share.
    glfwWindowHint(GLFW_VISIBLE, GLFW_TRUE);
    const std::string title = "VK38: texture " + std::to_string(texture_);
    window_ = glfwCreateWindow(500, 500, title.c_str(), nullptr, shared);
    if (window_ == nullptr) {
        write_error_log("texture window: cannot open \"" + title + "\"");
        return;
    }
    glfwSetWindowUserPointer(window_, this);
    glfwSetWindowSizeCallback(window_, on_size);
    glfwFocusWindow(shared);
    open_windows().push_back(this);
    render_thread_ = std::thread(&texture_window::render_loop, this);
}

texture_window::~texture_window() {
    exit_ = true;
    if (render_thread_.joinable()) {
        render_thread_.join();
    }
    std::erase(open_windows(), this);
    if (window_ != nullptr) {
        glfwDestroyWindow(window_);
    }
}

void texture_window::on_size(GLFWwindow *window, int width, int height) {
    auto *self = static_cast<texture_window *>(glfwGetWindowUserPointer(window));
    if (self != nullptr) {
        self->window_width_ = width;
        self->window_height_ = height;
    }
}

void texture_window::apply_requested_sizes() {
    for (texture_window *shown : open_windows()) {
        const std::uint64_t size = shown->requested_size_.exchange(0);
        if (size != 0) {
            glfwSetWindowSize(shown->window_, static_cast<int>(size >> 32), static_cast<int>(size & 0xFFFFFFFFu));
        }
    }
}

// GL calls go straight to this thread's context; the binding records it meets
// are this thread's own, never the main thread's.
void texture_window::render_loop() {
    glfwMakeContextCurrent(window_);
    glfwSwapInterval(1);
    // Scoped so that the objects go while the context is still current.
    {
        std::unique_ptr<gl::shader> vertex;
        std::unique_ptr<gl::shader> fragment;
        std::unique_ptr<gl::program> program;
        try {
            vertex = std::make_unique<gl::shader>("quad.vert");
            fragment = std::make_unique<gl::shader>("texturewindow.frag");
            program = std::make_unique<gl::program>(
                std::vector<std::reference_wrapper<const gl::shader>>{*vertex, *fragment});
        } catch (const gl::shader_exception &error) {
            write_error_log("texture window " + std::to_string(texture_) + ": invalid shader: " + error.what());
        }
        if (program) {
            draw_until_exit(*program);
        }
    }
    glfwMakeContextCurrent(nullptr);
}

void texture_window::draw_until_exit(const gl::program &program) {
    const gl::vao empty;
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glUseProgram(program.id());
    glBindVertexArray(empty.id());
    // Level sizes can be asked from OpenGL ES 3.1 on.
    const bool sizes_known = epoxy_is_desktop_gl() || epoxy_gl_version() >= 31;
    while (!exit_) {
        if (sizes_known) {
            follow_texture_size();
        }
        glViewport(0, 0, window_width_, window_height_);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        glfwSwapBuffers(window_);
    }
    glBindVertexArray(0);
    glUseProgram(0);
}

void texture_window::follow_texture_size() {
    GLint width = 0;
    GLint height = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    if (width == texture_width_ && height == texture_height_) {
        return;
    }
    texture_width_ = width;
    texture_height_ = height;
    // A texture without storage reports 0 x 0: no window can take that size.
    if (width > 0 && height > 0) {
        window_width_ = width;
        window_height_ = height;
        requested_size_ = packed(width, height);
    }
}
