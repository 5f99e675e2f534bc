#pragma once

#include "simulation/item_registry.h"
#include "track/traction.h"
#include "track/traction_power_source.h"

namespace scene {
class region_grid;
}

// The power sources of the loaded scenery, in reading order.
class power_source_registry : public item_registry<TTractionPowerSource> {
public:
    // Every source's frame step, with the frame's simulated time in seconds.
    void tick_all(double dt);
};

// The overhead-wire pieces of the loaded scenery, in reading order.
class traction_registry : public item_registry<TTraction> {
public:
    // Once after loading, in this order: every piece attached to the source it
    // names (a source is made and added for a missing name, logged); free ends
    // joined through the grid, from the last piece to the first (runs of
    // different sections meeting are logged); the feed of every feeding point
    // spread along its runs; parallels linked by name; run ends that no feed
    // reached borrow from the nearest fed piece of their section, pass after
    // pass until a pass spreads nothing. The pieces must be in the grid.
    void first_init(scene::region_grid &grid, power_source_registry &sources);
};

namespace simulation {
extern traction_registry Traction;
extern power_source_registry Powergrid;
} // namespace simulation
