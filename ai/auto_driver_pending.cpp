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

bool TAutoDriver::ScanTableAdd() {
    // not yet built: no row is added
    return false;
}

bool TAutoDriver::ScanTableHasNoEvent(const basic_event *event) const {
    // not yet built
    return true;
}

void TAutoDriver::ScanTableCheck(double range) {
    // not yet built
}

void TAutoDriver::ScanTableTrace(double range, TDynamicObject *vehicle) {
    // not yet built
}

void TAutoDriver::ScanTableSortStep() {
    // not yet built
}

void TAutoDriver::ScanTableCompact() {
    // not yet built
}

std::string TAutoDriver::ScanTableEntryText(unsigned index) const {
    // not yet built
    return {};
}

int TAutoDriver::TableUpdate(double &speed_target, double &distance, double &next_speed, double &acceleration) {
    // not yet built: nothing to do
    return 0;
}

std::vector<basic_event *> track_driver_events(TTrack *track, double direction) {
    // not yet built
    return {};
}

double event_distance_from_track(TTrack *track, basic_event *event, double direction, double base_distance,
                                 int depth, bool from_far_end) {
    // not yet built
    return base_distance;
}

basic_event *first_command_event(double direction, TTrack *track) {
    // not yet built
    return nullptr;
}
