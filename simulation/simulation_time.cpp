/*
 * Defines the one scenario clock that the header declares extern.
 */
#include "simulation/simulation_time.h"

namespace simulation {

simulation_clock Time;

} // namespace simulation
