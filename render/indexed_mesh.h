#pragma once

#include "render/gl_objects.h"

#include <cstdint>
#include <vector>

namespace gl {

// A vertex array of positions (attribute 0, 3 floats) and one more float
// attribute (attribute 1) drawn as indexed triangles with 16-bit indices: the
// form of the sky dome and the precipitation layers. Needs a GL context.
class indexed_mesh {
public:
    indexed_mesh(const std::vector<float> &positions, const std::vector<float> &attribute, GLint attribute_components,
                 GLenum attribute_usage, const std::vector<std::uint16_t> &indices);

    // Rewrites attribute 1 from offset 0; the list keeps the size it was created with.
    void update_attribute(const std::vector<float> &attribute);
    // Binds the program and the array (no GL call when they are bound already) and draws.
    void draw(const program *shader) const;

private:
    vao array_;
    buffer_object positions_;
    buffer_object attribute_;
    buffer_object indices_;
    GLsizei index_count_ = 0;
};

} // namespace gl
