// The demo's driving frame as the program runs it (window events, the driving
// mode's step, the renderer's frame with the interface, the swap) at 1280 x 720
// on the GL driver at hand (llvmpipe under Xvfb): the frame rate, and the split
// of a frame into simulation, cab, interface and render as shares of it.
// Needs an X display.
#include "app/driver_mode.h"
#include "app/simulator_app.h"
#include "foundation/command_queue.h"
#include "foundation/config.h"
#include "foundation/timer.h"
#include "render/renderer.h"
#include "simulation/world_state.h"
#include "tests/app/application_support.h"

#include <benchmark/benchmark.h>
#include <GLFW/glfw3.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

double ms_since(clock_type::time_point start) {
    return std::chrono::duration<double, std::milli>(clock_type::now() - start).count();
}

// A decayed stopwatch holds sample + 0.95 x previous: the sample of the last frame.
double last_sample_ms(const frame_timer::section_timer &timer, float before_ms) {
    return timer.average_ms - 0.95 * before_ms;
}

// The shipped data in a folder of its own: the large folders linked, the scenery copied.
struct data_copy {
    data_copy() {
        previous = fs::current_path();
        folder = fs::temp_directory_path() / ("vk38-bench-drive-" + std::to_string(::getpid()));
        fs::create_directories(folder / "scenery");
        const fs::path data(VK38_DATA_DIR);
        for (const auto &entry : fs::directory_iterator(data)) {
            const std::string name = entry.path().filename().string();
            if (name == "scenery") {
                for (const auto &file : fs::directory_iterator(entry.path())) {
                    if (file.path().extension() != ".sbt") {
                        fs::copy_file(file.path(), folder / "scenery" / file.path().filename());
                    }
                }
            } else if (entry.is_directory()) {
                fs::create_directory_symlink(entry.path(), folder / name);
            } else if (name != "imgui.ini") {
                fs::copy_file(entry.path(), folder / name);
            }
        }
        fs::current_path(folder);
    }
    ~data_copy() {
        fs::current_path(previous);
        fs::remove_all(folder);
    }
    fs::path previous;
    fs::path folder;
};

// The GL objects go while the context lives: the process's own end would
// otherwise release them after the window is gone.
void take_down() {
    vk38::test::take_down_application();
}

void BM_DemoDrivingFrame(benchmark::State &state) {
    data_copy data;
    Global.load_config_file("vk38.ini");
    Global.window_width = 1280;
    Global.window_height = 720;
    Global.capture_on_start = false;
    Global.inactive_pause = false;
    Global.sound_enabled = false;
    Global.debug_log = 0;
    if (Application.create_main_window() != 0 || Application.init_graphics() != 0 ||
        Application.install_callbacks() != 0 || Application.init_locale() != 0 || Application.create_modes() != 0) {
        state.SkipWithError("no window or GL context (is DISPLAY set?)");
        take_down();
        return;
    }
    // The loader's one step loads the demo and hands over to the driving mode.
    Application.m_modes[mode_index::scenario_loader]->step_frame();
    if (Application.mode_stack_empty() || Application.top_mode_index() != mode_index::driver ||
        simulation::World.driven_cab == nullptr) {
        state.SkipWithError("the demo did not load into the cab");
        take_down();
        return;
    }
    auto &mode = static_cast<driver_mode &>(*Application.m_modes[mode_index::driver]);
    const auto frame = [&](double *split) {
        const clock_type::time_point start = clock_type::now();
        glfwPollEvents();
        const float simulation_before = mode.simulation_stopwatch().average_ms;
        const float cab_before = mode.cab_stopwatch().average_ms;
        const float ui_before = frame_timer::render_pass_timers[frame_timer::stopwatch::ui].average_ms;
        mode.step_frame();
        const clock_type::time_point render_start = clock_type::now();
        GfxRenderer.render_frame();
        GfxRenderer.present_frame();
        const double render_ms = ms_since(render_start);
        mode.after_event_poll();
        CommandQueue.repeat_held_commands();
        if (split != nullptr) {
            const double ui_ms =
                last_sample_ms(frame_timer::render_pass_timers[frame_timer::stopwatch::ui], ui_before);
            split[0] += last_sample_ms(mode.simulation_stopwatch(), simulation_before);
            split[1] += last_sample_ms(mode.cab_stopwatch(), cab_before);
            split[2] += ui_ms;
            split[3] += render_ms - ui_ms;
            split[4] += ms_since(start);
        }
    };
    // Warm-up: textures, programs and the shadow and environment maps settle.
    for (int i = 0; i < 30; ++i) {
        frame(nullptr);
    }
    double split[5] = {};
    int frames = 0;
    for (auto _ : state) {
        frame(split);
        ++frames;
    }
    const double total = split[4];
    state.counters["fps"] = frames * 1000.0 / total;
    state.counters["frame_ms"] = total / frames;
    state.counters["simulation"] = split[0] / total;
    state.counters["cab"] = split[1] / total;
    state.counters["interface"] = split[2] / total;
    state.counters["render"] = split[3] / total;
    state.counters["rest"] = 1.0 - (split[0] + split[1] + split[2] + split[3]) / total;
    take_down();
}
BENCHMARK(BM_DemoDrivingFrame)->Iterations(300)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
