/*
 * Starts a renderer on a real context and reads single pixels and log files to see that a frame
 * was drawn. No world is loaded, so the frame is the plain green loading screen. Besides the
 * desktop context, the tests cover OpenGL ES and a setting that does not match the context.
 */
#include "render/renderer.h"
#include "render/postfx.h"

#include "foundation/config.h"
#include "foundation/log.h"
#include "tests/render/renderer_fixture.h"

#include <epoxy/gl.h>
#include <GLFW/glfw3.h>

#include <array>

namespace {

class RendererFrame : public vk38::test::RendererTest {
protected:
    void TearDown() override {
        // A member outlives TearDown(), so its GL objects are dropped here, ahead of the context.
        renderer.reset();
        RendererTest::TearDown();
    }

    std::array<unsigned char, 4> pixel(int x, int y) const {
        std::array<unsigned char, 4> rgba{};
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        return rgba;
    }

    scene_renderer renderer;
};

TEST_F(RendererFrame, StartsOnACoreContextAndDrawsTheLoadingScreen) {
    ASSERT_TRUE(renderer.initialize(window->get())) << read_file("errors.txt");
    EXPECT_EQ(renderer.frame_count(), 0);
    // A white start shows that the green comes from the frame and not from what was there before.
    glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_TRUE(renderer.render_frame());
    EXPECT_EQ(renderer.frame_count(), 1);
    const auto centre = pixel(32, 32);
    EXPECT_EQ(centre[0], 0);
    EXPECT_NEAR(centre[1], 128, 1);
    EXPECT_EQ(centre[2], 0);
    // The corner matches the centre, so the loading screen covers the whole window.
    EXPECT_EQ(pixel(0, 63), centre);
    GLfloat depth_clear = 1.0f;
    glGetFloatv(GL_DEPTH_CLEAR_VALUE, &depth_clear);
    EXPECT_EQ(depth_clear, 0.0f) << "reversed depth: far is 0";
    // Presenting does not count as a frame; only render_frame() raises the number.
    renderer.present_frame();
    EXPECT_EQ(renderer.frame_count(), 1);
    EXPECT_NE(read_file("log.txt").find("GL version: "), std::string::npos);
}

TEST_F(RendererFrame, RefusesAContextOfTheOtherDialect) {
    // The window has a desktop context, so the setting and the context disagree.
    Global.use_gles = true;
    EXPECT_FALSE(renderer.initialize(window->get()));
    EXPECT_NE(read_file("errors.txt").find("requires OpenGL ES >= 3.0!"), std::string::npos);
}

TEST_F(RendererFrame, StartsOnAnOpenGlEsContext) {
    vk38::test::gl_window es(32, 32, true);
    ASSERT_NE(es.get(), nullptr) << "no OpenGL ES 3.0 context through EGL";
    Global.use_gles = true;
    ASSERT_TRUE(renderer.initialize(es.get())) << read_file("errors.txt");
    EXPECT_TRUE(renderer.render_frame());
    const auto centre = pixel(16, 16);
    EXPECT_NEAR(centre[1], 128, 1);
    // The local window es goes before TearDown() runs, so everything made in its context is
    // released first. The desktop context is then current again for the fixture.
    renderer.reset();
    GfxRenderer.reset();
    gl::postfx::release_shared();
    glfwMakeContextCurrent(window->get());
}

} // namespace
