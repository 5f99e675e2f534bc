/*
 * Measures the real time between frames and derives the limited simulation step that is summed
 * into simulation time. advance_frame() writes one shared state, and the getters return what was
 * last left there. The section stopwatches read the same installed counter through now_ns(), so
 * start() and its stop() need one counter throughout.
 */
#include "foundation/timer.h"

#include "foundation/config.h"

#include <algorithm>
#include <chrono>

namespace frame_timer {
namespace {

std::int64_t steady_ticks() {
    return std::chrono::steady_clock::now().time_since_epoch().count();
}

constexpr counter_source steady_counter{
    &steady_ticks,
    std::chrono::steady_clock::period::den / std::chrono::steady_clock::period::num,
};

// The longest simulation step of one frame, seconds.
constexpr double max_frame_delta = 1.0;

struct frame_state {
    counter_source counter = steady_counter;
    std::int64_t last_counter = 0;
    double real_delta = 0.0;
    double delta = 0.0;
    double simulation_time = 0.0;
};

// Constant-initialised, because the stopwatches below are built during dynamic initialisation and
// their constructor already reads State.counter.
constinit frame_state State;

} // namespace

std::array<section_timer, render_pass_timer_count> render_pass_timers;
section_timer frame_total_timer;

void set_counter_source(counter_source source) {
    if (source.read_ticks == nullptr || source.ticks_per_second < 1) {
        source = steady_counter;
    }
    State.counter = source;
}

// Whole seconds and remainder are converted apart: 10 ticks at 3 per second give 3'000'000'000 +
// 333'333'333 ns.
std::int64_t now_ns() {
    const auto ticks = State.counter.read_ticks();
    const auto rate = State.counter.ticks_per_second;
    // Split so that ticks x 1e9 cannot overflow.
    return ticks / rate * 1'000'000'000 + ticks % rate * 1'000'000'000 / rate;
}

void advance_frame(bool paused) {
    const auto counter = State.counter.read_ticks();
    State.real_delta = static_cast<double>(counter - State.last_counter) /
                       static_cast<double>(State.counter.ticks_per_second);
    const double scaled = State.real_delta * Global.time_speed;
    // A negative or not-a-number "timespeed" (or 0 x infinity) must not run time backwards
    // or carry NaN into every consumer of the step.
    State.delta = (paused || !(scaled > 0.0)) ? 0.0 : std::min(scaled, max_frame_delta);
    State.last_counter = counter;
    State.simulation_time += State.delta;
}

// The 0.1 s reaches only readers of frame_delta(); simulation time has already taken the step
// measured by advance_frame(). That call also moves last_counter, so the next frame is measured
// from here.
void restart() {
    advance_frame(Global.pause_flags != 0);
    State.delta = 0.1;
    State.real_delta = 0.0;
}

double real_frame_delta() {
    return State.real_delta;
}

double frame_delta() {
    return State.delta;
}

double simulation_time() {
    return State.simulation_time;
}

section_timer::section_timer() : start_ns(now_ns()), average_ms(666.66663f) {}

void section_timer::start() {
    start_ns = now_ns();
}

void section_timer::stop() {
    const std::int64_t elapsed_us = (now_ns() - start_ns) / 1000;
    const auto elapsed_ms = static_cast<float>(static_cast<double>(elapsed_us) / 1000.0);
    // The weights do not add up to 1: a steady 10 ms settles at 10 / (1 - 0.95) = 200.
    average_ms = elapsed_ms + 0.95f * average_ms;
}

void reset() {
    // The state goes first, since the new stopwatches read the restored counter.
    State = frame_state{};
    render_pass_timers = {};
    frame_total_timer = section_timer{};
}

} // namespace frame_timer
