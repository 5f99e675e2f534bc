/*
 * Turns shader files into compiled GL shaders and links those into programs. The shader
 * constructor runs the file's text and glsl_common through the preprocessor, so build_glsl_common
 * has to come before the first shader. The preprocessor also returns texture and parameter tables;
 * a program merges those of its shaders and, once linked, points its samplers at the listed units.
 * Failures to read, compile or link end in a shader_exception.
 */
#include "render/gl_shader.h"

#include "foundation/config.h"
#include "foundation/file_names.h"
#include "foundation/log.h"
#include "render/gl_bindings.h"

#include <algorithm>
#include <iostream>
#include <iterator>
#include <optional>

namespace gl {

std::string glsl_common;

namespace {

const char *flag(bool on) { return on ? "1" : "0"; }

// Gives nothing for a name that fails the check or a file that does not open. The constructor also
// hands this function to the preprocessor, so names requested there meet the same check.
std::optional<std::string> read_shader_file(const std::string &name) {
    if (!is_safe_shader_name(name)) {
        return std::nullopt;
    }
    std::ifstream in = open_input_file("shaders/" + name);
    if (!in.is_open()) {
        return std::nullopt;
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool ends_with(const std::string &text, std::string_view ending) {
    return text.size() >= ending.size() && text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

// At most 512 bytes of a shader's or program's info log.
template <typename Getter>
std::string info_log(GLuint id, Getter get) {
    std::string log(512, '\0');
    GLsizei length = 0;
    get(id, static_cast<GLsizei>(log.size()), &length, log.data());
    // GL reports the length without the terminating zero, so this cuts the unused tail; a getter
    // that writes nothing leaves an empty string.
    log.resize(static_cast<std::size_t>(std::clamp<GLsizei>(length, 0, 512)));
    return log;
}

} // namespace

// The settings are baked in as text: a later change reaches only shaders constructed after another
// call.
void build_glsl_common() {
    std::string text;
    text += std::string("#define SHADOWMAP_ENABLED ") + flag(Global.shadow_maps_enabled) + "\n";
    text += std::string("#define ENVMAP_ENABLED ") + flag(Global.env_maps_enabled) + "\n";
    text += std::string("#define MOTIONBLUR_ENABLED ") + flag(Global.motion_blur_enabled) + "\n";
    text += std::string("#define POSTFX_ENABLED ") + flag(!Global.skip_pipeline) + "\n";
    text += std::string("#define USE_GLES ") + flag(Global.use_gles) + "\n";
    text += "const uint MAX_LIGHTS = 8U;\n";
    text += "const uint MAX_PARAMS = 3U;\n";
    // std140 fixes the offsets: a vec3 takes 12 bytes and a scalar after it fills the remaining 4.
    // So light_s is 16 + 16 + 16 + 8 = 56 bytes, padded to 64, and lights starts at byte 32.
    // init_bindings looks the blocks up by these names.
    text += R"(const uint LIGHT_SPOT = 0U;
const uint LIGHT_POINT = 1U;
const uint LIGHT_DIR = 2U;
struct light_s
{
	vec3 pos;
	highp uint type;
	vec3 dir;
	float in_cutoff;
	vec3 color;
	float out_cutoff;
	float linear;
	float quadratic;
};
layout(std140) uniform light_ubo
{
	vec3 ambient;
	vec3 fog_color;
	highp uint lights_count;
	light_s lights[MAX_LIGHTS];
};
layout(std140) uniform model_ubo
{
	mat4 modelview;
	mat3 modelviewnormal;
	vec4 param[MAX_PARAMS];
	mat4 future;
	float opacity;
	float emission;
	float fog_density;
	float alpha_mult;
};
layout(std140) uniform scene_ubo
{
	mat4 projection;
	mat4 lightview;
	float time;
};
)";
    glsl_common = std::move(text);
}

shader::shader(const std::string &name) : name_(name) {
    const std::optional<std::string> file = read_shader_file(name);
    if (!file || file->empty()) {
        throw shader_exception("cannot read shader: " + name);
    }
    preprocessed_shader source = preprocess_shader(
        name, assemble_shader_source(*file, Global.use_gles, Global.shader_gamma), glsl_common, read_shader_file);
    for (const std::string &message : source.messages) {
        write_error_log(message, log_category::shader);
    }
    textures_ = std::move(source.textures);
    params_ = std::move(source.params);

    GLenum stage = 0;
    if (ends_with(name, ".vert")) {
        stage = GL_VERTEX_SHADER;
    } else if (ends_with(name, ".frag")) {
        stage = GL_FRAGMENT_SHADER;
    } else {
        throw shader_exception("unknown shader " + name);
    }
    id_ = glCreateShader(stage);
    const char *text = source.text.c_str();
    glShaderSource(id_, 1, &text, nullptr);
    glCompileShader(id_);
    GLint status = GL_FALSE;
    glGetShaderiv(id_, GL_COMPILE_STATUS, &status);
    if (status != GL_TRUE) {
        const std::string log = info_log(id_, glGetShaderInfoLog);
        // The destructor does not run when the constructor throws, so the shader is deleted here,
        // after its log is read.
        glDeleteShader(id_);
        std::cerr << log << std::endl;
        throw shader_exception("failed to compile " + name + ": " + log);
    }
}

// GL keeps a deleted shader alive while it is attached, so shaders may be destroyed before the
// programs that use them.
shader::~shader() { glDeleteShader(id_); }

program::program() = default;

program::program(const std::vector<std::reference_wrapper<const shader>> &shaders) { build(shaders); }

program::~program() {
    // A stale record could match a later program at the same address, whose bind would then be
    // skipped.
    if (bindings().current_program == this) {
        bindings().current_program = nullptr;
    }
    if (id_ != 0) {
        glDeleteProgram(id_);
    }
}

void program::build(const std::vector<std::reference_wrapper<const shader>> &shaders) {
    id_ = glCreateProgram();
    for (const shader &part : shaders) {
        attach(part);
    }
    link();
    init_bindings();
}

void program::attach(const shader &part) {
    textures_.insert(part.textures().begin(), part.textures().end());
    params_.insert(part.params().begin(), part.params().end());
    glAttachShader(id_, part.id());
}

void program::link() {
    glLinkProgram(id_);
    GLint status = GL_FALSE;
    glGetProgramiv(id_, GL_LINK_STATUS, &status);
    if (status != GL_TRUE) {
        const std::string log = info_log(id_, glGetProgramInfoLog);
        glDeleteProgram(id_);
        // When a derived constructor calls build and this throws, ~program still runs; the 0 stops
        // it from deleting the name twice.
        id_ = 0;
        throw shader_exception("failed to link program: " + log);
    }
}

void program::init_bindings() {
    // glUniform1i writes to the program in use, so this comes first. A sampler the linker dropped
    // has location -1, which GL ignores.
    bind(this);
    for (const auto &[name, entry] : textures_) {
        glUniform1i(glGetUniformLocation(id_, name.c_str()), static_cast<GLint>(entry.binding));
    }
    glUniform1i(glGetUniformLocation(id_, "shadowmap"), 8);
    glUniform1i(glGetUniformLocation(id_, "envmap"), 9);
    const std::pair<const char *, GLuint> blocks[] = {{"scene_ubo", 0}, {"model_ubo", 1}, {"light_ubo", 2}};
    for (const auto &[block, point] : blocks) {
        const GLuint index = glGetUniformBlockIndex(id_, block);
        // Passing the invalid index on would raise a GL error, so a block the program lacks is
        // skipped.
        if (index != GL_INVALID_INDEX) {
            glUniformBlockBinding(id_, index, point);
        }
    }
}

void program::bind(const program *current) {
    bind_recorded(bindings().current_program, current,
                  [current] { glUseProgram(current != nullptr ? current->id_ : 0); });
}

} // namespace gl
