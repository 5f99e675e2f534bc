/*
 * Checks the frame timer and its stopwatches with a counter that the tests move by hand, so
 * measured times are known exactly and, apart from the steady clock fallback, no real clock is
 * involved. The installed counter runs at 1000 ticks a second, one per millisecond. Timer state
 * and Global are shared by all tests, so the fixture resets both, and tests compare simulation
 * time with a value taken beforehand. Time speed and pause flags must be set before the frame or
 * restart they are meant for.
 */
#include "foundation/timer.h"

#include "foundation/config.h"
#include "tests/foundation/fake_frame_counter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

using vk38::test::fake_counter_ticks;
using vk38::test::FakeCounterTicks;

class FrameTimerTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset_global_config();
        vk38::test::install_fake_frame_counter();
    }
    void TearDown() override {
        // Frame step, simulation time and stopwatches outlive the fixture object and would
        // otherwise carry over into the next test.
        frame_timer::reset();
        reset_global_config();
    }
    static void run_frame(std::int64_t milliseconds, bool paused) {
        vk38::test::run_fake_frame(milliseconds, paused);
    }
};

TEST_F(FrameTimerTest, SimulationStepFollowsRealStepScaledAndLimited) {
    struct step_case {
        double time_speed;
        std::int64_t real_ms;
        double expected_delta;
    };
    // The one-second limit applies after scaling: 200 ms at speed 10 is 2 s and becomes 1 s.
    // Infinity times a zero step is NaN, which must also end as 0, since a NaN once added would
    // stay in the simulation time for good.
    const step_case cases[] = {
        {1.0, 20, 0.02},  {1.0, 999, 0.999}, {1.0, 1500, 1.0}, {10.0, 50, 0.5},
        {10.0, 200, 1.0}, {0.5, 400, 0.2},   {1.0, 0, 0.0},
        // A setting that would run time backwards or give NaN stops it instead.
        {-1.0, 20, 0.0},  {std::numeric_limits<double>::quiet_NaN(), 20, 0.0},
        {std::numeric_limits<double>::infinity(), 0, 0.0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "timespeed " << c.time_speed << ", " << c.real_ms << " ms");
        Global.time_speed = c.time_speed;
        const double before = frame_timer::simulation_time();
        run_frame(c.real_ms, false);
        // The real step is neither scaled nor limited, so the 1500 ms row expects 1.5 here and 1.0
        // below.
        EXPECT_DOUBLE_EQ(frame_timer::real_frame_delta(), c.real_ms / 1000.0);
        EXPECT_DOUBLE_EQ(frame_timer::frame_delta(), c.expected_delta);
        EXPECT_DOUBLE_EQ(frame_timer::simulation_time(), before + c.expected_delta);
    }
}

TEST_F(FrameTimerTest, PausedFrameMeasuresRealTimeButAddsNoSimulationTime) {
    run_frame(40, false);
    const double before = frame_timer::simulation_time();
    run_frame(250, true);
    EXPECT_DOUBLE_EQ(frame_timer::real_frame_delta(), 0.25);
    EXPECT_EQ(frame_timer::frame_delta(), 0.0);
    EXPECT_EQ(frame_timer::simulation_time(), before);
    // The next running frame measures only from the paused frame on.
    run_frame(30, false);
    EXPECT_DOUBLE_EQ(frame_timer::frame_delta(), 0.03);
}

TEST_F(FrameTimerTest, SimulationTimeIsTheSumOfSteps) {
    Global.time_speed = 2.0;
    for (int frame = 0; frame < 100; ++frame) {
        // Every fourth frame is paused, 25 of the 100. Adding 0.02 repeatedly gathers rounding
        // error, hence the tolerance in the comparison.
        run_frame(10, frame % 4 == 3);
    }
    // 75 running frames of 0.02 simulation seconds.
    EXPECT_NEAR(frame_timer::simulation_time(), 1.5, 1e-12);
}

TEST_F(FrameTimerTest, RestartGivesATenthOfASecondWhateverWasMeasured) {
    // Any nonzero value pauses, whichever bit is set.
    for (const std::uint32_t pause_flags : {0u, 1u, 8u}) {
        SCOPED_TRACE(pause_flags);
        Global.pause_flags = pause_flags;
        const double before = frame_timer::simulation_time();
        FakeCounterTicks += 60'000; // a minute of scenario loading
        frame_timer::restart();
        // The 0.1 is assigned after the step inside restart and is not added to simulation time,
        // which grows by 1.0 or by nothing.
        EXPECT_EQ(frame_timer::frame_delta(), 0.1);
        EXPECT_EQ(frame_timer::real_frame_delta(), 0.0);
        // The step inside restart obeys the pause flags and the one-second limit.
        EXPECT_DOUBLE_EQ(frame_timer::simulation_time(), before + (pause_flags != 0 ? 0.0 : 1.0));
        // The long pause is not measured again by the next frame.
        run_frame(20, false);
        EXPECT_DOUBLE_EQ(frame_timer::real_frame_delta(), 0.02);
    }
}

TEST_F(FrameTimerTest, CounterTicksBecomeNanoseconds) {
    struct ns_case {
        std::int64_t ticks;
        std::int64_t rate;
        std::int64_t expected_ns;
    };
    // 7 ticks at 3 a second are 2 whole seconds and a third, cut to whole nanoseconds. Converting
    // whole seconds apart from the remainder keeps large counts within 64 bits.
    const ns_case cases[] = {
        {1, 1000, 1'000'000},
        {7, 3, 2'333'333'333},
        // Large enough that ticks x 1e9 would overflow 64 bits.
        {4'000'000'000'000'000'000, 1'000'000'000, 4'000'000'000'000'000'000},
        {90'000'000'000'000, 10'000'000, 9'000'000'000'000'000},
    };
    for (const auto &c : cases) {
        FakeCounterTicks = c.ticks;
        frame_timer::set_counter_source({&fake_counter_ticks, c.rate});
        EXPECT_EQ(frame_timer::now_ns(), c.expected_ns) << c.ticks << " ticks at " << c.rate;
    }
}

TEST_F(FrameTimerTest, InvalidCounterFallsBackToTheSteadyClock) {
    frame_timer::set_counter_source({nullptr, 1000});
    FakeCounterTicks = 5;
    const auto first = frame_timer::now_ns();
    EXPECT_GT(first, 1'000'000);
    EXPECT_GE(frame_timer::now_ns(), first);
    // A rate of 0 would mean dividing by zero. Had the fake stayed in use at 1000 ticks a second,
    // its 5 ticks would read as exactly 5,000,000 ns.
    frame_timer::set_counter_source({&fake_counter_ticks, 0});
    EXPECT_NE(frame_timer::now_ns(), 5'000'000);
}

TEST_F(FrameTimerTest, SectionTimerAveragesElapsedMilliseconds) {
    frame_timer::section_timer timer;
    EXPECT_EQ(timer.average_ms, 666.66663f);
    EXPECT_EQ(timer.start_ns, frame_timer::now_ns());

    float expected = 666.66663f;
    for (const std::int64_t elapsed_ms : {5, 12, 0, 40}) {
        timer.start();
        FakeCounterTicks += elapsed_ms;
        timer.stop();
        // This is a decaying sum and not a true mean: a steady t ms settles at 20 t, so the
        // initial 666.66663 matches about 33.3 ms per section. The first round gives 5 + 633.3333
        // = 638.3333, and a section of 0 ms still lowers the value.
        expected = static_cast<float>(elapsed_ms) + 0.95f * expected;
        EXPECT_FLOAT_EQ(timer.average_ms, expected);
    }
}

TEST_F(FrameTimerTest, SectionTimerCountsWholeMicroseconds) {
    // The counter in nanoseconds: 1.5009 ms is taken as 1500 us.
    frame_timer::set_counter_source({&fake_counter_ticks, 1'000'000'000});
    frame_timer::section_timer timer;
    // With no earlier value to decay, the result is the new measurement alone and can be compared
    // exactly.
    timer.average_ms = 0.0f;
    timer.start();
    FakeCounterTicks += 1'500'900;
    timer.stop();
    EXPECT_EQ(timer.average_ms, 1.5f);
}

TEST_F(FrameTimerTest, ResetRebuildsTheGlobalStopwatches) {
    frame_timer::frame_total_timer.average_ms = 3.0f;
    // One element is changed so that the loop below would find an array that reset left untouched.
    frame_timer::render_pass_timers[9].average_ms = 4.0f;
    frame_timer::reset();
    EXPECT_EQ(frame_timer::frame_total_timer.average_ms, 666.66663f);
    for (const auto &timer : frame_timer::render_pass_timers) {
        EXPECT_EQ(timer.average_ms, 666.66663f);
    }
    EXPECT_EQ(frame_timer::frame_delta(), 0.0);
    EXPECT_EQ(frame_timer::simulation_time(), 0.0);
}

} // namespace
