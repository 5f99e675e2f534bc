#include "cab/spring_damper.h"

#include <glm/geometric.hpp>

glm::dvec3 TSpringDamper::ComputeForce(const glm::dvec3 &a, const glm::dvec3 &b) const {
    const glm::dvec3 d = a - b;
    const double length = glm::length(d);
    // Within the rest length the head is at its seat; this also keeps the
    // direction d / length away from a division by zero.
    if (!(length > restLength) || !(length > 0.0)) {
        return glm::dvec3(0.0);
    }
    return (d / length) * -((length - restLength) * stiffness + damping * length);
}
