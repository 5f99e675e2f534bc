/*
 * Checks what textures become on a real driver, running each test once on desktop OpenGL and once
 * on OpenGL ES. Most tests write image files, have the cache load and bind them, which builds the
 * GL object on the first bind, and then ask the GL for formats, levels and parameters. Later tests
 * follow an entry through upload, dropping or keeping its pixels, release and rebuilding. The
 * record of which texture sits on which unit is shared by all texture objects, so code that binds
 * past it has to call forget_bound_units before relying on it.
 */
#include "tests/model/texture_test_support.h"

#include "model/texture_cache.h"
#include "tests/support/gl_test_support.h"

#include <epoxy/gl.h>
#include <GLFW/glfw3.h>

#include <memory>

namespace vk38::test {
namespace {

// A real Mesa context, desktop OpenGL 3.3 core or (parameter true) OpenGL ES 3
// through EGL, with "gfx.usegles" to match.
class TextureGl : public TextureTest, public testing::WithParamInterface<bool> {
protected:
    // Detection runs after the window exists because it asks the current context, and the unit
    // record is cleared because it may still name textures of the previous test's context.
    void SetUp() override {
        TextureTest::SetUp();
        VK38_REQUIRE_DISPLAY();
        ASSERT_EQ(glfwInit(), GLFW_TRUE);
        window = std::make_unique<gl_window>(64, 64, GetParam());
        ASSERT_NE(window->get(), nullptr) << "no context on display " << ensure_display();
        Global.use_gles = GetParam();
        texture_object::detect_gl_features();
        texture_object::forget_bound_units();
        cache = std::make_unique<texture_cache>();
    }
    // GoogleTest calls this even when SetUp stopped early, so cache and window may still be null;
    // resetting them and terminating an uninitialised GLFW then do nothing.
    void TearDown() override {
        // The GL objects go while their context lives.
        cache.reset();
        window.reset();
        glfwTerminate();
        texture_object::gl_features = {};
        TextureTest::TearDown();
    }
    bool gles() const { return GetParam(); }

    // Loads the texture and binds it to unit 0, so its GL object exists on return. A failed lookup
    // is recorded without stopping, and the caller then gets the null texture, which is still a
    // valid reference.
    texture_object &bound(const std::string &name) {
        const texture_handle handle = cache->find_or_create(name, true, GL_SRGB_ALPHA);
        EXPECT_NE(handle, 0) << name;
        cache->bind_to_unit(0, handle);
        return cache->entry(handle);
    }
    // Binds directly on the active unit, past the unit record, and needs a texture whose GL object
    // exists. The -1 stays if the query fails, so an error can't pass for a real value such as 0.
    static GLint level_value(const texture_object &texture, int level, GLenum what) {
        glBindTexture(texture.target, texture.gl_name);
        GLint value = -1;
        glGetTexLevelParameteriv(texture.target, level, what, &value);
        return value;
    }
    static GLint parameter(const texture_object &texture, GLenum what) {
        glBindTexture(texture.target, texture.gl_name);
        GLint value = -1;
        glGetTexParameteriv(texture.target, what, &value);
        return value;
    }
    // Levels the GL object holds, up to the highest level it may sample.
    static int level_count(const texture_object &texture) {
        const GLint highest = parameter(texture, GL_TEXTURE_MAX_LEVEL);
        int count = 0;
        // A level never defined has width 0. GL_TEXTURE_MAX_LEVEL is 1000 until it is set, so the
        // cap of 16 bounds the walk; a 64 x 64 texture with a full chain stops at 7.
        while (count <= highest && count < 16 && level_value(texture, count, GL_TEXTURE_WIDTH) > 0) {
            ++count;
        }
        return count;
    }

    // Declared before cache, so that plain destruction also drops the textures before their
    // context.
    std::unique_ptr<gl_window> window;
    std::unique_ptr<texture_cache> cache;
};

INSTANTIATE_TEST_SUITE_P(Dialects, TextureGl, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool> &info) { return info.param ? "gles" : "desktop"; });

std::vector<std::uint32_t> opaque_pixels(int count) { return std::vector<std::uint32_t>(static_cast<std::size_t>(count), 0xFF336699u); }

TEST_P(TextureGl, InternalFormatsFollowTheComponentsAndTheHint) {
    // Otherwise the desktop driver would be asked to compress the TGA images and the exact formats
    // below would not come out.
    Global.compress_textures = false;
    write_file("alpha.tga", tga_file(32, 4, 4, opaque_pixels(16), false, false));
    write_file("plain.tga", tga_file(24, 4, 4, opaque_pixels(16), false, false));
    write_file("dxt1.dds", dds_file("DXT1", 8, 8, 1));
    write_file("dxt5.dds", dds_file("DXT5", 8, 8, 4));
    // A cache per case, as the hints differ; all live to the end of the test, and
    // the compressed cases come first. Compressed textures made or deleted after
    // Mesa's OpenGL ES driver generated mipmaps make LeakSanitizer's scan at exit
    // crash now and then (the test itself passes).
    std::vector<std::unique_ptr<texture_cache>> caches;
    struct format_case {
        const char *name;
        GLenum hint;
        GLenum desktop;
        GLenum es;
    };
    // The hint picks between sRGB and linear and may reduce the channels: GL_RG on a three-channel
    // image gives GL_RG8. The plain image under the sRGB hint is the one case where the dialects
    // differ, since OpenGL ES gets its pixels as RGBA and stores an alpha channel.
    for (const format_case &c : {
             format_case{"dxt1", GL_SRGB_ALPHA, GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT1_EXT,
                         GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT1_EXT},
             format_case{"dxt5", GL_RGBA, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT},
             format_case{"alpha", GL_SRGB_ALPHA, GL_SRGB8_ALPHA8, GL_SRGB8_ALPHA8},
             format_case{"plain", GL_SRGB_ALPHA, GL_SRGB8, GL_SRGB8_ALPHA8},
             format_case{"alpha:x", GL_RGBA, GL_RGBA8, GL_RGBA8},
             format_case{"plain:y", GL_RG, GL_RG8, GL_RG8},
             format_case{"alpha:z", GL_RGB, GL_RGB8, GL_RGB8},
         }) {
        texture_cache &local = *caches.emplace_back(std::make_unique<texture_cache>());
        const texture_handle handle = local.find_or_create(c.name, true, c.hint);
        texture_object &texture = local.entry(handle);
        ASSERT_TRUE(texture.bind_to_unit(0)) << c.name;
        EXPECT_EQ(level_value(texture, 0, GL_TEXTURE_INTERNAL_FORMAT), static_cast<GLint>(gles() ? c.es : c.desktop))
            << c.name;
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << c.name;
    }
}

TEST_P(TextureGl, CompressTexAsksTheDesktopDriverToCompress) {
    write_file("alpha.tga", tga_file(32, 8, 8, opaque_pixels(64), false, false));
    const texture_object &texture = bound("alpha");
    EXPECT_EQ(level_value(texture, 0, GL_TEXTURE_COMPRESSED), gles() ? 0 : 1)
        << "OpenGL ES has no generic compressed formats";
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_P(TextureGl, RgbImagesGoUpToOpenGlEsAsRgbaWithOpaqueAlpha) {
    // 24-bit files store no alpha, so the zero top byte is lost and the loader fills in 255.
    write_file("plain.tga", tga_file(24, 2, 1, {0x00112233u, 0x00445566u}, false, false));
    const texture_object &texture = bound("plain");
    ASSERT_TRUE(texture.ready);
    EXPECT_EQ(texture.data_state, texture_data_state::good) << "kept for the sweep";
    // Core OpenGL ES can't upload GL_BGRA, so the red and blue bytes are swapped in the kept data:
    // 33 22 11 becomes 11 22 33.
    if (gles()) {
        EXPECT_EQ(texture.data_format, static_cast<std::uint32_t>(GL_RGBA));
        EXPECT_EQ(texture.data, (std::vector<std::uint8_t>{0x11, 0x22, 0x33, 255, 0x44, 0x55, 0x66, 255}));
    } else {
        EXPECT_EQ(texture.data_format, static_cast<std::uint32_t>(GL_BGRA));
        EXPECT_EQ(texture.data, (std::vector<std::uint8_t>{0x33, 0x22, 0x11, 255, 0x66, 0x55, 0x44, 255}));
    }
}

TEST_P(TextureGl, CompressedChainsUploadTheirLevelsAndSingleImagesGetMipmaps) {
    write_file("chain.dds", dds_file("DXT1", 64, 64, 7));
    // Levels of 64, 32, 16 and 8 pixels. Under a mipmap filter the GL treats a chain that ends
    // early as incomplete unless the highest level is lowered to 3.
    write_file("part.dds", dds_file("DXT1", 64, 64, 4));
    write_file("single.dds", dds_file("DXT5", 64, 64, 1));
    // After the 128-byte header come 4096 bytes of 64 x 64, 1024 of 32 x 32 and only 10 of the 256
    // that 16 x 16 needs, so two levels remain.
    write_file("cut.dds", dds_file("DXT3", 64, 64, 7).substr(0, 128 + 4096 + 1024 + 10));
    write_file("flat.tga", tga_file(32, 64, 32, opaque_pixels(64 * 32), true, false));
    EXPECT_EQ(level_count(bound("chain")), 7);
    const texture_object &part = bound("part");
    EXPECT_EQ(level_count(part), 4);
    EXPECT_EQ(parameter(part, GL_TEXTURE_MAX_LEVEL), 3) << "a chain above 1 x 1 names its last level";
    // The desktop driver generates the chain from 64 down to 1; OpenGL ES does not allow
    // generating mipmaps for a compressed texture, so one level stays.
    EXPECT_EQ(level_count(bound("single")), gles() ? 1 : 7);
    const texture_object &cut = bound("cut");
    EXPECT_EQ(cut.levels, 2);
    EXPECT_EQ(level_count(cut), 2);
    EXPECT_EQ(level_count(bound("flat")), 7);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_P(TextureGl, TraitsClampTheirAxesToTheEdge) {
    // Three names for the same pixel, because an entry keeps the traits it was created with.
    write_file("sign.tex", tex_file("RGB ", 1, 1, "abc"));
    write_file("pole.tex", tex_file("RGB ", 1, 1, "abc"));
    write_file("wall.tex", tex_file("RGB ", 1, 1, "abc"));
    const texture_object &both = bound("sign:st");
    EXPECT_EQ(parameter(both, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
    EXPECT_EQ(parameter(both, GL_TEXTURE_WRAP_T), GL_CLAMP_TO_EDGE);
    const texture_object &s_only = bound("pole:s");
    EXPECT_EQ(parameter(s_only, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
    EXPECT_EQ(parameter(s_only, GL_TEXTURE_WRAP_T), GL_REPEAT);
    const texture_object &none = bound("wall");
    EXPECT_EQ(parameter(none, GL_TEXTURE_WRAP_S), GL_REPEAT);
    EXPECT_EQ(parameter(none, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);
    EXPECT_EQ(parameter(none, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
    GLfloat anisotropy = 0.0f;
    glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY, &anisotropy);
    EXPECT_EQ(anisotropy, 8.0f);
}

TEST_P(TextureGl, RenderTargetsGetTheirStorageAndSamplerState) {
    texture_object depth;
    depth.make_render_target(GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, 2048, 2048, 1);
    ASSERT_TRUE(depth.ready);
    EXPECT_EQ(depth.target, static_cast<std::uint32_t>(GL_TEXTURE_2D));
    EXPECT_EQ(level_value(depth, 0, GL_TEXTURE_INTERNAL_FORMAT), GL_DEPTH_COMPONENT24);
    EXPECT_EQ(parameter(depth, GL_TEXTURE_COMPARE_MODE), GL_COMPARE_REF_TO_TEXTURE);
    // OpenGL ES 3.0 has no border clamp, so the edge stands in for it there.
    EXPECT_EQ(parameter(depth, GL_TEXTURE_WRAP_S), gles() ? GL_CLAMP_TO_EDGE : GL_CLAMP_TO_BORDER);
    if (gles()) {
        // Immutable storage with a full chain: 2048 is 2 to the 11th, so there are 12 levels down
        // to 1 x 1.
        EXPECT_EQ(parameter(depth, GL_TEXTURE_IMMUTABLE_LEVELS), 12);
    } else {
        GLfloat border[4] = {1, 1, 1, 1};
        glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
        EXPECT_EQ(border[0] + border[1] + border[2] + border[3], 0.0f);
    }
    EXPECT_EQ(depth.data_state, texture_data_state::none);

    texture_object colour;
    colour.make_render_target(GL_RGBA8, GL_RGBA, 320, 200, 4);
    ASSERT_TRUE(colour.ready);
    EXPECT_EQ(colour.target, static_cast<std::uint32_t>(GL_TEXTURE_2D_MULTISAMPLE));
    EXPECT_EQ(level_value(colour, 0, GL_TEXTURE_SAMPLES), 4);
    EXPECT_EQ(level_value(colour, 0, GL_TEXTURE_WIDTH), 320);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "no sampler state on a multisample texture";
    // These two were made outside the cache, so the test deletes their names itself while the
    // context is current.
    for (texture_object *target : {&depth, &colour}) {
        glDeleteTextures(1, &target->gl_name);
    }
}

// Counts the binding calls that reach the GL, through libepoxy's entry points.
struct binding_call_counter {
    // Static because the replacements are plain function pointers and can't capture. One counter
    // may live at a time: a second would save the first one's wrappers as the originals and make
    // them call themselves.
    static inline int calls = 0;
    static inline PFNGLBINDTEXTUREPROC bind_texture = nullptr;
    static inline PFNGLACTIVETEXTUREPROC active_texture = nullptr;
    static inline PFNGLBINDTEXTUREUNITPROC bind_texture_unit = nullptr;

    binding_call_counter() {
        calls = 0;
        bind_texture = epoxy_glBindTexture;
        active_texture = epoxy_glActiveTexture;
        bind_texture_unit = epoxy_glBindTextureUnit;
        epoxy_glBindTexture = [](GLenum target, GLuint name) {
            ++calls;
            bind_texture(target, name);
        };
        epoxy_glActiveTexture = [](GLenum unit) {
            ++calls;
            active_texture(unit);
        };
        epoxy_glBindTextureUnit = [](GLuint unit, GLuint name) {
            ++calls;
            bind_texture_unit(unit, name);
        };
    }
    ~binding_call_counter() {
        epoxy_glBindTexture = bind_texture;
        epoxy_glActiveTexture = active_texture;
        epoxy_glBindTextureUnit = bind_texture_unit;
    }
};

GLuint bound_on_unit(int unit) {
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    GLint name = -1;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
    // The direct glActiveTexture call changed the active unit behind the unit record, so the
    // record is dropped and the next bind goes through to the GL.
    texture_object::forget_bound_units();
    return static_cast<GLuint>(name);
}

TEST_P(TextureGl, ARepeatedBindIssuesNoGlCall) {
    write_file("brick.tex", tex_file("RGB ", 1, 1, "abc"));
    const texture_handle brick = cache->find_or_create("brick", true, GL_SRGB_ALPHA);
    cache->bind_to_unit(3, brick);
    const GLuint name = cache->entry(brick).gl_name;
    {
        binding_call_counter counter;
        cache->bind_to_unit(3, brick);
        cache->bind_to_unit(3, brick);
        EXPECT_EQ(counter.calls, 0);
        texture_object::forget_bound_units();
        cache->bind_to_unit(3, brick);
        // Not an exact number, since a bind may be one glBindTextureUnit or a glActiveTexture and
        // glBindTexture pair.
        EXPECT_GE(counter.calls, 1) << "after forgetting, the bind reaches the GL";
        const int after_forget = counter.calls;
        // Handle 0 clears the unit and must clear its record too, or the next bind of brick would
        // pass for a repeat and leave the unit empty.
        cache->bind_to_unit(3, 0);
        EXPECT_GT(counter.calls, after_forget);
        const int after_unbind = counter.calls;
        cache->bind_to_unit(3, brick);
        EXPECT_GT(counter.calls, after_unbind) << "an unbound unit is bound again";
        const int bound_again = counter.calls;
        cache->bind_to_unit(3, brick);
        EXPECT_EQ(counter.calls, bound_again);
    }
    EXPECT_EQ(bound_on_unit(3), name);
}

TEST_P(TextureGl, AFailedBindUnbindsTheUnit) {
    write_file("good.tex", tex_file("RGB ", 1, 1, "abc"));
    write_file("bad.tex", "RGBA");
    const texture_handle good = cache->find_or_create("good", true, GL_SRGB_ALPHA);
    const texture_handle bad = cache->find_or_create("bad", true, GL_SRGB_ALPHA);
    // The unit first holds a working texture, so the failed bind has something to remove; left in
    // place, it would be drawn instead of the bad one.
    cache->bind_to_unit(2, good);
    ASSERT_NE(bound_on_unit(2), 0u);
    EXPECT_FALSE(cache->entry(bad).bind_to_unit(2));
    EXPECT_EQ(bound_on_unit(2), 0u);
}

TEST_P(TextureGl, DataIsKeptAfterTheUploadOnlyForTheSweep) {
    write_file("kept.tex", tex_file("RGB ", 1, 1, "abc"));
    write_file("freed.tex", tex_file("RGB ", 1, 1, "abc"));
    write_file("moved.tex", tex_file("RGB ", 1, 1, "abc"));
    EXPECT_EQ(bound("kept").data_state, texture_data_state::good);
    // With the sweep off no texture is released for being idle, so the pixels aren't needed again
    // and are freed after the upload.
    Global.resource_sweep = false;
    const texture_object &freed = bound("freed");
    EXPECT_TRUE(freed.ready);
    EXPECT_EQ(freed.data_state, texture_data_state::none);
    EXPECT_TRUE(freed.data.empty());
    Global.resource_sweep = true;
    // Moving overrides the sweep: the pixels are dropped although a release may come, because the
    // release fetches them back.
    Global.resource_move = true;
    EXPECT_EQ(bound("moved").data_state, texture_data_state::none);
}

std::int64_t FakeNow = 0;

TEST_P(TextureGl, IdleTexturesAreReleasedAndBuiltAgainFromMemory) {
    cache->idle.clock = [] { return FakeNow; };
    FakeNow = 1'000;
    cache->release_unused();
    write_file("idle.tex", tex_file("RGBA", 1, 1, "\x01\x02\x03\x04"));
    write_file("busy.tex", tex_file("RGBA", 1, 1, "\x01\x02\x03\x04"));
    const texture_handle idle = cache->find_or_create("idle", true, GL_SRGB_ALPHA);
    const texture_handle busy = cache->find_or_create("busy", true, GL_SRGB_ALPHA);
    const texture_handle made = cache->find_or_create("make:screen", true, GL_SRGB_ALPHA);
    cache->bind_to_unit(0, idle);
    cache->bind_to_unit(1, busy);
    cache->bind_to_unit(2, made);
    EXPECT_EQ(cache->memory_summary(), "; textures: 3 (0.00 mb) in vram, 3 (0.00 mb) total");
    // 400 s pass, busy is bound again, and 300 s more pass. At the last sweep idle has been unused
    // for 700 s and busy for 300 s, so the limit has to lie between them.
    FakeNow += 400'000'000'000;
    cache->release_unused();
    cache->bind_to_unit(1, busy);
    FakeNow += 300'000'000'000;
    cache->release_unused();
    EXPECT_FALSE(cache->record(idle)->ready) << "unused for 700 s";
    EXPECT_EQ(cache->record(idle)->gl_name, texture_no_gl_name);
    EXPECT_TRUE(cache->record(busy)->ready) << "bound 300 s ago";
    EXPECT_TRUE(cache->record(made)->ready) << "procedural textures stay";
    EXPECT_EQ(cache->memory_summary(), "; textures: 2 (0.00 mb) in vram, 3 (0.00 mb) total");

    binding_call_counter counter;
    // busy is still on unit 1, yet the bind must reach the GL: a deleted name can be handed out
    // again, and an old record would then match the wrong texture.
    cache->bind_to_unit(1, busy);
    EXPECT_GE(counter.calls, 1) << "a release makes every unit be bound afresh";
    cache->bind_to_unit(0, idle);
    EXPECT_TRUE(cache->record(idle)->ready) << "made again from the kept data";
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_P(TextureGl, MovedTexturesAreReadBackBeforeTheirRelease) {
    Global.resource_move = true;
    Global.compress_textures = false;
    write_file("photo.tga", tga_file(32, 2, 1, {0x80112233u, 0xFF445566u}, false, false));
    write_file("chain.dds", dds_file("DXT1", 8, 8, 4));
    texture_object &photo = bound("photo");
    ASSERT_EQ(photo.data_state, texture_data_state::none);
    photo.release();
    EXPECT_FALSE(photo.ready);
    EXPECT_EQ(photo.data_state, texture_data_state::good);
    EXPECT_EQ(photo.levels, 1);
    // OpenGL ES has no glGetTexImage, so the release loads the file again and gives the loader's
    // B, G, R, A order; the desktop reads the texture back as RGBA, 0x80112233 giving 11 22 33 80.
    if (gles()) {
        EXPECT_EQ(photo.data_format, static_cast<std::uint32_t>(GL_BGRA)) << "read again from the file";
    } else {
        EXPECT_EQ(photo.data_format, static_cast<std::uint32_t>(GL_RGBA));
        EXPECT_EQ(photo.data, (std::vector<std::uint8_t>{0x11, 0x22, 0x33, 0x80, 0x44, 0x55, 0x66, 0xFF}));
    }
    EXPECT_TRUE(photo.bind_to_unit(0));
    EXPECT_EQ(level_value(photo, 0, GL_TEXTURE_INTERNAL_FORMAT), GL_SRGB8_ALPHA8);

    texture_object &chain = bound("chain");
    chain.release();
    EXPECT_EQ(chain.data_state, texture_data_state::good);
    if (!gles()) {
        // The read-back data carries the sRGB format the object was created with, not the linear
        // one a fresh load gives, and the next bind has to accept it as compressed data. Its 32
        // bytes are 2 x 2 blocks of 8.
        EXPECT_EQ(chain.data_format, static_cast<std::uint32_t>(GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT1_EXT));
        EXPECT_EQ(chain.data.size(), 32u) << "level 0 only";
        EXPECT_EQ(chain.levels, 1);
    }
    EXPECT_TRUE(chain.bind_to_unit(0));
    EXPECT_EQ(level_value(chain, 0, GL_TEXTURE_INTERNAL_FORMAT), GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT1_EXT);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

} // namespace
} // namespace vk38::test
