/*
 * Starts scene_renderer in a live OpenGL window with different values in Global, then compares the
 * render targets it made and the text in log.txt and errors.txt with what those settings should
 * give. Settings have to be in place before initialize is called, and GL objects have to be given
 * up while the context that made them is current. Starts that must fail are provoked with altered
 * shader folders or unusable formats. The later tests start the global GfxRenderer with most
 * effects off, bind materials through it, and read GL state back or count GL calls to see what
 * each bind cost.
 */
#include "render/renderer.h"

#include "foundation/config.h"
#include "foundation/log.h"
#include "model/submodel.h"
#include "render/gl_objects.h"
#include "render/gl_shader.h"
#include "render/postfx.h"
#include "tests/render/gl_call_counter.h"
#include "tests/render/renderer_fixture.h"

#include <epoxy/gl.h>
#include <GLFW/glfw3.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

// A renderer started in a folder that holds the shipped shaders and textures.
class RendererStartup : public vk38::test::RendererTest {
protected:
    // The size set here is what the first test finds again in the "rendering at 1280x720" line and
    // in the targets, as no framebuffer size of its own is set there.
    void SetUp() override {
        RendererTest::SetUp();
        Global.window_width = 1280;
        Global.window_height = 720;
    }
    // Members are destroyed after TearDown, so without this reset the renderer's GL objects would
    // outlive the base class clean-up. Resetting first deletes them while the fixture's context
    // can still be used.
    void TearDown() override {
        renderer.reset();
        RendererTest::TearDown();
    }

    // The file is read anew on each call, so a check sees everything written up to that moment.
    std::string log() const { return read_file("log.txt"); }
    // A start without errors may leave no errors.txt. A missing file reads as empty text, which
    // lets the "does not contain" checks pass and lets failure messages print it freely.
    std::string errors() const { return fs::exists(dir / "errors.txt") ? read_file("errors.txt") : std::string(); }

    scene_renderer renderer;
};

// One row of the start-up table: what to change in Global, which GL dialect to use, and which
// targets must then exist. Each flag is compared for equality with "pointer is not null", so a
// target that appears when it should not fails as well.
struct startup_case {
    const char *name;
    // A function rather than values, because the rows are built when the tests are registered,
    // while Global has to be changed after SetUp and just before the start.
    std::function<void()> settings;
    bool gles;
    // What must exist afterwards.
    bool pipeline;
    bool motion_blur;
    bool shadows;
    bool envmap;
    // The sample count in use after the start, not the setting. Global.multisampling is an
    // exponent: 0 gives 1 sample, 2 gives 4, and 3 asks for 8, which ends as 4 here.
    int samples;
};

class StartupSettings : public RendererStartup, public ::testing::WithParamInterface<startup_case> {};

TEST_P(StartupSettings, StartOnTheShippedFiles) {
    const startup_case &c = GetParam();
    // Declared outside the branch so that the ES window lives until the test returns; the renderer
    // uses its context all the way through.
    std::unique_ptr<vk38::test::gl_window> es;
    if (c.gles) {
        es = std::make_unique<vk38::test::gl_window>(64, 64, true);
        ASSERT_NE(es->get(), nullptr) << "no OpenGL ES 3.0 context through EGL";
        Global.use_gles = true;
    }
    // Runs after the dialect is chosen and before initialize, the call whose outcome depends on
    // these settings.
    c.settings();
    const bool started = renderer.initialize(c.gles ? es->get() : window->get());
    // Fatal on purpose: the checks below look into targets that a failed start need not have made.
    // The error text is printed with the failure.
    ASSERT_TRUE(started) << errors();
    EXPECT_THAT(log(), HasSubstr("rendering at 1280x720"));
    EXPECT_THAT(log(), HasSubstr("renderer initialization finished!"));
    // A start may succeed and still report trouble, so these three words are ruled out one by one.
    // "invalid" also catches the "invalid shader:" lines that the failing tests below expect.
    EXPECT_THAT(errors(), Not(HasSubstr("invalid")));
    EXPECT_THAT(errors(), Not(HasSubstr("incomplete")));
    EXPECT_THAT(errors(), Not(HasSubstr("Bad texture")));

    const scene_renderer::render_targets &targets = renderer.targets();
    EXPECT_EQ(targets.width, 1280);
    EXPECT_EQ(targets.height, 720);
    // With the pipeline skipped these three must be null, yet that row still expects shadows and
    // the environment map, so those do not depend on it.
    EXPECT_EQ(targets.main_framebuffer != nullptr, c.pipeline);
    EXPECT_EQ(targets.resolve_framebuffer != nullptr, c.pipeline);
    EXPECT_EQ(targets.tonemapping != nullptr, c.pipeline);
    EXPECT_EQ(targets.motionblur_framebuffer != nullptr, c.motion_blur);
    EXPECT_EQ(targets.motionblur != nullptr, c.motion_blur);
    EXPECT_EQ(targets.shadow_framebuffer != nullptr, c.shadows);
    EXPECT_EQ(targets.cabshadow_framebuffer != nullptr, c.shadows);
    EXPECT_EQ(log().find("shadows enabled") != std::string::npos, c.shadows);
    EXPECT_EQ(targets.env_cubemap != nullptr, c.envmap);
    EXPECT_EQ(targets.black_cubemap != nullptr, c.envmap);
    EXPECT_EQ(log().find("envmap enabled") != std::string::npos, c.envmap);
    // Expected in each row, whether or not the pipeline and the effects are on.
    EXPECT_NE(targets.pick_framebuffer, nullptr);
    EXPECT_NE(targets.depth_readback, nullptr);
    EXPECT_EQ(targets.samples, c.samples);
    if (c.samples > 1) {
        EXPECT_THAT(log(), HasSubstr("using multisampling x" + std::to_string(c.samples)));
    } else {
        EXPECT_THAT(log(), Not(HasSubstr("using multisampling")));
    }
    // The dialects differ here. ES needs a texture and a colour framebuffer whatever the sample
    // count; on the desktop a framebuffer is expected just with multisampling, so the
    // multisampling_0 row, with 1 sample, must find null.
    if (c.gles) {
        EXPECT_NE(targets.depth_pointer_texture, nullptr);
        EXPECT_NE(targets.depth_pointer_colour_framebuffer, nullptr);
    } else {
        EXPECT_EQ(targets.depth_pointer_framebuffer != nullptr, c.samples > 1);
    }
    // 0 is the null handle, so the fallback material needs a real one, and a program to draw with.
    EXPECT_NE(renderer.invalid_material(), 0);
    EXPECT_NE(renderer.material_record(renderer.invalid_material()).shader, nullptr);
    // The texture is looked up through the global GfxRenderer although the start was made on the
    // local renderer. A GL name other than 0 means the texture already has its GL object.
    EXPECT_NE(GfxRenderer.texture_record(GfxRenderer.texture_by_name("fx/moon", true, GL_SRGB_ALPHA)).gl_name, 0u);
    // Every material shader compiles in this dialect and with these switches.
    for (const char *shader : {"default_0", "default_1", "default_2"}) {
        EXPECT_NO_THROW(renderer.material_program(shader)) << shader;
    }
    // GL keeps an error flag until it is read, so this one call also catches an error raised
    // earlier, during the start or the shader compiles.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    if (c.gles) {
        // The objects go with the context that made them.
        renderer.reset();
        // GL names are plain numbers that count per context. Deleted after the switch to the
        // desktop context, they could hit unrelated objects with the same numbers, so all three
        // owners let go first.
        GfxRenderer.reset();
        gl::postfx::release_shared();
        // The ES window is destroyed when the test returns, which is after this line. Switching
        // back now leaves the desktop context current for TearDown, whose own reset then finds the
        // renderer empty already.
        glfwMakeContextCurrent(window->get());
    }
}

// Mesa takes at most 4 samples in its renderbuffers, so x8 is lowered.
INSTANTIATE_TEST_SUITE_P(
    Settings, StartupSettings,
    ::testing::Values(
        startup_case{"defaults", [] {}, false, true, true, true, true, 4},
        startup_case{"skippipeline", [] { Global.skip_pipeline = true; }, false, false, false, true, true, 4},
        startup_case{"effects_off",
                     [] {
                         // With all three effects off the pipeline itself stays, so main, resolve
                         // and tonemapping targets are still expected, and multisampling stays at
                         // 4.
                         Global.shadow_maps_enabled = false;
                         Global.env_maps_enabled = false;
                         Global.motion_blur_enabled = false;
                     },
                     false, true, false, false, false, 4},
        startup_case{"multisampling_0", [] { Global.multisampling = 0; }, false, true, true, true, true, 1},
        startup_case{"multisampling_2", [] { Global.multisampling = 2; }, false, true, true, true, true, 4},
        startup_case{"multisampling_3", [] { Global.multisampling = 3; }, false, true, true, true, true, 4},
        startup_case{"gles", [] {}, true, true, true, true, true, 4}),
    [](const ::testing::TestParamInfo<startup_case> &info) { return std::string(info.param.name); });

TEST_F(RendererStartup, TooManySamplesAreLoweredWithALogLine) {
    // As an exponent, 9 asks for 2^9 = 512 samples, the x512 of the log line.
    Global.multisampling = 9;
    ASSERT_TRUE(renderer.initialize(window->get())) << errors();
    GLint max_samples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &max_samples);
    EXPECT_LE(renderer.targets().samples, max_samples);
    // Together with the check above this brackets the result. If the driver takes 4, then 4 passes
    // (8 > 4) and 2 fails (4 > 4 is false).
    EXPECT_GT(renderer.targets().samples * 2, max_samples) << "the largest power of two the driver takes";
    EXPECT_THAT(log(), HasSubstr("multisampling x512 is more than the driver takes, lowered to x" +
                                 std::to_string(renderer.targets().samples)));
}

TEST_F(RendererStartup, LampSlotsFollowDynamicLightsUpToEight) {
    // The setting is clamped to 0..8: 12 gives 8, 3 stays 3, and -4 gives 0 instead of wrapping
    // round to a huge unsigned count.
    for (const auto &[asked, slots] : {std::pair{12, 8u}, std::pair{0, 0u}, std::pair{3, 3u}, std::pair{-4, 0u}}) {
        Global.dynamic_lights = asked;
        ASSERT_TRUE(renderer.initialize(window->get())) << errors();
        EXPECT_EQ(renderer.lamp_slot_count(), slots) << asked;
        // Each round has to start from an empty renderer, so that the slot count comes from this
        // round's setting.
        renderer.reset();
    }
}

TEST_F(RendererStartup, FramebufferSizesOfTheirOwnAreKept) {
    // A framebuffer size that is set wins over the 1280x720 window size from SetUp.
    Global.framebuffer_width = 640;
    Global.framebuffer_height = 400;
    Global.env_maps_enabled = false;
    ASSERT_TRUE(renderer.initialize(window->get())) << errors();
    EXPECT_THAT(log(), HasSubstr("rendering at 640x400"));
    EXPECT_EQ(renderer.targets().width, 640);
}

TEST_F(RendererStartup, AColourFormatThatCannotBeDrawnIntoFallsBack) {
    // A shared-exponent format is never a colour target, and has no four-channel form.
    Global.colour_format = GL_RGB9_E5;
    Global.env_maps_enabled = false;
    ASSERT_TRUE(renderer.initialize(window->get())) << errors();
    // The log prints raw GL values: 0x8C3D is GL_RGB9_E5 and 0x8058 is GL_RGBA8. The start goes on
    // with the replacement, and the targets record the format in use, not the one asked for.
    EXPECT_THAT(log(), HasSubstr("colour format 0x8C3D cannot be rendered to, 0x8058 used"));
    EXPECT_EQ(renderer.targets().colour_format, static_cast<std::uint32_t>(GL_RGBA8));
    EXPECT_NE(renderer.targets().main_framebuffer, nullptr);
}

TEST_F(RendererStartup, AMotionFormatThatFailsSwitchesMotionBlurOff) {
    Global.motion_blur_format = GL_RGB9_E5;
    Global.env_maps_enabled = false;
    ASSERT_TRUE(renderer.initialize(window->get())) << errors();
    EXPECT_THAT(log(), HasSubstr("motion blur switched off"));
    // Unlike the colour format, this one gets no replacement. The effect is given up, the start
    // still succeeds, and the switch is written back into Global so that later readers see it as
    // off. The resolve framebuffer is unaffected.
    EXPECT_FALSE(Global.motion_blur_enabled);
    EXPECT_EQ(renderer.targets().motionblur_framebuffer, nullptr);
    EXPECT_NE(renderer.targets().resolve_framebuffer, nullptr);
}

TEST_F(RendererStartup, ABrokenShaderEndsTheStartWithTheCompilerText) {
    // fs::remove takes away a link or an empty folder but not a folder with files in it, so
    // "shaders" has to be a link here. A real copy replaces it, and the edit below then leaves the
    // source tree alone. The copy is not recursive: it takes the files directly in the folder.
    fs::remove(dir / "shaders");
    fs::copy(vk38::test::source_dir() / "data" / "shaders", dir / "shaders");
    // "nope" is not declared anywhere, so compiling fails, and the compiler's message names it.
    // That is how the test knows the driver's own text reached errors.txt.
    write_file("shaders/billboard.frag", "#include <common>\nout vec4 out_color;\nvoid main() { out_color = nope; }\n");
    EXPECT_FALSE(renderer.initialize(window->get()));
    EXPECT_THAT(errors(), HasSubstr("invalid shader: failed to compile billboard.frag: "));
    EXPECT_THAT(errors(), HasSubstr("nope"));
    EXPECT_THAT(log(), Not(HasSubstr("renderer initialization finished!")));
}

TEST_F(RendererStartup, AMissingShaderEndsTheStart) {
    fs::remove(dir / "shaders");
    fs::copy(vk38::test::source_dir() / "data" / "shaders", dir / "shaders");
    // Deletes from the copy made above. One unreadable shader is enough to end the start, and the
    // message gives the bare file name.
    fs::remove(dir / "shaders" / "pick.frag");
    EXPECT_FALSE(renderer.initialize(window->get()));
    EXPECT_THAT(errors(), HasSubstr("invalid shader: cannot read shader: pick.frag"));
}

TEST_F(RendererStartup, AnIncompleteFramebufferIsNamedWithItsStatus) {
    // A colour format cannot be a depth attachment.
    Global.depth_format = GL_RGBA8;
    Global.motion_blur_enabled = false;
    EXPECT_FALSE(renderer.initialize(window->get()));
    // 0x8CD6 is GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT. A main framebuffer that cannot be completed
    // ends the start, where a failing motion blur format just switches its effect off.
    EXPECT_THAT(errors(), HasSubstr("framebuffer \"main\" is incomplete, status 0x8CD6"));
    EXPECT_THAT(log(), Not(HasSubstr("renderer initialization finished!")));
}

// The parameter picks the dialect: true compiles for OpenGL ES, false for desktop OpenGL.
class ShippedShaders : public RendererStartup, public ::testing::WithParamInterface<bool> {};

TEST_P(ShippedShaders, EveryFileCompilesInTheDialect) {
    std::unique_ptr<vk38::test::gl_window> es;
    if (GetParam()) {
        es = std::make_unique<vk38::test::gl_window>(64, 64, true);
        ASSERT_NE(es->get(), nullptr) << "no OpenGL ES 3.0 context through EGL";
        Global.use_gles = true;
    }
    // No renderer is started in this test, so the shared shader text is built by hand, after
    // use_gles is set and before the first shader is compiled.
    gl::build_glsl_common();
    // Counted so that a folder without shaders fails at the end, where the loop alone would pass
    // without checking anything.
    int compiled = 0;
    for (const auto &entry : fs::directory_iterator(vk38::test::source_dir() / "data" / "shaders")) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() == ".vert" || entry.path().extension() == ".frag") {
            // The temporary shader is gone again at the end of the statement, while its context is
            // current. A failure does not stop the loop, so one run names every file that does not
            // compile.
            EXPECT_NO_THROW(gl::shader{name}) << name;
            ++compiled;
        }
    }
    EXPECT_GT(compiled, 0);
    EXPECT_THAT(errors(), Not(HasSubstr("bad shader")));
    // Makes the desktop context current before the ES window is destroyed at the end of the test,
    // so TearDown has a context to work with.
    if (es) {
        glfwMakeContextCurrent(window->get());
    }
}

INSTANTIATE_TEST_SUITE_P(Dialects, ShippedShaders, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "gles" : "desktop");
                         });

// Materials bound through the global renderer, whose caches the materials use.
class BindMaterial : public RendererStartup {
protected:
    void SetUp() override {
        RendererStartup::SetUp();
        // A fatal failure or a skip inside the base SetUp only returns from that function. Without
        // this check the rest would run on with no usable window.
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
            Global.skip_pipeline = true;
        Global.shadow_maps_enabled = false;
        Global.env_maps_enabled = false;
        // GfxRenderer is global and may still hold what an earlier test started, so it is emptied
        // before it starts with the settings above.
        GfxRenderer.reset();
        ASSERT_TRUE(GfxRenderer.initialize(window->get())) << errors();
        write_textures({"ka", "kb", "kc", "kd", "ke", "kf"});
        // "four" fills units 0 to 3 and "two" fills 0 and 1 with other textures, so a switch
        // between them shows which units were touched. "half" alone sets an opacity.
        write_file("four.mat", "shader: default_2\ntexture1: ka\ntexture2: kb\ntexture3: kc\ntexture4: kd\n");
        write_file("two.mat", "shader: default_2\ntexture1: ke\ntexture2: kf\n");
        write_file("half.mat", "texture1: ka\nopacity: 0.25\n");
    }

    // Leaves the active unit as it was, so the texture code's record stays true.
    static GLint bound_on(int unit) {
        GLint active = 0;
        glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
        // GL_TEXTURE_BINDING_2D answers for the active unit, so the wanted unit has to be made
        // active before asking.
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        GLint name = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
        glActiveTexture(static_cast<GLenum>(active));
        return name;
    }
    // Asks GL itself, so a test compares with what is really bound and not with what the renderer
    // believes.
    static GLint current_program() {
        GLint name = 0;
        glGetIntegerv(GL_CURRENT_PROGRAM, &name);
        return name;
    }
};

TEST_F(BindMaterial, HandleZeroBindsTheInvalidMaterial) {
    const material_handle invalid = GfxRenderer.invalid_material();
    ASSERT_NE(invalid, 0);
    const material_def &record = GfxRenderer.material_record(invalid);
    // The null handle is not ignored: it binds the fallback's program and its first texture, so a
    // draw that follows does not run with leftovers from the material before.
    GfxRenderer.bind_material(0);
    EXPECT_EQ(current_program(), static_cast<GLint>(record.shader->id()));
    EXPECT_EQ(static_cast<GLuint>(bound_on(0)), GfxRenderer.texture_record(record.textures[0]).gl_name);
}

TEST_F(BindMaterial, AMaterialWithoutProgramBindsTheInvalidOne) {
    material_def &record = GfxRenderer.material_record(GfxRenderer.material_by_name("ke", true));
    // Empties the program of this one record. The reference points at the stored record, so the
    // bind below, which finds the same material by name, meets it without a program.
    record.shader.reset();
    GfxRenderer.bind_material(GfxRenderer.material_by_name("ke", true));
    EXPECT_EQ(current_program(),
              static_cast<GLint>(GfxRenderer.material_record(GfxRenderer.invalid_material()).shader->id()));
}

TEST_F(BindMaterial, OpacityFollowsTheStateAndTheMaterial) {
    const material_handle plain = GfxRenderer.material_by_name("kb", true);
    // NaN marks an opacity that the material leaves open, which is what lets the two states below
    // choose it.
    ASSERT_TRUE(std::isnan(GfxRenderer.material_record(plain).opacity));
    const material_handle half = GfxRenderer.material_by_name("half", true);
    struct opacity_case {
        material_handle material;
        bool translucent;
        float opacity;
    };
    // In the opaque state an open opacity becomes 0.5, while a material's own value is kept, 0.25
    // here. In the translucent state both become -1, so the state overrides even a value the
    // material sets.
    for (const opacity_case &c : {opacity_case{plain, false, 0.5f}, opacity_case{plain, true, -1.0f},
                                  opacity_case{half, false, 0.25f}, opacity_case{half, true, -1.0f}}) {
        GfxRenderer.set_translucent(c.translucent);
        GfxRenderer.bind_material(c.material);
        EXPECT_EQ(GfxRenderer.model_block().opacity, c.opacity) << c.material << " " << c.translucent;
        // No submodel is passed in these binds, so the multiplier stays at 1.
        EXPECT_EQ(GfxRenderer.model_block().alpha_mult, 1.0f);
    }
    // The state belongs to the global renderer, so it is put back for whatever runs next.
    GfxRenderer.set_translucent(false);
}

TEST_F(BindMaterial, TheSubModelsColoursFillTheParametersItAsksFor) {
    TSubModel submodel;
    submodel.diffuse = glm::vec4(0.25f, 0.5f, 0.75f, 1.0f);
    submodel.opacity = 0.4f;
    GfxRenderer.bind_material(GfxRenderer.material_by_name("kb", true), &submodel);
    // default_1 takes its tint from the diffuse colour.
    EXPECT_EQ(GfxRenderer.model_block().param[0], submodel.diffuse);
    EXPECT_FLOAT_EQ(GfxRenderer.model_block().alpha_mult, 0.4f);
    // The same material again, now without a submodel. The parameters must return to white, so
    // they have to be filled anew even though program and textures have not changed.
    GfxRenderer.bind_material(GfxRenderer.material_by_name("kb", true));
    EXPECT_EQ(GfxRenderer.model_block().param[0], glm::vec4(1.0f));
}

TEST_F(BindMaterial, FewerUnitsRebindOnlyThoseInOneCall) {
    // The call counts below hold just for the path that uses glBindTextures, so the test stops if
    // the driver lacks it.
    ASSERT_TRUE(GfxRenderer.extensions().multi_bind) << "the driver offers ARB_multi_bind";
    const material_handle four = GfxRenderer.material_by_name("four", true);
    const material_handle two = GfxRenderer.material_by_name("two", true);
    // Creating a texture's GL object can itself bind textures. Doing it here, before the counter
    // exists, keeps those calls out of the counts below.
    GfxRenderer.bind_material(two); // makes its textures' GL objects
    GfxRenderer.bind_material(four);
    for (int unit = 0; unit < 4; ++unit) {
        EXPECT_EQ(static_cast<GLuint>(bound_on(unit)),
                  GfxRenderer.texture_record(GfxRenderer.material_record(four).textures[unit]).gl_name)
            << unit;
    }
    const GLint third = bound_on(2);
    const GLint fourth = bound_on(3);
    ASSERT_NE(third, 0);
    vk38::test::gl_call_counter counter;
    GfxRenderer.bind_material(two);
    const std::vector<vk38::test::gl_call> binds = counter.calls("glBindTextures");
    // glBindTextures takes the first unit and then the count, which are args[0] and args[1].
    // Fatal, as binds[0] is read next.
    ASSERT_EQ(binds.size(), 1u);
    EXPECT_EQ(binds[0].args[0], 0) << "from unit 0";
    EXPECT_EQ(binds[0].args[1], 2) << "units 0 and 1";
    EXPECT_EQ(counter.count("glBindTexture"), 0);
    counter.clear();
    // Units 2 and 3 keep the textures of "four": a smaller material leaves the units it does not
    // use alone instead of clearing them.
    EXPECT_EQ(bound_on(2), third);
    EXPECT_EQ(bound_on(3), fourth);
    EXPECT_EQ(static_cast<GLuint>(bound_on(1)),
              GfxRenderer.texture_record(GfxRenderer.material_record(two).textures[1]).gl_name);
}

TEST_F(BindMaterial, ARepeatCostsNoCall) {
    const material_handle four = GfxRenderer.material_by_name("four", true);
    GfxRenderer.bind_material(four); // its textures are made on this first bind
    vk38::test::gl_call_counter counter;
    GfxRenderer.bind_material(four);
    GfxRenderer.bind_material(four);
    // GoogleTest evaluates the streamed message just when the check fails, so front() is not
    // called on an empty list.
    EXPECT_TRUE(counter.all().empty()) << counter.all().front().name;
}

TEST_F(BindMaterial, ShadowMaterialsPickTheirProgramByTheFirstTexture) {
    vk38::test::gl_call_counter counter;
    // Handle 0 has no texture and takes the plain program. "ka" has one and must switch to
    // another, so each call shows exactly one glUseProgram, with different arguments.
    GfxRenderer.bind_shadow_material(0);
    const std::vector<vk38::test::gl_call> plain = counter.calls("glUseProgram");
    counter.clear();
    GfxRenderer.bind_shadow_material(GfxRenderer.material_by_name("ka", true));
    const std::vector<vk38::test::gl_call> textured = counter.calls("glUseProgram");
    ASSERT_EQ(plain.size(), 1u);
    ASSERT_EQ(textured.size(), 1u);
    EXPECT_NE(plain[0].args[0], textured[0].args[0]);
    EXPECT_NE(bound_on(0), 0);
}

TEST_F(BindMaterial, AMaterialProgramIsCompiledOnce) {
    const std::shared_ptr<gl::program> first = GfxRenderer.material_program("default_0");
    vk38::test::gl_call_counter counter;
    // The second request must hand back the same pointer without compiling or linking anything.
    const std::shared_ptr<gl::program> second = GfxRenderer.material_program("default_0");
    EXPECT_EQ(first, second);
    EXPECT_EQ(counter.count("glCompileShader"), 0);
    EXPECT_EQ(counter.count("glLinkProgram"), 0);
    const std::shared_ptr<gl::program> other = GfxRenderer.material_program("default_2");
    EXPECT_NE(other, first);
    // A new material program costs one compile, for its fragment shader, because the vertex shader
    // is shared.
    EXPECT_EQ(counter.count("glCompileShader"), 1) << "the vertex shader is kept from start-up";
}

} // namespace
