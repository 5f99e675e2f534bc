#pragma once

#include "audio/sound_source.h"
#include "model/anim_model.h"
#include "simulation/item_registry.h"
#include "simulation/traction_registry.h"
#include "vehicle/vehicle_registry.h"

// The scenery model instances of the loaded scenario, in reading order.
class instance_table : public item_registry<TAnimModel> {};

// The scenario's "sound" nodes, in reading order.
class sound_table : public item_registry<sound_source> {};

// The tables that own the scenario's items. They are defined in one unit in
// this order, so they are destroyed in the reverse one (vehicles first, the
// event scheduler last): Events, simulation::Instances, VehicleLights, Lua,
// memcell_registry,
// track_registry, simulation::Powergrid, simulation::Sounds,
// simulation::Traction, simulation::Vehicles.
namespace simulation {

extern instance_table Instances;
extern sound_table Sounds;
extern vehicle_registry Vehicles;

// Lets events find tracks, wires, power sources, model instances and sounds
// by name, and play radio messages in the driven cab.
void install_item_lookups();

// Empties every table, the head-light list, the node groups and the event
// scheduler, and drops the region grid with them: the grid holds pointers into
// the tables. Vehicles leave their tracks first.
void reset_item_tables();

} // namespace simulation
