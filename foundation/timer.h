#pragma once

#include <array>
#include <cstdint>

// Frame timing: every frame gets a real (wall-clock) step and a simulation step
// (scaled by "timespeed", at most 1 s; 0 while paused and whenever the scaled step
// is not positive); the simulation steps are summed into the simulation time.
// Main thread only; nothing here allocates.
namespace frame_timer {

// A high-resolution counter: ticks since an arbitrary origin and ticks per second.
// The default is std::chrono::steady_clock; tests install a counter of their own.
struct counter_source {
    std::int64_t (*read_ticks)() = nullptr;
    std::int64_t ticks_per_second = 1;
};

// Installs the counter; a source without read_ticks (or a rate below 1) restores the default.
void set_counter_source(counter_source source);
// Nanoseconds of the installed counter, for the section stopwatches.
std::int64_t now_ns();

// The per-frame step: reads the counter once, measures the real step and derives
// the simulation step from it.
void advance_frame(bool paused);
// A step paused by the settings' pause flags, then a simulation step of 0.1 s and a
// real step of 0, so a long pause (scenario loading) does not become one huge step.
void restart();

double real_frame_delta();
// Simulation seconds of this frame.
double frame_delta();
// Sum of all simulation steps, seconds.
double simulation_time();

// Stopwatch for one section of a frame; the average is an exponentially decayed
// sum in milliseconds (elapsed + 0.95 x previous).
struct section_timer {
    section_timer();

    // Marks the start of the measured section.
    void start();
    // Folds the time since start(), in whole microseconds, into the average.
    void stop();

    std::int64_t start_ns;
    float average_ms;
};

// The renderer's passes.
constexpr std::size_t render_pass_timer_count = 10;
// Places in render_pass_timers.
namespace stopwatch {
constexpr std::size_t frame = 0;  // whole frames, from one render_frame to the next
constexpr std::size_t cpu = 1;    // the colour pass
constexpr std::size_t shadows = 2;
constexpr std::size_t swap = 3;   // the buffer swap
constexpr std::size_t ui = 4;     // the interface layer
} // namespace stopwatch
extern std::array<section_timer, render_pass_timer_count> render_pass_timers;
// The main loop's whole frame.
extern section_timer frame_total_timer;

// Tests only: zeroes the frame state, restores the default counter and rebuilds the stopwatches.
void reset();

} // namespace frame_timer
