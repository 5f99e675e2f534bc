/*
 * Works out where a body stands in the sky and how strongly it lights the ground, from clock time
 * and the observer's place. The methods pass results through the struct's fields, so order
 * matters: set_time fills the day number and universal time, then declination and right ascension
 * must be in place, for an ecliptic point through set_equatorial. After that locate derives the
 * hour angle, elevation and direction, and compute_irradiance reads the apparent zenith that
 * locate left behind.
 */
#include "render/celestial_body.h"

#include "foundation/simulation_clock.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double deg = std::numbers::pi / 180.0;
constexpr double solar_constant = 1367.0; // W/m2

double sin_d(double a) { return std::sin(a * deg); }
double cos_d(double a) { return std::cos(a * deg); }
double tan_d(double a) { return std::tan(a * deg); }

// Remainder of the truncated division, plus the period when negative.
double reduce(double x, double period) {
    const double r = std::fmod(x, period);
    return r < 0.0 ? r + period : r;
}

} // namespace

double degrees_from_degrees_minutes(double value) {
    // Truncation is toward zero, so the minutes keep the sign of the degrees: 19.30 gives 19 +
    // 0.30 * 100 / 60 = 19.5, and -19.30 gives -19.5.
    const double degrees = std::trunc(value);
    return degrees + (value - degrees) * 100.0 / 60.0;
}

double celestial_body::rev(double x) { return reduce(x, 360.0); }

double celestial_body::day_number(int year, int month, int day, double universal_time_h) {
    // The divisions truncate, as the formula is meant for integer arithmetic.
    const int whole = 367 * year - (7 * (year + (month + 9) / 12)) / 4 + (275 * month) / 9 + day - 730530;
    // Hours below 0 or above 24 simply run into the neighbouring day: -1 h subtracts 1/24.
    return whole + universal_time_h / 24.0;
}

double celestial_body::refraction_correction(double elevation, double temperature_c, double pressure_hpa) {
    if (elevation > 85.0) {
        return 0.0;
    }
    const double t = tan_d(elevation);
    double arc_seconds = 0.0;
    if (elevation >= 5.0) {
        arc_seconds = 58.1 / t - 0.07 / (t * t * t) + 0.000086 / std::pow(t, 5);
    } else if (elevation >= -0.575) {
        // This polynomial covers the horizon, where the tangent reaches zero and the other
        // branches would divide by it. At elevation 0 it gives 1735 arc seconds.
        const double h = elevation;
        arc_seconds = 1735.0 + h * (-518.2 + h * (103.4 + h * (-12.79 + h * 0.711)));
    } else {
        arc_seconds = -20.774 / t;
    }
    // The weather factor is 1 at 10 degrees and 1013 hPa; dividing by 3600 turns arc seconds into
    // degrees.
    return pressure_hpa * 283.0 / ((temperature_c + 273.0) * 1013.0) / 3600.0 * arc_seconds;
}

double celestial_body::distance_factor_for_day(int day_of_year) {
    const double da = (day_of_year - 1) * 360.0 / 365.0;
    return 1.00011 + 0.034221 * cos_d(da) + 0.00128 * sin_d(da) + 0.000719 * cos_d(2.0 * da) +
           0.000077 * sin_d(2.0 * da);
}

void celestial_body::set_time(const simulation_clock &clock) {
    const int h = hour >= 0 ? hour : clock.data.hour;
    const int m = minute >= 0 ? minute : clock.data.minute;
    const int s = second >= 0 ? second : clock.data.second;
    // Not wrapped into 0 to 24: 00:30 in a zone of +1 gives -0.5, which day_number needs to land
    // on the previous day.
    universal_time_h = h + m / 60.0 + s / 3600.0 - time_zone_h;
    day = day_number(clock.data.year, clock.data.month, clock.data.day, universal_time_h);
}

void celestial_body::set_equatorial(double ecliptic_longitude, double obliquity) {
    const double lon = ecliptic_longitude * deg;
    const double obl = obliquity * deg;
    declination = std::asin(std::sin(obl) * std::sin(lon)) / deg;
    // atan2 keeps the quadrant, and rev moves its result into the 0 to 360 range that locate
    // relies on.
    right_ascension = rev(std::atan2(std::cos(obl) * std::sin(lon), std::cos(lon)) / deg);
}

void celestial_body::locate() {
    greenwich_sidereal_h = reduce(6.697375 + 0.0657098242 * day + universal_time_h, 24.0);
    local_sidereal = reduce(greenwich_sidereal_h * 15.0 + longitude, 360.0);
    hour_angle = local_sidereal - right_ascension;
    // Both angles lie in 0 to 360, so one turn is enough: sidereal 10 minus right ascension 350 is
    // -340, which becomes 20.
    if (hour_angle < -180.0) {
        hour_angle += 360.0;
    } else if (hour_angle > 180.0) {
        hour_angle -= 360.0;
    }
    // Rounding can push the sum just past 1, where acos would return NaN.
    const double cz = std::clamp(cos_d(declination) * cos_d(latitude) * cos_d(hour_angle) +
                                     sin_d(declination) * sin_d(latitude),
                                 -1.0, 1.0);
    zenith = std::acos(cz) / deg;
    elevation = 90.0 - zenith;

    apparent_elevation = elevation + refraction_correction(elevation, temperature_c, pressure_hpa);
    apparent_zenith = 90.0 - apparent_elevation;

    const float el = static_cast<float>(apparent_elevation) * 0.017453292f;
    const float ha = static_cast<float>(-hour_angle) * 0.017453292f;
    // The hour angle stands in for the azimuth: at hour angle 0 the body lies toward -z.
    direction = glm::normalize(
        glm::vec3(std::cos(el) * -std::sin(ha), std::sin(el), -std::cos(el) * std::cos(ha)));
}

void celestial_body::compute_irradiance(int day_of_year) {
    distance_factor = distance_factor_for_day(day_of_year);
    cos_apparent_zenith = cos_d(apparent_zenith);
    // A body at or below the apparent horizon gives no light at all, even on a surface facing it.
    if (cos_apparent_zenith > 0.0) {
        irradiance_normal = solar_constant * distance_factor;
        irradiance_horizontal = irradiance_normal * cos_apparent_zenith;
    } else {
        irradiance_normal = 0.0;
        irradiance_horizontal = 0.0;
    }
}
