/*
 * Renders the driving layer in a real OpenGL context and judges it by the pixels read back, by the
 * interface library's window records and by GLFW's cursor mode. The fixture links a vehicle with
 * its own driver to a cab and makes that the world's driven cab, which gives the panels something
 * to show. Pause state travels in two steps: a test writes the global flags, then refresh() takes
 * them up, and only after that does a render show or drop the dialog. World, transcripts and flags
 * are global, so they are put back around the tests.
 */
#include "app/driver_ui.h"

#include "ai/auto_driver.h"
#include "ai/timetable.h"
#include "app/transcript_log.h"
#include "cab/driver_cab.h"
#include "foundation/config.h"
#include "physics/vehicle_physics.h"
#include "simulation/world_state.h"
#include "tests/app/ui_gl_fixture.h"
#include "vehicle/dynamic_object.h"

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

// Also the row length and height of the pictures read back, so the pixel arithmetic below depends
// on both.
constexpr int width = 640;
constexpr int height = 480;

// The driving mode's layer drawn over a frame of four coloured quarters, with
// a driven cab on a locomotive with its own driver.
class DriverUiGl : public vk38::test::UiGlTest {
protected:
    DriverUiGl() : UiGlTest(width, height) {}

    void SetUp() override {
        UiGlTest::SetUp();
        // A skip or fatal failure in the base set-up returns from that function alone; without
        // this check the rest would run with no context.
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        simulation::World = {};
        Transcripts.reset();
        vehicle.Name = "gk27-1";
        vehicle.Physics = std::make_unique<TVehiclePhysics>(0.0, "ve30", "gk27-1", 1);
        vehicle.Driver = std::make_unique<TAutoDriver>(true, &vehicle, nullptr, true);
        vehicle.Driver->Timetable->RelationFrom = "Kvelno";
        vehicle.Driver->Timetable->RelationTo = "Tiskow";
        // Plain pointers from here on: the cab refers to the fixture's vehicle, and the world to
        // the fixture's cab.
        cab->vehicle = &vehicle;
        simulation::World.driven_cab = cab.get();
    }
    void TearDown() override {
        // The cab is destroyed after TearDown, so the world has to let go of its pointer here.
        simulation::World = {};
        Transcripts.reset();
        UiGlTest::TearDown();
    }

    // The scene's frame, with the layer over it when one is given; RGBA rows from the bottom.
    std::vector<std::uint8_t> draw(driver_ui *layer) {
        glEnable(GL_SCISSOR_TEST);
        const float colours[4][3] = {{0.7f, 0.2f, 0.1f}, {0.1f, 0.5f, 0.2f}, {0.2f, 0.3f, 0.7f}, {0.6f, 0.6f, 0.1f}};
        for (int quarter = 0; quarter < 4; ++quarter) {
            // The scissor box confines glClear to one quarter. Quarter 3 gives x 320, y 240 and a
            // size of 320 x 240, the top right one, since OpenGL counts from the bottom.
            glScissor((quarter % 2) * width / 2, (quarter / 2) * height / 2, width / 2, height / 2);
            glClearColor(colours[quarter][0], colours[quarter][1], colours[quarter][2], 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
        }
        // Otherwise the last quarter's box would stay in force for whatever is drawn next.
        glDisable(GL_SCISSOR_TEST);
        if (layer != nullptr) {
            layer->render();
        }
        return read_back();
    }

    // Share of the window's rectangle where the two pictures differ.
    static double differing_share(const ImGuiWindow &window, const std::vector<std::uint8_t> &a,
                                  const std::vector<std::uint8_t> &b) {
        const int x0 = std::clamp(static_cast<int>(window.Pos.x), 0, width);
        const int x1 = std::clamp(static_cast<int>(window.Pos.x + window.Size.x), 0, width);
        // Window positions count down from the top but the picture's rows count up from the
        // bottom, so the edges swap. A window at y 20 and 100 high covers rows 360 to 460.
        // Clamping keeps the loops inside the picture when a window hangs over its edge.
        const int y0 = std::clamp(height - static_cast<int>(window.Pos.y + window.Size.y), 0, height);
        const int y1 = std::clamp(height - static_cast<int>(window.Pos.y), 0, height);
        std::size_t differing = 0;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                const std::size_t i = (static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)) * 4;
                // The comparison binds last, so this adds 0 or 1. Channel differences of 10, 8 and
                // 6 sum to 24 and do not count; 10, 8 and 7 do. Alpha is ignored.
                differing += std::abs(a[i] - b[i]) + std::abs(a[i + 1] - b[i + 1]) + std::abs(a[i + 2] - b[i + 2]) > 24;
            }
        }
        const int area = (x1 - x0) * (y1 - y0);
        // A window wholly outside the picture has no area and gives 0 instead of a division by
        // zero.
        return area > 0 ? static_cast<double>(differing) / area : 0.0;
    }

    TDynamicObject vehicle;
    // Declared after the vehicle it points to, so it is destroyed first.
    std::unique_ptr<TDriverCab> cab = std::make_unique<TDriverCab>();
};

TEST_P(DriverUiGl, ThePanelsShowOverTheFrameAndThePauseDialogIsCentred) {
    driver_ui layer;
    layer.handle_key(GLFW_KEY_F2, GLFW_PRESS);
    Global.cursor_usable = true;
    layer.refresh();
    for (int i = 0; i < 3; ++i) {
        draw(&layer); // windows fit themselves to their contents over the first frames
    }
    // The same background without the layer, so that any difference between the two pictures comes
    // from the layer.
    const std::vector<std::uint8_t> scene = draw(nullptr);
    const std::vector<std::uint8_t> panels = draw(&layer);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    for (const char *label : {"Driving Aid###Driving Aid", "Timetable###Timetable"}) {
        const ImGuiWindow *panel = ImGui::FindWindowByName(label);
        ASSERT_NE(panel, nullptr) << label;
        // A window record outlives the window's last appearance, so finding it is not enough;
        // WasActive says it belonged to the latest finished frame.
        EXPECT_TRUE(panel->WasActive) << label;
        EXPECT_GT(differing_share(*panel, scene, panels), 0.5) << label;
    }
    EXPECT_EQ(ImGui::FindWindowByName("Transcripts###Transcripts"), nullptr) << "no due captions, no window";
    EXPECT_EQ(ImGui::FindWindowByName("Simulation Paused"), nullptr);

    Global.pause_flags = 2;
    layer.refresh();
    for (int i = 0; i < 3; ++i) {
        draw(&layer);
    }
    // Compared with the bare scene below, so the share holds even where the dialog covers a panel.
    const std::vector<std::uint8_t> paused = draw(&layer);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    const ImGuiWindow *dialog = ImGui::FindWindowByName("Simulation Paused");
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->WasActive);
    EXPECT_NEAR(dialog->Pos.x + dialog->Size.x * 0.5f, width * 0.5f, 1.0f);
    EXPECT_NEAR(dialog->Pos.y + dialog->Size.y * 0.5f, height * 0.5f, 1.0f);
    EXPECT_GT(dialog->Size.x, 100.0f);
    EXPECT_GT(differing_share(*dialog, scene, paused), 0.9);
    EXPECT_TRUE(ImGui::FindWindowByName("Driving Aid###Driving Aid")->WasActive) << "the panels stay under the dialog";
}

TEST_P(DriverUiGl, TheCursorIsFreedForTheDialogOnlyFromLookAroundModeAndNotInDebugMode) {
    driver_ui layer;
    GLFWwindow *window = window_->get();
    // Look-around mode is the starting point: a disabled cursor leaves cursor_usable false.
    ui_layer::set_cursor_mode(GLFW_CURSOR_DISABLED);
    ASSERT_FALSE(Global.cursor_usable);

    Global.pause_flags = 2;
    layer.refresh();
    EXPECT_EQ(glfwGetInputMode(window, GLFW_CURSOR), GLFW_CURSOR_NORMAL);
    EXPECT_FALSE(Global.cursor_usable) << "the dialog's pointer is not picking mode";
    Global.pause_flags = 0;
    layer.refresh();
    EXPECT_EQ(glfwGetInputMode(window, GLFW_CURSOR), GLFW_CURSOR_DISABLED) << "captured again on resume";

    // Debug mode keeps the dialog away, and the cursor with it.
    DebugModeFlag = true;
    Global.pause_flags = 2;
    layer.refresh();
    EXPECT_FALSE(layer.paused());
    EXPECT_EQ(glfwGetInputMode(window, GLFW_CURSOR), GLFW_CURSOR_DISABLED);
    DebugModeFlag = false;
    Global.pause_flags = 0;
    // Brings the layer back to an unpaused state before the next case.
    layer.refresh();

    // A usable cursor is left as it is on pause and resume.
    ui_layer::set_cursor_mode(GLFW_CURSOR_HIDDEN);
    ASSERT_TRUE(Global.cursor_usable);
    // The other dialog bit this time; the cursor cases above used 2.
    Global.pause_flags = 1;
    layer.refresh();
    EXPECT_TRUE(layer.paused());
    EXPECT_EQ(glfwGetInputMode(window, GLFW_CURSOR), GLFW_CURSOR_HIDDEN);
    Global.pause_flags = 0;
    layer.refresh();
    EXPECT_FALSE(layer.paused());
    EXPECT_EQ(glfwGetInputMode(window, GLFW_CURSOR), GLFW_CURSOR_HIDDEN);
}

// Both tests run once per context kind, and the parameter supplies the ending of the test's name.
INSTANTIATE_TEST_SUITE_P(Contexts, DriverUiGl, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "Es30" : "Desktop"; });

} // namespace
