/*
 * Draws the sections' map lines into an off-screen texture and shows it as an image in a UI
 * window. Each open frame, render() makes the GL objects if there are none, handles the window's
 * buttons, turns follow_inputs() into a matrix through framing_, and hands that to draw(), which
 * culls sections into section_list_ and renders them. program_ doubles as the mark that set-up has
 * succeeded, so a failed set_up() must be followed by release(). draw() runs in the middle of
 * building the UI and puts back the GL state it changes for the renderer's next frame.
 */
#include "render/map_view.h"

#include "app/view_camera.h"
#include "cab/driver_cab.h"
#include "foundation/config.h"
#include "foundation/log.h"
#include "model/texture_object.h"
#include "render/gl_objects.h"
#include "render/gl_shader.h"
#include "render/renderer.h"
#include "render/uniform_blocks.h"
#include "scene/region_grid.h"
#include "simulation/world_state.h"
#include "vehicle/dynamic_object.h"

#include <epoxy/gl.h>
#include <imgui.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

namespace {

// The store becomes colour attachment 0 and the one draw buffer; false, with the
// line logged, when the driver cannot draw into it.
template <typename Store>
bool attach_colour(gl::framebuffer_object &framebuffer, const Store &store, const char *incomplete) {
    framebuffer.attach(store, GL_COLOR_ATTACHMENT0);
    framebuffer.setup_drawing(1);
    if (framebuffer.is_complete()) {
        return true;
    }
    write_error_log(incomplete);
    return false;
}

} // namespace

// Defined here rather than in the header because the owned GL types are only forward-declared
// there, and deleting them needs their full definitions.
map_view::~map_view() { release(); }

bool map_view::toggle() {
    open_ = !open_;
    return open_;
}

// Also runs on a half-built set after a failed set_up(), so any member may still be null here.
// Afterwards program_ is null, which makes the next render while open build everything again.
void map_view::release() {
    // The colour texture is a record: its GL object goes by hand.
    if (colour_texture_) {
        colour_texture_->release();
    }
    section_list_.clear();
    uniform_buffer_.reset();
    colour_texture_.reset();
    multisample_framebuffer_.reset();
    multisample_renderbuffer_.reset();
    framebuffer_.reset();
    program_.reset();
}

// On failure this returns with whatever was already made still in place, often including program_.
// The caller has to call release() before anything tests program_ again.
bool map_view::set_up() {
    write_log("initializing map gfx...");
    try {
        program_ = GfxRenderer.make_program("map.vert", "map.frag");
    } catch (const gl::shader_exception &error) {
        write_error_log(std::string("invalid shader: ") + error.what());
        return false;
    }
    colour_texture_ = std::make_unique<texture_object>();
    colour_texture_->make_render_target(GL_RGB8, GL_RGB, buffer_size, buffer_size, 1);
    framebuffer_ = std::make_unique<gl::framebuffer_object>();
    if (!attach_colour(*framebuffer_, *colour_texture_, "map framebuffer incomplete")) {
        return false;
    }
    // As the renderer's own targets: no more samples than the driver takes.
    GLint max_samples = 1;
    glGetIntegerv(GL_MAX_SAMPLES, &max_samples);
    // The setting is a power of two: 3 asks for 8 samples, and a driver limit of 4 lowers the
    // exponent to 2. The clamp to 30 keeps the shift inside a positive int. Exponent 0 means no
    // multisample pair, and draw() then renders straight into the texture's framebuffer.
    int exponent = std::clamp(Global.multisampling, 0, 30);
    while (exponent > 0 && (1 << exponent) > max_samples) {
        --exponent;
    }
    if (exponent != 0) {
        multisample_renderbuffer_ = std::make_unique<gl::renderbuffer_object>();
        // Same format and size as the colour texture, so whatever viewport draw() uses can be
        // resolved into it.
        multisample_renderbuffer_->alloc(GL_RGB8, buffer_size, buffer_size, 1 << exponent);
        multisample_framebuffer_ = std::make_unique<gl::framebuffer_object>();
        if (!attach_colour(*multisample_framebuffer_, *multisample_renderbuffer_,
                           "map multisampling framebuffer incomplete")) {
            return false;
        }
    }
    gl::framebuffer_object::unbind();
    gl::renderbuffer_object::bind(0);
    uniform_buffer_ = std::make_unique<gl::ubo>(sizeof(gl::scene_block), 0, GL_STREAM_DRAW);
    write_log("map init ok");
    return true;
}

map::follow_inputs map_view::follow_inputs() {
    map::follow_inputs inputs;
    inputs.mode = follow_mode;
    const TDriverCab *cab = simulation::World.driven_cab;
    // With no driven cab, or a cab without a vehicle, inputs.vehicle keeps its default and the
    // camera pose is still filled in.
    if (const TDynamicObject *vehicle = cab != nullptr ? cab->vehicle : nullptr) {
        inputs.vehicle = map::vehicle_pose{vehicle->Position, vehicle->Direction, vehicle->Orientation == 0};
    }
    inputs.camera = map::camera_pose{Camera.position, Camera.angle.y, FreeFlyModeFlag};
    return inputs;
}

void map_view::render(scene::region_grid *grid) {
    if (!open_) {
        return;
    }
    if (!program_) {
        if (!set_up()) {
            // A leftover program_ would make the next render skip set_up() and dereference
            // framebuffers that were not made. The unbind is repeated because an early return from
            // set_up() skips its own.
            release();
            gl::framebuffer_object::unbind();
            open_ = false;
            return;
        }
    }

    ImGui::SetNextWindowSizeConstraints(ImVec2(200.0f, 200.0f), ImVec2(buffer_size, buffer_size));
    // The window's close button writes false into open_; the rest of this frame still runs and the
    // next render returns at the top. Begin gives false for a collapsed or fully clipped window,
    // which saves the drawing.
    if (ImGui::Begin("Map", &open_, ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse)) {
        if (ImGui::Button("-")) {
            framing_.zoom_out();
        }
        ImGui::SameLine();
        if (ImGui::Button("+")) {
            framing_.zoom_in();
        }
        ImGui::SameLine();
        ImGui::RadioButton("manual", &follow_mode, map::manual);
        ImGui::SameLine();
        ImGui::RadioButton("cam", &follow_mode, map::cam);
        ImGui::SameLine();
        ImGui::RadioButton("vehicle", &follow_mode, map::vehicle);

        // Taken after the buttons, so a zoom or mode change shows in this frame. The drag below
        // comes after the drawing and shows in the next one.
        const glm::mat4 matrix = framing_.matrix(follow_inputs());
        // The free space, held to the buffer: the viewport cannot outgrow it.
        const ImVec2 space = ImGui::GetContentRegionAvail();
        // Free space of 1500 becomes 1024 and 0 becomes 1, so neither the viewport nor the image
        // gets an empty side.
        const int width = static_cast<int>(std::clamp(space.x, 1.0f, static_cast<float>(buffer_size)));
        const int height = static_cast<int>(std::clamp(space.y, 1.0f, static_cast<float>(buffer_size)));
        // The map is rendered at once, whereas the image below is only recorded and samples the
        // texture when the UI itself is drawn; the texture must live until then.
        draw(grid, matrix, width, height);

        // Only a width x height part of the square texture was drawn. For 512 x 256 the image must
        // sample half of it one way and a quarter the other.
        const map::image_coordinates uv = map::image_uv(width, height, buffer_size);
        const auto texture = static_cast<std::uintptr_t>(colour_texture_->gl_name);
        // Zero padding keeps the button exactly the size of the image, so mouse pixels and map
        // pixels have one scale. The hover test below refers to the last item submitted and so
        // must come straight after this call.
        ImGui::ImageButton(reinterpret_cast<ImTextureID>(texture),
                           ImVec2(static_cast<float>(width), static_cast<float>(height)), ImVec2(uv.uv0.x, uv.uv0.y),
                           ImVec2(uv.uv1.x, uv.uv1.y), 0);
        if (follow_mode == map::manual && ImGui::IsItemHovered() && ImGui::IsMouseDragging(ImGuiMouseButton_Left)) {
            const ImVec2 delta = ImGui::GetMouseDragDelta(ImGuiMouseButton_Left);
            // The delta counts from the click or the last reset. Without the reset, a drag
            // reaching 5 and then 8 pixels would move the map by 13.
            ImGui::ResetMouseDragDelta(ImGuiMouseButton_Left);
            framing_.drag(follow_mode, glm::vec2(delta.x, delta.y),
                          glm::vec2(static_cast<float>(width), static_cast<float>(height)));
        }
    }
    // ImGui requires End for each Begin, even one that returned false.
    ImGui::End();
}

// The renderer draws its next frame with its own state: the depth test, clear
// colour and viewport the map changes are put back.
void map_view::draw(scene::region_grid *grid, const glm::mat4 &matrix, int width, int height) {
    // The matrix already takes world positions to clip space, hence the identity as model-view.
    frustum_.calculate(matrix, glm::mat4(1.0f));
    // Cleared before the grid test, so a null grid or a stopped scenario draws an empty map and
    // not the last frame's handles.
    section_list_.clear();
    if (grid != nullptr && simulation::World.ready) {
        for (int index = 0; index < scene::region_grid::section_count * scene::region_grid::section_count; ++index) {
            const scene::region_section *section = grid->section_at(index);
            if (section == nullptr || !section->map_lines) {
                continue;
            }
            const glm::dvec3 &centre = section->area.centre;
            if (frustum_.sphere_inside(static_cast<float>(centre.x), static_cast<float>(centre.y),
                                       static_cast<float>(centre.z), section->area.radius) > 0.0f) {
                section_list_.push_back(section->map_lines);
            }
        }
    }

    gl::scene_block block;
    block.projection = matrix;
    uniform_buffer_->update(&block, 0, sizeof(block));
    uniform_buffer_->bind_uniform();

    // Queried before the first change below; the restoring at the end depends on these values.
    const GLboolean depth_test = glIsEnabled(GL_DEPTH_TEST);
    std::array<GLfloat, 4> clear_colour{};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear_colour.data());
    std::array<GLint, 4> viewport{};
    glGetIntegerv(GL_VIEWPORT, viewport.data());

    // The targets have a colour attachment and no depth, so lines simply paint over each other in
    // list order.
    glDisable(GL_DEPTH_TEST);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    gl::framebuffer_object &target = multisample_framebuffer_ ? *multisample_framebuffer_ : *framebuffer_;
    target.clear(GL_COLOR_BUFFER_BIT);
    target.bind();
    gl::program::bind(program_.get());
    // Core contexts may refuse lines wider than 1.
    glLineWidth(GfxRenderer.wide_lines() ? 1.5f : 1.0f);
    glViewport(0, 0, width, height);
    GfxRenderer.draw_chunks(section_list_);
    // The UI can sample only the texture behind framebuffer_, so the multisampled picture is
    // resolved into it, limited to the part the viewport covered.
    if (multisample_framebuffer_) {
        framebuffer_->blit_from(multisample_framebuffer_.get(), width, height, GL_COLOR_BUFFER_BIT,
                                GL_COLOR_ATTACHMENT0);
    }
    gl::framebuffer_object::unbind();
    gl::program::bind(nullptr);

    glLineWidth(1.0f);
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    glClearColor(clear_colour[0], clear_colour[1], clear_colour[2], clear_colour[3]);
    if (depth_test == GL_TRUE) {
        glEnable(GL_DEPTH_TEST);
    }
}
