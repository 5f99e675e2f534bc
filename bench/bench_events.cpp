// Cost of the event queue: 10,000 events with spread launch times queued, then
// drained by the frame steps that make them due, as a busy scenery would.
// The log lines written for every queuing and launch are part of the cost.
#include "bench/allocation_counter.h"
#include "events/basic_event.h"
#include "events/event_scheduler.h"
#include "foundation/config.h"
#include "foundation/log.h"
#include "foundation/timer.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int event_count = 10000;
constexpr int spread_s = 60; // launch delays 0..60 s, many of them equal

std::int64_t BenchTicks = 0;
std::int64_t bench_ticks() { return BenchTicks; }

class counted_event : public basic_event {
public:
    explicit counted_event(std::string event_name) { name = std::move(event_name); }
    void bind_targets() override {}
    std::string kind_name() const override { return "counted"; }
    long launches = 0;

protected:
    void read_definition_body(cParser &, scene::scratch_data &) override {}
    void write_definition_body(std::ostream &) const override {}
    void perform() override { ++launches; }
};

std::vector<counted_event *> make_events() {
    Events.reset();
    std::vector<counted_event *> events;
    std::uint32_t seed = 38;
    for (int i = 0; i < event_count; ++i) {
        auto event = std::make_unique<counted_event>("ev" + std::to_string(i));
        seed = seed * 1664525u + 1013904223u;
        event->delay = static_cast<double>((seed >> 8) % (spread_s * 4)) * 0.25;
        events.push_back(event.get());
        Events.add_event(std::move(event));
    }
    return events;
}

// One frame of a second of simulation time.
void one_second_frame() {
    BenchTicks += 1000;
    frame_timer::advance_frame(false);
}

void BM_QueueAndDrain10000(benchmark::State &state) {
    Global.debug_log = 0;
    frame_timer::reset();
    frame_timer::set_counter_source({&bench_ticks, 1000});
    frame_timer::advance_frame(true);
    const std::vector<counted_event *> events = make_events();
    long allocations = 0;
    for (auto _ : state) {
        const long before = vk38::bench::allocations();
        for (counted_event *event : events) {
            Events.schedule(event, nullptr, 0.0);
        }
        for (int second = 0; second <= spread_s + 1; ++second) {
            one_second_frame();
            Events.tick();
        }
        allocations += vk38::bench::allocations() - before;
        if (Events.queue_size() != 0) {
            state.SkipWithError("queue not drained");
        }
    }
    state.counters["events"] = event_count;
    state.counters["allocs_per_event"] =
        benchmark::Counter(static_cast<double>(allocations) / event_count, benchmark::Counter::kAvgIterations);
    Events.reset();
    frame_timer::reset();
}
BENCHMARK(BM_QueueAndDrain10000)->Unit(benchmark::kMillisecond);

// The same with the general log lines filtered out (their texts are still
// built), to show the queue's own share.
void BM_QueueAndDrain10000Unlogged(benchmark::State &state) {
    Global.debug_log = 0;
    Global.disabled_log_types = static_cast<unsigned>(log_category::general);
    frame_timer::reset();
    frame_timer::set_counter_source({&bench_ticks, 1000});
    frame_timer::advance_frame(true);
    const std::vector<counted_event *> events = make_events();
    for (auto _ : state) {
        for (counted_event *event : events) {
            Events.schedule(event, nullptr, 0.0);
        }
        for (int second = 0; second <= spread_s + 1; ++second) {
            one_second_frame();
            Events.tick();
        }
    }
    Events.reset();
    frame_timer::reset();
    Global.disabled_log_types = 0;
}
BENCHMARK(BM_QueueAndDrain10000Unlogged)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
