// Cost of one air step per brake valve class and per driver's handle class,
// with the heap allocations made inside the timed loop counted (expected 0).

#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>

#include "bench/allocation_counter.h"
#include "physics/brakes/brake.h"
#include "physics/brakes/brake_cv1.h"
#include "physics/brakes/brake_est.h"
#include "physics/brakes/brake_ke.h"
#include "physics/brakes/brake_nest3.h"
#include "physics/brakes/brake_west.h"
#include "physics/brakes/driver_handle.h"
#include "physics/brakes/reservoir.h"


namespace {

constexpr double dt = 0.01;

// A 120 s brake cycle of the pipe: running, a 5 s service drop to 3.5 bar,
// held, then release, so every branch of the valves runs.
constexpr std::size_t cycle_steps = 12000;
const std::array<double, cycle_steps> &pipe_cycle() {
    static const auto cycle = [] {
        std::array<double, cycle_steps> c{};
        for (std::size_t i = 0; i < cycle_steps; ++i) {
            const double t = static_cast<double>(i) * dt;
            c[i] = t < 10 ? 5.0 : t < 15 ? 5.0 - 1.5 * (t - 10) / 5 : t < 60 ? 3.5 : 5.0;
        }
        return c;
    }();
    return cycle;
}

template <class Valve>
void run_valve_steps(benchmark::State &state, const std::shared_ptr<Valve> &valve) {
    valve->SetRatioSetting(1.0);
    valve->SetLoadCurve(0, 3.8, 0);
    valve->SetInitialPressures(5.0, 5.0, 3.5, 0.0, brake_delay_P);
    const auto &cycle = pipe_cycle();
    std::size_t i = 0;
    double drawn = 0.0;
    const long before = vk38::bench::allocations();
    for (auto _ : state) {
        valve->UpdateLoadFactor(3.8);
        drawn += valve->StepPipeFlow(cycle[i], dt, 0.0);
        drawn += valve->StepFeedFlow(5.0, dt);
        i = (i + 1) % cycle_steps;
    }
    vk38::bench::report_allocations(state, before);
    benchmark::DoNotOptimize(drawn);
}

const double bench_bvv = 0.2 * 0.2 * 0.1 * 3.141592653589793 * (3.8 / 1.2) * 1000;

template <class Valve>
void BM_valve_step(benchmark::State &state) {
    run_valve_steps(state, Valve::Create(3.8, 0.2, 0.1, bench_bvv, 1, brake_delay_G | brake_delay_P, 0, 4, 2));
}

// The configurable valve with the relay chain of its type text.
void BM_nest3_step(benchmark::State &state, const char *type) {
    auto valve = TNESt3::Create(3.8, 0.2, 0.1, bench_bvv, 1, brake_delay_G | brake_delay_P, 0, 4, 2);
    valve->SetUp(16, type);
    run_valve_steps(state, valve);
}

// Running, first and full service, emergency and filling.
template <class Handle>
std::array<double, 5> bench_positions(Handle &handle) {
    return {handle.PositionValue(3), handle.PositionValue(5), handle.PositionValue(6), handle.PositionValue(7),
            handle.PositionValue(2)};
}
// Classes without a position table.
template <>
std::array<double, 5> bench_positions(Ttest &) {
    return {0, 1, 4, 6, -1};
}
template <>
std::array<double, 5> bench_positions(TH1405 &) {
    return {0, 0.75, 1, 0.25, 0};
}
template <>
std::array<double, 5> bench_positions(TFD1 &) {
    return {0, 0.5, 1, 0.25, 0};
}

// The positions change every 20 s, on a pipe that the handle itself fills and vents.
template <class Handle>
void BM_handle_step(benchmark::State &state) {
    auto handle = Handle::Create();
    handle->SetInitialPressure(5.0);
    auto pipe = TReservoir::Create();
    pipe->SetCapacity(7.35);
    pipe->SetPressure(5.0);
    const std::array<double, 5> positions = bench_positions(*handle);
    std::size_t i = 0;
    const long before = vk38::bench::allocations();
    for (auto _ : state) {
        const double position = positions[(i / 2000) % positions.size()];
        pipe->AddFlow(-handle->StepPipeFlow(position, pipe->Pressure(), 8.0, dt, 5.0));
        pipe->ApplyFlow();
        ++i;
    }
    vk38::bench::report_allocations(state, before);
    benchmark::DoNotOptimize(pipe->Content);
}

} // namespace

BENCHMARK_TEMPLATE(BM_valve_step, TBrake);
BENCHMARK_TEMPLATE(BM_valve_step, TWest);
BENCHMARK_TEMPLATE(BM_valve_step, TCV1);
BENCHMARK_TEMPLATE(BM_valve_step, TCV1L_TR);
BENCHMARK_TEMPLATE(BM_valve_step, TKE);
BENCHMARK_TEMPLATE(BM_valve_step, TLSt);
BENCHMARK_TEMPLATE(BM_valve_step, TEStED);
BENCHMARK_TEMPLATE(BM_valve_step, TEStEP2);
BENCHMARK_CAPTURE(BM_nest3_step, ESt3, "ESt3");
BENCHMARK_CAPTURE(BM_nest3_step, ESt4_ED_AL2, "ESt4-ED-AL2");
BENCHMARK_TEMPLATE(BM_handle_step, TDriverHandle);
BENCHMARK_TEMPLATE(BM_handle_step, TFV4aM);
BENCHMARK_TEMPLATE(BM_handle_step, TM394);
BENCHMARK_TEMPLATE(BM_handle_step, TFVel6);
BENCHMARK_TEMPLATE(BM_handle_step, TH14K1);
BENCHMARK_TEMPLATE(BM_handle_step, Ttest);
BENCHMARK_TEMPLATE(BM_handle_step, TSt113);
BENCHMARK_TEMPLATE(BM_handle_step, TMHZ_EN57);
BENCHMARK_TEMPLATE(BM_handle_step, TMHZ_K5P);
BENCHMARK_TEMPLATE(BM_handle_step, TH1405);
BENCHMARK_TEMPLATE(BM_handle_step, TFD1);

BENCHMARK_MAIN();
