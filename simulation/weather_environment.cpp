/*
 * Works out season, weather and light and writes them into the global settings. Day and overcast
 * set the season and weather texts, and tick reads the weather text each frame for friction and
 * the rain sound. Each tick lets the stronger of sun and moon be the one scene light, then blends
 * its strength with the overcast and the sky's brightness. prepare has to run before the first
 * tick.
 */
#include "simulation/weather_environment.h"

#include "foundation/config.h"

#include <glm/common.hpp>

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

constexpr glm::vec3 moon_colour{1.0f, 242.0f / 255.0f, 202.0f / 255.0f};
constexpr glm::vec3 daylight_colour{1.0f, 242.0f / 255.0f, 231.0f / 255.0f};
constexpr glm::vec3 sunset_colour{235.0f / 255.0f, 140.0f / 255.0f, 36.0f / 255.0f};

} // namespace

weather_environment::weather_environment()
    : sky_(54), rain_sound_(static_cast<int>(sound_placement::external), -1.0f) {}

void weather_environment::season_from_day(int day_of_year) {
    const int day = std::clamp(day_of_year, 1, 366);
    // The rows must stay in ascending order, as the first one that reaches the day wins: 65 is
    // winter, 66 spring. The clamp to 366 guarantees a match, so row can be dereferenced.
    const auto row = std::find_if(season_table.begin(), season_table.end(),
                                  [day](const season_row &r) { return r.last_day >= day; });
    Global.season = row->season;
    // The weather depends on the season for snow or rain, so the season must be set first.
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

void weather_environment::prepare() {
    sun_.init();
    moon_.init();
    stars_.init();
    clouds_.init();
    precipitation_.init();
    // With sound off there is no device to hold the sound's data.
    if (Global.sound_enabled) {
        rain_sound_.read_definition_text("rain-sound-loop", 0, 0);
    }
}

void weather_environment::tick() {
    sun_.update();
    moon_.update();

    // 0 with the sun above the horizon, 1 once it is 18 degrees or more below.
    float twilight = std::clamp(-sun_.apparent_elevation(), 0.0f, 18.0f) / 18.0f;
    // The sun keeps a small share of 0.05 while it is up, fading as it sinks: at 9 degrees below
    // the horizon twilight is 0.5 and the share 0.025.
    const float sunlight = sun_.intensity() + (1.0f - twilight) * 0.05f;
    const float moonlight = moon_.intensity() * 0.65f;

    render_light &light = Global.sun_light;
    glm::vec3 colour;
    float intensity = 0.0f;
    float elevation = 0.0f;
    if (moonlight > sunlight) {
        elevation = moon_.apparent_elevation();
        light.position = moon_.direction();
        colour = moon_colour;
        intensity = moonlight;
        // Twilight dims the light further down. With the moon as the source it is cleared, or
        // moonlight would fade to nothing in deep night.
        twilight = 0.0f;
    } else {
        elevation = sun_.apparent_elevation();
        light.position = sun_.direction();
        // Full daylight colour from 18 degrees up, full sunset colour at the horizon or below, and
        // an even mix at 9.
        colour = glm::mix(daylight_colour, sunset_colour, 1.0f - std::clamp(elevation, 0.0f, 18.0f) / 18.0f);
        intensity = sunlight;
    }
    light.direction = -light.position;
    light.factor = elevation;

    // The sky follows the sun, also at night.
    sky_.set_overcast(Global.overcast);
    sky_.update(sun_.direction());

    const glm::vec3 sky_colour = sky_.average_colour() * 8.0f / 6.0f;
    const float v = std::max({sky_.average_colour().r, sky_.average_colour().g, sky_.average_colour().b});

    // Overcast above 1 stands for rain or snow and must not darken further. At full overcast with
    // intensity 1 and v 0.3, i1 is 0.35, level is 0.7 * 1.15 = 0.805 and, without twilight, lit is
    // 0.75 * 0.35 + 0.25 * 0.805, about 0.46. Under a clear sky level alone counts, capped at
    // 1.25.
    const float o = std::min(Global.overcast, 1.0f);
    const float i1 = (1.0f - 0.65f * o) * intensity;
    const float level = std::min(1.25f, (i1 + 0.05f + v) * 1.15f);
    const float lit = glm::mix(i1, (1.0f - twilight) * level, 1.0f - 0.75f * o);

    light.diffuse = glm::vec4(colour * lit, light.diffuse.a);
    light.specular = glm::vec4(colour * lit * 0.85f, lit);
    // Grey with the light at the zenith, the sky's own colour with it at the horizon.
    const float t = std::clamp(1.0f - elevation / 90.0f, 0.0f, 1.0f);
    const glm::vec3 ambient = glm::mix(glm::vec3(v), sky_colour, t);
    light.ambient = glm::vec4(ambient, light.ambient.a);
    Global.scene_light_colour = ambient;

    Global.daylight = level;
    Global.fog_colour = sky_.horizon_colour();

    // Nothing resets the factor or stops the sound: the weather stays for the run.
    if (Global.weather == "rain:") {
        Global.weather_friction_factor = 0.85f;
        rain_sound_.start(sound_flags::looping | sound_flags::exclusive);
    } else if (Global.weather == "snow:") {
        Global.weather_friction_factor = 0.75f;
    }
}

void weather_environment::tick_precipitation() { precipitation_.update(); }

void weather_environment::toggle_daylight() {
    // The flag holds the state between calls, so a second call undoes the first.
    DaylightFlag = !DaylightFlag;
    if (DaylightFlag) {
        sun_.override_time(10, 30, 0);
    } else {
        sun_.override_time(-1, -1, -1);
    }
}

void install_season_hook() {
    // The lambda captures nothing and reaches the global Environment when it is called.
    SettingsHooks.season_from_day = [](int day_of_year) { Environment.season_from_day(day_of_year); };
}
