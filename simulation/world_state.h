#pragma once

#include <memory>
#include <string>

namespace scene {
class region_grid;
}
class TDriverCab;
class sound_source;

namespace simulation {

// The simulated world's top-level state: the region grid, the cab the user
// drives and whether a scenario runs.
class world_state {
public:
    // False when the scenario cannot be read.
    bool load_scenario(const std::string &file_name);
    void export_scenario(const std::string &file_name);
    // One simulation step of that many equal sub-steps of dt seconds.
    void tick(double dt, int iterations);
    // The day angle of the settings record from the simulation clock.
    void compute_clock_angles();

    // Replaced at each scenario load; null before the first.
    scene::region_grid *region = nullptr;
    // Null while the user drives nothing (free camera).
    TDriverCab *driven_cab = nullptr;
    // Set by the driving and editor modes after each frame step, cleared when the
    // scenario loader starts: the renderer draws the world only while it is set.
    bool ready = false;
};

extern world_state World;

// Plays the sound as a radio message on the channel in the driven cab, if any.
void play_radio_sound(const std::shared_ptr<sound_source> &sound, int channel);

} // namespace simulation
