// One colour pass over a generated scenery of 20 x 20 sections, each with a
// ground square and 25 scenery models (10,000 instances): the CPU time of the
// frame's drawing and the draw calls it issued. Needs a display for its GL
// context; the GPU is waited for outside the timing.
#include "app/view_camera.h"
#include "bench/gl_context.h"
#include "foundation/config.h"
#include "render/renderer.h"
#include "simulation/item_tables.h"
#include "simulation/simulation_time.h"
#include "simulation/weather_environment.h"
#include "simulation/world_state.h"

#include <epoxy/gl.h>
#include <GLFW/glfw3.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr int sections_per_side = 20;
constexpr int models_per_side = 5; // per section
constexpr double section_m = 1000.0;

std::string scenery_text() {
    std::ostringstream out;
    out << "atmo 0 0 0 1500 3000 0 0 0 0.3 endatmo\n";
    // With 20 sections of 1000 m a side, the ground runs from -10,000 to 10,000 m around the
    // origin.
    const double first = -section_m * sections_per_side / 2;
    for (int row = 0; row < sections_per_side; ++row) {
        for (int column = 0; column < sections_per_side; ++column) {
            const double x = first + column * section_m;
            const double z = first + row * section_m;
            const double x1 = x + section_m;
            const double z1 = z + section_m;
            // One square as two triangles, (x, z) (x, z1) (x1, z) and (x1, z) (x, z1) (x1, z1),
            // sharing a diagonal and turning the same way. The row and column make each name
            // unique.
            out << "node -1 0 g" << row << "_" << column
                << " triangles material ambient: 70 90 50 diffuse: 90 120 60 specular: 0 0 0 endmaterial colored "
                << x << " 0 " << z << " 0 1 0 0 0 end " << x << " 0 " << z1 << " 0 1 0 0 1 end " << x1 << " 0 " << z
                << " 0 1 0 1 0 end " << x1 << " 0 " << z << " 0 1 0 1 0 end " << x << " 0 " << z1
                << " 0 1 0 0 1 end " << x1 << " 0 " << z1 << " 0 1 0 1 1 endtri\n";
            for (int i = 0; i < models_per_side; ++i) {
                for (int j = 0; j < models_per_side; ++j) {
                    // A model stands in the middle of each 200 m cell, at 100, 300, 500, 700 and
                    // 900 m from the section's corner. The number after the position differs for
                    // all 25: i = 2, j = 3 gives 74 + 33 = 107, and the largest is 192.
                    out << "node -1 0 m" << row << "_" << column << "_" << i << "_" << j << " model "
                        << x + (i + 0.5) * section_m / models_per_side << " 0 "
                        << z + (j + 0.5) * section_m / models_per_side << " " << (i * 37 + j * 11) % 360
                        << " signal_mast.t3d none endmodel\n";
                }
            }
        }
    }
    return out.str();
}

struct scene_fixture {
    scene_fixture() : previous(fs::current_path()) {
        // The process number keeps two runs at the same time out of each other's folder.
        folder = fs::temp_directory_path() / ("vk38-bench-scene-" + std::to_string(::getpid()));
        const fs::path data(VK38_DATA_DIR);
        fs::create_directories(folder / "scenery");
        for (const char *name : {"models", "shaders", "textures"}) {
            // Links instead of copies; remove_all in the destructor deletes the links and leaves
            // what they point to.
            fs::create_directory_symlink(data / name, folder / name);
        }
        // The unnamed stream is closed at the end of this statement, so the file is complete
        // before load_scenario opens it.
        std::ofstream(folder / "scenery" / "grid.scn") << scenery_text();
        fs::current_path(folder);
        Global.debug_log = 0;
        Global.window_width = 1280;
        Global.window_height = 720;
        // With shadows, environment maps and motion blur off, the colour pass is what remains to
        // be timed.
        Global.shadow_maps_enabled = false;
        Global.env_maps_enabled = false;
        Global.motion_blur_enabled = false;
        if (glfwInit() != GLFW_TRUE) {
            // A null window is the sign of failure on each early return; BM_ColourPass checks it
            // and skips.
            return;
        }
        window = vk38::bench::make_hidden_gl_window(1280, 720, "bench_scene_pass");
        if (window == nullptr) {
            return;
        }
        // The scenery is loaded only if the renderer came up. If either fails, the renderer is
        // reset while its context still exists, and then the window goes.
        if (!GfxRenderer.initialize(window) || !simulation::World.load_scenario("grid.scn")) {
            GfxRenderer.reset();
            glfwDestroyWindow(window);
            window = nullptr;
            return;
        }
        simulation::Time.set_start_time();
        Environment.prepare();
        simulation::World.ready = true;
        Camera.position = glm::dvec3(10.0, 6.0, 10.0);
        Camera.look_at = glm::dvec3(400.0, 0.0, 300.0);
    }
    ~scene_fixture() {
        // The order matters: the world is marked not ready before its items are dropped, the
        // renderer lets go while the window's context is still there, and GLFW ends last. The
        // folder is left before it is deleted.
        simulation::World.ready = false;
        simulation::reset_item_tables();
        if (window != nullptr) {
            GfxRenderer.reset();
            glfwDestroyWindow(window);
        }
        glfwTerminate();
        fs::current_path(previous);
        fs::remove_all(folder);
    }
    fs::path previous;
    fs::path folder;
    GLFWwindow *window = nullptr;
};

// Reads the whole number after the first occurrence of the label: for "models:", the text "models:
// 250" gives 250. A missing label gives -1, which cannot be mistaken for a count.
int counter(const std::string &statistics, const std::string &label) {
    const auto at = statistics.find(label);
    if (at == std::string::npos) {
        return -1;
    }
    std::istringstream in(statistics.substr(at + label.size()));
    int value = -1;
    in >> value;
    return value;
}

void BM_ColourPass(benchmark::State &state) {
    // One context for every run: the world's sky keeps the GL objects it made in it.
    static scene_fixture scene;
    if (scene.window == nullptr) {
        state.SkipWithError("no GL context or the generated scenery did not load (is DISPLAY set?)");
        return;
    }
    // The first frames build the sections' geometry and upload it.
    for (int i = 0; i < 3; ++i) {
        GfxRenderer.render_frame();
        // Waits for the GPU, so that uploads from these frames do not run on into the timed ones.
        glFinish();
    }
    double seconds = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        GfxRenderer.render_frame();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        // Emptying the GPU's queue after each frame keeps a backlog from stalling the next
        // render_frame inside its timing.
        glFinish();
        state.ResumeTiming();
    }
    // These counts come from the text as it stands after the last frame; they are not averages
    // over the run.
    const std::string &statistics = GfxRenderer.statistics_text();
    state.counters["cpu_ms"] = 1000.0 * seconds / static_cast<double>(state.iterations());
    state.counters["drawcalls"] = counter(statistics, "drawcalls:");
    state.counters["models"] = counter(statistics, "models:");
    state.counters["shapes"] = counter(statistics, "shapes:");
    state.counters["instances"] = sections_per_side * sections_per_side * models_per_side * models_per_side;
}
// The library may call the function several times to settle on an iteration count; the static
// fixture is built just once for all of them.
BENCHMARK(BM_ColourPass)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
