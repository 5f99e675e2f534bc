// Submitting many small chunks of one bank: one list (merged into one draw
// range) against one draw per chunk. Needs a display for its GL context.
#include "bench/gl_context.h"
#include "render/geometry_bank.h"

#include <epoxy/gl.h>
#include <GLFW/glfw3.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <vector>

namespace {

constexpr int chunk_count = 10'000;

// 64 x 64, enough for a context to draw in.
struct context : vk38::bench::gl_context {
    context() : gl_context(64, 64, "bench_geometry") {}
};

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_SubmitConsecutiveChunks(benchmark::State &state) {
    context gl;
    if (gl.window == nullptr) {
        state.SkipWithError("no GL context (is DISPLAY set?)");
        return;
    }
    gfx::geometry_bank_registry banks;
    const gfx::geometry_handle bank = banks.create_bank();
    std::vector<gfx::geometry_handle> handles;
    for (int i = 0; i < chunk_count; ++i) {
        gfx::vertex_array triangle(3);
        triangle[1].position = glm::vec3(1e-3f, 0, 0);
        triangle[2].position = glm::vec3(0, 1e-3f, 0);
        handles.push_back(banks.create_chunk(std::move(triangle), bank, gfx::primitive::triangles));
    }
    // Builds and uploads the buffer, outside the timing.
    banks.draw(handles);
    glFinish();
    double as_list = 0.0;
    double one_by_one = 0.0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        banks.draw(handles);
        as_list += seconds_since(start);
        state.PauseTiming();
        glFinish();
        state.ResumeTiming();
        start = std::chrono::steady_clock::now();
        for (const gfx::geometry_handle handle : handles) {
            banks.draw(handle);
        }
        one_by_one += seconds_since(start);
        state.PauseTiming();
        glFinish();
        state.ResumeTiming();
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["list_us"] = as_list / iterations * 1e6;
    state.counters["one_by_one_us"] = one_by_one / iterations * 1e6;
    state.counters["list_to_one_by_one"] = one_by_one > 0.0 ? as_list / one_by_one : 0.0;
}
BENCHMARK(BM_SubmitConsecutiveChunks)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
