#pragma once

#include <glm/vec3.hpp>

// The spring-damper that holds the viewer's head to its seat.
class TSpringDamper {
public:
    // The rest length is kept.
    void SetCoefficients(double new_stiffness, double new_damping) {
        stiffness = new_stiffness;
        damping = new_damping;
    }
    // The pull on a toward b; zero within the rest length.
    glm::dvec3 ComputeForce(const glm::dvec3 &a, const glm::dvec3 &b) const;

    double restLength = 0.01; // metres
    double stiffness = 0.0;
    double damping = 0.0;
};
