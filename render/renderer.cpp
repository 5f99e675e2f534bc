#include "render/renderer.h"

#include "model/submodel.h"
#include "model/texture_binding.h"
#include "render/gl_objects.h"
#include "render/gl_shader.h"
#include "render/postfx.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <utility>

// Constructed during static initialization, so whatever the constructor reaches has to work
// without a GL context.
scene_renderer GfxRenderer;

namespace {

// The vertex shader every material program shares.
constexpr const char *material_vertex_shader = "vertex.vert";

} // namespace

scene_renderer::scene_renderer() { reset(); }

void scene_renderer::reset() {
    geometry_ = gfx::geometry_bank_registry{};
    scratch_vertices_ = gfx::vertex_array{};
    // The constructor comes through here too, when the GL members are still empty, so the release
    // has to cope with having nothing to drop.
    release_gl_objects();
    // Destroys the old cache before its successor is constructed; the assignment alone would have
    // both alive for a moment.
    materials_.reset();
    materials_ = std::make_unique<material_cache>();
    textures_ = std::make_unique<texture_cache>();
    scratch_material_ = material_def{};
    scratch_texture_ = texture_object{};
}

gfx::geometry_handle scene_renderer::new_geometry_bank() { return geometry_.create_bank(); }

gfx::geometry_handle scene_renderer::add_geometry(gfx::vertex_array vertices, gfx::geometry_handle bank, int type) {
    // Tested first so that no tangents are computed for a list that has no bank to go to.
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
    // The replaced chunk ends with the written list, so everything from first_vertex on is that
    // list: four vertices written at 6 cover 6 to 9. An empty list written at 6 leaves a size of
    // 6, and the test then skips the work.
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
        // Tangents are computed on the chunk's own storage, since the argument has been moved from
        // by now.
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
    // Drops whatever an earlier caller wrote. All unknown handles share this one list, so a second
    // such call also empties the list the first caller still refers to.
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
    // Built on first need instead of in the constructor, as a shader needs a current context.
    if (!vertex_shader_) {
        vertex_shader_ = std::make_unique<gl::shader>(material_vertex_shader);
    }
    const gl::shader fragment("mat_" + name + ".frag");
    auto program = std::make_shared<gl::program>(
        std::vector<std::reference_wrapper<const gl::shader>>{*vertex_shader_, fragment});
    // Stored only once the program is built, so an exception above leaves no entry and the next
    // call tries again. The map's own reference keeps the program alive after its last material is
    // gone.
    material_programs_.emplace(name, program);
    return program;
}

void scene_renderer::bind_material(material_handle material, const TSubModel *submodel) {
    if (submodel == nullptr) {
        bind_material(material, nullptr, 1.0f);
        return;
    }
    const surface_colours colours{submodel->ambient, submodel->diffuse, submodel->specular};
    bind_material(material, &colours, submodel->opacity);
}

void scene_renderer::bind_material(material_handle material, const surface_colours *colours, float alpha) {
    const material_def *record = material > 0 ? materials_->record(material) : nullptr;
    // A material that failed to get its program draws as a missing one would.
    if (record == nullptr || !record->shader) {
        record = invalid_material_ > 0 ? materials_->record(invalid_material_) : nullptr;
        colours = nullptr;
        alpha = 1.0f;
        // With no fallback either, the model block, textures and program stay as the previous bind
        // left them.
        if (record == nullptr) {
            return;
        }
    }
    for (std::size_t i = 0; i < gl::max_params; ++i) {
        model_block_.param[i] = record->parameters[i];
    }
    for (const material_def::parameter_binding &binding : record->parameter_bindings) {
        glm::vec4 value(1.0f);
        if (colours != nullptr) {
            switch (binding.source) {
            case static_cast<int>(gl::param_default::ambient):
                value = colours->ambient;
                break;
            case static_cast<int>(gl::param_default::diffuse):
                value = colours->diffuse;
                break;
            case static_cast<int>(gl::param_default::specular):
                value = colours->specular;
                break;
            default:
                break;
            }
        }
        // The shader tables limit these; a record filled by hand is held to the block.
        if (binding.slot < 0 || binding.slot >= static_cast<int>(gl::max_params) || binding.offset < 0) {
            continue;
        }
        glm::vec4 &target = model_block_.param[binding.slot];
        // Stops at the end of the vec4: size 3 at offset 2 writes components 2 and 3 from value[0]
        // and value[1] and drops the third. An offset of 4 or more writes nothing.
        for (int c = 0; c < binding.size && binding.offset + c < 4; ++c) {
            target[binding.offset + c] = value[c];
        }
    }
    if (translucent_) {
        model_block_.opacity = -1.0f;
    } else {
        // NaN stands for an opacity the material did not set. It needs isnan, since NaN compares
        // unequal even to itself.
        model_block_.opacity = std::isnan(record->opacity) ? 0.5f : record->opacity;
    }
    // Only the copy in memory changes here; this method does not upload the block.
    model_block_.alpha_mult = alpha;
    bind_material_textures(*record);
    gl::program::bind(record->shader.get());
}

void scene_renderer::bind_material_textures(const material_def &material) {
    if (!extensions_.multi_bind) {
        // The first zero handle ends the list, so a texture placed after a gap is not bound.
        for (std::size_t unit = 0; unit < material.textures.size() && material.textures[unit] != 0; ++unit) {
            textures_->bind_to_unit(static_cast<int>(unit), material.textures[unit]);
        }
        return;
    }
    // One call for the units up to the last that changed; the record keeps the
    // units beyond it, which the GL keeps too.
    // Made first: making a texture binds it on the active unit, which the
    // comparison below must already see.
    std::array<GLuint, 8> names{};
    std::size_t count = 0;
    for (; count < material.textures.size() && material.textures[count] != 0; ++count) {
        texture_object &texture = textures_->entry(material.textures[count]);
        names[count] = texture.create_gl_object() ? texture.gl_name : 0;
    }
    texture_unit_record &units = bound_texture_units();
    int highest_changed = -1;
    for (std::size_t unit = 0; unit < count; ++unit) {
        // A texture that could not be made has name 0 and counts as changed even if the record
        // already holds 0, so its unit is always part of the call.
        if (units.names[unit] != names[unit] || names[unit] == 0) {
            units.names[unit] = names[unit];
            highest_changed = static_cast<int>(unit);
        }
    }
    if (highest_changed >= 0) {
        // The count is the highest changed unit plus one. With 5, 7, 9 recorded and 5, 8, 9
        // wanted, units 0 and 1 are bound and unit 2 is left alone. Passing the record itself
        // keeps it equal to what the GL receives.
        glBindTextures(0, static_cast<GLsizei>(highest_changed + 1), units.names.data());
    }
}

void scene_renderer::bind_shadow_material(material_handle material) {
    const material_def *record = material > 0 ? materials_->record(material) : nullptr;
    // Only the first texture matters for a shadow; the material's own program and parameters are
    // not used.
    if (record != nullptr && record->textures[0] != 0) {
        textures_->bind_to_unit(0, record->textures[0]);
        gl::program::bind(alpha_shadow_program_.get());
        return;
    }
    gl::program::bind(shadow_program_.get());
}

void scene_renderer::bind_texture(int unit, texture_handle texture) { textures_->bind_to_unit(unit, texture); }


const material_def &scene_renderer::material_record(material_handle material) const {
    const material_def *found = material > 0 ? materials_->record(material) : nullptr;
    // Dereferenced unchecked, so the cache must always hold a record at index 0.
    return found != nullptr ? *found : *materials_->record(0);
}

material_def &scene_renderer::material_record(material_handle material) {
    // Handle 0 is kept away from the look-up, which would otherwise hand out the shared null
    // record for writing.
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
    // The test for above 0 also catches -1, the value the renderer's own texture handles start
    // with.
    const texture_object *found = texture > 0 ? textures_->record(texture) : nullptr;
    return found != nullptr ? *found : *textures_->record(0);
}

texture_object &scene_renderer::texture_record(texture_handle texture) {
    if (texture_object *found = texture > 0 ? textures_->record(texture) : nullptr) {
        return *found;
    }
    // One scratch object serves all unknown handles, so a reference from an earlier call sees its
    // contents replaced here.
    scratch_texture_ = *textures_->record(0);
    return scratch_texture_;
}
