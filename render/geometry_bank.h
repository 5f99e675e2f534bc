#pragma once

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <cstdint>
#include <iosfwd>
#include <vector>

namespace gfx {

// Vertex of the geometry banks, also the record of every cross-section profile.
struct bank_vertex {
    glm::vec3 position{0.0f};
    glm::vec3 normal{0.0f};
    glm::vec2 texture{0.0f};
    glm::vec4 tangent{0.0f}; // zero until computed

    // The first 8 floats (position, normal, texture), little-endian.
    void write(std::ostream &out) const;
    void read(std::istream &in);
};
static_assert(sizeof(bank_vertex) == 12 * sizeof(float), "bank vertices are packed as 12 floats");

using vertex_array = std::vector<bank_vertex>;

// Primitive types of a chunk.
namespace primitive {
constexpr int lines = 1;
constexpr int triangles = 4;
constexpr int triangle_strip = 5;
constexpr int triangle_fan = 6;
} // namespace primitive

// Handle of a geometry bank; 0 = none.
struct geometrybank_handle {
    std::uint32_t id = 0;
    explicit operator bool() const { return id != 0; }
    friend bool operator==(const geometrybank_handle &, const geometrybank_handle &) = default;
};

// Handle of one chunk in a bank; bank 0 = none.
struct geometry_handle {
    std::uint32_t bank = 0;
    std::uint32_t chunk = 0; // 1-based within the bank
    explicit operator bool() const { return bank != 0; }
    friend bool operator==(const geometry_handle &, const geometry_handle &) = default;
};

// One vertex list with its primitive type.
struct geometry_chunk {
    vertex_array vertices;
    int type = primitive::triangles;
    bool needs_upload = true; // set whenever the vertices change
};

// A CPU-side store of chunks; the GL upload is the renderer's business.
class geometry_bank {
public:
    // Returns the new chunk's 1-based index.
    std::uint32_t append(vertex_array vertices, int type);
    // Writes the list from first_vertex on, resizing the chunk to end with it.
    void replace(const vertex_array &vertices, std::uint32_t chunk, int type, std::size_t first_vertex);
    // Null for a chunk index the bank does not hold.
    const geometry_chunk *chunk(std::uint32_t chunk) const;
    std::size_t chunk_count() const { return chunks_.size(); }

private:
    std::vector<geometry_chunk> chunks_;
};

// Fills the tangents of triangles (4), strips (5) and fans (6) when the first
// vertex's tangent is still zero; other types and empty lists are left alone.
void compute_tangents(vertex_array &vertices, int type);

} // namespace gfx
