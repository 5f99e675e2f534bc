#pragma once

#include "vehicle/dynamic_object.h"

// Calls visit(vehicle) for every vehicle from the front one along the consist
// order; the next vehicle is taken after the visit, so a visit may turn the
// vehicle. A broken ring of links ends the walk after max_consist_walk vehicles.
template <typename Vehicle, typename Visit> void walk_consist(Vehicle *front, Visit &&visit) {
    int steps = 0;
    for (Vehicle *v = front; v != nullptr && steps < max_consist_walk; v = v->NextVehicle(), ++steps) {
        visit(*v);
    }
}
