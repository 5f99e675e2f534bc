/*
 * Turns the program's settings into a pass description and moves its matrices, shadow and
 * reflection maps and blend state into GL. The usual order is setup_pass, then setup_matrices,
 * then upload_projection, after which each draw sends its own modelview. The helpers read
 * colour_pass_ whatever the mode, so it has to describe the pass being drawn. Two shared uniform
 * blocks, one for the scene and one for the model, are filled on the CPU and uploaded whole.
 */
#include "render/renderer.h"

#include "app/view_camera.h"
#include "cab/driver_cab.h"
#include "foundation/config.h"
#include "physics/vehicle_physics.h"
#include "render/gl_objects.h"
#include "render/matrix_stack_set.h"
#include "render/pass_setup.h"
#include "render/projection.h"
#include "simulation/world_state.h"
#include "vehicle/dynamic_object.h"

#include <epoxy/gl.h>
#include <glm/ext/matrix_transform.hpp>
#include <glm/mat3x3.hpp>
#include <glm/matrix.hpp>

namespace {

constexpr int shadow_map_unit = 8;
constexpr int environment_map_unit = 9;

// The cab shadow box is smaller while the driver sits in a cab.
bool cab_occupied(const TDynamicObject *vehicle) {
    return vehicle != nullptr && vehicle->Physics != nullptr && vehicle->Physics->OccupiedCab != 0;
}

} // namespace

// Collects camera, window, sun and shadow settings so that the calculation in gfx::setup_pass
// depends on its inputs and not on globals. The sun's direction must already have been copied for
// the frame.
void scene_renderer::setup_pass(render_pass &pass, int mode, float near_fraction, float range_multiplier,
                                bool ignore_debug_camera) {
    gfx::pass_inputs inputs;
    inputs.scene_ready = simulation::World.ready;
    inputs.main_camera = &Camera;
    inputs.debug_camera = &DebugCamera;
    inputs.debug_camera_on = DebugCameraFlag;
    inputs.field_of_view_deg = Global.field_of_view_deg;
    inputs.zoom = Global.zoom_factor;
    inputs.range_factor = Global.height_base;
    inputs.window_width = Global.window_width;
    inputs.window_height = Global.window_height;
    inputs.cab_occupied = cab_occupied(controlled_vehicle());
    inputs.sun_direction = sun_.direction;
    // The shadow range is the second of the three "shadowtune" floats.
    inputs.shadow_range_m = Global.shadow_ranges[1];
    inputs.shadow_map_size = shadow_map_size_px_;
    inputs.environment_face = env_face_;
    inputs.zero_to_one_clip = extensions_.clip_control;
    gfx::setup_pass(pass, mode, inputs, near_fraction, range_multiplier, ignore_debug_camera);
}

// Loads both matrices of colour_pass_ and leaves the modelview stack selected, as the drawing code
// expects.
void scene_renderer::setup_matrices() {
    OpenGLMatrices.mode(matrix_stack_set::projection);
    OpenGLMatrices.load(colour_pass_.projection);
    // Drawing is camera-relative: the translation is taken off the positions in
    // double precision before they reach the stack.
    OpenGLMatrices.mode(matrix_stack_set::modelview);
    OpenGLMatrices.load(glm::mat4(glm::mat3(colour_pass_.modelview)));
}

void scene_renderer::set_modelview() {
    const glm::mat4 &top = OpenGLMatrices.top();
    model_block_.modelview = top;
    // Normals need the inverse transpose to stay perpendicular under uneven scaling: a model
    // stretched by 2 along x has the x part of its normals multiplied by 0.5. The three columns
    // are padded to four floats, as the std140 layout stores a mat3.
    model_block_.modelviewnormal = glm::mat3x4(glm::transpose(glm::inverse(glm::mat3(top))));
    // The whole block is sent, so changes made earlier to future or the fog density reach the
    // shader with the next draw.
    model_ubo_->update(&model_block_, 0, sizeof(model_block_));
}

void scene_renderer::draw_geometry(gfx::geometry_handle handle) {
    set_modelview();
    geometry_.draw(handle);
}

void scene_renderer::draw_geometry(std::span<const gfx::geometry_handle> handles) {
    set_modelview();
    draw_chunks(handles);
}

// Binds a shadow map with the matrix that belongs to it. Null only empties the unit and leaves the
// old matrix in the block.
void scene_renderer::setup_shadow_map(texture_object *shadow_map, const render_pass &shadow_pass) {
    if (shadow_map == nullptr) {
        texture_object::unbind_unit(shadow_map_unit);
        return;
    }
    shadow_map->bind_to_unit(shadow_map_unit);
    // Read from right to left: from the viewer's space back to the world, into the light's view,
    // through its projection, then to texture coordinates. colour_pass_ must therefore hold the
    // viewer's pass, and shadow_pass the one the map was drawn with.
    scene_block_.lightview = gfx::shadow_map_bias(extensions_.clip_control) * shadow_pass.projection * shadow_pass.modelview * glm::inverse(colour_pass_.modelview);
    scene_ubo_->update(&scene_block_, 0, sizeof(scene_block_));
}

void scene_renderer::setup_env_map(const gl::cubemap *map) {
    if (map != nullptr) {
        map->bind(GL_TEXTURE0 + environment_map_unit);
    } else {
        glActiveTexture(GL_TEXTURE0 + environment_map_unit);
        glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    }
    // Unit 0 is made active again, and the remembered bindings are dropped because the calls above
    // changed GL state directly.
    glActiveTexture(GL_TEXTURE0);
    texture_object::forget_bound_units();
}

// Translucent drawing blends and leaves the depth buffer unwritten, so surfaces behind one another
// all stay visible. Call it after setup_pass, as the culling below depends on the pass's mode.
void scene_renderer::set_translucent(bool translucent) {
    if (translucent) {
        glEnable(GL_BLEND);
        glDepthMask(GL_FALSE);
    } else {
        glDisable(GL_BLEND);
        glDepthMask(GL_TRUE);
    }
    translucent_ = translucent;
    // The shadow passes draw back faces, which keeps surfaces from shadowing themselves.
    const int mode = colour_pass_.draw_mode;
    glCullFace(mode == rendermode::shadows || mode == rendermode::cabshadows ? GL_FRONT : GL_BACK);
}

// Dims the sun for some track surroundings. Other codes, 1 among them, keep the current factor, so
// a factor stays in force until another code or the next frame's light copy changes it.
void scene_renderer::apply_track_environment(int environment) {
    switch (environment) {
    case 0: sun_.factor = 1.0f; break;
    case 2: sun_.factor = 0.4f; break;
    case 3: sun_.factor = 0.2f; break;
    default: break;
    }
}

glm::mat4 scene_renderer::perspective_projection(float fov_rad, float aspect, float near_m, float far_m) const {
    return gfx::perspective_projection(fov_rad, aspect, near_m, far_m, extensions_.clip_control);
}

glm::mat4 scene_renderer::ortho_projection(float left, float right, float bottom, float top, float near_m,
                                           float far_m) const {
    return gfx::ortho_projection(left, right, bottom, top, near_m, far_m, extensions_.clip_control);
}

glm::mat4 scene_renderer::perspective_frustum(float fov_rad, float aspect, float near_m, float far_m) const {
    return gfx::perspective_frustum(fov_rad, aspect, near_m, far_m);
}

glm::mat4 scene_renderer::ortho_frustum(float left, float right, float bottom, float top, float near_m,
                                        float far_m) const {
    return gfx::ortho_frustum(left, right, bottom, top, near_m, far_m);
}

// Null when no cab is driven, so callers have to check before using the vehicle.
const TDynamicObject *scene_renderer::controlled_vehicle() const {
    return simulation::World.driven_cab != nullptr ? simulation::World.driven_cab->vehicle : nullptr;
}

// Sends the projection on top of the stack with the rest of the scene block, then selects the
// modelview stack again so that later transforms do not land on the projection.
void scene_renderer::upload_projection() {
    OpenGLMatrices.mode(matrix_stack_set::projection);
    scene_block_.projection = OpenGLMatrices.top();
    OpenGLMatrices.mode(matrix_stack_set::modelview);
    scene_ubo_->update(&scene_block_, 0, sizeof(scene_block_));
}
