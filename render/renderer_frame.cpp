#include "render/renderer.h"

#include "render/gl_objects.h"
#include "render/gl_shader.h"

#include <epoxy/gl.h>
#include <GLFW/glfw3.h>

#include <string>

// Until a scenario can be loaded every frame is the loading screen.
bool scene_renderer::render_frame() {
    gl::framebuffer_object::unbind();
    glClearColor(0.0f, 0.5f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // not yet built: the passes and the current mode's interface.
    ++frame_counter_;
    return true;
}

void scene_renderer::present_frame() {
    if (window_ != nullptr) {
        glfwSwapBuffers(window_);
    }
}

std::unique_ptr<gl::program> scene_renderer::make_program(const std::string &vertex_shader,
                                                          const std::string &fragment_shader) {
    const gl::shader vertex(vertex_shader);
    const gl::shader fragment(fragment_shader);
    return std::make_unique<gl::program>(std::vector<std::reference_wrapper<const gl::shader>>{vertex, fragment});
}
