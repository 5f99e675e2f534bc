#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The two texts of the debug panel that every frame rebuilds. They are written
// into the caller's string, whose capacity is kept, so after the first frames
// nothing allocates.
namespace gfx {

// Per-frame draw counters.
struct draw_counters {
    int vehicles = 0;
    int models = 0;
    int submodels = 0;
    int paths = 0;
    int traction = 0;
    int shapes = 0;
    int lines = 0;
    int drawcalls = 0;
};

// Stopwatch values as shown (decayed sum / 20), milliseconds.
struct frame_timings {
    float mainloop_ms = 0.0f;
    float ui_ms = 0.0f;
    float swap_ms = 0.0f;
    float cpu_ms = 0.0f;
    std::size_t cells_drawn = 0;
};

// Four lines, each value with 2 decimals.
void write_timings_text(std::string &text, const frame_timings &timings);
// "gpu: " and the time in milliseconds with 3 decimals, truncated to whole
// microseconds; no newline follows.
void append_gpu_time(std::string &text, std::uint64_t gpu_ns);
void write_statistics_text(std::string &text, const draw_counters &counters);

} // namespace gfx
