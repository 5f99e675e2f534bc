/*
 * Renders the sky dome and the rain layers into a 64 x 64 window and judges the pixels read back.
 * The fixture gives the shaders their three uniform buffers, then look() uploads a camera and
 * clears, the object renders, and frame() reads the result, so a test has to keep that order. The
 * sun's direction comes from the global simulation clock, which the fixture resets before and
 * after a test. The checks compare colour channels and count pixels instead of matching a stored
 * picture, which leaves room for small differences between drivers.
 */
#include "render/precipitation_effect.h"
#include "render/sky_dome.h"
#include "render/sun_model.h"

#include "foundation/config.h"
#include "foundation/log.h"
#include "render/gl_objects.h"
#include "render/gl_shader.h"
#include "render/renderer.h"
#include "render/uniform_blocks.h"
#include "simulation/simulation_time.h"
#include "render/screenshot.h"
#include "tests/render/renderer_fixture.h"
#include "tests/support/scenario_clock.h"

#include <GLFW/glfw3.h>
#include <glm/gtc/matrix_transform.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

constexpr int size = 64; // pixels: the test window

// Draws the sky objects alone from a camera at the dome's centre.
class SkyDrawing : public vk38::test::RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        // A skip or fatal failure in the base SetUp does not end this function by itself, and
        // without a context the GL calls below must not run.
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        // The clock is global, so a time set by an earlier test would otherwise carry over.
        simulation::Time = simulation_clock{};
        gl::reset_binding_records();
        gl::build_glsl_common();
        scene_buffer = std::make_unique<gl::ubo>(sizeof(gl::scene_block), 0, GL_DYNAMIC_DRAW);
        model_buffer = std::make_unique<gl::ubo>(sizeof(gl::model_block), 1, GL_STREAM_DRAW);
        light_buffer = std::make_unique<gl::ubo>(sizeof(gl::light_block), 2, GL_DYNAMIC_DRAW);
        // The light block is uploaded once with its default values; the scene and model blocks are
        // filled anew by look().
        gl::light_block light;
        light_buffer->update(&light, 0, sizeof(light));
        glViewport(0, 0, size, size);
        // Without depth test and culling, what is drawn does not depend on the dome's winding,
        // which is seen here from the inside.
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
    }

    void TearDown() override {
        // The buffers are GL objects and have to go while the context still exists, so they are
        // released before the base class takes its turn.
        if (window && window->get() != nullptr) {
            scene_buffer.reset();
            model_buffer.reset();
            light_buffer.reset();
        }
        simulation::Time = simulation_clock{};
        RendererTest::TearDown();
    }

    // Uploads the camera and clears to black; call it before each render. The up vector must not
    // be parallel to forward, or lookAt has no sideways axis. The colour goes to param[0] and the
    // texture offset to the x of param[1].
    void look(const glm::vec3 &forward, const glm::vec3 &up, const glm::vec4 &colour = glm::vec4(1.0f),
              float offset = 0.0f) {
        gl::scene_block scene;
        scene.projection = glm::perspective(glm::radians(60.0f), 1.0f, 0.01f, 100.0f);
        scene_buffer->update(&scene, 0, sizeof(scene));
        gl::model_block model;
        model.modelview = glm::lookAt(glm::vec3(0.0f), forward, up);
        model.param[0] = colour;
        model.param[1] = glm::vec4(offset, 0.0f, 0.0f, 0.0f);
        model_buffer->update(&model, 0, sizeof(model));
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }

    // The frame as read (rows bottom first, RGB), also saved as a picture under build/test-artifacts/<name>/.
    std::vector<std::uint8_t> frame(const std::string &name) const {
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(size) * size * 3);
        // Three bytes a pixel without padding between rows: 64 * 64 * 3 = 12288 bytes. The pack
        // alignment of 1 keeps glReadPixels to that layout for any width.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, size, size, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
        Global.screenshot_dir = (vk38::test::artifacts_dir() / name).string();
        std::filesystem::create_directories(Global.screenshot_dir);
        save_screenshot_png(pixels, size, size);
        return pixels;
    }

    static glm::vec3 pixel(const std::vector<std::uint8_t> &pixels, int x, int y) {
        // Row 0 is the bottom one. Pixel (32, 39) starts at byte (39 * 64 + 32) * 3 = 7584. The
        // channels come back as floats from 0 to 255, so tests can subtract them without wrapping.
        const std::size_t i = (static_cast<std::size_t>(y) * size + static_cast<std::size_t>(x)) * 3;
        return glm::vec3(pixels[i], pixels[i + 1], pixels[i + 2]);
    }

    // The sun of the clock set to this local winter time.
    static glm::vec3 sun_at(int month, int day, int hour, int minute) {
        vk38::test::set_clock(simulation::Time, 2000, month, day, hour, minute);
        sun_model sun;
        sun.init();
        sun.update();
        return sun.direction();
    }

    struct views {
        glm::vec3 zenith;
        glm::vec3 horizon; // just above the horizon, toward the sun
    };

    // Draws the dome for the sun, once looking up and once toward the sun just above the horizon.
    views draw_sky(sky_dome &dome, const glm::vec3 &sun, const std::string &name) {
        // The dome takes the new sun before both views, so they show the same sky. Looking
        // straight up needs -z as the up vector, since +y would be parallel to the view.
        dome.update(sun);
        look(glm::vec3(0.0f, 1.0f, 0.0f), glm::vec3(0.0f, 0.0f, -1.0f));
        dome.render();
        const auto up = frame("sky_" + name + "_zenith");
        // Dropping y keeps the view level even when the sun is below the horizon. The sun must not
        // stand exactly overhead, where nothing would be left to normalize.
        glm::vec3 toward = glm::normalize(glm::vec3(sun.x, 0.0f, sun.z));
        look(toward, glm::vec3(0.0f, 1.0f, 0.0f));
        dome.render();
        const auto ahead = frame("sky_" + name + "_horizon");
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        // The row at 8 degrees above the view's centre line.
        const int row = size / 2 + static_cast<int>(size / 2 * std::tan(glm::radians(8.0f)) / std::tan(glm::radians(30.0f)));
        // With a 60 degree field the half height of 32 pixels spans tan 30, so 8 degrees lie 32 *
        // 0.1405 / 0.5774 = 7.8 rows up, cut to 7: row 39.
        return {pixel(up, size / 2, size / 2), pixel(ahead, size / 2, row)};
    }

    std::unique_ptr<gl::ubo> scene_buffer;
    std::unique_ptr<gl::ubo> model_buffer;
    std::unique_ptr<gl::ubo> light_buffer;
};

TEST_F(SkyDrawing, NoonDuskAndNightSkies) {
    sky_dome dome(54);
    const views noon = draw_sky(dome, sun_at(6, 21, 13, 0), "noon");
    const views dusk = draw_sky(dome, sun_at(6, 21, 19, 45), "dusk");
    const views night = draw_sky(dome, sun_at(12, 21, 0, 0), "night");

    EXPECT_GT(noon.zenith.b, noon.zenith.r + 20.0f);
    EXPECT_GT(noon.zenith.b, noon.zenith.g);
    // The floor of 1 keeps a pixel without blue from dividing by zero.
    const auto redness = [](const glm::vec3 &c) { return c.r / std::max(c.b, 1.0f); };
    EXPECT_GT(redness(dusk.horizon), redness(noon.horizon));
    // Night must be dark but not black, and bluish: channels are whole numbers, so g > r - 1 means
    // that red may equal green but not exceed it.
    for (const glm::vec3 &c : {night.zenith, night.horizon}) {
        EXPECT_GT(c.b, 0.0f);
        EXPECT_LT(c.b, 90.0f);
        EXPECT_GE(c.b, c.g);
        EXPECT_GT(c.g, c.r - 1.0f);
    }
    // The colours reached the buffer: the dome drawn after a recompute shows the new sky.
    EXPECT_NE(noon.zenith, night.zenith);
}

TEST_F(SkyDrawing, RainLayersShowTheirTextureOverBlack) {
    Global.weather = "rain:";
    Global.overcast = 1.2f;
    precipitation_effect rain;
    rain.init();
    ASSERT_GT(rain.texture(), 0);
    // Over black this blend leaves the texture's colour times its alpha, so gaps in the rain stay
    // dark.
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    look(glm::vec3(0.0f, 0.0f, -1.0f), glm::vec3(0.0f, 1.0f, 0.0f), glm::vec4(1.0f), rain.texture_offset());
    rain.render();
    const auto pixels = frame("rain_light_over_black");
    glDisable(GL_BLEND);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // Values from 15 to 40 count as neither lit nor dark. Both counts must pass 4096 / 50 = 81
    // pixels, which a uniform fill cannot do.
    int lit = 0;
    int dark = 0;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const float value = pixel(pixels, x, y).b;
            lit += value > 40.0f ? 1 : 0;
            dark += value < 15.0f ? 1 : 0;
        }
    }
    // Streaks and gaps between them: the texture's pattern, not a flat fill.
    EXPECT_GT(lit, size * size / 50);
    EXPECT_GT(dark, size * size / 50);
}

} // namespace
