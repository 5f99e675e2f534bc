/*
 * Draws the blended part of a frame: translucent shapes, models, vehicles, overhead wires and line
 * sets, plus lamp glare and precipitation. The grid overload sorts the visible cells, and the span
 * overload walks them from the back in three sweeps, so shapes come before models and vehicles,
 * and wires and lines come last. Models go down through the TModel3d overloads to a recursive
 * submodel walk that reads its pass mask and distance from the shared gfx::current_draw. Per-draw
 * values travel in model_block_, whose param slots are overwritten by each user just before
 * drawing.
 */
#include "render/renderer.h"

#include "app/view_camera.h"
#include "foundation/config.h"
#include "model/anim_model.h"
#include "model/model3d.h"
#include "model/submodel.h"
#include "physics/vehicle_physics.h"
#include "render/debug_marker.h"
#include "render/draw_rules.h"
#include "render/draw_state.h"
#include "render/gl_objects.h"
#include "render/gl_shader.h"
#include "render/matrix_stack_set.h"
#include "render/precipitation_effect.h"
#include "render/scene_draw_helpers.h"
#include "render/translucent_rules.h"
#include "scene/lines_node.h"
#include "scene/region_grid.h"
#include "simulation/weather_environment.h"
#include "track/track.h"
#include "track/traction.h"
#include "vehicle/dynamic_object.h"

#include <epoxy/gl.h>
#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

namespace {

using namespace gfx::scene_draw;

// Bit 7 of a wire's flags word keeps it off the screen.
constexpr unsigned wire_hidden = 0x80u;

} // namespace

void scene_renderer::Render_Alpha(scene::region_grid *grid) {
    if (grid == nullptr) {
        return;
    }
    // Blended surfaces depend on drawing order, so the sort has to come before the span overload,
    // which relies on its input order and does not sort.
    gfx::sort_cells_by_distance(visible_cells_);
    Render_Alpha(std::span<const std::pair<double, scene::region_cell *>>(visible_cells_));
}

void scene_renderer::Render_Alpha(std::span<const std::pair<double, scene::region_cell *>> cells) {
    const render_pass &pass = colour_pass_;
    for (auto it = cells.rbegin(); it != cells.rend(); ++it) {
        scene::region_cell *cell = it->second;
        if (cell->shapes_translucent.empty()) {
            continue;
        }
        OpenGLMatrices.push();
        // The camera is subtracted in double precision and only the small difference is narrowed
        // to float, which keeps distant cells from jittering.
        OpenGLMatrices.translate(glm::vec3(cell->area.centre - pass.camera_position));
        for (scene::mesh_node &shape : cell->shapes_translucent) {
            Render(&shape, false);
        }
        OpenGLMatrices.pop();
    }
    // No cell matrix is pushed in this sweep: each model instance gets its own camera-relative
    // offset from its own centre.
    for (auto it = cells.rbegin(); it != cells.rend(); ++it) {
        scene::region_cell *cell = it->second;
        for (TAnimModel *instance : cell->instances_translucent) {
            Render_Alpha(instance);
        }
        for (TTrack *track : cell->tracks) {
            for (TDynamicObject *vehicle : track->TrackVehicles) {
                Render_Alpha(vehicle);
            }
        }
    }
    for (auto it = cells.rbegin(); it != cells.rend(); ++it) {
        scene::region_cell *cell = it->second;
        if (cell->traction.empty() && cell->lines.empty()) {
            continue;
        }
        OpenGLMatrices.push();
        OpenGLMatrices.translate(glm::vec3(cell->area.centre - pass.camera_position));
        // In colour mode the wires and lines bind just a program, so material state is set here
        // once for the whole cell.
        bind_material(0);
        for (TTraction *wire : cell->traction) {
            Render_Alpha(wire);
        }
        for (scene::lines_node &lines : cell->lines) {
            Render_Alpha(&lines);
        }
        OpenGLMatrices.pop();
    }
}

void scene_renderer::Render_Alpha(TAnimModel *instance) {
    const render_pass &pass = colour_pass_;
    if (!instance->visible) {
        return;
    }
    // Distances stay squared throughout, matching the squared limits: an instance 300 units away
    // is compared as 90000.
    const double distance = squared_distance_to(pass, instance->area.centre);
    if (!gfx::in_range(distance, instance->range_min_squared, instance->range_max_squared)) {
        return;
    }
    instance->PrepareForRender();
    if (instance->Model != nullptr) {
        const material_skins skins = skins_of(*instance);
        Render_Alpha(instance->Model, &skins, static_cast<float>(distance),
                     instance->area.centre - pass.camera_position, instance->Rotation);
    }
}

bool scene_renderer::Render_Alpha(TModel3d *model, const material_skins *skins, float squared_distance,
                                  const glm::dvec3 &offset, const glm::vec3 &angles_deg) {
    // The push and pop enclose the whole draw, so the placement is undone even when the inner
    // overload returns false.
    OpenGLMatrices.push();
    place_model(offset, angles_deg);
    const bool drawn = Render_Alpha(model, skins, squared_distance);
    OpenGLMatrices.pop();
    return drawn;
}

bool scene_renderer::Render_Alpha(TModel3d *model, const material_skins *skins, float squared_distance) {
    // This must precede the walk, because submodels take the mask and distance from
    // gfx::current_draw and not from parameters. A false result means nothing of the model is
    // drawn.
    if (!gfx::scene_draw::begin_model_draw(model, skins, squared_distance, gfx::translucent_pass_mask(skins),
                                           gfx::translucent_gates.model)) {
        return false;
    }
    Render_Alpha(model->Root());
    return true;
}

void scene_renderer::Render_Alpha(TSubModel *first) {
    const std::uint32_t mask = gfx::current_draw.pass_mask;
    // Siblings by the loop, children by recursion: chains can be long, trees are shallow.
    for (TSubModel *sub = first; sub != nullptr;
         sub = gfx::gate_open(sub->flags, mask, gfx::translucent_gates.siblings) ? sub->next : nullptr) {
        draw_translucent_submodel(*sub);
    }
}

void scene_renderer::draw_translucent_submodel(TSubModel &sub) {
    const int mode = colour_pass_.draw_mode;
    const std::uint32_t mask = gfx::current_draw.pass_mask;
    const float distance = gfx::current_draw.squared_distance;
    // Leaving here is safe for the matrix stack only because nothing has been pushed yet; a later
    // exit would have to undo the push.
    if (sub.visible == 0 || !gfx::in_range(distance, sub.min_distance_sq, sub.max_distance_sq)) {
        return;
    }
    ++counters_.submodels;
    ++counters_.drawcalls;
    // Kept so that siblings drawn after a transformed submodel get back the value that was current
    // before it.
    const glm::mat4 future = model_block_.future;
    // Either of the two bits is enough to require a private matrix. The submodel's fixed matrix is
    // applied first, then its animation.
    const bool transformed = (sub.flags & 0xc000u) != 0;
    if (transformed) {
        OpenGLMatrices.push();
        if (sub.matrix != nullptr) {
            OpenGLMatrices.multiply(*sub.matrix);
        }
        if (sub.current_animation != animation_kind::none) {
            sub.ApplyAnimation(sub.current_animation);
        }
    }
    if (sub.type < submodel_type::transform) {
        if (gfx::gate_open(sub.flags, mask, gfx::translucent_gates.own)) {
            if (is_colour_mode(mode)) {
                bind_material(resolved_material(sub.material), &sub);
                // The glow comes on when daylight falls below the threshold: a threshold of 0.3
                // glows at daylight 0.2 but not at 0.5. Emission is zeroed after the draw so the
                // next submodel does not inherit it.
                if (sub.selfillum_threshold > Global.daylight) {
                    model_block_.emission = sub.fourth_colour.a;
                }
                draw_geometry(sub.geometry);
                model_block_.emission = 0.0f;
            } else if (mode == rendermode::cabshadows) {
                bind_shadow_material(resolved_material(sub.material));
                draw_geometry(sub.geometry);
            }
        }
    } else if (sub.type == submodel_type::free_spotlight && is_colour_mode(mode) &&
               (sub.selfillum_threshold > Global.daylight || Global.overcast > 1.0f)) {
        // Overcast above 1 lets the lamp through whatever its threshold, the same limit that turns
        // precipitation on.
        draw_glare(sub);
    }
    if (sub.type == submodel_type::text) {
        // Each glyph is drawn alone: its later siblings are the other glyphs.
        // The pen moves on a matrix of its own, so the text's siblings stay put.
        OpenGLMatrices.push();
        gfx::walk_glyphs(
            sub, current_display_text, [this](TSubModel &glyph) { draw_translucent_submodel(glyph); },
            [](const glm::mat4 &advance) { OpenGLMatrices.multiply(advance); });
        OpenGLMatrices.pop();
    } else if (sub.child != nullptr && gfx::gate_open(sub.flags, mask, gfx::translucent_gates.children)) {
        // Recursion happens before the pop below, so children inherit this submodel's transform.
        Render_Alpha(sub.child);
    }
    if (transformed) {
        model_block_.future = future;
        OpenGLMatrices.pop();
    }
}

// Works out how strongly the lamp shows from its cone and the darkness, then adds a textured quad
// at its position. Both fading out and failing the cone test return before any GL state is
// touched.
void scene_renderer::draw_glare(TSubModel &sub) {
    const glm::mat4 &top = OpenGLMatrices.top();
    const gfx::lamp_distance along = gfx::lamp_distance_factors(gfx::current_draw.squared_distance, sub.max_distance_sq);
    // The centre slides from 0.05 to 0.1 units along local negative Z as along.t grows; a t of 0.5
    // gives 0.075.
    const glm::vec4 centre = top * glm::mix(glm::vec4(0.0f, 0.0f, -0.05f, 1.0f), glm::vec4(0.0f, 0.0f, -0.1f, 1.0f), along.t);
    const glm::vec3 ahead = glm::vec3(top * glm::vec4(0.0f, 0.0f, -1.0f, 1.0f)) - glm::vec3(centre);
    float cosine = glm::dot(glm::normalize(glm::vec3(centre)), glm::normalize(ahead));
    // Normalising a zero-length vector gives a non-finite cosine, for instance when the centre
    // coincides with the camera. The value -1 then fails the falloff test below.
    if (!std::isfinite(cosine)) {
        cosine = -1.0f;
    }
    // Stored before the early returns, so it is refreshed even when no glare is drawn.
    sub.cos_view = cosine;
    // The negated comparison also rejects NaN, which a plain less-or-equal test would let through.
    // The level test below uses the same form.
    if (!(cosine > sub.cos_falloff)) {
        return;
    }
    // The stronger of bad weather and dusk wins: overcast 1.5 with daylight 0.2 gives the larger
    // of 0.5 and 0.4, so 0.5. With overcast at 1 and daylight at 0.6 or more it reaches 0 and
    // nothing is drawn.
    const float darkness = std::max(Global.overcast - 1.0f, 0.6f - static_cast<float>(Global.daylight));
    const float level = gfx::lamp_cone_level(cosine, sub.cos_falloff, sub.cos_hotspot) * std::clamp(darkness, 0.0f, 1.0f);
    if (!(level > 0.0f)) {
        return;
    }
    // A negative red component marks the override as unset, and the submodel's diffuse colour is
    // used instead.
    const glm::vec3 colour = sub.light_colour_override.r < 0.0f ? glm::vec3(sub.diffuse) : sub.light_colour_override;
    // Glare adds light without writing depth, so it cannot hide what is drawn later. Both settings
    // must be put back afterwards, since the rest of the pass expects ordinary alpha blending.
    glDepthMask(GL_FALSE);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    OpenGLMatrices.push();
    // The centre has already been through the current matrix, so the quad starts from identity to
    // avoid applying that transform twice.
    OpenGLMatrices.load_identity();
    OpenGLMatrices.translate(glm::vec3(centre));
    // Turns the quad about the Y axis by the centre's horizontal bearing; a centre at x 3, z 3
    // gives 45 degrees.
    OpenGLMatrices.rotate(std::atan2(centre.x, centre.z), glm::vec3(0.0f, 1.0f, 0.0f));
    gl::program::bind(billboard_program_.get());
    bind_texture(0, glare_texture_);
    model_block_.param[0] = glm::vec4(colour, sub.opacity * level);
    draw_geometry(billboard_quad_);
    glDepthMask(GL_TRUE);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    OpenGLMatrices.pop();
}

bool scene_renderer::Render_Alpha(TDynamicObject *vehicle) {
    if (!vehicle->VisibleThisFrame) {
        return false;
    }
    draw_vehicle(*vehicle, true);
    return true;
}

void scene_renderer::Render_Alpha(TTraction *wire) {
    const render_pass &pass = colour_pass_;
    const double distance = squared_distance_to(pass, wire->area.centre);
    if (!gfx::in_range(distance, wire->range_min_squared, wire->range_max_squared)) {
        return;
    }
    // A wire without vertices is dropped here, before any state is changed or counted.
    if (!wire->visible || (wire->WireFlags & wire_hidden) != 0 || geometry_vertices(wire->WireGeometry).empty()) {
        return;
    }
    gfx::debug_marker(extensions_.string_marker, "Render_Alpha TTraction");
    const gfx::line_look look = gfx::wire_look(distance, static_cast<float>(wire->area.radius), wire->WireThickness);
    if (wide_lines_) {
        glLineWidth(look.width);
    }
    // The colour slot carries the fade in its alpha, capped at 1 because the computed look may
    // exceed it.
    model_block_.param[0] = glm::vec4(wire->DisplayColour(), std::min(look.alpha, 1.0f));
    if (pass.draw_mode == rendermode::shadows) {
        bind_shadow_material(0);
    } else {
        gl::program::bind(traction_program_.get());
    }
    draw_geometry(wire->WireGeometry);
    ++counters_.traction;
    ++counters_.drawcalls;
}

void scene_renderer::Render_Alpha(scene::lines_node *lines) {
    const render_pass &pass = colour_pass_;
    const double distance = squared_distance_to(pass, lines->area.centre);
    if (!gfx::in_range(distance, lines->range_min_squared, lines->range_max_squared)) {
        return;
    }
    gfx::debug_marker(extensions_.string_marker, "Render_Alpha scene::lines_node");
    const gfx::line_look look = gfx::lines_look(distance, static_cast<float>(lines->area.radius), lines->line_width);
    if (wide_lines_) {
        glLineWidth(look.width);
    }
    // Unlike wires, line sets are tinted by ambient light: a diffuse component of 0.8 under
    // ambient 0.5 becomes 0.4.
    model_block_.param[0] = glm::vec4(glm::vec3(lines->diffuse) * glm::vec3(sun_.ambient), std::min(look.alpha, 1.0f));
    if (pass.draw_mode == rendermode::shadows) {
        gl::program::bind(shadow_program_.get());
    } else {
        gl::program::bind(traction_program_.get());
    }
    draw_geometry(lines->geometry);
    ++counters_.lines;
    ++counters_.drawcalls;
}

void scene_renderer::Render_precipitation() {
    if (Global.overcast <= 1.0f) {
        return;
    }
    precipitation_effect &precipitation = Environment.precipitation();
    const TDynamicObject *vehicle = controlled_vehicle();
    const bool free_camera = FreeFlyModeFlag;
    OpenGLMatrices.push();
    // Without a vehicle or its physics the speed counts as zero.
    const double speed = vehicle != nullptr && vehicle->Physics != nullptr ? vehicle->Physics->Velocity : 0.0;
    const gfx::tilt motion = gfx::motion_tilt(precipitation.motion_offset(), free_camera, speed);
    // A zero axis has no direction to rotate about, so it is skipped along with a zero angle.
    if (motion.angle_deg != 0.0f && glm::length(motion.axis) > 0.0f) {
        OpenGLMatrices.rotate(static_cast<float>(motion.angle_deg * degrees_to_radians), motion.axis);
    }
    if (!free_camera && vehicle != nullptr) {
        const gfx::tilt roll =
            gfx::roll_tilt(vehicle->Axles[0].Angles.x + vehicle->Axles[1].Angles.x, vehicle->Direction);
        if (roll.angle_deg != 0.0f && glm::length(roll.axis) > 0.0f) {
            OpenGLMatrices.rotate(static_cast<float>(roll.angle_deg * degrees_to_radians), roll.axis);
        }
    }
    // While paused the last angle is kept, so the picture stands still. Otherwise rain gets a new
    // random turn on each call and other weather gets none.
    if (Global.pause_flags == 0) {
        precipitation_rotation_deg_ =
            Global.weather == "rain:" ? std::uniform_real_distribution<double>(0.0, 1.0)(precipitation_random_) * 360.0
                                      : 0.0;
    }
    // Being the last rotation on the stack, this acts first on the geometry, spinning it about its
    // own axis before the tilts lean it.
    OpenGLMatrices.rotate(static_cast<float>(precipitation_rotation_deg_ * degrees_to_radians),
                          glm::vec3(0.0f, 1.0f, 0.0f));
    const glm::vec4 light = (sun_.ambient + sun_.diffuse) * 0.5f;
    // Daylight pulls the averaged sunlight up to halfway towards white: a component of 0.4 becomes
    // 0.7 at full daylight and stays 0.4 at none.
    model_block_.param[0] =
        glm::mix(light, glm::vec4(1.0f), std::clamp(static_cast<float>(Global.daylight), 0.0f, 1.0f) * 0.5f);
    model_block_.param[1].x = precipitation.texture_offset();
    // Has to follow the last rotation so that the finished matrix is the one used.
    set_modelview();
    // With depth writes off, the see-through layers do not block one another.
    glDepthMask(GL_FALSE);
    precipitation.render();
    glDepthMask(GL_TRUE);
    OpenGLMatrices.pop();
}
