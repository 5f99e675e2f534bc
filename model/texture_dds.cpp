/*
 * Fills a texture_object from a DXT-compressed DDS file. load_dds reads the magic and the header,
 * looks the four-character code up in dds_codes, passes over mip levels larger than the size
 * limit, counts the whole levels the file really holds and reads those in one piece. With
 * dds_upper_origin set, each level is then mirrored vertically without decompressing it: block
 * rows change places and the pixel rows inside each block are reversed. The header readers share
 * one cursor, so they must run in file order.
 */
#include "model/texture_dds.h"

#include "foundation/config.h"
#include "foundation/log.h"
#include "model/texture_file.h"
#include "model/texture_formats.h"
#include "model/texture_object.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

bool read_dds_colour_key(byte_cursor &in, dds_colour_key &key) { return in.read_u32(key.low) && in.read_u32(key.high); }

bool read_dds_pixel_format(byte_cursor &in, dds_pixel_format &format) {
    return in.read_u32(format.size) && in.read_u32(format.flags) && in.read_u32(format.four_cc) &&
           in.read_u32(format.rgb_bit_count) && in.read_u32(format.r_mask) && in.read_u32(format.g_mask) &&
           in.read_u32(format.b_mask) && in.read_u32(format.a_mask);
}

bool read_dds_caps(byte_cursor &in, dds_caps &caps) {
    return in.read_u32(caps.caps1) && in.read_u32(caps.caps2) && in.read_u32(caps.caps3) && in.read_u32(caps.caps4);
}

// The words add up to the 124 bytes of the header: ten single words (40), four colour keys (32),
// the pixel format (32), the caps (16) and the texture stage (4). When the bytes run out, desc
// stays partly filled and must not be used.
bool read_dds_header(byte_cursor &in, dds_surface_desc &desc) {
    std::uint32_t surface = 0; // read and dropped
    if (!(in.read_u32(desc.size) && in.read_u32(desc.flags) && in.read_u32(desc.height) &&
          in.read_u32(desc.width) && in.read_u32(desc.pitch_or_linear_size) && in.read_u32(desc.depth) &&
          in.read_u32(desc.mip_map_count) && in.read_u32(desc.alpha_bit_depth) && in.read_u32(desc.reserved) &&
          in.read_u32(surface))) {
        return false;
    }
    for (dds_colour_key &key : desc.colour_keys) {
        if (!read_dds_colour_key(in, key)) {
            return false;
        }
    }
    return read_dds_pixel_format(in, desc.pixel_format) && read_dds_caps(in, desc.caps) &&
           in.read_u32(desc.texture_stage);
}

// Bytes 0-3 hold the two end point colours, which a flip leaves alone. Bytes 4-7 hold the colour
// indices, one byte for each pixel row, so reversing these four bytes mirrors the block.
void flip_dxt1_block(std::uint8_t *block) {
    std::swap(block[4], block[7]);
    std::swap(block[5], block[6]);
}

void flip_dxt3_block(std::uint8_t *block) {
    // Four 16-bit rows of explicit alpha, then a DXT1 colour block.
    std::swap(block[0], block[6]);
    // A row of alpha is two bytes, so both move together: bytes 0-1 trade with 6-7, and 2-3 with
    // 4-5.
    std::swap(block[1], block[7]);
    std::swap(block[2], block[4]);
    std::swap(block[3], block[5]);
    flip_dxt1_block(block + 8);
}

void flip_dxt5_block(std::uint8_t *block) {
    // Two alpha end points, then four 12-bit rows of 3-bit indices in a
    // little-endian 48-bit value, row 0 lowest; then a DXT1 colour block.
    std::uint64_t rows = 0;
    // The 12-bit rows do not end on byte borders (row 1 is the upper half of byte 3 and all of
    // byte 4), so swapping bytes cannot flip them. They are gathered into one number first.
    for (int i = 0; i < 6; ++i) {
        rows |= std::uint64_t(block[2 + i]) << (8 * i);
    }
    std::uint64_t flipped = 0;
    // Row 0 moves from bit 0 to bit 36, row 1 from bit 12 to bit 24, and rows 2 and 3 the opposite
    // way.
    for (int row = 0; row < 4; ++row) {
        flipped |= ((rows >> (12 * row)) & 0xFFF) << (12 * (3 - row));
    }
    for (int i = 0; i < 6; ++i) {
        block[2 + i] = static_cast<std::uint8_t>(flipped >> (8 * i));
    }
    flip_dxt1_block(block + 8);
}

namespace {

// Sides are rounded up to whole blocks: a 6 x 10 level has 2 blocks in a row and 3 block rows, so
// rows 0 and 2 change places and row 1 is left alone.
template <void (*flip_block)(std::uint8_t *), std::size_t block_size>
void flip_block_rows(std::span<std::uint8_t> level, int width, int height) {
    const std::size_t per_row = (static_cast<std::size_t>(width) + 3) / 4;
    const std::size_t rows = (static_cast<std::size_t>(height) + 3) / 4;
    const std::size_t row_bytes = per_row * block_size;
    // A level shorter than its block grid is left as it is, because the row pointers below would
    // run past its end.
    if (level.size() < rows * row_bytes) {
        return;
    }
    std::array<std::uint8_t, block_size> swap{};
    for (std::size_t j = 0; j < rows / 2; ++j) {
        std::uint8_t *top = level.data() + j * row_bytes;
        std::uint8_t *bottom = level.data() + (rows - 1 - j) * row_bytes;
        for (std::size_t b = 0; b < per_row; ++b) {
            std::uint8_t *upper = top + b * block_size;
            std::uint8_t *lower = bottom + b * block_size;
            std::copy_n(upper, block_size, swap.data());
            std::copy_n(lower, block_size, upper);
            std::copy_n(swap.data(), block_size, lower);
            // Exchanging blocks only reorders groups of four pixel rows; the rows within each
            // group still have to be reversed.
            flip_block(upper);
            flip_block(lower);
        }
    }
}

// Puts the first letter in the lowest byte, as a little-endian read of the file does: "DXT1"
// becomes 0x31545844. The array of 5 is four letters and the closing zero.
constexpr std::uint32_t four_cc(const char (&code)[5]) {
    return std::uint32_t(std::uint8_t(code[0])) | std::uint32_t(std::uint8_t(code[1])) << 8 |
           std::uint32_t(std::uint8_t(code[2])) << 16 | std::uint32_t(std::uint8_t(code[3])) << 24;
}

// Ties a file code to its GL format, the components to report and the matching flip. DXT1 reports
// GL_RGB, so load_data leaves has_alpha false for it although its GL format is an RGBA one.
struct dds_code {
    std::uint32_t code;
    GLenum format;
    GLenum components;
    void (*flip)(std::span<std::uint8_t>, int, int);
};

constexpr std::array<dds_code, 3> dds_codes{{
    {four_cc("DXT1"), GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, GL_RGB, flip_dxt1_rows},
    {four_cc("DXT3"), GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, GL_RGBA, flip_dxt3_rows},
    {four_cc("DXT5"), GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, GL_RGBA, flip_dxt5_rows},
}};

} // namespace

void flip_dxt1_rows(std::span<std::uint8_t> level, int width, int height) {
    flip_block_rows<flip_dxt1_block, 8>(level, width, height);
}

void flip_dxt3_rows(std::span<std::uint8_t> level, int width, int height) {
    flip_block_rows<flip_dxt3_block, 16>(level, width, height);
}

void flip_dxt5_rows(std::span<std::uint8_t> level, int width, int height) {
    flip_block_rows<flip_dxt5_block, 16>(level, width, height);
}

void texture_object::load_dds() {
    // Set first so that every early return below counts as a failure; only the last line turns it
    // to good.
    data_state = texture_data_state::failed;
    texture_file file(name + type);
    std::array<std::uint8_t, 4 + dds_header_bytes> head{};
    if (!file.is_open() || !file.read(head.data(), 4) || std::string_view(reinterpret_cast<char *>(head.data()), 4) != "DDS ") {
        return;
    }
    const auto malformed = [this] {
        write_log("Bad texture: file \"" + name + "\" is malformed and holds no texture data.",
                  log_category::texture);
    };
    dds_surface_desc desc;
    byte_cursor header(std::span<const std::uint8_t>(head).subspan(4));
    if (!file.read(head.data() + 4, dds_header_bytes) || !read_dds_header(header, desc)) {
        malformed();
        return;
    }
    const auto code = std::find_if(dds_codes.begin(), dds_codes.end(),
                                   [&](const dds_code &c) { return c.code == desc.pixel_format.four_cc; });
    // Any other code ends here without a message of its own; load_data still logs the general
    // failure.
    if (code == dds_codes.end()) {
        return;
    }
    const int block_size = s3tc_block_size(code->format);

    // Sizes in 64 bits: a header may claim sides and counts that no file holds.
    std::uint64_t level_width = desc.width;
    std::uint64_t level_height = desc.height;
    // A count of 0 is written by tools for a texture without a mip chain.
    std::int64_t level_count = desc.mip_map_count == 0 ? 1 : desc.mip_map_count;
    std::uint64_t skipped = 0;
    // Raised to at least 1 before the cast, since a negative setting would become a huge unsigned
    // limit.
    const auto limit = static_cast<std::uint64_t>(std::max(Global.max_texture_size_px, 1));
    // With a limit of 1024, a 4096 x 2048 DXT1 file of 13 levels loses two: 4194304 + 1048576
    // bytes are skipped and 11 levels remain, starting at 1024 x 512.
    while (level_width > limit || level_height > limit) {
        --level_count;
        skipped += s3tc_level_bytes(level_width, level_height, block_size);
        level_width /= 2;
        level_height /= 2;
        write_log("Texture pixelcount exceeds specified limits, skipping mipmap level", log_category::general);
    }
    // A short chain runs out before the sides fit: one level of 4096 x 4096 under a limit of 1024
    // leaves a count of -1.
    if (level_count <= 0) {
        write_log("Texture \"" + name + "\" has no mipmaps which can fit currently set texture pixelcount limits.",
                  log_category::general);
        return;
    }
    const std::uint64_t data_size = file.remaining();
    // Nothing would be left for the first kept level. The check also keeps the subtraction for the
    // available bytes from wrapping round.
    if (skipped >= data_size) {
        malformed();
        return;
    }
    // A side of 0 makes the first level 0 bytes long, which would fit any file and count as kept.
    if (level_width == 0 || level_height == 0) {
        log_refused_texture(*this, "has a side of 0 pixels");
        return;
    }
    // Only whole levels are kept, and no level below 1 x 1.
    const std::uint64_t available = data_size - skipped;
    std::uint64_t kept_bytes = 0;
    int kept_levels = 0;
    // An 8 x 8 DXT1 chain of 4 levels needs 32 + 8 + 8 + 8 bytes; with 50 available, the first
    // three take 48 and the fourth no longer fits. kept_bytes never exceeds available, so the
    // difference cannot wrap.
    for (std::uint64_t w = level_width, h = level_height; kept_levels < level_count;) {
        const std::uint64_t bytes = s3tc_level_bytes(w, h, block_size);
        if (bytes > available - kept_bytes) {
            break;
        }
        kept_bytes += bytes;
        ++kept_levels;
        if (w == 1 && h == 1) {
            break;
        }
        w = std::max<std::uint64_t>(w / 2, 1);
        h = std::max<std::uint64_t>(h / 2, 1);
    }
    if (kept_levels == 0) {
        malformed();
        return;
    }
    if (kept_levels < level_count) {
        log_refused_texture(*this, "holds " + std::to_string(kept_levels) + " whole mip levels of the " +
                                       std::to_string(level_count) + " it names; only those are used");
    }
    // Allocated only now, when kept_bytes is known to be no more than the file still holds.
    data.resize(kept_bytes);
    if (!file.skip(skipped) || !file.read(data.data(), kept_bytes)) {
        data.clear();
        malformed();
        return;
    }
    // Both sides are within a limit that came from an int, so the casts lose nothing.
    width = static_cast<int>(level_width);
    height = static_cast<int>(level_height);
    levels = kept_levels;
    if (Global.dds_upper_origin) {
        std::uint64_t offset = 0;
        int w = width;
        int h = height;
        // Halves the sides just as the counting loop did, so the offsets meet the level borders
        // and the last level ends at kept_bytes.
        for (int level = 0; level < levels; ++level) {
            const std::uint64_t bytes = s3tc_level_bytes(w, h, block_size);
            code->flip(std::span(data).subspan(offset, bytes), w, h);
            offset += bytes;
            w = std::max(w / 2, 1);
            h = std::max(h / 2, 1);
        }
    }
    data_format = code->format;
    components = code->components;
    data_type = GL_UNSIGNED_BYTE;
    data_state = texture_data_state::good;
}
