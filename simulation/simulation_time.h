#pragma once

#include "foundation/simulation_clock.h"

namespace simulation {

// The scenario's clock: the simulated date and time of day.
extern simulation_clock Time;

} // namespace simulation
