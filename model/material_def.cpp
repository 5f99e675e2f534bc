/*
 * Turns the text of a material file into texture units, parameter vectors, a shader and opacity
 * values. Reading and resolving are separate steps, because a texture or parameter may be bound by
 * a name that only the shader can translate, and the shader key may come later in the file. While
 * reading, deserialize_mapping calls itself for season and weather blocks with a rising priority,
 * and a value replaces an earlier one only at a higher priority. finalize then consumes the
 * collected bindings in a fixed order: textures, a default shader if needed, parameters, parameter
 * defaults and texture format hints.
 */
#include "model/material_def.h"

#include "foundation/config.h"
#include "foundation/file_names.h"
#include "foundation/log.h"
#include "foundation/parser.h"
#include "render/gl_shader.h"
#include "render/renderer.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>

namespace {

constexpr const char *key_separators = "\n\r\t  ;[]";
constexpr const char *value_separators = "\n\r\t ;";
// Without the space as a separator, a whole vector such as "0.2 0.4 1" arrives as one token for
// read_vector.
constexpr const char *param_separators = "\n\r\t;";
// Blocks of the current season or weather nest at most this deep; deeper ones
// are skipped, so no file can exhaust the stack.
constexpr int block_depth_limit = 64;

bool begins_with(const std::string &text, std::string_view start) { return text.compare(0, start.size(), start) == 0; }

// The decimal number at the start of a binding suffix ("3:" is 3), written as
// the unsigned 32-bit index it names (n - 1); no digits count as 0.
std::uint32_t binding_index(const std::string &suffix) {
    std::uint64_t n = 0;
    for (const char c : suffix) {
        if (c < '0' || c > '9') {
            break;
        }
        // The cap keeps n * 10 from overflowing on long digit runs; a number held at the cap
        // becomes index 4294967295, past the end of both arrays.
        n = std::min<std::uint64_t>(n * 10 + static_cast<unsigned>(c - '0'), std::uint64_t{1} << 33);
    }
    // With n = 0 this wraps to 4294967295, which the range checks in finalize reject and log.
    return static_cast<std::uint32_t>(n - 1);
}

// The number at the start of the text; nothing when there is none or it is out of range.
std::optional<float> leading_float(const std::string &text) {
    const char *begin = text.c_str();
    char *end = nullptr;
    // strtof sets errno on a range error but does not clear it on success, so an old error would
    // otherwise reject a good number.
    errno = 0;
    const float value = std::strtof(begin, &end);
    // "nan" and "inf" parse as numbers but are refused; a NaN opacity would read as not given.
    if (end == begin || errno == ERANGE || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// Up to four numbers separated by spaces; missing ones are 0.
glm::vec4 read_vector(const std::string &text) {
    glm::vec4 value(0.0f);
    const char *cursor = text.c_str();
    for (int i = 0; i < 4; ++i) {
        char *end = nullptr;
        const float component = std::strtof(cursor, &end);
        // Stops at the first text that is no number: "0.2 0.4 x 1" gives (0.2, 0.4, 0, 0).
        if (end == cursor) {
            break;
        }
        value[i] = component;
        cursor = end;
    }
    return value;
}

// Reads keys and values until the "}" that closes a block already opened,
// taking every key to have one value, nested blocks by their depth.
void skip_block(cParser &parser) {
    int depth = 1;
    while (depth > 0) {
        const std::string key = parser.NextToken(true, key_separators);
        // An empty token means the end of input, so an unclosed block still ends the loop.
        if (key.empty()) {
            return;
        }
        // Tested before a value is read, because a closing brace has none; reading one would
        // swallow the next key.
        if (key == "}") {
            --depth;
            continue;
        }
        if (parser.NextToken(true, value_separators) == "{") {
            ++depth;
        }
    }
}

// The value of a key that is not used; a "{" opens a block that is skipped.
void skip_value(cParser &parser) {
    if (parser.NextToken(true, value_separators) == "{") {
        skip_block(parser);
    }
}

// The shader's entry for a binding suffix "_" + name + ":"; null, logged, when
// the suffix is too short or the shader declares no such name.
template <typename Table>
const typename Table::mapped_type *named_entry(const material_def &material, const std::string &suffix,
                                               const Table *table, const std::string &kind) {
    // "_" and ":" take two characters, so a shorter suffix holds no name; "_ab:" gives "ab".
    if (suffix.size() < 3) {
        material.log_error("unrecognized " + kind + " binding: " + suffix);
        return nullptr;
    }
    const std::string name = suffix.substr(1, suffix.size() - 2);
    // A null table means there is no shader, and the name is then reported as unknown.
    if (table != nullptr) {
        if (const auto found = table->find(name); found != table->end()) {
            return &found->second;
        }
    }
    material.log_error("unknown " + kind + " binding: " + name);
    return nullptr;
}

} // namespace

material_def::parse_block::parse_block() {
    // Eight buckets at a load factor of 1 take up to eight keys without a rehash.
    textures.max_load_factor(1.0f);
    textures.rehash(8);
    params.max_load_factor(1.0f);
    params.rehash(8);
}

// The parse member is left out and so stays null: finalising a copy resolves no file bindings. The
// shader is shared, not duplicated.
material_def::material_def(const material_def &other)
    : textures(other.textures), parameters(other.parameters), parameter_bindings(other.parameter_bindings),
      shader(other.shader), opacity(other.opacity), selfillum(other.selfillum), name(other.name),
      size{other.size[0], other.size[1]}, shader_priority(other.shader_priority),
      opacity_priority(other.opacity_priority), selfillum_priority(other.selfillum_priority),
      texture_length(other.texture_length) {}

material_def &material_def::operator=(const material_def &other) {
    if (this != &other) {
        // The copying that can throw happens on a temporary, so a failure leaves this material as
        // it was; the move cannot throw.
        material_def copy(other);
        *this = std::move(copy);
    }
    return *this;
}

material_def::~material_def() = default;

void material_def::log_error(const std::string &text) const {
    write_error_log("bad material: " + name + ": " + text, log_category::material);
}

float material_def::effective_opacity() const {
    // NaN is unequal even to itself, so a comparison with unset would not find it.
    if (!std::isnan(opacity)) {
        return opacity;
    }
    if (textures[0] == 0 || GfxRenderer.texture_record(textures[0]).has_alpha) {
        return 0.0f;
    }
    return 0.5f;
}

bool material_def::deserialize(cParser &parser, bool load_now) {
    parse = std::make_unique<parse_block>();
    // The first mapping is read apart from the rest to tell an empty file from one that has
    // content.
    if (!deserialize_mapping(parser, 0, load_now)) {
        return false;
    }
    while (deserialize_mapping(parser, 0, load_now)) {
    }
    return true;
}

// Each call consumes one key with its whole value or block, also when the value is not wanted, so
// that the next token is a key again.
bool material_def::deserialize_mapping(cParser &parser, int priority, bool load_now) {
    const std::string key = parser.NextToken(true, key_separators);
    if (key.empty() || key == "}") {
        return false;
    }
    if (priority == -1) {
        skip_value(parser);
        return true;
    }
    const bool weather = key == Global.weather;
    if (weather || key == Global.season) {
        // Must be consumed before skip_block, which counts from a brace already opened.
        parser.NextToken(true, value_separators); // the opening brace
        // The limit is compared with the priority, which a weather block raises by 2, so 32
        // weather blocks inside each other already reach it.
        if (priority >= block_depth_limit) {
            log_error("blocks nested too deep");
            skip_block(parser);
            return true;
        }
        // Weather outranks season, and nesting adds up: a key at the top has priority 0, in a
        // season block 1, in a weather block 2, and in a weather block inside a season block 3.
        const int inner = priority + (weather ? 2 : 1);
        while (deserialize_mapping(parser, inner, load_now)) {
        }
        return true;
    }
    if (begins_with(key, "texture")) {
        std::string value = read_name_variant(parser, value_separators);
        to_forward_slashes(value);
        const std::string suffix = key.substr(7);
        auto &bindings = parse->textures;
        // The strict comparison keeps the first of two bindings with the same suffix and priority.
        if (const auto found = bindings.find(suffix); found == bindings.end() || found->second.priority < priority) {
            bindings.insert_or_assign(suffix, parse_block::texture_binding{std::move(value), priority});
        }
        return true;
    }
    if (begins_with(key, "param")) {
        const glm::vec4 value = read_vector(parser.NextToken(true, param_separators));
        const std::string suffix = key.substr(5);
        auto &bindings = parse->params;
        if (const auto found = bindings.find(suffix); found == bindings.end() || found->second.priority < priority) {
            bindings.insert_or_assign(suffix, parse_block::param_binding{value, priority});
        }
        return true;
    }
    // When a shader of equal or higher priority is already set, the key falls through to
    // skip_value, which still consumes its value.
    if (key == "shader:" && (!shader || shader_priority < priority)) {
        const std::string value = read_name_variant(parser, value_separators);
        try {
            shader = GfxRenderer.material_program(value);
            // Set after the program was obtained, so a failed shader does not block a later one of
            // lower priority.
            shader_priority = priority;
        } catch (const gl::shader_exception &error) {
            log_error(std::string("invalid shader: ") + error.what());
        }
        return true;
    }
    const bool is_opacity = key == "opacity:" && opacity_priority < priority;
    // Both priorities start at -1, so a value at the top level is accepted. A malformed number
    // changes neither value nor priority, and a later key can still supply it.
    if (is_opacity || (key == "selfillum:" && selfillum_priority < priority)) {
        const std::string value = read_name_variant(parser, value_separators);
        const std::optional<float> number = leading_float(value);
        if (!number) {
            log_error("invalid " + key.substr(0, key.size() - 1) + ": " + value);
        } else if (is_opacity) {
            opacity = *number;
            opacity_priority = priority;
        } else {
            selfillum = *number;
            selfillum_priority = priority;
        }
        return true;
    }
    // Takes two values, unlike the other keys, and has no priority: the last size read wins,
    // whichever block it is in.
    if (key == "size:") {
        parser.FetchTokens(1, true, value_separators);
        parser >> size[0];
        parser.FetchTokens(1, true, value_separators);
        parser >> size[1];
        return true;
    }
    skip_value(parser);
    return true;
}

void material_def::finalize(bool load_now) {
    // Moved into a local, so the block is freed on every way out and a second call finds no
    // bindings.
    const std::unique_ptr<parse_block> block = std::move(parse);
    if (block) {
        for (const auto &[suffix, binding] : block->textures) {
            // An empty suffix has no number either; named_entry reports it as unrecognized.
            if (suffix.empty() || suffix.front() == '_') {
                const gl::texture_entry *entry =
                    named_entry(*this, suffix, shader ? &shader->textures() : nullptr, "texture");
                if (entry != nullptr && entry->binding < textures.size()) {
                    textures[entry->binding] = GfxRenderer.texture_by_name(binding.name, load_now, GL_SRGB_ALPHA);
                }
                continue;
            }
            // Numbers in the file count from 1: "texture1:" binds unit 0 and "texture8:" unit 7.
            const std::uint32_t index = binding_index(suffix);
            if (index < textures.size()) {
                textures[index] = GfxRenderer.texture_by_name(binding.name, load_now, GL_SRGB_ALPHA);
            } else {
                log_error("invalid texture binding: " + std::to_string(index));
            }
        }

        if (!shader) {
            // Counts the filled units from 0 up to the first gap, so it has to follow the texture
            // loop. Units 0 and 2 filled with 1 empty give "default_1".
            int chosen = 0;
            while (chosen < 3 && textures[static_cast<std::size_t>(chosen)] != 0) {
                ++chosen;
            }
            // With the first three units filled no default is chosen, and finalisation ends
            // without applying parameters.
            if (chosen == 3) {
                return;
            }
            const std::string shader_name = "default_" + std::to_string(chosen);
            log_error("shader not specified, assuming \"" + shader_name + "\"");
            try {
                shader = GfxRenderer.material_program(shader_name);
            } catch (const gl::shader_exception &error) {
                log_error(std::string("invalid shader: ") + error.what());
            }
        }

        for (const auto &[suffix, binding] : block->params) {
            if (suffix.size() < 2 || suffix.front() == '_') {
                const gl::param_entry *entry =
                    named_entry(*this, suffix, shader ? &shader->params() : nullptr, "param");
                // A named parameter may cover part of a vector: index 1, offset 2 and size 2 put
                // value[0] and value[1] into components 2 and 3 of parameters[1]. The bounds drop
                // whatever would run past the vector.
                for (unsigned i = 0; entry != nullptr && i < entry->size && entry->index < 3 && entry->offset + i < 4;
                     ++i) {
                    parameters[entry->index][static_cast<int>(entry->offset + i)] = binding.value[static_cast<int>(i)];
                }
                continue;
            }
            const std::uint32_t index = binding_index(suffix);
            if (index < parameters.size()) {
                // A numbered binding replaces all four components, so numbers left out of the file
                // count as given zeros and get no default below.
                parameters[index] = binding.value;
            } else {
                log_error("invalid param binding: " + std::to_string(index));
            }
        }
    }

    if (!shader) {
        return;
    }
    for (const auto &[param_name, entry] : shader->params()) {
        if (entry.index >= 3 || entry.offset >= 4) {
            continue;
        }
        glm::vec4 &slot = parameters[entry.index];
        // NaN marks a parameter that no binding has touched; its first component stands for all of
        // it.
        if (!std::isnan(slot[static_cast<int>(entry.offset)])) {
            continue;
        }
        const auto fill = [&](float value) {
            for (unsigned i = 0; i < entry.size && entry.offset + i < 4; ++i) {
                slot[static_cast<int>(entry.offset + i)] = value;
            }
        };
        switch (entry.fallback) {
        case gl::param_default::required:
            // Reported only: the components stay NaN and the material is still used.
            log_error("unspecified required param: " + param_name);
            break;
        case gl::param_default::nan:
            break;
        case gl::param_default::zero:
            fill(0.0f);
            break;
        case gl::param_default::one:
            fill(1.0f);
            break;
        case gl::param_default::ambient:
        case gl::param_default::diffuse:
        case gl::param_default::specular:
            // The slot stays NaN for the renderer to fill, so finalising twice would add the entry
            // again. The fallback is stored as a plain number, which has to match the codes listed
            // for source.
            parameter_bindings.push_back({static_cast<int>(entry.index), static_cast<int>(entry.offset),
                                          static_cast<int>(entry.size), static_cast<int>(entry.fallback)});
            break;
        }
    }
    for (const auto &[texture_name, entry] : shader->textures()) {
        // Checks what the shader declares, not what the file bound, so a texture the file never
        // mentions is reported too.
        if (entry.binding >= textures.size() || textures[entry.binding] == 0) {
            log_error("missing texture: " + texture_name);
            continue;
        }
        GfxRenderer.texture_record(textures[entry.binding]).set_format_hint(entry.components);
    }
}
