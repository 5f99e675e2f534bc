// The interface layer's frame (building the windows and the GL back-end's draw)
// with the log panel full (the 200 recent lines) and a 50-line panel open, as a
// share of a 16.7 ms frame. Needs an X display for the GL context.
#include "app/ui_layer.h"
#include "app/ui_strings.h"
#include "bench/allocation_counter.h"
#include "bench/gl_context.h"
#include "foundation/config.h"
#include "foundation/log.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <GLFW/glfw3.h>
#include <imgui.h>

#include <chrono>
#include <string>

namespace {

class panel_layer : public ui_layer {
public:
    // m_panels keeps a pointer to this object's own panel member, so that entry is good only while
    // this object exists.
    panel_layer() {
        panel.size = {500, 700};
        for (int i = 0; i < 50; ++i) {
            panel.text_lines.push_back({"gk27 " + std::to_string(i) + ": brake pipe 5.00 bar, grade 1.5%%",
                                        glm::vec4(0.9f, 0.9f, 0.6f, 1.0f)});
        }
        m_panels.push_back(&panel);
    }
    ui_panel panel{"bench", true};
};

// 1000 / 60 gives about 16.67 ms; a mean of 2 ms per frame is then reported as a share of 0.12.
constexpr double frame_ms = 1000.0 / 60.0;

void BM_LayerFrame(benchmark::State &state) {
    vk38::bench::gl_context gl(1280, 720, "bench_ui_layer");
    if (gl.window == nullptr) {
        state.SkipWithError("no GL context (is DISPLAY set?)");
        return;
    }
    Global.debug_log = 0;
    Global.map_enabled = false;
    Global.loading_log = true;
    Global.window_width = 1280;
    Global.window_height = 720;
    Global.ui_language = "en";
    build_ui_strings();
    for (int i = 0; i < static_cast<int>(recent_log_line_limit); ++i) {
        write_log("Bad scenario: line " + std::to_string(i) + " of the scenario text names no track (file \"td.scn\")");
    }
    ui_layer::init(gl.window);
    // ImGui loads its settings file at the first frame, so clearing the name before any render
    // keeps saved window positions out of the measurement and leaves no file behind.
    ImGui::GetIO().IniFilename = nullptr;
    {
        // The inner scope destroys the layer before shut_down runs.
        panel_layer layer;
        // Ten untimed frames keep first-use work out of the timing and the allocation count.
        for (int i = 0; i < 10; ++i) {
            layer.render();
        }
        // Waits for the warm-up's queued GL work, which would otherwise be charged to the first
        // timed frame.
        glFinish();
        const long before = vk38::bench::allocations();
        double total_ms = 0.0;
        for (auto _ : state) {
            const auto start = std::chrono::steady_clock::now();
            layer.render();
            // Without this wait the time would cover only issuing the GL commands, not carrying
            // them out.
            glFinish();
            total_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        }
        vk38::bench::report_allocations(state, before);
        const double mean_ms = total_ms / static_cast<double>(state.iterations());
        state.counters["layer_ms"] = mean_ms;
        state.counters["share_of_16.7ms"] = mean_ms / frame_ms;
    }
    ui_layer::shut_down();
}
BENCHMARK(BM_LayerFrame)->Unit(benchmark::kMicrosecond)->Iterations(500);

} // namespace

BENCHMARK_MAIN();
