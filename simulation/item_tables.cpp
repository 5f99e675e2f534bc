/*
 * Defines the global tables and registries that own a loaded scenario's items, gives the event
 * code name lookups into them and empties them together. The definitions share one unit because
 * C++ fixes the order of construction only within a unit, with destruction in reverse, so moving a
 * line changes both orders.
 */
#include "simulation/item_tables.h"

#include "events/event_scheduler.h"
#include "events/event_targets.h"
#include "events/lua_scripting.h"
#include "events/memcell_registry.h"
#include "scene/group_manager.h"
#include "scene/region_grid.h"
#include "simulation/world_state.h"
#include "track/track_registry.h"
#include "vehicle/vehicle_light_list.h"

// Construction order is declaration order within this unit.
event_scheduler Events;
namespace simulation {
instance_table Instances;
}
vehicle_light_list VehicleLights;
lua_scripting Lua;
memcell_table memcell_registry;
track_table track_registry;
namespace simulation {
power_source_registry Powergrid;
sound_table Sounds;
traction_registry Traction;
vehicle_registry Vehicles;
world_state World;
} // namespace simulation

namespace simulation {

// The lambdas capture nothing and ask the tables at the moment of the call, so one installation
// also serves items loaded later. The explicit return types give the node tables one common
// pointer type.
void install_item_lookups() {
    event_item_tables tables;
    tables.track = [](const std::string &name) -> scene::basic_node * { return track_registry.find(name); };
    tables.power_source = [](const std::string &name) -> scene::basic_node * { return Powergrid.find(name); };
    tables.instance = [](const std::string &name) -> scene::basic_node * { return Instances.find(name); };
    tables.traction = [](const std::string &name) -> scene::basic_node * { return Traction.find(name); };
    tables.sound = [](const std::string &name) { return Sounds.find(name); };
    tables.play_radio_sound = play_radio_sound;
    set_event_item_tables(std::move(tables));
}

void reset_item_tables() {
    VehicleLights.clear();
    // The whole list leaves the world before the first vehicle is destroyed, so LeaveWorld runs
    // while the other vehicles, and the tracks cleared further down, still exist.
    for (const auto &vehicle : Vehicles) {
        vehicle->LeaveWorld();
    }
    Vehicles.clear();
    vehicles_to_drop = false;
    Traction.clear();
    Sounds.clear();
    Powergrid.clear();
    track_registry.clear();
    memcell_registry.clear();
    Instances.clear();
    Events.reset();
    scene::Groups.clear();
    World.drop_region();
    World.driven_cab = nullptr;
    World.ready = false;
}

} // namespace simulation
