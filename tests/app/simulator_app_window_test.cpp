/*
 * Drives the application object through its real main window: creation, resizing, cursor modes and
 * the main loop. GfxRenderer and CommandQueue are shared by the process, so the teardown resets
 * and clears them. The window tests read results back from GLFW, GL state and Global. The loop
 * tests fill the app's slots with journal modes, let a step change the mode stack or return false,
 * and compare the journal and the frame count with the expected order.
 */
#include "app/simulator_app.h"

#include "app/ui_layer.h"
#include "foundation/command_queue.h"
#include "foundation/timer.h"
#include "render/postfx.h"
#include "render/renderer.h"
#include "tests/app/test_modes.h"
#include "tests/foundation/settings_fixture.h"
#include "tests/support/gl_test_support.h"

#include <epoxy/gl.h>
#include <GLFW/glfw3.h>
#include <gmock/gmock.h>

#include <array>
#include <filesystem>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using ::testing::ElementsAre;
using vk38::test::journal_at;
using vk38::test::place_journal_modes;

// The application's own main window (800 x 600 by the defaults) on the test display.
class SimulatorWindowTest : public vk38::test::SettingsTest {
protected:
    // The order matters: the links go into the base fixture's directory, they must exist before
    // init_graphics, and the graphics need the window's context.
    void SetUp() override {
        SettingsTest::SetUp();
        VK38_REQUIRE_DISPLAY();
        // The renderer starts from the shipped shaders and textures, as it does in data/.
        for (const char *folder : {"shaders", "textures"}) {
            std::filesystem::create_directory_symlink(vk38::test::source_dir() / "data" / folder, dir / folder);
        }
        ASSERT_EQ(app.create_main_window(), 0) << read_file("errors.txt");
        ASSERT_EQ(app.init_graphics(), 0) << read_file("errors.txt");
        CommandQueue.clear();
    }
    void TearDown() override {
        // The renderer's GL objects go while the main window's context exists.
        GfxRenderer.reset();
        gl::postfx::release_shared();
        app.shut_down();
        CommandQueue.clear();
        SettingsTest::TearDown();
    }

    std::array<GLint, 4> viewport() const {
        std::array<GLint, 4> v{};
        glGetIntegerv(GL_VIEWPORT, v.data());
        return v;
    }

    simulator_app app;
    std::vector<std::string> journal;
};

TEST_F(SimulatorWindowTest, MainWindowIsWindowZeroWithItsContextCurrent) {
    GLFWwindow *main = app.window_at(0);
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(glfwGetCurrentContext(), main);
    EXPECT_EQ(app.window_at(1), nullptr);
    int width = 0;
    int height = 0;
    glfwGetWindowSize(main, &width, &height);
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 600);
    EXPECT_EQ(glfwGetWindowAttrib(main, GLFW_OPENGL_PROFILE), GLFW_OPENGL_CORE_PROFILE);
    // epoxy gives ten times the major version plus the minor one, so 33 stands for 3.3.
    EXPECT_GE(epoxy_gl_version(), 33);
    EXPECT_FALSE(Global.cursor_usable) << "\"captureonstart\" captures the cursor";
    EXPECT_EQ(glfwGetInputMode(main, GLFW_CURSOR), GLFW_CURSOR_DISABLED);
}

TEST_F(SimulatorWindowTest, HelperWindowIsHiddenAndSharesTheMainContextsObjects) {
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    // A name from glGenBuffers becomes a buffer object only when first bound; unbound, glIsBuffer
    // would give false.
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, 16, nullptr, GL_STATIC_DRAW);
    glFlush();

    GLFWwindow *helper = app.window_at(-1);
    ASSERT_NE(helper, nullptr);
    EXPECT_EQ(app.window_at(1), helper) << "appended behind the main window";
    EXPECT_EQ(glfwGetWindowAttrib(helper, GLFW_VISIBLE), GLFW_FALSE);
    int width = 0;
    int height = 0;
    glfwGetWindowSize(helper, &width, &height);
    EXPECT_EQ(width, 1);
    EXPECT_EQ(height, 1);
    EXPECT_EQ(glfwGetCurrentContext(), app.window_at(0)) << "making a helper leaves the current context alone";

    glfwMakeContextCurrent(helper);
    EXPECT_EQ(glIsBuffer(buffer), GL_TRUE);
    // The teardown frees GL objects in whichever context is current, so the main one is put back.
    glfwMakeContextCurrent(app.window_at(0));

    // Asking with -1 makes another window each time: the first took index 1, this one takes 2.
    GLFWwindow *second = app.window_at(-1);
    EXPECT_NE(second, nullptr);
    EXPECT_EQ(app.window_at(2), second);
}

// One size reported to the app and what Global should hold afterwards. The kept size differs from
// the reported one only in the rows with a zero in them.
struct resize_case {
    int width;
    int height;
    int kept_width;
    int kept_height;
    float height_base;
};

TEST_F(SimulatorWindowTest, ResizeKeepsTheSizeTheScaleAndTheViewport) {
    // The scale is the height divided by 768 but at least 0.5: 1080 gives 1.40625, while 300 would
    // give 0.39 and is raised to 0.5. The rows share one app and run in order, so those with a
    // zero height expect the 640 x 1080 reported before them, even where the width is good.
    const resize_case cases[] = {
        {1024, 300, 1024, 300, 0.5f},  {1280, 1536, 1280, 1536, 2.0f}, {1280, 768, 1280, 768, 1.0f},
        {640, 1080, 640, 1080, 1.40625f}, {0, 0, 640, 1080, 1.40625f},  {500, 0, 640, 1080, 1.40625f},
        {1, 1, 1, 1, 0.5f},
    };
    for (const resize_case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        app.on_framebuffer_resize(c.width, c.height);
        EXPECT_EQ(Global.window_width, c.kept_width);
        EXPECT_EQ(Global.window_height, c.kept_height);
        EXPECT_FLOAT_EQ(Global.height_base, c.height_base);
        EXPECT_EQ(viewport(), (std::array<GLint, 4>{0, 0, c.kept_width, c.kept_height}));
    }
}

TEST_F(SimulatorWindowTest, InstalledCallbacksSetTheSizeBeforeTheFirstFrame) {
    // Planted values (a scale of 3.0 would mean a height of 2304) show that install_callbacks
    // itself stores the size, without waiting for a resize event.
    Global.window_width = 1;
    Global.window_height = 1;
    Global.height_base = 3.0f;
    ASSERT_EQ(app.install_callbacks(), 0);
    int width = 0;
    int height = 0;
    glfwGetFramebufferSize(app.window_at(0), &width, &height);
    EXPECT_EQ(Global.window_width, width);
    EXPECT_EQ(Global.window_height, height);
    EXPECT_FLOAT_EQ(Global.height_base, std::max(static_cast<float>(height) / 768.0f, 0.5f));
    EXPECT_EQ(viewport(), (std::array<GLint, 4>{0, 0, width, height}));
}

TEST_F(SimulatorWindowTest, CursorModeDecidesWhetherTheCursorIsUsable) {
    app.set_cursor_mode(GLFW_CURSOR_NORMAL);
    EXPECT_TRUE(Global.cursor_usable);
    EXPECT_EQ(glfwGetInputMode(app.window_at(0), GLFW_CURSOR), GLFW_CURSOR_NORMAL);
    // A hidden cursor still counts as usable; of the three modes only the disabled one clears the
    // flag.
    app.set_cursor_mode(GLFW_CURSOR_HIDDEN);
    EXPECT_TRUE(Global.cursor_usable);
    app.set_cursor_mode(GLFW_CURSOR_DISABLED);
    EXPECT_FALSE(Global.cursor_usable);
    EXPECT_EQ(glfwGetInputMode(app.window_at(0), GLFW_CURSOR), GLFW_CURSOR_DISABLED);
}

// The pointer belongs to the whole display: tests running beside this one on the
// shared display could move it between the move and the read.
class SimulatorPointerTest : public SimulatorWindowTest {
protected:
    void SetUp() override {
        const std::string display = vk38::test::private_display();
        // An empty name leaves DISPLAY as it was. The variable has to be set before the base
        // set-up opens the window.
        if (!display.empty())
            setenv("DISPLAY", display.c_str(), 1);
        SimulatorWindowTest::SetUp();
    }
};

TEST_F(SimulatorPointerTest, CursorIsMovedAndReadInWindowPixels) {
    app.set_cursor_mode(GLFW_CURSOR_NORMAL);
    app.move_cursor(120.0, 80.0);
    const glm::dvec2 position = app.cursor_position();
    double x = 0.0;
    double y = 0.0;
    app.query_cursor_position(x, y);
    EXPECT_DOUBLE_EQ(position.x, 120.0);
    EXPECT_DOUBLE_EQ(position.y, 80.0);
    EXPECT_DOUBLE_EQ(x, 120.0);
    EXPECT_DOUBLE_EQ(y, 80.0);
}

TEST_F(SimulatorWindowTest, MainLoopStepsTheTopModeAndThenTheModeOnTopAfterTheFrame) {
    place_journal_modes(app, journal);
    // The loader swaps itself for the driver in the middle of its own step. Its frame is still
    // completed, and after_event_poll then goes to the driver, which is on top by that time.
    journal_at(app, 0).on_step = [&] {
        app.unstack_mode();
        app.stack_mode(1);
        return true;
    };
    int driver_steps = 0;
    // True for steps 1 and 2, false for step 3. With the loader's one frame that makes three
    // frames in all.
    journal_at(app, 1).on_step = [&] { return ++driver_steps < 3; };
    app.stack_mode(0);
    journal.clear();
    const int frames_before = GfxRenderer.frame_count();

    EXPECT_EQ(app.main_loop(), 0);
    EXPECT_THAT(journal, ElementsAre("loader.step_frame", "loader.deactivate", "driver.activate",
                                     "driver.after_event_poll", "driver.step_frame", "driver.after_event_poll",
                                     "driver.step_frame", "driver.after_event_poll", "driver.step_frame"))
        << "the driving mode's third step returned false";
    EXPECT_EQ(GfxRenderer.frame_count() - frames_before, 3) << "no frame after a false step";
    EXPECT_GT(frame_timer::frame_total_timer.average_ms, 0.0f);
}

TEST_F(SimulatorWindowTest, PoppingTheLastModeEndsTheLoopAfterThatFrame) {
    place_journal_modes(app, journal);
    journal_at(app, 0).on_step = [&] {
        // With the stack empty there is no mode to get after_event_poll, so the journal ends with
        // the deactivation.
        app.unstack_mode();
        return true;
    };
    app.stack_mode(0);
    journal.clear();
    const int frames_before = GfxRenderer.frame_count();
    EXPECT_EQ(app.main_loop(), 0);
    EXPECT_THAT(journal, ElementsAre("loader.step_frame", "loader.deactivate"));
    EXPECT_EQ(GfxRenderer.frame_count() - frames_before, 1) << "the frame is still drawn";
}

TEST_F(SimulatorWindowTest, LoopEndsAtOnceOnAnEmptyStackOrAClosingWindow) {
    place_journal_modes(app, journal);
    EXPECT_EQ(app.main_loop(), 0);
    app.stack_mode(1);
    glfwSetWindowShouldClose(app.window_at(0), GLFW_TRUE);
    journal.clear();
    EXPECT_EQ(app.main_loop(), 0);
    EXPECT_TRUE(journal.empty()) << "no mode is stepped";
}

TEST_F(SimulatorWindowTest, HeldCommandsArePostedAgainEveryFrame) {
    place_journal_modes(app, journal);
    int steps = 0;
    // Steps 1 to 3 return true and step 4 false, which ends the loop before a fourth frame.
    journal_at(app, 1).on_step = [&] { return ++steps <= 3; };
    app.stack_mode(1);
    const command_dispatcher dispatcher;
    dispatcher.post_command(input_command::trainbrakeincrease, 0.0, 0.0, command_action::press, 0);

    app.main_loop();
    std::vector<int> actions;
    // take_next fills packet and returns false once no vehicle command is left, which ends the
    // loop.
    for (command_packet packet; CommandQueue.take_next(packet, command_target::vehicle);) {
        actions.push_back(packet.action);
    }
    EXPECT_THAT(actions, ElementsAre(command_action::press, command_action::repeat, command_action::repeat,
                                     command_action::repeat))
        << "one repeat for each of the three whole frames";
}

} // namespace
