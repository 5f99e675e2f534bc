#pragma once

#include "app/view_camera.h"
#include "foundation/config.h"
#include "model/anim_model.h"
#include "render/draw_rules.h"
#include "render/draw_state.h"
#include "render/material_skins.h"
#include "render/matrix_stack_set.h"
#include "render/render_pass.h"
#include "vehicle/dynamic_object.h"

#include <glm/vec3.hpp>

#include <algorithm>

// What the opaque and the translucent scene drawing share.
namespace gfx::scene_draw {

constexpr double degrees_to_radians = 0.017453292519943295;

// The shadows pass measures from the main camera, every other pass from its own.
inline glm::dvec3 range_reference(const render_pass &pass) {
    return pass.draw_mode == rendermode::shadows ? Camera.position : pass.camera_position;
}

inline double squared_distance_to(const render_pass &pass, const glm::dvec3 &position) {
    return squared_draw_distance(position - range_reference(pass), Global.zoom_factor, Global.height_base);
}

// Negative handles name the drawing user's skins; a missing skin is handle 0.
inline material_handle resolved_material(material_handle material) {
    if (material >= 0) {
        return material;
    }
    const material_skins *skins = current_draw.skins;
    const int entry = -material - 1;
    return skins != nullptr && entry < static_cast<int>(skins->skins.size()) ? skins->skins[entry] : 0;
}

inline material_skins skins_of(const TAnimModel &instance) {
    return {instance.SkinPassMask, instance.Skins};
}

inline material_skins skins_of(const TDynamicObject &vehicle) {
    material_skins skins{static_cast<std::uint32_t>(vehicle.SkinFlags), {}};
    std::copy(vehicle.SkinMaterials.begin(), vehicle.SkinMaterials.end(), skins.skins.begin());
    return skins;
}

// Onto the current matrix: the offset, then the angles in the order y, x, z.
inline void place_model(const glm::dvec3 &offset, const glm::vec3 &angles_deg) {
    OpenGLMatrices.translate(glm::vec3(offset));
    if (angles_deg.y != 0.0f) {
        OpenGLMatrices.rotate(static_cast<float>(angles_deg.y * degrees_to_radians), glm::vec3(0.0f, 1.0f, 0.0f));
    }
    if (angles_deg.x != 0.0f) {
        OpenGLMatrices.rotate(static_cast<float>(angles_deg.x * degrees_to_radians), glm::vec3(1.0f, 0.0f, 0.0f));
    }
    if (angles_deg.z != 0.0f) {
        OpenGLMatrices.rotate(static_cast<float>(angles_deg.z * degrees_to_radians), glm::vec3(0.0f, 0.0f, 1.0f));
    }
}

// Opens a model's draw in a pass: false when the pass's gate leaves nothing of
// it to draw, else the per-draw state holds the model for its sub-model walk.
inline bool begin_model_draw(TModel3d *model, const material_skins *skins, float squared_distance,
                             std::uint32_t mask, std::uint32_t gate) {
    if (model == nullptr || !gate_open(mask, model->Flags(), gate) || model->Root() == nullptr) {
        return false;
    }
    current_draw.model = model;
    current_draw.squared_distance = squared_distance;
    current_draw.pass_mask = mask;
    current_draw.skins = skins;
    return true;
}

inline bool is_colour_mode(int mode) {
    return mode == rendermode::color || mode == rendermode::reflections;
}

} // namespace gfx::scene_draw
