/*
 * Checks the sun and moon models against astronomical facts: elevations, phases, refraction and
 * distances at chosen dates. A test sets the global simulation clock, calls init() and update() on
 * a model, and then reads its direction, intensity or body() values. A later clock change reaches
 * the sun's position through update() alone, while the moon tests call init() again to get a new
 * phase. Tolerances are wide where the date or hour only approximates the event, and tight where a
 * formula is checked.
 */
#include "render/moon_model.h"
#include "render/sun_model.h"

#include "foundation/config.h"
#include "foundation/simulation_clock.h"
#include "simulation/simulation_time.h"
#include "tests/support/scenario_clock.h"

#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include <cmath>

namespace {

class SunMoonTest : public ::testing::Test {
protected:
    // Config and clock are globals that the models read, so both are reset before and after each
    // test to keep the tests independent of their order.
    void SetUp() override {
        reset_global_config();
        simulation::Time = simulation_clock{};
    }
    void TearDown() override {
        simulation::Time = simulation_clock{};
        reset_global_config();
    }

    // Local clock time in the zone of the given bias (-1 winter, -2 summer).
    static void set_clock(int year, int month, int day, int hour, int minute, double zone_bias_h = -1.0) {
        // The bias is added to the local hour to get universal time: 08:00 with -2 is 06:00 UT.
        vk38::test::set_clock(simulation::Time, year, month, day, hour, minute, zone_bias_h);
    }
};

TEST_F(SunMoonTest, DayNumberCountsFromTheStartOf2000) {
    // The start of 1 January 2000 is day 1, not 0, and the hour adds a fraction: 12 / 24 gives
    // 1.5. Dates before that continue downwards through 0.
    EXPECT_DOUBLE_EQ(celestial_body::day_number(2000, 1, 1, 0.0), 1.0);
    EXPECT_DOUBLE_EQ(celestial_body::day_number(2000, 1, 1, 12.0), 1.5);
    EXPECT_DOUBLE_EQ(celestial_body::day_number(2000, 3, 1, 0.0), 61.0); // 31 + 29 days on
    EXPECT_DOUBLE_EQ(celestial_body::day_number(1999, 12, 31, 0.0), 0.0);

    // 01:00 on the clock one hour east of Greenwich is 00:00 UT.
    set_clock(2000, 1, 1, 1, 0);
    sun_model sun;
    sun.init();
    sun.update();
    EXPECT_DOUBLE_EQ(sun.body().universal_time_h, 0.0);
    EXPECT_DOUBLE_EQ(sun.body().day, 1.0);
}

TEST_F(SunMoonTest, RefractionLiftsTheHorizonAndVanishesNearTheZenith) {
    // At the horizon the bend is 1735 arc seconds, scaled by 283 / (273 + 15) for 15 degrees and
    // divided by 3600 into degrees. The pressure of 1013 leaves it unscaled.
    EXPECT_NEAR(celestial_body::refraction_correction(0.0, 15.0, 1013.0), 1735.0 * 283.0 / 288.0 / 3600.0, 1e-12);
    EXPECT_NEAR(celestial_body::refraction_correction(0.0, 15.0, 1013.0), 0.4736, 0.0001);
    // Above 85 degrees the result is exactly zero, hence EXPECT_EQ; just below, at 84.9, it is
    // still positive.
    EXPECT_EQ(celestial_body::refraction_correction(85.01, 15.0, 1013.0), 0.0);
    EXPECT_EQ(celestial_body::refraction_correction(89.0, 15.0, 1013.0), 0.0);
    EXPECT_GT(celestial_body::refraction_correction(84.9, 15.0, 1013.0), 0.0);
    // Each branch meets the next close to where they join.
    EXPECT_NEAR(celestial_body::refraction_correction(4.999, 15.0, 1013.0),
                celestial_body::refraction_correction(5.0, 15.0, 1013.0), 0.002);
    EXPECT_NEAR(celestial_body::refraction_correction(-0.576, 15.0, 1013.0),
                celestial_body::refraction_correction(-0.575, 15.0, 1013.0), 0.002);
    // Colder, denser air bends more.
    EXPECT_GT(celestial_body::refraction_correction(10.0, -15.0, 1013.0),
              celestial_body::refraction_correction(10.0, 30.0, 1013.0));
}

TEST_F(SunMoonTest, EquinoxNoonAt52NorthStandsAt38Degrees) {
    set_clock(2000, 3, 20, 12, 0);
    sun_model sun;
    sun.init();
    sun.update();
    // With a declination near 0 the sun culminates at 90 - 52 = 38 degrees. The margin covers
    // refraction and a clock noon that is not exactly the sun's noon.
    EXPECT_NEAR(sun.apparent_elevation(), 38.0f, 1.5f);
    EXPECT_NEAR(sun.body().declination, 0.0, 0.5);
    // Near the meridian the sun lies toward -z, and the direction is a unit vector.
    const glm::vec3 d = sun.direction();
    EXPECT_NEAR(glm::length(d), 1.0f, 1e-5f);
    // The horizontal part of the vector is cos 38 = 0.79, so z below -0.7 keeps the sun within
    // about 27 degrees of the -z axis.
    EXPECT_LT(d.z, -0.7f);
    EXPECT_NEAR(d.y, std::sin(sun.apparent_elevation() * 0.017453292f), 1e-5f);
    EXPECT_GT(sun.intensity(), 0.55f);
    EXPECT_LT(sun.intensity(), 0.65f);
}

TEST_F(SunMoonTest, MorningSunRisesInTheEastAndSetsInTheWest) {
    set_clock(2000, 6, 21, 8, 0, -2.0);
    sun_model sun;
    sun.init();
    sun.update();
    const float morning_x = sun.direction().x;
    EXPECT_GT(sun.apparent_elevation(), 10.0f);
    // A new time needs only update(), not another init().
    set_clock(2000, 6, 21, 19, 0, -2.0);
    sun.update();
    EXPECT_GT(sun.apparent_elevation(), 5.0f);
    // The x signs must differ between morning and evening, which puts the two suns on opposite
    // sides of the meridian.
    EXPECT_NE(morning_x > 0.0f, sun.direction().x > 0.0f);
}

TEST_F(SunMoonTest, ABodyBelowTheHorizonGivesNoLight) {
    set_clock(2000, 12, 21, 0, 0);
    sun_model sun;
    sun.init();
    sun.update();
    // At midnight near the winter solstice the sun is about 38 + 23.4 = 61 degrees below the
    // horizon at this latitude.
    EXPECT_LT(sun.apparent_elevation(), -50.0f);
    EXPECT_EQ(sun.intensity(), 0.0f);
    EXPECT_EQ(sun.body().irradiance_normal, 0.0);
    EXPECT_EQ(sun.body().irradiance_horizontal, 0.0);

    moon_model moon;
    moon.init();
    for (int hour = 0; hour < 24; ++hour) {
        set_clock(2000, 12, 21, hour, 0);
        moon.update();
        // Hours with the moon above or close to the horizon are passed over; the 1 degree margin
        // avoids the hour of rising or setting.
        if (moon.apparent_elevation() < -1.0f) {
            // 14.765 is half of 29.53, a full moon, so a zero intensity here must come from the
            // elevation and not from the phase.
            moon.set_phase(14.765f);
            EXPECT_EQ(moon.intensity(), 0.0f) << hour;
        }
    }
}

TEST_F(SunMoonTest, MoonlightFollowsThePhase) {
    moon_model moon;
    set_clock(2000, 1, 21, 0, 0); // a full moon, high at midnight in winter
    moon.init();
    // The phase goes by calendar days: 21 - 6 = 15 although the clock says midnight, while noon on
    // 6 January gives 0 in the next test.
    EXPECT_NEAR(moon.phase(), 15.0f, 0.01f); // 15 days after the reference new moon
    moon.update();
    ASSERT_GT(moon.apparent_elevation(), 30.0f);

    // No update() runs between the phases below, so the irradiance stays fixed and the phase alone
    // changes the intensity.
    moon.set_phase(14.765f);
    const float full = moon.intensity();
    EXPECT_NEAR(full, moon.body().irradiance_horizontal / 1399.0 * 0.15, 1e-6);
    EXPECT_GT(full, 0.05f);
    moon.set_phase(0.0f);
    EXPECT_EQ(moon.intensity(), 0.0f);
    moon.set_phase(29.53f);
    EXPECT_NEAR(moon.intensity(), 0.0f, 1e-6f);
    // 7.3825 is a quarter of 29.53, midway between new and full, and gives half the full
    // intensity.
    moon.set_phase(7.3825f);
    EXPECT_NEAR(moon.intensity(), full / 2.0f, 1e-6f);
}

TEST_F(SunMoonTest, MoonPhaseRepeatsEverySynodicMonth) {
    moon_model moon;
    set_clock(2000, 1, 6, 12, 0); // the reference day, a new moon
    moon.init();
    EXPECT_NEAR(moon.phase(), 0.0f, 1e-4f);
    set_clock(2000, 2, 5, 12, 0);
    moon.init();
    EXPECT_NEAR(moon.phase(), 0.47f, 0.01f); // 30 days is half a day past one month
    set_clock(2024, 7, 1, 12, 0);
    moon.init();
    // Hundreds of months after the reference day the phase must still be wrapped into one cycle.
    EXPECT_GE(moon.phase(), 0.0f);
    EXPECT_LT(moon.phase(), 29.53f);
}

TEST_F(SunMoonTest, MoonMovesEastwardAgainstTheStars) {
    // About 13 degrees of right ascension a day; the perturbations stay within a few degrees.
    moon_model moon;
    set_clock(2000, 1, 10, 0, 0);
    moon.init();
    moon.update();
    const double before = moon.body().right_ascension;
    set_clock(2000, 1, 11, 0, 0);
    moon.update();
    // The difference is wrapped into one turn, since right ascension may pass 360 overnight: from
    // 355 to 8 is -347, which becomes 13.
    const double step = celestial_body::rev(moon.body().right_ascension - before);
    EXPECT_GT(step, 10.0);
    EXPECT_LT(step, 16.0);
    // The moon's orbit is tilted about 5 degrees to the ecliptic, itself tilted 23.4, so the
    // declination stays below 29. The distances are in Earth radii, with a mean near 60.
    EXPECT_LT(std::abs(moon.body().declination), 29.0);
    EXPECT_GT(moon.body().distance, 55.0);
    EXPECT_LT(moon.body().distance, 64.0);
}

TEST_F(SunMoonTest, OverrideHoldsTheSunUntilReleased) {
    set_clock(2000, 6, 21, 10, 30, -2.0);
    sun_model sun;
    sun.init();
    sun.update();
    const float at_half_past_ten = sun.apparent_elevation();

    set_clock(2000, 6, 21, 2, 0, -2.0);
    // The override replaces the time of day; the date stays 21 June throughout, so the elevation
    // must come out the same as at the real 10:30.
    sun.override_time(10, 30, 0);
    sun.update();
    EXPECT_FLOAT_EQ(sun.apparent_elevation(), at_half_past_ten);
    set_clock(2000, 6, 21, 22, 15, -2.0);
    sun.update();
    EXPECT_FLOAT_EQ(sun.apparent_elevation(), at_half_past_ten);

    // Minus one in each part hands the time back to the clock, now 22:15, when the sun has set.
    sun.override_time(-1, -1, -1);
    sun.update();
    EXPECT_LT(sun.apparent_elevation(), 0.0f);

    // Out-of-range parts are limited: 99:99 is 23:59, and below -1 means "from the clock".
    sun.override_time(99, 99, -7);
    EXPECT_EQ(sun.body().hour, 23);
    EXPECT_EQ(sun.body().minute, 59);
    EXPECT_EQ(sun.body().second, -1);
}

TEST_F(SunMoonTest, TemperatureComesFromTheSettings) {
    set_clock(2000, 3, 20, 7, 0);
    Global.air_temperature_c = -15.0f;
    sun_model sun;
    sun.init();
    sun.update();
    EXPECT_EQ(sun.body().temperature_c, -15.0);
    // The early hour keeps the sun low, where refraction is far larger than the tolerance.
    // Apparent minus true elevation must be the correction for -15 degrees.
    EXPECT_NEAR(sun.apparent_elevation() - sun.body().elevation,
                celestial_body::refraction_correction(sun.body().elevation, -15.0, 1013.0), 1e-5);
}

TEST_F(SunMoonTest, DistanceFactorPeaksInJanuary) {
    // The Earth is nearest the sun in early January and farthest in early July, around day 185.
    EXPECT_NEAR(celestial_body::distance_factor_for_day(1), 1.0350, 0.001);
    EXPECT_NEAR(celestial_body::distance_factor_for_day(185), 0.967, 0.002);
}

} // namespace
