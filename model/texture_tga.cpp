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

// Expands count stored pixels of the file's depth into 4-byte B, G, R, A values;
// pixels without alpha get 255, grey ones copy their value into B, G and R.
template <int bytes>
void expand_pixels(const std::uint8_t *in, std::uint8_t *out, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i, in += bytes, out += 4) {
        if constexpr (bytes == 1) {
            out[0] = out[1] = out[2] = in[0];
            out[3] = 0xFF;
        } else if constexpr (bytes == 3) {
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
            out[3] = 0xFF;
        } else {
            std::memcpy(out, in, 4);
        }
    }
}

void expand_pixels(int bytes, const std::uint8_t *in, std::uint8_t *out, std::size_t count) {
    if (bytes == 1) {
        expand_pixels<1>(in, out, count);
    } else if (bytes == 3) {
        expand_pixels<3>(in, out, count);
    } else {
        expand_pixels<4>(in, out, count);
    }
}

// Run-length packets into the pixels; false when the stream ends first. A
// packet never writes past the image: its further pixels are dropped.
bool unpack_runs(const std::vector<std::uint8_t> &stored, int bytes, std::vector<std::uint8_t> &pixels) {
    const auto depth = static_cast<std::size_t>(bytes);
    const std::size_t total = pixels.size() / 4;
    std::size_t at = 0;
    std::size_t written = 0;
    while (written < total) {
        if (at >= stored.size()) {
            return false;
        }
        const std::uint8_t packet = stored[at++];
        const std::size_t count = static_cast<std::size_t>(packet & 0x7F) + 1;
        const std::size_t kept = std::min(count, total - written);
        std::uint8_t *out = pixels.data() + written * 4;
        if ((packet & 0x80) != 0) {
            if (stored.size() - at < depth) {
                return false;
            }
            expand_pixels(bytes, stored.data() + at, out, 1);
            at += depth;
            for (std::size_t i = 1; i < kept; ++i) {
                std::memcpy(out + 4 * i, out, 4);
            }
        } else {
            // The last packet may be cut after the pixels the image takes.
            if ((stored.size() - at) / depth < kept) {
                return false;
            }
            expand_pixels(bytes, stored.data() + at, out, kept);
            at += std::min(count * depth, stored.size() - at);
        }
        written += kept;
    }
    return true;
}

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
        if (image_type == 2) {
            expand_pixels(pixel_bytes, stored.data(), data.data(), pixels);
        } else if (!unpack_runs(stored, pixel_bytes, data)) {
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
