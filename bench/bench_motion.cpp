// Cost of one vehicle's physics sub-step (forces, motion, the step's systems
// and the gap refresh) in a coupled 40-vehicle train rolling down a gradient,
// with the heap allocations made inside the timed loop counted (expected 0).

#include <benchmark/benchmark.h>

#include <chrono>

#include "bench/allocation_counter.h"
#include "foundation/config.h"
#include "foundation/log.h"
#include "physics/vehicle_physics.h"
#include "tests/physics/motion_train.h"

namespace {

constexpr int train_length = 40;
constexpr double dt = 0.01;

void BM_train_step(benchmark::State &state) {
    const bool fast = state.range(0) != 0;
    // The vehicles' set-up lines are of no interest here.
    Global.disabled_log_types = static_cast<unsigned>(log_category::general);
    vk38::test::motion_train train(train_length, 0.0, coupling::mechanical | coupling::brake_pipe);
    train.shape.Gradient = 0.006;
    // Warm up: the couplers take up their slack and the train gets going.
    for (int i = 0; i < 500; ++i)
        train.step(dt);
    const long before = vk38::bench::allocations();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        train.step(dt, fast);
    const std::chrono::duration<double, std::micro> elapsed = std::chrono::steady_clock::now() - start;
    vk38::bench::report_allocations(state, before);
    state.counters["us_per_vehicle_step"] =
        elapsed.count() / (static_cast<double>(state.iterations()) * train_length);
    benchmark::DoNotOptimize(train[0].Velocity);
}

} // namespace

BENCHMARK(BM_train_step)->ArgName("fast")->Arg(0)->Arg(1);

BENCHMARK_MAIN();
