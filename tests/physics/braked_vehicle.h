/*
 * Fills in a vehicle's brake, mass and size fields directly, so that a test gets a four-axle
 * braked wagon with a chosen valve without loading a definition.
 */
#pragma once

#include <string>

#include "physics/brake_valve_names.h"
#include "physics/vehicle_physics.h"

namespace vk38::test {

// A braked four-axle wagon as a definition file would leave it.
inline void set_up_braked(TVehiclePhysics &v, const std::string &valve) {
    v.M = 20000.0;
    v.D = 0.92f;
    v.L = 14.0;
    v.Axles = 4;
    v.NBpA = 2;
    v.BrakeSystem = 1;
    v.BrakeValve = valve;
    v.BrakeValveType = brake_valve_type_from_name(valve);
    // The family is derived from the type set just above, so these two assignments must keep their
    // order.
    v.BrakeValveFamily = brake_valve_family(v.BrakeValveType);
    v.BrakeValveSize = 12;
    v.MaxBP = 3.8;
    v.BCN = 1;
    v.BCR = 0.2;
    v.BCD = 0.16;
    v.BVV = 100.0;
    // The factor is 100 times pi: 0.2 * 0.2 * 314.159 gives about 12.57.
    v.BrakeCylinderArea = v.BCR * v.BCR * 314.1592653589793;
    v.BM = 1;
    v.HiPP = 5.0;
    v.HiPPNominal = 5.0;
    v.LoPP = 3.5;
}

} // namespace vk38::test
