#pragma once

#include <array>
#include <iosfwd>

// Double 4x4 matrix, element (row, column).
struct Matrix4D {
    std::array<std::array<double, 4>, 4> e{};

    double &operator()(int row, int column) { return e[row][column]; }
    double operator()(int row, int column) const { return e[row][column]; }

    // Transposed cofactor matrix.
    Matrix4D Adjugate() const;
    // By cofactor expansion.
    double Determinant() const;
    // Adjugate over determinant; the zero matrix when the determinant is 0 or not finite.
    Matrix4D Inverted() const;
};

// Single 4x4 matrix of 3D models in OpenGL element order (4 * column + row),
// read and written as 16 consecutive values in that order.
struct Matrix4F {
    std::array<float, 16> e{};

    float &operator[](int index) { return e[index]; }
    float operator[](int index) const { return e[index]; }

    // Writes the rotation part only; elements 3, 7 and 11..15 keep their values.
    void SetRotationFromQuaternion(float x, float y, float z, float w);

    // 16 little-endian float32.
    void ReadFloats(std::istream &input);
    // 16 little-endian float64, each stored as a float. A value beyond the float
    // range is limited to the largest float of its sign (NaN to 0) with a log line.
    void ReadDoubles(std::istream &input);
    void WriteFloats(std::ostream &output) const;
};
