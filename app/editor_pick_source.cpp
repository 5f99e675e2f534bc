/*
 * Each query goes straight to the global renderer and nothing is kept here, so an answer is only
 * as fresh as the renderer's own state.
 */
#include "app/editor_pick_source.h"

#include "render/renderer.h"

#include <utility>

void editor_pick_source::queue_node_pick(std::function<void(scene::basic_node *)> answer) {
    GfxRenderer.queue_node_pick(std::move(answer));
}

scene::basic_node *editor_pick_source::picked_node() const {
    return GfxRenderer.picked_node();
}

glm::dvec3 editor_pick_source::cursor_offset() const {
    return GfxRenderer.cursor_offset();
}

bool editor_pick_source::cursor_on_surface() const {
    return GfxRenderer.cursor_on_surface();
}
