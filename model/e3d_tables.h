#pragma once

#include <glm/mat4x4.hpp>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class TSubModel;

// Chunk ids as read from a file: the first character in the low byte.
constexpr std::uint32_t e3d_id(const char (&text)[5]) {
    return std::uint32_t(std::uint8_t(text[0])) | std::uint32_t(std::uint8_t(text[1])) << 8 |
           std::uint32_t(std::uint8_t(text[2])) << 16 | std::uint32_t(std::uint8_t(text[3])) << 24;
}

// Bytes of a record that hold data; the rest of a record is padding.
constexpr std::size_t e3d_record_data = 156;
constexpr std::size_t e3d_record_size = 256;
constexpr std::size_t e3d_vertex_size = 32;

// The tables a binary model's records index into, read before binding.
struct e3d_read_tables {
    std::vector<glm::mat4> &matrices;
    const std::vector<std::string> &names;
    const std::vector<std::string> &textures;
};

// What the writer builds while it writes the records: record i of the file is
// list[i]; names, textures and matrices are entered once each.
struct e3d_write_tables {
    std::vector<const TSubModel *> list;
    std::unordered_map<const TSubModel *, int> list_index;
    std::vector<std::string> textures{std::string()}; // entry 0 is reserved
    std::unordered_map<std::string, int> texture_index{{std::string(), 0}};
    std::vector<std::string> names;
    std::unordered_map<std::string, int> name_index;
    std::vector<glm::mat4> matrices;

    int find_or_add_pointer(const TSubModel *sub);
    // Index of the text in the table, appended when absent.
    static int find_or_add_string(const std::string &text, std::vector<std::string> &table,
                                  std::unordered_map<std::string, int> &index);
    // Equal matrices (all 16 floats) share one entry.
    int find_or_add_matrix(const glm::mat4 &matrix);
};
