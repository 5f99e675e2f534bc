#pragma once

#include "physics/vehicle_physics.h"

// Maximum cylinder pressure of the present load stage (TareMaxBP empty,
// MedMaxBP medium, MaxBP loaded or without stages): the load a curve given in
// pressures takes, and the full pressure of the AI driver's brake estimate.
inline double brake_stage_pressure(const TVehiclePhysics &v) {
    switch (v.BrakeLoadStage) {
    case 1:
        return v.TareMaxBP;
    case 2:
        return v.MedMaxBP;
    default:
        return v.MaxBP;
    }
}
