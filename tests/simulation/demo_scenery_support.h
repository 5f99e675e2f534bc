#pragma once

#include "tests/foundation/fake_frame_counter.h"
#include "tests/simulation/scenario_test_support.h"
#include "tests/support/gl_test_support.h"

#include "events/event_scheduler.h"
#include "events/launcher_inputs.h"
#include "foundation/timer.h"
#include "render/gl_shader.h"
#include "render/renderer.h"
#include "simulation/simulation_time.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace vk38::test {

// The shipped demo scenery "td.scn" with its timetables in the test's scenery
// folder, and a real GL context (hidden window), so the scenery's materials
// build their shaders as they do in the program.
class DemoScenery : public ScenarioTest {
protected:
    void SetUp() override {
        ScenarioTest::SetUp();
        if (ensure_display().empty()) {
            GTEST_SKIP() << "no X display and no Xvfb: the demo scenery needs a GL context for its materials";
        }
        ASSERT_EQ(glfwInit(), GLFW_TRUE);
        window = std::make_unique<gl_window>(64, 64);
        ASSERT_NE(window->get(), nullptr) << "no OpenGL 3.3 core context on display " << ensure_display();
        gl::build_glsl_common();
        // As the program does: launchers read the scenario clock.
        install_fake_frame_counter();
        LauncherInputs.time_of_day = [] {
            return hour_and_minute{simulation::Time.data.hour, simulation::Time.data.minute};
        };
        std::filesystem::create_directory_symlink(source_dir() / "data" / "shaders", dir / "shaders");
        std::filesystem::copy_file(source_dir() / "data" / "scenery" / "td.scn", dir / "scenery" / "td.scn");
        for (const char *timetable : {"rp1401", "os2611", "tm7702"}) {
            std::filesystem::copy_file(source_dir() / "data" / "scenery" / (std::string(timetable) + ".txt"),
                                       dir / "scenery" / (std::string(timetable) + ".txt"));
        }
    }

    void TearDown() override {
        LauncherInputs.time_of_day = nullptr;
        frame_timer::reset();
        ScenarioTest::TearDown();
        GfxRenderer.reset();
        window.reset();
        glfwTerminate();
    }

    // One driving-mode frame of 0.04 s: the clock, four physics sub-steps, the events.
    static void frame() {
        run_fake_frame(40);
        const double dt = frame_timer::frame_delta();
        simulation::Time.advance(dt);
        simulation::World.compute_clock_angles();
        simulation::World.tick(dt / 4.0, 4);
        Events.tick();
    }

    std::unique_ptr<gl_window> window;
};

} // namespace vk38::test
