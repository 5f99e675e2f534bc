#include "ai/auto_driver.h"

// Operations that later work on the driver builds: each gives its neutral
// result and changes nothing.

void TAutoDriver::Drive(double dt) {
    // not yet built
}

int TAutoDriver::CheckSignalAhead() {
    // not yet built: no signal
    return 0;
}

TTrack *TAutoDriver::LookAheadForCommand(double &distance, double &direction, TTrack *track, basic_event *&event) {
    // not yet built: no track
    return nullptr;
}

bool TAutoDriver::TrackHeldByOther(const TTrack *track) const {
    // not yet built
    return false;
}

double TAutoDriver::BrakingDistanceMultiplier(float target_speed) const {
    // not yet built
    return 1.0;
}

double TAutoDriver::AccelerationCorrection() const {
    // not yet built
    return 1.0;
}

bool TAutoDriver::station_stop_step(int index, scan_update_state &state) {
    // not yet built: every stop point is passed by
    return true;
}

basic_event *first_command_event(double direction, TTrack *track) {
    // not yet built
    return nullptr;
}
