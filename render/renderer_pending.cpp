#include "render/renderer.h"

// Bodies of the passes, the drawing routines, the lights, the pass set-up and
// picking: not yet built. Each gives the neutral result.

void scene_renderer::run_pass(int) {
    // not yet built: the passes.
}

void scene_renderer::update_state(double) {
    // not yet built: pick answers, draw-range adaptation, sweeps and the GL error text.
}

bool scene_renderer::refresh_environment_map() {
    // not yet built: the cube map refresh.
    return false;
}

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

void scene_renderer::setup_pass(render_pass &pass, int mode, float, float, bool) {
    // not yet built: the cameras of the passes; only the mode is stored.
    pass.draw_mode = mode;
}

void scene_renderer::setup_matrices() {
    // not yet built: the pass matrices.
}

void scene_renderer::draw_geometry(gfx::geometry_handle) {
    // not yet built: draws with the model block.
}

void scene_renderer::draw_geometry(std::span<const gfx::geometry_handle>) {
    // not yet built: list draws with the model block.
}

void scene_renderer::setup_shadow_map(const texture_object *, const render_pass &) {
    // not yet built: the shadow map binding.
}

void scene_renderer::setup_env_map(const gl::cubemap *) {
    // not yet built: the environment map binding.
}

void scene_renderer::set_translucent(bool translucent) {
    // not yet built: the blend, depth-write and cull state; only the flag is kept.
    translucent_ = translucent;
}

void scene_renderer::apply_track_environment(int) {
    // not yet built: the sun light factor.
}

glm::mat4 scene_renderer::perspective_projection(float, float, float, float) const {
    // not yet built: projections.
    return glm::mat4(1.0f);
}

glm::mat4 scene_renderer::ortho_projection(float, float, float, float, float, float) const {
    // not yet built: projections.
    return glm::mat4(1.0f);
}

glm::mat4 scene_renderer::perspective_frustum(float, float, float, float) const {
    // not yet built: projections.
    return glm::mat4(1.0f);
}

glm::mat4 scene_renderer::ortho_frustum(float, float, float, float, float, float) const {
    // not yet built: projections.
    return glm::mat4(1.0f);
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
