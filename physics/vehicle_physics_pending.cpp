#include "physics/vehicle_physics.h"

// Operations that later work on the record builds: each gives its neutral
// result and changes nothing.

bool TVehiclePhysics::DieselEngineStep(double dt) {
    // not yet built
    return false;
}

double TVehiclePhysics::DieselEngineTorque(double injection, double demanded_shaft_revs, double dt) {
    // not yet built
    return 0.0;
}

double TVehiclePhysics::InjectionTarget(int controller_position) const {
    // not yet built
    return 0.0;
}

bool TVehiclePhysics::EngineStartConditions() {
    // not yet built
    return false;
}

bool TVehiclePhysics::AutoGearStep() {
    // not yet built
    return false;
}

bool TVehiclePhysics::ClutchStep(double dt) {
    // not yet built
    return false;
}

bool TVehiclePhysics::SetClutchTarget(double value) {
    // not yet built
    return false;
}

void TVehiclePhysics::FuelPumpStep() {
    // not yet built
}

void TVehiclePhysics::OilPumpStep(double dt) {
    // not yet built
}

void TVehiclePhysics::WaterPumpStep() {
    // not yet built
}

void TVehiclePhysics::WaterHeaterStep() {
    // not yet built
}

bool TVehiclePhysics::EngineHeatStep(double dt) {
    // not yet built
    return false;
}

void TVehiclePhysics::SetAllTemperatures(double value) {
    // not yet built
}

void TVehiclePhysics::BatteryStep(double dt) {
    // not yet built
}

void TVehiclePhysics::MotorBlowersStep(double dt) {
    // not yet built
}
