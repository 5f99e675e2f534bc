/*
 * Runs the editor mode inside the real application: keys, buttons and pointer positions enter
 * through Application's handlers, and the camera, clock, scenery, log and drawn pixels are checked
 * afterwards. The main fixture starts the application in order, lets the loader step bring in the
 * demo and ends in the driving mode, on which a test stacks the editor. frame() then advances a
 * counter by hand. Picks and cursor depth come back from the renderer frames later, so tests loop
 * until they arrive. A smaller fixture opens the window with the editor alone. Application, Global
 * and the simulation tables outlive a test, so TearDown() empties them.
 */
#include "app/editor_mode.h"

#include "app/editor_ui.h"
#include "app/simulator_app.h"
#include "cab/driver_cab.h"
#include "foundation/command_queue.h"
#include "foundation/config.h"
#include "foundation/log.h"
#include "input/keyboard_input.h"
#include "model/anim_model.h"
#include "render/postfx.h"
#include "render/render_pass.h"
#include "render/renderer.h"
#include "render/screenshot.h"
#include "events/memcell_registry.h"
#include "simulation/item_tables.h"
#include "simulation/simulation_time.h"
#include "simulation/world_state.h"
#include "track/track_registry.h"
#include "tests/foundation/fake_frame_counter.h"
#include "tests/foundation/settings_fixture.h"
#include "tests/support/gl_test_support.h"

#include <epoxy/gl.h>
#include <GLFW/glfw3.h>
#include <glm/geometric.hpp>
#include <glm/mat3x3.hpp>
#include <gmock/gmock.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <png.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vk38::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// The settings, the arithmetic in window_pixel() and the indexing of the screenshot all use this
// size, so it has to be the real size of the window.
constexpr int width = 1024;
constexpr int height = 640;

// The program's own application on a display of the test's own (the pointer
// is moved over its window), with the shipped data and the demo scenery
// loaded by the scenario loader.
class EditorOnDemo : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        // A skip leaves SetUp() here but TearDown() still runs, which is why that one checks
        // window for null.
        if (display.empty()) {
            GTEST_SKIP() << "no X display and no Xvfb: the editor needs a window";
        }
        const fs::path data = source_dir() / "data";
        for (const char *folder : {"shaders", "textures", "models", "dynamic", "sounds"}) {
            fs::create_directory_symlink(data / folder, dir / folder);
        }
        // A real folder with copies, not a link: the export test writes into it, and through a
        // link those files would land in the source tree.
        fs::create_directory(dir / "scenery");
        for (const auto &entry : fs::directory_iterator(data / "scenery")) {
            if (entry.path().extension() != ".sbt") {
                fs::copy_file(entry.path(), dir / "scenery" / entry.path().filename());
            }
        }
        // The start-up's hooks, with no settings file: the defaults below stand.
        char program[] = "vk38";
        char *arguments[] = {program, nullptr};
        ASSERT_EQ(Application.read_settings_and_command_line(1, arguments), 0);
        // Set after the settings have been read, so that reading cannot overwrite them, and before
        // the window and the graphics are created.
        Global.sound_enabled = false;
        Global.capture_on_start = false;
        Global.loading_log = false;
        Global.window_width = width;
        Global.window_height = height;
        Global.scenery_file = "td.scn";
        Global.ui_language = "en";
        Global.shadow_maps_enabled = false;
        Global.env_maps_enabled = false;
        Global.motion_blur_enabled = false;
        Global.use_gles = gles;
        ASSERT_EQ(Application.create_main_window(), 0) << read_file("errors.txt");
        // Stays null when the window could not be created, and TearDown() then leaves out the
        // graphics shut-down.
        window = Application.window_at(0);
        glfwSetWindowPos(window, 0, 0);
        ASSERT_EQ(Application.init_graphics(), 0) << read_file("errors.txt");
        ASSERT_EQ(Application.init_locale(), 0);
        // With no file name ImGui neither loads nor saves its layout, so a panel's place does not
        // depend on an earlier run. The ImGui context has to exist by now.
        ImGui::GetIO().IniFilename = nullptr;
        CommandQueue.clear();
        keyboard_input::reset_key_states();
        ASSERT_EQ(Application.create_modes(), 0);
        // One step of the loader reads the whole scenery and hands over to the driving mode, as
        // the two checks after it confirm.
        ASSERT_TRUE(Application.m_modes[mode_index::scenario_loader]->step_frame());
        ASSERT_FALSE(Application.mode_stack_empty());
        ASSERT_EQ(Application.top_mode_index(), mode_index::driver);
        // Installed once the loading is over; from here the tests decide through frame() how much
        // time passes.
        install_fake_frame_counter();
        editor = static_cast<editor_mode *>(Application.m_modes[mode_index::editor].get());
        station = simulation::Instances.find("tiskow_station");
        ASSERT_NE(station, nullptr);
    }
    void TearDown() override {
        // Modes are left one by one until none remains, so that each can undo what it changed
        // while the objects it uses still exist.
        while (Application.unstack_mode()) {
        }
        // Screenshots are written in the background; the wait keeps a late writer from running
        // into the clean-up below.
        wait_for_screenshot_writers(std::chrono::seconds(5));
        // This frees the modes, so the editor pointer must not be used any more.
        Application.m_modes = {};
        // The tables' reset only forgets the driving mode's cab.
        release_driven_cab();
        simulation::reset_item_tables();
        // The renderer and the shared effects hold OpenGL objects, which can be deleted only while
        // the context lives, so they go before shut_down() closes the window.
        if (window != nullptr) {
            GfxRenderer.reset();
            gl::postfx::release_shared();
            Application.shut_down();
        }
        simulation::World = {};
        CommandQueue.clear();
        keyboard_input::reset_key_states();
        SettingsTest::TearDown();
    }

    // One pass of the main loop, 40 ms long; with a picture taken as the loop
    // takes its screenshots, before the swap.
    void frame(bool screenshot = false) {
        FakeCounterTicks += 40;
        // A failed ASSERT in this helper returns from frame() only; the calling test goes on. The
        // top mode is looked up again after the swap because a step may change the stack.
        ASSERT_TRUE(Application.m_modes[Application.top_mode_index()]->step_frame());
        ASSERT_TRUE(GfxRenderer.render_frame());
        if (screenshot) {
            capture_screenshot();
        }
        GfxRenderer.present_frame();
        Application.m_modes[Application.top_mode_index()]->after_event_poll();
        CommandQueue.repeat_held_commands();
    }

    // The window cursor position (origin top left) of a world point.
    glm::dvec2 window_pixel(const glm::dvec3 &point) {
        // A fresh colour pass gives the same camera and projection that the next picture will use,
        // so call this only after the camera has been placed.
        render_pass pass;
        GfxRenderer.setup_pass(pass, rendermode::color);
        // Only the rotation of the view matrix is kept. The camera position is subtracted in
        // double precision first, so the step down to float loses nothing that matters far from
        // the origin.
        const glm::vec4 clip = pass.projection * glm::mat4(glm::mat3(pass.modelview)) *
                               glm::vec4(glm::vec3(point - pass.camera_position), 1.0f);
        EXPECT_GT(clip.w, 0.0f) << "the point lies behind the camera";
        // From -1..1 to pixels, with y turned over because the window counts from the top: x 0
        // gives 512, and y 0.5 gives 640 - 1.5 * 0.5 * 640 = 160.
        return glm::dvec2((clip.x / clip.w + 1.0) * 0.5 * width, height - (clip.y / clip.w + 1.0) * 0.5 * height);
    }

    // The pointer over the pixel, and the movement handed to the application
    // as the window system would.
    void point_at(const glm::dvec2 &pixel) {
        // Both calls are needed: the first moves the pointer GLFW reports, the second tells the
        // application, since frame() itself does not poll for window events.
        glfwSetCursorPos(window, pixel.x, pixel.y);
        Application.on_cursor_pos(pixel.x, pixel.y);
    }

    // The editor camera 40 m from the station, looking at it.
    void look_at_station() {
        view_camera &camera = editor->camera();
        // The offset (-25, 6, 30) is about 39.5 m long.
        camera.position = station->area.centre + glm::dvec3(-25.0, 6.0, 30.0);
        // The camera aims 3 m above the look-at point.
        camera.look_at = station->area.centre + glm::dvec3(0.0, -1.0, 0.0);
        // The aim ends 2 m above the centre (-1 + 3), the very point pick_station() clicks, so the
        // click falls near the middle of the window.
        camera.aim_at_target();
        frame();
        frame();
    }

    // Clicks on the station and waits for the renderer's answer.
    void pick_station() {
        point_at(window_pixel(station->area.centre + glm::dvec3(0.0, 2.0, 0.0)));
        // The button stays down on return, so the station is already being dragged: every later
        // movement moves it until the test sends the release.
        Application.on_mouse_button(GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS, 0);
        // The answer takes a few frames. The loop gives up after six without failing, so the
        // caller has to check selected_node().
        for (int i = 0; i < 6 && editor->selected_node() == nullptr; ++i) {
            frame();
        }
    }

    editor_ui &layer() { return static_cast<editor_ui &>(*editor->m_userinterface); }

    // SetUp() reads this, so a derived fixture has to set it before calling the base version.
    bool gles = false; // OpenGL ES 3.0 in place of OpenGL 3.3 core
    // Built with the fixture, before SetUp(), and destroyed after TearDown(), so the display
    // outlasts the window on it.
    private_display_scope display;
    GLFWwindow *window = nullptr;
    // Borrowed from Application.m_modes, which owns the mode.
    editor_mode *editor = nullptr;
    TAnimModel *station = nullptr;
};

TEST_F(EditorOnDemo, TheClockStandsWhileTheEditorCameraWalks) {
    ASSERT_TRUE(Application.stack_mode(mode_index::editor));
    frame();
    // Taken after the first editor frame. The comparisons below are exact, because a standing
    // clock may not gain even a rounding error.
    const double simulated = frame_timer::simulation_time();
    const auto clock = simulation::Time.data;
    const glm::dvec3 start = Camera.position;
    EXPECT_EQ(start, glm::dvec3(0.0, 15.0, 0.0));
    EXPECT_TRUE(simulation::World.ready);

    Application.on_key(GLFW_KEY_UP, 0, GLFW_PRESS, 0);
    // 25 frames of 40 ms make one second; the key counts as held from the single press to the
    // single release.
    for (int i = 0; i < 25; ++i) {
        frame();
    }
    Application.on_key(GLFW_KEY_UP, 0, GLFW_RELEASE, 0);
    EXPECT_GT(glm::distance(Camera.position, start), 1.0) << "a second of walking";
    EXPECT_EQ(Camera.position, editor->camera().position);
    EXPECT_EQ(frame_timer::simulation_time(), simulated);
    EXPECT_EQ(simulation::Time.data.hour, clock.hour);
    EXPECT_EQ(simulation::Time.data.minute, clock.minute);
    EXPECT_EQ(simulation::Time.data.second, clock.second);
    EXPECT_EQ(simulation::Time.data.millisecond, clock.millisecond);
}

// On both kinds of GL: GL ES reads the depth through a drawing pass of its own
// in the middle of the colour pass.
class EditorDragOnDemo : public EditorOnDemo, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        // The choice has to be in place before the base SetUp() copies it to Global and creates
        // the window.
        gles = GetParam();
        EditorOnDemo::SetUp();
    }
};

TEST_P(EditorDragOnDemo, AClickPicksADemoModelADragMovesItAndThePanelNamesIt) {
    ASSERT_TRUE(Application.stack_mode(mode_index::editor));
    look_at_station();
    pick_station();
    ASSERT_EQ(editor->selected_node(), station);
    EXPECT_EQ(glfwGetInputMode(window, GLFW_CURSOR), GLFW_CURSOR_DISABLED) << "captured for the drag";
    EXPECT_FALSE(Global.cursor_usable);

    // Dragged over the land beside it, which lies a little lower. The depth
    // is read before the items are drawn: the point is on the ground, not on
    // the station.
    const glm::dvec3 land = station->area.centre + glm::dvec3(6.0, -0.7, -5.0);
    // A copy of the centre, because the drag changes the station itself and the height has to be
    // compared with the old one.
    const glm::dvec3 before = station->area.centre;
    const glm::dvec2 pixel = window_pixel(land);
    // The application is not told yet. The renderer must first read the depth under the new
    // position, or the drag would use the point from the old one.
    glfwSetCursorPos(window, pixel.x, pixel.y);
    glm::dvec3 under_cursor(0.0);
    // A depth read can lag behind the pointer, so the loop waits for two equal reads in a row:
    // old, new, new ends on the third frame.
    for (int i = 0; i < 8; ++i) {
        frame();
        // The offset is measured from the camera; adding the camera position makes it a point in
        // the world.
        const glm::dvec3 read = GfxRenderer.cursor_offset() + Camera.position;
        if (GfxRenderer.cursor_on_surface() && read == under_cursor) {
            break;
        }
        under_cursor = read;
    }
    ASSERT_TRUE(GfxRenderer.cursor_on_surface());
    EXPECT_LT(glm::distance(glm::dvec2(under_cursor.x, under_cursor.z), glm::dvec2(land.x, land.z)), 0.5);
    EXPECT_NEAR(under_cursor.y, land.y, 0.5);
    // The movement arrives only now, with the depth settled, and puts the station on the point
    // just read.
    Application.on_cursor_pos(pixel.x, pixel.y);
    // The tolerance is tight here, unlike the half metre above: the land point was an estimate,
    // but the station has to take the renderer's point itself.
    EXPECT_NEAR(station->area.centre.x, under_cursor.x, 1e-6);
    EXPECT_NEAR(station->area.centre.z, under_cursor.z, 1e-6);
    EXPECT_EQ(station->area.centre.y, before.y) << "without ctrl the height stays";

    // With ctrl it takes the ground's height.
    // As X reports them: the modifier's bit only from the next event on.
    Application.on_key(GLFW_KEY_LEFT_CONTROL, 0, GLFW_PRESS, 0);
    // Half a pixel makes a new movement, which is what applies the height. No frame is drawn in
    // between, so the renderer still holds the same ground point.
    Application.on_cursor_pos(pixel.x + 0.5, pixel.y);
    Application.on_key(GLFW_KEY_LEFT_CONTROL, 0, GLFW_RELEASE, GLFW_MOD_CONTROL);
    EXPECT_NEAR(station->area.centre.y, under_cursor.y, 1e-6);

    Application.on_mouse_button(GLFW_MOUSE_BUTTON_LEFT, GLFW_RELEASE, 0);
    EXPECT_EQ(glfwGetInputMode(window, GLFW_CURSOR), GLFW_CURSOR_NORMAL);
    frame();
    // The frame after the release has refilled the panel. A model gives five lines: mouse, name
    // and location, angle and lights, mesh, skin; so the mesh is at index 3.
    const auto &lines = layer().m_itempropertiespanel.text_lines;
    ASSERT_GE(lines.size(), 5u);
    EXPECT_THAT(lines[0].data, StartsWith("mouse location: ["));
    EXPECT_THAT(lines[1].data, StartsWith("node name: tiskow_station\nlocation: ["));
    EXPECT_EQ(lines[3].data, "mesh: building");

    // In debug mode the renderer's once-a-second hover pick names it in the tooltip.
    DebugModeFlag = true;
    // Window y grows downwards, so 20 less points higher up, at the building and not at the ground
    // by its foot.
    glfwSetCursorPos(window, pixel.x, pixel.y - 20.0);
    // 60 frames of 40 ms are 2.4 s, enough for two of the once-a-second picks.
    for (int i = 0; i < 60 && layer().m_tooltip.empty(); ++i) {
        frame();
    }
    EXPECT_EQ(layer().m_tooltip, "tiskow_station");
}

// Bool() gives false and then true, so the whole drag runs once on each kind of GL.
INSTANTIATE_TEST_SUITE_P(Gl, EditorDragOnDemo, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "es" : "desktop"; });

TEST_F(EditorOnDemo, CtrlShiftF11WritesAnExportThatTheScenarioReaderLoadsAgain) {
    ASSERT_TRUE(Application.stack_mode(mode_index::editor));
    look_at_station();
    pick_station();
    ASSERT_EQ(editor->selected_node(), station);
    // Raised by 2 m: 200 pixels up the screen with shift held.
    Application.on_key(GLFW_KEY_LEFT_SHIFT, 0, GLFW_PRESS, 0);
    const glm::dvec3 before = station->area.centre;
    const double x = 200.0;
    // The first movement sets a known starting height on the screen and the second is the climb; x
    // stays the same between them.
    Application.on_cursor_pos(x, 400.0);
    Application.on_cursor_pos(x, 200.0);
    Application.on_key(GLFW_KEY_LEFT_SHIFT, 0, GLFW_RELEASE, GLFW_MOD_SHIFT);
    Application.on_mouse_button(GLFW_MOUSE_BUTTON_LEFT, GLFW_RELEASE, 0);
    const glm::dvec3 raised = station->area.centre;
    // More than 1 m is enough here. The exact height is kept in raised and compared after the
    // reload.
    ASSERT_GT(raised.y, before.y + 1.0);

    // These are copied now because the tables are emptied before the export is read back.
    const float station_angle = station->Rotation.y;
    const std::size_t tracks = track_registry.size();
    const std::size_t models = simulation::Instances.size();
    Application.on_key(GLFW_KEY_F11, 0, GLFW_PRESS, GLFW_MOD_CONTROL | GLFW_MOD_SHIFT);
    Application.on_key(GLFW_KEY_F11, 0, GLFW_RELEASE, GLFW_MOD_CONTROL | GLFW_MOD_SHIFT);
    // F11 alone leaves the editor; with both modifiers it has to export and stay.
    EXPECT_EQ(Application.top_mode_index(), mode_index::editor);
    EXPECT_THAT(read_file("log.txt"), HasSubstr("Scenery data export done."));
    ASSERT_TRUE(fs::exists(dir / "scenery" / "td_export.scm"));
    ASSERT_TRUE(fs::exists(dir / "scenery" / "td_export.ctr"));

    // The old world goes first, or the reloaded items would join it and the counts would prove
    // nothing. From here station is stale, so the model is looked up again by name below.
    while (Application.unstack_mode()) {
    }
    release_driven_cab();
    simulation::reset_item_tables();
    // The scenario holds nothing but the two exported files, so whatever is found after loading
    // came from them.
    write_file("scenery/reread.scn", "include td_export.scm end\ninclude td_export.ctr end\nfirstinit\n");
    // The demo may have left errors of its own in the file; only what the reload appends is
    // compared.
    const std::size_t errors_before = read_file("errors.txt").size();
    ASSERT_TRUE(simulation::World.load_scenario("reread.scn"));
    EXPECT_EQ(read_file("errors.txt").substr(errors_before), "");
    EXPECT_EQ(track_registry.size(), tracks);
    EXPECT_EQ(simulation::Instances.size(), models);
    TAnimModel *reread = simulation::Instances.find("tiskow_station");
    ASSERT_NE(reread, nullptr);
    // An exact comparison: an export that rounded the coordinates, say to two decimals, would fail
    // here.
    EXPECT_EQ(reread->area.centre, raised) << "exact numbers read back";
    EXPECT_EQ(reread->Rotation.y, station_angle);
}

TEST_F(EditorOnDemo, AScreenshotShowsThePanelOverTheScenery) {
    ASSERT_TRUE(Application.stack_mode(mode_index::editor));
    look_at_station();
    pick_station();
    ASSERT_EQ(editor->selected_node(), station);
    // Ends the drag begun by the pick, so the frames below no longer move the station.
    Application.on_mouse_button(GLFW_MOUSE_BUTTON_LEFT, GLFW_RELEASE, 0);
    fs::create_directories(artifacts_dir() / "editor_screenshot");
    // The folder survives from run to run. It is emptied so that the count of one file below
    // speaks for this run alone.
    for (const auto &old : fs::directory_iterator(artifacts_dir() / "editor_screenshot")) {
        fs::remove(old.path());
    }
    Global.screenshot_dir = (artifacts_dir() / "editor_screenshot").string();
    // One frame without a picture lets ImGui settle the size of the panel for its new lines before
    // the shot.
    frame();
    frame(true);
    // Without the wait the file could be missing or half written when it is read.
    ASSERT_TRUE(wait_for_screenshot_writers(std::chrono::seconds(10)));
    // ImGui builds the identifier from the part starting at ###, so the window is found whatever
    // title it shows.
    const ImGuiWindow *panel = ImGui::FindWindowByName("###Node Properties");
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(panel->WasActive);

    std::vector<fs::path> files;
    for (const auto &entry : fs::directory_iterator(Global.screenshot_dir)) {
        files.push_back(entry.path());
    }
    ASSERT_EQ(files.size(), 1u) << "for a person to look at: build/test-artifacts/editor_screenshot/";
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_NE(png_image_begin_read_from_file(&image, files[0].c_str()), 0);
    // The format is set after the header has been read, which fills in the file's own, and before
    // the buffer is sized from it: three bytes a pixel, rows packed without gaps.
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> rgb(PNG_IMAGE_SIZE(image));
    ASSERT_NE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr), 0);
    ASSERT_EQ(static_cast<int>(image.width), width);
    ASSERT_EQ(static_cast<int>(image.height), height);
    const auto pixel = [&](int px, int py) { // rows top first
        // Pixel (1014, 10) starts at byte (10 * 1024 + 1014) * 3 = 33762. This holds only because
        // the image width was checked above.
        const std::size_t at = (static_cast<std::size_t>(py) * width + static_cast<std::size_t>(px)) * 3;
        return glm::ivec3(rgb[at], rgb[at + 1], rgb[at + 2]);
    };

    // Inside the panel below its title bar: light text on the dark window.
    const int x0 = static_cast<int>(panel->Pos.x);
    const int y0 = static_cast<int>(panel->Pos.y + panel->TitleBarHeight());
    // Cut at the edge of the picture: a panel reaching past it would send pixel() into the next
    // row or beyond the buffer.
    const int x1 = std::min(static_cast<int>(panel->Pos.x + panel->Size.x), width);
    const int y1 = std::min(static_cast<int>(panel->Pos.y + panel->Size.y), height);
    // A collapsed or tiny panel would make the shares below meaningless.
    ASSERT_GT(x1 - x0, 100);
    ASSERT_GT(y1 - y0, 30);
    int text = 0;
    int dark = 0;
    for (int py = y0; py < y1; ++py) {
        for (int px = x0; px < x1; ++px) {
            const glm::ivec3 c = pixel(px, py);
            // A pixel such as (200, 200, 200) counts as text and (30, 30, 30) as background; a
            // middle grey like (100, 100, 100) counts as neither.
            text += c.r > 170 && c.g > 170 && c.b > 170 ? 1 : 0;
            dark += c.r + c.g + c.b < 150 ? 1 : 0;
        }
    }
    const int area = (x1 - x0) * (y1 - y0);
    // Shares instead of counts, so the panel may change size: with 300 by 200 pixels, over 1200
    // have to be light and over 20000 dark.
    EXPECT_GT(text, area / 50) << "the lines' letters";
    EXPECT_GT(dark, area / 3) << "the window's background";

    // Around it the scenery: sky at the top right.
    const glm::ivec3 sky = pixel(width - 10, 10);
    // Only more blue than red is asked for, not a fixed shade.
    EXPECT_GT(sky.b, sky.r) << sky.r << " " << sky.g << " " << sky.b;
}

TEST_F(EditorOnDemo, F11ReturnsToDrivingWithItsCameraAndFlags) {
    view_camera driving;
    driving.position = glm::dvec3(5.0, 3.0, 300.0);
    driving.angle = glm::dvec3(0.05, 1.0, 0.0);
    // Values the editor would not reach by itself, set before it is stacked, so that getting them
    // back proves they were kept.
    set_main_camera(driving);
    FreeFlyModeFlag = false;
    ASSERT_TRUE(Application.stack_mode(mode_index::editor));
    // The editor camera has to move away first; otherwise the checks below would pass without
    // anything being restored.
    Application.on_key(GLFW_KEY_UP, 0, GLFW_PRESS, 0);
    frame();
    frame();
    Application.on_key(GLFW_KEY_UP, 0, GLFW_RELEASE, 0);
    // No frame follows the key: the mode, camera, flags and cursor have to be back as soon as
    // on_key() returns.
    Application.on_key(GLFW_KEY_F11, 0, GLFW_PRESS, 0);
    ASSERT_EQ(Application.top_mode_index(), mode_index::driver);
    EXPECT_EQ(Camera.position, driving.position);
    EXPECT_EQ(Camera.angle, driving.angle);
    EXPECT_FALSE(FreeFlyModeFlag);
    EXPECT_FALSE(EditorModeFlag);
    EXPECT_TRUE(Global.cursor_usable);
    EXPECT_EQ(glfwGetInputMode(window, GLFW_CURSOR), GLFW_CURSOR_NORMAL);
}

TEST_F(EditorOnDemo, F11FromTheDrivingModeStandsTheClockAndF11AgainGivesBackTheDrivingCamera) {
    frame();
    // The clock is compared over one driving frame, to show that it does run before the editor
    // stops it.
    const double driven = frame_timer::simulation_time();
    frame();
    EXPECT_GT(frame_timer::simulation_time(), driven) << "the driving mode runs the clock";
    const glm::dvec3 position = Camera.position;
    const glm::dvec3 angle = Camera.angle;
    const bool free_fly = FreeFlyModeFlag;
    const bool usable = Global.cursor_usable;

    Application.on_key(GLFW_KEY_F11, 0, GLFW_PRESS, 0);
    // Each press gets its release, so the second F11 below arrives as a new press and not as a
    // held key.
    Application.on_key(GLFW_KEY_F11, 0, GLFW_RELEASE, 0);
    ASSERT_EQ(Application.top_mode_index(), mode_index::editor);
    EXPECT_TRUE(EditorModeFlag);
    frame();
    // Read after the first editor frame, as the value that ten more frames must leave unchanged.
    const double standing = frame_timer::simulation_time();
    Application.on_key(GLFW_KEY_UP, 0, GLFW_PRESS, 0);
    for (int i = 0; i < 10; ++i) {
        frame();
    }
    Application.on_key(GLFW_KEY_UP, 0, GLFW_RELEASE, 0);
    EXPECT_EQ(frame_timer::simulation_time(), standing);
    EXPECT_EQ(Camera.position, editor->camera().position);
    EXPECT_NE(Camera.position, position) << "the editor camera walked";

    Application.on_key(GLFW_KEY_F11, 0, GLFW_PRESS, 0);
    Application.on_key(GLFW_KEY_F11, 0, GLFW_RELEASE, 0);
    ASSERT_EQ(Application.top_mode_index(), mode_index::driver);
    EXPECT_EQ(Camera.position, position);
    EXPECT_EQ(Camera.angle, angle);
    EXPECT_EQ(FreeFlyModeFlag, free_fly);
    EXPECT_EQ(Global.cursor_usable, usable);
    EXPECT_FALSE(EditorModeFlag);
    // One frame is enough: the clock has to pass the value it stood at in the editor.
    frame();
    EXPECT_GT(frame_timer::simulation_time(), standing) << "driving again runs the clock";
}

// The application's main window alone: the cursor as the window system keeps it.
class EditorCursor : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        VK38_REQUIRE_DISPLAY();
        Global.capture_on_start = false;
        ASSERT_EQ(Application.create_main_window(), 0) << read_file("errors.txt");
        ASSERT_TRUE(ui_layer::init(Application.window_at(0)));
        ImGui::GetIO().IniFilename = nullptr;
        // Put into its slot by hand, because this fixture creates no other modes, no renderer and
        // no scenery. Its tests therefore cannot draw frames, only stack and unstack.
        Application.m_modes[mode_index::editor] = std::make_shared<editor_mode>();
        ASSERT_TRUE(Application.m_modes[mode_index::editor]->set_up());
    }
    void TearDown() override {
        while (Application.unstack_mode()) {
        }
        // The mode goes before shut_down(), while the window it works with is still open.
        Application.m_modes = {};
        Application.shut_down();
        SettingsTest::TearDown();
    }
};

TEST_F(EditorCursor, LeavingIntoLookAroundModeCapturesTheCursorAtTheOrigin) {
    GLFWwindow *window = Application.window_at(0);
    // The cursor is captured before the editor is stacked, so this is the state that leaving has
    // to bring back.
    Application.set_cursor_mode(GLFW_CURSOR_DISABLED);
    ASSERT_FALSE(Global.cursor_usable);
    ASSERT_TRUE(Application.stack_mode(mode_index::editor));
    EXPECT_EQ(glfwGetInputMode(window, GLFW_CURSOR), GLFW_CURSOR_NORMAL);
    // Moved away from the corner, so that finding it at the origin later is the work of leaving
    // the editor.
    glfwSetCursorPos(window, 120.0, 80.0);
    Application.unstack_mode();
    EXPECT_EQ(glfwGetInputMode(window, GLFW_CURSOR), GLFW_CURSOR_DISABLED);
    EXPECT_FALSE(Global.cursor_usable);
    // The starting values differ from the expected zeros, so unwritten variables cannot pass.
    double x = -1.0;
    double y = -1.0;
    glfwGetCursorPos(window, &x, &y);
    EXPECT_EQ(x, 0.0);
    EXPECT_EQ(y, 0.0);
}

} // namespace
} // namespace vk38::test
