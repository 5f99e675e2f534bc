// Cost of one cab update of the demo locomotive's front cab at the head of a
// 20-vehicle consist (no screen due, no command waiting), as a share of a
// 60 Hz frame, and the cost of draining 1000 queued commands through the
// command table (held-key repeats, which log nothing).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/allocation_counter.h"
#include "bench/bench_timing.h"
#include "bench/demo_folder.h"
#include "cab/driver_cab.h"
#include "foundation/command_queue.h"
#include "physics/vehicle_physics.h"
#include "vehicle/dynamic_object.h"

namespace {

using vk38::bench::demo_folder;

// 1/60 s is about 16.7 ms; it serves both as the step passed to Update and as the base of the
// printed share.
constexpr double frame_s = 1.0 / 60.0;
constexpr int drained_packets = 1000;

// One locomotive followed by 19 wagons, coupled in a row. ready stays false if a vehicle or the
// cab fails to load, and both benchmarks then skip.
struct demo_consist {
    std::vector<std::unique_ptr<TDynamicObject>> vehicles;
    std::unique_ptr<TDriverCab> cab = std::make_unique<TDriverCab>();
    bool ready = false;

    demo_consist() {
        for (int i = 0; i < 20; ++i) {
            auto vehicle = std::make_unique<TDynamicObject>();
            const bool loco = i == 0;
            const std::string type = loco ? "ve30" : "gk27";
            if (vehicle->LoadDefinition(type + "-" + std::to_string(i), "velmora/" + type, "none", type, nullptr, 0.0,
                                        loco ? "headdriver" : "nobody", 0.0, "", 0.0f, "", false, "") == 0.0) {
                return;
            }
            // Each newcomer is coupled to the last vehicle before it is moved into the vector,
            // because after the move the local pointer is null. The first vehicle has nothing to
            // couple to.
            if (!vehicles.empty()) {
                vehicles.back()->CoupleTo(vehicle.get(),
                                          coupling::mechanical | coupling::brake_pipe | coupling::control);
            }
            vehicles.push_back(std::move(vehicle));
        }
        TDynamicObject *loco = vehicles.front().get();
        // The occupied cab has the same number, 1, as the cab section loaded below.
        loco->Physics->OccupiedCab = 1;
        cab->BindVehicle(loco);
        ready = cab->LoadCab(1, "dynamic/velmora/ve30/ve30.mmd") && loco->InteriorModel != nullptr;
        cab->screenTimer = -1.0e9f; // no screen request falls due
    }
    // The cab is released before the locomotive it is bound to. The links are then cut while all
    // vehicles still exist, since the vector destroys them one by one and a neighbour link could
    // otherwise outlive its target.
    ~demo_consist() {
        cab.reset();
        for (auto &vehicle : vehicles) {
            vehicle->Physics->UnlinkNeighbours();
        }
    }
};

void cab_update(benchmark::State &state) {
    demo_consist consist;
    if (!consist.ready) {
        state.SkipWithError("the demo consist or its cab did not load");
        return;
    }
    // One untimed update takes the first-use work, so the allocation count covers repeated updates
    // only.
    consist.cab->Update(frame_s);
    const long before = vk38::bench::allocations();
    for (auto _ : state) {
        benchmark::DoNotOptimize(consist.cab->Update(frame_s));
    }
    vk38::bench::report_allocations(state, before);
    state.counters["vehicles"] = static_cast<double>(consist.cab->consist.vehicleCount);
}

void drain_commands(benchmark::State &state) {
    demo_consist consist;
    if (!consist.ready) {
        state.SkipWithError("the demo consist or its cab did not load");
        return;
    }
    const command_packet repeat{input_command::mastercontrollerincrease, command_action::repeat};
    for (auto _ : state) {
        // Filling the queue is kept out of the timing. The timed part is one whole Update, so the
        // result holds the cost of an ordinary update besides that of the 1000 commands.
        state.PauseTiming();
        for (int i = 0; i < drained_packets; ++i) {
            CommandQueue.enqueue(repeat, command_target::vehicle);
        }
        state.ResumeTiming();
        consist.cab->Update(frame_s);
    }
}

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    // Created before the benchmarks run and kept until main returns, as each benchmark loads its
    // vehicles anew.
    const demo_folder folder;
    benchmark::RegisterBenchmark("cab_update", cab_update)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("drain_1000_commands", drain_commands)->Unit(benchmark::kMicrosecond);
    vk38::bench::time_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // The keys must match the names registered above. As an example of the share, an update of 50
    // us is 0.3 % of the frame.
    const double update_s = reporter.seconds["cab_update"];
    const double drain_s = reporter.seconds["drain_1000_commands"];
    std::printf("cab update, 20 vehicles: %.2f us, %.4f %% of a 16.7 ms frame; 1000 commands drained: %.1f us\n",
                update_s * 1e6, 100.0 * update_s / frame_s, drain_s * 1e6);
    return 0;
}
