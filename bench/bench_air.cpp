// Cost of one vehicle's physics sub-step with the air system running: the demo
// locomotive and 39 demo wagons coupled with the brake pipe, the compressor
// on, the driver's handle switching between running and full service every
// 30 s so that the valves fill and release their cylinders inside the timed
// loop. Heap allocations made inside the timed loop are counted (expected 0).

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bench/allocation_counter.h"
#include "foundation/config.h"
#include "foundation/log.h"
#include "physics/brakes/driver_handle.h"
#include "physics/vehicle_physics.h"
#include "tests/physics/motion_train.h"

namespace {

constexpr int train_length = 40;
constexpr double dt = 0.01;
constexpr int steps_per_phase = 3000;

std::unique_ptr<TVehiclePhysics> demo_vehicle(const char *type, const std::string &name, int cab, bool ready) {
    auto v = std::make_unique<TVehiclePhysics>(0.0, type, name, cab);
    v->LoadDefinitionFile(std::string(VK38_DATA_DIR) + "/dynamic/velmora/" + type + "/");
    v->ActivatedCab = cab;
    v->ValidateParameters(ready);
    return v;
}

void BM_air_train_step(benchmark::State &state) {
    Global.disabled_log_types = static_cast<unsigned>(log_category::general);
    std::vector<std::unique_ptr<TVehiclePhysics>> cars;
    cars.push_back(demo_vehicle("ve30", "VE30-424", 1, true));
    cars.front()->MainSwitchClosed = true;
    cars.front()->CompressorSwitch = true;
    for (int i = 1; i < train_length; ++i)
        cars.push_back(demo_vehicle("gk27", "GK27-" + std::to_string(100 + i), 0, false));
    vk38::test::motion_train train(std::move(cars), 0.0, coupling::mechanical | coupling::brake_pipe);
    TVehiclePhysics &loco = train[0];
    const double running = loco.TrainHandle->PositionValue(3);
    const double service = loco.TrainHandle->PositionValue(6);

    // Warm up: the train charges from the locomotive.
    for (int i = 0; i < 60000; ++i)
        train.step(dt);
    int step = 0;
    const long before = vk38::bench::allocations();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (step++ % steps_per_phase == 0)
            loco.TrainBrakeLevel = loco.TrainBrakeLevel == running ? service : running;
        train.step(dt);
    }
    const std::chrono::duration<double, std::micro> elapsed = std::chrono::steady_clock::now() - start;
    vk38::bench::report_allocations(state, before);
    state.counters["us_per_vehicle_step"] =
        elapsed.count() / (static_cast<double>(state.iterations()) * train_length);
    benchmark::DoNotOptimize(train[train_length - 1].PipePressure);
}

} // namespace

BENCHMARK(BM_air_train_step);

BENCHMARK_MAIN();
