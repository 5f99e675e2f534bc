/*
 * Gathers camera, sun, fog and weather values, has the light block filled from them and the
 * vehicle lamps, and uploads the result for the shaders.
 */
#include "render/renderer.h"

#include "foundation/config.h"
#include "render/debug_marker.h"
#include "render/gl_objects.h"
#include "render/light_rules.h"
#include "render/matrix_stack_set.h"
#include "vehicle/vehicle_light_list.h"

void scene_renderer::Update_Lights(vehicle_light_list &lights) {
    gfx::debug_marker(extensions_.string_marker, "Update_Lights");
    gfx::light_inputs inputs;
    inputs.camera = colour_pass_.camera_position;
    // Taken from the top of the stack, so the camera's view must be there without any model
    // transform on it.
    inputs.view = OpenGLMatrices.top();
    inputs.ambient_level = Global.daylight;
    inputs.sun = sun_;
    inputs.fog_colour = Global.fog_colour;
    inputs.fog_end_m = Global.fog_end_m;
    inputs.overcast = Global.overcast;
    // The previous fog range goes in and the new one replaces it, so the value carries over from
    // call to call.
    const gfx::light_result result = gfx::fill_light_block(light_block_, lights.data, lamp_slots_, inputs, fog_range_m_);
    fog_range_m_ = result.fog_range_m;
    fog_density_ = result.fog_density;
    model_block_.fog_density = fog_density_;
    // Without the buffers the blocks are still filled, just not sent.
    if (model_ubo_ != nullptr) {
        model_ubo_->update(&model_block_, 0, sizeof(model_block_));
        light_ubo_->update(&light_block_, 0, sizeof(light_block_));
    }
}
