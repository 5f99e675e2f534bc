#include "cab/driver_cab.h"

#include "foundation/command.h"

// Operations that later work on the cab builds: each gives its neutral result
// and changes nothing.

const std::unordered_map<int, TDriverCab::command_handler> TDriverCab::CommandHandlers{
    // not yet built: no command reaches a handler
};

void TCabRecord::Update() {
    // not yet built
}

bool TDriverCab::Update(double dt) {
    // not yet built
    return true;
}

void TDriverCab::SetMasterController(double position) {
    // not yet built
}

void TDriverCab::SetBrakeActingSpeed(TDynamicObject *target, int delay_bits) {
    // not yet built
}

void TDriverCab::SetMotorConnectorsOnSections(bool open) {
    // not yet built
}

void TDriverCab::ApplyLightsPreset() {
    // not yet built
}

void TDriverCab::OnAIDriverDisable(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnAIDriverEnable(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnAlarmChainToggle(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnAlerterAcknowledge(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnBatteryDisable(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnBatteryEnable(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnBatteryToggle(TDriverCab &cab, const command_packet &command) {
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

void TDriverCab::OnCabChangeBackward(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnCabChangeForward(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnCarCouplingDisconnect(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnCarCouplingIncrease(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnCompressorDisable(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnCompressorEnable(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnCompressorToggle(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnCompressorToggleLocal(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnConverterDisable(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnConverterEnable(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnConverterOverloadRelayReset(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnConverterToggle(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnConverterToggleLocal(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnDashboardLightToggle(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnDepartureAnnounce(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnDoorCloseAll(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnDoorCloseLeft(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnDoorCloseRight(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnDoorLockToggle(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnDoorOpenLeft(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnDoorOpenRight(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnDoorToggleLeft(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnDoorToggleRight(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnEPBrakeControlToggle(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnEndSignalsToggle(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnFuelPumpDisable(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnFuelPumpEnable(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnFuelPumpToggle(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnGenericToggle(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnHeadlightDisableLeft(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnHeadlightDisableRight(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnHeadlightDisableUpper(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnHeadlightEnableLeft(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnHeadlightEnableRight(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnHeadlightEnableUpper(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnHeadlightToggleLeft(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnHeadlightToggleRearLeft(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnHeadlightToggleRearRight(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnHeadlightToggleRearUpper(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnHeadlightToggleRight(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnHeadlightToggleUpper(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnHeadlightsDimDisable(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnHeadlightsDimEnable(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnHeadlightsDimToggle(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnHeatingDisable(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnHeatingEnable(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnHeatingToggle(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnHornHighActivate(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnHornLowActivate(TDriverCab &cab, const command_packet &command) {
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

void TDriverCab::OnInstrumentLightDisable(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnInstrumentLightEnable(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnInstrumentLightToggle(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnInteriorLightDimDisable(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnInteriorLightDimEnable(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnInteriorLightDimToggle(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnInteriorLightDisable(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnInteriorLightEnable(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnInteriorLightToggle(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnLightsPresetActivateNext(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnLightsPresetActivatePrevious(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnLineBreakerClose(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnLineBreakerOpen(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnLineBreakerToggle(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnMUBrakingIndicatorToggle(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnMUCurrentIndicatorOtherSourceActivate(TDriverCab &cab, const command_packet &command) {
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

void TDriverCab::OnMotorBlowersDisableAll(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnMotorBlowersDisableFront(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnMotorBlowersDisableRear(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnMotorBlowersEnableFront(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnMotorBlowersEnableRear(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnMotorBlowersToggleFront(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnMotorBlowersToggleRear(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnMotorConnectorsClose(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnMotorConnectorsOpen(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnMotorDisconnect(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnMotorOverloadRelayReset(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnMotorOverloadRelayThresholdSetHigh(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnMotorOverloadRelayThresholdSetLow(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnMotorOverloadRelayThresholdToggle(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnNotchingRelayToggle(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnOilPumpDisable(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnOilPumpEnable(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnOilPumpToggle(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnPantographCompressorActivate(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnPantographCompressorValveToggle(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnPantographLowerAll(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnPantographLowerFront(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnPantographLowerRear(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnPantographRaiseFront(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnPantographRaiseRear(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnPantographToggleFront(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnPantographToggleRear(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnRadioChannelDecrease(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnRadioChannelIncrease(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnRadioStopSend(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnRadioStopTest(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnRadioToggle(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnRedMarkerDisableLeft(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnRedMarkerDisableRight(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnRedMarkerEnableLeft(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnRedMarkerEnableRight(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnRedMarkerToggleLeft(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnRedMarkerToggleRearLeft(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnRedMarkerToggleRearRight(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnRedMarkerToggleRight(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnRedMarkersToggle(TDriverCab &cab, const command_packet &command) {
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

void TDriverCab::OnTimetableLightToggle(TDriverCab &cab, const command_packet &command) {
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

void TDriverCab::OnWaterCircuitsLinkDisable(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnWaterCircuitsLinkEnable(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnWaterCircuitsLinkToggle(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnWaterHeaterBreakerClose(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnWaterHeaterBreakerOpen(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnWaterHeaterBreakerToggle(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnWaterHeaterDisable(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnWaterHeaterEnable(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnWaterHeaterToggle(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnWaterPumpBreakerClose(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnWaterPumpBreakerOpen(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnWaterPumpBreakerToggle(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnWaterPumpDisable(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnWaterPumpEnable(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnWaterPumpToggle(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnWheelspinBrakeActivate(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnWhistleActivate(TDriverCab &cab, const command_packet &command) {
    // not yet built
}
