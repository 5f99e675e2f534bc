#pragma once

#include <cstdint>

class TDynamicObject;
class TModel3d;
struct material_skins;

// What the model being drawn lends its sub-models, set by the model draw for
// the length of one draw; the opaque and translucent routines share it.
namespace gfx {

struct draw_state {
    TModel3d *model = nullptr;
    float squared_distance = 0.0f; // m^2, scaled as the ranges compare it
    std::uint32_t pass_mask = 0;
    const material_skins *skins = nullptr;
    const TDynamicObject *vehicle = nullptr;
};

extern draw_state current_draw;

} // namespace gfx
