/*
 * Draws the interface layer with real GL, on a desktop and on an ES 3.0 context, and judges it by
 * pixels, GL errors and state. The pixel tests change a layer through keys or panels, render it
 * into the fixture's texture and read that back. The fixture's framebuffer has to stay bound
 * meanwhile, because the clear, the render and the read-back all work on it.
 */
#include "app/ui_layer.h"

#include "app/debug_panel.h"

#include "app/simulator_app.h"
#include "foundation/config.h"
#include "foundation/log.h"
#include "tests/app/ui_gl_fixture.h"

#include <epoxy/gl.h>
#include <GLFW/glfw3.h>
#include <gmock/gmock.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// The layer drawing into a 256 x 256 framebuffer.
class UiLayerGl : public vk38::test::UiGlTest {
protected:
    UiLayerGl() : UiGlTest(size, size) {}

    // The layer's frame over a grey clear (black by default), then the framebuffer's pixels, RGBA rows from the bottom.
    std::vector<std::uint8_t> draw(ui_layer &layer, float grey = 0.0f) {
        glClearColor(grey, grey, grey, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        layer.render();
        return read_back();
    }

    static constexpr int size = 256;
};

TEST_P(UiLayerGl, DrawsTheQuitPromptWithoutAGlError) {
    ui_layer layer;
    layer.handle_key(GLFW_KEY_F10, GLFW_PRESS);
    draw(layer);
    const std::vector<std::uint8_t> pixels = draw(layer); // the window sizes itself in its first frame
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    std::size_t lit = 0;
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        lit += pixels[i] + pixels[i + 1] + pixels[i + 2] > 60 ? 1 : 0;
    }
    EXPECT_GT(lit, 500u) << "the prompt's window and text";
}

// A layer that lists the debug window alone.
class debug_layer : public ui_layer {
public:
    debug_layer() {
        // Panels listed by the base go first, so the debug window is alone. m_panels gets the
        // address of a member, which is already built when this body runs.
        clear_panels();
        m_panels.push_back(&panel);
        panel.size = {240, 240};
    }
    debug_panel panel{"Debug Data", true};
};

TEST_P(UiLayerGl, TheDebugWindowWithEverySectionOpenStandsOutFromTheBackground) {
    debug_layer layer;
    layer.refresh();
    // The first frame creates the window; before it there would be nothing to find by name.
    draw(layer);
    ImGuiWindow *window = ImGui::FindWindowByName("Debug Data");
    ASSERT_NE(window, nullptr);
    for (const char *title : {"Vehicle", "Vehicle Engine", "Vehicle AI", "Vehicle Scan Table", "Scenario",
                              "Scenario Event Queue", "Camera", "Gfx Renderer"}) {
        // ImGui keeps the open state of a section in its window's storage under the id of the
        // label; 1 means open. The next frame picks it up.
        window->StateStorage.SetInt(window->GetID(title), 1);
    }
    layer.refresh();
    const std::vector<std::uint8_t> pixels = draw(layer, 0.5f);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // The window's rectangle in framebuffer rows, which run from the bottom.
    const int x0 = std::clamp(static_cast<int>(window->Pos.x), 0, size);
    const int x1 = std::clamp(static_cast<int>(window->Pos.x + window->Size.x), 0, size);
    // Window coordinates run from the top, so the bottom edge gives the first row: a window from
    // 10 to 250 covers rows 6 to 246 of 256. Clamping keeps the pixel index inside the buffer.
    const int y0 = std::clamp(size - static_cast<int>(window->Pos.y + window->Size.y), 0, size);
    const int y1 = std::clamp(size - static_cast<int>(window->Pos.y), 0, size);
    ASSERT_GT(x1 - x0, 100);
    ASSERT_GT(y1 - y0, 100);
    std::size_t differing = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const std::size_t i = (static_cast<std::size_t>(y) * size + static_cast<std::size_t>(x)) * 4;
            // The grey of 0.5 reads back as about 128 a channel; the 24 leaves room for rounding.
            const int difference = std::abs(pixels[i] - 128) + std::abs(pixels[i + 1] - 128) + std::abs(pixels[i + 2] - 128);
            differing += difference > 24 ? 1 : 0;
        }
    }
    EXPECT_GT(differing, static_cast<std::size_t>((x1 - x0) * (y1 - y0)) * 9 / 10) << "the window over the grey";
}

TEST_P(UiLayerGl, AResizeReachesTheDisplaySizeInTheNextFrame) {
    ui_layer layer;
    // The real window is 64 x 64, so the display size has to follow the reported size and not the
    // window.
    Application.on_framebuffer_resize(1280, 720);
    layer.render();
    const ImGuiIO &io = ImGui::GetIO();
    EXPECT_FLOAT_EQ(io.DisplaySize.x, 1280.0f);
    EXPECT_FLOAT_EQ(io.DisplaySize.y, 720.0f);
    EXPECT_FLOAT_EQ(io.DisplayFramebufferScale.x, 1.0f);
    EXPECT_FLOAT_EQ(io.DisplayFramebufferScale.y, 1.0f);
}

TEST_P(UiLayerGl, ADisabledCursorStaysHiddenAndAnUntouchedModeIsLeftAlone) {
    ui_layer layer;
    GLFWwindow *window = window_->get();
    ui_layer::set_cursor_mode(GLFW_CURSOR_DISABLED);
    EXPECT_FALSE(Global.cursor_usable);
    for (int frame = 0; frame < 3; ++frame) {
        // Hand, None, Hand asks for a visible and an invisible pointer in turn, and neither may
        // change the disabled mode.
        ImGui::SetMouseCursor(frame == 1 ? ImGuiMouseCursor_None : ImGuiMouseCursor_Hand);
        layer.render();
        EXPECT_EQ(glfwGetInputMode(window, GLFW_CURSOR), GLFW_CURSOR_DISABLED) << "frame " << frame;
    }
    // Until the back-end hid the cursor itself, it leaves the application's mode.
    ui_layer::set_cursor_mode(GLFW_CURSOR_HIDDEN);
    EXPECT_TRUE(Global.cursor_usable);
    layer.render();
    EXPECT_EQ(glfwGetInputMode(window, GLFW_CURSOR), GLFW_CURSOR_HIDDEN);
}

INSTANTIATE_TEST_SUITE_P(Contexts, UiLayerGl, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "Es30" : "Desktop"; });

// A suite of its own, so that it can run on desktop GL alone: ES 3.0 has no GL_FRAMEBUFFER_SRGB
// switch.
class UiLayerSrgb : public UiLayerGl {};

TEST_P(UiLayerSrgb, TheSrgbConversionStateAfterTheDrawIsTheStateBefore) {
    ui_layer layer;
    layer.handle_key(GLFW_KEY_F10, GLFW_PRESS);
    // On, off and on again, so that a draw that always left one fixed state would fail.
    for (const bool enabled : {true, false, true}) {
        if (enabled) {
            glEnable(GL_FRAMEBUFFER_SRGB);
        } else {
            glDisable(GL_FRAMEBUFFER_SRGB);
        }
        draw(layer);
        EXPECT_EQ(glIsEnabled(GL_FRAMEBUFFER_SRGB) == GL_TRUE, enabled);
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

INSTANTIATE_TEST_SUITE_P(Desktop, UiLayerSrgb, ::testing::Values(false));

} // namespace
