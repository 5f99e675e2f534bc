/*
 * Draws a frame of the world and interface, times it and writes the timing and statistics texts.
 * run_pass sets up colour_pass_ for a mode and hands over to that mode's routine; the colour pass
 * calls it again for the shadow maps and cube map faces before it draws the scene. These nested
 * passes share colour_pass_ and the matrix stack, so the colour pass must be set up afresh after
 * them. The scene reaches the window through an off-screen target, a resolve or motion blur, and
 * tone mapping, or directly when the pipeline is skipped. Picks and slower upkeep run separately,
 * from update_state.
 */
#include "render/renderer.h"

#include "app/view_camera.h"
#include "foundation/config.h"
#include "foundation/timer.h"
#include "model/texture_cache.h"
#include "render/debug_marker.h"
#include "render/frame_rules.h"
#include "render/frame_texts.h"
#include "render/gl_objects.h"
#include "render/gl_shader.h"
#include "render/matrix_stack_set.h"
#include "render/postfx.h"
#include "simulation/simulation_time.h"
#include "simulation/weather_environment.h"
#include "simulation/world_state.h"
#include "vehicle/dynamic_object.h"

#include <epoxy/gl.h>
#include <GLFW/glfw3.h>
#include <glm/ext/matrix_transform.hpp>
#include <glm/matrix.hpp>

#include <array>
#include <string>

namespace {

// Viewport of the pick passes. The picking code places the cursor with gfx::pick_target_size, so
// the two must agree or a click would read the wrong pixel.
constexpr int pick_target_size = 1024;
// Viewport for one cube map face. It has to match the size the cube map is created with, or a face
// is only partly filled.
constexpr int environment_map_size = 1024;

// Returns a reference into the shared timer table, so start and stop act on the timer itself and
// not on a copy.
frame_timer::section_timer &stopwatch(std::size_t which) {
    return frame_timer::render_pass_timers[which];
}

// A stopwatch as the texts show it.
float shown(const frame_timer::section_timer &timer) {
    return timer.average_ms / 20.0f;
}

} // namespace

// Times and draws one colour pass, then builds the texts from what the pass left behind. It
// returns true in every case, including before the world is ready.
bool scene_renderer::render_frame() {
    auto &frame = stopwatch(frame_timer::stopwatch::frame);
    // Stopping and restarting in one go makes this timer span the whole gap between two calls, so
    // it includes the swap and the simulation as well as the drawing.
    frame.stop();
    frame.start();
    stopwatch(frame_timer::stopwatch::cpu).start();

    const bool desktop = !Global.use_gles;
    bool timing_gpu = false;
    if (desktop) {
        // The query object is made on the first desktop frame and reused from then on. Later
        // frames start a new measurement only once the previous result has arrived, since asking
        // for it earlier would make the CPU wait for the GPU. Frames in between go untimed, and
        // gpu_time_ns_ keeps its last value.
        if (gpu_timer_query_ == 0) {
            glGenQueries(1, &gpu_timer_query_);
            glBeginQuery(GL_TIME_ELAPSED, gpu_timer_query_);
            timing_gpu = true;
        } else {
            GLint available = 0;
            glGetQueryObjectiv(gpu_timer_query_, GL_QUERY_RESULT_AVAILABLE, &available);
            if (available != 0) {
                GLuint64 elapsed = 0;
                glGetQueryObjectui64v(gpu_timer_query_, GL_QUERY_RESULT, &elapsed);
                gpu_time_ns_ = elapsed;
                glBeginQuery(GL_TIME_ELAPSED, gpu_timer_query_);
                timing_gpu = true;
            }
        }
    }

    // Must come before the pass: the pass setup takes the sun's direction from this copy to place
    // the shadow view, and Update_Lights reads it too.
    if (simulation::World.ready) {
        copy_world_light();
    }

    // Cleared before drawing so that the statistics text below covers this frame alone.
    counters_ = {};
    run_pass(rendermode::color);

    stopwatch(frame_timer::stopwatch::cpu).stop();
    cells_drawn_ = visible_cells_.size();
    gfx::write_timings_text(timings_text_,
                            {shown(frame_timer::frame_total_timer), shown(stopwatch(frame_timer::stopwatch::ui)),
                             shown(stopwatch(frame_timer::stopwatch::swap)),
                             shown(stopwatch(frame_timer::stopwatch::cpu)), cells_drawn_});
    if (desktop) {
        if (timing_gpu) {
            glEndQuery(GL_TIME_ELAPSED);
        }
        // Zero means no result has come back yet. Otherwise the time belongs to an earlier frame,
        // not to the one just drawn.
        if (gpu_time_ns_ != 0) {
            gfx::append_gpu_time(timings_text_, gpu_time_ns_);
        }
    }
    gfx::write_statistics_text(statistics_text_, counters_);
    if (DebugModeFlag) {
        timings_text_ += textures_->memory_summary();
    }
    ++frame_counter_;
    return true;
}

// Whatever the mode, the setup is written into colour_pass_, which the matrix and culling helpers
// read. A caller that nests a pass therefore loses its own setup and has to call setup_pass again,
// and a pass whose matrices are needed later has to copy them out. The switch follows the draw
// mode found in the pass after setup, not the argument.
void scene_renderer::run_pass(int mode) {
    setup_pass(colour_pass_, mode, 0.0f, 1.0f, false);
    switch (colour_pass_.draw_mode) {
    case rendermode::color: run_colour_pass(mode); break;
    case rendermode::shadows: run_shadow_pass(); break;
    case rendermode::cabshadows: run_cab_shadow_pass(); break;
    case rendermode::reflections: run_reflection_pass(); break;
    case rendermode::pickcontrols:
        if (simulation::World.ready && simulation::World.driven_cab != nullptr) {
            run_pick_pass(true);
        }
        break;
    case rendermode::pickscenery:
        if (simulation::World.ready) {
            run_pick_pass(false);
        }
        break;
    default: break;
    }
}

// The colour pass: the shadow maps and the cube map first, since the scene
// samples them; the interface last, over everything.
void scene_renderer::run_colour_pass(int mode) {
    const bool markers = extensions_.string_marker;
    const bool desktop = !Global.use_gles;
    gfx::debug_marker(markers, "rendermode::color");
    // Without a world there is only a plain green window with the interface over it; no target,
    // matrix or uniform is touched.
    if (!simulation::World.ready) {
        gl::framebuffer_object::unbind();
        glClearColor(0.0f, 0.5f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        draw_interface();
        return;
    }
    // Set before upload_projection, which sends the whole scene block and so carries the time
    // along.
    scene_block_.time = static_cast<float>(frame_timer::simulation_time());
    upload_projection();
    scene_ubo_->bind_uniform();
    if (desktop) {
        glPolygonMode(GL_FRONT_AND_BACK, Global.wireframe ? GL_LINE : GL_FILL);
    }
    // The shadow and cube maps may be drawn into next. A texture that is bound for sampling while
    // it is a render target gives undefined results, so both units are emptied first.
    setup_shadow_map(nullptr, colour_pass_);
    setup_env_map(nullptr);

    const bool free_camera = FreeFlyModeFlag;
    if (Global.shadow_maps_enabled) {
        gfx::debug_marker(markers, "render shadowmap start");
        auto &shadow_time = stopwatch(frame_timer::stopwatch::shadows);
        shadow_time.start();
        run_pass(rendermode::shadows);
        // With a free camera no cab is drawn, so its shadow map is not needed.
        if (!free_camera) {
            run_pass(rendermode::cabshadows);
        }
        // The shadow passes left the light's camera in colour_pass_; this brings the viewer's back
        // before anything else reads it.
        setup_pass(colour_pass_, mode, 0.0f, 1.0f, false);
        shadow_time.stop();
        gfx::debug_marker(markers, "render shadowmap end");
    }
    if (Global.env_maps_enabled && targets_.env_cubemap != nullptr) {
        // True means the face passes ran and overwrote colour_pass_. On the other frames the map
        // from an earlier refresh is bound as it is.
        if (refresh_environment_map()) {
            setup_pass(colour_pass_, mode, 0.0f, 1.0f, false);
        }
        setup_env_map(targets_.env_cubemap.get());
    }

    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    // Needed before the clears below, because glClear leaves the depth buffer alone while depth
    // writes are masked. It also returns face culling to back faces after the shadow passes, which
    // works only because colour_pass_ holds the colour mode again by now.
    set_translucent(false);
    if (!Global.skip_pipeline) {
        targets_.main_framebuffer->bind();
        // The second colour output holds the velocities, which only the motion blur reads.
        targets_.main_framebuffer->setup_drawing(targets_.motionblur != nullptr ? 2 : 1);
        glViewport(0, 0, targets_.width, targets_.height);
        targets_.main_framebuffer->clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    } else {
        // Here the scene is written straight to the window, so the sRGB encoding must be on while
        // it is drawn. With the pipeline it is switched on only for the final tone mapping.
        if (desktop && !Global.shader_gamma) {
            glEnable(GL_FRAMEBUFFER_SRGB);
        }
        gl::framebuffer_object::unbind();
        glViewport(0, 0, Global.window_width, Global.window_height);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    glEnable(GL_DEPTH_TEST);
    // The nested passes loaded their own matrices on the shared stack. This call also leaves the
    // modelview stack selected, which the view read below depends on.
    setup_matrices();
    set_translucent(true);

    // The scene seen from where the driven vehicle was a frame ago: the motion
    // blur's velocities of everything but the cab, which moves with the eye.
    const TDynamicObject *cab_vehicle = free_camera ? nullptr : controlled_vehicle();
    glm::mat4 cab_motion(1.0f);
    if (!free_camera) {
        const glm::mat4 view = OpenGLMatrices.top();
        const glm::vec3 moved = cab_vehicle != nullptr ? glm::vec3(cab_vehicle->FrameDisplacement()) : glm::vec3(0.0f);
        // Takes a view-space point back to camera-relative world axes, shifts it by minus the
        // vehicle's movement and returns it to view space. With an unrotated view and a movement
        // of (0, 0, 2), the result is a shift of (0, 0, -2). A free camera, or no driven vehicle,
        // gives no shift.
        cab_motion = glm::translate(view, -moved) * glm::inverse(view);
    }
    // The sky gets no shift from the vehicle's movement. The value reaches the GPU with the next
    // upload of the model block.
    model_block_.future = glm::mat4(1.0f);

    gfx::debug_marker(markers, "render environment");
    upload_projection();
    Render(&Environment);
    set_translucent(false);

    const bool shadows = Global.shadow_maps_enabled;
    // In dry weather the cab goes first, so its depth rejects the scenery it covers. Above an
    // overcast of 1.0 it is held back until the precipitation has been drawn.
    if (!free_camera && Global.overcast <= 1.0f) {
        gfx::debug_marker(markers, "render cab opaque");
        if (shadows) {
            setup_shadow_map(targets_.cabshadow_depth.get(), cabshadow_pass_);
        }
        Render_cab(cab_vehicle, false);
    }

    gfx::debug_marker(markers, "render opaque region");
    model_block_.future = cab_motion;
    // The cab and the region have separate shadow maps, each with its own light matrix, so the
    // right pair must be set before each group is drawn.
    if (shadows) {
        setup_shadow_map(targets_.shadow_depth.get(), shadow_pass_);
    }
    Render(simulation::World.region);

    gfx::debug_marker(markers, "render translucent region");
    // Translucent surfaces follow all opaque region geometry: they are tested against its depth
    // but write none of their own.
    set_translucent(true);
    Render_Alpha(simulation::World.region);
    Render_precipitation();

    if (!free_camera) {
        gfx::debug_marker(markers, "render translucent cab");
        // The cab travels with the eye, so the shift used for the region must be cleared before
        // any part of it is drawn here.
        model_block_.future = glm::mat4(1.0f);
        if (shadows) {
            setup_shadow_map(targets_.cabshadow_depth.get(), cabshadow_pass_);
        }
        // Under precipitation the opaque cab comes after it, so drops never show through the cab.
        if (Global.overcast > 1.0f) {
            set_translucent(false);
            Render_cab(cab_vehicle, false);
            set_translucent(true);
        }
        Render_cab(cab_vehicle, true);
    }

    setup_shadow_map(nullptr, colour_pass_);
    setup_env_map(nullptr);
    if (desktop) {
        // Wireframe is for the scene only; left on, it would turn the full-screen passes and the
        // interface into outlines.
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    }

    if (!Global.skip_pipeline) {
        if (targets_.motionblur != nullptr) {
            // Colour and velocity are copied separately because a framebuffer blit reads from one
            // colour attachment at a time.
            targets_.motionblur_framebuffer->clear(GL_COLOR_BUFFER_BIT);
            targets_.main_framebuffer->blit_to(targets_.motionblur_framebuffer.get(), targets_.width, targets_.height,
                                               GL_COLOR_BUFFER_BIT, GL_COLOR_ATTACHMENT0);
            targets_.main_framebuffer->blit_to(targets_.motionblur_framebuffer.get(), targets_.width, targets_.height,
                                               GL_COLOR_BUFFER_BIT, GL_COLOR_ATTACHMENT1);
            // Frame rate times shutter time gives the share of one frame's movement to blur over:
            // 50 frames a second with a shutter of 0.01 s gives 0.5. It has to be uploaded here,
            // since no draw call follows that would send the block before the effect runs.
            model_block_.param[0].x = average_fps() * Global.motion_blur_shutter_s;
            model_ubo_->update(&model_block_, 0, sizeof(model_block_));
            const std::array<texture_object *, 2> sources{targets_.motionblur_colour.get(),
                                                          targets_.motionblur_velocity.get()};
            targets_.motionblur->apply(sources, targets_.resolve_framebuffer.get());
        } else {
            targets_.resolve_framebuffer->clear(GL_COLOR_BUFFER_BIT);
            targets_.main_framebuffer->blit_to(targets_.resolve_framebuffer.get(), targets_.width, targets_.height,
                                               GL_COLOR_BUFFER_BIT, GL_COLOR_ATTACHMENT0);
        }
        // Only the tone mapping writes to the window, so the encoding is switched on after the
        // intermediate copies and off again before the interface.
        if (desktop && !Global.shader_gamma) {
            glEnable(GL_FRAMEBUFFER_SRGB);
        }
        // The scene was drawn at the target's size, which can differ from the window's.
        glViewport(0, 0, Global.window_width, Global.window_height);
        const std::array<texture_object *, 1> resolved{targets_.resolve_colour.get()};
        targets_.tonemapping->apply(resolved, nullptr);
        texture_object::forget_bound_units();
    }
    if (desktop && !Global.shader_gamma) {
        glDisable(GL_FRAMEBUFFER_SRGB);
    }

    gfx::debug_marker(markers, "uilayer render");
    draw_interface();
    // The interface is drawn by a callback that may bind uniform buffers of its own. The pick
    // passes run outside this routine and do not bind the scene block themselves, so it is put
    // back here.
    scene_ubo_->bind_uniform();
    gfx::debug_marker(markers, "rendermode::color end");
}

void scene_renderer::run_shadow_pass() {
    if (!simulation::World.ready) {
        return;
    }
    gfx::debug_marker(extensions_.string_marker, "rendermode::shadows");
    draw_shadow_map(*targets_.shadow_framebuffer, false);
    // Keeps the light's projection and view, which setup_shadow_map needs while the region is
    // drawn, before the next setup overwrites colour_pass_. The reflection passes use this copy
    // too.
    shadow_pass_ = colour_pass_;
    gfx::debug_marker(extensions_.string_marker, "rendermodeshadows ::end");
}

void scene_renderer::run_cab_shadow_pass() {
    gfx::debug_marker(extensions_.string_marker, "rendermode::cabshadows");
    draw_shadow_map(*targets_.cabshadow_framebuffer, true);
    cabshadow_pass_ = colour_pass_;
    gfx::debug_marker(extensions_.string_marker, "rendermode::cabshadows end");
}

// Depth only, pushed back a little so lit surfaces do not shadow themselves.
void scene_renderer::draw_shadow_map(gl::framebuffer_object &target, bool cab) {
    glPolygonOffset(1.0f, 1.0f);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glEnable(GL_DEPTH_TEST);
    glViewport(0, 0, shadow_map_size_px_, shadow_map_size_px_);
    target.bind();
    target.clear(GL_DEPTH_BUFFER_BIT);
    // Loads the light's matrices, since colour_pass_ is set up for the shadow mode at this point.
    setup_matrices();
    set_translucent(false);
    upload_projection();
    if (cab) {
        const TDynamicObject *vehicle = controlled_vehicle();
        // Both halves of the cab are drawn with depth writes on, so its translucent parts go into
        // the map as well.
        Render_cab(vehicle, false);
        Render_cab(vehicle, true);
    } else {
        Render(simulation::World.region);
    }
    // Left enabled, the offset would also shift the depth of the scene drawn afterwards.
    glDisable(GL_POLYGON_OFFSET_FILL);
    gl::framebuffer_object::unbind();
}

// Draws one cube map face. It sets neither the viewport nor the attachment:
// refresh_environment_map has to have done both for the current env_face_.
void scene_renderer::run_reflection_pass() {
    if (!simulation::World.ready) {
        return;
    }
    gfx::debug_marker(extensions_.string_marker, "rendermode::reflections");
    glEnable(GL_DEPTH_TEST);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    targets_.env_framebuffer->clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    targets_.env_framebuffer->bind();
    // The face being drawn is never sampled while it is drawn.
    setup_env_map(targets_.black_cubemap.get());
    setup_matrices();
    // The sky is drawn without shadows; the region's map is bound only once the sky is done.
    setup_shadow_map(nullptr, colour_pass_);
    set_translucent(true);
    upload_projection();
    Render(&Environment);
    set_translucent(false);
    setup_shadow_map(targets_.shadow_depth.get(), shadow_pass_);
    upload_projection();
    Render(simulation::World.region);
    gl::framebuffer_object::unbind();
    gfx::debug_marker(extensions_.string_marker, "rendermode::reflections end");
}

// The pick target's clear colour is the black the colour pass left, which
// decodes to nothing picked.
void scene_renderer::run_pick_pass(bool controls) {
    if (controls) {
        gfx::debug_marker(extensions_.string_marker, "rendermode::pickcontrols");
    }
    glEnable(GL_DEPTH_TEST);
    glViewport(0, 0, pick_target_size, pick_target_size);
    targets_.pick_framebuffer->bind();
    targets_.pick_framebuffer->clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    setup_matrices();
    set_translucent(false);
    upload_projection();
    // A drawn pick colour stands for a position in the list, so the list must start empty with
    // each pass and stay unchanged until the read is answered.
    if (controls) {
        pick_controls_.clear();
        Render_cab(controlled_vehicle(), false);
    } else {
        pick_nodes_.clear();
        Render(simulation::World.region);
    }
    gl::framebuffer_object::unbind();
    if (controls) {
        gfx::debug_marker(extensions_.string_marker, "rendermode::pickcontrols end");
    }
}

// Redraws the cube map when the simulated minute or the camera position calls for it. It returns
// false if nothing was due, and true if colour_pass_ may have been overwritten and the caller must
// set it up again.
bool scene_renderer::refresh_environment_map() {
    const int stamp = gfx::minute_stamp(simulation::Time.data.day, simulation::Time.data.hour, simulation::Time.data.minute);
    if (!env_refresh_.due(stamp, colour_pass_.camera_position)) {
        return false;
    }
    // Recorded before the faces are drawn, because each face pass replaces the camera position in
    // colour_pass_.
    env_refresh_.refreshed(stamp, colour_pass_.camera_position);
    glViewport(0, 0, environment_map_size, environment_map_size);
    int drawn = 0;
    // The face index is a member because setup_pass hands it on to choose the viewing direction of
    // the face.
    for (env_face_ = 0; env_face_ < 6; ++env_face_) {
        targets_.env_framebuffer->attach(*targets_.env_cubemap, env_face_, GL_COLOR_ATTACHMENT0);
        if (targets_.env_framebuffer->is_complete()) {
            run_pass(rendermode::reflections);
            ++drawn;
        }
    }
    // A map no face could be drawn into is left as it was: GL ES refuses
    // mipmaps of a format it cannot render to.
    if (drawn > 0) {
        targets_.env_cubemap->generate_mipmaps();
    }
    // The cube map is sampled in the colour pass that follows, so it must not stay attached as a
    // render target.
    targets_.env_framebuffer->detach(GL_COLOR_ATTACHMENT0);
    return true;
}

// Timed apart from the drawing, because the swap can wait for the display. Without a window only
// the timer runs.
void scene_renderer::present_frame() {
    auto &swap = stopwatch(frame_timer::stopwatch::swap);
    swap.start();
    if (window_ != nullptr) {
        glfwSwapBuffers(window_);
    }
    swap.stop();
}

// Picks are answered on every call, so a click does not wait for the slower upkeep further down.
void scene_renderer::update_state(double dt) {
    answer_control_picks();
    answer_node_picks();
    // Sets the pace for the rest: while it returns false, the resource sweep, the hover picks and
    // the error check are skipped.
    if (!draw_range_.update(dt, stopwatch(frame_timer::stopwatch::frame).average_ms,
                            stopwatch(frame_timer::stopwatch::cpu).average_ms, Global.window_height,
                            Global.height_base)) {
        return;
    }
    if (Global.resource_sweep && simulation::World.ready) {
        geometry_.update();
        textures_->release_unused();
    }
    // Once a second the picks follow the cursor, for the interface's hover texts.
    if (Global.cursor_usable) {
        if (!FreeFlyModeFlag) {
            // The empty callback is enough: a waiting request makes the pick pass run, and the
            // answer is kept in picked_control_.
            queue_control_pick([](const TSubModel *) {});
        }
        // Node picks redraw the region, so they are queued only in debug mode with a free camera.
        if (DebugModeFlag && FreeFlyModeFlag) {
            queue_node_pick([](scene::basic_node *) {});
        }
    }
    // glGetError hands out one recorded error and clears it. The text stays until another error
    // replaces it.
    if (const GLenum error = glGetError(); error != GL_NO_ERROR) {
        Global.last_gl_error = gfx::gl_error_text(error);
    }
}

void scene_renderer::draw_interface() const {
    if (draw_interface_ != nullptr) {
        draw_interface_();
    }
}

void scene_renderer::copy_world_light() {
    // The factor comes along holding the sun's elevation; the environment draw sets it to 1.
    sun_ = Global.sun_light;
    // Applied to the copy, leaving Global.sun_light as it is. Shadows and lighting both read this
    // copy, so they agree on the direction.
    sun_.direction = gfx::quantise_sun_direction(sun_.direction);
}

std::unique_ptr<gl::program> scene_renderer::make_program(const std::string &vertex_shader,
                                                          const std::string &fragment_shader) {
    // Both shaders are locals that end with this call, so the program must be finished with the
    // references once it is constructed.
    const gl::shader vertex(vertex_shader);
    const gl::shader fragment(fragment_shader);
    return std::make_unique<gl::program>(std::vector<std::reference_wrapper<const gl::shader>>{vertex, fragment});
}
