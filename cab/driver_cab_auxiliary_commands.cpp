#include "cab/driver_cab.h"

#include "foundation/command.h"

// Pumps, heater, water circuits and motor blowers.
// Each handler is not yet built: it changes nothing.

void TDriverCab::OnFuelPumpDisable(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnFuelPumpEnable(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnFuelPumpToggle(TDriverCab &cab, const command_packet &command) {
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

void TDriverCab::OnOilPumpDisable(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnOilPumpEnable(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnOilPumpToggle(TDriverCab &cab, const command_packet &command) {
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
