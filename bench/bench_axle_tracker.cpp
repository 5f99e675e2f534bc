// Cost of TDynamicObject::MoveAlongTrack per vehicle: 40 vehicles in a row on a
// line of 100 m tracks, each moved 0.5 m per step (both axles across track
// boundaries, registration on tracks and the pose), back and forth so they
// never reach the line's ends. Heap allocations in the timed loop are counted:
// the tracks' vehicle queues take a new block now and then as vehicles pass
// through them.

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "bench/allocation_counter.h"
#include "bench/track_line.h"
#include "physics/vehicle_physics.h"
#include "track/segment.h"
#include "track/track.h"
#include "vehicle/dynamic_object.h"

namespace {

constexpr int track_count = 200;
constexpr int vehicle_count = 40;
constexpr double step_m = 0.5;
constexpr int steps_each_way = 2000;

struct line_of_tracks {
    line_of_tracks() : tracks(vk38::bench::straight_track_line(track_count)) {
        // In the middle of the line, 14 m apart.
        for (int i = 0; i < vehicle_count; ++i) {
            auto vehicle = std::make_unique<TDynamicObject>();
            vehicle->Physics = std::make_unique<TVehiclePhysics>(0.0, "ve30", "ve30-" + std::to_string(i), 0);
            vehicle->Physics->L = 14.0;
            vehicle->Physics->SpeedKmh = 36.0;
            vehicle->Physics->Velocity = 10.0;
            const double from = 10000.0 + 14.0 * i;
            TTrack *track = tracks[static_cast<int>(from / 100.0)].get();
            for (TAxleTracker &axle : vehicle->Axles) {
                axle.Init(track, vehicle.get(), 1);
            }
            vehicle->Axles[0].Distance = from - 100.0 * static_cast<int>(from / 100.0) + 10.0;
            vehicle->Axles[1].Distance = vehicle->Axles[0].Distance - 10.0;
            vehicle->AxleSpacing = 10.0f;
            vehicle->RegisterOnTrack();
            vehicle->MoveAlongTrack(1e-6);
            vehicles.push_back(std::move(vehicle));
        }
    }
    ~line_of_tracks() {
        for (auto &vehicle : vehicles) {
            vehicle->LeaveWorld();
        }
    }

    void step(int n) {
        const double d = (n / steps_each_way) % 2 == 0 ? step_m : -step_m;
        for (auto &vehicle : vehicles) {
            vehicle->MoveAlongTrack(d);
        }
    }

    std::vector<std::unique_ptr<TTrack>> tracks;
    std::vector<std::unique_ptr<TDynamicObject>> vehicles;
};

void BM_move_along_track(benchmark::State &state) {
    line_of_tracks line;
    int n = 0;
    // Warm up: every vehicle has crossed boundaries both ways.
    for (; n < 2 * steps_each_way; ++n) {
        line.step(n);
    }
    const long before = vk38::bench::allocations();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        line.step(n++);
    }
    const std::chrono::duration<double, std::micro> elapsed = std::chrono::steady_clock::now() - start;
    state.counters["allocs_per_vehicle_move"] =
        static_cast<double>(vk38::bench::allocations() - before) /
        (static_cast<double>(state.iterations()) * vehicle_count);
    state.counters["us_per_vehicle_move"] =
        elapsed.count() / (static_cast<double>(state.iterations()) * vehicle_count);
    benchmark::DoNotOptimize(line.vehicles[0]->Position);
}

} // namespace

BENCHMARK(BM_move_along_track);

BENCHMARK_MAIN();
