#include "cab/driver_cab.h"

#include "foundation/command.h"

// Doors, horns, radio, the AI driver, cab change and coupling.
// Each handler is not yet built: it changes nothing.

void TDriverCab::OnAIDriverDisable(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnAIDriverEnable(TDriverCab &cab, const command_packet &command) {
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

void TDriverCab::OnHornHighActivate(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnHornLowActivate(TDriverCab &cab, const command_packet &command) {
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

void TDriverCab::OnWhistleActivate(TDriverCab &cab, const command_packet &command) {
    // not yet built
}
