#pragma once

// Season and weather of the world. Both texts live in the settings record
// (Global.season, Global.weather), where the renderer and the models read them.
class weather_environment {
public:
    // Limits the day to 1..366, sets the season text from it and then the
    // weather text from the overcast factor.
    void season_from_day(int day_of_year);
    // Up to 0.25 overcast "clear:", up to 1 "cloudy:", above 1 "snow:" in winter, else "rain:".
    void weather_from_overcast();
};

extern weather_environment Environment;

// Lets the settings reader ("movelight") reach the season rule.
void install_season_hook();
