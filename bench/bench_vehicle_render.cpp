// Cost of one vehicle's drawing preparation: the demo locomotive coupled to a
// demo wagon, battery on, head and tail lamps lit, seen from 20 m (every
// animation, hose, buffer, lamp and figure step runs), then its states reset,
// then the head-light list refreshed for both. Heap allocations in the timed
// loop are counted; the per-frame path should make none.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/allocation_counter.h"
#include "bench/demo_folder.h"
#include "foundation/config.h"
#include "foundation/log.h"
#include "physics/vehicle_physics.h"
#include "vehicle/dynamic_object.h"
#include "vehicle/vehicle_light_list.h"

namespace {

using vk38::bench::demo_folder;

std::unique_ptr<TDynamicObject> demo(const std::string &type) {
    auto vehicle = std::make_unique<TDynamicObject>();
    if (vehicle->LoadDefinition(type + "-1", "velmora/" + type, "none", type, nullptr, 0.0, "headdriver", 0.0, "", 0.0f,
                                "", false, "") == 0.0) {
        return nullptr;
    }
    return vehicle;
}

void BM_prepare_for_render(benchmark::State &state) {
    const demo_folder folder;
    auto loco = demo("ve30");
    auto wagon = demo("gk27");
    if (!loco || !wagon || loco->Model == nullptr) {
        state.SkipWithError("the demo vehicles did not load");
        return;
    }
    loco->CoupleTo(wagon.get(), coupling::mechanical | coupling::brake_pipe | coupling::control);
    loco->Physics->BatteryOn = true;
    loco->SetLightStates(lamp::upper_headlamp | lamp::left_headlamp | lamp::right_headlamp, 98);
    loco->DoorShift = {0.3, 0.0};
    loco->MirrorFold = {1.0, 0.0};
    VehicleLights.insert(loco.get());
    VehicleLights.insert(wagon.get());
    const auto frame = [&] {
        loco->PrepareForRender(400.0);
        loco->ResetRenderStates();
        VehicleLights.update();
    };
    frame();
    const long before = vk38::bench::allocations();
    for (auto _ : state) {
        frame();
        benchmark::DoNotOptimize(VehicleLights.data.data());
    }
    vk38::bench::report_allocations(state, before);
    state.counters["animated_parts"] = static_cast<double>(loco->Animations.size());
    VehicleLights.clear();
}

} // namespace

BENCHMARK(BM_prepare_for_render)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
