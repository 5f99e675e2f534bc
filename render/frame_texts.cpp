/*
 * Builds the debug panel's timing and counter texts by appending to a string the caller owns. The
 * two write functions clear the string first, whereas append_gpu_time adds to what is there and so
 * has to come after them. Numbers are formatted in stack buffers, which avoids temporary strings.
 */
#include "render/frame_texts.h"

#include <charconv>
#include <utility>
#include <string_view>

namespace gfx {

namespace {

void append_fixed(std::string &text, double value, int decimals) {
    // Room for the largest float in fixed notation.
    char buffer[64];
    // to_chars writes no terminating zero, so the end pointer bounds the append. If the number
    // does not fit, nothing is added.
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, decimals);
    if (result.ec == std::errc{}) {
        text.append(buffer, result.ptr);
    }
}

template <typename Integer> void append_integer(std::string &text, Integer value) {
    // A 64-bit integer needs at most 20 characters, so the conversion cannot run out of room.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    text.append(buffer, result.ptr);
}

} // namespace

void write_timings_text(std::string &text, const frame_timings &timings) {
    text.clear();
    text += "mainloop total: ";
    append_fixed(text, timings.mainloop_ms, 2);
    text += "ms\nuilayer: ";
    append_fixed(text, timings.ui_ms, 2);
    text += "ms\ncpu swap: ";
    append_fixed(text, timings.swap_ms, 2);
    text += " ms\ncpu: ";
    append_fixed(text, timings.cpu_ms, 2);
    text += " ms (";
    append_integer(text, timings.cells_drawn);
    text += " sectors)\n";
}

void append_gpu_time(std::string &text, std::uint64_t gpu_ns) {
    text += "gpu: ";
    // The integer division drops the part below a microsecond before scaling: 1234567 ns becomes
    // 1234, shown as 1.234.
    append_fixed(text, static_cast<double>(gpu_ns / 1000) / 1000.0, 3);
    text += "ms";
}

void write_statistics_text(std::string &text, const draw_counters &counters) {
    text.clear();
    // Each row pairs a label with a member pointer, so a new counter shows up only once it has a
    // row here. The labels carry the line breaks, which leaves the text without a trailing
    // newline.
    constexpr std::pair<std::string_view, int draw_counters::*> rows[] = {
        {"drawcalls:  ", &draw_counters::drawcalls}, {"\n vehicles:  ", &draw_counters::vehicles},
        {"\n models:    ", &draw_counters::models},  {"\n submodels: ", &draw_counters::submodels},
        {"\n paths:     ", &draw_counters::paths},   {"\n shapes:    ", &draw_counters::shapes},
        {"\n traction:  ", &draw_counters::traction}, {"\n lines:     ", &draw_counters::lines},
    };
    for (const auto &[label, counter] : rows) {
        text += label;
        append_integer(text, counters.*counter);
    }
}

} // namespace gfx
