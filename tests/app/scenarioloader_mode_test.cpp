/*
 * Runs the scenario loader inside the test process, on the global Application with a real window
 * and renderer. The fixture builds a folder of shipped data and installs draw_and_capture() as the
 * interface drawer; load() then creates the modes and runs the loader's single step. While that
 * step reads the scenery, the drawer copies the first frame with progress into Captured, where the
 * test finds it afterwards. Captured, FakeTicks, Global and the loader's clock outlive a single
 * test, so what a test needs from them must be set before load().
 */
#include "app/scenarioloader_mode.h"

#include "app/simulator_app.h"
#include "foundation/command_queue.h"
#include "foundation/config.h"
#include "foundation/log.h"
#include "render/postfx.h"
#include "render/renderer.h"
#include "simulation/item_tables.h"
#include "tests/app/application_support.h"
#include "tests/foundation/settings_fixture.h"
#include "tests/support/gl_test_support.h"

#include <epoxy/gl.h>
#include <GLFW/glfw3.h>
#include <gmock/gmock.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

// What the first progress frame of the reader showed, read back after the layer was drawn.
struct progress_frame {
    // Set at the first capture and then blocks further ones, so later progress frames do not
    // overwrite the picture.
    bool taken = false;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels; // RGBA, bottom row first
    bool loading_window = false;
    // Input rather than result: a test sets it before load() to have the quit keys pressed during
    // the captured frame.
    bool press_quit_keys = false;
    float progress = 0.0f;
};
// The drawer takes no arguments and returns nothing, so it exchanges data with the tests through
// this global.
progress_frame Captured;

// Stands in for the plain interface drawer, so it must still draw the layer itself, and do so
// first: the pixels are read back after that.
void draw_and_capture() {
    Application.draw_mode_ui();
    // The empty stack is ruled out before its top index is used to look up a mode.
    if (Captured.taken || Application.mode_stack_empty()) {
        return;
    }
    const auto &layer = Application.m_modes[Application.top_mode_index()]->m_userinterface;
    // With both values at zero no progress has been reported yet, as in the frame drawn when the
    // loader is pushed, so the capture waits for a later one.
    if (layer == nullptr || (layer->progress() == 0.0f && layer->subprogress() == 0.0f)) {
        return;
    }
    Captured.taken = true;
    Captured.width = Global.window_width;
    Captured.height = Global.window_height;
    // Four bytes a pixel: 640 x 480 needs 1,228,800 bytes. Rows of whole RGBA pixels also fit
    // OpenGL's default 4-byte row alignment, so no padding appears between them.
    Captured.pixels.resize(static_cast<std::size_t>(Captured.width) * Captured.height * 4);
    glReadPixels(0, 0, Captured.width, Captured.height, GL_RGBA, GL_UNSIGNED_BYTE, Captured.pixels.data());
    // Drawn in the frame just finished; the next one is open.
    const ImGuiWindow *window = ImGui::FindWindowByName("###Loading");
    Captured.loading_window = window != nullptr && window->WasActive;
    Captured.progress = layer->progress();
    if (Captured.press_quit_keys) {
        // The keys arrive in the middle of the load step, not between steps, which is the
        // situation the quit check needs.
        Application.on_key(GLFW_KEY_F10, 0, GLFW_PRESS, 0);
        Application.on_key(GLFW_KEY_Y, 0, GLFW_PRESS, 0);
    }
}

std::int64_t FakeTicks = 0;
std::int64_t fake_clock() {
    // Returns the old value and then moves on: the first reading gives 0, the second 599,000,000.
    // At 59.9 s for that difference a tick is 100 ns. A third reading inside the measured span
    // would change the result.
    const std::int64_t now = FakeTicks;
    FakeTicks += 599'000'000; // 59.9 s between the start and the end of the load
    return now;
}

// The program's own application object with its window, renderer, modes and
// interface, in a folder holding the shipped data and the demo scenery.
class ScenarioLoader : public vk38::test::SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        VK38_REQUIRE_DISPLAY();
        const fs::path data = vk38::test::source_dir() / "data";
        for (const char *folder : {"shaders", "textures", "models", "dynamic", "sounds", "fonts"}) {
            if (fs::exists(data / folder)) {
                fs::create_directory_symlink(data / folder, dir / folder);
            }
        }
        // A real folder with copies, not a link like the others, because tests write their own
        // scenarios into it and the source tree must stay as it is.
        fs::create_directory(dir / "scenery");
        for (const auto &entry : fs::directory_iterator(data / "scenery")) {
            if (entry.path().extension() != ".sbt") {
                // copy_file throws on a folder, so data/scenery has to hold plain files beside the
                // skipped .sbt ones.
                fs::copy_file(entry.path(), dir / "scenery" / entry.path().filename());
            }
        }
        // The settings are assigned directly, as no settings file is read here, and they must be
        // in place before the window is created from them.
        Global.sound_enabled = false;
        Global.capture_on_start = false;
        Global.window_width = 640;
        Global.window_height = 480;
        Global.scenery_file = "td.scn";
        Global.ui_language = "en";
        Captured = progress_frame{};
        ASSERT_EQ(Application.create_main_window(), 0) << read_file("errors.txt");
        ASSERT_EQ(Application.init_graphics(), 0) << read_file("errors.txt");
        ASSERT_EQ(Application.init_locale(), 0);
        // Keeps ImGui from loading or saving window positions, which the pixel checks rely on.
        // GetIO() needs an ImGui context, so this follows the start steps.
        ImGui::GetIO().IniFilename = nullptr;
        GfxRenderer.set_interface_drawer(draw_and_capture);
        CommandQueue.clear();
    }
    void TearDown() override {
        // The pointer is static, so a fake clock left in it would also time the loads of later
        // tests.
        scenarioloader_mode::clock_ticks = nullptr;
        vk38::test::take_down_application();
        CommandQueue.clear();
        SettingsTest::TearDown();
    }

    // Creates the modes and pushes the loader (which draws its first frame), then runs its one step.
    void load() {
        // A failed ASSERT returns from load() alone; the calling test carries on with its own
        // checks.
        ASSERT_EQ(Application.create_modes(), 0);
        ASSERT_EQ(Application.top_mode_index(), mode_index::scenario_loader);
        // True is expected even when the scenario is missing, since that test calls load() too. A
        // failed load shows in the mode stack and in failed() instead.
        EXPECT_TRUE(Application.m_modes[mode_index::scenario_loader]->step_frame());
    }

    std::string log() const { return read_file("log.txt"); }
};

TEST_F(ScenarioLoader, LoadsTheDemoSceneryLogsItsTimeAndHandsOverToTheDrivingMode) {
    load();
    EXPECT_THAT(log(), HasSubstr("\nLoading scenario..."));
    EXPECT_THAT(log(), HasSubstr("Scenario loading time: "));
    EXPECT_THAT(log(), HasSubstr(" seconds"));
    ASSERT_FALSE(Application.mode_stack_empty());
    EXPECT_EQ(Application.top_mode_index(), mode_index::driver);
    // Other messages in errors.txt are tolerated; "Bad init" alone counts as a failure. The file
    // is read only if it exists.
    EXPECT_FALSE(fs::exists(dir / "errors.txt") && read_file("errors.txt").find("Bad init") != std::string::npos);
    EXPECT_EQ(glfwWindowShouldClose(Application.window_at(0)), GLFW_FALSE);
}

TEST_F(ScenarioLoader, AProgressFrameShowsTheLogoUprightAndTheLoadingBar) {
    const std::string command = "python3 '" + (vk38::test::source_dir() / "tools" / "make-demo-scenery").string() +
                                "' --scale 10 '" + (dir / "scenery" / "td10.scn").string() + "' >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    Global.scenery_file = "td10.scn";
    // The log panel would lie over the progress window.
    Global.loading_log = false;
    // Has to be set after SetUp(), which resets Captured, and before load(), during which the
    // frame is drawn.
    Captured.press_quit_keys = true;
    load();
    ASSERT_TRUE(Captured.taken) << "the reader drew no progress frame";
    EXPECT_TRUE(Captured.loading_window);
    {
        // For a person to look at: build/test-artifacts/loading-frame.ppm.
        fs::create_directories(vk38::test::artifacts_dir());
        std::ofstream out(vk38::test::artifacts_dir() / "loading-frame.ppm", std::ios::binary);
        out << "P6\n" << Captured.width << " " << Captured.height << "\n255\n";
        // PPM stores the top row first and OpenGL delivers the bottom row first, so the rows are
        // written from last to first. Three of the four bytes are written, which drops alpha.
        for (int y = Captured.height - 1; y >= 0; --y) {
            for (int x = 0; x < Captured.width; ++x) {
                out.write(reinterpret_cast<const char *>(&Captured.pixels[(static_cast<std::size_t>(y) * Captured.width + x) * 4]), 3);
            }
        }
    }
    // Turns a distance from the top into a row of the bottom-first buffer: at height 480, 10 from
    // the top is row 469.
    const auto pixel = [](int x, int y_from_top) {
        const std::size_t row = static_cast<std::size_t>(Captured.height - 1 - y_from_top);
        const std::uint8_t *p = &Captured.pixels[(row * Captured.width + x) * 4];
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    // Sky at the top right, ground at the bottom right: the picture is the right way up.
    const auto top = pixel(Captured.width - 20, 10);
    const auto bottom = pixel(Captured.width - 20, Captured.height - 10);
    EXPECT_GT(top[2], top[0] + 60) << "blue sky at the top";
    EXPECT_GT(bottom[0], bottom[2] + 20) << "brown ground at the bottom";
    // The progress bar's fill (the classic style's yellow) inside the window at (50, 50).
    int bar = 0;
    for (int y = 50; y < 160; ++y) {
        for (int x = 50; x < 400; ++x) {
            const auto c = pixel(x, y);
            bar += c[0] > 160 && c[1] > 110 && c[2] < 70 ? 1 : 0;
        }
    }
    EXPECT_GT(bar, 20) << "a partly filled bar at progress " << Captured.progress;

    // F10 then Y in that frame: the load still completes, then the loop ends.
    EXPECT_EQ(glfwWindowShouldClose(Application.window_at(0)), GLFW_TRUE);
    EXPECT_THAT(log(), HasSubstr("Scenario loading time: "));
    // The close request is already set, so the loop returns at once with the code of a normal end.
    EXPECT_EQ(Application.main_loop(), 0);
}

TEST_F(ScenarioLoader, AMissingScenarioEndsTheProgramWithoutTheDrivingMode) {
    Global.scenery_file = "missing.scn";
    load();
    EXPECT_THAT(read_file("errors.txt"), HasSubstr("Bad init: scenario loading failed"));
    // The loader has left the stack and the driving mode was not pushed in its place.
    EXPECT_TRUE(Application.mode_stack_empty());
    EXPECT_TRUE(Application.failed());
    EXPECT_THAT(log(), Not(HasSubstr("Scenario loading time")));
}

TEST_F(ScenarioLoader, TheLoadingTimeIsTruncatedToWholeSeconds) {
    // An empty scenario file still counts as a successful load, unlike a missing one, so the time
    // line is written.
    write_file("scenery/empty.scn", "");
    Global.scenery_file = "empty.scn";
    FakeTicks = 0;
    scenarioloader_mode::clock_ticks = fake_clock;
    load();
    // 59.9 s must give 59; rounding to the nearest second would give 60.
    EXPECT_THAT(log(), HasSubstr("Scenario loading time: 59 seconds"));
}

} // namespace
