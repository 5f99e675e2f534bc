/*
 * Moves a texture between its name, its image data in memory and its GL object. load_data picks a
 * loader by type and settles the outcome, bind_to_unit makes the GL object on demand, and release
 * deletes it, first keeping the image if so configured. A record for each thread notes which
 * texture sits on which unit and lets repeated binds be skipped, so code here that binds or
 * deletes must keep it in step with the GL. Procedural textures get a placeholder image and a
 * queued Python task.
 */
#include "model/texture_object.h"

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "foundation/config.h"
#include "foundation/log.h"
#include "foundation/utilities.h"
#include "model/texture_binding.h"

#include <epoxy/gl.h>

#include <array>
#include <string_view>
#include <utility>

namespace {

using loader_function = void (texture_object::*)();

// The file types with a loader; any other type fails to load.
constexpr std::array<std::pair<std::string_view, loader_function>, 5> texture_loaders{{
    {".dds", &texture_object::load_dds},
    {".tga", &texture_object::load_tga},
    {".png", &texture_object::load_png},
    {".bmp", &texture_object::load_bmp},
    {".tex", &texture_object::load_tex},
}};

// GL bindings belong to a context, and each thread has at most one current.
thread_local texture_unit_record Units;

} // namespace

texture_unit_record &bound_texture_units() { return Units; }

// Asks the GL which unit is active instead of relying on the record, then corrects the record with
// the answer.
void bind_on_active_unit(std::uint32_t target, std::uint32_t name) {
    glBindTexture(target, name);
    GLint active = GL_TEXTURE0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    const int unit = active - GL_TEXTURE0;
    Units.active_unit = unit;
    if (unit >= 0 && unit < texture_recorded_units) {
        Units.names[static_cast<std::size_t>(unit)] = name;
    }
}

// The GL may hand a deleted name out again. A stale entry would then make bind_to_unit take the
// new texture for already bound and skip it.
void forget_deleted_texture(std::uint32_t name) {
    for (std::uint32_t &bound : Units.names) {
        if (bound == name) {
            bound = 0;
        }
    }
}

void texture_object::load_data() {
    if (type == "make:") {
        make_placeholder();
    } else {
        write_log("Loading texture data from \"" + name + type + "\"", log_category::texture);
        data_state = texture_data_state::loading;
        loader_function loader = nullptr;
        for (const auto &[extension, function] : texture_loaders) {
            if (type == extension) {
                loader = function;
            }
        }
        if (loader != nullptr) {
            (this->*loader)();
        }
    }
    // Loaders report only through data_state. A type without a loader leaves it at loading, which
    // counts as a failure like anything else that is not good.
    if (data_state == texture_data_state::good) {
        has_alpha = components == GL_RGBA;
        size_kb = static_cast<std::int32_t>(data.size() >> 10);
        return;
    }
    data_state = texture_data_state::failed;
    data.clear();
    data.shrink_to_fit();
    write_error_log("Bad texture: failed to load texture \"" + name + type + "\"", log_category::general);
    // Name 0 marks the failure as lasting: release returns early on it and never resets it to
    // texture_no_gl_name.
    gl_name = 0;
}

bool texture_object::bind_to_unit(int unit) {
    if (!ready && !create_gl_object()) {
        // Whatever the unit held before must not be drawn in this texture's place.
        unbind_unit(unit);
        return false;
    }
    // Checked after the GL object is made, so a negative unit prepares the texture without binding
    // it.
    if (unit < 0) {
        return false;
    }
    const bool recorded = unit < texture_recorded_units;
    if (recorded && Units.names[static_cast<std::size_t>(unit)] == gl_name) {
        return true;
    }
    // This call names its unit directly and leaves the active unit alone, so active_unit needs no
    // update here.
    if (gl_features.direct_state_access) {
        glBindTextureUnit(static_cast<GLuint>(unit), gl_name);
    } else {
        if (unit != Units.active_unit) {
            glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
            Units.active_unit = unit;
        }
        glBindTexture(target, gl_name);
    }
    if (recorded) {
        Units.names[static_cast<std::size_t>(unit)] = gl_name;
    }
    return true;
}

void texture_object::unbind_unit(int unit) {
    if (unit < 0) {
        return;
    }
    if (gl_features.direct_state_access) {
        glBindTextureUnit(static_cast<GLuint>(unit), 0);
    } else {
        if (unit != Units.active_unit) {
            glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
            Units.active_unit = unit;
        }
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    if (unit < texture_recorded_units) {
        Units.names[static_cast<std::size_t>(unit)] = 0;
    }
}

void texture_object::forget_bound_units() { Units = texture_unit_record{}; }

namespace {

// The image of level 0 back from the GL, so the next bind can upload it again.
void read_back_image(texture_object &texture) {
    // The queries below act on the texture bound to the active unit. Binding through the helper
    // keeps the record true.
    bind_on_active_unit(texture.target, texture.gl_name);
    GLint compressed = 0;
    glGetTexLevelParameteriv(texture.target, 0, GL_TEXTURE_COMPRESSED, &compressed);
    if (compressed == 1) {
        GLint format = 0;
        GLint bytes = 0;
        glGetTexLevelParameteriv(texture.target, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
        glGetTexLevelParameteriv(texture.target, 0, GL_TEXTURE_COMPRESSED_IMAGE_SIZE, &bytes);
        if (bytes <= 0) {
            return;
        }
        // The blocks are kept as the GL stores them, so the format must be the actual internal
        // one.
        texture.data_format = static_cast<std::uint32_t>(format);
        texture.data.resize(static_cast<std::size_t>(bytes));
        glGetCompressedTexImage(texture.target, 0, texture.data.data());
    } else {
        texture.data_format = GL_RGBA;
        texture.data_type = GL_UNSIGNED_BYTE;
        // Four bytes for each pixel: 256 x 128 takes 131072 bytes.
        texture.data.resize(static_cast<std::size_t>(texture.width) * static_cast<std::size_t>(texture.height) * 4);
        // Rows are written without padding, as the buffer size assumes.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(texture.target, 0, GL_RGBA, GL_UNSIGNED_BYTE, texture.data.data());
    }
    // Only level 0 was read back, whatever number of levels the data held before.
    texture.levels = 1;
    texture.data_state = texture_data_state::good;
}

} // namespace

void texture_object::release() {
    // A failed load keeps GL name 0 for good and has nothing to keep.
    if (gl_name == texture_no_gl_name || gl_name == 0) {
        return;
    }
    // Saved because a failed reload below sets gl_name to 0, and the old object must still be
    // deleted.
    const std::uint32_t released = gl_name;
    if (Global.resource_move && !is_rendertarget) {
        if (type == "make:") {
            make_placeholder();
        } else if (Global.use_gles) {
            // OpenGL ES cannot read a texture back: the file is read again instead.
            load_data();
        } else {
            read_back_image(*this);
        }
    }
    glDeleteTextures(1, &released);
    forget_deleted_texture(released);
    // A reload that failed has left 0 here, which must stay; otherwise the texture returns to the
    // state of having no GL object yet.
    if (gl_name != 0) {
        gl_name = texture_no_gl_name;
    }
    ready = false;
}

void texture_object::make_placeholder() {
    width = 2;
    height = 2;
    // 2 x 2 pixels of 3 bytes each.
    data.assign(12, 0xC0);
    data_format = GL_RGB;
    components = GL_RGB;
    data_type = GL_UNSIGNED_BYTE;
    levels = 1;
    data_state = texture_data_state::good;
}

procedural_texture_link texture_object::python_link;

// A name such as "Board?Line=7&stop" queues "board" with line = "7" and stop = "stop". Script name
// and keys are lowercased, values keep their case, and a part without '=' serves as both key and
// value.
void texture_object::request_procedural() {
    if (python_link.lock_python == nullptr || python_link.unlock_python == nullptr ||
        python_link.queue_python_task == nullptr) {
        return;
    }
    const std::vector<std::string> pieces = split_text(name, '?');
    if (pieces.empty()) {
        return;
    }
    const std::vector<std::string> pairs = split_text(pieces.back(), '&');
    // Python objects may only be made or released while the interpreter lock is held.
    python_link.lock_python();
    PyObject *dictionary = PyDict_New();
    if (dictionary != nullptr) {
        for (const std::string &pair : pairs) {
            const std::size_t equals = pair.find('=');
            const std::string key = to_lower_copy(equals == std::string::npos ? pair : pair.substr(0, equals));
            const std::string value = equals == std::string::npos ? pair : pair.substr(equals + 1);
            // Scenery texts are in code page 1250.
            PyObject *text = PyUnicode_Decode(value.data(), static_cast<Py_ssize_t>(value.size()), "cp1250",
                                              "replace");
            if (text == nullptr) {
                // Drops this pair alone; an error left pending would disturb later Python calls.
                PyErr_Clear();
                continue;
            }
            PyDict_SetItemString(dictionary, key.c_str(), text);
            // The dictionary holds its own reference, so the local one is given up. A repeated key
            // keeps its last value.
            Py_DECREF(text);
        }
    }
    python_link.unlock_python();
    if (dictionary == nullptr) {
        return;
    }
    // Once the task is accepted, the dictionary's reference belongs to the queue and must not be
    // released here.
    if (!python_link.queue_python_task(to_lower_copy(pieces.front()), dictionary, static_cast<int>(gl_name))) {
        // Refused: the reference is still ours.
        python_link.lock_python();
        Py_DECREF(dictionary);
        python_link.unlock_python();
    }
}
