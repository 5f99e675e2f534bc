#include "cab/driver_cab.h"

#include "foundation/command.h"

// Power supply: line breaker, converter, compressor, pantographs, battery, heating, relays.
// Each handler is not yet built: it changes nothing.

void TDriverCab::OnBatteryDisable(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnBatteryEnable(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnBatteryToggle(TDriverCab &cab, const command_packet &command) {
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

void TDriverCab::OnHeatingDisable(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnHeatingEnable(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnHeatingToggle(TDriverCab &cab, const command_packet &command) {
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
