#include "foundation/file_names.h"
#include "foundation/log.h"
#include "model/texture_file.h"
#include "model/texture_object.h"

#include <epoxy/gl.h>
#include <png.h>

// ".png" files through libpng's simplified reading interface, which converts
// any PNG to 8-bit RGB or RGBA. A warning fails the load like an error.
void texture_object::load_png() {
    data_state = texture_data_state::failed;
    const std::string path = resolve_file_name(name + type);
    if (!is_regular_file_path(path)) {
        return;
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    // Freeing is allowed at any time, also after libpng freed on an error.
    const auto reader_failed = [&](int result) {
        if (result != 0 && (image.warning_or_error & (PNG_IMAGE_WARNING | PNG_IMAGE_ERROR)) == 0) {
            return false;
        }
        write_error_log(name + " error: " + image.message, log_category::general);
        png_image_free(&image);
        return true;
    };
    if (reader_failed(png_image_begin_read_from_file(&image, path.c_str()))) {
        return;
    }
    const bool alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    image.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    if (image.width > texture_side_limit_px || image.height > texture_side_limit_px) {
        png_image_free(&image);
        log_refused_texture(*this, "is larger than " + std::to_string(texture_side_limit_px) + " pixels");
        return;
    }
    const std::size_t channels = alpha ? 4 : 3;
    const std::size_t row = channels * image.width;
    data.assign(row * image.height, 0);
    // A negative stride stores the bottom row first, as GL takes it.
    if (reader_failed(png_image_finish_read(&image, nullptr, data.data(), -static_cast<png_int_32>(row), nullptr))) {
        data.clear();
        return;
    }
    png_image_free(&image);
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    levels = 1;
    data_format = alpha ? GL_RGBA : GL_RGB;
    components = data_format;
    data_type = GL_UNSIGNED_BYTE;
    data_state = texture_data_state::good;
}
