#include "foundation/config.h"
#include "foundation/log.h"
#include "model/texture_file.h"
#include "model/texture_object.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <cstring>

// A ".tga" file: an 18-byte header (ID length, colour map type, image type 2
// uncompressed or 10 run-length encoded true colour, colour map length and
// entry bits at 5-7, width and height as uint16 at 12 and 14, pixel depth 8, 24
// or 32 at 16, descriptor at 17 whose bit 0x20 stores the top row first), the
// ID, the colour map (skipped by its size), then B, G, R(, A) or grey pixels.

namespace {

template <int channels>
void downsample(int width, int height, std::uint8_t *data) {
    const int half_width = width / 2;
    const int half_height = height / 2;
    const auto at = [&](int x, int y) {
        return data + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) *
                          channels;
    };
    std::uint8_t *out = data;
    for (int y = 0; y < half_height; ++y) {
        for (int x = 0; x < half_width; ++x) {
            const std::uint8_t *a = at(2 * x, 2 * y);
            const std::uint8_t *b = at(2 * x + 1, 2 * y);
            const std::uint8_t *c = at(2 * x, 2 * y + 1);
            const std::uint8_t *d = at(2 * x + 1, 2 * y + 1);
            for (int i = 0; i < channels; ++i) {
                // Output pixels never overtake the inputs still to be read.
                *out++ = static_cast<std::uint8_t>(a[i] / 4 + b[i] / 4 + c[i] / 4 + d[i] / 4);
            }
        }
    }
}

// Expands count pixels of the file's depth into 4-byte B, G, R, A values; the
// value is carried from pixel to pixel, so 3-byte pixels keep alpha 255.
class tga_pixel_reader {
public:
    explicit tga_pixel_reader(int bytes) : bytes_(bytes) {}

    void read(const std::uint8_t *in) {
        if (bytes_ == 1) {
            value_[0] = value_[1] = value_[2] = in[0];
        } else {
            std::memcpy(value_.data(), in, static_cast<std::size_t>(bytes_));
        }
    }
    void write(std::uint8_t *out) const { std::memcpy(out, value_.data(), 4); }

private:
    int bytes_;
    std::array<std::uint8_t, 4> value_{0xFF, 0xFF, 0xFF, 0xFF};
};

} // namespace

void downsample_rgb(int width, int height, std::uint8_t *data) { downsample<3>(width, height, data); }

void downsample_rgba(int width, int height, std::uint8_t *data) { downsample<4>(width, height, data); }

void texture_object::flip_rows() {
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    if (data.size() < row * static_cast<std::size_t>(height)) {
        return;
    }
    for (int i = 0; i < height / 2; ++i) {
        std::swap_ranges(data.begin() + static_cast<std::ptrdiff_t>(row * static_cast<std::size_t>(i)),
                         data.begin() + static_cast<std::ptrdiff_t>(row * static_cast<std::size_t>(i + 1)),
                         data.begin() + static_cast<std::ptrdiff_t>(row * static_cast<std::size_t>(height - 1 - i)));
    }
}

void texture_object::downsample(std::uint32_t format) {
    int channels = 0;
    if (format == GL_RGB) {
        channels = 3;
    } else if (format == GL_RGBA || format == GL_BGRA) {
        channels = 4;
    } else {
        return;
    }
    while ((width > Global.max_texture_size_px || height > Global.max_texture_size_px) && width >= 2 &&
           height >= 2) {
        write_log("Texture pixelcount exceeds specified limits, downsampling data", log_category::general);
        if (channels == 3) {
            downsample_rgb(width, height, data.data());
        } else {
            downsample_rgba(width, height, data.data());
        }
        width /= 2;
        height /= 2;
        data.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
                    static_cast<std::size_t>(channels));
    }
}

void texture_object::load_tga() {
    data_state = texture_data_state::failed;
    texture_file file(name + type);
    std::array<std::uint8_t, 18> header{};
    if (!file.is_open() || !file.read(header.data(), header.size())) {
        return;
    }
    const auto u16 = [&](std::size_t at) { return std::uint64_t(header[at]) | std::uint64_t(header[at + 1]) << 8; };
    const std::uint8_t id_length = header[0];
    const std::uint8_t colour_map_type = header[1];
    const std::uint8_t image_type = header[2];
    const std::uint64_t colour_map_bytes = u16(5) * ((std::uint64_t(header[7]) + 7) / 8);
    const std::uint64_t image_width = u16(12);
    const std::uint64_t image_height = u16(14);
    const int pixel_bytes = header[16] / 8;
    const bool top_row_first = (header[17] & 0x20) != 0;
    if (!file.skip(id_length) || (colour_map_type != 0 && !file.skip(colour_map_bytes))) {
        log_refused_texture(*this, "is cut short in its header");
        return;
    }
    if (image_width == 0 || image_height == 0 || (pixel_bytes != 1 && pixel_bytes != 3 && pixel_bytes != 4) ||
        (image_type != 2 && image_type != 10)) {
        return;
    }
    if (image_width > texture_side_limit_px || image_height > texture_side_limit_px) {
        log_refused_texture(*this, "is larger than " + std::to_string(texture_side_limit_px) + " pixels");
        return;
    }
    const std::uint64_t pixels = image_width * image_height;
    const auto depth = static_cast<std::uint64_t>(pixel_bytes);
    // The fewest bytes that can describe the image: every pixel stored, or one
    // run packet of a pixel per 128 pixels.
    const std::uint64_t least = image_type == 2 ? pixels * depth : (pixels + 127) / 128 * (1 + depth);
    if (least > file.remaining()) {
        log_refused_texture(*this, "is cut short");
        return;
    }
    data.assign(pixels * 4, 0);
    if (image_type == 2 && pixel_bytes == 4) {
        if (!file.read(data.data(), pixels * 4)) {
            data.clear();
            return;
        }
    } else {
        // A raw packet per pixel is the longest stream an image can need.
        const std::uint64_t most = image_type == 2 ? pixels * depth : pixels * (1 + depth);
        std::vector<std::uint8_t> stored(std::min(most, file.remaining()));
        if (!file.read(stored.data(), stored.size())) {
            data.clear();
            return;
        }
        tga_pixel_reader pixel(pixel_bytes);
        std::uint8_t *out = data.data();
        const std::uint8_t *end = data.data() + data.size();
        std::size_t at = 0;
        const auto take = [&](std::size_t bytes) {
            if (stored.size() - at < bytes) {
                return false;
            }
            at += bytes;
            return true;
        };
        while (out < end) {
            std::size_t count = 1;
            bool run = false;
            if (image_type == 10) {
                if (!take(1)) {
                    break;
                }
                const std::uint8_t packet = stored[at - 1];
                run = (packet & 0x80) != 0;
                count = static_cast<std::size_t>(packet & 0x7F) + 1;
            }
            for (std::size_t i = 0; i < count; ++i) {
                if (i == 0 || !run) {
                    if (!take(depth)) {
                        count = 0;
                        break;
                    }
                    pixel.read(stored.data() + at - depth);
                }
                // Pixels past the image's end are dropped.
                if (out < end) {
                    pixel.write(out);
                    out += 4;
                }
            }
            if (count == 0) {
                break;
            }
        }
        if (out < end) {
            data.clear();
            log_refused_texture(*this, "is cut short in its pixel data");
            return;
        }
    }
    width = static_cast<int>(image_width);
    height = static_cast<int>(image_height);
    if (top_row_first) {
        flip_rows();
    }
    downsample(GL_BGRA);
    if (width > Global.max_texture_size_px || height > Global.max_texture_size_px) {
        data.clear();
        return;
    }
    levels = 1;
    data_format = GL_BGRA;
    components = pixel_bytes == 4 ? GL_RGBA : GL_RGB;
    data_type = GL_UNSIGNED_BYTE;
    data_state = texture_data_state::good;
}
