/*
 * Draws full-screen passes by linking one fragment shader per effect with a vertex shader and an
 * empty vertex array that the instances share. The first constructor creates the shared pair, and
 * apply relies on it.
 */
#include "render/postfx.h"

namespace gl {

std::shared_ptr<shader> postfx::quad_shader_;
std::shared_ptr<vao> postfx::empty_vao_;

postfx::postfx(const std::string &name) {
    const shader fragment("postfx_" + name + ".frag");
    if (!quad_shader_) {
        quad_shader_ = std::make_shared<shader>("quad.vert");
    }
    if (!empty_vao_) {
        empty_vao_ = std::make_shared<vao>();
    }
    build({*quad_shader_, fragment});
}

void postfx::apply(std::span<texture_object *const> textures, framebuffer_object *target) {
    if (target != nullptr) {
        target->clear(GL_COLOR_BUFFER_BIT);
    } else {
        framebuffer_object::unbind();
    }
    bind(this);
    // Core profile GL refuses to draw without a bound vertex array, even when no attribute is
    // read.
    vao::bind(empty_vao_.get());
    for (std::size_t unit = 0; unit < textures.size(); ++unit) {
        if (textures[unit] != nullptr) {
            textures[unit]->bind_to_unit(static_cast<int>(unit));
        } else {
            // Unbinding keeps a texture of an earlier pass from being sampled through this unit.
            texture_object::unbind_unit(static_cast<int>(unit));
        }
    }
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

// The next constructor creates both objects afresh.
void postfx::release_shared() {
    quad_shader_.reset();
    empty_vao_.reset();
}

} // namespace gl
