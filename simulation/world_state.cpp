#include "simulation/world_state.h"

namespace simulation {

world_state World;

bool world_state::load_scenario(const std::string &file_name) {
    // not yet built: the scenario reader.
    return false;
}

void world_state::export_scenario(const std::string &file_name) {
    // not yet built: the scenery exporter.
}

void world_state::tick(double dt, int iterations) {
    // not yet built: animations, power sources and vehicles.
}

void world_state::compute_clock_angles() {
    // not yet built: the day angle.
}

void play_radio_sound(const std::shared_ptr<sound_source> &sound, int channel) {
    // not yet built: the driven cab's radio.
}

} // namespace simulation
