#include "render/renderer.h"

#include "render/gl_shader.h"

#include <utility>

scene_renderer GfxRenderer;

namespace {

// The vertex shader every material program shares.
constexpr const char *material_vertex_shader = "mat.vert";

} // namespace

scene_renderer::scene_renderer() { reset(); }

void scene_renderer::reset() {
    geometry_ = gfx::geometry_bank_registry{};
    scratch_vertices_ = gfx::vertex_array{};
    materials_.reset();
    material_programs_.clear();
    materials_ = std::make_unique<material_cache>();
    textures_ = std::make_unique<texture_cache>();
    scratch_material_ = material_def{};
    scratch_texture_ = texture_object{};
}

gfx::geometry_handle scene_renderer::new_geometry_bank() { return geometry_.create_bank(); }

gfx::geometry_handle scene_renderer::add_geometry(gfx::vertex_array vertices, gfx::geometry_handle bank, int type) {
    if (geometry_.bank(bank) == nullptr) {
        return {};
    }
    gfx::calculate_tangents(vertices, type);
    return geometry_.create_chunk(std::move(vertices), bank, type);
}

namespace {

// Tangents of the part just written; a strip or fan counts its triangles from
// the first vertex written, as it would in the list itself.
void tangents_of_written(gfx::geometry_chunk *chunk, std::size_t first_vertex, int type) {
    if (chunk != nullptr && first_vertex < chunk->vertices.size()) {
        gfx::calculate_tangents(std::span(chunk->vertices).subspan(first_vertex), type);
    }
}

} // namespace

void scene_renderer::overwrite_geometry(const gfx::vertex_array &vertices, gfx::geometry_handle chunk,
                                        std::size_t first_vertex, int type) {
    if (geometry_.replace(vertices, chunk, first_vertex)) {
        tangents_of_written(geometry_.chunk(chunk), first_vertex, type);
    }
}

void scene_renderer::overwrite_geometry(gfx::vertex_array &&vertices, gfx::geometry_handle chunk,
                                        std::size_t first_vertex, int type) {
    if (geometry_.replace(std::move(vertices), chunk, first_vertex)) {
        tangents_of_written(geometry_.chunk(chunk), first_vertex, type);
    }
}

const gfx::vertex_array &scene_renderer::geometry_vertices(gfx::geometry_handle chunk) const {
    static const gfx::vertex_array empty;
    const gfx::vertex_array *found = geometry_.vertices(chunk);
    return found != nullptr ? *found : empty;
}

gfx::vertex_array &scene_renderer::geometry_vertices(gfx::geometry_handle chunk) {
    if (gfx::vertex_array *found = geometry_.vertices(chunk)) {
        return *found;
    }
    scratch_vertices_.clear();
    return scratch_vertices_;
}

void scene_renderer::draw_chunks(std::span<const gfx::geometry_handle> handles) { geometry_.draw(handles); }

material_handle scene_renderer::material_by_name(const std::string &name, bool load_now) {
    return name.empty() ? 0 : materials_->find_or_create(name, load_now);
}

std::shared_ptr<gl::program> scene_renderer::material_program(const std::string &name) {
    if (const auto found = material_programs_.find(name); found != material_programs_.end()) {
        return found->second;
    }
    std::shared_ptr<gl::program> program = make_program(material_vertex_shader, "mat_" + name + ".frag");
    material_programs_.emplace(name, program);
    return program;
}


const material_def &scene_renderer::material_record(material_handle material) const {
    const material_def *found = material > 0 ? materials_->record(material) : nullptr;
    return found != nullptr ? *found : *materials_->record(0);
}

material_def &scene_renderer::material_record(material_handle material) {
    if (material_def *found = material > 0 ? materials_->record(material) : nullptr) {
        return *found;
    }
    scratch_material_ = *materials_->record(0);
    return scratch_material_;
}

texture_handle scene_renderer::texture_by_name(const std::string &name, bool load_now, std::uint32_t format_hint) {
    return textures_->find_or_create(name, load_now, format_hint);
}

const texture_object &scene_renderer::texture_record(texture_handle texture) const {
    const texture_object *found = texture > 0 ? textures_->record(texture) : nullptr;
    return found != nullptr ? *found : *textures_->record(0);
}

texture_object &scene_renderer::texture_record(texture_handle texture) {
    if (texture_object *found = texture > 0 ? textures_->record(texture) : nullptr) {
        return *found;
    }
    scratch_texture_ = *textures_->record(0);
    return scratch_texture_;
}
