/*
 * Computes the moon's position from orbital elements that change linearly with the day number,
 * then leaves horizon position and irradiance to body_. init() sets the time zone and the phase,
 * so it goes before the first update() and intensity(). update() refreshes body_, from which
 * elevation, direction and intensity are then read.
 */
#include "render/moon_model.h"

#include "foundation/config.h"
#include "simulation/simulation_time.h"

#include <cmath>
#include <numbers>

namespace {

constexpr double deg = std::numbers::pi / 180.0;
constexpr double eccentricity = 0.0549;
constexpr double inclination = 5.1454;
constexpr double semi_major_axis = 60.2666; // earth radii
constexpr float half_cycle_days = 14.765f;

double sin_d(double a) { return std::sin(a * deg); }
double cos_d(double a) { return std::cos(a * deg); }

} // namespace

moon_model::moon_model() {
    body_.longitude = degrees_from_degrees_minutes(19.0);
    body_.latitude = degrees_from_degrees_minutes(52.0);
}

void moon_model::init() {
    body_.time_zone_h = -simulation::Time.zone_bias_h;
    // The fraction of a cycle becomes days: 100 days after the reference day is 3.386 cycles,
    // giving 11.41. Because floor rounds down, earlier dates work too: 10 days before it gives
    // 19.53.
    const float cycles = static_cast<float>(simulation::Time.julian_day_number() - 2451550) / 29.530588f;
    phase_ = (cycles - std::floor(cycles)) * 29.53f;
}

void moon_model::update() {
    body_.temperature_c = Global.air_temperature_c;
    // compute_position() reads body_.day, so the time is set first; locate() comes last, once the
    // new equatorial position is in.
    body_.set_time(simulation::Time);
    compute_position();
    body_.locate();
}

float moon_model::apparent_elevation() const { return static_cast<float>(body_.apparent_elevation); }

glm::vec3 moon_model::direction() const { return body_.direction; }

float moon_model::intensity() {
    body_.compute_irradiance(simulation::Time.year_day);
    // A straight ramp up and down: a phase of 7.38 days gives one half.
    const float lit = 1.0f - std::abs(phase_ - half_cycle_days) / half_cycle_days;
    return lit * static_cast<float>(body_.irradiance_horizontal / 1399.0) * 0.15f;
}

void moon_model::compute_position() {
    const double d = body_.day;
    obliquity_ = celestial_body::rev(23.4393 - 3.563e-7 * d);
    ascending_node_ = celestial_body::rev(125.1228 - 0.0529538083 * d);
    perigee_ = celestial_body::rev(318.0634 + 0.1643573223 * d);
    mean_anomaly_ = celestial_body::rev(115.3654 + 13.0649929509 * d);

    const double e = eccentricity;
    const double m = mean_anomaly_;
    double e0 = m + (180.0 / std::numbers::pi) * e * sin_d(m) * (1.0 + e * cos_d(m));
    for (int step = 0; step < max_anomaly_steps; ++step) {
        // Newton's step for Kepler's equation in degrees, E - (180/pi) e sin E = M. With e =
        // 0.0549 the divisor stays between 0.945 and 1.055, so it cannot reach zero. The newest
        // value is kept even on the step that ends the loop.
        const double e1 = e0 - (e0 - (180.0 / std::numbers::pi) * e * sin_d(e0) - m) / (1.0 - e * cos_d(e0));
        const bool converged = std::abs(e0 - e1) <= 0.005;
        e0 = e1;
        if (converged) {
            break;
        }
    }
    eccentric_anomaly_ = e0;

    // Position in the orbit's own plane, x pointing to perigee, in earth radii: at E = 0, x is
    // 60.2666 x 0.9451 = 56.96.
    const double x = semi_major_axis * (cos_d(eccentric_anomaly_) - e);
    const double y = semi_major_axis * std::sqrt(1.0 - e * e) * sin_d(eccentric_anomaly_);
    const double r = std::sqrt(x * x + y * y);
    true_anomaly_ = celestial_body::rev(std::atan2(y, x) / deg);

    const double n = ascending_node_;
    const double vw = true_anomaly_ + perigee_;
    // Turns the orbit plane by perigee, inclination and node into ecliptic axes.
    const double xe = r * (cos_d(n) * cos_d(vw) - sin_d(n) * sin_d(vw) * cos_d(inclination));
    const double ye = r * (sin_d(n) * cos_d(vw) + cos_d(n) * sin_d(vw) * cos_d(inclination));
    const double ze = r * sin_d(vw) * sin_d(inclination);
    body_.distance = std::sqrt(xe * xe + ye * ye + ze * ze);
    const double lon0 = celestial_body::rev(std::atan2(ye, xe) / deg);

    const double sun_mean_anomaly = celestial_body::rev(356.047 + 0.9856002585 * d);
    const double moon_mean_longitude = celestial_body::rev(n + perigee_ + mean_anomaly_);
    const double sun_mean_longitude =
        celestial_body::rev(celestial_body::rev(282.9404 + 4.70935e-5 * d) + sun_mean_anomaly);
    const double elongation = celestial_body::rev(moon_mean_longitude - sun_mean_longitude);
    // The three corrections are the evection, the variation and the annual equation, in degrees.
    ecliptic_longitude_ = lon0 - 1.274 * sin_d(mean_anomaly_ - 2.0 * elongation) + 0.658 * sin_d(2.0 * elongation) -
                          0.186 * sin_d(sun_mean_anomaly);

    body_.set_equatorial(ecliptic_longitude_, obliquity_);
}
