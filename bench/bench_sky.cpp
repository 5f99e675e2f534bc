// One colour recompute of the environment's sky dome (770 vertices), as a share
// of a 16.7 ms frame: it runs every frame while the sun moves. Also the sun and
// moon position updates and a precipitation step, with the heap allocations of
// the timed loop counted (expected 0).
#include "bench/allocation_counter.h"
#include "render/moon_model.h"
#include "render/precipitation_effect.h"
#include "render/sky_dome.h"
#include "render/sun_model.h"
#include "simulation/simulation_time.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

namespace {

constexpr double frame_ms = 1000.0 / 60.0;

void set_clock() {
    simulation::Time.data.year = 2000;
    simulation::Time.data.month = 6;
    simulation::Time.data.day = 21;
    simulation::Time.data.hour = 18;
    simulation::Time.year_day = 173;
}

void BM_SkyDomeRecompute(benchmark::State &state) {
    sky_dome dome(54);
    float elevation = 20.0f;
    dome.update(glm::vec3(0.0f, 1.0f, 0.0f));
    const long before = vk38::bench::allocations();
    double seconds = 0.0;
    for (auto _ : state) {
        // A new direction every frame, as a moving sun gives.
        elevation = elevation > 60.0f ? -20.0f : elevation + 0.01f;
        const float el = elevation * 0.017453292f;
        const auto start = std::chrono::steady_clock::now();
        dome.update(glm::vec3(0.6f * std::cos(el), std::sin(el), -0.8f * std::cos(el)));
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(dome.average_colour());
    }
    vk38::bench::report_allocations(state, before);
    const double per_recompute_ms = seconds * 1000.0 / static_cast<double>(state.iterations());
    state.counters["share_of_16.7ms_frame"] = per_recompute_ms / frame_ms;
}
BENCHMARK(BM_SkyDomeRecompute)->Unit(benchmark::kMicrosecond);

void BM_SunAndMoonUpdate(benchmark::State &state) {
    set_clock();
    sun_model sun;
    moon_model moon;
    sun.init();
    moon.init();
    const long before = vk38::bench::allocations();
    for (auto _ : state) {
        simulation::Time.data.minute = static_cast<std::uint16_t>((simulation::Time.data.minute + 1) % 60);
        sun.update();
        moon.update();
        benchmark::DoNotOptimize(sun.intensity() + moon.intensity());
    }
    vk38::bench::report_allocations(state, before);
}
BENCHMARK(BM_SunAndMoonUpdate);

void BM_PrecipitationStep(benchmark::State &state) {
    precipitation_effect rain;
    precipitation_inputs inputs;
    inputs.dt = 1.0 / 60.0;
    const long before = vk38::bench::allocations();
    for (auto _ : state) {
        inputs.camera_position.x += 0.3;
        rain.update(inputs);
        benchmark::DoNotOptimize(rain.motion_offset());
    }
    vk38::bench::report_allocations(state, before);
}
BENCHMARK(BM_PrecipitationStep);

} // namespace

BENCHMARK_MAIN();
