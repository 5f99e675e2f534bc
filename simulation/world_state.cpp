/*
 * Holds the world's region and drives its frame step and clock angles. The grid is owned here,
 * while region and Region are plain pointers to it that must change together. Scenario reading and
 * writing go to the serializer.
 */
#include "simulation/world_state.h"

#include "cab/driver_cab.h"
#include "model/instance_animation.h"
#include "scene/region_grid.h"
#include "simulation/item_tables.h"
#include "simulation/region.h"
#include "simulation/simulation_time.h"
#include "foundation/config.h"

#include <cstddef>

namespace simulation {

world_state::world_state() = default;

world_state::~world_state() { drop_region(); }

world_state &world_state::operator=(world_state &&other) noexcept {
    serializer = std::move(other.serializer);
    grid_ = std::move(other.grid_);
    // The move above has freed the old grid, so both pointers are set to the new one at once.
    region = Region = other.region;
    other.region = nullptr;
    driven_cab = other.driven_cab;
    ready = other.ready;
    return *this;
}

bool world_state::load_scenario(const std::string &file_name) { return serializer.read_scenario(file_name); }

void world_state::export_scenario(const std::string &file_name) { serializer.export_scenario(file_name); }

void world_state::tick(double dt, int iterations) {
    if (dt == 0.0 || iterations <= 0) {
        return;
    }
    // Animations and power sources take the whole frame in one step, while vehicles get the single
    // steps: 0.01 times 5 gives a span of 0.05.
    const double span = dt * iterations;
    TSubModelAnimation::UpdateAll(span);
    Powergrid.tick_all(span);
    Vehicles.update(dt, iterations);
}

void world_state::compute_clock_angles() {
    const calendar_time &now = Time.data;
    // A day is 360 degrees, so an hour is 15 and a second 1/240; 06:30 gives 97.5.
    Global.day_angle_deg =
        now.hour * 15.0 + now.minute * 0.25 + (now.millisecond * 0.001 + now.second) / 240.0;
    // Digit wheels, 36 degrees a unit: seconds units and tens, minutes units
    // and tens, hours units and tens.
    const std::array<int, 3> values{now.second, now.minute, now.hour};
    for (std::size_t i = 0; i < values.size(); ++i) {
        // For 47 seconds the units wheel stands at 7 * 36 = 252 and the tens wheel at 144.
        Global.clock_wheel_angles_deg[2 * i] = static_cast<float>(values[i] % 10 * 36);
        Global.clock_wheel_angles_deg[2 * i + 1] = static_cast<float>(values[i] / 10 % 10 * 36);
    }
}

scene::region_grid &world_state::replace_region() {
    // The old grid goes first, so two never exist together.
    drop_region();
    grid_ = std::make_unique<scene::region_grid>();
    region = Region = grid_.get();
    return *grid_;
}

void world_state::drop_region() {
    // Cleared before the grid is freed, so that nothing running during its destruction finds it
    // through them.
    region = Region = nullptr;
    grid_.reset();
}

void play_radio_sound(sound_source *sound, int channel) {
    if (World.driven_cab != nullptr && sound != nullptr) {
        World.driven_cab->QueueRadioMessage(*sound, channel);
    }
}

} // namespace simulation
