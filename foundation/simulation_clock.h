#pragma once

#include <array>
#include <cstdint>

// A calendar date and time of day, field for field the Windows SYSTEMTIME record.
struct calendar_time {
    std::uint16_t year = 0;
    std::uint16_t month = 0;       // 1..12, 0 = no month
    std::uint16_t day_of_week = 0; // 0 = Sunday .. 6
    std::uint16_t day = 0;         // 1..31
    std::uint16_t hour = 0;
    std::uint16_t minute = 0;
    std::uint16_t second = 0;
    std::uint16_t millisecond = 0;
};

// Source of the computer's local date and time; the default reads the system
// clock through localtime_r. Tests install their own.
using local_time_source = calendar_time (*)();
// A null source restores the default.
void set_local_time_source(local_time_source source);
calendar_time local_time_now();

// Gregorian rule: divisible by 4 and not by 100, or by 400.
constexpr bool is_leap_year(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

struct day_and_month {
    int day = 0;
    int month = 0;
};

// The scenario's calendar date and time. Set once per scenario by
// set_start_time, then only advanced. Main thread only.
class simulation_clock {
public:
    simulation_clock();

    // Local date of the computer with the scenario's start hour and minute (as
    // stored in data before the call) moved by "scenario.time.offset"; the day
    // comes from "movelight" when that is above 0. Fixes the day of the year and
    // the time-zone bias for the whole run.
    void set_start_time();
    // Moves the time on, carrying into minutes, hours, days, months and years;
    // a negative or non-finite step is ignored (the clock never runs backwards).
    void advance(double seconds);

    // Second of the minute with the milliseconds as fraction.
    double seconds_with_fraction() const;
    int julian_day_number() const;

    // 1 for 1 January.
    static int day_number_in_year(int day, int month, int year);
    // Inverse of day_number_in_year; a day number outside the year is limited to
    // its first or last day.
    static day_and_month date_from_day_number(int day_number, int year);

    calendar_time data{};
    double milliseconds_accumulator = 0.0;
    int year_day = 0;
    // Month lengths, common year [0] and leap year [1]; entry 0 stands for no month.
    std::array<std::array<std::uint8_t, 13>, 2> month_lengths{};
    // Hours: -2.0 in summer time, -1.0 otherwise.
    double zone_bias_h = -1.0;
};
