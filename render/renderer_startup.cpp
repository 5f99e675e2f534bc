/*
 * Brings the renderer up and takes it down again. initialize() first checks the driver and lowers
 * the settings in Global to what it can do, then sets the fixed OpenGL state, loads textures and
 * programs, and creates uniform buffers and framebuffers from the adjusted settings. A step that
 * cannot go on logs the reason and gives false, which ends the start. Objects made up to then stay
 * in the members, where release_gl_objects() frees them, and that needs the same context to be
 * current.
 */
#include "render/renderer.h"

#include "foundation/config.h"
#include "foundation/log.h"
#include "render/gl_objects.h"
#include "render/gl_shader.h"
#include "render/postfx.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// glGetString gives null when it fails, for instance without a current context, and a string must
// not be built from null. The log then shows an empty value.
std::string gl_text(GLenum name) {
    const auto *text = reinterpret_cast<const char *>(glGetString(name));
    return text != nullptr ? text : "";
}

// Empties OpenGL's error flags, so that a following glGetError speaks only of calls made after
// this one.
void clear_gl_errors() {
    // Bounded: a lost context can report errors for ever.
    for (int i = 0; i < 64 && glGetError() != GL_NO_ERROR; ++i) {
    }
}

std::string hex(unsigned value) {
    // Two characters of prefix, up to eight digits for a 32-bit value and the closing zero make
    // 11, so 16 is enough. Short values are padded: 26 becomes 0x001A.
    char text[16];
    std::snprintf(text, sizeof(text), "0x%04X", value);
    return text;
}

// Logs the target and the driver's status when the framebuffer cannot be drawn into.
bool complete(gl::framebuffer_object &framebuffer, const char *target) {
    // The framebuffer stays bound afterwards, whatever the answer; initialize() goes back to the
    // window's framebuffer once all targets exist.
    framebuffer.bind();
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status == GL_FRAMEBUFFER_COMPLETE) {
        return true;
    }
    write_error_log(std::string("framebuffer \"") + target + "\" is incomplete, status " + hex(status));
    return false;
}

// Finds the four-channel format to try when a three-channel one is refused, because drivers need
// not render to the latter. A format without such a partner comes back unchanged, and callers read
// that as having nothing else to try. The packed 11-11-10 format widens to half floats, so values
// above one survive.
GLenum four_channel_form(GLenum format) {
    switch (format) {
    case GL_RGB8:
        return GL_RGBA8;
    case GL_RGB16F:
    case GL_R11F_G11F_B10F:
        return GL_RGBA16F;
    case GL_RGB32F:
        return GL_RGBA32F;
    default:
        return format;
    }
}

// Knows just the three formats that four_channel_form() can produce, which is what colour_layout()
// has to tell apart from the three-channel ones.
bool is_four_channel(GLenum format) {
    return format == GL_RGBA8 || format == GL_RGBA16F || format == GL_RGBA32F;
}

// Pixel layout and type that both dialects accept beside the internal format,
// for storage made without data.
GLenum colour_layout(GLenum format) { return is_four_channel(format) ? GL_RGBA : GL_RGB; }
// Everything except the two 8-bit formats counts as float, so a format added to the settings later
// would need a case here if it is neither.
GLenum colour_type(GLenum format) { return format == GL_RGB8 || format == GL_RGBA8 ? GL_UNSIGNED_BYTE : GL_FLOAT; }

// Whether a small renderbuffer with these samples and a texture of the format
// both complete a framebuffer. Errors of an unknown format are swallowed.
bool renderable(GLenum format, GLenum layout, int samples) {
    clear_gl_errors();
    bool good = true;
    {
        gl::framebuffer_object probe;
        gl::renderbuffer_object buffer;
        buffer.alloc(format, 4, 4, samples);
        probe.attach(buffer, GL_COLOR_ATTACHMENT0);
        good = probe.is_complete();
    }
    if (good) {
        gl::framebuffer_object probe;
        texture_object texture;
        texture.make_render_target(format, layout, 4, 4, 1);
        probe.attach(texture, GL_COLOR_ATTACHMENT0);
        good = probe.is_complete();
        // A texture record does not delete its OpenGL texture when it goes out of scope, so it is
        // released by hand.
        texture.release();
    }
    gl::framebuffer_object::unbind();
    gl::renderbuffer_object::bind(0);
    // The failed attempts may have raised errors, which would otherwise turn up in the next
    // unrelated check.
    clear_gl_errors();
    return good;
}

// Makes a single-sampled texture to draw into. The pointer owns the record only: release() has to
// be called before it is dropped, so a new target made here must also join the list in
// release_gl_objects().
std::unique_ptr<texture_object> render_target(GLenum internal_format, GLenum format, int width, int height) {
    auto texture = std::make_unique<texture_object>();
    texture->make_render_target(internal_format, format, width, height, 1);
    return texture;
}

} // namespace

// Needs the context that made the objects; the program itself ends without
// running it, and tests reset the renderer while their context is current.
scene_renderer::~scene_renderer() { release_gl_objects(); }

// Frees the objects and returns the members to their starting values. Calling it again does no
// harm, since released pointers are null and the timer query is zeroed.
void scene_renderer::release_gl_objects() {
    // Render targets are records: their GL objects go by hand, while the
    // context still exists (the program itself ends without running this).
    for (std::unique_ptr<texture_object> *texture :
         {&targets_.motionblur_colour, &targets_.motionblur_velocity, &targets_.resolve_colour, &targets_.shadow_depth,
          &targets_.cabshadow_depth, &targets_.pick_colour, &targets_.depth_pointer_texture}) {
        if (*texture) {
            (*texture)->release();
        }
    }
    // This drops framebuffers, renderbuffers and readback buffers through their owning pointers.
    // The texture records go with them, which is why their textures had to be released in the loop
    // before.
    targets_ = render_targets{};
    scene_ubo_.reset();
    model_ubo_.reset();
    light_ubo_.reset();
    for (std::unique_ptr<gl::program> *program :
         {&traction_program_, &freespot_program_, &shadow_program_, &alpha_shadow_program_, &pick_program_,
          &billboard_program_, &celestial_program_, &depth_pointer_program_}) {
        program->reset();
    }
    empty_vao_.reset();
    material_programs_.clear();
    vertex_shader_.reset();
    lamp_slots_.clear();
    invalid_material_ = 0;
    glare_texture_ = sun_texture_ = moon_texture_ = -1;
    billboard_quad_ = {};
    // Zero is never the name of a query object, so it marks that none was made.
    if (gpu_timer_query_ != 0) {
        glDeleteQueries(1, &gpu_timer_query_);
        gpu_timer_query_ = 0;
    }
    gpu_time_ns_ = 0;
    env_refresh_.reset();
    // The scene the lists point into goes with the objects.
    visible_sections_.clear();
    visible_cells_.clear();
    pick_controls_.clear();
    pick_nodes_.clear();
    // These point at single items of the same scene as the lists and would dangle once the scene
    // is gone.
    picked_control_ = nullptr;
    picked_node_ = nullptr;
    control_pick_requests_.clear();
    node_pick_requests_.clear();
    cursor_position_ = glm::dvec3(0.0);
    cursor_on_surface_ = false;
    fog_range_m_ = 2000.0f;
    fog_density_ = 0.0f;
}

// Logs what the driver offers, fills extensions_ and adjusts Global to fit. A missing optional
// feature is logged and worked around; only the wrong kind of OpenGL or too old a version gives
// false.
bool scene_renderer::check_gl_capabilities() {
    write_log("Velmora OpenGL Renderer");
    write_log("Renderer: " + gl_text(GL_RENDERER));
    write_log("Vendor: " + gl_text(GL_VENDOR));
    write_log("GL version: " + gl_text(GL_VERSION));
    write_log("--------");
    write_log("Supported extensions:");
    // Starting from 0 means that a failed query lists nothing. Core contexts no longer give the
    // extensions as one string, so they are fetched one by one.
    GLint extension_count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &extension_count);
    for (GLint i = 0; i < extension_count; ++i) {
        const auto *name = reinterpret_cast<const char *>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
        if (name != nullptr) {
            write_log(name);
        }
    }
    write_log("--------");

    // epoxy packs the version as ten times the major number plus the minor one: 3.3 reads as 33.
    const int version = epoxy_gl_version();
    // Reset first, so flags the chosen branch does not set stay at their defaults and nothing
    // remains from an earlier start.
    extensions_ = gl_extensions{};
    if (Global.use_gles) {
        if (epoxy_is_desktop_gl() || version < 30) {
            write_error_log("requires OpenGL ES >= 3.0!");
            return false;
        }
        // OpenGL ES has sRGB textures in its core since 3.0, the least version accepted here, so
        // no extension has to be asked for.
        extensions_.srgb_textures = true;
        extensions_.anisotropic_filtering = epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic");
        extensions_.clip_control = epoxy_has_gl_extension("GL_EXT_clip_control");
        if (extensions_.anisotropic_filtering) {
            write_log("EXT_texture_filter_anisotropic supported!");
        }
        if (extensions_.clip_control) {
            write_log("EXT_clip_control supported!");
        }
    } else {
        if (!epoxy_is_desktop_gl() || version < 33) {
            write_error_log("requires OpenGL >= 3.3!");
            return false;
        }
        // sRGB textures are core since OpenGL 2.1.
        extensions_.srgb_textures = version >= 21 || epoxy_has_gl_extension("GL_EXT_texture_sRGB");
        extensions_.s3tc = epoxy_has_gl_extension("GL_EXT_texture_compression_s3tc");
        if (!extensions_.srgb_textures) {
            write_error_log("EXT_texture_sRGB not supported!");
        }
        if (!extensions_.s3tc) {
            write_error_log("EXT_texture_compression_s3tc not supported!");
        }
        extensions_.anisotropic_filtering = epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic");
        extensions_.multi_bind = epoxy_has_gl_extension("GL_ARB_multi_bind");
        extensions_.direct_state_access = epoxy_has_gl_extension("GL_ARB_direct_state_access");
        extensions_.clip_control = epoxy_has_gl_extension("GL_ARB_clip_control");
        const std::pair<bool, const char *> present[] = {
            {extensions_.anisotropic_filtering, "ARB_texture_filter_anisotropic supported!"},
            {extensions_.multi_bind, "ARB_multi_bind supported!"},
            {extensions_.direct_state_access, "ARB_direct_state_access supported!"},
            {extensions_.clip_control, "ARB_clip_control supported!"},
        };
        for (const auto &[supported, line] : present) {
            if (supported) {
                write_log(line);
            }
        }
    }
    // Asked for in both dialects, after the branches that differ. The texture code then detects
    // its own features, before the first texture is made.
    extensions_.string_marker = epoxy_has_gl_extension("GL_GREMEDY_string_marker");
    texture_object::detect_gl_features();

    clear_gl_errors();
    // Core contexts may refuse widths above 1 with an error. The width is simply tried, with the
    // error flags emptied before so that the answer belongs to this call, and set back to 1
    // afterwards.
    glLineWidth(2.0f);
    wide_lines_ = glGetError() == GL_NO_ERROR;
    write_log(wide_lines_ ? "wide lines supported!" : "warning: wide lines not supported");
    glLineWidth(1.0f);
    clear_gl_errors();
    write_log("--------");

    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &extensions_.max_texture_size);
    glGetIntegerv(GL_MAX_SAMPLES, &extensions_.max_samples);
    // Guards against a query that gave 0, which would turn the cap itself into 0.
    const int max_size = std::max(extensions_.max_texture_size, 1);
    // The setting can only go down: 8192 asked with a driver limit of 4096 gives 4096, and 2048
    // asked stays 2048.
    Global.max_texture_size_px = std::min(Global.max_texture_size_px, max_size);
    write_log("texture sizes capped at " + std::to_string(Global.max_texture_size_px) + "px");
    // The comparison is made unsigned because the setting is, and the result cannot exceed
    // max_size, so the cast back to int loses nothing.
    shadow_map_size_px_ = static_cast<int>(std::min<unsigned>(Global.shadow_map_size_px, static_cast<unsigned>(max_size)));
    // A zero-sized shadow map could never be complete.
    shadow_map_size_px_ = std::max(shadow_map_size_px_, 1);
    write_log("shadows map size capped at " + std::to_string(shadow_map_size_px_) + "px");

    // initialize() turns this into the length of lamp_slots_, where a negative number would become
    // an enormous size.
    Global.dynamic_lights = std::clamp(Global.dynamic_lights, 0, 8);

    // The shift below must stay inside an int.
    Global.multisampling = std::clamp(Global.multisampling, 0, 30);
    const int max_samples = std::max(extensions_.max_samples, 1);
    if ((1 << Global.multisampling) > max_samples) {
        const int asked = 1 << Global.multisampling;
        // The setting is an exponent: 0 is one sample, 3 is eight. With 3 asked and a driver limit
        // of 4 samples, 8 is too many and one step down gives 2, that is 4 samples. The loop ends
        // at 0 at the latest, as one sample is within the limit.
        while (Global.multisampling > 0 && (1 << Global.multisampling) > max_samples) {
            --Global.multisampling;
        }
        write_log("multisampling x" + std::to_string(asked) + " is more than the driver takes, lowered to x" +
                  std::to_string(1 << Global.multisampling));
    }
    if (Global.multisampling != 0) {
        write_log("using multisampling x" + std::to_string(1 << Global.multisampling));
    }

    // Only -1 is documented, but no size below one pixel can be drawn into either.
    if (Global.framebuffer_width < 1) {
        Global.framebuffer_width = std::max(Global.window_width, 1);
    }
    if (Global.framebuffer_height < 1) {
        Global.framebuffer_height = std::max(Global.window_height, 1);
    }
    write_log("rendering at " + std::to_string(Global.framebuffer_width) + "x" +
              std::to_string(Global.framebuffer_height));

    // Without the pipeline the picture goes straight to the window and no target uses the colour
    // or motion format, so there is nothing to try.
    if (!Global.skip_pipeline) {
        const int samples = 1 << Global.multisampling;
        const auto wanted = static_cast<GLenum>(Global.colour_format);
        GLenum format = wanted;
        if (!renderable(format, colour_layout(format), samples)) {
            format = four_channel_form(wanted);
            // The fallback runs in steps: the wanted format, its four-channel form, and at last
            // GL_RGBA8, which is taken without a trial. A refused GL_RGB16F thus becomes
            // GL_RGBA16F first.
            if (format == wanted || !renderable(format, colour_layout(format), samples)) {
                format = GL_RGBA8;
            }
            write_log("colour format " + hex(wanted) + " cannot be rendered to, " + hex(format) + " used");
            // Written back, because the target functions and the shaders' common text read the
            // format from Global and have to agree with what is created.
            Global.colour_format = static_cast<int>(format);
        }
        if (Global.motion_blur_enabled &&
            !renderable(static_cast<GLenum>(Global.motion_blur_format), GL_RG, samples)) {
            write_log("motion format " + hex(static_cast<unsigned>(Global.motion_blur_format)) +
                      " cannot be rendered to, motion blur switched off");
            // Motion blur can be missed, so a refused format switches it off and the start goes
            // on.
            Global.motion_blur_enabled = false;
        }
    }
    return true;
}

// The steps run in this order because the shaders' common text reads the
// settings that the capability check adjusts, and the material "invalid" needs
// the programs' common text and the vertex shader.
bool scene_renderer::initialize(GLFWwindow *window) {
    if (!check_gl_capabilities()) {
        return false;
    }
    write_log("preparing renderer..");
    window_ = window;

    // Rows are packed without padding. By default they are padded to 4 bytes, and a row of
    // three-byte pixels whose width is not a multiple of four would then be read or written askew.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glClearColor(0.2f, 0.4f, 0.333f, 1.0f);
    glFrontFace(GL_CCW);
    glEnable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Depth runs reversed: the far end is 0 and nearer is larger. Hence the clear to 0 and the
    // greater-or-equal test below, which belong together; changing one alone would make everything
    // vanish. OpenGL ES has only the float form of the clear call.
    if (Global.use_gles) {
        glClearDepthf(0.0f);
    } else {
        glClearDepth(0.0);
    }
    glDepthFunc(GL_GEQUAL);
    // With the zero-to-one range the reversed depth keeps its float precision.
    if (extensions_.clip_control) {
        if (Global.use_gles) {
            glClipControlEXT(GL_LOWER_LEFT_EXT, GL_ZERO_TO_ONE_EXT);
        } else {
            glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
        }
    }
    // On the desktop a shader's point size is ignored unless this is enabled. OpenGL ES takes it
    // from the shader without a switch.
    if (!Global.use_gles) {
        glEnable(GL_PROGRAM_POINT_SIZE);
    }
    gl::build_glsl_common();

    // Only the colour is fixed here; the alpha from the settings is kept.
    Global.sun_light.diffuse = glm::vec4(1.0f, 0.94902f, 0.905882f, Global.sun_light.diffuse.a);
    // One slot for each dynamic light, using the number the capability check has limited to 0 to
    // 8.
    lamp_slots_.assign(static_cast<std::size_t>(Global.dynamic_lights), render_light{});

    write_log("Loading common gfx data...");
    glare_texture_ = texture_by_name("fx/lightglare", true, GL_SRGB_ALPHA);
    sun_texture_ = texture_by_name("fx/sun", true, GL_SRGB_ALPHA);
    moon_texture_ = texture_by_name("fx/moon", true, GL_SRGB_ALPHA);
    write_log("...gfx data pre-loading done");

    const auto corner = [](float x, float y, float u, float v) {
        gfx::bank_vertex vertex;
        vertex.position = glm::vec3(x, y, 0.0f);
        vertex.normal = glm::vec3(0.0f);
        vertex.texture = glm::vec2(u, v);
        return vertex;
    };
    // Strip order is top left, top right, bottom left, bottom right as seen from plus z, which
    // winds clockwise. With counter-clockwise front faces the quad therefore faces minus z, and
    // seen from there u runs from 0 on the left to 1 on the right.
    billboard_quad_ = add_geometry({corner(-1.25f, 1.25f, 1.0f, 1.0f), corner(1.25f, 1.25f, 0.0f, 1.0f),
                                    corner(-1.25f, -1.25f, 1.0f, 0.0f), corner(1.25f, -1.25f, 0.0f, 0.0f)},
                                   new_geometry_bank(), gfx::primitive::triangle_strip);

    // A shader that does not compile or link throws, and one handler turns that into a log line
    // and a failed start, whichever of the programs it was.
    try {
        empty_vao_ = std::make_unique<gl::vao>();
        vertex_shader_ = std::make_unique<gl::shader>("vertex.vert");
        traction_program_ = make_program("traction.vert", "traction.frag");
        freespot_program_ = make_program("freespot.vert", "freespot.frag");
        shadow_program_ = make_program("simpleuv.vert", "shadowmap.frag");
        alpha_shadow_program_ = make_program("simpleuv.vert", "alphashadowmap.frag");
        pick_program_ = make_program("vertexonly.vert", "pick.frag");
        billboard_program_ = make_program("simpleuv.vert", "billboard.frag");
        celestial_program_ = make_program("celestial.vert", "celestial.frag");
        if (Global.use_gles) {
            // Only OpenGL ES copies depth through a shader; create_depth_pointer_targets() makes
            // the matching targets.
            depth_pointer_program_ = make_program("quad.vert", "gles_depthpointer.frag");
        }
        invalid_material_ = material_by_name("invalid", true);
    } catch (const gl::shader_exception &error) {
        write_error_log(std::string("invalid shader: ") + error.what());
        return false;
    }
    gl::program::bind(nullptr);

    if (!create_uniform_buffers()) {
        return false;
    }
    // The target functions take size and sample count from here and not from Global, so these
    // lines must run before them.
    targets_.samples = 1 << Global.multisampling;
    targets_.width = Global.framebuffer_width;
    targets_.height = Global.framebuffer_height;
    targets_.colour_format = static_cast<std::uint32_t>(Global.colour_format);
    // OpenGL ES has no such switch, its multisampling being on whenever the target has samples.
    if (!Global.use_gles && targets_.samples > 1) {
        glEnable(GL_MULTISAMPLE);
    }
    if (!Global.skip_pipeline && !create_pipeline_targets()) {
        return false;
    }
    if (Global.shadow_maps_enabled && !create_shadow_targets()) {
        return false;
    }
    // Picking is needed with every set of options, so these targets are made without a condition
    // and a failure ends the start.
    if (!create_pick_targets()) {
        return false;
    }
    if (Global.env_maps_enabled) {
        create_environment_targets();
    }
    targets_.pick_control_readback = std::make_unique<gl::pbo>();
    targets_.pick_node_readback = std::make_unique<gl::pbo>();
    targets_.depth_readback = std::make_unique<gl::pbo>();
    if (!create_depth_pointer_targets()) {
        return false;
    }
    // The functions above leave their last framebuffer and renderbuffer bound. Going back to the
    // window here keeps later drawing out of them.
    gl::framebuffer_object::unbind();
    gl::renderbuffer_object::bind(0);
    write_log("picking objects created");
    write_log("renderer initialization finished!");
    return true;
}

bool scene_renderer::create_uniform_buffers() {
    scene_block_ = gl::scene_block{};
    model_block_ = gl::model_block{};
    light_block_ = gl::light_block{};
    // Zeroed whole: the blocks' defaults are for code that fills them field by field.
    std::memset(static_cast<void *>(&scene_block_), 0, sizeof(scene_block_));
    std::memset(static_cast<void *>(&model_block_), 0, sizeof(model_block_));
    std::memset(static_cast<void *>(&light_block_), 0, sizeof(light_block_));
    scene_ubo_ = std::make_unique<gl::ubo>(sizeof(scene_block_), 0, GL_DYNAMIC_DRAW);
    // The numbers 0, 1 and 2 are the binding points of the scene, model and light blocks. The
    // model block is marked as streamed because it changes from draw to draw, the other two far
    // less often.
    model_ubo_ = std::make_unique<gl::ubo>(sizeof(model_block_), 1, GL_STREAM_DRAW);
    light_ubo_ = std::make_unique<gl::ubo>(sizeof(light_block_), 2, GL_DYNAMIC_DRAW);
    // Uploading the zeroed blocks gives the buffers defined contents before the first frame fills
    // them.
    scene_ubo_->update(&scene_block_, 0, sizeof(scene_block_));
    model_ubo_->update(&model_block_, 0, sizeof(model_block_));
    light_ubo_->update(&light_block_, 0, sizeof(light_block_));
    return true;
}

// Makes the offscreen targets: a main framebuffer with the asked number of samples and
// single-sampled textures that the later steps can read.
bool scene_renderer::create_pipeline_targets() {
    const int width = targets_.width;
    const int height = targets_.height;
    const auto colour = static_cast<GLenum>(Global.colour_format);
    const auto depth = static_cast<GLenum>(Global.depth_format);
    const auto motion = static_cast<GLenum>(Global.motion_blur_format);
    targets_.main_framebuffer = std::make_unique<gl::framebuffer_object>();
    targets_.main_colour = std::make_unique<gl::renderbuffer_object>();
    targets_.main_colour->alloc(colour, width, height, targets_.samples);
    targets_.main_framebuffer->attach(*targets_.main_colour, GL_COLOR_ATTACHMENT0);
    targets_.main_depth = std::make_unique<gl::renderbuffer_object>();
    // All attachments of the main framebuffer must have the same number of samples, or it is
    // incomplete. Colour, depth and motion therefore use the one stored value.
    targets_.main_depth->alloc(depth, width, height, targets_.samples);
    targets_.main_framebuffer->attach(*targets_.main_depth, GL_DEPTH_ATTACHMENT);
    if (Global.motion_blur_enabled) {
        targets_.main_motion = std::make_unique<gl::renderbuffer_object>();
        targets_.main_motion->alloc(motion, width, height, targets_.samples);
        targets_.main_framebuffer->attach(*targets_.main_motion, GL_COLOR_ATTACHMENT1);

        targets_.motionblur_framebuffer = std::make_unique<gl::framebuffer_object>();
        targets_.motionblur_colour = render_target(colour, colour_layout(colour), width, height);
        targets_.motionblur_velocity = render_target(motion, GL_RG, width, height);
        targets_.motionblur_framebuffer->attach(*targets_.motionblur_colour, GL_COLOR_ATTACHMENT0);
        targets_.motionblur_framebuffer->attach(*targets_.motionblur_velocity, GL_COLOR_ATTACHMENT1);
        // By default only the first colour attachment receives output; this opens the second for
        // the velocity as well.
        targets_.motionblur_framebuffer->setup_drawing(2);
        if (!complete(*targets_.motionblur_framebuffer, "motion blur")) {
            return false;
        }
        targets_.motionblur = std::make_unique<gl::postfx>("motionblur");
        write_log("motion blur enabled");
    }
    // Checked only after the optional motion attachment has been added, so the check covers the
    // framebuffer in its final form.
    if (!complete(*targets_.main_framebuffer, "main")) {
        return false;
    }
    targets_.resolve_framebuffer = std::make_unique<gl::framebuffer_object>();
    targets_.resolve_colour = render_target(colour, colour_layout(colour), width, height);
    targets_.resolve_framebuffer->attach(*targets_.resolve_colour, GL_COLOR_ATTACHMENT0);
    if (!complete(*targets_.resolve_framebuffer, "resolve")) {
        return false;
    }
    try {
        targets_.tonemapping = std::make_unique<gl::postfx>("tonemapping");
    } catch (const gl::shader_exception &error) {
        write_error_log(std::string("invalid shader: ") + error.what());
        return false;
    }
    return true;
}

// Makes two depth-only framebuffers of equal size, one for the scene and one for the cab. They are
// textures because the shaders read the depth back.
bool scene_renderer::create_shadow_targets() {
    const auto depth = static_cast<GLenum>(Global.depth_format);
    const int size = shadow_map_size_px_;
    targets_.shadow_framebuffer = std::make_unique<gl::framebuffer_object>();
    targets_.shadow_depth = render_target(depth, GL_DEPTH_COMPONENT, size, size);
    targets_.shadow_framebuffer->attach(*targets_.shadow_depth, GL_DEPTH_ATTACHMENT);
    if (!complete(*targets_.shadow_framebuffer, "shadow")) {
        return false;
    }
    targets_.cabshadow_framebuffer = std::make_unique<gl::framebuffer_object>();
    targets_.cabshadow_depth = render_target(depth, GL_DEPTH_COMPONENT, size, size);
    targets_.cabshadow_framebuffer->attach(*targets_.cabshadow_depth, GL_DEPTH_ATTACHMENT);
    if (!complete(*targets_.cabshadow_framebuffer, "cab shadow")) {
        return false;
    }
    write_log("shadows enabled");
    return true;
}

// Makes the small target in which items are drawn in the colour of their number. It has one sample
// and an 8-bit format on purpose: averaging samples at an edge would mix two numbers into a third
// that belongs to another item.
bool scene_renderer::create_pick_targets() {
    constexpr int size = 1024;
    targets_.pick_framebuffer = std::make_unique<gl::framebuffer_object>();
    targets_.pick_colour = render_target(GL_RGB8, GL_RGB, size, size);
    targets_.pick_framebuffer->attach(*targets_.pick_colour, GL_COLOR_ATTACHMENT0);
    targets_.pick_depth = std::make_unique<gl::renderbuffer_object>();
    targets_.pick_depth->alloc(static_cast<GLenum>(Global.depth_format), size, size, 1);
    targets_.pick_framebuffer->attach(*targets_.pick_depth, GL_DEPTH_ATTACHMENT);
    return complete(*targets_.pick_framebuffer, "pick");
}

// Makes the cube map for reflections and a small black one, together with the framebuffer and
// depth buffer used for drawing into a face.
void scene_renderer::create_environment_targets() {
    constexpr int size = 1024;
    // GL ES makes no mipmaps of a three-channel float format, even one it draws into.
    const auto colour = Global.use_gles ? four_channel_form(static_cast<GLenum>(Global.colour_format))
                                        : static_cast<GLenum>(Global.colour_format);
    targets_.env_depth = std::make_unique<gl::renderbuffer_object>();
    targets_.env_depth->alloc(static_cast<GLenum>(Global.depth_format), size, size, 1);
    targets_.env_cubemap = std::make_unique<gl::cubemap>();
    targets_.env_cubemap->alloc(static_cast<GLint>(colour), size, size, colour_layout(colour), colour_type(colour));
    targets_.black_cubemap = std::make_unique<gl::cubemap>();
    targets_.black_cubemap->alloc(static_cast<GLint>(colour), 16, 16, colour_layout(colour), colour_type(colour));
    // The cube map code binds on the active unit behind the texture record's back.
    texture_object::forget_bound_units();
    targets_.env_framebuffer = std::make_unique<gl::framebuffer_object>();
    // Replaces the clear colour set in initialize(), so that the faces really come out black.
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    for (int face = 0; face < 6; ++face) {
        targets_.env_framebuffer->attach(*targets_.black_cubemap, face, GL_COLOR_ATTACHMENT0);
        // Storage made without data has undefined contents, so each of the six faces is cleared
        // once through the framebuffer.
        targets_.env_framebuffer->clear(GL_COLOR_BUFFER_BIT);
    }
    // The black map's last face must not stay attached, or drawing into the framebuffer could
    // still reach it. The depth buffer, sized for the large map, is attached after the clearing.
    targets_.env_framebuffer->detach(GL_COLOR_ATTACHMENT0);
    targets_.env_framebuffer->attach(*targets_.env_depth, GL_DEPTH_ATTACHMENT);
    write_log("envmap enabled");
}

// Makes what is needed to read the depth at a point of the picture. The two dialects need
// different ways, and on the desktop without multisampling the depth can be read directly, so
// nothing is made.
bool scene_renderer::create_depth_pointer_targets() {
    if (!Global.use_gles) {
        if (Global.multisampling == 0) {
            return true;
        }
        targets_.depth_pointer_framebuffer = std::make_unique<gl::framebuffer_object>();
        targets_.depth_pointer_depth = std::make_unique<gl::renderbuffer_object>();
        // Pixels cannot be read from a multisampled framebuffer. One pixel is resolved into this 1
        // by 1 buffer first, which must have the same depth format as the source for the copy to
        // be allowed.
        targets_.depth_pointer_depth->alloc(static_cast<GLenum>(Global.depth_format), 1, 1, 1);
        targets_.depth_pointer_framebuffer->attach(*targets_.depth_pointer_depth, GL_DEPTH_ATTACHMENT);
        return complete(*targets_.depth_pointer_framebuffer, "depth pointer");
    }
    auto depth = static_cast<GLenum>(Global.depth_format);
    if (Global.skip_pipeline) {
        // The copy from the window's depth buffer needs the same format.
        gl::framebuffer_object::unbind();
        GLint component = 0;
        GLint bits = 0;
        glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH, GL_FRAMEBUFFER_ATTACHMENT_COMPONENT_TYPE,
                                              &component);
        glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH, GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE, &bits);
        // The float case is tested first because 32 bits alone would also match the integer format
        // further down. A size that fits none of the cases, such as 0, keeps the format from the
        // settings.
        if (component == GL_FLOAT && bits == 32) {
            depth = GL_DEPTH_COMPONENT32F;
        } else if (bits == 16) {
            depth = GL_DEPTH_COMPONENT16;
        } else if (bits == 24) {
            depth = GL_DEPTH_COMPONENT24;
        } else if (bits == 32) {
            depth = GL_DEPTH_COMPONENT32;
        }
    }
    targets_.depth_pointer_framebuffer = std::make_unique<gl::framebuffer_object>();
    targets_.depth_pointer_texture = render_target(depth, GL_DEPTH_COMPONENT, targets_.width, targets_.height);
    // Sampled as plain values, not compared as a shadow map is, and unfiltered:
    // GL ES filters no float depth, and an unfilterable texture reads as 0.
    targets_.depth_pointer_texture->bind_to_unit(0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_NONE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    texture_object::unbind_unit(0);
    targets_.depth_pointer_framebuffer->attach(*targets_.depth_pointer_texture, GL_DEPTH_ATTACHMENT);
    if (!complete(*targets_.depth_pointer_framebuffer, "depth pointer")) {
        return false;
    }
    targets_.depth_pointer_colour_framebuffer = std::make_unique<gl::framebuffer_object>();
    targets_.depth_pointer_colour = std::make_unique<gl::renderbuffer_object>();
    // OpenGL ES does not let depth be read back directly, so it needs a colour target that can be
    // read. This one holds a 16-bit unsigned integer per pixel.
    targets_.depth_pointer_colour->alloc(GL_R16UI, targets_.width, targets_.height, 1);
    targets_.depth_pointer_colour_framebuffer->attach(*targets_.depth_pointer_colour, GL_COLOR_ATTACHMENT0);
    return complete(*targets_.depth_pointer_colour_framebuffer, "depth pointer colour");
}
