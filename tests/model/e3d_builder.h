/*
 * Builds e3d model files in memory, so a test can state a model as plain structs and vectors and
 * get the bytes back. The chunk helpers each serialise one kind of data into an e3d_chunk, which
 * holds an id and a body but no header. e3d_file then puts a header before each chunk, joins them
 * in the order given and wraps the result in an outer header. Nothing checks that the chunks agree
 * with each other, so the caller keeps indices and counts consistent, or breaks them on purpose.
 */
#pragma once

#include "foundation/byte_cursor.h"

#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace vk38::test {

// One sub-model record as the binary file stores it.
struct e3d_record {
    std::int32_t next = -1;
    std::int32_t child = -1;
    std::int32_t type = 4;
    std::int32_t name = -1;
    std::int32_t anim = 0;
    std::uint32_t flags = 0x10;
    std::int32_t matrix = -1;
    std::int32_t vertex_count = 0;
    std::int32_t first_vertex = 0;
    std::int32_t texture = 0;
    float selfillum = -1.0f;
    glm::vec4 ambient{1.0f};
    glm::vec4 diffuse{1.0f};
    glm::vec4 specular{0.0f, 0.0f, 0.0f, 1.0f};
    glm::vec4 fourth{1.0f};
    float width = 0.0f;
    float max_distance_sq = 1e8f;
    float min_distance_sq = 0.0f;
    float near_start = 40.0f;
    float near_end = 80.0f;
    std::uint32_t near_on = 0;
    std::int32_t far_decay = 0;
    float far_radius = 100.0f;
    float falloff = 0.5f;
    float hotspot = 0.3f;
    float view = 0.0f;
};

struct e3d_chunk {
    // Must hold at least four characters, because e3d_file reads indices 0 to 3 without a check;
    // further ones are ignored.
    std::string id;
    std::vector<std::uint8_t> body;
    std::optional<std::uint32_t> length; // the real length when not given
};

inline void put_vec4(byte_writer &out, const glm::vec4 &v) {
    for (int i = 0; i < 4; ++i) {
        out.write_f32(v[i]);
    }
}

// Writes the fields in file order, which differs from a plain memory copy of the struct, since a
// constant float goes in between texture and selfillum.
inline e3d_chunk records_chunk(const std::vector<e3d_record> &records, std::size_t size = 256,
                               const std::string &id = "SUB0") {
    std::vector<std::uint8_t> bytes;
    for (const e3d_record &r : records) {
        byte_writer out;
        for (std::int32_t v : {r.next, r.child, r.type, r.name, r.anim}) {
            out.write_i32(v);
        }
        out.write_u32(r.flags);
        for (std::int32_t v : {r.matrix, r.vertex_count, r.first_vertex, r.texture}) {
            out.write_i32(v);
        }
        out.write_f32(1.0f);
        out.write_f32(r.selfillum);
        put_vec4(out, r.ambient);
        put_vec4(out, r.diffuse);
        put_vec4(out, r.specular);
        put_vec4(out, r.fourth);
        for (float v : {r.width, r.max_distance_sq, r.min_distance_sq, r.near_start, r.near_end}) {
            out.write_f32(v);
        }
        out.write_u32(r.near_on);
        out.write_i32(r.far_decay);
        for (float v : {r.far_radius, r.falloff, r.hotspot, r.view}) {
            out.write_f32(v);
        }
        std::vector<std::uint8_t> record = out.bytes();
        // The fields take 156 bytes, so the default size adds 100 zero bytes. A size below 156
        // cuts off the last fields instead, starting with view.
        record.resize(size, 0);
        bytes.insert(bytes.end(), record.begin(), record.end());
    }
    return {id, bytes};
}

inline e3d_chunk matrices_chunk(const std::vector<glm::mat4> &matrices) {
    byte_writer out;
    for (const glm::mat4 &m : matrices) {
        for (int i = 0; i < 16; ++i) {
            // Goes column by column, as glm stores it: i = 12 gives m[3][0], the x translation.
            out.write_f32(m[i / 4][i % 4]);
        }
    }
    return {"TRA0", out.bytes()};
}

inline e3d_chunk strings_chunk(const std::string &id, const std::vector<std::string> &texts) {
    byte_writer out;
    for (const std::string &text : texts) {
        out.write_cstring(text);
    }
    return {id, out.bytes()};
}

// Vertices as (x, y, z) with normal (0, 1, 0) and texture (0, 0).
inline e3d_chunk vertices_chunk(const std::vector<glm::vec3> &positions, glm::vec3 normal = {0, 1, 0}) {
    byte_writer out;
    for (const glm::vec3 &p : positions) {
        // Eight floats a vertex, so three positions give 96 bytes.
        for (float v : {p.x, p.y, p.z, normal.x, normal.y, normal.z, 0.0f, 0.0f}) {
            out.write_f32(v);
        }
    }
    return {"VNT0", out.bytes()};
}

inline std::vector<std::uint8_t> e3d_file(const std::vector<e3d_chunk> &chunks, const std::string &main = "E3D0") {
    byte_writer body;
    for (const e3d_chunk &chunk : chunks) {
        std::uint32_t id = 0;
        for (int i = 0; i < 4; ++i) {
            // The first character lands in the lowest byte. The inner cast to unsigned keeps a
            // character above 127 from being sign-extended over the other bytes.
            id |= std::uint32_t(std::uint8_t(chunk.id[static_cast<std::size_t>(i)])) << (8 * i);
        }
        body.write_u32(id);
        // The length counts the 8 header bytes too: a body of 256 bytes is stored as 264. A given
        // length is written as it stands, while the body is still written whole.
        body.write_u32(chunk.length.value_or(static_cast<std::uint32_t>(chunk.body.size() + 8)));
        body.write_bytes(chunk.body.data(), chunk.body.size());
    }
    byte_writer out;
    std::uint32_t id = 0;
    for (int i = 0; i < 4; ++i) {
        id |= std::uint32_t(std::uint8_t(main[static_cast<std::size_t>(i)])) << (8 * i);
    }
    out.write_u32(id);
    // Always the true total, even when a chunk inside states a false length.
    out.write_u32(static_cast<std::uint32_t>(body.size() + 8));
    out.write_bytes(body.bytes().data(), body.size());
    return out.bytes();
}

} // namespace vk38::test
