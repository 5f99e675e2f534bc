/*
 * Runs the scenario load as a single frame step between two mode changes. Activation resets the
 * world's ready flag and draws the loading screen; the step then loads the scenario, timing it and
 * redrawing from a progress callback. Success replaces this mode with the driver mode, while
 * failure leaves the stack without it.
 */
#include "app/scenarioloader_mode.h"

#include "app/simulator_app.h"
#include "app/ui_strings.h"
#include "foundation/config.h"
#include "foundation/log.h"
#include "render/renderer.h"
#include "simulation/simulation_time.h"
#include "simulation/weather_environment.h"
#include "simulation/world_state.h"

#include <GLFW/glfw3.h>

#include <chrono>
#include <cstdint>

namespace {

std::int64_t steady_ticks() {
    return std::chrono::duration_cast<std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A replaced clock must count in the same unit, since the caller divides by 10,000,000 to get
// seconds.
std::int64_t now_ticks() {
    return scenarioloader_mode::clock_ticks != nullptr ? scenarioloader_mode::clock_ticks() : steady_ticks();
}

} // namespace

scenarioloader_mode::scenarioloader_mode() {
    m_userinterface = std::make_shared<scenarioloader_ui>();
}

void scenarioloader_mode::activate() {
    Application.set_cursor_mode(GLFW_CURSOR_NORMAL);
    simulation::World.ready = false;
    m_userinterface->set_background("logo");
    Application.set_window_title(Global.window_title + " (" + Global.scenery_file + ")");
    m_userinterface->set_progress(0.0f, 0.0f);
    m_userinterface->m_progresstext = ui_string(ui_text::loading_scenery);
    // The loading screen shows before the blocking load begins.
    GfxRenderer.render_frame();
}

bool scenarioloader_mode::step_frame() {
    write_log("\nLoading scenario...");
    const std::int64_t start = now_ticks();
    // The load blocks; the window stays responsive through the progress reports.
    simulation::World.serializer.progress = [](float file_percent, float overall_percent) {
        // Polling runs the window callbacks inside the load, so key handling can be entered before
        // the load returns.
        glfwPollEvents();
        Application.show_progress(file_percent, overall_percent);
        GfxRenderer.render_frame();
        GfxRenderer.present_frame();
    };
    const bool loaded = simulation::World.load_scenario(Application.scenario_to_open());
    // Cleared on both outcomes, so no later load draws through this callback.
    simulation::World.serializer.progress = nullptr;
    if (!loaded) {
        write_error_log("Bad init: scenario loading failed");
        // The flag outlives the mode stack: main reads it after the loop and exits with 1.
        Application.mark_failed();
        Application.unstack_mode();
        return true;
    }
    // Whole seconds, truncated: 59.9 s reads 59.
    const std::int64_t seconds = (now_ticks() - start) / 10'000'000;
    write_log("Scenario loading time: " + std::to_string(seconds) + " seconds");
    // Unstacking runs deactivate, so the start time and environment are set before the driver mode
    // is activated.
    Application.unstack_mode();
    Application.stack_mode(mode_index::driver);
    return true;
}

void scenarioloader_mode::handle_key(int key, int scancode, int action, int modifiers) {
    offer_key_to_layer(key, action, modifiers);
}

void scenarioloader_mode::deactivate() {
    simulation::Time.set_start_time();
    Environment.prepare();
}
