/*
 * Finds what lies under the cursor by drawing and reading back single pixels without stalling the
 * GPU. For controls and scenery nodes, each item is drawn in a colour that stands for its place in
 * a list; a later call decodes the pixel and answers the queued callbacks. For the world position,
 * the depth under the cursor is read and unprojected. Each kind has its own readback buffer, so a
 * result arrives at least one call after it was requested, and what is needed to decode it must be
 * kept until then.
 */
#include "render/renderer.h"

#include "foundation/config.h"
#include "render/gl_objects.h"
#include "render/gl_shader.h"
#include "render/pick_rules.h"

#include <epoxy/gl.h>
#include <GLFW/glfw3.h>
#include <glm/mat3x3.hpp>
#include <glm/matrix.hpp>

#include <array>
#include <utility>

namespace {

// Without a window the cursor counts as being at (0, 0).
glm::dvec2 window_cursor(GLFWwindow *window) {
    glm::dvec2 cursor(0.0);
    if (window != nullptr) {
        glfwGetCursorPos(window, &cursor.x, &cursor.y);
    }
    return cursor;
}

// One pick cycle: a finished read answers every waiting request; new
// requests start the next pass and read. Callbacks may queue again; those
// wait for the next read.
template <typename Item, typename Callback, typename Draw>
void answer_picks(gl::pbo *readback, const std::vector<Item *> &list, Item *&picked,
                  std::vector<Callback> &requests, Draw draw_and_read) {
    // While a read is under way nothing is drawn, because a new pass would empty the list that the
    // pending pixel refers to.
    if (readback == nullptr || readback->is_busy()) {
        return;
    }
    std::array<std::uint8_t, 4> pixel{};
    if (readback->read_data(1, 1, pixel.data(), 4)) {
        picked = gfx::picked_entry(list, gfx::pick_index(pixel[0], pixel[1], pixel[2]));
        // The requests are moved out first: a callback that queues again would otherwise grow the
        // vector while it is being walked.
        auto answered = std::exchange(requests, {});
        for (auto &request : answered) {
            request(picked);
        }
    }
    // With nobody waiting the pass is skipped altogether, so picking costs nothing when unused.
    if (requests.empty()) {
        return;
    }
    draw_and_read();
}

} // namespace

void scene_renderer::queue_control_pick(std::function<void(const TSubModel *)> callback) {
    control_pick_requests_.push_back(std::move(callback));
}

void scene_renderer::queue_node_pick(std::function<void(scene::basic_node *)> callback) {
    node_pick_requests_.push_back(std::move(callback));
}

glm::vec3 scene_renderer::pick_colour(std::uint32_t index) {
    return gfx::pick_colour(index);
}

std::uint32_t scene_renderer::pick_index(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    return gfx::pick_index(red, green, blue);
}

void scene_renderer::answer_control_picks() {
    answer_picks(targets_.pick_control_readback.get(), pick_controls_, picked_control_, control_pick_requests_,
                 [this] { run_pick_read(true); });
}

void scene_renderer::answer_node_picks() {
    answer_picks(targets_.pick_node_readback.get(), pick_nodes_, picked_node_, node_pick_requests_,
                 [this] { run_pick_read(false); });
}

// A pass that does not run (no driven cab, no scene) leaves the cleared
// target, so its read names nothing.
void scene_renderer::run_pick_read(bool controls) {
    // The cursor is in window coordinates, while the pass fills a target of fixed size.
    const glm::ivec2 pixel = gfx::cursor_pixel(window_cursor(window_), Global.window_width, Global.window_height,
                                               gfx::pick_target_size, gfx::pick_target_size);
    targets_.pick_framebuffer->bind();
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    targets_.pick_framebuffer->clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Emptied here as well, because a pass that is skipped does not reach its own clearing and
    // would leave old entries behind.
    if (controls) {
        pick_controls_.clear();
    } else {
        pick_nodes_.clear();
    }
    run_pass(controls ? rendermode::pickcontrols : rendermode::pickscenery);
    // The pass unbinds its target when it ends, and the read takes its pixel from whatever is
    // bound.
    targets_.pick_framebuffer->bind();
    gl::pbo &readback = controls ? *targets_.pick_control_readback : *targets_.pick_node_readback;
    readback.request_read(pixel.x, pixel.y, 1, 1, 4, GL_RGBA, GL_UNSIGNED_BYTE);
    gl::framebuffer_object::unbind();
}

// Collects the last depth read if it has finished, then starts the next, so the answer trails the
// cursor. While a read is pending, the last known point is returned. The stored point is relative
// to the camera, whose position is added in double precision on return.
glm::dvec3 scene_renderer::cursor_world_position() {
    gl::pbo *readback = targets_.depth_readback.get();
    if (readback == nullptr || readback->is_busy()) {
        return cursor_position_ + colour_pass_.camera_position;
    }
    const int width = targets_.width;
    const int height = targets_.height;
    const bool desktop = !Global.use_gles;
    // A finished read belongs to the pixel and view it was requested with.
    float depth = gfx::no_depth;
    if (desktop) {
        float value = 0.0f;
        if (readback->read_data(1, 1, &value, 4)) {
            depth = value;
        }
    } else {
        std::array<std::uint32_t, 4> values{};
        if (readback->read_data(1, 1, values.data(), 16)) {
            // The depth comes as an integer from 0 to 65535: 65535 gives 1.0 and 32768 gives about
            // 0.5.
            depth = static_cast<float>(values[0]) / 65535.0f;
        }
    }
    if (depth != gfx::no_depth) {
        // A depth that names no point ends the test early, so the flag turns false while
        // cursor_position_ keeps its last value.
        cursor_on_surface_ = gfx::depth_names_point(depth) &&
                             gfx::unproject_pixel(depth_read_inverse_, depth_read_pixel_, width, height, depth,
                                                  extensions_.clip_control, cursor_position_);
    }

    const glm::ivec2 pixel =
        gfx::cursor_pixel(window_cursor(window_), Global.window_width, Global.window_height, width, height);
    // Kept with the request, since cursor and camera may have moved by the time it is read. The
    // view is used without its translation, as in drawing, which is why the unprojected point is
    // relative to the camera.
    depth_read_pixel_ = pixel;
    depth_read_inverse_ = glm::inverse(colour_pass_.projection * glm::mat4(glm::mat3(colour_pass_.modelview)));
    // Null stands for the window's own framebuffer, which the scene is drawn to when the pipeline
    // is skipped.
    const gl::framebuffer_object *scene_target = Global.skip_pipeline ? nullptr : targets_.main_framebuffer.get();
    const auto bind_scene_target = [scene_target] {
        if (scene_target != nullptr) {
            scene_target->bind();
        } else {
            gl::framebuffer_object::unbind();
        }
    };
    if (desktop) {
        if (targets_.depth_pointer_framebuffer == nullptr) {
            bind_scene_target();
            readback->request_read(pixel.x, pixel.y, 1, 1, 4, GL_DEPTH_COMPONENT, GL_FLOAT);
        } else {
            // A multisampled depth buffer is resolved by the copy of the one sample.
            gl::framebuffer_object::blit(scene_target, targets_.depth_pointer_framebuffer.get(), pixel.x, pixel.y, 1,
                                         1, GL_DEPTH_BUFFER_BIT, GL_NONE);
            targets_.depth_pointer_framebuffer->bind();
            // Read at (0, 0) because only the one sample was copied, whereas the direct read above
            // uses the cursor's pixel.
            readback->request_read(0, 0, 1, 1, 4, GL_DEPTH_COMPONENT, GL_FLOAT);
            bind_scene_target();
        }
    } else {
        // ES reads no depth: a shader writes it into an integer colour buffer.
        gl::framebuffer_object::blit(scene_target, targets_.depth_pointer_framebuffer.get(), 0, 0, width, height,
                                     GL_DEPTH_BUFFER_BIT, GL_NONE);
        targets_.depth_pointer_texture->bind_to_unit(0);
        gl::program::bind(depth_pointer_program_.get());
        // No vertex data is supplied, so the shader has to produce the four corners of the strip
        // itself.
        gl::vao::bind(empty_vao_.get());
        targets_.depth_pointer_colour_framebuffer->bind();
        glViewport(0, 0, width, height);
        // The full-screen strip must not be rejected by depth. The test is switched on again
        // straight after, as scene drawing relies on it.
        glDisable(GL_DEPTH_TEST);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        glEnable(GL_DEPTH_TEST);
        // Four 32-bit integers make 16 bytes, the same size the read at the top of the routine
        // asks for.
        readback->request_read(pixel.x, pixel.y, 1, 1, 16, GL_RGBA_INTEGER, GL_UNSIGNED_INT);
        gl::program::bind(nullptr);
        gl::vao::bind(nullptr);
        texture_object::unbind_unit(0);
        bind_scene_target();
        // An off-screen scene target has the size of the viewport just set; the window may not, so
        // its viewport is put back.
        if (scene_target == nullptr) {
            glViewport(0, 0, Global.window_width, Global.window_height);
        }
    }
    return cursor_position_ + colour_pass_.camera_position;
}
