#pragma once

// Position rows shared by the driver's handle classes; private to physics/brakes.

#include <algorithm>
#include <array>
#include <cstddef>

#include "physics/brakes/driver_handle.h"

namespace handle_rows {

struct row {
    double nozzle; // scaled as each class says (x 100, x 65)
    double value;  // pressure, control mode or pressure limit
};

// Rows for consecutive whole positions starting at First; a position outside
// the table uses the nearest end row.
template <int First, std::size_t N>
struct position_rows {
    std::array<row, N> rows;

    constexpr const row &at(int position) const {
        const int last = First + static_cast<int>(N) - 1;
        return rows[static_cast<std::size_t>(std::clamp(position, First, last) - First)];
    }
    static constexpr int first = First;
    static constexpr int last = First + static_cast<int>(N) - 1;
};

// (nozzle x 100, pipe pressure) for positions -2..6.
constexpr position_rows<-2, 9> BrakePositionPressures{{{
    {0, 5.0}, {7, 5.0}, {2, 5.0}, {4.5, 4.6}, {4.5, 4.2}, {4.5, 3.8}, {4.5, 3.4}, {4.5, 2.8}, {8, 2.8},
}}};

// (nozzle x 100, control mode) for positions -1..4.
constexpr position_rows<-1, 6> KnorrPositionRows{{{
    {10, 0}, {4, 1}, {0, 1}, {4, 0}, {4, -1}, {15, -1},
}}};

// (nozzle x 65, pressure limit) for positions -1..5.
constexpr position_rows<-1, 7> M394PositionRows{{{
    {13, 10}, {5, 5}, {0, -1}, {5, -1}, {5, 0}, {5, 0}, {18, 0},
}}};

inline double table_value(const handle_position_table &table, int i) {
    if (i < 0 || i >= static_cast<int>(table.size()))
        return 0.0;
    return table[static_cast<std::size_t>(i)];
}

} // namespace handle_rows
