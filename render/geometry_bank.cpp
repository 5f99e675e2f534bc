#include "render/geometry_bank.h"

#include "foundation/binary_io.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <utility>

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

namespace {

template <typename Chunk>
auto *list_of(Chunk *chunk) {
    return chunk != nullptr ? &chunk->vertices : nullptr;
}

} // namespace

geometry_bank::~geometry_bank() = default;

std::uint32_t geometry_bank::create(vertex_array vertices, int type) {
    if (vertices.empty()) {
        return 0;
    }
    chunks_.push_back(geometry_chunk{type, std::move(vertices)});
    const auto index = static_cast<std::uint32_t>(chunks_.size());
    on_chunk_created(geometry_handle{0, index});
    return index;
}

template <typename List>
bool geometry_bank::replace_list(List &&vertices, geometry_handle handle, std::size_t offset) {
    geometry_chunk *target = chunk(handle);
    if (target == nullptr) {
        return false;
    }
    if constexpr (std::is_rvalue_reference_v<List &&>) {
        if (offset == 0 && vertices.size() == target->vertices.size()) {
            target->vertices = std::move(vertices);
            on_chunk_replaced(handle);
            return true;
        }
    }
    target->vertices.resize(offset + vertices.size());
    std::copy(vertices.begin(), vertices.end(), target->vertices.begin() + static_cast<std::ptrdiff_t>(offset));
    on_chunk_replaced(handle);
    return true;
}

bool geometry_bank::replace(const vertex_array &vertices, geometry_handle handle, std::size_t offset) {
    return replace_list(vertices, handle, offset);
}

bool geometry_bank::replace(vertex_array &&vertices, geometry_handle handle, std::size_t offset) {
    return replace_list(std::move(vertices), handle, offset);
}

const geometry_chunk *geometry_bank::chunk(geometry_handle handle) const {
    if (handle.chunk == 0 || handle.chunk > chunks_.size()) {
        return nullptr;
    }
    return &chunks_[handle.chunk - 1];
}

geometry_chunk *geometry_bank::chunk(geometry_handle handle) {
    return const_cast<geometry_chunk *>(std::as_const(*this).chunk(handle));
}

const vertex_array *geometry_bank::vertices(geometry_handle handle) const { return list_of(chunk(handle)); }

vertex_array *geometry_bank::vertices(geometry_handle handle) { return list_of(chunk(handle)); }

opengl_vbogeometrybank::~opengl_vbogeometrybank() { release_buffer(); }

void opengl_vbogeometrybank::on_chunk_created(geometry_handle) {
    records_.push_back(chunk_record{});
    // The buffer has no room for the new chunk: the next draw builds a new one.
    release_buffer();
}

void opengl_vbogeometrybank::on_chunk_replaced(geometry_handle handle) {
    if (handle.chunk == 0 || handle.chunk > records_.size()) {
        return;
    }
    chunk_record &record = records_[handle.chunk - 1];
    record.uploaded = false;
    const geometry_chunk *replaced = chunk(handle);
    if (replaced != nullptr && replaced->vertices.size() != record.count) {
        release_buffer();
    }
}

const opengl_vbogeometrybank::chunk_record *opengl_vbogeometrybank::record(geometry_handle handle) const {
    if (handle.chunk == 0 || handle.chunk > records_.size()) {
        return nullptr;
    }
    return &records_[handle.chunk - 1];
}

void opengl_vbogeometrybank::release_buffer() {
    if (buffer_ == 0) {
        return;
    }
    // not yet built: deleting the GL vertex array and buffer.
    vertex_array_ = 0;
    buffer_ = 0;
    buffer_size_ = 0;
}

// not yet built: laying out the chunks and allocating the GL buffer.
void opengl_vbogeometrybank::ensure_buffer() {}

// not yet built: copying the chunk into the GL buffer.
void opengl_vbogeometrybank::upload(geometry_handle, chunk_record &) {}

// not yet built: the GL draw of one chunk.
void opengl_vbogeometrybank::draw_chunk(geometry_handle) {}

// not yet built: the GL draw of a run of this bank's chunks.
void opengl_vbogeometrybank::draw_range(std::span<const geometry_handle>) {}

geometry_handle geometry_bank_registry::create_bank() {
    banks_.push_back(bank_record{std::make_shared<opengl_vbogeometrybank>(), 0});
    return geometry_handle{static_cast<std::uint32_t>(banks_.size()), 0};
}

geometry_bank *geometry_bank_registry::bank(geometry_handle handle) const {
    if (handle.bank == 0 || handle.bank > banks_.size()) {
        return nullptr;
    }
    return banks_[handle.bank - 1].bank.get();
}

geometry_handle geometry_bank_registry::create_chunk(vertex_array vertices, geometry_handle bank_handle, int type) {
    geometry_bank *target = bank(bank_handle);
    if (target == nullptr) {
        return {};
    }
    const std::uint32_t chunk = target->create(std::move(vertices), type);
    return chunk != 0 ? geometry_handle{bank_handle.bank, chunk} : geometry_handle{};
}

bool geometry_bank_registry::append(const vertex_array &vertices, geometry_handle handle) {
    const geometry_chunk *target = chunk(handle);
    return target != nullptr && bank(handle)->replace(vertices, handle, target->vertices.size());
}

bool geometry_bank_registry::replace(const vertex_array &vertices, geometry_handle handle, std::size_t offset) {
    geometry_bank *target = bank(handle);
    return target != nullptr && target->replace(vertices, handle, offset);
}

bool geometry_bank_registry::replace(vertex_array &&vertices, geometry_handle handle, std::size_t offset) {
    geometry_bank *target = bank(handle);
    return target != nullptr && target->replace(std::move(vertices), handle, offset);
}

const geometry_chunk *geometry_bank_registry::chunk(geometry_handle handle) const {
    const geometry_bank *target = bank(handle);
    return target != nullptr ? target->chunk(handle) : nullptr;
}

geometry_chunk *geometry_bank_registry::chunk(geometry_handle handle) {
    geometry_bank *target = bank(handle);
    return target != nullptr ? target->chunk(handle) : nullptr;
}

const vertex_array *geometry_bank_registry::vertices(geometry_handle handle) const { return list_of(chunk(handle)); }

vertex_array *geometry_bank_registry::vertices(geometry_handle handle) { return list_of(chunk(handle)); }

// not yet built: stamping the bank's last use and drawing through it, with the GL side.
void geometry_bank_registry::draw(geometry_handle) {}

// not yet built: drawing the list bank by bank, with the GL side.
void geometry_bank_registry::draw(std::span<const geometry_handle>) {}

// not yet built: the sweep of idle GL buffers.
int geometry_bank_registry::update() { return 0; }

namespace {

// Adds one triangle's texture-space directions to the sums of its three corners.
void accumulate_triangle(std::span<const bank_vertex> vertices, std::span<glm::vec3> s_sums,
                         std::span<glm::vec3> t_sums, std::size_t i0, std::size_t i1, std::size_t i2) {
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
    const glm::vec3 sdir = (edge1 * duv2.y - edge2 * duv1.y) * r;
    const glm::vec3 tdir = (edge2 * duv1.x - edge1 * duv2.x) * r;
    for (std::size_t i : {i0, i1, i2}) {
        s_sums[i] += sdir;
        t_sums[i] += tdir;
    }
}

} // namespace

void calculate_tangents(std::span<bank_vertex> vertices, int type) {
    if (type != primitive::triangles && type != primitive::triangle_strip && type != primitive::triangle_fan) {
        return;
    }
    if (vertices.empty() || vertices.front().tangent.w != 0.0f) {
        return;
    }
    const std::size_t count = vertices.size();
    // Kept between calls: the blade rebuilds of a moving switch run every frame.
    thread_local std::vector<glm::vec3> scratch;
    scratch.assign(2 * count, glm::vec3(0.0f));
    const std::span<glm::vec3> s_sums(scratch.data(), count);
    const std::span<glm::vec3> t_sums(scratch.data() + count, count);
    if (type == primitive::triangles) {
        for (std::size_t i = 0; i + 2 < count; i += 3) {
            accumulate_triangle(vertices, s_sums, t_sums, i, i + 1, i + 2);
        }
    } else if (type == primitive::triangle_strip) {
        for (std::size_t i = 0; i + 2 < count; ++i) {
            // Every other strip triangle is wound the other way.
            if (i % 2 == 0) {
                accumulate_triangle(vertices, s_sums, t_sums, i, i + 1, i + 2);
            } else {
                accumulate_triangle(vertices, s_sums, t_sums, i + 1, i, i + 2);
            }
        }
    } else {
        for (std::size_t i = 1; i + 1 < count; ++i) {
            accumulate_triangle(vertices, s_sums, t_sums, 0, i, i + 1);
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        const glm::vec3 n = vertices[i].normal;
        // Gram-Schmidt against the normal; w carries the handedness.
        glm::vec3 t = s_sums[i] - n * glm::dot(n, s_sums[i]);
        const float length = glm::length(t);
        if (length < 1e-12f) {
            continue;
        }
        t /= length;
        const float w = glm::dot(glm::cross(n, t), t_sums[i]) < 0.0f ? -1.0f : 1.0f;
        vertices[i].tangent = glm::vec4(t, w);
    }
}

} // namespace gfx
