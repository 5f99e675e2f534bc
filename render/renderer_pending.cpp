#include "render/renderer.h"

// Bodies of the drawing routines, the lights and picking: not yet built. Each
// gives the neutral result.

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
