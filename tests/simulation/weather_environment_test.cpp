/*
 * Checks how the environment turns the day, the overcast and the clock into season, weather, rail
 * friction and the light of the world. The first tests call season_from_day() directly or reach it
 * through the settings hook. The later ones set a date with at(), call tick() or prepare(), and
 * read the outcome from Global and from the environment's own objects. Environment, Global and
 * simulation::Time are shared between tests, so the second fixture resets the clock and the
 * daylight switch.
 */
#include "simulation/weather_environment.h"

#include "foundation/config.h"
#include "model/model_cache.h"
#include "simulation/simulation_time.h"
#include "tests/foundation/settings_fixture.h"
#include "tests/support/scenario_clock.h"

#include <fstream>
#include <sstream>
#include <string>

namespace {

using WeatherEnvironmentTest = vk38::test::SettingsTest;

// The rows sit on both sides of the four boundaries: 65, 158, 252 and 341 are the last days before
// a change. Days outside the year, such as -5 and 1000, count as winter.
struct season_case {
    int day;
    const char *season;
};

TEST_F(WeatherEnvironmentTest, SeasonFollowsTheUpperDaysOfTheTable) {
    const season_case cases[] = {
        {-5, "winter:"}, {0, "winter:"},   {1, "winter:"},   {65, "winter:"},  {66, "spring:"},
        {158, "spring:"}, {159, "summer:"}, {252, "summer:"}, {253, "autumn:"}, {341, "autumn:"},
        {342, "winter:"}, {366, "winter:"}, {1000, "winter:"},
    };
    for (const season_case &c : cases) {
        SCOPED_TRACE(c.day);
        Environment.season_from_day(c.day);
        EXPECT_EQ(Global.season, c.season);
    }
}

// An overcast up to and including 0.25 is clear, and up to and including 1.0 cloudy. Above that
// the season decides: snow on the winter days 10 and 350, rain on days 100 and 200.
struct weather_case {
    float overcast;
    int day;
    const char *weather;
};

TEST_F(WeatherEnvironmentTest, WeatherFollowsOvercastAndSeason) {
    const weather_case cases[] = {
        {0.1f, 200, "clear:"},  {0.25f, 200, "clear:"}, {0.26f, 200, "cloudy:"}, {1.0f, 10, "cloudy:"},
        {1.5f, 10, "snow:"},    {1.5f, 350, "snow:"},   {1.5f, 200, "rain:"},    {2.0f, 100, "rain:"},
    };
    for (const weather_case &c : cases) {
        SCOPED_TRACE(c.overcast);
        SCOPED_TRACE(c.day);
        // Set before season_from_day(), which works out the weather from it along with the season.
        Global.overcast = c.overcast;
        Environment.season_from_day(c.day);
        EXPECT_EQ(Global.weather, c.weather);
    }
}

TEST_F(WeatherEnvironmentTest, SettingsReachTheSeasonThroughTheInstalledHook) {
    // Has to come before load_config_file(), since the settings reach the season through this
    // hook.
    install_season_hook();
    Global.overcast = 1.5f;
    // Day 200 lies in summer, which runs from 159 to 252, and an overcast of 1.5 then means rain.
    write_file("vk38.ini", "movelight 200 endconfig");
    Global.load_config_file("vk38.ini");
    EXPECT_EQ(Global.season, "summer:");
    EXPECT_EQ(Global.weather, "rain:");
}

TEST_F(WeatherEnvironmentTest, SettingsWithoutMovelightLeaveTheSeasonUnset) {
    // Installed here too, so it is the missing setting and not a missing hook that leaves the
    // season unset.
    install_season_hook();
    write_file("vk38.ini", "width 1024 endconfig");
    Global.load_config_file("vk38.ini");
    EXPECT_EQ(Global.season, "");
    EXPECT_EQ(Global.weather, "cloudy:");
}

} // namespace

namespace {

// The world light with the real sun and moon, at dates chosen for their sky.
class WorldLightTest : public vk38::test::SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        Global.sound_enabled = false;
        simulation::Time = simulation_clock{};
    }
    void TearDown() override {
        // DaylightFlag outlives a test. One that ended between its two toggles would otherwise
        // leave the daylight on for the next.
        if (DaylightFlag) {
            Environment.toggle_daylight();
        }
        simulation::Time = simulation_clock{};
        SettingsTest::TearDown();
    }

    // Local winter time, one hour east of Greenwich.
    static void at(int year, int month, int day, int hour, int minute = 0) {
        // Sun and moon are set up again once the clock holds the new time. The light in Global
        // still belongs to the old time until the next tick().
        vk38::test::set_clock(simulation::Time, year, month, day, hour, minute);
        Environment.sun().init();
        Environment.moon().init();
    }
};

TEST_F(WorldLightTest, FullMoonHighAtNightLightsTheWorld) {
    at(2000, 1, 21, 0); // full moon, the sun 60 degrees below the horizon
    Environment.tick();
    // Guards the premise: with a low moon the checks below would say nothing about moonlight.
    ASSERT_GT(Environment.moon().apparent_elevation(), 30.0f);
    const render_light &light = Global.sun_light;
    // Also keeps the divisions below from dividing by zero.
    ASSERT_GT(light.diffuse.r, 0.0f);
    // Dividing by red cancels the intensity and leaves the colour of the moonlight, 255 to 242 to
    // 202.
    EXPECT_NEAR(light.diffuse.g / light.diffuse.r, 242.0f / 255.0f, 1e-5f);
    EXPECT_NEAR(light.diffuse.b / light.diffuse.r, 202.0f / 255.0f, 1e-5f);
    EXPECT_EQ(light.position, Environment.moon().direction());
    // The position points towards the moon, while the direction is the way its light travels.
    EXPECT_EQ(light.direction, -Environment.moon().direction());
    EXPECT_EQ(light.factor, Environment.moon().apparent_elevation());
    EXPECT_EQ(light.diffuse.a, 1.0f);
    EXPECT_EQ(light.specular.a, light.diffuse.r); // the intensity, the colour's red being 1
}

TEST_F(WorldLightTest, NoSunAndNoMoonMeansNoLightWhateverTheOvercast) {
    for (const float overcast : {0.0f, 0.5f, 1.0f, 2.0f}) {
        SCOPED_TRACE(overcast);
        Global.overcast = overcast;
        at(2000, 1, 6, 0); // new moon, below the horizon at midnight
        Environment.tick();
        // Below -18 degrees even astronomical twilight is over.
        ASSERT_LT(Environment.sun().apparent_elevation(), -18.0f);
        EXPECT_EQ(glm::vec3(Global.sun_light.diffuse), glm::vec3(0.0f));
        EXPECT_EQ(Global.sun_light.specular, glm::vec4(0.0f));
        // The sky still gives its dark blue ambient and the luminance its floor.
        EXPECT_GT(Global.sun_light.ambient.b, 0.0f);
        EXPECT_GT(Global.daylight, 0.0);
        EXPECT_LT(Global.daylight, 0.2);
    }
}

TEST_F(WorldLightTest, NoonSunGivesDaylightAndTheSkyGivesAmbientAndFog) {
    at(2000, 6, 21, 13);
    Global.overcast = 0.1f;
    Environment.tick();
    const render_light &light = Global.sun_light;
    EXPECT_EQ(light.position, Environment.sun().direction());
    EXPECT_EQ(light.factor, Environment.sun().apparent_elevation());
    EXPECT_GT(light.factor, 55.0f);
    // Above 18 degrees the colour is the plain daylight colour.
    EXPECT_NEAR(light.diffuse.g / light.diffuse.r, 242.0f / 255.0f, 1e-5f);
    // Sunlight has 231 parts of blue to 255 of red, against 202 for the moonlight above.
    EXPECT_NEAR(light.diffuse.b / light.diffuse.r, 231.0f / 255.0f, 1e-5f);
    EXPECT_GT(Global.daylight, 0.9);
    EXPECT_LE(Global.daylight, 1.25);
    EXPECT_EQ(Global.fog_colour, Environment.sky().horizon_colour());
    EXPECT_EQ(Global.scene_light_colour, glm::vec3(light.ambient));
    EXPECT_GT(light.ambient.b, light.ambient.r);
}

TEST_F(WorldLightTest, LowSunLightIsRedderThanHighSunLight) {
    at(2000, 6, 21, 13);
    Environment.tick();
    // Kept now, because the next tick() overwrites the light. As a ratio it compares the colour
    // apart from the brightness.
    const float noon = Global.sun_light.diffuse.b / Global.sun_light.diffuse.r;
    at(2000, 6, 21, 19, 30); // half an hour before sunset
    Environment.tick();
    ASSERT_GT(Environment.sun().apparent_elevation(), 0.0f);
    // Lower than the 18 degrees above which the plain daylight colour applies.
    ASSERT_LT(Environment.sun().apparent_elevation(), 18.0f);
    EXPECT_LT(Global.sun_light.diffuse.b / Global.sun_light.diffuse.r, noon);
}

TEST_F(WorldLightTest, TogglingDaylightTwiceRestoresTheClockDrivenSun) {
    at(2000, 6, 21, 2);
    Environment.tick();
    const float night = Environment.sun().apparent_elevation();
    ASSERT_LT(night, 0.0f);
    // The clock stays at two in the morning throughout; the switch alone brings the sun up.
    Environment.toggle_daylight();
    EXPECT_TRUE(DaylightFlag);
    Environment.tick();
    EXPECT_GT(Environment.sun().apparent_elevation(), 40.0f);
    EXPECT_GT(Global.daylight, 0.9);
    Environment.toggle_daylight();
    EXPECT_FALSE(DaylightFlag);
    Environment.tick();
    // Exact equality can be asked for because the clock has not moved between the first tick and
    // this one.
    EXPECT_EQ(Environment.sun().apparent_elevation(), night);
}

struct friction_case {
    const char *weather;
    float friction;
};

TEST_F(WorldLightTest, WetWeatherLowersTheRailFriction) {
    const friction_case cases[] = {{"clear:", 1.0f}, {"cloudy:", 1.0f}, {"rain:", 0.85f}, {"snow:", 0.75f}};
    for (const friction_case &c : cases) {
        SCOPED_TRACE(c.weather);
        // Put back for each case, so that the factor left by the case before cannot show through.
        Global.weather_friction_factor = 1.0f;
        Global.weather = c.weather;
        at(2000, 6, 21, 12);
        Environment.tick();
        EXPECT_EQ(Global.weather_friction_factor, c.friction);
    }
}

TEST_F(WorldLightTest, PrepareLoadsWhatTheDataTreeHolds) {
    // The star model is copied from the source tree into the test's own data tree. If it cannot be
    // opened, the stream stays empty and the check below stops the test here.
    std::ifstream shipped(vk38::test::source_dir() / "data/models/skydome_stars.t3d");
    std::stringstream stars;
    stars << shipped.rdbuf();
    ASSERT_FALSE(stars.str().empty());
    write_file("models/skydome_stars.t3d", stars.str());
    // Drops models cached earlier, which could hide whether prepare() finds the one just written.
    TModelCache::reset();
    Global.weather = "rain:";
    Global.overcast = 1.5f;
    at(2000, 6, 21, 12);
    Environment.prepare();
    EXPECT_NE(Environment.stars().model(), nullptr);
    EXPECT_EQ(Environment.clouds().model(), nullptr); // the sky setting "1" names no model
    EXPECT_EQ(Environment.precipitation().texture_name(), "fx/rain_medium");
    EXPECT_EQ(Environment.precipitation().vertices().size(), 304u * 3);
    // Keeps models read from this test's tree from serving later tests.
    TModelCache::reset();
}

} // namespace
