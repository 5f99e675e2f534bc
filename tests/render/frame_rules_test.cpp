/*
 * Checks the per-frame rules that decide when something is renewed or adjusted: the stepped sun
 * direction, the environment refresh, the draw range that follows the measured CPU rate, and the
 * text for a GL error. The refresh rule and the draw range adaptation keep state between calls, so
 * the order of calls inside their tests matters. The adaptation tests feed it real stopwatches
 * driven by a fake counter, which makes the rates exact without waiting.
 */
#include "render/frame_rules.h"

#include "foundation/timer.h"
#include "tests/foundation/fake_frame_counter.h"

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

namespace {

using vk38::test::FakeCounterTicks;

TEST(SunQuantisation, StepsOf1Over250WithHalvesToEven) {
    // 0.002 x 250 = 0.5 goes to 0, 0.006 x 250 = 1.5 and 0.01 x 250 = 2.5 both go to 2.
    const glm::vec3 quantised = gfx::quantise_sun_direction({0.002f, -1.0f, 0.006f});
    // The steps are whole numbers, so the result is the direction of (0, -250, 2) brought back to
    // length 1.
    const glm::vec3 expected = glm::normalize(glm::vec3(0.0f, -250.0f, 2.0f));
    EXPECT_FLOAT_EQ(quantised.x, expected.x);
    EXPECT_FLOAT_EQ(quantised.y, expected.y);
    EXPECT_FLOAT_EQ(quantised.z, expected.z);
    const glm::vec3 other = gfx::quantise_sun_direction({0.01f, -0.01f, 0.0f});
    EXPECT_FLOAT_EQ(other.x, std::sqrt(0.5f));
    EXPECT_FLOAT_EQ(other.y, -std::sqrt(0.5f));
    // A direction already on the steps only gets its length back to 1.
    const glm::vec3 on_steps = gfx::quantise_sun_direction({0.6f, -0.8f, 0.0f});
    EXPECT_FLOAT_EQ(on_steps.x, 0.6f);
    EXPECT_FLOAT_EQ(on_steps.y, -0.8f);
}

// 0.001 x 250 = 0.25 and 0.0015 x 250 = 0.375 both round to 0. Normalising that zero vector would
// divide by its zero length and yield NaN, so it has to be returned as it is.
TEST(SunQuantisation, ZeroAndTinyDirectionsStayZero) {
    EXPECT_EQ(gfx::quantise_sun_direction(glm::vec3(0.0f)), glm::vec3(0.0f));
    EXPECT_EQ(gfx::quantise_sun_direction(glm::vec3(0.001f, -0.0015f, 0.0f)), glm::vec3(0.0f));
}

// due() compares with the minute and place last given to refreshed(), and asking does not change
// them. Travel counts from 1000 on, inclusive; 999 is not enough.
TEST(EnvironmentRefresh, FirstFrameMinutesAndTravel) {
    gfx::environment_refresh_rule rule;
    const glm::dvec3 start{100.0, 0.0, 100.0};
    const int noon = gfx::minute_stamp(31, 12, 0);
    EXPECT_EQ(noon, 31 * 1440 + 720);
    EXPECT_TRUE(rule.due(noon, start));
    rule.refreshed(noon, start);
    EXPECT_FALSE(rule.due(noon, start + glm::dvec3(999.0, 0.0, 0.0)));
    EXPECT_TRUE(rule.due(noon, start + glm::dvec3(0.0, 0.0, 1000.0)));
    EXPECT_TRUE(rule.due(noon + 1, start));
    // Midnight at the end of the month: the stamp falls back from day 31 to day 1.
    const int last = gfx::minute_stamp(31, 23, 59);
    rule.refreshed(last, start);
    EXPECT_FALSE(rule.due(last, start));
    // Day 31 at 23:59 is 46079 and day 1 at 0:00 is 1440. A rule that waited for a larger stamp
    // would stop refreshing for a month, so any difference in minutes must count.
    const int first = gfx::minute_stamp(1, 0, 0);
    EXPECT_TRUE(rule.due(first, start));
    rule.refreshed(first, start);
    EXPECT_FALSE(rule.due(first, start));
    EXPECT_TRUE(rule.due(first + 1, start));
    rule.reset();
    EXPECT_TRUE(rule.due(first, start));
}

// The upper rates ignore the height, and the limits at 60 and 30 are strict: 60 still gives 1.25.
// From 30 down the target is height / 768, so 1080 gives 1.40625, and never below 1, which is why
// 600 gives 1 and not 0.78125.
TEST(DrawRange, TargetsByCpuRate) {
    struct row {
        float rate;
        int height;
        float target;
    };
    const row rows[] = {{120.0f, 600, 3.0f},  {90.0f, 600, 1.5f},    {61.0f, 600, 1.5f},
                        {60.0f, 600, 1.25f},  {30.5f, 2000, 1.25f},  {30.0f, 1080, 1.40625f},
                        {30.0f, 600, 1.0f},   {0.0f, 0, 1.0f},       {10.0f, 1536, 2.0f}};
    for (const auto &r : rows) {
        EXPECT_FLOAT_EQ(gfx::draw_range_target(r.rate, r.height), r.target) << r.rate << " " << r.height;
    }
    // A step is 0.05 either way and stops at the target instead of passing it: 2.98 lands on 3.0,
    // not on 3.03.
    EXPECT_FLOAT_EQ(gfx::step_draw_range(2.98f, 3.0f), 3.0f);
    EXPECT_FLOAT_EQ(gfx::step_draw_range(1.5f, 1.25f), 1.45f);
    EXPECT_FLOAT_EQ(gfx::step_draw_range(1.26f, 1.25f), 1.25f);
    EXPECT_FLOAT_EQ(gfx::step_draw_range(1.25f, 1.25f), 1.25f);
}

TEST(DrawRange, RatesOfStopwatchSums) {
    // A stopwatch sum covers 20 laps, so 200 means 10 ms a lap and 1000 / 10 = 100 laps a second.
    // A sum of 0 gives rate 0 instead of a division by zero.
    EXPECT_FLOAT_EQ(gfx::rate_of_stopwatch(200.0f), 100.0f); // shown as 10 ms
    EXPECT_EQ(gfx::rate_of_stopwatch(0.0f), 0.0f);
}

// Time moves only when settle() advances FakeCounterTicks. TearDown resets the timer so that the
// fake counter does not leak into later tests.
class DrawRangeAdaptation : public ::testing::Test {
protected:
    void SetUp() override { vk38::test::install_fake_frame_counter(); }
    void TearDown() override { frame_timer::reset(); }

    // Runs the stopwatch over laps of that many milliseconds until its sum settles.
    static void settle(frame_timer::section_timer &stopwatch, std::int64_t lap_ms) {
        for (int i = 0; i < 400; ++i) {
            stopwatch.start();
            FakeCounterTicks += lap_ms;
            stopwatch.stop();
        }
    }
};

TEST_F(DrawRangeAdaptation, FactorClimbsAStepASecondToItsTarget) {
    frame_timer::section_timer frame;
    frame_timer::section_timer cpu;
    settle(frame, 16);
    settle(cpu, 5); // 200 frames a second
    gfx::draw_range_adaptation adaptation;
    float factor = 0.78125f;
    // Half seconds: only every second call moves the factor.
    EXPECT_FALSE(adaptation.update(0.5, frame.average_ms, cpu.average_ms, 768, factor));
    EXPECT_EQ(factor, 0.78125f);
    EXPECT_TRUE(adaptation.update(0.5, frame.average_ms, cpu.average_ms, 768, factor));
    EXPECT_FLOAT_EQ(factor, 0.83125f);
    EXPECT_NEAR(adaptation.average_frame_rate(), 62.5f, 0.01f);
    // The 43 steps here follow the one above: 0.78125 + 44 x 0.05 = 2.98125, just short of 3. The
    // 45th step closes the gap exactly, and later calls still return true though the factor rests.
    // The target of 3 comes from the 200 CPU frames, not from the 62.5 shown ones.
    for (int second = 2; second < 45; ++second) {
        EXPECT_TRUE(adaptation.update(1.0, frame.average_ms, cpu.average_ms, 768, factor));
    }
    EXPECT_LT(factor, 3.0f);
    EXPECT_TRUE(adaptation.update(1.0, frame.average_ms, cpu.average_ms, 768, factor));
    EXPECT_EQ(factor, 3.0f);
    EXPECT_TRUE(adaptation.update(1.0, frame.average_ms, cpu.average_ms, 768, factor));
    EXPECT_EQ(factor, 3.0f);
}

TEST_F(DrawRangeAdaptation, SlowFramesOrNoTimingFallBackToTheWindowHeight) {
    frame_timer::section_timer cpu;
    settle(cpu, 50); // 20 frames a second
    gfx::draw_range_adaptation adaptation;
    float factor = 1.5f;
    // At 20 frames a second the target is 1080 / 768 = 1.40625, so 1.5 steps down and, with no
    // timing at all, 1.0 steps up towards the same value.
    EXPECT_TRUE(adaptation.update(1.0, cpu.average_ms, cpu.average_ms, 1080, factor));
    EXPECT_FLOAT_EQ(factor, 1.45f);
    factor = 1.0f;
    EXPECT_TRUE(adaptation.update(1.0, 0.0f, 0.0f, 1080, factor));
    EXPECT_FLOAT_EQ(factor, 1.05f);
    EXPECT_EQ(adaptation.average_frame_rate(), 0.0f);
}

TEST(GlErrorText, CodesAndNames) {
    EXPECT_EQ(gfx::gl_error_text(0x0500), "1280 (GL_INVALID_ENUM)");
    EXPECT_EQ(gfx::gl_error_text(0x0501), "1281 (GL_INVALID_VALUE)");
    EXPECT_EQ(gfx::gl_error_text(0x0502), "1282 (GL_INVALID_OPERATION)");
    EXPECT_EQ(gfx::gl_error_text(0x0505), "1285 (GL_OUT_OF_MEMORY)");
    EXPECT_EQ(gfx::gl_error_text(0x0506), "1286 (GL_INVALID_FRAMEBUFFER_OPERATION)");
    // A code without a known name keeps its decimal number and gets empty brackets.
    EXPECT_EQ(gfx::gl_error_text(0x0503), "1283 ()");
}

} // namespace
