#pragma once

// The physics keeps its pressures in bar; logs, screens and hardware show MPa.
inline constexpr double bar_to_mpa = 0.1;
