#pragma once

#include "render/celestial_body.h"

#include <glm/vec3.hpp>

// The moon seen from the scenario's place: orbital elements with the three
// largest perturbations of its longitude, refraction, irradiance and phase.
class moon_model {
public:
    moon_model();

    // Takes the clock's time-zone offset (sign reversed) and computes the phase,
    // which stays for the run.
    void init();
    void update();
    float apparent_elevation() const;
    glm::vec3 direction() const;
    // Horizontal irradiance / 1399 x 0.15, scaled by the phase: full at 14.765 days, none at new moon.
    float intensity();

    // Days since new moon, 0..29.53.
    float phase() const { return phase_; }
    // Tests only: a phase without a matching date.
    void set_phase(float days) { phase_ = days; }

    const celestial_body &body() const { return body_; }

    // Newton steps of the eccentric anomaly before it gives up converging.
    static constexpr int max_anomaly_steps = 20;

private:
    void compute_position();

    celestial_body body_;
    double ascending_node_ = 0.0; // N
    double perigee_ = 0.0;        // w
    double mean_anomaly_ = 0.0;   // M
    double eccentric_anomaly_ = 0.0;
    double true_anomaly_ = 0.0;
    double ecliptic_longitude_ = 0.0; // perturbed, not reduced
    double obliquity_ = 0.0;
    float phase_ = 0.0f;
};
