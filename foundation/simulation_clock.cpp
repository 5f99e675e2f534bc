#include "foundation/simulation_clock.h"

#include "foundation/config.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>

namespace {

constexpr std::array<std::array<std::uint8_t, 13>, 2> MonthLengths{{
    {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
    {0, 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
}};

// Days before the start of month m (index m - 1) and in the whole year (index 12).
constexpr std::array<std::array<int, 13>, 2> CumulativeDays{{
    {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
    {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366},
}};

constexpr int minutes_per_day = 24 * 60;

// The longest step taken at once (about 3000 years): beyond it the whole seconds
// would not convert to 64 bits, the year would leave its 16 bits and the month
// loop would run for ever.
constexpr double max_step_s = 1.0e11;

calendar_time system_local_time() {
    const auto now = std::chrono::system_clock::now();
    const auto seconds = std::chrono::system_clock::to_time_t(now);
    const auto millisecond =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    calendar_time result;
    result.year = static_cast<std::uint16_t>(local.tm_year + 1900);
    result.month = static_cast<std::uint16_t>(local.tm_mon + 1);
    result.day_of_week = static_cast<std::uint16_t>(local.tm_wday);
    result.day = static_cast<std::uint16_t>(local.tm_mday);
    result.hour = static_cast<std::uint16_t>(local.tm_hour);
    result.minute = static_cast<std::uint16_t>(local.tm_min);
    // tm_sec reaches 60 on a leap second.
    result.second = static_cast<std::uint16_t>(std::min(local.tm_sec, 59));
    result.millisecond = static_cast<std::uint16_t>(millisecond);
    return result;
}

constinit local_time_source LocalTimeSource = &system_local_time;

} // namespace

void set_local_time_source(local_time_source source) {
    LocalTimeSource = source != nullptr ? source : &system_local_time;
}

calendar_time local_time_now() {
    return LocalTimeSource();
}

simulation_clock::simulation_clock() {
    data.hour = 10;
    data.minute = 30;
}

void simulation_clock::set_start_time() {
    month_lengths = MonthLengths;

    float start_minutes = static_cast<float>(data.hour * 60 + data.minute) + Global.scenario_time_offset_h * 60.0f;
    if (!std::isfinite(start_minutes)) {
        start_minutes = static_cast<float>(data.hour * 60 + data.minute);
    }
    // Wrapped before the conversion so that no offset overflows the int; the
    // truncation and the wrap give the same minute in either order.
    int start_minute = static_cast<int>(std::fmod(start_minutes, static_cast<float>(minutes_per_day)));
    if (start_minute < 0) {
        start_minute += minutes_per_day;
    }

    data = local_time_now();

    if (Global.move_light_day > 0.0) {
        // Limited before the conversion; the date conversion limits it to the year.
        const double day_number = std::min(Global.move_light_day, 1000.0);
        const auto date = date_from_day_number(static_cast<int>(day_number), data.year);
        data.day = static_cast<std::uint16_t>(date.day);
        data.month = static_cast<std::uint16_t>(date.month);
    }

    data.hour = static_cast<std::uint16_t>(std::clamp(start_minute / 60, 0, 23));
    data.minute = static_cast<std::uint16_t>(std::clamp(start_minute % 60, 0, 59));
    data.second = 0;

    year_day = day_number_in_year(data.day, data.month, data.year);
    const bool summer_time =
        year_day >= day_number_in_year(5, 3, data.year) && year_day < day_number_in_year(5, 10, data.year);
    zone_bias_h = summer_time ? -2.0 : -1.0;
}

void simulation_clock::advance(double seconds) {
    // The clock only moves forward; a negative or non-finite step would corrupt every field.
    if (!(seconds >= 0.0) || !std::isfinite(seconds)) {
        return;
    }
    milliseconds_accumulator += std::min(seconds, max_step_s) * 1000.0;
    std::int64_t whole_seconds = 0;
    if (milliseconds_accumulator >= 1000.0) {
        // A time jump may span many seconds: take them in one division, then
        // settle the rounding of the division so the rest is in 0..1000.
        whole_seconds = static_cast<std::int64_t>(milliseconds_accumulator / 1000.0);
        milliseconds_accumulator -= static_cast<double>(whole_seconds) * 1000.0;
        while (milliseconds_accumulator < 0.0) {
            milliseconds_accumulator += 1000.0;
            --whole_seconds;
        }
        while (milliseconds_accumulator >= 1000.0) {
            milliseconds_accumulator -= 1000.0;
            ++whole_seconds;
        }
    }
    data.millisecond = static_cast<std::uint16_t>(milliseconds_accumulator);

    // Carried in 64 bits: a jump of more than 18 hours does not fit the 16-bit seconds.
    const std::int64_t second = data.second + whole_seconds;
    const std::int64_t minute = data.minute + second / 60;
    const std::int64_t hour = data.hour + minute / 60;
    const std::int64_t days = hour / 24;
    data.second = static_cast<std::uint16_t>(second % 60);
    data.minute = static_cast<std::uint16_t>(minute % 60);
    data.hour = static_cast<std::uint16_t>(hour % 24);
    data.day_of_week = static_cast<std::uint16_t>((data.day_of_week + days) % 7);

    std::int64_t day = data.day + days;
    int month = data.month;
    int year = data.year;
    // A month outside 1..12 (the clock before its start) has no days and carries on
    // to the next; a zeroed table entry falls back to the calendar, so the loop ends.
    for (;;) {
        const int leap = is_leap_year(year) ? 1 : 0;
        int length = 0;
        if (month >= 1 && month <= 12) {
            length = month_lengths[leap][month] != 0 ? month_lengths[leap][month] : MonthLengths[leap][month];
        }
        if (day <= length) {
            break;
        }
        day -= length;
        if (month >= 12) {
            month = 1;
            ++year;
        } else {
            ++month;
        }
    }
    data.day = static_cast<std::uint16_t>(day);
    data.month = static_cast<std::uint16_t>(month);
    data.year = static_cast<std::uint16_t>(year);
}

double simulation_clock::seconds_with_fraction() const {
    return data.second + data.millisecond * 0.001;
}

int simulation_clock::julian_day_number() const {
    const float a = std::floor(static_cast<float>(12 - data.month) / 10.0f);
    const int y = static_cast<int>(static_cast<float>(data.year) - a);
    const int m = (data.month + 9) % 12;
    int j = static_cast<int>(std::floor(m * 30.6 + 0.5) + std::floor((y + 4712) * 365.25)) + data.day + 59;
    if (j > 2299160) {
        j -= static_cast<int>(std::floor(std::floor(y * 0.01 + 49) * 0.75)) - 38;
    }
    return j;
}

int simulation_clock::day_number_in_year(int day, int month, int year) {
    const int leap = is_leap_year(year) ? 1 : 0;
    return day + CumulativeDays[leap][std::clamp(month, 1, 13) - 1];
}

day_and_month simulation_clock::date_from_day_number(int day_number, int year) {
    const auto &cumulative = CumulativeDays[is_leap_year(year) ? 1 : 0];
    day_number = std::clamp(day_number, 1, cumulative[12]);
    int month = 1;
    while (cumulative[month] < day_number) {
        ++month;
    }
    return {day_number - cumulative[month - 1], month};
}
