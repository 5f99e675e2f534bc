#pragma once

#include "render/gl_objects.h"

#include <array>

namespace gl {

// What this thread's context has bound, as wrapper objects; null is none.
struct binding_records {
    const gl::program *current_program = nullptr;
    const vao *vertex_array = nullptr;
    const framebuffer_object *framebuffer = nullptr;
    const renderbuffer_object *renderbuffer = nullptr;
    std::array<const buffer_object *, buffer_object::target_count> buffers{};
};

binding_records &bindings();

// Runs the bind only when the record holds another object, and records this one.
template <typename Object, typename Bind>
void bind_recorded(const Object *&record, const Object *object, Bind bind) {
    if (record == object) {
        return;
    }
    record = object;
    bind();
}

} // namespace gl
