#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Texture handle: an index into the texture cache's list; 0 is the null texture.
using texture_handle = int;

// GL enum values the record starts with; the GL headers stay out of this header,
// which scene and track code include.
inline constexpr std::uint32_t texture_target_2d = 0x0DE1;       // GL_TEXTURE_2D
inline constexpr std::uint32_t texture_unsigned_byte = 0x1401;   // GL_UNSIGNED_BYTE
inline constexpr std::uint32_t texture_no_gl_name = 0xFFFFFFFFu; // no GL object made yet
// Units with a binding record; binds to other units always reach the GL.
inline constexpr int texture_recorded_units = 10;
// Longest side any loader accepts before it allocates for the pixels: larger than
// any GL texture, so a picture it refuses could not have been drawn anyway.
inline constexpr std::int64_t texture_side_limit_px = 32768;

struct _object;
using PyObject = _object;

// How procedural textures reach the Python worker without the model code
// depending on the application, which fills it in at start-up. Unset: nothing
// is queued and the placeholder stays.
struct procedural_texture_link {
    void (*lock_python)() = nullptr;
    void (*unlock_python)() = nullptr;
    bool (*queue_python_task)(const std::string &renderer, PyObject *input, int target) = nullptr;
};

struct texture_data_state {
    static constexpr int none = 0;
    static constexpr int loading = 1;
    static constexpr int good = 2;
    static constexpr int failed = 3;
};

// What the GL driver offers the texture code; filled from the current context by
// texture_object::detect_gl_features. All false until then, which only costs
// extra GL calls (no direct state access) or plain filtering.
struct texture_gl_features {
    bool direct_state_access = false;   // GL_ARB_direct_state_access
    bool anisotropic_filtering = false; // GL_ARB_ or GL_EXT_texture_filter_anisotropic
    bool multisample_storage = false;   // glTexStorage2DMultisample (OpenGL ES 3.1 and up)
};

// One texture: a name located on disk (or a "make:" procedural name), its image
// data in memory while needed, and its GL object, made at the first bind.
// Copyable as a record; only the cache's entries own GL objects.
struct texture_object {
    std::uint32_t gl_name = texture_no_gl_name; // 0 after a failed load, for good
    bool has_alpha = false;                     // after a good load: components are GL_RGBA
    bool ready = false;                         // the GL object exists and holds the image
    std::string traits;                         // letters; 's' and 't' clamp that axis to the edge
    std::string name;                           // located path without extension, or the "make:" text
    std::string type;                           // extension the file was found with, or "make:"
    std::int32_t size_kb = 0;                   // image data bytes >> 10
    std::uint32_t format_hint = 0;              // wanted components (GL_SRGB_ALPHA ...); 0 = GL_SRGB_ALPHA
    std::uint32_t target = texture_target_2d;
    bool is_rendertarget = false;
    std::int32_t samples = 1;
    std::vector<std::uint8_t> data; // every mip level, largest first
    std::int32_t data_state = texture_data_state::none;
    int width = 0;  // pixels of the first level
    int height = 0; // pixels of the first level
    int levels = 0; // mip levels in the data
    std::uint32_t data_format = 0; // pixel layout of the data; for render targets the internal format
    std::uint32_t components = 0;  // channels of the image; for render targets the pixel format
    std::uint32_t data_type = texture_unsigned_byte;

    // Reads the image from name + type with the loader of the type.
    void load_data();
    // Units 0-9 go through the binding record, so a repeated bind issues no GL
    // call. A texture that cannot be made unbinds the unit and gives false.
    bool bind_to_unit(int unit);
    static void unbind_unit(int unit);
    // The next binds issue their GL calls again (another party changed bindings).
    static void forget_bound_units();
    // Deletes the GL object; with "gfx.resource.move" the image is kept in memory
    // first, so the next bind can make it again.
    void release();
    void set_format_hint(std::uint32_t hint) { format_hint = hint; }

    // The GL object, made from the data (or empty for a render target) on first use.
    bool create_gl_object();
    void make_render_target(std::uint32_t internal_format, std::uint32_t format, int width, int height,
                            int samples);
    void set_filtering() const;
    // Rearranges the data into a layout OpenGL ES takes for that internal format.
    void convert_for_gles(std::uint32_t internal_format);

    void load_dds();
    void load_tga();
    void load_png();
    void load_bmp();
    void load_tex();
    // Halves the image until it fits "maxtexturesize" or a side reaches 1.
    void downsample(std::uint32_t format);
    // Reverses the row order of a 4-byte-per-pixel image.
    void flip_rows();

    // The light-grey stand-in shown until a procedural texture's script has drawn.
    void make_placeholder();
    // Queues the script that draws a "make:" texture into its new GL object.
    void request_procedural();
    static procedural_texture_link python_link;

    // Reads the driver's offer from the current context (start-up, tests).
    static void detect_gl_features();
    static texture_gl_features gl_features;
};

// The 2 x 2 box filters used by texture_object::downsample, in place; each output
// channel is the sum of the four inputs each divided by 4 first.
void downsample_rgb(int width, int height, std::uint8_t *data);
void downsample_rgba(int width, int height, std::uint8_t *data);
