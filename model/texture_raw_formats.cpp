#include "foundation/log.h"
#include "model/texture_file.h"
#include "model/texture_object.h"

#include <epoxy/gl.h>

#include <array>
#include <cstring>
#include <string>

namespace {

std::uint32_t u32_at(const std::uint8_t *bytes) {
    return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16 |
           std::uint32_t(bytes[3]) << 24;
}

std::int64_t i32_at(const std::uint8_t *bytes) { return static_cast<std::int32_t>(u32_at(bytes)); }

bool side_in_range(std::int64_t side) { return side > 0 && side <= texture_side_limit_px; }

} // namespace

// A ".bmp" file: a 14-byte file header whose uint32 at 10 is the offset of the
// pixel data, an info header (width and height int32 at 18 and 22, bits per
// pixel uint16 at 28, compression uint32 at 30, which must be 0), then rows
// bottom row first, each padded to 4 bytes, of B, G, R (24 bits) or B, G, R, A
// (32 bits). Rows stored top first (a negative height) and other depths are
// refused.
void texture_object::load_bmp() {
    data_state = texture_data_state::failed;
    texture_file file(name + type);
    std::array<std::uint8_t, 14> file_header{};
    if (!file.is_open() || !file.read(file_header.data(), file_header.size())) {
        return;
    }
    const std::uint64_t pixel_offset = u32_at(file_header.data() + 10);
    // The info header must reach the image size field (its bytes 20-23).
    constexpr std::uint64_t least_info = 24;
    if (pixel_offset < file_header.size() + least_info) {
        log_refused_texture(*this, "has an info header shorter than " + std::to_string(least_info) + " bytes");
        return;
    }
    std::uint64_t info_bytes = pixel_offset - file_header.size();
    if (info_bytes > 44) {
        write_log("Warning - BMP header is larger than expected, possible format difference.",
                  log_category::texture);
        info_bytes = 44;
    }
    std::array<std::uint8_t, 44> info{};
    if (!file.read(info.data(), info_bytes)) {
        log_refused_texture(*this, "is cut short in its header");
        return;
    }
    const std::int64_t image_width = i32_at(info.data() + 4);
    const std::int64_t image_height = i32_at(info.data() + 8);
    const int bits = info[14] | info[15] << 8;
    if (u32_at(info.data() + 16) != 0) {
        write_error_log("Bad texture: compressed BMP textures aren't supported.", log_category::texture);
        return;
    }
    if (bits != 24 && bits != 32) {
        log_refused_texture(*this, "has " + std::to_string(bits) + " bits per pixel; 24 and 32 are read");
        return;
    }
    if (!side_in_range(image_width) || !side_in_range(image_height)) {
        log_refused_texture(*this, "has a size of " + std::to_string(image_width) + " x " +
                                       std::to_string(image_height) + " pixels");
        return;
    }
    const std::uint64_t pixel_bytes = static_cast<std::uint64_t>(bits) / 8;
    const std::uint64_t row = static_cast<std::uint64_t>(image_width) * pixel_bytes;
    const std::uint64_t stride = (row + 3) / 4 * 4;
    const auto rows = static_cast<std::uint64_t>(image_height);
    // The last row's padding may be left out of the file.
    const std::uint64_t stored = stride * (rows - 1) + row;
    // The pixels start at their offset, also behind a header longer than the one read.
    if (!file.skip(pixel_offset - file_header.size() - info_bytes) || stored > file.remaining()) {
        log_refused_texture(*this, "is cut short in its pixel data");
        return;
    }
    data.resize(stored);
    if (!file.read(data.data(), stored)) {
        data.clear();
        return;
    }
    if (stride != row) {
        // Rows move towards the start only, so each is copied before it is overwritten.
        for (std::uint64_t r = 1; r < rows; ++r) {
            std::memmove(data.data() + r * row, data.data() + r * stride, row);
        }
        data.resize(row * rows);
    }
    width = static_cast<int>(image_width);
    height = static_cast<int>(image_height);
    levels = 1;
    data_format = bits == 32 ? GL_BGRA : GL_BGR;
    components = bits == 32 ? GL_RGBA : GL_RGB;
    data_type = GL_UNSIGNED_BYTE;
    data_state = texture_data_state::good;
}

// A ".tex" file, the program's own raw form: "RGB " or "RGBA", width and height
// as int32, then the pixels in R, G, B(, A) order, bottom row first.
void texture_object::load_tex() {
    data_state = texture_data_state::failed;
    texture_file file(name + type);
    std::array<std::uint8_t, 12> header{};
    if (!file.is_open() || !file.read(header.data(), 4)) {
        return;
    }
    const std::string_view sub_format(reinterpret_cast<const char *>(header.data()), 4);
    int pixel_bytes = 0;
    if (sub_format == "RGB ") {
        pixel_bytes = 3;
    } else if (sub_format == "RGBA") {
        pixel_bytes = 4;
    } else {
        write_error_log("Bad texture: unrecognized TEX texture sub-format: " +
                            std::string(sub_format.substr(0, sub_format.find('\0'))),
                        log_category::texture);
        return;
    }
    if (!file.read(header.data() + 4, 8)) {
        log_refused_texture(*this, "is cut short in its header");
        return;
    }
    const std::int64_t image_width = i32_at(header.data() + 4);
    const std::int64_t image_height = i32_at(header.data() + 8);
    if (!side_in_range(image_width) || !side_in_range(image_height)) {
        log_refused_texture(*this, "has a size of " + std::to_string(image_width) + " x " +
                                       std::to_string(image_height) + " pixels");
        return;
    }
    const std::uint64_t bytes =
        static_cast<std::uint64_t>(image_width) * static_cast<std::uint64_t>(image_height) * pixel_bytes;
    if (bytes > file.remaining()) {
        log_refused_texture(*this, "is cut short in its pixel data");
        return;
    }
    data.resize(bytes);
    if (!file.read(data.data(), bytes)) {
        data.clear();
        return;
    }
    width = static_cast<int>(image_width);
    height = static_cast<int>(image_height);
    levels = 1;
    data_format = pixel_bytes == 4 ? GL_RGBA : GL_RGB;
    components = data_format;
    data_type = GL_UNSIGNED_BYTE;
    data_state = texture_data_state::good;
}
