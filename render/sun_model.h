#pragma once

#include "render/celestial_body.h"

#include <glm/vec3.hpp>

// The sun seen from the scenario's place at the simulation clock's date and
// time: low-precision orbital elements, refraction and irradiance.
class sun_model {
public:
    sun_model();

    // Takes the clock's time-zone offset (sign reversed); call once the scenario's clock is set.
    void init();
    // Temperature from the settings, then position, refraction and direction.
    void update();
    // Degrees above the horizon, refraction included.
    float apparent_elevation() const;
    // Unit vector toward the sun, y up.
    glm::vec3 direction() const;
    // Horizontal irradiance / 1399, recomputed at the call.
    float intensity();
    // Pins the time of day used for the sun; -1 takes that part from the clock.
    void override_time(int hour, int minute, int second);

    const celestial_body &body() const { return body_; }

private:
    void compute_position();

    celestial_body body_;
    // Orbital elements of the last update, degrees.
    double perihelion_ = 0.0;      // w
    double mean_anomaly_ = 0.0;    // M
    double mean_longitude_ = 0.0;  // L
    double eccentricity_ = 0.0;    // e
    double eccentric_anomaly_ = 0.0;
    double true_anomaly_ = 0.0;
    double ecliptic_longitude_ = 0.0;
    double obliquity_ = 0.0;
};
