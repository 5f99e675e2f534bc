/*
 * Checks the overlay texts character by character, including their uneven spacing and line ends. A
 * text is written into a string the caller keeps: the write functions replace what it held, and
 * append_gpu_time() adds a last line to a finished timings text.
 */
#include "render/frame_texts.h"

#include <gtest/gtest.h>

namespace {

TEST(FrameTexts, Timings) {
    std::string text = "left from the last frame";
    // The float nearest 1.005 lies slightly below it, hence 1.00.
    gfx::write_timings_text(text, {33.333f, 1.005f, 0.0f, 12.5f, 42});
    EXPECT_EQ(text, "mainloop total: 33.33ms\n"
                    "uilayer: 1.00ms\n"
                    "cpu swap: 0.00 ms\n"
                    "cpu: 12.50 ms (42 sectors)\n");
    // Nanoseconds are cut to microseconds, not rounded: 7654999 becomes 7.654, not 7.655.
    gfx::append_gpu_time(text, 7'654'999);
    EXPECT_EQ(text.substr(text.rfind('\n') + 1), "gpu: 7.654ms");
}

TEST(FrameTexts, Statistics) {
    std::string text;
    gfx::draw_counters counters;
    counters.drawcalls = 1234;
    counters.vehicles = 3;
    counters.models = 17;
    counters.submodels = 250;
    counters.paths = 40;
    counters.shapes = 9;
    counters.traction = 12;
    counters.lines = 0;
    gfx::write_statistics_text(text, counters);
    EXPECT_EQ(text, "drawcalls:  1234\n"
                    " vehicles:  3\n"
                    " models:    17\n"
                    " submodels: 250\n"
                    " paths:     40\n"
                    " shapes:    9\n"
                    " traction:  12\n"
                    " lines:     0");
}

TEST(FrameTexts, RebuildingKeepsTheStorage) {
    std::string text;
    // The widest values come first, so the shorter second text fits the capacity already there.
    // Building a new string and moving it in would change the address.
    gfx::write_timings_text(text, {99999.99f, 99999.99f, 99999.99f, 99999.99f, 99999});
    const auto *storage = text.data();
    gfx::write_timings_text(text, {1.0f, 2.0f, 3.0f, 4.0f, 5});
    EXPECT_EQ(text.data(), storage);
}

} // namespace
