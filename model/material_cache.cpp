/*
 * Maps a name to the handle of a finished material, building that material on first use. The name
 * is stripped and lower-cased for the lookup; on a miss a ".mat" file is parsed, and without one a
 * texture of that name gets a default shader. The result is finalised, appended to the list and
 * entered under its own name, which is the file path or the texture record's name, not the
 * requested text.
 */
#include "model/material_cache.h"

#include "foundation/config.h"
#include "foundation/file_names.h"
#include "foundation/log.h"
#include "foundation/parser.h"
#include "render/gl_shader.h"
#include "render/renderer.h"

#include <epoxy/gl.h>

namespace {

// Lookup and file search share this order, so a material stored under the path where it was found
// is met again by its bare name.
std::vector<std::string> candidates(const std::string &name) {
    return {Global.texture_path + name, name, "textures/" + name};
}

std::string lower_case(std::string text) {
    for (char &c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

} // namespace

std::pair<std::string, std::string> locate_material_file(const std::string &name) {
    return find_readable_file(candidates(lower_case(name)), {".mat"});
}

// Takes up index 0, so that 0 can mean "none" in lookups.
material_cache::material_cache() { materials_.emplace_back(); }

material_handle material_cache::find_handle(const std::string &name) const {
    for (const std::string &candidate : candidates(name)) {
        if (const auto found = names_.find(candidate); found != names_.end()) {
            return found->second;
        }
    }
    return 0;
}

// The pointer goes into a vector, so a later find_or_create that appends can leave it dangling;
// keep the handle instead.
material_def *material_cache::record(material_handle handle) {
    return handle >= 0 && static_cast<std::size_t>(handle) < materials_.size()
               ? &materials_[static_cast<std::size_t>(handle)]
               : nullptr;
}

const material_def *material_cache::record(material_handle handle) const {
    return const_cast<material_cache *>(this)->record(handle);
}

material_handle material_cache::find_or_create(const std::string &requested, bool load_now) {
    // The part from "|" on is cut for the lookup, but the texture request below still gets the
    // full text.
    std::string name = requested.substr(0, requested.find('|'));
    const bool made = name.starts_with("make:");
    if (made) {
        name.erase(0, name.find(':') + 1);
    } else {
        strip_file_extension(name);
        to_forward_slashes(name);
    }
    strip_leading_slashes(name);

    if (const material_handle found = find_handle(lower_case(name)); found != 0) {
        return found;
    }

    material_def material;
    bool from_file = false;
    if (!made) {
        const auto [path, extension] = locate_material_file(name);
        if (!path.empty()) {
            from_file = true;
            cParser parser(path + extension, cParser::buffer_FILE);
            material.name = path; // messages while reading name the file
            // A file without a mapping leaves the name empty, so 0 is returned below and no
            // texture is tried.
            if (!material.deserialize(parser, load_now)) {
                material.name.clear();
            }
        }
    }
    if (!from_file) {
        material.textures[0] = GfxRenderer.texture_by_name(requested, load_now, GL_SRGB_ALPHA);
        if (material.textures[0] != 0) {
            material.name = GfxRenderer.texture_record(material.textures[0]).name;
            // Different requests can resolve to one texture, whose material is then reused.
            if (const auto found = names_.find(material.name); found != names_.end()) {
                return found->second;
            }
            try {
                material.shader = GfxRenderer.material_program("default_1");
            } catch (const gl::shader_exception &error) {
                write_error_log(std::string("invalid shader: ") + error.what(), log_category::general);
            }
        }
    }
    if (material.name.empty()) {
        return 0;
    }
    material.finalize(load_now);
    // Copied before the move, which leaves the name unspecified.
    const std::string key = material.name;
    materials_.push_back(std::move(material));
    const auto handle = static_cast<material_handle>(materials_.size() - 1);
    names_.emplace(key, handle);
    return handle;
}
