/*
 * Rotates a vector in place, keeping the old x until z is computed.
 */
#include "foundation/vector3d.h"

#include <cmath>

void Vector3D::RotateAboutY(double angle_rad) {
    const double c = std::cos(angle_rad);
    const double s = std::sin(angle_rad);
    const double rotated_x = x * c + z * s;
    z = z * c - x * s;
    x = rotated_x;
}
