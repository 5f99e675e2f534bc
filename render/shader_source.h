#pragma once

#include <epoxy/gl.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace gl {

// Where a sampler looks ("#texture name, unit, components").
struct texture_entry {
    unsigned binding = 0;      // texture unit, 0 to 7
    GLenum components = GL_RGBA; // pixel format the texture needs
};

// What a material fills in when it gives no value for a parameter.
enum class param_default : unsigned { required = 0, nan = 1, zero = 2, one = 3, ambient = 4, diffuse = 5, specular = 6 };

// Where a material parameter lands in the model block ("#param name, index, offset, size, default"):
// components offset to offset + size - 1 of param[index].
struct param_entry {
    unsigned index = 0;
    unsigned offset = 0;
    unsigned size = 0;
    param_default fallback = param_default::required;
};

using texture_table = std::unordered_map<std::string, texture_entry>;
using param_table = std::unordered_map<std::string, param_entry>;

const std::unordered_map<std::string, GLenum> &components_by_name();
const std::unordered_map<std::string, param_default> &defaults_by_name();

// Includes nest at most this deep; a deeper include is removed with a message.
constexpr int include_depth_limit = 32;

// The text of an included shader file, or nothing when it cannot be read.
using include_reader = std::function<std::optional<std::string>(const std::string &name)>;

struct preprocessed_shader {
    std::string text;
    texture_table textures;
    param_table params;
    // Whole "bad shader: <name>: <message>" lines, in the order they arose.
    std::vector<std::string> messages;
};

// Version and precision prelude, then FBOUT (gamma-correcting or plain), then the file text.
std::string assemble_shader_source(std::string_view file_text, bool gles, bool shader_gamma);

// Resolves "#include", then "#texture", then "#param" over the whole text. "common"
// includes the given common text; every other name asks the reader. Directive
// errors are collected as messages and the directive text is removed; a directive
// without its closing bracket ends its kind's processing and stays in the text.
preprocessed_shader preprocess_shader(std::string_view shader_name, std::string text, const std::string &common,
                                      const include_reader &read_include);

// True for a shader name that may be looked up under "shaders/": not empty, not
// absolute and holding no "..", since material shader names come from data.
bool is_safe_shader_name(std::string_view name);

} // namespace gl
