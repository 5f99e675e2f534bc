#include "render/geometry_bank.h"

#include "foundation/binary_io.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

namespace gfx {

void bank_vertex::write(std::ostream &out) const {
    for (float value : {position.x, position.y, position.z, normal.x, normal.y, normal.z, texture.x, texture.y}) {
        binary_io::write_float32(out, value);
    }
}

void bank_vertex::read(std::istream &in) {
    for (float *value : {&position.x, &position.y, &position.z, &normal.x, &normal.y, &normal.z, &texture.x, &texture.y}) {
        *value = binary_io::read_float32(in);
    }
}

std::uint32_t geometry_bank::append(vertex_array vertices, int type) {
    chunks_.push_back(geometry_chunk{std::move(vertices), type, true});
    return static_cast<std::uint32_t>(chunks_.size());
}

void geometry_bank::replace(const vertex_array &vertices, std::uint32_t chunk, int type, std::size_t first_vertex) {
    if (chunk == 0 || chunk > chunks_.size()) {
        return;
    }
    geometry_chunk &target = chunks_[chunk - 1];
    target.vertices.resize(first_vertex + vertices.size());
    std::copy(vertices.begin(), vertices.end(), target.vertices.begin() + static_cast<std::ptrdiff_t>(first_vertex));
    target.type = type;
    target.needs_upload = true;
}

const geometry_chunk *geometry_bank::chunk(std::uint32_t chunk) const {
    if (chunk == 0 || chunk > chunks_.size()) {
        return nullptr;
    }
    return &chunks_[chunk - 1];
}

namespace {

void accumulate_triangle(vertex_array &vertices, std::vector<glm::vec3> &tangents, std::vector<glm::vec3> &bitangents,
                         std::size_t i0, std::size_t i1, std::size_t i2) {
    const bank_vertex &v0 = vertices[i0];
    const bank_vertex &v1 = vertices[i1];
    const bank_vertex &v2 = vertices[i2];
    const glm::vec3 edge1 = v1.position - v0.position;
    const glm::vec3 edge2 = v2.position - v0.position;
    const glm::vec2 duv1 = v1.texture - v0.texture;
    const glm::vec2 duv2 = v2.texture - v0.texture;
    const float det = duv1.x * duv2.y - duv2.x * duv1.y;
    // Degenerate texture mapping: the triangle says nothing about the tangent.
    if (std::abs(det) < 1e-12f) {
        return;
    }
    const float r = 1.0f / det;
    const glm::vec3 t = (edge1 * duv2.y - edge2 * duv1.y) * r;
    const glm::vec3 b = (edge2 * duv1.x - edge1 * duv2.x) * r;
    for (std::size_t i : {i0, i1, i2}) {
        tangents[i] += t;
        bitangents[i] += b;
    }
}

} // namespace

void compute_tangents(vertex_array &vertices, int type) {
    if (type != primitive::triangles && type != primitive::triangle_strip && type != primitive::triangle_fan) {
        return;
    }
    if (vertices.size() < 3 || vertices.front().tangent != glm::vec4(0.0f)) {
        return;
    }
    std::vector<glm::vec3> tangents(vertices.size(), glm::vec3(0.0f));
    std::vector<glm::vec3> bitangents(vertices.size(), glm::vec3(0.0f));
    const std::size_t count = vertices.size();
    if (type == primitive::triangles) {
        for (std::size_t i = 0; i + 2 < count; i += 3) {
            accumulate_triangle(vertices, tangents, bitangents, i, i + 1, i + 2);
        }
    } else if (type == primitive::triangle_strip) {
        for (std::size_t i = 0; i + 2 < count; ++i) {
            // Every other strip triangle is wound the other way.
            if (i % 2 == 0) {
                accumulate_triangle(vertices, tangents, bitangents, i, i + 1, i + 2);
            } else {
                accumulate_triangle(vertices, tangents, bitangents, i + 1, i, i + 2);
            }
        }
    } else {
        for (std::size_t i = 1; i + 1 < count; ++i) {
            accumulate_triangle(vertices, tangents, bitangents, 0, i, i + 1);
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        const glm::vec3 n = vertices[i].normal;
        // Gram-Schmidt against the normal; w carries the handedness.
        glm::vec3 t = tangents[i] - n * glm::dot(n, tangents[i]);
        const float length = glm::length(t);
        if (length < 1e-12f) {
            continue;
        }
        t /= length;
        const float w = glm::dot(glm::cross(n, t), bitangents[i]) < 0.0f ? -1.0f : 1.0f;
        vertices[i].tangent = glm::vec4(t, w);
    }
}

} // namespace gfx
