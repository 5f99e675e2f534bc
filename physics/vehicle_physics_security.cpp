/*
 * Supervises the driver by one time step through vigilance, cab signal and radio stop. Vigilance
 * and cab signal each climb a ladder of SecurityState bits from cycle to warning to emergency
 * brake, with a timer for each rung. Here bits are only added and timers only grow, so an
 * acknowledgement has to clear them elsewhere.
 */
#include "physics/vehicle_physics.h"

// SecurityState bits: 1 armed, 2 vigilance cycle, 4 cab-signal cycle, 8 and 16
// their warnings, 32 and 64 their emergency brakes, 128 radio stop. The brake
// step vents the pipe while 32 or 64 is set.
namespace {

constexpr int vigilance_cycle = 2, cab_signal = 4, vigilance_warning = 8, cab_signal_warning = 16,
              vigilance_emergency = 32, cab_signal_emergency = 64, radio_stop = 128;

// A delay below 0 is not fitted and never runs out.
bool elapsed(double timer, double delay) { return delay >= 0.0 && timer > delay; }

// A limit below 0 is none.
bool above(double speed_kmh, int limit_kmh) { return limit_kmh >= 0 && speed_kmh > limit_kmh; }

} // namespace

void TVehiclePhysics::SecurityStep(double dt) {
    if (!EmergencyBrakeEnabled)
        SetEmergencyBrake(false);
    // Without the battery the emergency brake is let go and the timers stand still.
    if (!BatteryOn) {
        SetEmergencyBrake(false);
        return;
    }
    if (AwareSystem <= 0 || SecurityState <= 0)
        return;

    // A positive AwareMinSpeed lets speed decide; otherwise a reverser out of neutral is enough.
    // Leaving this condition freezes the timers rather than resetting them.
    const bool watching = AwareMinSpeed > 0.0 ? SpeedKmh >= AwareMinSpeed : ReverserPosition != 0;
    if (watching) {
        SecurityTimer += dt;
        if ((AwareSystem & 1) != 0) {
            if ((SecurityState & vigilance_cycle) != 0)
                VigilanceTimer += dt;
            if ((SecurityState & vigilance_warning) != 0)
                VigilanceWarningTimer += dt;
            // The nested tests add at most one vigilance bit per call, so a warning's timer starts
            // counting on the next call.
            if (elapsed(SecurityTimer, AwareDelay)) {
                if ((SecurityState & vigilance_cycle) == 0)
                    SecurityState |= vigilance_cycle;
                else if (elapsed(VigilanceTimer, SoundSignalDelay)) {
                    if ((SecurityState & vigilance_warning) == 0)
                        SecurityState |= vigilance_warning;
                    else if (elapsed(VigilanceWarningTimer, EmergencyBrakeDelay))
                        SecurityState |= vigilance_emergency;
                }
            }
        }
        if ((AwareSystem & 2) != 0) {
            if ((SecurityState & cab_signal) != 0)
                CabSignalTimer += dt;
            if ((SecurityState & cab_signal_warning) != 0)
                CabSignalWarningTimer += dt;
            if ((SecurityState & cab_signal) != 0) {
                // Above the first limit the brake bit comes at once, without a warning; the second
                // limit merely brings the warning forward.
                if (above(SpeedKmh, CabSignalSpeed[0]))
                    SecurityState |= cab_signal_emergency;
                else if (elapsed(CabSignalTimer, SoundSignalDelay) || above(SpeedKmh, CabSignalSpeed[1])) {
                    if ((SecurityState & cab_signal_warning) == 0)
                        SecurityState |= cab_signal_warning;
                    else if (elapsed(CabSignalWarningTimer, EmergencyBrakeDelay))
                        SecurityState |= cab_signal_emergency;
                }
            }
        }
    }

    // This stands outside the watching condition, so the radio stop also counts at standstill.
    if ((SecurityState & radio_stop) != 0) {
        RadioStopTimer += dt;
        if ((AwareSystem & 1) != 0 && elapsed(RadioStopTimer, EmergencyBrakeDelay))
            SecurityEmergency = true;
    }
}
