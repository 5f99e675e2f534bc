/*
 * Runs whole frames with an empty world and checks which passes took place by looking at the
 * recorded GL calls. A test starts the renderer, marks the world as ready, creates a call counter
 * and then draws, so the calls made at start are not counted. A pass is recognised by the
 * framebuffer it binds or the cube faces it attaches. Every test runs once on a desktop context
 * and once on OpenGL ES, and the fixture resets the global world, cameras, clock and settings that
 * the frames read.
 */
#include "render/renderer.h"

#include "app/view_camera.h"
#include "foundation/config.h"
#include "foundation/log.h"
#include "foundation/timer.h"
#include "render/gl_objects.h"
#include "simulation/simulation_time.h"
#include "simulation/world_state.h"
#include "render/postfx.h"
#include "tests/render/gl_call_counter.h"
#include "tests/render/renderer_fixture.h"

#include <epoxy/gl.h>
#include <GLFW/glfw3.h>

#include <array>
#include <functional>
#include <string>

namespace {

using vk38::test::gl_call_counter;

// Settings variants the renderer starts with; each frame test runs them all.
struct settings_variant {
    const char *name;
    std::function<void()> apply;
};

// The list leaves out the dialect and the target sizes; small_targets() has to set those before
// apply() changes anything.
const std::vector<settings_variant> &variants() {
    static const std::vector<settings_variant> list{
        {"defaults", [] {}},
        {"skippipeline", [] { Global.skip_pipeline = true; }},
        {"no shadows, envmap or motion blur",
         [] {
             Global.shadow_maps_enabled = false;
             Global.env_maps_enabled = false;
             Global.motion_blur_enabled = false;
         }},
        {"multisampling 0", [] { Global.multisampling = 0; }},
        {"multisampling 2", [] { Global.multisampling = 2; }},
        {"multisampling 3", [] { Global.multisampling = 3; }},
    };
    return list;
}

class RendererPasses : public vk38::test::RendererTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        // The timer, world, cameras and clock are global, so values from an earlier test could
        // change which passes run or when the cube map is redrawn.
        frame_timer::reset();
        simulation::World = {};
        Camera = {};
        DebugCamera = {};
        FreeFlyModeFlag = false;
        simulation::Time.data.day = 12;
        simulation::Time.data.hour = 10;
        simulation::Time.data.minute = 30;
        small_targets();
        if (GetParam()) {
            // The desktop window of the base fixture stays, and this one is used beside it.
            es = std::make_unique<vk38::test::gl_window>(64, 64, true);
        }
    }
    void TearDown() override {
        // The objects go with the context that made them.
        renderer.reset();
        // Objects made in the OpenGL ES context have to be released while it still exists. The
        // desktop context is then made current, because the base TearDown() repeats the release
        // there.
        if (es != nullptr) {
            GfxRenderer.reset();
            gl::postfx::release_shared();
            gl::reset_binding_records();
            es.reset();
            glfwMakeContextCurrent(window->get());
        }
        simulation::World = {};
        simulation::Time = {};
        FreeFlyModeFlag = false;
        frame_timer::reset();
        RendererTest::TearDown();
    }

    // Small targets keep the software renderer quick; the dialect stays.
    void small_targets() {
        Global.use_gles = GetParam();
        Global.window_width = 64;
        Global.window_height = 64;
        Global.shadow_map_size_px = 256;
    }

    GLFWwindow *context() const { return es != nullptr ? es->get() : window->get(); }

    bool start() {
        if (Global.use_gles && es->get() == nullptr) {
            ADD_FAILURE() << "no OpenGL ES 3.0 context through EGL";
            return false;
        }
        return renderer.initialize(context());
    }

    static std::array<unsigned char, 4> pixel(int x, int y) {
        std::array<unsigned char, 4> rgba{};
        // Reads the window itself, since the last pass may have left another framebuffer bound.
        gl::framebuffer_object::unbind();
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        return rgba;
    }

    // Framebuffer binds of the object.
    static int binds_of(const gl_call_counter &counter, const gl::framebuffer_object *framebuffer) {
        // A target that the settings leave out may be null and counts as never bound, so callers
        // need not tell the two cases apart.
        if (framebuffer == nullptr) {
            return 0;
        }
        int n = 0;
        for (const auto &call : counter.calls("glBindFramebuffer")) {
            // The second argument of the call is the framebuffer name; the comparison adds 1 or 0.
            n += call.args.size() == 2 && call.args[1] == static_cast<std::int64_t>(framebuffer->id());
        }
        return n;
    }

    // The third argument names the texture target. The six faces have consecutive values, so a
    // range check finds them, and one full redraw of the cube gives 6.
    static int cube_faces(const gl_call_counter &counter) {
        int n = 0;
        for (const auto &call : counter.calls("glFramebufferTexture2D")) {
            n += call.args[2] >= GL_TEXTURE_CUBE_MAP_POSITIVE_X && call.args[2] <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z;
        }
        return n;
    }

    std::unique_ptr<vk38::test::gl_window> es;
    scene_renderer renderer;
};

// The world is not ready, so the frame ends with the loading screen and touches neither the cube
// map nor the shadow map.
TEST_P(RendererPasses, LoadingFrameIsGreen) {
    ASSERT_TRUE(start()) << read_file("errors.txt");
    gl_call_counter counter;
    EXPECT_TRUE(renderer.render_frame());
    const auto centre = pixel(32, 32);
    EXPECT_EQ(centre[0], 0);
    EXPECT_NEAR(centre[1], 128, 1);
    EXPECT_EQ(centre[2], 0);
    EXPECT_EQ(cube_faces(counter), 0) << "no pass but the loading screen";
    EXPECT_EQ(binds_of(counter, renderer.targets().shadow_framebuffer.get()), 0);
}

TEST_P(RendererPasses, ReadyEmptyWorldRunsEveryPassForEachVariant) {
    for (const auto &variant : variants()) {
        SCOPED_TRACE(variant.name);
        // The order matters: the old renderer goes first, the reset removes the last variant, the
        // small sizes and the dialect are put back, and the variant comes last so that start()
        // sees it.
        renderer.reset();
        reset_global_config();
        small_targets();
        variant.apply();
        ASSERT_TRUE(start()) << read_file("errors.txt");
        simulation::World.ready = true;
        gl_call_counter counter;
        for (int frame = 0; frame < 3; ++frame) {
            EXPECT_TRUE(renderer.render_frame());
            renderer.update_state(0.5);
        }
        // A pick pass is not part of the frames above, so it is asked for directly.
        renderer.run_pass(rendermode::pickscenery);
        EXPECT_GT(binds_of(counter, renderer.targets().pick_framebuffer.get()), 0);
        // Errors are read once a second, so a full second here makes sure that those of the pick
        // pass are included.
        renderer.update_state(1.0);
        EXPECT_EQ(Global.last_gl_error, "");
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        const auto &targets = renderer.targets();
        EXPECT_EQ(binds_of(counter, targets.shadow_framebuffer.get()) > 0, Global.shadow_maps_enabled);
        EXPECT_EQ(binds_of(counter, targets.cabshadow_framebuffer.get()) > 0, Global.shadow_maps_enabled);
        // Three frames give only 6 faces, because the time and place do not change between them.
        EXPECT_EQ(cube_faces(counter), Global.env_maps_enabled ? 6 : 0);
        EXPECT_EQ(binds_of(counter, targets.env_framebuffer.get()) > 0, Global.env_maps_enabled);
        EXPECT_EQ(binds_of(counter, targets.main_framebuffer.get()) > 0, !Global.skip_pipeline);
        // A ready world shows the colour pass (an empty one its sky), not the loading screen's green.
        const auto centre = pixel(32, 32);
        // The green channel is 128 on the loading screen, give or take one for rounding.
        EXPECT_FALSE(centre[0] == 0 && centre[1] >= 127 && centre[1] <= 129 && centre[2] == 0)
            << int(centre[0]) << " " << int(centre[1]) << " " << int(centre[2]);
    }
}

// The first ready frame draws the cube map, and later ones only when the simulated minute changes
// or the camera has moved far enough since the last redraw. From x = 0, 999 m is too little and
// exactly 1000 m is enough.
TEST_P(RendererPasses, CubeMapRedrawsAfterAMinuteOrAKilometre) {
    ASSERT_TRUE(start()) << read_file("errors.txt");
    simulation::World.ready = true;
    gl_call_counter counter;
    renderer.render_frame();
    EXPECT_EQ(cube_faces(counter), 6);
    counter.clear();
    renderer.render_frame();
    EXPECT_EQ(cube_faces(counter), 0) << "same simulated minute, same place";
    simulation::Time.data.minute = 31;
    renderer.render_frame();
    EXPECT_EQ(cube_faces(counter), 6);
    counter.clear();
    Camera.position.x = 999.0;
    renderer.render_frame();
    EXPECT_EQ(cube_faces(counter), 0);
    Camera.position.x = 1000.0;
    renderer.render_frame();
    EXPECT_EQ(cube_faces(counter), 6);
}

TEST_P(RendererPasses, ShadowsOffRunNoShadowPass) {
    Global.shadow_maps_enabled = false;
    ASSERT_TRUE(start()) << read_file("errors.txt");
    simulation::World.ready = true;
    gl_call_counter counter;
    renderer.render_frame();
    renderer.render_frame();
    EXPECT_EQ(counter.count("glPolygonOffset"), 0);
    for (const auto &call : counter.calls("glViewport")) {
        // The third argument is the width; only the shadow map is 256 pixels wide here.
        EXPECT_NE(call.args[2], 256) << "a shadow map sized viewport";
    }
    EXPECT_EQ(Global.last_gl_error, "");
}

TEST_P(RendererPasses, EnvmapOffLeavesUnitNineUnbound) {
    Global.env_maps_enabled = false;
    ASSERT_TRUE(start()) << read_file("errors.txt");
    simulation::World.ready = true;
    gl_call_counter counter;
    renderer.render_frame();
    // A bind affects whichever unit is active at that moment, so the calls are replayed in order
    // to know the unit for each one.
    int active = GL_TEXTURE0;
    for (const auto &call : counter.all()) {
        if (call.name == "glActiveTexture") {
            active = static_cast<int>(call.args[0]);
        } else if (call.name == "glBindTexture" && call.args[0] == GL_TEXTURE_CUBE_MAP) {
            EXPECT_FALSE(active == GL_TEXTURE9 && call.args[1] != 0) << "a cube map on unit 9";
        }
    }
    EXPECT_EQ(cube_faces(counter), 0);
    // The state is read as well, because a bind made before the counter existed would not be in
    // the list. Unit 0 is made active again afterwards.
    glActiveTexture(GL_TEXTURE9);
    GLint bound = -1;
    glGetIntegerv(GL_TEXTURE_BINDING_CUBE_MAP, &bound);
    glActiveTexture(GL_TEXTURE0);
    EXPECT_EQ(bound, 0);
}

TEST_P(RendererPasses, FreeCameraRunsNoCabPasses) {
    ASSERT_TRUE(start()) << read_file("errors.txt");
    simulation::World.ready = true;
    FreeFlyModeFlag = true;
    gl_call_counter counter;
    renderer.render_frame();
    EXPECT_GT(binds_of(counter, renderer.targets().shadow_framebuffer.get()), 0);
    EXPECT_EQ(binds_of(counter, renderer.targets().cabshadow_framebuffer.get()), 0);
    // The counter only adds up, so the pass that must not bind the pick framebuffer has to run
    // before the one that does.
    renderer.run_pass(rendermode::pickcontrols);
    EXPECT_EQ(binds_of(counter, renderer.targets().pick_framebuffer.get()), 0);
    renderer.run_pass(rendermode::pickscenery);
    EXPECT_GT(binds_of(counter, renderer.targets().pick_framebuffer.get()), 0);
}

TEST_P(RendererPasses, ProvokedErrorIsReportedOncePerSecond) {
    ASSERT_TRUE(start()) << read_file("errors.txt");
    simulation::World.ready = true;
    renderer.render_frame();
    // No capability has this value, so GL records an invalid enum error, which is 0x0500 or 1280.
    glEnable(0x7fff);
    renderer.update_state(0.5);
    EXPECT_EQ(Global.last_gl_error, "") << "read only once a second";
    // The two halves add up to one second, and now the error is read and cleared.
    renderer.update_state(0.5);
    EXPECT_EQ(Global.last_gl_error, "1280 (GL_INVALID_ENUM)");
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_P(RendererPasses, TimingsAndStatisticsTexts) {
    ASSERT_TRUE(start()) << read_file("errors.txt");
    simulation::World.ready = true;
    for (int frame = 0; frame < 3; ++frame) {
        renderer.render_frame();
        // Waiting for the GPU lets its timings be ready when a later frame collects them.
        glFinish();
    }
    const std::string &timings = renderer.timings_text();
    // rfind with a start of 0 matches only at the beginning of the text. The gpu part is present
    // on desktop GL alone.
    EXPECT_EQ(timings.rfind("mainloop total: ", 0), 0u) << timings;
    EXPECT_NE(timings.find(" sectors)\n"), std::string::npos);
    EXPECT_EQ(timings.find("gpu: ") != std::string::npos, !Global.use_gles) << timings;
    // An empty world has nothing to draw, so both counts stay at zero even though the passes ran.
    EXPECT_EQ(renderer.statistics_text().rfind("drawcalls:  0\n vehicles:  0\n", 0), 0u);
}

// The parameter is the value for use_gles, and the name function makes the test names end in
// "desktop" or "es3".
INSTANTIATE_TEST_SUITE_P(Dialects, RendererPasses, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "es3" : "desktop"; });

} // namespace
