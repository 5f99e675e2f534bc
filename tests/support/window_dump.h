/*
 * Parses an X window dump held in memory into one 0xRRGGBB value per pixel. The header supplies
 * the sizes, the byte order and the three colour masks; each pixel is assembled from its four
 * bytes and split by those masks. Pixels are appended to rgb, so one object serves one dump.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vk38::test {

// An X window dump: a big-endian header of 25 words, the window name, the colour
// map, then the pixels.
struct window_dump {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint32_t> rgb; // 0xRRGGBB per pixel

    static std::uint32_t be32(const std::string &data, std::size_t at) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(data[at])) << 24 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(data[at + 1])) << 16 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(data[at + 2])) << 8 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(data[at + 3]));
    }

    // Moves the masked bits down to bit 0: pixel 0x123456 with mask 0xFF00 gives 0x34. An empty
    // mask is answered first, because the loop would never end on it.
    static std::uint32_t channel(std::uint32_t pixel, std::uint32_t mask) {
        if (mask == 0) {
            return 0;
        }
        while ((mask & 1u) == 0) {
            mask >>= 1;
            pixel >>= 1;
        }
        return pixel & mask;
    }

    // False for anything but a 32-bit dump that holds all its pixels.
    bool read(const std::string &data) {
        // The 25 header words take 100 bytes; be32 does not check its range, so the size test has
        // to come first.
        if (data.size() < 100 || be32(data, 4) != 7) {
            return false;
        }
        const std::uint32_t header_size = be32(data, 0);
        width = be32(data, 16);
        height = be32(data, 20);
        const std::uint32_t byte_order = be32(data, 28);
        const std::uint32_t bits_per_pixel = be32(data, 44);
        const std::uint32_t bytes_per_line = be32(data, 48);
        const std::uint32_t masks[3] = {be32(data, 56), be32(data, 60), be32(data, 64)};
        const std::uint32_t colours = be32(data, 76);
        // The header size includes the window name, and each colour map entry takes 12 bytes: 160
        // + 256 * 12 = 3232.
        const std::size_t pixels_at = header_size + static_cast<std::size_t>(colours) * 12;
        if (bits_per_pixel != 32 || data.size() < pixels_at + static_cast<std::size_t>(bytes_per_line) * height) {
            return false;
        }
        for (std::uint32_t y = 0; y < height; ++y) {
            for (std::uint32_t x = 0; x < width; ++x) {
                // Rows are bytes_per_line apart, which can be more than width * 4 when they are
                // padded.
                const std::size_t at = pixels_at + static_cast<std::size_t>(y) * bytes_per_line + x * 4u;
                std::uint32_t pixel = 0;
                for (int b = 0; b < 4; ++b) {
                    const auto byte = static_cast<std::uint32_t>(static_cast<unsigned char>(data[at + b]));
                    // Bytes 11 22 33 44 (hex) give 0x44332211 for order 0 and 0x11223344
                    // otherwise.
                    pixel |= byte_order == 0 ? byte << (8 * b) : byte << (8 * (3 - b));
                }
                rgb.push_back(channel(pixel, masks[0]) << 16 | channel(pixel, masks[1]) << 8 |
                              channel(pixel, masks[2]));
            }
        }
        return true;
    }
};

} // namespace vk38::test
