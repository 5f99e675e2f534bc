/*
 * Turns pixel data held in memory, or a bare render target description, into a GL texture. An
 * upload starts in create_gl_object, which makes and binds a GL name, then either reserves empty
 * storage or sends the image with its wrapping, filtering and mipmaps. The helpers pick the
 * internal format, measure how much the data holds and, for OpenGL ES, rearrange the pixels first.
 * Uploads act on whatever is bound to the target on the active texture unit, so binding comes
 * before every other GL call on the texture. Feature flags shared by the texture objects must be
 * detected before the first upload.
 */
#include "foundation/config.h"
#include "model/texture_binding.h"
#include "model/texture_formats.h"
#include "model/texture_object.h"

#include <algorithm>
#include <bit>
#include <cstring>

texture_gl_features texture_object::gl_features;

// Needs a current GL context, since the extension and version queries ask the driver.
// set_filtering and create_gl_object read the results.
void texture_object::detect_gl_features() {
    gl_features.direct_state_access = epoxy_has_gl_extension("GL_ARB_direct_state_access");
    gl_features.anisotropic_filtering = epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic") ||
                                        epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic");
    // Stays false on desktop GL, where create_gl_object does not consult it; version 31 means
    // OpenGL ES 3.1.
    gl_features.multisample_storage = !epoxy_is_desktop_gl() && epoxy_gl_version() >= 31;
}

namespace {

// A false result sends the data down one of the compressed paths of upload_image, where sizes
// can't be computed from a channel count.
bool is_uncompressed_layout(GLenum format) {
    switch (format) {
    case GL_RGB:
    case GL_RGBA:
    case GL_BGR:
    case GL_BGRA:
    case GL_RG:
    case GL_RED:
        return true;
    default:
        return false;
    }
}

// Bytes per pixel as well, because uploads accept one unsigned byte per channel only. 0 marks a
// layout that can't be measured or repacked this way.
int layout_channels(GLenum format) {
    switch (format) {
    case GL_RGBA:
    case GL_BGRA:
        return 4;
    case GL_RGB:
    case GL_BGR:
        return 3;
    case GL_RG:
        return 2;
    case GL_RED:
        return 1;
    default:
        return 0;
    }
}

// Knows linear formats only, so convert_for_gles passes sRGB ones through linear_form first:
// GL_SRGB8_ALPHA8 becomes GL_RGBA8 and gives 4.
int internal_channels(GLenum internal_format) {
    switch (internal_format) {
    case GL_RGBA8:
        return 4;
    case GL_RGB8:
        return 3;
    case GL_RG8:
        return 2;
    case GL_R8:
        return 1;
    default:
        return 0;
    }
}

// The channel count is the index, so it must lie in 0 to 4; the caller has already turned 0 away.
GLenum layout_of_channels(int channels) {
    constexpr GLenum layouts[] = {0, GL_RED, GL_RG, GL_RGB, GL_RGBA};
    return layouts[channels];
}

GLenum linear_form(GLenum internal_format) {
    switch (internal_format) {
    case GL_SRGB8_ALPHA8:
        return GL_RGBA8;
    case GL_SRGB8:
        return GL_RGB8;
    case GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT1_EXT:
        return GL_COMPRESSED_RGBA_S3TC_DXT1_EXT;
    case GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT:
        return GL_COMPRESSED_RGBA_S3TC_DXT3_EXT;
    case GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT:
        return GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
    default:
        return internal_format;
    }
}

// A negative side counts as 0, and both sides are widened before multiplying so that a large image
// can't overflow int.
std::size_t pixel_count(const texture_object &texture) {
    return static_cast<std::size_t>(std::max(texture.width, 0)) * static_cast<std::size_t>(std::max(texture.height, 0));
}

// Whole S3TC levels the data holds, up to the texture's level count.
int whole_s3tc_levels(const texture_object &texture, int block_size) {
    std::uint64_t offset = 0;
    std::uint64_t w = static_cast<std::uint64_t>(std::max(texture.width, 1));
    std::uint64_t h = static_cast<std::uint64_t>(std::max(texture.height, 1));
    int count = 0;
    for (; count < std::max(texture.levels, 1); ++count) {
        const std::uint64_t bytes = s3tc_level_bytes(w, h, block_size);
        // The offset grows only by levels that fit, so this subtraction can't wrap below zero.
        // Data ending inside a level drops that level and the ones after it.
        if (bytes > texture.data.size() - offset) {
            break;
        }
        offset += bytes;
        w = std::max<std::uint64_t>(w / 2, 1);
        h = std::max<std::uint64_t>(h / 2, 1);
    }
    return count;
}

// For render targets data_format holds the internal format and components the pixel layout, as
// make_render_target stores them; image textures use the two fields differently.
void upload_render_target(texture_object &texture) {
    const GLenum internal_format = texture.data_format;
    const GLenum format = texture.components;
    // A multisample texture takes no sampler state.
    if (texture.target != GL_TEXTURE_2D_MULTISAMPLE) {
        // OpenGL ES 3.0 has no border colour: its edge stands in.
        const GLint wrap = Global.use_gles ? GL_CLAMP_TO_EDGE : GL_CLAMP_TO_BORDER;
        glTexParameteri(texture.target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(texture.target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(texture.target, GL_TEXTURE_WRAP_S, wrap);
        glTexParameteri(texture.target, GL_TEXTURE_WRAP_T, wrap);
        // With comparison on, a shader's shadow sampler gets the result of a depth test instead of
        // the stored depth. The zero border makes samples outside the texture compare against
        // depth 0.
        if (format == GL_DEPTH_COMPONENT) {
            glTexParameteri(texture.target, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
            if (!Global.use_gles) {
                constexpr GLfloat border[] = {0.0f, 0.0f, 0.0f, 0.0f};
                glTexParameterfv(texture.target, GL_TEXTURE_BORDER_COLOR, border);
            }
        }
    }
    if (Global.use_gles) {
        if (texture.target == GL_TEXTURE_2D_MULTISAMPLE) {
            glTexStorage2DMultisample(texture.target, texture.samples, internal_format, texture.width,
                                      texture.height, GL_FALSE);
        } else {
            // Counting trailing zero bits never gives more levels than the longest side allows,
            // which glTexStorage2D would reject: 1024 gives 11 levels, 1280 gives 9. The linear
            // minifying filter set above reads level 0 only.
            const auto longest = static_cast<unsigned>(std::max({texture.width, texture.height, 1}));
            const int levels = 1 + std::countr_zero(longest);
            glTexStorage2D(texture.target, levels, internal_format, texture.width, texture.height);
        }
    } else if (texture.target == GL_TEXTURE_2D_MULTISAMPLE) {
        glTexImage2DMultisample(texture.target, texture.samples, internal_format, texture.width, texture.height,
                                GL_FALSE);
    } else {
        // The null pointer reserves storage without filling it; format and type still have to be a
        // valid pair for the internal format.
        glTexImage2D(texture.target, 0, static_cast<GLint>(internal_format), texture.width, texture.height, 0,
                     format, GL_UNSIGNED_SHORT, nullptr);
    }
}

// False when the data cannot hold what the upload would read.
bool upload_image(texture_object &texture) {
    const GLenum target = texture.target;
    // The letters 's' and 't' in the traits each clamp their own axis; without them the image
    // repeats.
    glTexParameteri(target, GL_TEXTURE_WRAP_S,
                    texture.traits.find('s') != std::string::npos ? GL_CLAMP_TO_EDGE : GL_REPEAT);
    glTexParameteri(target, GL_TEXTURE_WRAP_T,
                    texture.traits.find('t') != std::string::npos ? GL_CLAMP_TO_EDGE : GL_REPEAT);
    texture.set_filtering();

    // S3TC data names its own format, whereas plain pixels are looked up by the components wanted
    // in the GL, which may differ from the stored layout, such as GL_RGB from GL_BGRA data.
    const int block_size = s3tc_block_size(texture.data_format);
    const GLenum outer = block_size != 0 ? texture.data_format : texture.components;
    if (texture.format_hint == 0) {
        texture.format_hint = GL_SRGB_ALPHA;
    }
    GLenum internal_format = texture_internal_format(outer, texture.format_hint);
    if (internal_format == 0 && !is_uncompressed_layout(texture.data_format)) {
        // Compressed data read back from the GL in a form the table lacks (an sRGB
        // S3TC format, or the driver's pick for a generic one) goes up as it came.
        internal_format = texture.data_format;
    }
    if (Global.use_gles) {
        // OpenGL ES 3.0 can't generate mipmaps for GL_SRGB8, so the alpha form is used and
        // convert_for_gles adds the missing channel. The conversion may replace data and
        // data_format, so it has to precede the size checks below.
        if (internal_format == GL_SRGB8) {
            internal_format = GL_SRGB8_ALPHA8;
        }
        texture.convert_for_gles(internal_format);
    }
    // Rows are packed without padding. Under the default alignment of 4, a row of 5 RGB pixels, 15
    // bytes, would be read as 16 and each following row would shift.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (s3tc_block_size(internal_format) != 0 && block_size != 0) {
        const int levels = whole_s3tc_levels(texture, block_size);
        if (levels == 0) {
            return false;
        }
        std::size_t offset = 0;
        int w = texture.width;
        int h = texture.height;
        for (int level = 0; level < levels; ++level) {
            // S3TC stores whole 4 x 4 blocks, so a 2 x 1 level still occupies a full block, while
            // the GL is given its true size.
            const auto bytes = static_cast<std::size_t>(s3tc_level_bytes(std::max(w, 4), std::max(h, 4), block_size));
            glCompressedTexImage2D(target, level, internal_format, w, h, 0, static_cast<GLsizei>(bytes),
                                   texture.data.data() + offset);
            offset += bytes;
            w = std::max(w / 2, 1);
            h = std::max(h / 2, 1);
        }
        if (levels == 1 && !Global.use_gles) {
            glGenerateMipmap(target);
        } else {
            // A chain that stops above 1 x 1 is complete only with its last level
            // named; OpenGL ES cannot make mipmaps of compressed data.
            glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, levels - 1);
        }
    } else if (!is_uncompressed_layout(texture.data_format)) {
        // One compressed level read back from the GL, of the size it reported.
        if (texture.data.empty()) {
            return false;
        }
        glCompressedTexImage2D(target, 0, internal_format, texture.width, texture.height, 0,
                               static_cast<GLsizei>(texture.data.size()), texture.data.data());
        glGenerateMipmap(target);
    } else {
        // glTexImage2D reads this many bytes without knowing where the vector ends, so shorter
        // data must be refused here. A 4 x 2 GL_BGR image needs 24 bytes.
        const std::size_t bytes = pixel_count(texture) * static_cast<std::size_t>(layout_channels(texture.data_format));
        if (texture.data_type != GL_UNSIGNED_BYTE || texture.data.size() < bytes) {
            return false;
        }
        // OpenGL ES 3.0 has no generic compressed formats.
        const GLenum compressed = Global.compress_textures && !Global.use_gles
                                      ? texture_compressed_format(internal_format)
                                      : 0;
        glTexImage2D(target, 0, static_cast<GLint>(compressed != 0 ? compressed : internal_format), texture.width,
                     texture.height, 0, texture.data_format, texture.data_type, texture.data.data());
        glGenerateMipmap(target);
    }
    return true;
}

} // namespace

void texture_object::set_filtering() const {
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    if (gl_features.anisotropic_filtering) {
        glTexParameterf(target, GL_TEXTURE_MAX_ANISOTROPY, Global.anisotropic_filtering);
    }
}

// Makes the pixels match a sized internal format, since OpenGL ES neither reorders nor adds
// channels during an upload. S3TC data is left untouched.
void texture_object::convert_for_gles(std::uint32_t internal_format) {
    const GLenum linear = linear_form(internal_format);
    if (s3tc_block_size(linear) != 0) {
        return;
    }
    if (data_format == GL_BGR || data_format == GL_BGRA) {
        const std::size_t step = data_format == GL_BGR ? 3 : 4;
        const std::size_t bytes = std::min(data.size(), pixel_count(*this) * step);
        // Exchanges blue and red in place, so bytes 10, 20, 30 become 30, 20, 10 and alpha keeps
        // its position. The bound leaves an incomplete last pixel alone.
        for (std::size_t i = 0; i + step <= bytes; i += step) {
            std::swap(data[i], data[i + 2]);
        }
        data_format = data_format == GL_BGR ? GL_RGB : GL_RGBA;
    }
    const int have = layout_channels(data_format);
    const int wanted = internal_channels(linear);
    if (have == 0 || wanted == 0 || have == wanted) {
        return;
    }
    const std::size_t pixels = std::min(pixel_count(*this), data.size() / static_cast<std::size_t>(have));
    // Filling with 255 makes an added alpha channel opaque: 10, 20, 30 widened to four channels
    // becomes 10, 20, 30, 255. Narrowing keeps the leading channels. Short data gives a short
    // result, which upload_image then refuses.
    std::vector<std::uint8_t> repacked(pixels * static_cast<std::size_t>(wanted), 255);
    const int copied = std::min(have, wanted);
    for (std::size_t p = 0; p < pixels; ++p) {
        std::memcpy(repacked.data() + p * static_cast<std::size_t>(wanted), data.data() + p * static_cast<std::size_t>(have),
                    static_cast<std::size_t>(copied));
    }
    data = std::move(repacked);
    data_format = layout_of_channels(wanted);
}

// The object must not have a GL name yet, because create_gl_object leaves an existing one as it is
// and the new size would not reach the GL. A sample count of 1 or less gives an ordinary 2D
// texture.
void texture_object::make_render_target(std::uint32_t internal_format, std::uint32_t format, int width_px,
                                        int height_px, int sample_count) {
    width = width_px;
    height = height_px;
    data_format = internal_format;
    components = format;
    levels = 1;
    is_rendertarget = true;
    samples = sample_count;
    target = sample_count > 1 ? GL_TEXTURE_2D_MULTISAMPLE : GL_TEXTURE_2D;
    create_gl_object();
}

bool texture_object::create_gl_object() {
    if (data_state != texture_data_state::good && !is_rendertarget) {
        return false;
    }
    if (gl_name != texture_no_gl_name) {
        return true;
    }
    // The target has to be settled before binding, since a GL name takes its kind from the first
    // bind. The sample count stays stored but the 2D path ignores it.
    if (is_rendertarget && target == GL_TEXTURE_2D_MULTISAMPLE && Global.use_gles &&
        !gl_features.multisample_storage) {
        // OpenGL ES 3.0 has no multisample textures.
        target = GL_TEXTURE_2D;
    }
    glGenTextures(1, &gl_name);
    bind_on_active_unit(target, gl_name);
    if (is_rendertarget) {
        upload_render_target(*this);
    } else if (!upload_image(*this)) {
        // The GL may hand out a deleted name again, so the binding record is told as well, and
        // gl_name is reset only after both calls have used it.
        glDeleteTextures(1, &gl_name);
        forget_deleted_texture(gl_name);
        gl_name = texture_no_gl_name;
        return false;
    }
    if (type == "make:") {
        request_procedural();
    }
    ready = true;
    // The pixels stay in memory only for an image texture with resource_sweep on and resource_move
    // off. Otherwise they are dropped after the upload, and the state becomes none so that the
    // empty vector isn't taken for loaded data.
    if (!is_rendertarget && !(Global.resource_sweep && !Global.resource_move)) {
        data.clear();
        data.shrink_to_fit();
        data_state = texture_data_state::none;
    }
    return true;
}
