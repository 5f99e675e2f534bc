#pragma once

#include "foundation/simulation_clock.h"

namespace vk38::test {

// Sets the clock to a local date and time at 0 seconds, with its day of the
// year and time-zone bias (-1 h winter, -2 h summer); nothing else of it changes.
inline void set_clock(simulation_clock &clock, int year, int month, int day, int hour, int minute,
                      double zone_bias_h = -1.0) {
    calendar_time &t = clock.data;
    t.year = static_cast<std::uint16_t>(year);
    t.month = static_cast<std::uint16_t>(month);
    t.day = static_cast<std::uint16_t>(day);
    t.hour = static_cast<std::uint16_t>(hour);
    t.minute = static_cast<std::uint16_t>(minute);
    t.second = 0;
    clock.year_day = simulation_clock::day_number_in_year(day, month, year);
    clock.zone_bias_h = zone_bias_h;
}

} // namespace vk38::test
