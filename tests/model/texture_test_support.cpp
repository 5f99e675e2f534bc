/*
 * Encodes 8-bit rows as a PNG file through libpng's simplified write API and records a fatal test
 * failure with libpng's message when that fails.
 */
#include "tests/model/texture_test_support.h"

#include <png.h>

namespace vk38::test {

void write_png(const std::string &path, int width, int height, bool alpha, const std::vector<std::uint8_t> &rows) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    // The row stride of 0 means tightly packed rows.
    ASSERT_NE(png_image_write_to_file(&image, path.c_str(), 0, rows.data(), 0, nullptr), 0) << image.message;
}

} // namespace vk38::test
