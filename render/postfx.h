#pragma once

#include "model/texture_object.h"
#include "render/gl_objects.h"
#include "render/gl_shader.h"

#include <memory>
#include <span>
#include <string>

namespace gl {

// A full-screen pass: "postfx_" + name + ".frag" over a four-vertex strip made
// by the shared "quad.vert" without vertex data.
class postfx : public program {
public:
    explicit postfx(const std::string &name);

    // Texture i goes to unit i. With a target its colour is cleared first; without
    // one the pass draws into framebuffer 0 as it is. Depth test and writes are
    // left off.
    void apply(std::span<texture_object *const> textures, framebuffer_object *target);

    // The shared vertex shader and vertex array live until the process ends;
    // tests whose context ends drop them here while it is still current.
    static void release_shared();

private:
    static std::shared_ptr<shader> quad_shader_;
    static std::shared_ptr<vao> empty_vao_;
};

} // namespace gl
