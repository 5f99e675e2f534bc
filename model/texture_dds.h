#pragma once

#include "foundation/byte_cursor.h"

#include <array>
#include <cstdint>
#include <span>

// A ".dds" file: the magic "DDS ", this 124-byte header, then the mip levels,
// largest first, each ((w + 3) / 4) x ((h + 3) / 4) blocks of 8 bytes (DXT1) or
// 16 bytes (DXT3, DXT5), halving the sides from level to level. All numbers are
// little-endian. Only the sizes, the level count and the four-character code
// ("DXT1", "DXT3" or "DXT5") are used.
struct dds_colour_key {
    std::uint32_t low = 0;
    std::uint32_t high = 0;
};

struct dds_pixel_format {
    std::uint32_t size = 0;
    std::uint32_t flags = 0;
    std::uint32_t four_cc = 0;
    std::uint32_t rgb_bit_count = 0;
    std::uint32_t r_mask = 0;
    std::uint32_t g_mask = 0;
    std::uint32_t b_mask = 0;
    std::uint32_t a_mask = 0;
};

struct dds_caps {
    std::uint32_t caps1 = 0;
    std::uint32_t caps2 = 0;
    std::uint32_t caps3 = 0;
    std::uint32_t caps4 = 0;
};

struct dds_surface_desc {
    std::uint32_t size = 0;
    std::uint32_t flags = 0;
    std::uint32_t height = 0;
    std::uint32_t width = 0;
    std::uint32_t pitch_or_linear_size = 0;
    std::uint32_t depth = 0;
    std::uint32_t mip_map_count = 0;
    std::uint32_t alpha_bit_depth = 0;
    std::uint32_t reserved = 0;
    std::array<dds_colour_key, 4> colour_keys{};
    dds_pixel_format pixel_format;
    dds_caps caps;
    std::uint32_t texture_stage = 0;
};

inline constexpr std::size_t dds_header_bytes = 124;

// The header after the magic, word by word; false when the bytes run out.
bool read_dds_header(byte_cursor &in, dds_surface_desc &desc);
bool read_dds_colour_key(byte_cursor &in, dds_colour_key &key);
bool read_dds_pixel_format(byte_cursor &in, dds_pixel_format &format);
bool read_dds_caps(byte_cursor &in, dds_caps &caps);

// Vertical flips of one level in place: block rows j and r - 1 - j change places
// for j < r / 2 (r block rows) and each of their blocks is flipped; the middle
// row of an odd count, and so a level of one block row, stays as it is. The
// level must hold ((width + 3) / 4) x ((height + 3) / 4) blocks.
void flip_dxt1_rows(std::span<std::uint8_t> level, int width, int height);
void flip_dxt3_rows(std::span<std::uint8_t> level, int width, int height);
void flip_dxt5_rows(std::span<std::uint8_t> level, int width, int height);
void flip_dxt1_block(std::uint8_t *block);
void flip_dxt3_block(std::uint8_t *block);
void flip_dxt5_block(std::uint8_t *block);
