/*
 * Checks the scenario clock against a fake local calendar, hand-worked tables and the date
 * arithmetic of std::chrono. The fixture makes FakeLocal the source of local time and resets the
 * global configuration around each test. A start reads both, so a test first sets FakeLocal and
 * Global, then starts the clock, then inspects it or drives it with advance(). Tests that need
 * another date write clock.data directly and keep the millisecond accumulator in step with it,
 * since advance() takes the millisecond from there.
 */
#include "foundation/simulation_clock.h"

#include "foundation/config.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <cstdint>
#include <ctime>

namespace {

namespace chr = std::chrono;

// The source is installed as the address of a plain function, which can carry no state of its own,
// so the time it returns lives here. Tests change it before they start a clock.
calendar_time FakeLocal{};
calendar_time fake_local_time() {
    return FakeLocal;
}

// The day of the week is stored as given and not worked out from the date, so a caller that leaves
// it out expects 0, a Sunday. The arguments run year, month, day, the reverse of
// day_number_in_year(day, month, year).
calendar_time make_time(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                        int millisecond = 0, int day_of_week = 0) {
    calendar_time t;
    t.year = static_cast<std::uint16_t>(year);
    t.month = static_cast<std::uint16_t>(month);
    t.day = static_cast<std::uint16_t>(day);
    t.hour = static_cast<std::uint16_t>(hour);
    t.minute = static_cast<std::uint16_t>(minute);
    t.second = static_cast<std::uint16_t>(second);
    t.millisecond = static_cast<std::uint16_t>(millisecond);
    t.day_of_week = static_cast<std::uint16_t>(day_of_week);
    return t;
}

// Day of the week from the standard library, 0 = Sunday.
int weekday_of(int year, int month, int day) {
    // 12 June 2019, the fixture's date, is a Wednesday and gives 3.
    return static_cast<int>(
        chr::weekday{chr::sys_days{chr::year{year} / month / day}}.c_encoding());
}

// EXPECT rather than ASSERT lets one failure show every field that differs. The reported line lies
// in this helper, so looping callers add SCOPED_TRACE to name the case.
void expect_time(const calendar_time &actual, const calendar_time &expected) {
    EXPECT_EQ(actual.year, expected.year);
    EXPECT_EQ(actual.month, expected.month);
    EXPECT_EQ(actual.day, expected.day);
    EXPECT_EQ(actual.hour, expected.hour);
    EXPECT_EQ(actual.minute, expected.minute);
    EXPECT_EQ(actual.second, expected.second);
    EXPECT_EQ(actual.millisecond, expected.millisecond);
    EXPECT_EQ(actual.day_of_week, expected.day_of_week);
}

class SimulationClockTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset_global_config();
        set_local_time_source(&fake_local_time);
        // Set anew for each test, because tests overwrite single fields. The second and the
        // millisecond are deliberately not zero: a start must clear the 42 and keep the 345, which
        // zeros here could not show.
        FakeLocal = make_time(2019, 6, 12, 8, 15, 42, 345, weekday_of(2019, 6, 12));
    }
    void TearDown() override {
        // A null source brings back the computer's own calendar, so the fake does not reach tests
        // that run later in the same program.
        set_local_time_source(nullptr);
        reset_global_config();
    }
    // A clock started at the given scenario hour and minute.
    static simulation_clock started_at(int hour, int minute) {
        // The start takes the hour and minute already in data as the scenario time, so they are
        // written before set_start_time(). Offset, movelight day and FakeLocal must also be in
        // place before this call.
        simulation_clock clock;
        clock.data.hour = static_cast<std::uint16_t>(hour);
        clock.data.minute = static_cast<std::uint16_t>(minute);
        clock.set_start_time();
        return clock;
    }
};

TEST_F(SimulationClockTest, ProgramStartHoldsHalfPastTen) {
    const simulation_clock clock;
    // The date stays all zero until a start, with month 0 and day 0. An unstarted clock that is
    // advanced has to carry from this state.
    expect_time(clock.data, make_time(0, 0, 0, 10, 30));
    EXPECT_EQ(clock.milliseconds_accumulator, 0.0);
}

TEST_F(SimulationClockTest, StartTimeTakesScenarioTimeOffsetAndLocalDate) {
    struct start_case {
        int hour, minute;
        float offset_h;
        int expected_hour, expected_minute;
    };
    // The sum wraps within one day and leaves the date alone: 23:00 plus 49.5 h is two days and
    // 0:30. Parts of a minute are cut toward zero: 0.01 h is 0.6 min and adds nothing, 0.02 h is
    // 1.2 min and adds one, and -0.01 h leaves 0:00 instead of giving 23:59.
    const start_case cases[] = {
        {23, 30, 1.0f, 0, 30},   {0, 30, -1.0f, 23, 30},  {10, 30, 0.0f, 10, 30}, {12, 0, 0.5f, 12, 30},
        {0, 0, -0.25f, 23, 45},  {23, 59, 24.0f, 23, 59}, {0, 30, -25.0f, 23, 30}, {6, 0, 0.01f, 6, 0},
        {6, 0, 0.02f, 6, 1},     {0, 0, -0.01f, 0, 0},    {23, 0, 49.5f, 0, 30},
        // An offset that is not a number is left out.
        {8, 0, std::numeric_limits<float>::quiet_NaN(), 8, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.hour << ":" << c.minute << " offset " << c.offset_h);
        Global.scenario_time_offset_h = c.offset_h;
        const auto clock = started_at(c.hour, c.minute);
        // The date, the millisecond and the day of the week stay those of the computer.
        expect_time(clock.data, make_time(2019, 6, 12, c.expected_hour, c.expected_minute, 0, 345,
                                          FakeLocal.day_of_week));
    }
}

TEST_F(SimulationClockTest, HugeOffsetsStillGiveATimeOfDay) {
    // These offsets, counted in minutes, do not fit a 32-bit integer, and converting such a float
    // directly would be undefined. Only the ranges are checked, because a float near 3.0e9 moves
    // in steps of 256 hours and has no meaningful minute left. The fields are unsigned, so no
    // lower bound is needed.
    for (const float offset_h : {1.0e30f, -1.0e30f, 3.0e9f, std::numeric_limits<float>::infinity()}) {
        Global.scenario_time_offset_h = offset_h;
        const auto clock = started_at(8, 0);
        EXPECT_LT(clock.data.hour, 24) << offset_h;
        EXPECT_LT(clock.data.minute, 60) << offset_h;
    }
}

TEST_F(SimulationClockTest, MovelightChoosesTheDayOfTheCurrentYear) {
    struct day_case {
        double move_light;
        int year;
        int expected_day, expected_month;
    };
    // Day 60 is 31 + 29 in a leap year, so 29 February, and 1 March otherwise. Fractions are cut,
    // so 59.9 is day 59. Values past the year's end, infinity included, give 31 December, and 0.5
    // still gives 1 January. A negative value keeps the computer's date, here 12 June.
    const day_case cases[] = {
        {60.0, 2020, 29, 2}, {60.0, 2019, 1, 3},    {59.9, 2019, 28, 2},  {1.0, 2019, 1, 1},
        {365.0, 2019, 31, 12}, {366.0, 2020, 31, 12}, {366.0, 2019, 31, 12}, {1000.0, 2019, 31, 12},
        {0.5, 2019, 1, 1},   {32.0, 1900, 1, 2},    {60.0, 2000, 29, 2},  {60.0, 1900, 1, 3},
        {-1.0, 2019, 12, 6}, {1.0e300, 2019, 31, 12}, {std::numeric_limits<double>::infinity(), 2020, 31, 12},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "movelight " << c.move_light << " in " << c.year);
        // Only the year is replaced. Day and month stay at 12 June, which the row with -1.0 relies
        // on.
        FakeLocal.year = static_cast<std::uint16_t>(c.year);
        Global.move_light_day = c.move_light;
        const auto clock = started_at(9, 0);
        EXPECT_EQ(clock.data.year, c.year);
        EXPECT_EQ(clock.data.day, c.expected_day);
        EXPECT_EQ(clock.data.month, c.expected_month);
        // The expected value comes from the clock's own conversion, which
        // DayNumbersAgreeWithTheStandardCalendar checks independently.
        EXPECT_EQ(clock.year_day, simulation_clock::day_number_in_year(c.expected_day, c.expected_month, c.year));
    }
}

TEST_F(SimulationClockTest, ZoneBiasIsSummerTimeFromFifthOfMarchToFifthOfOctober) {
    struct bias_case {
        int day, month;
        double expected_bias_h;
    };
    // The rows stand on both sides of each change: 4 and 5 March, 4 and 5 October. The change is
    // tied to the date and not to the day number, as 5 March is day 64 in 2019 but day 65 in 2020.
    const bias_case cases[] = {
        {1, 1, -1.0},  {4, 3, -1.0},  {5, 3, -2.0},   {1, 7, -2.0},
        {4, 10, -2.0}, {5, 10, -1.0}, {31, 12, -1.0}, {29, 2, -1.0},
    };
    for (const int year : {2019, 2020}) {
        for (const auto &c : cases) {
            if (c.month == 2 && c.day == 29 && !is_leap_year(year)) {
                continue;
            }
            SCOPED_TRACE(testing::Message() << c.day << "." << c.month << "." << year);
            FakeLocal.year = static_cast<std::uint16_t>(year);
            FakeLocal.month = static_cast<std::uint16_t>(c.month);
            FakeLocal.day = static_cast<std::uint16_t>(c.day);
            auto clock = started_at(12, 0);
            EXPECT_EQ(clock.zone_bias_h, c.expected_bias_h);
            // Neither moves with the clock.
            const int year_day = clock.year_day;
            // From 1 January this lands in July, across the March change, so a bias or day number
            // worked out again while running would show up here.
            clock.advance(200.0 * 86400.0);
            EXPECT_EQ(clock.zone_bias_h, c.expected_bias_h);
            EXPECT_EQ(clock.year_day, year_day);
        }
    }
}

TEST_F(SimulationClockTest, AdvanceCarriesIntoEveryUnit) {
    struct advance_case {
        const char *what;
        calendar_time start;
        double accumulator_ms;
        double seconds;
        calendar_time expected;
    };
    // The accumulator equals the start's millisecond in each row. In the first, 900 + 200 ms makes
    // 1100, which leaves 100 ms and carries one second through to the year. A jump of 40 days from
    // 20 January reaches day 60, 1 March 2019, and moves the weekday by 40 mod 7 = 5.
    const advance_case cases[] = {
        {"new year", make_time(2018, 12, 31, 23, 59, 59, 900, 1), 900.0, 0.2,
         make_time(2019, 1, 1, 0, 0, 0, 100, 2)},
        {"plain step", make_time(2019, 5, 10, 12, 0, 0, 0, 5), 0.0, 0.25, make_time(2019, 5, 10, 12, 0, 0, 250, 5)},
        {"minute", make_time(2019, 5, 10, 12, 0, 59, 500, 5), 500.0, 0.5, make_time(2019, 5, 10, 12, 1, 0, 0, 5)},
        {"hour", make_time(2019, 5, 10, 12, 59, 59, 0, 5), 0.0, 1.0, make_time(2019, 5, 10, 13, 0, 0, 0, 5)},
        {"midnight, Saturday to Sunday", make_time(2019, 5, 11, 23, 59, 59, 0, 6), 0.0, 1.0,
         make_time(2019, 5, 12, 0, 0, 0, 0, 0)},
        {"end of April", make_time(2019, 4, 30, 23, 59, 59, 0, 2), 0.0, 1.0, make_time(2019, 5, 1, 0, 0, 0, 0, 3)},
        {"leap day 2000", make_time(2000, 2, 28, 6, 0, 0, 0, 1), 0.0, 86400.0, make_time(2000, 2, 29, 6, 0, 0, 0, 2)},
        {"no leap day 1900", make_time(1900, 2, 28, 6, 0, 0, 0, 3), 0.0, 86400.0,
         make_time(1900, 3, 1, 6, 0, 0, 0, 4)},
        {"leap day 2020", make_time(2020, 2, 28, 23, 0, 0, 0, 5), 0.0, 3600.0, make_time(2020, 2, 29, 0, 0, 0, 0, 6)},
        {"no leap day 2100", make_time(2100, 2, 28, 23, 0, 0, 0, 0), 0.0, 3600.0,
         make_time(2100, 3, 1, 0, 0, 0, 0, 1)},
        {"29 February to March", make_time(2020, 2, 29, 23, 59, 59, 0, 6), 0.0, 1.0,
         make_time(2020, 3, 1, 0, 0, 0, 0, 0)},
        {"jump over two months", make_time(2019, 1, 20, 0, 0, 0, 0, 0), 0.0, 40.0 * 86400.0,
         make_time(2019, 3, 1, 0, 0, 0, 0, 5)},
        {"jump over a year end into a leap year", make_time(2019, 12, 1, 0, 0, 0, 0, 0), 0.0, 90.0 * 86400.0,
         make_time(2020, 2, 29, 0, 0, 0, 0, 6)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        simulation_clock clock;
        // The start also writes date and time, so the row's values go in after it. The local year
        // is 2019 at this point, so the 2000 and 2020 rows also show that the length of February
        // follows the year in data.
        clock.set_start_time(); // fills the month tables
        clock.data = c.start;
        clock.milliseconds_accumulator = c.accumulator_ms;
        clock.advance(c.seconds);
        expect_time(clock.data, c.expected);
    }
}

TEST_F(SimulationClockTest, DefaultSourceReadsTheLocalCalendar) {
    set_local_time_source(nullptr);
    // The minute may turn while the clock is read, so the reading is bracketed by two calls and
    // may match either one. Seconds and milliseconds can differ from both and are only checked for
    // range.
    const std::time_t before = std::time(nullptr);
    const calendar_time now = local_time_now();
    const std::time_t after = std::time(nullptr);
    bool matched = false;
    for (const std::time_t seconds : {before, after}) {
        std::tm local{};
        localtime_r(&seconds, &local);
        matched = matched || (now.year == local.tm_year + 1900 && now.month == local.tm_mon + 1 &&
                              now.day == local.tm_mday && now.day_of_week == local.tm_wday &&
                              now.hour == local.tm_hour && now.minute == local.tm_min);
    }
    EXPECT_TRUE(matched);
    EXPECT_LT(now.second, 60);
    EXPECT_LT(now.millisecond, 1000);
}

TEST_F(SimulationClockTest, BackwardOrInvalidStepsLeaveTheClock) {
    simulation_clock clock;
    clock.set_start_time();
    clock.data = make_time(2019, 5, 10, 12, 0, 0, 500, 5);
    clock.milliseconds_accumulator = 500.0;
    // All four steps act on the same clock, so a change made by one would remain visible in the
    // next. A step of -0.001 would otherwise turn 500 ms into 499.
    for (const double seconds : {-1.0, -0.001, std::nan(""), std::numeric_limits<double>::infinity()}) {
        clock.advance(seconds);
        expect_time(clock.data, make_time(2019, 5, 10, 12, 0, 0, 500, 5));
        EXPECT_EQ(clock.milliseconds_accumulator, 500.0);
    }
}

TEST_F(SimulationClockTest, ZeroStepTakesTheMillisecondFromTheAccumulator) {
    auto clock = started_at(9, 0);
    // The start keeps the computer's 345 ms but leaves the accumulator at 0. Without a nonzero
    // value here, the zero expected after the step would prove nothing.
    ASSERT_EQ(clock.data.millisecond, 345);
    clock.advance(0.0); // a paused frame
    expect_time(clock.data, make_time(2019, 6, 12, 9, 0, 0, 0, FakeLocal.day_of_week));
}

// The clock is advanced only after its start, but a clock that is not must still
// carry and return rather than loop over months without days.
TEST_F(SimulationClockTest, ClockWithoutStartOrMonthTablesStillCarries) {
    simulation_clock unstarted;
    // 10:30 plus 14 h is 24:30, so one day is carried. Day 0 becomes 1, month 0 is raised to 1,
    // and the weekday moves from 0 to 1.
    unstarted.advance(14.0 * 3600.0);
    expect_time(unstarted.data, make_time(0, 1, 1, 0, 30, 0, 0, 1));

    simulation_clock zeroed;
    zeroed.data = make_time(2020, 2, 28, 23, 0, 0, 0, 5);
    // With every length zero, subtracting month lengths until the day fits would never end. The
    // leap day must still be found: 23:00 on 28 February 2020 plus 2 h is 1:00 on the 29th.
    zeroed.month_lengths = {};
    zeroed.advance(2.0 * 3600.0);
    expect_time(zeroed.data, make_time(2020, 2, 29, 1, 0, 0, 0, 6));
}

TEST_F(SimulationClockTest, AbsurdJumpEndsWithAValidTime) {
    auto clock = started_at(9, 0);
    // Unlike infinity, this step is finite and is not refused, yet its milliseconds exceed every
    // integer type. No particular date is expected, only fields within their ranges.
    clock.advance(1.0e300);
    EXPECT_GE(clock.data.month, 1);
    EXPECT_LE(clock.data.month, 12);
    EXPECT_GE(clock.data.day, 1);
    EXPECT_LE(clock.data.day, 31);
    EXPECT_LT(clock.data.hour, 24);
    EXPECT_LT(clock.data.minute, 60);
    EXPECT_LT(clock.data.second, 60);
    EXPECT_LT(clock.data.millisecond, 1000);
    EXPECT_LT(clock.data.day_of_week, 7);
}

TEST_F(SimulationClockTest, SecondsWithFraction) {
    simulation_clock clock;
    clock.data.second = 42;
    // The fraction is 250 / 1000, taken from data, as the accumulator of this clock is still 0.
    // The sum 42.25 is exact in binary.
    clock.data.millisecond = 250;
    EXPECT_DOUBLE_EQ(clock.seconds_with_fraction(), 42.25);
}

TEST_F(SimulationClockTest, DayNumbersAgreeWithTheStandardCalendar) {
    // 1900 and 2100 are divisible by 100 and have no leap day; 2000 is divisible by 400 and has
    // one.
    for (const int year : {1900, 1999, 2000, 2019, 2020, 2100}) {
        const chr::sys_days first{chr::year{year} / 1 / 1};
        const chr::sys_days next_year{chr::year{year + 1} / 1 / 1};
        for (auto day = first; day < next_year; day += chr::days{1}) {
            const chr::year_month_day ymd{day};
            const int d = static_cast<int>(static_cast<unsigned>(ymd.day()));
            const int m = static_cast<int>(static_cast<unsigned>(ymd.month()));
            // Day numbers start at 1, so 1 January, zero days after itself, is day 1. The same
            // number is then turned back into a date, which checks both directions.
            const int expected = static_cast<int>((day - first).count()) + 1;
            ASSERT_EQ(simulation_clock::day_number_in_year(d, m, year), expected) << d << "." << m << "." << year;
            const auto date = simulation_clock::date_from_day_number(expected, year);
            ASSERT_EQ(date.day, d) << expected << " in " << year;
            ASSERT_EQ(date.month, m) << expected << " in " << year;
        }
    }
    EXPECT_EQ(simulation_clock::date_from_day_number(31, 2019).month, 1);
    EXPECT_EQ(simulation_clock::date_from_day_number(32, 2019).month, 2);
    EXPECT_EQ(simulation_clock::date_from_day_number(32, 2019).day, 1);
}

TEST_F(SimulationClockTest, JulianDayNumbersOfKnownDates) {
    struct jdn_case {
        int year, month, day;
        int expected;
    };
    // 4 and 15 October 1582 have consecutive numbers, because the dates between them were skipped
    // when the calendar changed. The method must therefore switch leap year rules at that point.
    const jdn_case cases[] = {
        {2000, 1, 1, 2451545},
        {1582, 10, 15, 2299161},
        // The last day of the Julian calendar.
        {1582, 10, 4, 2299160},
        {1970, 1, 1, 2440588},
        {1858, 11, 17, 2400001},
    };
    for (const auto &c : cases) {
        simulation_clock clock;
        clock.data = make_time(c.year, c.month, c.day);
        EXPECT_EQ(clock.julian_day_number(), c.expected) << c.day << "." << c.month << "." << c.year;
    }
}

TEST_F(SimulationClockTest, JulianDayNumbersFollowTheGregorianCalendar) {
    // Days since 1970-01-01 plus that day's number.
    constexpr int jdn_of_unix_epoch = 2440588;
    simulation_clock clock;
    // Starts at the first Gregorian date, since std::chrono extends the Gregorian rules backward
    // and would disagree with the Julian dates before it. As an example, 2000-01-01 is 10957 days
    // after the epoch, and 2440588 + 10957 = 2451545.
    for (chr::sys_days day{chr::year{1582} / 10 / 15}; day < chr::sys_days{chr::year{2600} / 1 / 1};
         day += chr::days{1}) {
        const chr::year_month_day ymd{day};
        const int y = static_cast<int>(ymd.year());
        const int m = static_cast<int>(static_cast<unsigned>(ymd.month()));
        const int d = static_cast<int>(static_cast<unsigned>(ymd.day()));
        clock.data = make_time(y, m, d);
        ASSERT_EQ(clock.julian_day_number(), day.time_since_epoch().count() + jdn_of_unix_epoch)
            << y << "-" << m << "-" << d;
    }
}

// More than a year of frames from a scenario start, checked against the standard
// library's calendar. Every midnight is crossed in 0.01 s frames; the hours
// between are run in 10 s frames, which carry the same way.
TEST_F(SimulationClockTest, LongRunAgreesWithTheStandardCalendar) {
    // The millisecond is 0 here because the start would keep it while the accumulator begins at 0.
    FakeLocal = make_time(2019, 12, 30, 8, 15, 42, 0, weekday_of(2019, 12, 30));
    auto clock = started_at(23, 0);

    const chr::sys_time<chr::milliseconds> start = chr::sys_days{chr::year{2019} / 12 / 30} + chr::hours{23};
    constexpr std::int64_t ms_per_day = 86'400'000;
    // The window must be a multiple of the 10 s step. With 15 s, the coarse steps after midnight
    // would run at 25 s, 35 s and so on, miss every whole minute and skip the checks there.
    constexpr std::int64_t fine_window_ms = 20'000;
    constexpr std::int64_t run_ms = 400 * ms_per_day;

    std::int64_t elapsed_ms = 0;
    std::int64_t checks = 0;
    while (elapsed_ms < run_ms) {
        // The epoch is a midnight, so the remainder is the time of day before this step, starting
        // at 23 h or 82,800,000 ms.
        const std::int64_t of_day = (chr::duration_cast<chr::milliseconds>(start.time_since_epoch()).count() +
                                     elapsed_ms) % ms_per_day;
        const bool near_midnight = of_day < fine_window_ms || of_day >= ms_per_day - fine_window_ms;
        const std::int64_t step_ms = near_midnight ? 10 : 10'000;
        // The reference counts whole milliseconds and gathers no rounding error, while the clock
        // adds doubles such as 0.01 that are not exact. The exact comparisons below show that the
        // error never reaches a field.
        clock.advance(static_cast<double>(step_ms) / 1000.0);
        elapsed_ms += step_ms;

        if (elapsed_ms % (near_midnight ? 100 : 60'000) != 0) {
            continue;
        }
        ++checks;
        const auto now = start + chr::milliseconds{elapsed_ms};
        const auto day = chr::floor<chr::days>(now);
        const chr::year_month_day ymd{day};
        const chr::hh_mm_ss hms{now - day};
        const auto &t = clock.data;
        ASSERT_EQ(t.year, static_cast<int>(ymd.year())) << "after " << elapsed_ms << " ms";
        ASSERT_EQ(t.month, static_cast<unsigned>(ymd.month())) << "after " << elapsed_ms << " ms";
        ASSERT_EQ(t.day, static_cast<unsigned>(ymd.day())) << "after " << elapsed_ms << " ms";
        ASSERT_EQ(t.hour, hms.hours().count()) << "after " << elapsed_ms << " ms";
        ASSERT_EQ(t.minute, hms.minutes().count()) << "after " << elapsed_ms << " ms";
        ASSERT_EQ(t.second, hms.seconds().count()) << "after " << elapsed_ms << " ms";
        ASSERT_EQ(t.millisecond, hms.subseconds().count()) << "after " << elapsed_ms << " ms";
        ASSERT_EQ(t.day_of_week, chr::weekday{day}.c_encoding()) << "after " << elapsed_ms << " ms";
    }
    // The run ends in February 2021, past a leap day and two year ends.
    EXPECT_EQ(clock.data.year, 2021);
    // Guards against a loop that compares too little. Each day gives 1439 whole minutes outside
    // the window and 400 checks inside it, well above the 1440 asked for.
    EXPECT_GT(checks, 400 * 1440);
}

} // namespace
