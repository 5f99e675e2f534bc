/*
 * Draws the scene for one render pass: the ground and what stands on it, the cab and the sky. The
 * grid entry picks the sections around the camera, drawing them fills the cell list, and cells
 * lead on to shapes, tracks, instances and vehicles, whose models end in a recursive walk over
 * sub-models. The draw mode in colour_pass_ decides at each level what is drawn and with which
 * program. The levels share the matrix stack, model_block_ and current_draw, so values must be
 * written before the draw that reads them, and section drawing must finish before cell drawing
 * starts.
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
#include "render/light_rules.h"
#include "render/material_skins.h"
#include "render/matrix_stack_set.h"
#include "render/scene_draw_helpers.h"
#include "scene/region_grid.h"
#include "simulation/simulation_time.h"
#include "simulation/weather_environment.h"
#include "track/track.h"
#include "vehicle/dynamic_object.h"
#include "vehicle/vehicle_light_list.h"

#include <epoxy/gl.h>
#include <glm/ext/matrix_transform.hpp>
#include <glm/geometric.hpp>
#include <glm/matrix.hpp>

#include <algorithm>
#include <cmath>

namespace gfx {
// State of the model being drawn, shared by the whole walk. draw_vehicle() and Render_cab() set
// the vehicle, while the sub-model walk and draw_lamp() read the pass mask and squared distance
// from here instead of taking them as arguments. There is one instance, so two models cannot be
// drawn interleaved.
draw_state current_draw;
} // namespace gfx

namespace {

using namespace gfx::scene_draw;

// Black, written as the picking colour of scenery that gets no entry in pick_nodes_. Such shapes
// are still drawn in the picking pass, so that they cover pickable items behind them.
constexpr glm::vec4 not_pickable(0.0f, 0.0f, 0.0f, 1.0f);

} // namespace

// Collects the sections within reach of the camera, then draws them in the order the draw mode
// needs. Both lists are emptied before the null test, so a missing grid leaves no pointers from an
// earlier scene behind.
void scene_renderer::Render(scene::region_grid *grid) {
    visible_sections_.clear();
    visible_cells_.clear();
    if (grid == nullptr) {
        return;
    }
    const render_pass &pass = colour_pass_;
    const double reach = static_cast<double>(pass.draw_range_m) * Global.height_base / scene::region_grid::section_size;
    // The reach is counted in whole sections and rounded up, so a reach of 2.3 gives 3 sections to
    // each side. A value that is not finite falls back to 500, which covers the whole grid from
    // any place on it; testing first matters because converting such a value to int is undefined.
    const int n = std::isfinite(reach) ? static_cast<int>(std::ceil(std::clamp(reach, 0.0, 500.0))) : 500;
    const auto centre_index = [](double coordinate) {
        // World zero lies at index 250, and floor keeps negative coordinates in the right section:
        // a coordinate just below zero gives 249, where truncation towards zero after the shift
        // would agree only while the sum stays positive.
        const double index = std::floor(coordinate / scene::region_grid::section_size + 250.0);
        // The limits are wide enough to put a far camera off the grid altogether. At index 1000
        // with the largest n of 500 the loop would start at 500, past the last index 499, so
        // nothing is visited; -1000 works the same way at the other end and also stands for a
        // coordinate that is not finite.
        return std::isfinite(index) ? static_cast<int>(std::clamp(index, -1000.0, 1000.0)) : -1000;
    };
    const int centre_column = centre_index(pass.camera_position.x);
    const int centre_row = centre_index(pass.camera_position.z);
    for (int row = std::max(centre_row - n, 0); row <= std::min(centre_row + n, 499); ++row) {
        for (int column = std::max(centre_column - n, 0); column <= std::min(centre_column + n, 499); ++column) {
            scene::region_section *section = grid->section_at(row * scene::region_grid::section_count + column);
            if (section != nullptr && pass.visible(section->area.centre, section->area.radius)) {
                visible_sections_.push_back(section);
            }
        }
    }
    switch (pass.draw_mode) {
    case rendermode::color:
        Update_Lights(VehicleLights);
        // This call appends to visible_cells_. The span over the cells is therefore made only
        // afterwards, since a span taken earlier would have the old length and could point into
        // storage the vector has given up.
        Render(std::span<scene::region_section *const>(visible_sections_));
        // Between the ground and the items on it: the editor drags items over
        // the land, never up onto themselves.
        if (EditorModeFlag) {
            cursor_world_position();
        }
        Render(std::span<const std::pair<double, scene::region_cell *>>(visible_cells_));
        break;
    case rendermode::shadows:
    case rendermode::pickscenery:
        Render(std::span<scene::region_section *const>(visible_sections_));
        Render(std::span<const std::pair<double, scene::region_cell *>>(visible_cells_));
        break;
    // Reflections stop at the section shapes: no cells are gathered in this mode, so tracks,
    // instances and vehicles do not appear in them.
    case rendermode::reflections:
        Render(std::span<scene::region_section *const>(visible_sections_));
        break;
    default: break;
    }
}

// Draws the shapes that belong to whole sections and gathers the visible cells for the second
// stage. The gathering happens here so that the cells of a section are tested only once the
// section itself has passed.
void scene_renderer::Render(std::span<scene::region_section *const> sections) {
    const render_pass &pass = colour_pass_;
    const int mode = pass.draw_mode;
    if (mode == rendermode::pickscenery) {
        // One colour serves all shapes drawn below, because the mesh node overload does not touch
        // param[0] itself.
        model_block_.param[0] = not_pickable;
    }
    for (scene::region_section *section : sections) {
        // Geometry is built on the way to the first draw, so it has to come before the shapes are
        // looked at.
        section->build_geometry();
        if (mode != rendermode::cabshadows && mode != rendermode::pickcontrols && !section->shapes.empty()) {
            OpenGLMatrices.push();
            // The subtraction is done in double precision and only the small difference becomes
            // float. Narrowing the two world positions first would make distant scenery jitter.
            OpenGLMatrices.translate(glm::vec3(section->area.centre - pass.camera_position));
            for (scene::mesh_node &shape : section->shapes) {
                // Section shapes skip their own range test; the section's visibility test has
                // already decided for them.
                Render(&shape, true);
            }
            OpenGLMatrices.pop();
        }
        if (mode == rendermode::color || mode == rendermode::shadows || mode == rendermode::pickscenery) {
            for (scene::region_cell &cell : section->cells) {
                if (cell.used && pass.visible(cell.area.centre, cell.area.radius)) {
                    // The squared distance is enough for comparing cells and saves a square root.
                    // A cell 30 m along x and 40 m along z is stored with 2500, not 50.
                    const glm::dvec3 d = cell.area.centre - pass.camera_position;
                    visible_cells_.emplace_back(glm::dot(d, d), &cell);
                }
            }
        }
    }
}

// Draws cells in two rounds: first the shapes and tracks of all cells, then the instances and
// vehicles standing on them. Vehicles are reached through the track that holds them, so a vehicle
// is drawn with the cell of its track, not with the cell its position falls into.
void scene_renderer::Render(std::span<const std::pair<double, scene::region_cell *>> cells) {
    const render_pass &pass = colour_pass_;
    const int mode = pass.draw_mode;
    for (const auto &[distance, cell] : cells) {
        cell->step_animations(frame_counter_);
        if (mode == rendermode::color || mode == rendermode::shadows || mode == rendermode::pickscenery) {
            OpenGLMatrices.push();
            OpenGLMatrices.translate(glm::vec3(cell->area.centre - pass.camera_position));
            if (mode == rendermode::pickscenery) {
                // Set again for each cell, because Render_for_picking() leaves the colour of the
                // previous cell's last track in param[0].
                model_block_.param[0] = not_pickable;
            }
            for (scene::mesh_node &shape : cell->shapes_opaque) {
                Render(&shape, false);
            }
            if (mode == rendermode::pickscenery) {
                Render_for_picking(cell->tracks);
            } else {
                Render(std::span<TTrack *const>(cell->tracks));
            }
            OpenGLMatrices.pop();
        }
    }
    for (const auto &[distance, cell] : cells) {
        if (mode == rendermode::color || mode == rendermode::shadows) {
            for (TAnimModel *instance : cell->instances_opaque) {
                Render(instance);
            }
            for (TTrack *track : cell->tracks) {
                // Vehicles take part in the colour and shadow passes only; the scenery picking
                // branch below handles instances alone.
                for (TDynamicObject *vehicle : track->TrackVehicles) {
                    Render(vehicle);
                }
            }
        } else if (mode == rendermode::pickscenery) {
            for (TAnimModel *instance : cell->instances_opaque) {
                // The number is one ahead of the list, because the instance adds itself only after
                // passing its own visibility and range tests. With 4 nodes listed the colour
                // stands for 5; if the instance turns out hidden, nothing is added and the next
                // one uses 5 again.
                model_block_.param[0] = glm::vec4(pick_colour(static_cast<std::uint32_t>(pick_nodes_.size() + 1)), 1.0f);
                Render(instance);
            }
        }
    }
}

// Draws one mesh under the matrix the caller has set. Only the material or program is chosen here;
// in the picking modes the caller must have put the colour into param[0].
void scene_renderer::Render(scene::mesh_node *shape, bool ignore_range) {
    const render_pass &pass = colour_pass_;
    if (!ignore_range &&
        !gfx::in_range(squared_distance_to(pass, shape->area.centre), shape->range_min_squared,
                       shape->range_max_squared)) {
        return;
    }
    switch (pass.draw_mode) {
    case rendermode::color:
    case rendermode::reflections: {
        // A shape carries its colours the way a sub-model does.
        const surface_colours colours{shape->ambient, shape->diffuse, shape->specular};
        bind_material(shape->material, &colours, 1.0f);
        break;
    }
    case rendermode::shadows: bind_shadow_material(shape->material); break;
    case rendermode::pickcontrols:
    case rendermode::pickscenery: gl::program::bind(pick_program_.get()); break;
    default: break;
    }
    draw_geometry(shape->geometry);
    ++counters_.shapes;
    ++counters_.drawcalls;
}

// Draws the tracks in three rounds over the whole span, first materials, second materials, then
// switch trackbeds, so that parts of one kind follow each other. Other modes than colour,
// reflections or shadows leave at once.
void scene_renderer::Render(std::span<TTrack *const> tracks) {
    const int mode = colour_pass_.draw_mode;
    const bool colour = is_colour_mode(mode);
    const bool shadows = mode == rendermode::shadows;
    if (!colour && !shadows) {
        return;
    }
    if (shadows) {
        // With culling off both sides of a track surface reach the shadow map, whichever way it
        // faces the light. It is switched on again at the end, as later draws rely on it.
        glDisable(GL_CULL_FACE);
    }
    const auto draw_part = [&](const TTrack &track, material_handle material,
                               std::span<const gfx::geometry_handle> geometry, bool casts_shadow) {
        ++counters_.paths;
        ++counters_.drawcalls;
        if (colour) {
            // Environment 0 is the normal lighting, so only tracks with another value pay for the
            // change. The reset after the draw keeps that lighting from leaking into the next
            // track.
            if (track.Environment != 0) {
                apply_track_environment(track.Environment);
            }
            bind_material(material);
            draw_geometry(geometry);
            if (track.Environment != 0) {
                // Only beds at least 0.35 high or deep cast a shadow; the absolute value lets a
                // negative height count as well. A bed of 0.2 is skipped, one of -0.5 is drawn.
                apply_track_environment(0);
            }
        } else if (casts_shadow && std::abs(track.BedHeight) >= 0.35f) {
            bind_shadow_material(material);
            draw_geometry(geometry);
        }
    };
    for (TTrack *track : tracks) {
        if (track->visible && track->Material1 != 0) {
            // In the shadow pass the first material counts only for roads. For rail tracks the
            // shadow comes from the second material, and only when the track is of the normal
            // kind.
            draw_part(*track, track->Material1, track->Geometry1, track->Category == track_category::road);
        }
    }
    for (TTrack *track : tracks) {
        if (track->visible && track->Material2 != 0) {
            draw_part(*track, track->Material2, track->Geometry2,
                      track->Category != track_category::rail || track->Kind == track_kind::normal);
        }
    }
    for (TTrack *track : tracks) {
        if (track->visible && track->Kind == track_kind::switch_ && track->SwitchExtension != nullptr &&
            track->SwitchExtension->TrackbedMaterial != 0) {
            const TSwitchExtension &extension = *track->SwitchExtension;
            draw_part(*track, extension.TrackbedMaterial, std::span(&extension.TrackbedGeometry, 1),
                      track->Category != track_category::rail);
        }
    }
    if (shadows) {
        glEnable(GL_CULL_FACE);
    }
}

// Gives each drawable track one number and draws all its parts in that colour, so a hit on rails,
// bed or switch trackbed finds the same track. Tracks that are hidden or have no material get no
// entry.
void scene_renderer::Render_for_picking(std::span<TTrack *const> tracks) {
    for (TTrack *track : tracks) {
        const bool switch_material = track->Kind == track_kind::switch_ && track->SwitchExtension != nullptr &&
                                     track->SwitchExtension->TrackbedMaterial != 0;
        if (!track->visible || (track->Material1 == 0 && track->Material2 == 0 && !switch_material)) {
            continue;
        }
        ++counters_.paths;
        ++counters_.drawcalls;
        if (colour_pass_.draw_mode != rendermode::pickscenery) {
            continue;
        }
        pick_nodes_.push_back(track);
        // The track is already in the list here, so the size is its number counted from one. Entry
        // 0 answers to number 1, and a reader of the colour has to subtract one.
        model_block_.param[0] = glm::vec4(pick_colour(static_cast<std::uint32_t>(pick_nodes_.size())), 1.0f);
        gl::program::bind(pick_program_.get());
        draw_geometry(track->Geometry1);
        draw_geometry(track->Geometry2);
        if (track->Kind == track_kind::switch_ && track->SwitchExtension != nullptr) {
            draw_geometry(track->SwitchExtension->TrackbedGeometry);
        }
    }
}

// Draws one scenery instance after its own visibility and range tests. In the picking pass it must
// add exactly one entry for each instance that passes, since the caller has already prepared the
// colour for that entry.
void scene_renderer::Render(TAnimModel *instance) {
    const render_pass &pass = colour_pass_;
    if (!instance->visible) {
        return;
    }
    const double distance = squared_distance_to(pass, instance->area.centre);
    if (!gfx::in_range(distance, instance->range_min_squared, instance->range_max_squared)) {
        return;
    }
    if (pass.draw_mode == rendermode::pickscenery) {
        // The entry is made before the model is tested for null, so an instance without a model
        // uses up a number although no pixel shows it.
        pick_nodes_.push_back(instance);
    }
    instance->UpdateLightStates(frame_counter_);
    instance->PrepareForRender();
    if (instance->Model != nullptr) {
        const material_skins skins = skins_of(*instance);
        Render(instance->Model, &skins, static_cast<float>(distance), instance->area.centre - pass.camera_position,
               instance->Rotation);
    }
}

// Places the model relative to the camera and undoes this afterwards, also when the model turns
// out not to be drawn.
bool scene_renderer::Render(TModel3d *model, const material_skins *skins, float squared_distance,
                            const glm::dvec3 &offset, const glm::vec3 &angles_deg) {
    OpenGLMatrices.push();
    place_model(offset, angles_deg);
    const bool drawn = Render(model, skins, squared_distance);
    OpenGLMatrices.pop();
    return drawn;
}

// Draws a model's opaque parts under the current matrix. False means that begin_model_draw()
// refused it for this distance and set of skins, in which case nothing is drawn or counted.
bool scene_renderer::Render(TModel3d *model, const material_skins *skins, float squared_distance) {
    if (!gfx::scene_draw::begin_model_draw(model, skins, squared_distance, gfx::opaque_pass_mask(skins),
                                           gfx::opaque_gates.model)) {
        return false;
    }
    Render(model->Root());
    ++counters_.models;
    return true;
}

// Walks a chain of sub-models. Mask and distance are copied from current_draw once for the chain,
// and children see the same values, so ranges are measured to the whole model and not to the
// single part.
void scene_renderer::Render(TSubModel *first) {
    const int mode = colour_pass_.draw_mode;
    const std::uint32_t mask = gfx::current_draw.pass_mask;
    const float distance = gfx::current_draw.squared_distance;
    // Siblings by the loop, children by recursion: chains can be long, trees are shallow.
    for (TSubModel *sub = first; sub != nullptr;) {
        const bool shown = sub->visible != 0 && gfx::in_range(distance, sub->min_distance_sq, sub->max_distance_sq);
        if (shown) {
            ++counters_.submodels;
            ++counters_.drawcalls;
            // The matrix stack does not hold this value, so popping cannot bring it back. It is
            // saved by hand for the parts that have a transform of their own.
            const glm::mat4 future = model_block_.future;
            const bool transformed = (sub->flags & 0xc000u) != 0;
            if (transformed) {
                OpenGLMatrices.push();
                if (sub->matrix != nullptr) {
                    // The sub-model's fixed matrix comes first and the animation is applied on top
                    // of it, so the animation works in the part's own frame.
                    OpenGLMatrices.multiply(*sub->matrix);
                }
                if (sub->current_animation != animation_kind::none) {
                    sub->ApplyAnimation(sub->current_animation);
                }
            }
            if (sub->type < submodel_type::transform && gfx::gate_open(sub->flags, mask, gfx::opaque_gates.own)) {
                draw_submodel_geometry(*sub);
            } else if (sub->type == submodel_type::free_spotlight && is_colour_mode(mode)) {
                draw_lamp(*sub);
            } else if (sub->type == submodel_type::stars && is_colour_mode(mode) &&
                       Global.daylight < sub->selfillum_threshold) {
                bind_material(resolved_material(sub->material), sub);
                model_block_.param[1].x = 4.0f;
                draw_geometry(sub->geometry);
            }
            // Children are drawn before the pop and so inherit the transform. They hang on this
            // part being shown: a hidden or out of range parent hides its whole subtree.
            if (sub->child != nullptr && gfx::gate_open(sub->flags, mask, gfx::opaque_gates.children)) {
                Render(sub->child);
            }
            if (transformed) {
                model_block_.future = future;
                OpenGLMatrices.pop();
            }
        }
        // This stands outside the visibility test, so a hidden part does not cut off its siblings.
        // A closed sibling gate ends the chain, as the gate speaks for the rest of it.
        sub = gfx::gate_open(sub->flags, mask, gfx::opaque_gates.siblings) ? sub->next : nullptr;
    }
}

// Draws one sub-model's geometry in the way the mode asks for, with the matrix already set by the
// walk.
void scene_renderer::draw_submodel_geometry(TSubModel &sub) {
    switch (colour_pass_.draw_mode) {
    case rendermode::color:
    case rendermode::reflections: {
        const bool see_through = sub.opacity < 1.0f;
        // The earlier setting is kept and put back rather than cleared, because the caller may
        // already be drawing with translucency on.
        const bool was_translucent = translucent_;
        if (see_through) {
            set_translucent(true);
        }
        bind_material(resolved_material(sub.material), &sub);
        // The part glows when daylight is below its threshold, for example 0.5 against daylight of
        // 0.3. Emission has to be written after the material is bound and is zeroed after the
        // draw, or the next part would glow too.
        if (sub.selfillum_threshold > Global.daylight) {
            model_block_.emission = sub.fourth_colour.a;
        }
        draw_geometry(sub.geometry);
        model_block_.emission = 0.0f;
        if (see_through) {
            set_translucent(was_translucent);
        }
        break;
    }
    case rendermode::shadows:
    case rendermode::cabshadows:
        bind_shadow_material(resolved_material(sub.material));
        draw_geometry(sub.geometry);
        break;
    case rendermode::pickcontrols:
        gl::program::bind(pick_program_.get());
        // Each control gets its own number, counted from one, because the list grows before its
        // size is read.
        pick_controls_.push_back(&sub);
        model_block_.param[0] = glm::vec4(pick_colour(static_cast<std::uint32_t>(pick_controls_.size())), 1.0f);
        draw_geometry(sub.geometry);
        break;
    // The colour is left alone here: the cell loop has set it for the whole instance, so a hit on
    // any part finds the instance.
    case rendermode::pickscenery:
        gl::program::bind(pick_program_.get());
        draw_geometry(sub.geometry);
        break;
    default: break;
    }
}

// Draws a lamp as a point facing the viewer, with strength taken from the angle between view ray
// and lamp axis. The stack top holds positions relative to the camera, so the camera is at the
// origin and the lamp's centre is also the ray towards it.
void scene_renderer::draw_lamp(TSubModel &sub) {
    const float distance = gfx::current_draw.squared_distance;
    const glm::mat4 &top = OpenGLMatrices.top();
    const gfx::lamp_distance along = gfx::lamp_distance_factors(distance, sub.max_distance_sq);
    // The point slides from 0.05 to 0.25 in front of the lamp's origin, along its minus z axis, as
    // the distance factor grows from 0 to 1.
    const glm::vec4 centre = top * glm::mix(glm::vec4(0.0f, 0.0f, -0.05f, 1.0f), glm::vec4(0.0f, 0.0f, -0.25f, 1.0f), along.t);
    const glm::vec3 ahead = glm::vec3(top * glm::vec4(0.0f, 0.0f, -1.0f, 1.0f)) - glm::vec3(centre);
    // The cosine is 1 when the lamp's minus z axis points straight away from the viewer. A centre
    // exactly at the camera has no direction and gives a value that is not finite, which is
    // replaced by -1, the far side of the cone.
    float cosine = glm::dot(glm::normalize(glm::vec3(centre)), glm::normalize(ahead));
    if (!std::isfinite(cosine)) {
        cosine = -1.0f;
    }
    sub.cos_view = cosine;
    // The angle is stored above before this test, so cos_view is current even for a lamp that is
    // not drawn. Writing the test as a negated comparison also turns away values that are not
    // numbers.
    if (!(cosine > sub.cos_falloff)) {
        return;
    }
    float level = gfx::lamp_cone_level(cosine, sub.cos_falloff, sub.cos_hotspot);
    // Size is taken before the weather dims the level, so overcast changes brightness but not
    // size. A distance factor of 0.5 at full level gives 2.5, raised to the minimum of 3; a factor
    // of 1 gives 5.
    const float size = std::max(3.0f, 5.0f * along.f * level);
    const float overcast = Global.overcast;
    if (overcast > 0.75f) {
        // At overcast 1 the inner blend is 0.25, which leaves 0.8125 of the level where along.f is
        // 0 and all of it where along.f is 1. At overcast 2 the former drops to a quarter.
        level *= glm::mix(glm::mix(1.0f, 0.25f, std::clamp(overcast * 0.75f - 0.5f, 0.0f, 1.0f)), 1.0f, along.f);
    }
    if (!(level > 0.0f)) {
        return;
    }
    // A negative red component marks the override as unset, and the sub-model's diffuse colour is
    // used.
    const glm::vec3 colour = sub.light_colour_override.r < 0.0f ? glm::vec3(sub.diffuse) : sub.light_colour_override;
    glEnable(GL_BLEND);
    OpenGLMatrices.push();
    // Only the centre is carried over, with the lamp's rotation and scale dropped. It has to be
    // computed before this point, since the old top is no longer the current matrix.
    OpenGLMatrices.load_identity();
    OpenGLMatrices.translate(glm::vec3(centre));
    model_block_.emission = 1.0f;
    model_block_.fog_density = gfx::lamp_fog_density(fog_range_m_, Global.fog_end_m);
    gl::program::bind(freespot_program_.get());
    if (overcast > 1.0f) {
        // Thick weather adds a larger, half as bright halo. With fog ending at 1000 m, overcast
        // 1.5 and size 5 it measures 1.5 * 1.5 * 5 = 11.25, passed on doubled as 22.5.
        const float halo = glm::mix(2.0f, 1.0f, static_cast<float>(std::clamp(Global.fog_end_m / 2000.0, 0.0, 1.0))) *
                           overcast * size;
        model_block_.param[1].x = 2.0f * halo;
        model_block_.param[0] = glm::vec4(colour, std::min(level, 1.0f) * 0.5f * sub.opacity);
        // Without depth writes the faint halo cannot hide things that are drawn behind it later.
        glDepthMask(GL_FALSE);
        draw_geometry(sub.geometry);
        glDepthMask(GL_TRUE);
    }
    model_block_.param[1].x = 2.0f * size;
    model_block_.param[0] = glm::vec4(colour, std::min(level, 1.0f) * sub.opacity);
    draw_geometry(sub.geometry);
    model_block_.emission = 0.0f;
    // The lamp used a fog density of its own; the common one must return before ordinary geometry
    // follows. Blending is left off rather than put back to an earlier state.
    model_block_.fog_density = fog_density_;
    glDisable(GL_BLEND);
    OpenGLMatrices.pop();
}

// Tests the vehicle against the current pass and draws its opaque parts. VisibleThisFrame is
// written either way, so it holds the answer of the latest pass that reached the vehicle.
bool scene_renderer::Render(TDynamicObject *vehicle) {
    const render_pass &pass = colour_pass_;
    vehicle->VisibleThisFrame = pass.visible(*vehicle);
    if (!vehicle->VisibleThisFrame) {
        return false;
    }
    ++counters_.vehicles;
    draw_vehicle(*vehicle, false);
    return true;
}

// Draws body, interior and load of a vehicle, opaque or translucent as asked. Lighting values
// changed for the vehicle are put back before it returns, and its render states are reset only
// after the last of its models has used them.
void scene_renderer::draw_vehicle(TDynamicObject &vehicle, bool translucent) {
    const render_pass &pass = colour_pass_;
    gfx::current_draw.vehicle = &vehicle;
    const glm::dvec3 offset = vehicle.Position - pass.camera_position;
    const double distance = squared_distance_to(pass, vehicle.Position);
    vehicle.PrepareForRender(distance);

    const glm::mat4 future = model_block_.future;
    const glm::mat4 view = OpenGLMatrices.top();
    // The displacement is given in world axes, while future works on view space. Going back
    // through the inverse view, shifting and returning makes the two agree; a vehicle standing
    // still gives the identity. The view must be read before the vehicle's own matrix goes onto
    // the stack.
    model_block_.future = future * (glm::translate(view, glm::vec3(vehicle.FrameDisplacement())) * glm::inverse(view));
    OpenGLMatrices.push();
    OpenGLMatrices.translate(glm::vec3(offset));
    OpenGLMatrices.multiply(glm::mat4(vehicle.ModelMatrix));

    const material_skins skins = skins_of(vehicle);
    const auto squared = static_cast<float>(distance);
    const int mode = pass.draw_mode;
    const auto draw = [&](TModel3d *model) {
        if (translucent) {
            Render_Alpha(model, &skins, squared);
        } else {
            Render(model, &skins, squared);
        }
    };
    // Translucent parts are drawn in the colour pass only.
    if (mode == rendermode::color || (mode == rendermode::shadows && !translucent)) {
        const bool colour = mode == rendermode::color;
        // A value of zero or less means that the vehicle leaves the sun at its usual strength.
        const bool lit = colour && vehicle.EnvironmentLight > 0.0f;
        if (lit) {
            sun_.factor = vehicle.EnvironmentLight;
        }
        if (vehicle.InteriorModel != nullptr &&
            (FreeFlyModeFlag || vehicle.CabModel == nullptr || !vehicle.CameraInside)) {
            const glm::vec3 ambient = light_block_.ambient;
            if (colour) {
                light_block_.ambient = glm::vec3(vehicle.InteriorLightColour[0], vehicle.InteriorLightColour[1],
                                                 vehicle.InteriorLightColour[2]) *
                                       vehicle.InteriorLightLevel;
                // Changing light_block_ alone does not reach the shader; it takes an upload before
                // the interior and another after restoring, or the body would be lit by the cabin
                // light.
                light_ubo_->update(&light_block_, 0, sizeof(light_block_));
            }
            draw(vehicle.InteriorModel);
            if (colour) {
                light_block_.ambient = ambient;
                light_ubo_->update(&light_block_, 0, sizeof(light_block_));
            }
        }
        draw(vehicle.Model);
        if (vehicle.LoadModel != nullptr) {
            OpenGLMatrices.push();
            // Only the height of the load offset is used, in the vehicle's frame, so the load
            // follows the body's tilt.
            OpenGLMatrices.translate(glm::vec3(0.0f, static_cast<float>(vehicle.LoadOffset.y), 0.0f));
            draw(vehicle.LoadModel);
            OpenGLMatrices.pop();
        }
        if (lit) {
            sun_.factor = 1.0f;
        }
    }
    OpenGLMatrices.pop();
    model_block_.future = future;
    if (vehicle.RenderStatesSet) {
        vehicle.ResetRenderStates();
    }
}

// Draws the cab around the camera. The result tells whether the cab view applies, not whether
// something was drawn: a vehicle seen from inside without a cab model gives true.
bool scene_renderer::Render_cab(const TDynamicObject *vehicle, bool translucent) {
    gfx::current_draw.vehicle = vehicle;
    if (vehicle == nullptr) {
        return false;
    }
    // A cab that is the body model itself counts as no cab, since draw_vehicle() has it already.
    // Two null models are equal too and therefore give false here, before the null test below.
    if (FreeFlyModeFlag || !vehicle->CameraInside || vehicle->CabModel == vehicle->Model) {
        return false;
    }
    if (vehicle->CabModel == nullptr) {
        return true;
    }
    const render_pass &pass = colour_pass_;
    OpenGLMatrices.push();
    OpenGLMatrices.translate(glm::vec3(vehicle->Position - pass.camera_position));
    OpenGLMatrices.multiply(glm::mat4(vehicle->ModelMatrix));
    const material_skins skins = skins_of(*vehicle);
    const auto draw_cab = [&] {
        if (translucent) {
            // The camera is inside the cab, so distance 0 selects the parts meant for the closest
            // view.
            Render_Alpha(vehicle->CabModel, &skins, 0.0f);
        } else {
            Render(vehicle->CabModel, &skins, 0.0f);
        }
    };
    switch (pass.draw_mode) {
    case rendermode::color: {
        if (vehicle->EnvironmentLight > 0.0f) {
            sun_.factor = vehicle->EnvironmentLight;
        }
        const glm::vec3 ambient = light_block_.ambient;
        light_block_.ambient =
            glm::vec3(vehicle->InteriorLightColour[0], vehicle->InteriorLightColour[1], vehicle->InteriorLightColour[2]) *
            vehicle->InteriorLightLevel;
        light_ubo_->update(&light_block_, 0, sizeof(light_block_));
        draw_cab();
        sun_.factor = 1.0f;
        light_block_.ambient = ambient;
        light_ubo_->update(&light_block_, 0, sizeof(light_block_));
        break;
    }
    case rendermode::cabshadows: draw_cab(); break;
    // Picking goes through the opaque walk whatever the caller asked for, because that walk
    // numbers the controls.
    case rendermode::pickcontrols: Render(vehicle->CabModel, &skins, 0.0f); break;
    default: break;
    }
    OpenGLMatrices.pop();
    return true;
}

// Draws sky, stars, clouds, sun and moon in that order, each over the one before. It belongs ahead
// of the scene, and false tells that nothing was drawn.
bool scene_renderer::Render(weather_environment *environment) {
    if (Global.wireframe || environment == nullptr) {
        return false;
    }
    bind_material(0);
    // With the depth test off OpenGL writes no depth either, so whatever is drawn afterwards
    // covers the sky, however near the dome's scale of 500 puts it.
    glDisable(GL_DEPTH_TEST);
    OpenGLMatrices.push();
    set_modelview();
    OpenGLMatrices.push();
    OpenGLMatrices.scale(glm::vec3(500.0f));
    set_modelview();
    environment->sky().render();
    OpenGLMatrices.pop();

    if (TModel3d *stars = environment->stars().model(); stars != nullptr) {
        OpenGLMatrices.push();
        OpenGLMatrices.rotate(static_cast<float>(environment->stars().latitude() * degrees_to_radians),
                              glm::vec3(1.0f, 0.0f, 0.0f));
        // The angle is reduced in double precision before it becomes float, so 725 degrees turns
        // into 5 without losing fine steps.
        OpenGLMatrices.rotate(static_cast<float>(-std::fmod(Global.day_angle_deg, 360.0) * degrees_to_radians),
                              glm::vec3(0.0f, 1.0f, 0.0f));
        Render(stars, nullptr, 1.0f);
        OpenGLMatrices.pop();
    }

    const float fog_factor = static_cast<float>(std::clamp(Global.fog_end_m / 2000.0, 0.0, 1.0));
    // The absolute value treats the sun below the horizon like the sun above it. At 12 degrees or
    // more the colour is the pale one, at 0 the orange one, and at 6 it is halfway between.
    const float elevation = std::clamp(std::abs(environment->sun().apparent_elevation()), 0.0f, 12.0f);
    const glm::vec3 sun_colour = glm::mix(glm::vec3(1.0f, 0.94902f, 0.905882f), glm::vec3(0.921569f, 0.54902f, 0.141176f),
                                          1.0f - elevation / 12.0f);
    const float overcast = Global.overcast;
    if (TModel3d *clouds = environment->clouds().model(); clouds != nullptr) {
        // Clouds take the sky's average colour with up to a quarter of the sun's colour when it is
        // low. Overcast darkens them: the factor is 1 at 0, 0.675 at 1 and 0.35 at 2, halved at
        // the end.
        const glm::vec3 colour = glm::mix(environment->sky().average_colour() * 8.0f / 6.0f, sun_colour,
                                          (1.0f - elevation / 12.0f) * 0.25f) *
                                 glm::mix(1.0f, 0.35f, overcast * 0.5f) * 0.5f;
        if (clouds->Root() != nullptr && clouds->Root()->material > 0) {
            material_def &material = material_record(clouds->Root()->material);
            // This changes the shared material record, so it must be done before the two cloud
            // draws that bind the material.
            material.parameters[0] = glm::vec4(colour, 1.0f);
        }
        Render(clouds, nullptr, 100.0f);
        Render_Alpha(clouds, nullptr, 100.0f);
    }

    const glm::mat4 &top = OpenGLMatrices.top();
    gl::program::bind(celestial_program_.get());
    // The four corners come without vertex data, but core OpenGL still refuses to draw unless a
    // vertex array is bound.
    gl::vao::bind(empty_vao_.get());
    bind_texture(0, sun_texture_);
    // Clouds and fog fade the sun: full up to overcast 0.5, half at 1 and gone at 1.5, then scaled
    // down when the fog ends nearer than 2000 m.
    model_block_.param[0] = glm::vec4(sun_colour, std::clamp(1.5f - overcast, 0.0f, 1.0f) * fog_factor);
    model_block_.param[1] = glm::vec4(glm::vec3(top * glm::vec4(environment->sun().direction(), 1.0f)), 0.00463f);
    model_block_.param[2] = glm::vec4(0.0f, 1.0f, 1.0f, 0.0f);
    set_modelview();
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);

    bind_texture(0, moon_texture_);
    const glm::vec3 sun_direction = environment->sun().direction();
    const glm::vec3 moon_direction = environment->moon().direction();
    // The moon fades by day and when it stands close to the sun. In full daylight and in the same
    // direction the sum is 1 - 0.5 - 0.65, below zero and so raised to 0; at night, well away from
    // the sun, it is 1.
    const float moon_alpha = std::max(1.0f - 0.5f * static_cast<float>(Global.daylight) -
                                          0.65f * std::max(glm::dot(sun_direction, moon_direction), 0.0f),
                                      0.0f) *
                             fog_factor;
    model_block_.param[0] = glm::vec4(1.0f, 0.94902f, 0.905882f, moon_alpha);
    model_block_.param[1] = glm::vec4(glm::vec3(top * glm::vec4(moon_direction, 1.0f)), 0.00451f);
    const glm::vec2 cell = gfx::moon_atlas_cell(environment->moon().phase());
    model_block_.param[2] = glm::vec4(cell, 0.333f, 0.0f);
    set_modelview();
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);

    gl::program::bind(nullptr);
    gl::vao::bind(nullptr);
    OpenGLMatrices.pop();
    // The scene drawn next depends on the depth test and on a sun factor of 1.
    glEnable(GL_DEPTH_TEST);
    sun_.factor = 1.0f;
    return true;
}
