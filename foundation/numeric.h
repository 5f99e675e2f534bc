#pragma once

#include <cmath>
#include <concepts>
#include <type_traits>

#include <glm/fwd.hpp>

// Small numeric helpers used across subsystems.

// min when min > value, then max when max < that; a NaN value passes through.
// The bounds take the value's type, so clamp_value(speed, 0, 1) works for a double.
template <typename T>
constexpr T clamp_value(T value, std::type_identity_t<T> min, std::type_identity_t<T> max) {
    const T m = (min > value) ? min : value;
    return (max < m) ? max : m;
}

// Into [0, period): value minus whole periods (quotient truncated toward zero), plus
// one period when that is negative. A zero period returns the value unchanged, so no
// NaN or division fault comes out of data that has no period.
template <std::floating_point T>
T wrap_value(T value, std::type_identity_t<T> period) {
    if (period == T(0)) {
        return value;
    }
    const T rest = value - std::trunc(value / period) * period;
    if (rest >= T(0)) {
        return rest;
    }
    // A tiny negative rest rounds up to the period itself, which is outside the range.
    const T wrapped = rest + period;
    return (wrapped < period) ? wrapped : T(0);
}

template <std::integral T>
T wrap_value(T value, std::type_identity_t<T> period) {
    if (period == 0) {
        return value;
    }
    const T rest = value % period;
    return (rest < 0) ? rest + period : rest;
}

// The blend factor of a value type: itself for scalars, the component type for vectors.
template <typename V>
struct lerp_factor {
    using type = V;
};
template <glm::length_t L, typename S, glm::qualifier Q>
struct lerp_factor<glm::vec<L, S, Q>> {
    using type = S;
};

// a (1 - t) + b t, per component for vectors (float, double, glm::vec3, glm::dvec3).
// In a namespace of its own: <math.h> puts std::lerp into the global namespace,
// and its exact scalar overloads (with another formula) would win a plain call.
namespace vk38 {
template <typename V>
constexpr V lerp(const V &a, const V &b, typename lerp_factor<V>::type t) {
    using T = typename lerp_factor<V>::type;
    return a * (T(1) - t) + b * t;
}
} // namespace vk38

// Blends two floats in double and stores the result as a float.
constexpr float linear_blend(float a, float b, double t) {
    return static_cast<float>(static_cast<double>(a) * (1.0 - t) + static_cast<double>(b) * t);
}

// 1 for zero and above, -1 below.
constexpr double sign_of(double x) {
    return (x >= 0.0) ? 1.0 : -1.0;
}
