#pragma once

#include "render/geometry_bank.h"
#include "render/map_framing.h"
#include "render/view_frustum.h"

#include <memory>
#include <vector>

struct texture_object;

namespace gl {
class framebuffer_object;
class program;
class renderbuffer_object;
class ubo;
} // namespace gl

namespace scene {
class region_grid;
}

// The UI window "Map": a top view of the sections' map lines, drawn into a
// buffer_size x buffer_size framebuffer of its own and shown as an image.
// Main thread only, inside a UI frame; the GL objects are made on the first
// render while open and need the main context current when destroyed.
class map_view {
public:
    static constexpr int buffer_size = 1024; // texels of the square off-screen buffer

    map_view() = default;
    ~map_view();
    map_view(const map_view &) = delete;
    map_view &operator=(const map_view &) = delete;

    // Flips the open flag; the new value.
    bool toggle();
    // Draws and shows the map while open. A failed GL set-up closes the map;
    // the next render while open tries again. The map stays empty for a null
    // grid and while no scenario runs (the world state is not ready).
    void render(scene::region_grid *grid);

    bool is_open() const { return open_; }
    const map::framing &framing() const { return framing_; }
    // Null until set up; the multisample pair only with "multisampling".
    const gl::framebuffer_object *framebuffer() const { return framebuffer_.get(); }
    const gl::framebuffer_object *multisample_framebuffer() const { return multisample_framebuffer_.get(); }
    const gl::renderbuffer_object *multisample_renderbuffer() const { return multisample_renderbuffer_.get(); }
    const texture_object *colour_texture() const { return colour_texture_.get(); }
    // Handles of the last drawn frame; the list keeps its room, so frames stop
    // allocating once it has held the most sections in view.
    const std::vector<gfx::geometry_handle> &section_list() const { return section_list_; }

    // 0 "manual", 1 "cam", 2 "vehicle"; one for the whole program.
    static inline int follow_mode = map::manual;

private:
    // False, with the reason logged, when a program or framebuffer cannot be made.
    bool set_up();
    void release();
    // The follow modes' view of the camera and of the driven cab's vehicle.
    static map::follow_inputs follow_inputs();
    // Fills the section list and draws it into the framebuffer.
    void draw(scene::region_grid *grid, const glm::mat4 &matrix, int width, int height);

    std::unique_ptr<gl::program> program_;
    std::unique_ptr<gl::framebuffer_object> framebuffer_;
    std::unique_ptr<gl::renderbuffer_object> multisample_renderbuffer_;
    std::unique_ptr<gl::framebuffer_object> multisample_framebuffer_;
    std::unique_ptr<texture_object> colour_texture_;
    std::unique_ptr<gl::ubo> uniform_buffer_;
    std::vector<gfx::geometry_handle> section_list_;
    view_frustum frustum_;
    map::framing framing_;
    bool open_ = false;
};
