/*
 * Uploads a triangle mesh once and then draws it with little state to set. The constructor records
 * both attributes and the index buffer in the vertex array, so draw needs only the program and
 * that array. Only attribute 1 is rewritten later, in its existing storage.
 */
#include "render/indexed_mesh.h"

#include "render/gl_shader.h"

namespace gl {

namespace {

constexpr std::size_t element_array_buffer = 6;
static_assert(buffer_object::targets[element_array_buffer] == GL_ELEMENT_ARRAY_BUFFER);

template <typename T> std::size_t bytes_of(const std::vector<T> &list) { return list.size() * sizeof(T); }

} // namespace

indexed_mesh::indexed_mesh(const std::vector<float> &positions, const std::vector<float> &attribute,
                           GLint attribute_components, GLenum attribute_usage,
                           const std::vector<std::uint16_t> &indices)
    : index_count_(static_cast<GLsizei>(indices.size())) {
    positions_.bind(buffer_object::array_buffer);
    positions_.allocate(buffer_object::array_buffer, bytes_of(positions), GL_STATIC_DRAW);
    positions_.upload(buffer_object::array_buffer, positions.data(), 0, bytes_of(positions));
    // The attribute takes whichever buffer is bound to GL_ARRAY_BUFFER at this moment, so
    // positions_ must still be bound. The call also leaves array_ bound, which the index binding
    // below relies on.
    array_.setup_attrib(0, 3, GL_FLOAT, 3 * sizeof(float), 0);

    attribute_.bind(buffer_object::array_buffer);
    attribute_.allocate(buffer_object::array_buffer, bytes_of(attribute), attribute_usage);
    attribute_.upload(buffer_object::array_buffer, attribute.data(), 0, bytes_of(attribute));
    array_.setup_attrib(1, attribute_components, GL_FLOAT, attribute_components * sizeof(float), 0);

    // The index binding is state of the vertex array, not of the context, so
    // the context's record must not keep it.
    buffer_object::forget(element_array_buffer);
    indices_.bind(element_array_buffer);
    indices_.allocate(element_array_buffer, bytes_of(indices), GL_STATIC_DRAW);
    indices_.upload(element_array_buffer, indices.data(), 0, bytes_of(indices));
    // The array is released while its index buffer is still bound, so later index binds do not
    // alter it.
    vao::bind(nullptr);
    buffer_object::forget(element_array_buffer);
}

void indexed_mesh::update_attribute(const std::vector<float> &attribute) {
    attribute_.bind(buffer_object::array_buffer);
    attribute_.upload(buffer_object::array_buffer, attribute.data(), 0, bytes_of(attribute));
}

void indexed_mesh::draw(const program *shader) const {
    program::bind(shader);
    vao::bind(&array_);
    // The null pointer is byte offset 0 in the array's index buffer.
    glDrawElements(GL_TRIANGLES, index_count_, GL_UNSIGNED_SHORT, nullptr);
}

} // namespace gl
