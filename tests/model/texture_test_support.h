#pragma once

#include "foundation/config.h"
#include "foundation/log.h"
#include "model/texture_object.h"
#include "tests/model/model_test_support.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vk38::test {

// Little-endian byte strings for texture fixtures.
struct byte_string {
    std::string bytes;

    byte_string &u8(unsigned value) {
        bytes.push_back(static_cast<char>(value));
        return *this;
    }
    byte_string &u16(unsigned value) { return u8(value & 0xFF).u8((value >> 8) & 0xFF); }
    byte_string &u32(std::uint32_t value) { return u16(value & 0xFFFF).u16(value >> 16); }
    byte_string &text(std::string_view value) {
        bytes.append(value);
        return *this;
    }
    byte_string &fill(std::size_t count, unsigned value) {
        bytes.append(count, static_cast<char>(value));
        return *this;
    }
};

inline std::uint64_t dxt_level_bytes(int width, int height, int block) {
    return std::uint64_t((width + 3) / 4) * std::uint64_t((height + 3) / 4) * std::uint64_t(block);
}

// A DDS file; every byte of level i's data is (i + 1) * 16 + (offset in level mod 16),
// unless the bytes are given.
inline std::string dds_file(std::string_view code, std::uint32_t width, std::uint32_t height, std::uint32_t levels,
                            std::uint64_t data_bytes = UINT64_MAX) {
    const int block = code == "DXT1" ? 8 : 16;
    byte_string out;
    out.text("DDS ").u32(124).u32(0x1007).u32(height).u32(width).u32(0).u32(0).u32(levels);
    out.fill(4 * 2 + 4 + 32, 0); // alpha depth, reserved, surface, colour keys
    out.u32(32).u32(4).text(code).fill(20, 0).fill(16, 0).u32(0);
    std::string data;
    int w = static_cast<int>(width);
    int h = static_cast<int>(height);
    for (std::uint32_t level = 0; level < std::max<std::uint32_t>(levels, 1) && data_bytes == UINT64_MAX; ++level) {
        const std::uint64_t bytes = dxt_level_bytes(w, h, block);
        for (std::uint64_t i = 0; i < bytes; ++i) {
            data.push_back(static_cast<char>((level + 1) * 16 + i % 16));
        }
        w = std::max(w / 2, 1);
        h = std::max(h / 2, 1);
    }
    if (data_bytes != UINT64_MAX) {
        data.assign(data_bytes, '\x5a');
    }
    return out.bytes + data;
}

// A TGA file of B, G, R, A pixels (bottom row first in the list), stored with the
// given depth; RLE packs runs of equal pixels. top_first stores the rows reversed
// with descriptor bit 0x20.
inline std::string tga_file(int depth, int width, int height, const std::vector<std::uint32_t> &bgra, bool rle,
                            bool top_first, std::string_view id = {}, int colour_map_entries = 0) {
    byte_string out;
    out.u8(static_cast<unsigned>(id.size())).u8(colour_map_entries > 0 ? 1 : 0).u8(rle ? 10 : 2);
    out.u16(0).u16(static_cast<unsigned>(colour_map_entries)).u8(colour_map_entries > 0 ? 24 : 0);
    out.u16(0).u16(0).u16(static_cast<unsigned>(width)).u16(static_cast<unsigned>(height));
    out.u8(static_cast<unsigned>(depth)).u8(top_first ? 0x20 : 0);
    out.text(id).fill(static_cast<std::size_t>(colour_map_entries) * 3, 0xEE);
    std::vector<std::uint32_t> stored;
    for (int row = 0; row < height; ++row) {
        const int source = top_first ? height - 1 - row : row;
        for (int x = 0; x < width; ++x) {
            stored.push_back(bgra[static_cast<std::size_t>(source * width + x)]);
        }
    }
    const auto pixel = [&](std::uint32_t value) {
        if (depth == 8) {
            out.u8(value & 0xFF);
        } else {
            out.u8(value & 0xFF).u8((value >> 8) & 0xFF).u8((value >> 16) & 0xFF);
            if (depth == 32) {
                out.u8(value >> 24);
            }
        }
    };
    for (std::size_t i = 0; i < stored.size();) {
        if (!rle) {
            pixel(stored[i++]);
            continue;
        }
        std::size_t run = 1;
        while (i + run < stored.size() && run < 128 && stored[i + run] == stored[i]) {
            ++run;
        }
        if (run > 1) {
            out.u8(0x80 | static_cast<unsigned>(run - 1));
            pixel(stored[i]);
        } else {
            out.u8(0);
            pixel(stored[i]);
        }
        i += run;
    }
    return out.bytes;
}

// A BMP file with an info header of info_size bytes (40 or 124) and rows padded
// to 4 bytes; pixels as B, G, R(, A) bytes, bottom row first.
inline std::string bmp_file(int info_size, int bits, int width, int height, const std::string &pixels,
                            std::uint32_t compression = 0) {
    const int pixel_bytes = bits / 8;
    const int row = width * pixel_bytes;
    const int stride = (row + 3) / 4 * 4;
    byte_string out;
    out.text("BM").u32(static_cast<std::uint32_t>(14 + info_size + stride * height)).u32(0);
    out.u32(static_cast<std::uint32_t>(14 + info_size));
    out.u32(static_cast<std::uint32_t>(info_size)).u32(static_cast<std::uint32_t>(width));
    out.u32(static_cast<std::uint32_t>(height)).u16(1).u16(static_cast<unsigned>(bits)).u32(compression);
    out.u32(static_cast<std::uint32_t>(stride * height)).fill(static_cast<std::size_t>(info_size - 24), 0x11);
    for (int y = 0; y < height; ++y) {
        out.text(std::string_view(pixels).substr(static_cast<std::size_t>(y * row), static_cast<std::size_t>(row)));
        out.fill(static_cast<std::size_t>(stride - row), 0xAB);
    }
    return out.bytes;
}

inline std::string tex_file(std::string_view sub_format, std::int32_t width, std::int32_t height,
                            const std::string &pixels) {
    byte_string out;
    out.text(sub_format).u32(static_cast<std::uint32_t>(width)).u32(static_cast<std::uint32_t>(height));
    return out.bytes + pixels;
}

// Writes an 8-bit RGB or RGBA PNG through libpng; rows top first as PNG stores them.
void write_png(const std::string &path, int width, int height, bool alpha, const std::vector<std::uint8_t> &rows);

// Default settings, empty logs and a fresh renderer in a temporary working
// directory, with no binding recorded.
class TextureTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        texture_object::forget_bound_units();
    }

    // The file's texture, loaded as the cache would load it.
    static texture_object loaded(const std::string &name, const std::string &type) {
        texture_object texture;
        texture.name = name;
        texture.type = type;
        texture.load_data();
        return texture;
    }
};

} // namespace vk38::test
