// Cost of one AI control step's view ahead: TAutoDriver::ScanTableCheck over a
// 2000 m range and TAutoDriver::TableUpdate, for a train running 5 m per step
// along a line of 100 m tracks whose limit changes every fifth track, with a
// signal on every tenth and a curve on every seventh. The check shifts,
// refreshes, extends and compacts the table; heap allocations in the timed loop
// are counted (a warmed-up step should make none).

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "ai/auto_driver.h"
#include "bench/allocation_counter.h"
#include "bench/track_line.h"
#include "events/memcell_events.h"
#include "foundation/config.h"
#include "physics/vehicle_physics.h"
#include "track/track.h"
#include "vehicle/dynamic_object.h"

namespace {

constexpr int track_count = 1000;
constexpr double step_m = 5.0;
constexpr double range_m = 2000.0;
constexpr int warm_up_steps = 2000;
constexpr int timed_steps = 10000;

struct scanned_line {
    scanned_line() : tracks(vk38::bench::straight_track_line(track_count)) {
        for (int i = 0; i < track_count; ++i) {
            TTrack &track = *tracks[i];
            track.TrackVelocity = (i / 5) % 2 == 0 ? 100.0 : 60.0;
            if (i % 7 == 0) {
                track.CurrentRadius = 900.0;
            }
            if (i % 10 == 0) {
                auto signal = std::make_unique<putvalues_event>();
                signal->name = "sig" + std::to_string(i);
                signal->input_command = command_codes::set_velocity;
                signal->input_text = "SetVelocity";
                signal->input_value1 = (i / 10) % 3 == 0 ? 40.0 : 100.0;
                signal->input_location = {0.0, 0.0, 100.0 * i + 50.0};
                signal->passive = true;
                track.Events2.push_back({signal->name, signal.get()});
                signals.push_back(std::move(signal));
            }
        }
        train.Physics = std::make_unique<TVehiclePhysics>(0.0, "ve30", "ve30-1", 0);
        train.Physics->L = 20.0;
        train.Physics->SpeedKmh = 90.0;
        for (TAxleTracker &axle : train.Axles) {
            axle.Init(tracks[1].get(), &train, 1);
        }
        train.Axles[0].Distance = 50.0;
        train.Axles[1].Distance = 40.0;
        train.AxleSpacing = 10.0f;
        train.RegisterOnTrack();
        train.MoveAlongTrack(1e-6);
        driver = train.CreateDriver("1", true);
        driver->TravelDirection = 1;
        driver->ConsistLength = 20.0;
        driver->Orders[driver->OrderCursor] = order_code::obey_train;
    }
    ~scanned_line() { train.LeaveWorld(); }

    void step() {
        driver->ScanDistanceMoved += step_m;
        driver->ScanTableCheck(range_m);
        double speed = 100.0;
        double distance = range_m;
        double next = speed;
        double acceleration = driver->AccelerationLimit;
        benchmark::DoNotOptimize(driver->TableUpdate(speed, distance, next, acceleration));
        benchmark::DoNotOptimize(acceleration);
    }

    std::vector<std::unique_ptr<TTrack>> tracks;
    std::vector<std::unique_ptr<putvalues_event>> signals;
    TDynamicObject train;
    TAutoDriver *driver = nullptr;
};

void BM_scan_table_step(benchmark::State &state) {
    Global.debug_log = 0;
    scanned_line line;
    for (int n = 0; n < warm_up_steps; ++n) {
        line.step();
    }
    const long before = vk38::bench::allocations();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        line.step();
    }
    const std::chrono::duration<double, std::micro> elapsed = std::chrono::steady_clock::now() - start;
    // Before the other counters, whose entries allocate.
    vk38::bench::report_allocations(state, before);
    state.counters["us_per_step"] = elapsed.count() / static_cast<double>(state.iterations());
    state.counters["rows"] = static_cast<double>(line.driver->ScanTable.size());
}

} // namespace

// A fixed count, so the train stays on the line: 12,000 steps of 5 m in 100 km.
BENCHMARK(BM_scan_table_step)->Iterations(timed_steps);

BENCHMARK_MAIN();
