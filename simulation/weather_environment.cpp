#include "simulation/weather_environment.h"

#include "foundation/config.h"

#include <algorithm>
#include <array>

weather_environment Environment;

namespace {

struct season_row {
    int last_day;
    const char *season;
};

// Upper days of the year, inclusive; winter wraps round the year's end.
constexpr std::array<season_row, 5> season_table{{
    {65, "winter:"},
    {158, "spring:"},
    {252, "summer:"},
    {341, "autumn:"},
    {366, "winter:"},
}};

} // namespace

void weather_environment::season_from_day(int day_of_year) {
    const int day = std::clamp(day_of_year, 1, 366);
    const auto row = std::find_if(season_table.begin(), season_table.end(),
                                  [day](const season_row &r) { return r.last_day >= day; });
    Global.season = row->season;
    weather_from_overcast();
}

void weather_environment::weather_from_overcast() {
    if (Global.overcast <= 0.25f) {
        Global.weather = "clear:";
    } else if (Global.overcast <= 1.0f) {
        Global.weather = "cloudy:";
    } else {
        Global.weather = Global.season == "winter:" ? "snow:" : "rain:";
    }
}

void install_season_hook() {
    SettingsHooks.season_from_day = [](int day_of_year) { Environment.season_from_day(day_of_year); };
}
