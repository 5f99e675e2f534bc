#pragma once

// Double-precision 3-vector for world positions that rotate in place.
struct Vector3D {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;

    constexpr Vector3D() = default;
    constexpr Vector3D(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}

    // About the vertical axis: x' = x cos a + z sin a, z' = z cos a - x sin a.
    void RotateAboutY(double angle_rad);

    // Exact comparison; a NaN component makes vectors unequal.
    constexpr bool operator==(const Vector3D &other) const {
        return x == other.x && y == other.y && z == other.z;
    }
};
