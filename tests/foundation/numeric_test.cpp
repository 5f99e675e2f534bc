// <math.h> first: its global std::lerp must not change what the helper computes.
#include <math.h>

#include "foundation/numeric.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <glm/vec3.hpp>

namespace {

TEST(Numeric, ClampValue) {
    // Both bounds are inclusive: 1 and 7 stay as they are, 12 falls to 7 and -3 rises to 1.
    const int cases[][2] = {{5, 5}, {12, 7}, {-3, 1}, {1, 1}, {7, 7}};
    for (const auto &[value, expected] : cases) {
        EXPECT_EQ(clamp_value(value, 1, 7), expected) << value;
    }
    EXPECT_DOUBLE_EQ(clamp_value(0.25, 0.5, 1.0), 0.5);
    EXPECT_FLOAT_EQ(clamp_value(2.5f, 0.f, 1.f), 1.f);
    // Comparisons with NaN are false, so neither bound replaces it and it passes through to the
    // caller.
    EXPECT_TRUE(std::isnan(clamp_value(std::numeric_limits<double>::quiet_NaN(), 0.0, 1.0)));
    // Integer bounds take the value's type.
    EXPECT_DOUBLE_EQ(clamp_value(1.5, 0, 1), 1.0);
}

TEST(Numeric, WrapValueIntegers) {
    // Results lie from 0 up to but not including the period. The % operator keeps the sign of the
    // value, so -30 % 1440 is -30 and needs 1440 added to give 1410, while -1440 must give 0 and
    // not 1440.
    const int cases[][3] = {{-30, 1440, 1410}, {1500, 1440, 60}, {1440, 1440, 0},
                            {-1440, 1440, 0},  {0, 7, 0},        {-1, 7, 6}};
    for (const auto &[value, period, expected] : cases) {
        EXPECT_EQ(wrap_value(value, period), expected) << value << " mod " << period;
    }
}

TEST(Numeric, WrapValueFloatingPoint) {
    const double cases[][3] = {{-0.5, 360.0, 359.5}, {725.0, 360.0, 5.0}, {360.0, 360.0, 0.0},
                               {-720.25, 360.0, 359.75}, {1e12 + 0.5, 1.0, 0.5}};
    for (const auto &[value, period, expected] : cases) {
        EXPECT_DOUBLE_EQ(wrap_value(value, period), expected) << value << " mod " << period;
    }
    EXPECT_FLOAT_EQ(wrap_value(-90.f, 360.f), 270.f);
    EXPECT_DOUBLE_EQ(wrap_value(400.0, 360), 40.0);
    // Rounding must not give the period itself.
    EXPECT_EQ(wrap_value(-1e-20, 360.0), 0.0);
    // A tiny negative value plus the period rounds to exactly the period, which lies outside the
    // range, so 0 is expected.
    EXPECT_EQ(wrap_value(-1e-10f, 1440.f), 0.f);
}

TEST(Numeric, WrapValueWithZeroPeriodKeepsTheValue) {
    // An integer remainder by zero is undefined, so a zero period has to be caught before the
    // division.
    EXPECT_EQ(wrap_value(17, 0), 17);
    EXPECT_EQ(wrap_value(-2.5, 0.0), -2.5);
    EXPECT_EQ(wrap_value(3.f, 0.f), 3.f);
}

TEST(Numeric, LerpAndBlend) {
    EXPECT_DOUBLE_EQ(vk38::lerp(2.0, 6.0, 0.25), 3.0);
    EXPECT_FLOAT_EQ(vk38::lerp(2.f, 6.f, 0.75f), 5.f);
    const glm::vec3 f = vk38::lerp(glm::vec3(0.f, 1.f, 2.f), glm::vec3(4.f, 5.f, 6.f), 0.5);
    EXPECT_EQ(f, glm::vec3(2.f, 3.f, 4.f));
    const glm::dvec3 d = vk38::lerp(glm::dvec3(0.0, -2.0, 8.0), glm::dvec3(10.0, 2.0, 8.0), 0.1);
    EXPECT_DOUBLE_EQ(d.x, 1.0);
    EXPECT_DOUBLE_EQ(d.y, -1.6);
    EXPECT_DOUBLE_EQ(d.z, 8.0);

    // The standard lerp gives 0.28000000000000003 and 1.3 here.
    EXPECT_EQ(vk38::lerp(0.1, 0.7, 0.3), 0.1 * (1.0 - 0.3) + 0.7 * 0.3);
    // Exact equality pins the formula a * (1 - t) + b * t, including its rounding.
    EXPECT_EQ(vk38::lerp(1.0, 2.0, 0.3), 1.2999999999999998);

    EXPECT_FLOAT_EQ(linear_blend(1.f, 3.f, 0.5), 2.f);
    // The floats are widened to double for the arithmetic and narrowed once at the end.
    EXPECT_EQ(linear_blend(0.1f, 0.7f, 1.0 / 3.0),
              static_cast<float>(double(0.1f) * (1.0 - 1.0 / 3.0) + double(0.7f) * (1.0 / 3.0)));
}

TEST(Numeric, SignOf) {
    EXPECT_EQ(sign_of(0.0), 1.0);
    // Negative zero compares equal to zero and so gives 1, whereas NaN fails the comparison and
    // gives -1.
    EXPECT_EQ(sign_of(-0.0), 1.0);
    EXPECT_EQ(sign_of(3.5), 1.0);
    EXPECT_EQ(sign_of(-1e-300), -1.0);
    EXPECT_EQ(sign_of(std::numeric_limits<double>::quiet_NaN()), -1.0);
}

} // namespace
