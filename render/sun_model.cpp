/*
 * Works out where the sun stands from orbital elements that change linearly with the day number.
 * An update first puts temperature and clock time into the body, then derives the ecliptic
 * longitude and hands it over as an equatorial position, and last has the body locate itself. The
 * order matters, because the orbit calculation reads the day that the time step has set.
 */
#include "render/sun_model.h"

#include "foundation/config.h"
#include "simulation/simulation_time.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double deg = std::numbers::pi / 180.0;

} // namespace

sun_model::sun_model() {
    body_.longitude = degrees_from_degrees_minutes(19.0);
    body_.latitude = degrees_from_degrees_minutes(52.0);
}

void sun_model::init() { body_.time_zone_h = -simulation::Time.zone_bias_h; }

void sun_model::update() {
    body_.temperature_c = Global.air_temperature_c;
    body_.set_time(simulation::Time);
    compute_position();
    body_.locate();
}

float sun_model::apparent_elevation() const { return static_cast<float>(body_.apparent_elevation); }

glm::vec3 sun_model::direction() const { return body_.direction; }

float sun_model::intensity() {
    body_.compute_irradiance(simulation::Time.year_day);
    return static_cast<float>(body_.irradiance_horizontal / 1399.0);
}

void sun_model::override_time(int hour, int minute, int second) {
    // Each part is limited separately, so 25 hours become 23 and -5 becomes -1, which leaves that
    // part to the clock.
    body_.hour = std::clamp(hour, -1, 23);
    body_.minute = std::clamp(minute, -1, 59);
    body_.second = std::clamp(second, -1, 59);
}

void sun_model::compute_position() {
    const double d = body_.day;
    perihelion_ = 282.9404 + 4.70935e-5 * d;
    mean_anomaly_ = celestial_body::rev(356.047 + 0.9856002585 * d);
    obliquity_ = 23.4393 - 3.563e-7 * d;
    mean_longitude_ = celestial_body::rev(perihelion_ + mean_anomaly_);
    eccentricity_ = 0.016709 - 1.151e-9 * d;

    const double e = eccentricity_;
    const double m = mean_anomaly_ * deg;
    // One step is enough at the earth's small eccentricity.
    eccentric_anomaly_ = mean_anomaly_ + (180.0 / std::numbers::pi) * e * std::sin(m) * (1.0 + e * std::cos(m));

    // Position in the orbit's plane with the sun's focus as origin, in units of the semi-major
    // axis: at anomaly 0, x is 1 - e, about 0.983, the closest approach.
    const double ea = eccentric_anomaly_ * deg;
    const double x = std::cos(ea) - e;
    const double y = std::sin(ea) * std::sqrt(1.0 - e * e);
    body_.distance = std::sqrt(x * x + y * y);
    true_anomaly_ = std::atan2(y, x) / deg;
    ecliptic_longitude_ = celestial_body::rev(true_anomaly_ + perihelion_);

    body_.set_equatorial(ecliptic_longitude_, obliquity_);
}
