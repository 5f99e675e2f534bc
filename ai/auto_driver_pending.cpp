#include "ai/auto_driver.h"

// Operations that later work on the driver builds: each gives its neutral
// result and changes nothing.

bool TAutoDriver::HandleCommand(const std::string &text, double value1, double value2, const glm::dvec3 *location,
                                int reason) {
    // not yet built: knows no command
    return false;
}

void TAutoDriver::OfferCommand(const std::string &text, double value1, double value2, const glm::dvec3 &location,
                               int reason) {
    // not yet built
}

void TAutoDriver::TakePendingVehicleCommand() {
    // not yet built
}

void TAutoDriver::DirectionFromCab() {
    // not yet built
}

bool TAutoDriver::ScanConsist(int hint) {
    // not yet built
    return true;
}

void TAutoDriver::PrepareConsist() {
    // not yet built
}

void TAutoDriver::SetUpBrakes() {
    // not yet built
}

void TAutoDriver::SetEndLights(int front_pattern, int rear_pattern) {
    // not yet built
}

void TAutoDriver::SetReverser(bool forward) {
    // not yet built
}

void TAutoDriver::ChangeDirection() {
    // not yet built
}

void TAutoDriver::SetAIControl(bool on) {
    // not yet built
}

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

bool TAutoDriver::ReleaseBrakeStep() {
    // not yet built
    return false;
}

bool TAutoDriver::ApplyBrakeStep() {
    // not yet built
    return false;
}

bool TAutoDriver::ReduceTraction(bool to_zero) {
    // not yet built
    return false;
}

bool TAutoDriver::IncreaseTraction() {
    // not yet built
    return false;
}

bool TAutoDriver::RegulateTraction() {
    // not yet built
    return false;
}

void TAutoDriver::SetSpeedControl(double speed) {
    // not yet built
}

double TAutoDriver::NextStepSpeed(bool main_step) const {
    // not yet built
    return 0.0;
}

bool TAutoDriver::PrepareEngine() {
    // not yet built
    return false;
}

double TAutoDriver::PrepareReverser(int wanted_direction) {
    // not yet built
    return ManoeuvreSpeedLimit;
}

bool TAutoDriver::CoolingControl() {
    // not yet built
    return false;
}

bool TAutoDriver::ReleaseEngine() {
    // not yet built
    return false;
}

void TAutoDriver::OperateDoors(bool open, int sides) {
    // not yet built
}

bool TAutoDriver::AnyDoorOpen() const {
    // not yet built
    return false;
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
