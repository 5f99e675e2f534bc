#include "cab/driver_cab.h"

#include "foundation/command.h"

// Head lights, markers, presets and the cab's own lights.
// Each handler is not yet built: it changes nothing.

void TDriverCab::OnDashboardLightToggle(TDriverCab &cab, const command_packet &command) {
    // not yet built
}

void TDriverCab::OnEndSignalsToggle(TDriverCab &cab, const command_packet &command) {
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

void TDriverCab::OnTimetableLightToggle(TDriverCab &cab, const command_packet &command) {
    // not yet built
}
