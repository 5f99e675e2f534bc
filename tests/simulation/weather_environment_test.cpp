#include "simulation/weather_environment.h"

#include "foundation/config.h"
#include "tests/foundation/settings_fixture.h"

#include <string>

namespace {

using WeatherEnvironmentTest = vk38::test::SettingsTest;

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
        Global.overcast = c.overcast;
        Environment.season_from_day(c.day);
        EXPECT_EQ(Global.weather, c.weather);
    }
}

TEST_F(WeatherEnvironmentTest, SettingsReachTheSeasonThroughTheInstalledHook) {
    install_season_hook();
    Global.overcast = 1.5f;
    write_file("vk38.ini", "movelight 200 endconfig");
    Global.load_config_file("vk38.ini");
    EXPECT_EQ(Global.season, "summer:");
    EXPECT_EQ(Global.weather, "rain:");
}

TEST_F(WeatherEnvironmentTest, SettingsWithoutMovelightLeaveTheSeasonUnset) {
    install_season_hook();
    write_file("vk38.ini", "width 1024 endconfig");
    Global.load_config_file("vk38.ini");
    EXPECT_EQ(Global.season, "");
    EXPECT_EQ(Global.weather, "cloudy:");
}

} // namespace
