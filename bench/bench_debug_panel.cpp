// One refresh of the open debug window (every section: an induction-motor
// vehicle with its driver, 30 listed scan entries and 29 queued events), as a
// share of the 20 ms simulation tick.
#include "ai/auto_driver.h"
#include "ai/scan_point.h"
#include "app/debug_panel.h"
#include "app/ui_strings.h"
#include "bench/allocation_counter.h"
#include "cab/driver_cab.h"
#include "events/control_events.h"
#include "events/event_scheduler.h"
#include "foundation/config.h"
#include "foundation/log.h"
#include "physics/vehicle_physics.h"
#include "simulation/world_state.h"
#include "vehicle/dynamic_object.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

namespace {

constexpr double tick_ms = 20.0;

// Builds the vehicle, driver, scan table and events by hand instead of loading a scenery, so the
// amount of listed data is the same in each run.
void BM_DebugPanelRefresh(benchmark::State &state) {
    Global.debug_log = 0;
    Global.ui_language = "en";
    build_ui_strings();

    TDynamicObject vehicle;
    vehicle.Name = "gk27-1";
    vehicle.Physics = std::make_unique<TVehiclePhysics>(0.0, "ve30", vehicle.Name, 1);
    vehicle.Physics->EngineType = engine_kind::ElectricInductionMotor;
    vehicle.Physics->L = 20.0;
    vehicle.Driver = std::make_unique<TAutoDriver>(true, &vehicle, nullptr, true);
    vehicle.Driver->ScanTable.resize(31); // the last entry is not listed
    for (std::size_t i = 0; i < vehicle.Driver->ScanTable.size(); ++i) {
        TScanPoint &point = vehicle.Driver->ScanTable[i];
        point.Flags = scan_flags::active;
        // Entries lie 50 m apart, from 0 m for the first to 1500 m for the 31st.
        point.Distance = 50.0 * static_cast<double>(i);
        point.Speed = 40.0;
    }
    for (int i = 0; i < 29; ++i) {
        auto event = std::make_unique<message_event>();
        event->name = "ve30_event_" + std::to_string(i);
        // The plain pointer is taken before ownership passes to Events, because the unique_ptr is
        // null after the move and schedule still needs the event.
        basic_event *raw = event.get();
        Events.add_event(std::move(event));
        Events.schedule(raw, &vehicle, 10.0 + i);
    }
    TDriverCab cab;
    cab.vehicle = &vehicle;
    // The global points at a local cab, so it has to be cleared before this function returns.
    simulation::World.driven_cab = &cab;
    FreeFlyModeFlag = false;

    debug_panel panel{"Debug Data", true};
    // Untimed refreshes let buffers grow to their working size before allocations are counted.
    for (int i = 0; i < 10; ++i) {
        panel.refresh();
    }
    const long before = vk38::bench::allocations();
    double total_ms = 0.0;
    for (auto _ : state) {
        // Timed by hand as well, because the tick share below needs the refresh time as a number
        // inside the benchmark.
        const auto start = std::chrono::steady_clock::now();
        panel.refresh();
        total_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(panel.m_eventqueue_lines.size());
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["allocs_per_refresh"] =
        static_cast<double>(vk38::bench::allocations() - before) / iterations;
    state.counters["refresh_ms"] = total_ms / iterations;
    // A refresh of 0.5 ms would give 0.5 / 20 = 0.025, a fraction and not a percentage.
    state.counters["share_of_tick"] = total_ms / iterations / tick_ms;

    // Taken down while the vehicle is still whole: the driver was built with its address and the
    // events were scheduled with it.
    simulation::World.driven_cab = nullptr;
    vehicle.Driver.reset();
    Events.reset();
}
BENCHMARK(BM_DebugPanelRefresh)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
