#include "render/renderer.h"

// Bodies of the drawing routines, the lights and picking: not yet built. Each
// gives the neutral result.

void scene_renderer::Render(scene::region_grid *) {
    // not yet built: the region grid.
}

void scene_renderer::Render(std::span<scene::region_section *const>) {
    // not yet built: the sections.
}

void scene_renderer::Render(std::span<const std::pair<double, scene::region_cell *>>) {
    // not yet built: the cells.
}

void scene_renderer::Render(scene::mesh_node *, bool) {
    // not yet built: shapes.
}

void scene_renderer::Render(std::span<TTrack *const>) {
    // not yet built: tracks.
}

void scene_renderer::Render_for_picking(std::span<TTrack *const>) {
    // not yet built: tracks for scenery picking.
}

void scene_renderer::Render(TAnimModel *) {
    // not yet built: model instances.
}

bool scene_renderer::Render(TModel3d *, const material_skins *, float, const glm::dvec3 &, const glm::vec3 &) {
    // not yet built: models at an offset.
    return false;
}

bool scene_renderer::Render(TModel3d *, const material_skins *, float) {
    // not yet built: models.
    return false;
}

void scene_renderer::Render(TSubModel *) {
    // not yet built: sub-model trees.
}

bool scene_renderer::Render(TDynamicObject *) {
    // not yet built: vehicles.
    return false;
}

bool scene_renderer::Render_cab(const TDynamicObject *, bool) {
    // not yet built: the cab.
    return false;
}

bool scene_renderer::Render(weather_environment *) {
    // not yet built: the environment.
    return false;
}

void scene_renderer::Render_Alpha(scene::region_grid *) {
    // not yet built: translucent region grid.
}

void scene_renderer::Render_Alpha(std::span<const std::pair<double, scene::region_cell *>>) {
    // not yet built: translucent cells.
}

void scene_renderer::Render_Alpha(TAnimModel *) {
    // not yet built: translucent model instances.
}

bool scene_renderer::Render_Alpha(TModel3d *, const material_skins *, float, const glm::dvec3 &, const glm::vec3 &) {
    // not yet built: translucent models at an offset.
    return false;
}

bool scene_renderer::Render_Alpha(TModel3d *, const material_skins *, float) {
    // not yet built: translucent models.
    return false;
}

void scene_renderer::Render_Alpha(TSubModel *) {
    // not yet built: translucent sub-model trees.
}

bool scene_renderer::Render_Alpha(TDynamicObject *) {
    // not yet built: translucent vehicle parts.
    return false;
}

void scene_renderer::Render_Alpha(TTraction *) {
    // not yet built: overhead wires.
}

void scene_renderer::Render_Alpha(scene::lines_node *) {
    // not yet built: lines nodes.
}

void scene_renderer::Render_precipitation() {
    // not yet built: precipitation.
}

void scene_renderer::Update_Lights(vehicle_light_list &) {
    // not yet built: the light block.
}

void scene_renderer::queue_control_pick(std::function<void(const TSubModel *)>) {
    // not yet built: control picks.
}

void scene_renderer::queue_node_pick(std::function<void(scene::basic_node *)>) {
    // not yet built: node picks.
}

glm::vec3 scene_renderer::pick_colour(std::uint32_t) {
    // not yet built: the pick colour code.
    return glm::vec3(0.0f);
}

std::uint32_t scene_renderer::pick_index(std::uint8_t, std::uint8_t, std::uint8_t) {
    // not yet built: the pick colour code.
    return 0;
}

void scene_renderer::answer_control_picks() {
    // not yet built: control pick answers.
}

void scene_renderer::answer_node_picks() {
    // not yet built: node pick answers.
}

glm::dvec3 scene_renderer::cursor_world_position() {
    // not yet built: the cursor's world position.
    return glm::dvec3(0.0);
}
