#include "render/renderer.h"

#include "foundation/config.h"
#include "foundation/log.h"
#include "render/gl_shader.h"

#include <epoxy/gl.h>
#include <GLFW/glfw3.h>

#include <string>

namespace {

std::string gl_text(GLenum name) {
    const auto *text = reinterpret_cast<const char *>(glGetString(name));
    return text != nullptr ? text : "";
}

} // namespace

bool scene_renderer::initialize(GLFWwindow *window) {
    write_log("Velmora OpenGL Renderer");
    write_log("Renderer: " + gl_text(GL_RENDERER));
    write_log("Vendor: " + gl_text(GL_VENDOR));
    write_log("GL version: " + gl_text(GL_VERSION));
    const int version = epoxy_gl_version();
    if (Global.use_gles) {
        if (epoxy_is_desktop_gl() || version < 30) {
            write_error_log("requires OpenGL ES >= 3.0!");
            return false;
        }
    } else if (!epoxy_is_desktop_gl() || version < 33) {
        write_error_log("requires OpenGL >= 3.3!");
        return false;
    }
    // not yet built: the extension record, the size caps, shaders, uniform blocks
    // and render targets; frames are drawn straight into the window.
    texture_object::detect_gl_features();
    write_log("preparing renderer..");
    window_ = window;
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glFrontFace(GL_CCW);
    glEnable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_GEQUAL);
    if (Global.use_gles) {
        glClearDepthf(0.0f);
    } else {
        glClearDepth(0.0);
    }
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    write_log("renderer initialization finished!");
    return true;
}

// Until a scenario can be loaded every frame is the loading screen.
bool scene_renderer::render_frame() {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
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
