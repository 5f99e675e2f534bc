/*
 * Decodes a PNG file into 8-bit RGBA with libpng's simplified reader, so that a test can look at
 * single pixels; failure shows only as zero sizes and no pixels.
 */
#pragma once

#include <png.h>

#include <cstdint>
#include <filesystem>
#include <vector>

namespace vk38::test {

struct png_picture {
    int width = 0;
    int height = 0;
    bool has_alpha = false;
    std::vector<std::uint8_t> rgba; // rows top first
};

// The file as RGBA; an empty picture when it cannot be read.
inline png_picture read_png(const std::filesystem::path &path) {
    png_picture picture;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        return picture;
    }
    // Read before the next line overwrites the format, which would set the flag for every file.
    picture.has_alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    image.format = PNG_FORMAT_RGBA;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.rgba.resize(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, picture.rgba.data(), 0, nullptr) == 0) {
        // The sizes are already filled in when decoding fails, so the whole picture is reset.
        picture = {};
    }
    return picture;
}

} // namespace vk38::test
