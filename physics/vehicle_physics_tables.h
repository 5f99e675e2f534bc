#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "physics/vehicle_physics.h"

// Rows of the drive's tables by a position the controllers or the relay keep;
// a position outside the table reads its nearest row.
inline const RListRow &resistor_row(const std::array<RListRow, 65> &table, int index) {
    return table[static_cast<std::size_t>(std::clamp(index, 0, 64))];
}

inline const MotorParamRow &motor_row(const std::array<MotorParamRow, 11> &table, int index) {
    return table[static_cast<std::size_t>(std::clamp(index, 0, 10))];
}

// numerator / denominator, or 0 where data or state make the denominator 0
// or the quotient not finite: no NaN enters the state to persist from step to step.
inline double ratio_or_zero(double numerator, double denominator) {
    if (denominator == 0.0)
        return 0.0;
    const double ratio = numerator / denominator;
    return std::isfinite(ratio) ? ratio : 0.0;
}

// floor(x) as an int, held inside the int range; 0 for NaN.
inline int floor_to_int(double x) {
    if (!(x == x))
        return 0;
    const double f = std::floor(x);
    if (f <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    if (f >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return static_cast<int>(f);
}

// The integer part (towards zero), held inside the int range; 0 for NaN.
inline int truncate_to_int(double x) {
    if (x < 0.0)
        return x <= -2147483648.0 ? std::numeric_limits<int>::min() : -floor_to_int(-x);
    return floor_to_int(x);
}
