#pragma once

#include "audio/sound_source.h"
#include "render/moon_model.h"
#include "render/precipitation_effect.h"
#include "render/sky_clouds.h"
#include "render/sky_dome.h"
#include "render/star_dome.h"
#include "render/sun_model.h"

// Season, weather, sky and light of the world. The season and weather texts
// live in the settings record (Global.season, Global.weather); every frame the
// environment writes the sun light, the global luminance (Global.daylight),
// the fog colour and the weather's friction factor there.
class weather_environment {
public:
    weather_environment();

    // Limits the day to 1..366, sets the season text from it and then the
    // weather text from the overcast factor.
    void season_from_day(int day_of_year);
    // Up to 0.25 overcast "clear:", up to 1 "cloudy:", above 1 "snow:" in winter, else "rain:".
    void weather_from_overcast();
    // After a scenario load, once the clock's start time is set: the sun, moon,
    // stars, clouds, precipitation and the rain sound.
    void prepare();
    // Per frame after the clock angles: sun and moon, the sky's colours and the light they give.
    void tick();
    // Per frame in the driving mode.
    void tick_precipitation();
    // Pins the sun to 10:30 or lets it follow the clock again; the moon is not pinned.
    void toggle_daylight();

    sky_dome &sky() { return sky_; }
    star_dome &stars() { return stars_; }
    sun_model &sun() { return sun_; }
    moon_model &moon() { return moon_; }
    sky_clouds &clouds() { return clouds_; }
    precipitation_effect &precipitation() { return precipitation_; }
    sound_source &rain_sound() { return rain_sound_; }

private:
    sky_dome sky_;
    star_dome stars_;
    sun_model sun_;
    moon_model moon_;
    sky_clouds clouds_;
    precipitation_effect precipitation_;
    sound_source rain_sound_;
};

extern weather_environment Environment;

// Lets the settings reader ("movelight") reach the season rule.
void install_season_hook();
