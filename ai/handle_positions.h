#pragma once

#include "physics/brakes/driver_handle.h"
#include "physics/vehicle_physics.h"

#include <cmath>

// The train brake handle position for index k of the handle's table, or NaN without a handle.
inline double handle_position(const TVehiclePhysics &physics, int k) {
    return physics.TrainHandle ? physics.TrainHandle->PositionValue(k) : std::nan("");
}

// Sets the handle to position value k when the handle has one.
inline void set_handle(TVehiclePhysics &physics, int k) {
    const double position = handle_position(physics, k);
    if (std::isfinite(position)) {
        physics.SetTrainBrakePosition(position);
    }
}
