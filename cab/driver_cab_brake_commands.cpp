#include "cab/driver_cab.h"

#include "foundation/command.h"

// Controllers, reverser and brakes.
// Each handler is not yet built: it changes nothing.

void TDriverCab::OnAlarmChainToggle(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnAlerterAcknowledge(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnBrakeActingSpeedDecrease(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnBrakeActingSpeedIncrease(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnBrakeActingSpeedSetCargo(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnBrakeActingSpeedSetPassenger(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnBrakeActingSpeedSetRapid(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnBrakeLoadCompensationDecrease(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnBrakeLoadCompensationIncrease(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnEPBrakeControlToggle(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnIndependentBrakeBailOff(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnIndependentBrakeDecrease(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnIndependentBrakeDecreaseFast(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnIndependentBrakeIncrease(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnIndependentBrakeIncreaseFast(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnIndependentBrakeSet(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnManualBrakeDecrease(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnManualBrakeIncrease(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnMasterControllerDecrease(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnMasterControllerDecreaseFast(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnMasterControllerIncrease(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnMasterControllerIncreaseFast(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnMasterControllerSet(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnReverserBackward(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnReverserDecrease(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnReverserForward(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnReverserForwardHigh(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnReverserIncrease(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnReverserNeutral(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnSandboxActivate(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnSecondControllerDecrease(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnSecondControllerDecreaseFast(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnSecondControllerIncrease(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnSecondControllerIncreaseFast(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnSecondControllerSet(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnTrainBrakeBasePressureDecrease(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnTrainBrakeBasePressureIncrease(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnTrainBrakeBasePressureReset(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnTrainBrakeCharging(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnTrainBrakeDecrease(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnTrainBrakeEmergency(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnTrainBrakeFirstService(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnTrainBrakeFullService(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnTrainBrakeHandleOff(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnTrainBrakeIncrease(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnTrainBrakeOperationModeDecrease(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnTrainBrakeOperationModeIncrease(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnTrainBrakeOperationToggle(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnTrainBrakeRelease(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnTrainBrakeService(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnTrainBrakeSet(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnWheelspinBrakeActivate(TDriverCab &cab, const command_packet &command) {
    // not yet built
}
