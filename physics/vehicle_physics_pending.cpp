#include "physics/vehicle_physics.h"

// Operations that later work on the record builds: each gives its neutral
// result and changes nothing.

bool TVehiclePhysics::MainControllerUp(int count) {
    // not yet built
    return false;
}

bool TVehiclePhysics::MainControllerDown(int count) {
    // not yet built
    return false;
}

bool TVehiclePhysics::SecondControllerUp(int count) {
    // not yet built
    return false;
}

bool TVehiclePhysics::SecondControllerDown(int count) {
    // not yet built
    return false;
}

bool TVehiclePhysics::StepReverserForward() {
    // not yet built
    return false;
}

bool TVehiclePhysics::StepReverserBackward() {
    // not yet built
    return false;
}

bool TVehiclePhysics::SetCurrentThresholdHigh(bool high) {
    // not yet built
    return false;
}

bool TVehiclePhysics::SetOverloadThresholdHigh(bool high) {
    // not yet built
    return false;
}

bool TVehiclePhysics::SetStartCurrentHigh(bool high) {
    // not yet built
    return false;
}

bool TVehiclePhysics::SetMainSwitch(bool on, int notify) {
    // not yet built
    return false;
}

bool TVehiclePhysics::SetBattery(bool on) {
    // not yet built
    return false;
}

bool TVehiclePhysics::ResetOverloadRelay() {
    // not yet built
    return false;
}

bool TVehiclePhysics::DisconnectDamagedMotors() {
    // not yet built
    return false;
}

bool TVehiclePhysics::OverloadRelayTripped() const {
    // not yet built
    return false;
}

bool TVehiclePhysics::ResistorsEngaged() const {
    // not yet built
    return false;
}

bool TVehiclePhysics::SetConverter(bool on, int notify) {
    // not yet built
    return false;
}

bool TVehiclePhysics::SetCompressor(bool on, int notify) {
    // not yet built
    return false;
}

bool TVehiclePhysics::SetMotorBlowers(bool on, int side, int notify) {
    // not yet built
    return false;
}

bool TVehiclePhysics::SetMotorBlowersOffSwitch(bool on, int side, int notify) {
    // not yet built
    return false;
}

bool TVehiclePhysics::SetFrontPantograph(bool raise, int notify) {
    // not yet built
    return false;
}

bool TVehiclePhysics::SetRearPantograph(bool raise, int notify) {
    // not yet built
    return false;
}

bool TVehiclePhysics::SetLeftDoors(bool open, int notify) {
    // not yet built
    return false;
}

bool TVehiclePhysics::SetRightDoors(bool open, int notify) {
    // not yet built
    return false;
}

bool TVehiclePhysics::DoorsSpeedLocked() const {
    // not yet built
    return false;
}

void TVehiclePhysics::SetTrainBrakePosition(double position) {
    // not yet built
}

bool TVehiclePhysics::ChangeTrainBrakePosition(double delta) {
    // not yet built
    return false;
}

bool TVehiclePhysics::DecreaseTrainBrakeByStep() {
    // not yet built
    return false;
}

bool TVehiclePhysics::IncreaseLocalBrake(float step) {
    // not yet built
    return false;
}

bool TVehiclePhysics::DecreaseLocalBrake(float step) {
    // not yet built
    return false;
}

bool TVehiclePhysics::IncreaseManualBrake(int steps) {
    // not yet built
    return false;
}

bool TVehiclePhysics::DecreaseManualBrake(int steps) {
    // not yet built
    return false;
}

bool TVehiclePhysics::SetEmergencyBrake(bool on) {
    // not yet built
    return false;
}

bool TVehiclePhysics::SetEPBrake(int level) {
    // not yet built
    return false;
}

bool TVehiclePhysics::SetEPBrakeControl(bool on) {
    // not yet built
    return false;
}

bool TVehiclePhysics::SetAlarmChain(bool on) {
    // not yet built
    return false;
}

bool TVehiclePhysics::SetBrakeDelay(int mode_bits) {
    // not yet built
    return false;
}

bool TVehiclePhysics::SetBrakeReleaser(int on) {
    // not yet built
    return false;
}

bool TVehiclePhysics::EngageAntiSlipBrake() {
    // not yet built
    return false;
}

bool TVehiclePhysics::AntiSlipBrakeRequest() {
    // not yet built
    return false;
}

bool TVehiclePhysics::SetAutoRelay(bool on) {
    // not yet built
    return false;
}

bool TVehiclePhysics::SetDynamicBrakeSwitch(bool on) {
    // not yet built
    return false;
}

bool TVehiclePhysics::ActivateCab() {
    // not yet built
    return false;
}

bool TVehiclePhysics::DeactivateCab() {
    // not yet built
    return false;
}

bool TVehiclePhysics::ChangeOccupiedCab(int delta) {
    // not yet built
    return false;
}

bool TVehiclePhysics::SetDepartureSignal(bool on, int notify) {
    // not yet built
    return false;
}

bool TVehiclePhysics::AcknowledgeAlerter() {
    // not yet built
    return false;
}

bool TVehiclePhysics::SetSanding(bool on, int notify) {
    // not yet built
    return false;
}

bool TVehiclePhysics::WheelsDrivenPush(int effort) {
    // not yet built
    return false;
}

bool TVehiclePhysics::SendToCoupled(const std::string &name, double value1, double value2, int mask) {
    // not yet built
    return false;
}

bool TVehiclePhysics::SetPendingCommand(const std::string &name, double value1, double value2, int mask) {
    // not yet built
    return false;
}

bool TVehiclePhysics::ExecutePendingCommand() {
    // not yet built
    return false;
}

bool TVehiclePhysics::ExecuteCommand(const std::string &name, double value1, double value2, int mask) {
    // not yet built
    return false;
}

bool TVehiclePhysics::SetLoad(const std::string &name, float amount) {
    // not yet built
    return false;
}

bool TVehiclePhysics::LoadStep(float rate, const std::string &name) {
    // not yet built
    return false;
}

std::string TVehiclePhysics::DamageText(const std::string &qualifier) const {
    // not yet built
    return {};
}

bool TVehiclePhysics::SetFuelPump(bool on, int notify) {
    // not yet built
    return false;
}

bool TVehiclePhysics::SetFuelPumpOffSwitch(bool on, int notify) {
    // not yet built
    return false;
}

bool TVehiclePhysics::SetOilPump(bool on, int notify) {
    // not yet built
    return false;
}

bool TVehiclePhysics::SetOilPumpOffSwitch(bool on, int notify) {
    // not yet built
    return false;
}

bool TVehiclePhysics::SetWaterPump(bool on, int notify) {
    // not yet built
    return false;
}

bool TVehiclePhysics::SetWaterPumpOffSwitch(bool on, int notify) {
    // not yet built
    return false;
}

bool TVehiclePhysics::SetWaterPumpBreaker(bool on, int notify) {
    // not yet built
    return false;
}

bool TVehiclePhysics::SetWaterHeater(bool on, int notify) {
    // not yet built
    return false;
}

bool TVehiclePhysics::SetWaterHeaterBreaker(bool on, int notify) {
    // not yet built
    return false;
}

bool TVehiclePhysics::SetWaterCircuitsLink(bool on, int notify) {
    // not yet built
    return false;
}

bool TVehiclePhysics::IncreaseBrakeStep() {
    // not yet built
    return false;
}

bool TVehiclePhysics::DecreaseBrakeStep() {
    // not yet built
    return false;
}

void TVehiclePhysics::ResetAlerterCycle() {
    // not yet built
}

double TVehiclePhysics::TractionStep(double dt) {
    // not yet built
    return 0.0;
}

bool TVehiclePhysics::AccelerationRelayStep() {
    // not yet built
    return false;
}

bool TVehiclePhysics::TractionCircuitCondition() const {
    // not yet built
    return false;
}

double TVehiclePhysics::SeriesMotorCurrent(double motor_revs, double supply_voltage) {
    // not yet built
    return 0.0;
}

double TVehiclePhysics::SeriesMotorTorque(double current) const {
    // not yet built
    return 0.0;
}

double TVehiclePhysics::MotorTorqueAtCurrent(double armature_current, double field_current, int row) const {
    // not yet built
    return 0.0;
}

void TVehiclePhysics::TripOverloadRelay() {
    // not yet built
}

double TVehiclePhysics::CouplerSupplyVoltage() const {
    // not yet built
    return 0.0;
}

double TVehiclePhysics::CurrentReadout(int selector) const {
    // not yet built
    return 0.0;
}

double TVehiclePhysics::EngineSpeedReadout(int selector) const {
    // not yet built
    return 0.0;
}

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
