#pragma once

#include <string>

// Brake valve type code (1-29) from the "BrakeValve" text: an exact,
// case-sensitive match of the whole text; an unlisted text gives 29, or 19
// when it contains "ESt" anywhere.
int brake_valve_type_from_name(const std::string &name);

// Valve family from the type code: 1 (1-4), 5 (19, 21-24), 6 (15), 7 (17, 20),
// 9 (26, 27), else 0.
int brake_valve_family(int valve_type);
