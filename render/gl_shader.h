#pragma once

#include "render/shader_source.h"

#include <epoxy/gl.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace gl {

class shader_exception : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Shared declarations every shader may include as "common"; built once at start-up.
extern std::string glsl_common;
void build_glsl_common();

// One compiled shader read from "shaders/" + name; the stage comes from the
// ending, ".vert" or ".frag".
class shader {
public:
    using texture_entry = gl::texture_entry;
    using param_entry = gl::param_entry;
    using param_default = gl::param_default;
    static const std::unordered_map<std::string, GLenum> &components_by_name() { return gl::components_by_name(); }
    static const std::unordered_map<std::string, param_default> &defaults_by_name() {
        return gl::defaults_by_name();
    }

    explicit shader(const std::string &name);
    ~shader();
    shader(const shader &) = delete;
    shader &operator=(const shader &) = delete;

    GLuint id() const { return id_; }
    const std::string &name() const { return name_; }
    const texture_table &textures() const { return textures_; }
    const param_table &params() const { return params_; }

private:
    GLuint id_ = 0;
    texture_table textures_;
    param_table params_;
    std::string name_;
};

// A program linked once from its shaders, holding the union of their tables
// (the first shader that declares a name wins).
class program {
public:
    explicit program(const std::vector<std::reference_wrapper<const shader>> &shaders);
    virtual ~program();
    program(const program &) = delete;
    program &operator=(const program &) = delete;

    // Through the current-program record; none makes program 0 current.
    static void bind(const program *current);

    GLuint id() const { return id_; }
    const texture_table &textures() const { return textures_; }
    const param_table &params() const { return params_; }

protected:
    program();
    // Attaches, links and sets the fixed bindings.
    void build(const std::vector<std::reference_wrapper<const shader>> &shaders);
    void attach(const shader &part);
    void link();
    // Samplers to their units ("shadowmap" 8, "envmap" 9) and the blocks to their
    // binding points (scene 0, model 1, light 2), each where the program has it.
    void init_bindings();

private:
    GLuint id_ = 0;
    texture_table textures_;
    param_table params_;
};

} // namespace gl
