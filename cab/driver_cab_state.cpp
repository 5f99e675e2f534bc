/*
 * Supplies a snapshot of lamp states and meter readings for cab hardware, and finds the vehicle
 * the user means. The snapshot copies members that the cab's frame update fills, so it is as fresh
 * as the last update. In free camera the vehicle search runs along the track from the driver's own
 * vehicle; otherwise that vehicle is the answer.
 */
#include "cab/driver_cab.h"

#include "foundation/config.h"
#include "physics/pressure_units.h"
#include "physics/vehicle_physics.h"
#include "vehicle/dynamic_object.h"

namespace {

constexpr double near_camera_range_m = 1500.0;
constexpr int vehicle_centre_near_camera = -2;
// Either bit raises the alarm: the mask is 24, and a SecurityState of 8 or 16 is enough.
constexpr int security_alarm_bits = 8 | 16;

} // namespace

TCabHardwareState TDriverCab::FillHardwareState() const {
    TCabHardwareState state;
    state.securityCabSignal = button(cab_button::security_cabsignal).state;
    state.securityAware = button(cab_button::security_aware).state;
    state.radioStop = button(cab_button::radiostop).state;
    state.resistors = button(cab_button::resistors).state;
    state.mainBreaker = button(cab_button::mainbreaker).state;
    state.motorOverload = button(cab_button::motor_ovld).state;
    state.contactors = button(cab_button::contactors).state;
    state.slippery = button(cab_button::slippery).state;
    state.converterOverload = button(cab_button::conv_ovld).state;
    state.converterOff = button(cab_button::converteroff).state;
    state.compressorOverload = button(cab_button::comp_ovld).state;
    state.ventilatorOverload = button(cab_button::vent_ovld).state;
    state.highCurrent = button(cab_button::highcurrent).state;
    state.trainHeating = button(cab_button::trainheating).state;
    state.brakeCylinderLamp = button(cab_button::brake_cylinder_lamp).state;
    state.motorCurrentLamp = button(cab_button::motor_current_lamp).state;
    state.securityAlarm = occupied != nullptr && (occupied->SecurityState & security_alarm_bits) != 0;
    state.highVoltageLamp = button(cab_button::hvoltageb).state;
    state.speed = tachoSpeed;
    if (occupied != nullptr) {
        // Pressures turn from bar to MPa, so 5 bar goes out as 0.5; without an occupied vehicle
        // these three fields are not assigned.
        state.mainReservoirPressure = static_cast<float>(occupied->MainReservoirPressure * bar_to_mpa);
        state.brakePipePressure = static_cast<float>(occupied->PipePressure * bar_to_mpa);
        state.brakeCylinderPressure = static_cast<float>(occupied->BrakeCylinderPressure * bar_to_mpa);
    }
    state.voltage = highVoltage;
    // A multiple unit's first ammeter shows selector 0, a locomotive's selector 1.
    const bool multiple_unit = controlled != nullptr && (controlled->VehicleTypeBits & train_type::ezt) != 0;
    state.current1 = motorCurrent[multiple_unit ? 0 : 1];
    state.current2 = motorCurrent[2];
    state.current3 = motorCurrent[3];
    return state;
}

TDynamicObject *TDriverCab::TargetVehicle() const {
    if (!FreeFlyModeFlag || vehicle == nullptr) {
        return vehicle;
    }
    // A named variable is needed because the search can write the mode back through its reference.
    int mode = vehicle_centre_near_camera;
    return vehicle_near_camera(mode);
}

TDynamicObject *TDriverCab::vehicle_near_camera(int &mode) const {
    if (vehicle == nullptr) {
        return nullptr;
    }
    // The leading axle's track: axle 1 for a vehicle standing the normal way round.
    TTrack *track = vehicle->Axles[vehicle->Orientation != 0 ? 1 : 0].Track;
    if (track == nullptr) {
        return nullptr;
    }
    const glm::dvec3 camera = Global.view_camera.position;
    // The first search may overwrite mode, so the requested value is kept and restored before
    // searching the other way.
    const int asked = mode;
    // Direction 1 is tried first and its find wins, even when a vehicle the other way is closer.
    TDynamicObject *found = vehicle->FindVehicleNearCamera(track, 1, near_camera_range_m, mode, camera);
    if (found == nullptr) {
        mode = asked;
        found = vehicle->FindVehicleNearCamera(track, -1, near_camera_range_m, mode, camera);
    }
    return found;
}
