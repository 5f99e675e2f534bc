#pragma once

#include "simulation/item_registry.h"
#include "vehicle/dynamic_object.h"

#include <string>

// Set by a vehicle that ran off the network in its update; the registry's
// drop_disabled takes its consist out of the world and clears it.
inline bool vehicles_to_drop = false;

// Every vehicle of the scenario in reading order, with the name index. Owns the
// vehicles; a consist that left the network stays in it, no longer stepped,
// until the table is cleared or destroyed.
class vehicle_registry : public item_registry<TDynamicObject> {
public:
    // One frame's physics in n sub-steps of dt: every vehicle on the network
    // is prepared (pantographs follow the wire, mass, coupler gaps); n - 1
    // sub-steps advance every vehicle's speed and pending distance without
    // moving it, each phase finished by all vehicles before the next so that
    // the couplers see consistent neighbours; the last step moves every
    // vehicle with its full update; consists that ran off are dropped.
    void update(double dt, int n);
    // Takes every consist with a vehicle off the network out of the world
    // (off its tracks, unbound from the cab, out of the head-light list); false when none ran off since the last call.
    bool drop_disabled();
    TDynamicObject *find_by_name(const std::string &name) const { return find(name); }
    // Every vehicle's name (only those with a driver when asked) as companion
    // message 6, then "none" as the end mark.
    void send_vehicle_names(bool drivers_only) const;
    // Follows each raised pantograph's wire piece to the one above its head,
    // at most 30 pieces, and searches the region grid when it lost the wire.
    static void track_pantograph_wires(TDynamicObject &vehicle);
};
