// Cost of one physics sub-step (forces, motion and the step's systems) of a
// single demo vehicle of each drive at full power, warmed up to speed, with
// the heap allocations made inside the timed loop counted (expected 0).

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

constexpr double dt = 0.01;

// The parameters are validated only after the definition has been read into the vehicle.
std::unique_ptr<TVehiclePhysics> demo_vehicle(const char *type) {
    auto v = std::make_unique<TVehiclePhysics>(0.0, type, type, 0);
    v->LoadDefinitionFile(std::string(VK38_DATA_DIR) + "/dynamic/velmora/" + type + "/");
    v->ValidateParameters(true);
    return v;
}

// A wire voltage of 0 marks a vehicle that runs without the wire; its pantograph is then left
// alone.
struct drive {
    const char *type;
    double wire_voltage;
};

// The benchmark argument indexes this table, so a new row also needs a wider range in the
// registration at the end.
constexpr drive drives[] = {{"ve30", 3000.0}, {"ei52", 3000.0}, {"dk41", 0.0}, {"ml47", 0.0}};

void BM_drive_step(benchmark::State &state) {
    const drive &d = drives[state.range(0)];
    state.SetLabel(d.type);
    Global.disabled_log_types = static_cast<unsigned>(log_category::general);
    std::vector<std::unique_ptr<TVehiclePhysics>> cars;
    cars.push_back(demo_vehicle(d.type));
    vk38::test::motion_train train(std::move(cars), 0.0, 0);
    // The voltage is set both in the train's supply and in the vehicle's own record, so the two
    // agree from the first step.
    train.supply.Voltage = d.wire_voltage;
    TVehiclePhysics &v = train[0];
    v.RunningSupply.Voltage = d.wire_voltage;
    v.SetAllTemperatures(Global.air_temperature_c);
    v.OccupiedCab = 1;
    v.ActivateCab();
    v.AwareSystem = 0; // nobody acknowledges the vigilance device here
    // Steps through the given time: 1.0 s at 0.01 s is 100 steps. A remainder shorter than one
    // step is dropped.
    const auto run = [&](double seconds) {
        for (int i = 0; i < static_cast<int>(seconds / dt); ++i)
            train.step(dt);
    };
    v.TrainBrakeLevel = v.TrainHandle->PositionValue(3);
    v.SetBattery(true);
    if (d.wire_voltage > 0.0)
        v.SetFrontPantograph(true, 0);
    run(1.0);
    v.SetMainSwitch(true, 0);
    run(20.0);
    v.StepReverserForward();
    v.SetAutoRelay(true);
    // Uphill, so the speed settles while the benchmark runs.
    train.shape.Gradient = -0.02;
    // 6000 steps are 60 s of running. The controller rises by at most one notch per step, and with
    // a series motor it waits until the resistor step has caught up.
    for (int i = 0; i < 6000; ++i) {
        const bool relay_behind = v.EngineType == engine_kind::ElectricSeriesMotor && v.ResistorStep < v.MainControllerStep;
        if (v.MainControllerStep < v.MCPN && !relay_behind)
            v.MainControllerUp(1);
        train.step(dt);
    }
    const long before = vk38::bench::allocations();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        train.step(dt);
    const std::chrono::duration<double, std::micro> elapsed = std::chrono::steady_clock::now() - start;
    vk38::bench::report_allocations(state, before);
    // Wall time of the whole loop divided by its iterations, in microseconds.
    state.counters["us_per_step"] = elapsed.count() / static_cast<double>(state.iterations());
    state.counters["kmh"] = v.SpeedKmh;
    benchmark::DoNotOptimize(v.Velocity);
}

} // namespace

BENCHMARK(BM_drive_step)->ArgName("drive")->DenseRange(0, 3);

BENCHMARK_MAIN();
