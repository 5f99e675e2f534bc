#pragma once

#include <glm/vec3.hpp>

class simulation_clock;

// What the sun and the moon share: the time of the clock, the place of the
// observer and the steps from a body's declination and right ascension to its
// apparent elevation, direction and irradiance. Angles in degrees.
struct celestial_body {
    // x reduced into [0, 360).
    static double rev(double x);
    // Days since 2000-01-00 00:00 UT: 1.0 at 2000-01-01 00:00 UT.
    static double day_number(int year, int month, int day, double universal_time_h);
    // Refraction of the elevation at the given air temperature and pressure, degrees.
    static double refraction_correction(double elevation, double temperature_c, double pressure_hpa);
    // Days of the year from 1: the factor by which the earth's distance scales the irradiance.
    static double distance_factor_for_day(int day_of_year);

    // Universal time and the day number of the clock, each of hour, minute and
    // second replaced by its override when that is not negative.
    void set_time(const simulation_clock &clock);
    // Declination and right ascension of a point on the ecliptic (latitude 0).
    void set_equatorial(double ecliptic_longitude, double obliquity);
    // Sidereal time, hour angle, zenith and elevation from the declination and
    // right ascension; then refraction and the direction.
    void locate();
    // Irradiance on a normal and on a horizontal surface for the clock's day.
    void compute_irradiance(int day_of_year);

    int hour = -1;
    int minute = -1;
    int second = -1;
    // Decimal degrees, east and north.
    double longitude = 19.0;
    double latitude = 52.0;
    double time_zone_h = 0.0; // hours added to universal time by the clock
    double temperature_c = 15.0;
    double pressure_hpa = 1013.0;

    double universal_time_h = 0.0;
    double day = 0.0;
    double declination = 0.0;
    double right_ascension = 0.0;
    double greenwich_sidereal_h = 0.0;
    double local_sidereal = 0.0;
    double hour_angle = 0.0;
    double zenith = 0.0;
    double elevation = 0.0;
    double apparent_elevation = 0.0;
    double apparent_zenith = 0.0;
    double cos_apparent_zenith = 0.0;
    double distance = 0.0;
    double distance_factor = 1.0;
    double irradiance_normal = 0.0;     // W/m2 on a surface facing the body
    double irradiance_horizontal = 0.0; // W/m2 on level ground
    glm::vec3 direction{0.0f};
};

// Location given as degrees.minutes (19.30 is 19 degrees 30 minutes).
double degrees_from_degrees_minutes(double value);
