#pragma once

#include <cmath>

// Small numeric helpers used across subsystems.

// min when min > value, then max when max < that; a NaN value passes through.
template <typename T>
constexpr T clamp_value(T value, T min, T max) {
    const T m = (min > value) ? min : value;
    return (max < m) ? max : m;
}

// Into [0, period): value minus whole periods (quotient truncated toward zero), plus
// one period when that is negative. A zero period returns the value unchanged, so no
// NaN or division fault comes out of data that has no period.
template <typename T>
T wrap_value(T value, T period) {
    if (period == T(0)) {
        return value;
    }
    const T rest = value - std::trunc(value / period) * period;
    return (rest < T(0)) ? rest + period : rest;
}

template <>
inline int wrap_value<int>(int value, int period) {
    if (period == 0) {
        return value;
    }
    const int rest = value % period;
    return (rest < 0) ? rest + period : rest;
}

// a (1 - t) + b t, per component for vectors (float, double, glm::vec3, glm::dvec3).
// Where <math.h> is included its std::lerp takes the scalar calls of one type; it
// agrees to the last bit or so.
template <typename V, typename T>
constexpr V lerp(const V &a, const V &b, T t) {
    return static_cast<V>(a * (T(1) - t) + b * t);
}

// Blends two floats in double and stores the result as a float.
constexpr float linear_blend(float a, float b, double t) {
    return static_cast<float>(static_cast<double>(a) * (1.0 - t) + static_cast<double>(b) * t);
}

// 1 for zero and above, -1 below.
constexpr double sign_of(double x) {
    return (x >= 0.0) ? 1.0 : -1.0;
}
