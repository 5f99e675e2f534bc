#pragma once

#include "foundation/timer.h"

#include <cstdint>

namespace vk38::test {

// A frame-timer counter in milliseconds that tests move by hand.
inline std::int64_t FakeCounterTicks = 0;

inline std::int64_t fake_counter_ticks() {
    return FakeCounterTicks;
}

// Resets the frame timer onto the fake counter and settles one paused frame,
// since the very first frame measures from counter 0.
inline void install_fake_frame_counter() {
    frame_timer::reset();
    FakeCounterTicks = 1'000'000;
    frame_timer::set_counter_source({&fake_counter_ticks, 1000});
    frame_timer::advance_frame(true);
}

// One frame of the given real length.
inline void run_fake_frame(std::int64_t milliseconds, bool paused = false) {
    FakeCounterTicks += milliseconds;
    frame_timer::advance_frame(paused);
}

} // namespace vk38::test
