#pragma once

#include "model/texture_object.h"

#include <glm/vec4.hpp>

#include <array>
#include <limits>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class cParser;

namespace gl {
class program;
}

// Material handle; 0 = none.
using material_handle = int;

// How a surface is drawn: textures for units 0-7, the shader, its three
// parameter vectors, opacity and self-illumination. Finalised once after
// reading; the renderer draws from it.
struct material_def {
    static constexpr float unset = std::numeric_limits<float>::quiet_NaN();

    // Components the renderer fills per draw from the drawn object's colours.
    struct parameter_binding {
        int slot = 0;
        int offset = 0;
        int size = 0;
        int source = 0; // 4 ambient, 5 diffuse, 6 specular
    };

    // What a ".mat" file bound, kept until finalisation resolves it against the shader.
    struct parse_block {
        struct texture_binding {
            std::string name;
            int priority = 0;
        };
        struct param_binding {
            glm::vec4 value{0.0f};
            int priority = 0;
        };
        // Keyed by the text after "texture" and "param", colon included.
        std::unordered_map<std::string, texture_binding> textures;
        std::unordered_map<std::string, param_binding> params;

        parse_block();
    };

    std::array<texture_handle, 8> textures{};
    std::array<glm::vec4, 3> parameters{glm::vec4(unset), glm::vec4(unset), glm::vec4(unset)};
    std::vector<parameter_binding> parameter_bindings;
    std::shared_ptr<gl::program> shader;
    float opacity = unset;   // NaN = not given
    float selfillum = unset; // NaN = not given
    std::string name;        // empty = failed
    float size[2] = {-1.0f, -1.0f};
    int shader_priority = -1;
    int opacity_priority = -1;
    int selfillum_priority = -1;
    std::unique_ptr<parse_block> parse;
    float texture_length = -1.0f; // metres of track per texture repeat; negative = not given

    material_def() = default;
    material_def(material_def &&) noexcept = default;
    material_def &operator=(material_def &&) noexcept = default;
    // Copies everything but the parse block, which only the reader needs.
    material_def(const material_def &other);
    material_def &operator=(const material_def &other);
    ~material_def();

    // Resolves the parse block's bindings against the shader, picks a default
    // shader, fills parameter defaults and sets the texture format hints.
    void finalize(bool load_now);
    // "bad material: <name>: <text>" to the error log.
    void log_error(const std::string &text) const;
    // The given opacity; otherwise 0 without a first texture or when it has an
    // alpha channel, else 0.5.
    float effective_opacity() const;

    // Reads a ".mat" file at priority 0; false when it holds no mapping.
    bool deserialize(cParser &parser, bool load_now);
    // One key and its value or block; false at the end of input or at "}".
    bool deserialize_mapping(cParser &parser, int priority, bool load_now);
};
