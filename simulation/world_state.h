#pragma once

#include "simulation/state_serializer.h"

#include <memory>
#include <string>

class TDriverCab;
class sound_source;
namespace scene {
class region_grid;
}

namespace simulation {

// The simulated world's top-level state as the modes see it: loading and
// export, the frame's physics and the clock angles, the region grid (owned
// here; simulation::Region points at it too), the cab the user drives and
// whether a scenario runs.
class world_state {
public:
    world_state();
    ~world_state();
    world_state(const world_state &) = delete;
    world_state &operator=(const world_state &) = delete;
    // Takes the other's grid (the own one goes) and points simulation::Region at
    // it; "World = {}" starts from an empty world.
    world_state &operator=(world_state &&other) noexcept;

    // Reads the scenario; false only when its file cannot be opened.
    bool load_scenario(const std::string &file_name);
    void export_scenario(const std::string &file_name);
    // One step of iterations equal sub-steps of dt seconds: animations and
    // power sources once over the whole span, vehicles in the sub-steps.
    // Nothing at all for dt 0 (paused).
    void tick(double dt, int iterations);
    // The day angle (15 degrees an hour) and the digit wheels from the clock.
    void compute_clock_angles();

    // A new empty grid in place of the old one (which goes with everything it owns).
    scene::region_grid &replace_region();
    // Drops the grid; simulation::Region becomes null.
    void drop_region();

    state_serializer serializer;
    // Replaced at each scenario load; null before the first.
    scene::region_grid *region = nullptr;
    // Null while the user drives nothing (free camera).
    TDriverCab *driven_cab = nullptr;
    // Set by the driving and editor modes after each frame step, cleared while
    // a scenario loads: the world is drawn only while it is set.
    bool ready = false;

private:
    std::unique_ptr<scene::region_grid> grid_;
};

extern world_state World;

// Plays the sound as a radio message on the channel in the driven cab;
// nothing while nobody drives.
void play_radio_sound(sound_source *sound, int channel);

} // namespace simulation
