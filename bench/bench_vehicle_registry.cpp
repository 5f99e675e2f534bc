// Cost of the vehicle table's frame: 200 demo vehicles (10 consists of the
// demo locomotive and 19 demo wagons, coupled with the brake pipe) rolling at
// about 36 km/h on a line of 100 m tracks, each frame 4 sub-steps of 0.01 s
// (preparation, three intermediate force and motion steps, the final step
// with every vehicle's full update). Heap allocations in the timed loop are
// counted: the tracks' vehicle queues take a new block now and then as
// vehicles pass through them.
//
// Beside it, one vehicle's full update against the physics step alone with
// the same inputs, as a ratio measured in the same run; both include the force
// computation that the table runs before either.

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bench/allocation_counter.h"
#include "bench/demo_folder.h"
#include "bench/track_line.h"
#include "foundation/config.h"
#include "foundation/log.h"
#include "physics/vehicle_physics.h"
#include "track/segment.h"
#include "track/track.h"
#include "vehicle/vehicle_registry.h"

namespace {

constexpr int track_count = 300;
constexpr int consist_count = 10;
constexpr int consist_length = 20;
constexpr double dt = 0.01;
constexpr int substeps = 4;

using vk38::bench::demo_folder;

struct rolling_line {
    rolling_line() : tracks(vk38::bench::straight_track_line(track_count)) {}
    ~rolling_line() {
        for (const auto &vehicle : registry) {
            vehicle->LeaveWorld();
        }
        registry.clear();
    }

    // A vehicle whose leading end stands at z metres; its length.
    double place(const std::string &name, const std::string &type, double z, double velocity_kmh) {
        auto vehicle = std::make_unique<TDynamicObject>();
        TTrack *track = tracks[static_cast<int>(z / 100.0)].get();
        const double length = vehicle->LoadDefinition(name, "velmora/" + type, "none", type, track,
                                                      z - 100.0 * static_cast<int>(z / 100.0), "nobody",
                                                      velocity_kmh, "", 0.0f, "", false, "");
        if (length > 0.0) {
            registry.add(std::move(vehicle), name);
        }
        return length;
    }

    void consists(int count, int length) {
        for (int c = 0; c < count; ++c) {
            double z = 2000.0 + 600.0 * c;
            TDynamicObject *previous = nullptr;
            for (int i = 0; i < length; ++i) {
                const std::string name = "c" + std::to_string(c) + "-" + std::to_string(i);
                const double l = place(name, i == 0 ? "ve30" : "gk27", z, 36.0);
                TDynamicObject *vehicle = registry.find_by_name(name);
                if (previous != nullptr && vehicle != nullptr) {
                    previous->CoupleTo(vehicle, coupling::mechanical | coupling::brake_pipe);
                }
                previous = vehicle;
                z -= l;
            }
        }
    }

    std::vector<std::unique_ptr<TTrack>> tracks;
    vehicle_registry registry;
};

void BM_registry_frame(benchmark::State &state) {
    demo_folder folder;
    rolling_line line;
    line.consists(consist_count, consist_length);
    if (line.registry.size() != consist_count * consist_length) {
        state.SkipWithError("the demo vehicles did not load");
        return;
    }
    for (int i = 0; i < 100; ++i) {
        line.registry.update(dt, substeps);
    }
    const long before = vk38::bench::allocations();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        line.registry.update(dt, substeps);
    }
    const std::chrono::duration<double, std::micro> elapsed = std::chrono::steady_clock::now() - start;
    const double frames = static_cast<double>(state.iterations());
    state.counters["us_per_frame"] = elapsed.count() / frames;
    state.counters["us_per_vehicle_frame"] = elapsed.count() / (frames * line.registry.size());
    state.counters["allocs_per_frame"] = static_cast<double>(vk38::bench::allocations() - before) / frames;
    benchmark::DoNotOptimize(line.registry[0].Position);
}

// The full update of a lone locomotive against its motion step alone, both
// with a step of 0.01 s, alternating in blocks so both see the same machine.
void BM_update_against_physics_step(benchmark::State &state) {
    demo_folder folder;
    rolling_line line;
    line.place("ve30-1", "ve30", 2000.0, 36.0);
    if (line.registry.size() != 1) {
        state.SkipWithError("the demo vehicle did not load");
        return;
    }
    TDynamicObject &vehicle = line.registry[0];
    TVehiclePhysics &physics = *vehicle.Physics;
    vehicle.Update(dt, dt);
    constexpr int block = 1000;
    std::chrono::duration<double, std::micro> update_time{0.0};
    std::chrono::duration<double, std::micro> physics_time{0.0};
    for (auto _ : state) {
        // Each block starts at the same place and speed, so the run never ends
        // the line or comes to rest (a resting vehicle is not updated).
        const double z = vehicle.Position.z;
        physics.Velocity = 10.0;
        physics.SpeedKmh = 36.0;
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < block; ++i) {
            physics.ComputeForces(dt, dt);
            vehicle.Update(dt, dt);
        }
        auto middle = std::chrono::steady_clock::now();
        for (int i = 0; i < block; ++i) {
            physics.ComputeForces(dt, dt);
            Vector3D rotation;
            benchmark::DoNotOptimize(physics.StepMotion(dt, dt, vehicle.TrackShape, vehicle.TrackParams,
                                                        vehicle.Supply, physics.Location, rotation));
        }
        auto end = std::chrono::steady_clock::now();
        update_time += middle - start;
        physics_time += end - middle;
        vehicle.MoveAlongTrack(z - vehicle.Position.z);
    }
    const double steps = static_cast<double>(state.iterations()) * block;
    state.counters["us_per_update"] = update_time.count() / steps;
    state.counters["us_per_physics_step"] = physics_time.count() / steps;
    state.counters["update_to_physics_ratio"] = update_time.count() / physics_time.count();
    benchmark::DoNotOptimize(vehicle.Position);
}

} // namespace

BENCHMARK(BM_registry_frame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_update_against_physics_step)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
