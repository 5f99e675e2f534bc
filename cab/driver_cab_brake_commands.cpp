/*
 * Turns brake, sanding and alerter commands into changes of the vehicle physics and of the cab's
 * controls. A handler first checks the action and the vehicle it needs, then acts on one of three:
 * the occupied vehicle for the train brake handle, the controlled one for sanding, or
 * TargetVehicle for settings such as the manual brake and the acting speed. Named handle positions
 * go through MoveBrakeHandle, while held FV4a movement and the proportional command go straight to
 * the physics. Acting speed changes meet in SetBrakeActingSpeed, which moves the switches only
 * once the physics has accepted. The alerter handler keeps its held flag and timer in the cab
 * between press and release.
 */
#include "cab/cab_command_table.h"
#include "cab/driver_cab.h"

#include "ai/auto_driver.h"
#include "foundation/command.h"
#include "foundation/config.h"
#include "physics/brakes/brake.h"
#include "physics/brakes/driver_handle.h"
#include "physics/vehicle_physics.h"
#include "vehicle/dynamic_object.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

// The train, local and manual brakes, the brake settings, and the safety and
// traction aids (alarm chain, wheelspin brake, sanding, alerter).

namespace {

using g = cab_gauge;

constexpr std::uint32_t play_once = 0;
// Notification mode 2: the change goes to the vehicles coupled for control too.
constexpr int notify_coupled = 2;
constexpr int handle_fv4a = 2;
constexpr int handle_fvel6 = 6;
constexpr int handle_st113 = 12;
constexpr int local_brake_manual = 1;
constexpr int brake_system_ep = 2;
// Positions of TDriverHandle::PositionValue.
constexpr int handle_lowest = 0;
constexpr int handle_highest = 1;
constexpr int handle_off = 4;
constexpr int handle_emergency = 7;
// A handle and feedback device outside the program (parallel port, PoKeys55) holds the handle.
constexpr int feedback_physical_handle = 3;
constexpr double base_pressure_step = 0.01;
// With steps of 0.01 the offset can go about 150 steps down from zero and 200 up.
constexpr double base_pressure_lowest = -1.5;
constexpr double base_pressure_highest = 2.0;
constexpr float full_local_brake = 10.0f;
constexpr int delay_rapid = 4;
// This bit is added to a setting and not used alone by the handlers below: 4 | 8 = 12 is the step
// above 4.
constexpr int delay_above_rapid = 8;
constexpr int cut_out_bit = 0x80;
// Equal in value to cut_out_bit but a bit of a different word: this one belongs to SecurityState,
// the other to the brake's StateBits.
constexpr int alerter_test_bit = 0x80;

bool pressed(const command_packet &command) {
    return command.action == command_action::press;
}

bool released(const command_packet &command) {
    return command.action == command_action::release;
}

bool repeated(const command_packet &command) {
    return command.action == command_action::repeat;
}

// A control moves with its own sounds, or the fallback; an undefined one stays silent.
void move(TCabGauge &control, float value, sound_source *fallback = nullptr) {
    control.UpdateValue(value, control.defined() ? fallback : nullptr);
}

// The command's button; null, after its missing line on a press, when the cab definition lacks it.
TCabGauge *button_or_report(TDriverCab &cab, cab_gauge control, const command_packet &command) {
    TCabGauge &button = cab.gauge(control);
    if (button.defined()) {
        return &button;
    }
    // Only the press reports, so the release that follows does not repeat the message.
    if (pressed(command)) {
        report_missing_control(command.command);
    }
    return nullptr;
}

// A cab with no vehicle, or a vehicle with no driver, counts as not driven by the AI.
bool ai_in_control(const TDriverCab &cab) {
    return cab.vehicle != nullptr && cab.vehicle->Driver != nullptr && cab.vehicle->Driver->AIControlled;
}

// The pointer is borrowed from the vehicle, which keeps ownership. A null vehicle gives null, so
// callers need only one check.
TVehiclePhysics *physics_of(TDynamicObject *vehicle) {
    return vehicle != nullptr ? vehicle->Physics.get() : nullptr;
}

double handle_position(const TVehiclePhysics &occupied, int index) {
    return occupied.TrainHandle != nullptr ? occupied.TrainHandle->PositionValue(index) : 0.0;
}

// Time scaled movement of a held FV4a handle: brakespeed positions per
// second for each position of the handle.
double held_handle_step(const TVehiclePhysics &occupied, const command_packet &command) {
    // With a time_delta of 0.02, a brake_speed of 3 and a BCPN of 6 the step is 0.36 positions.
    // Travel thus follows the time held, not the number of repeats.
    return command.time_delta * Global.brake_speed * occupied.BCPN;
}

double held_local_brake_step(const command_packet &command) {
    // The factor 10 equals full_local_brake, so at a brake_speed of 1 one second of holding adds
    // up to one step of the fast handlers.
    return command.time_delta * Global.brake_speed * 10.0;
}

// An FVel6 handle springs back from its charging position, unless the AI
// drives or a physical handle on a device holds it.
void spring_back(TDriverCab &cab) {
    const TVehiclePhysics &o = *cab.occupied;
    // Only a handle at step -1 returns; one released at another position stays there. Callers run
    // this on release, so the charging position lasts as long as the key is held.
    if (o.BrakeStep == -1 && o.BrakeHandle == handle_fvel6 && !ai_in_control(cab) &&
        Global.feedback_mode < feedback_physical_handle) {
        cab.MoveBrakeHandle(0.0);
    }
}

// Callers pass both changes and the handle type picks one: an FV4a shifts its pressure offset,
// another handle moves by handle_change. The two have opposite signs for the same effect on the
// brakes.
void move_base_pressure(TVehiclePhysics &occupied, double offset_change, double handle_change) {
    if (occupied.BrakeHandle == handle_fv4a) {
        // The clamp stops the offset at its ends: -1.495 lowered by 0.01 becomes -1.5.
        occupied.HandlePressureOffset =
            std::clamp(occupied.HandlePressureOffset + offset_change, base_pressure_lowest, base_pressure_highest);
    } else {
        occupied.ChangeTrainBrakePosition(handle_change);
    }
}

// The one bit of the mode moved up or down a place, kept only when the mask allows it.
void move_operation_mode(TDriverCab &cab, bool up) {
    TVehiclePhysics &o = *cab.occupied;
    const auto mode = static_cast<unsigned>(o.BrakeOpMode);
    const unsigned moved = up ? mode << 1 : mode >> 1;
    // With modes 2 and 4 allowed (mask 6), going up from 2 gives 4, and going up again gives 8,
    // which the mask rejects. Shifting 1 down gives 0, which fails too, so the mode cannot end up
    // without a bit.
    if ((moved & static_cast<unsigned>(o.BrakeOpModes)) == 0) {
        return;
    }
    o.BrakeOpMode = static_cast<int>(moved);
    cab.pneumaticSwitchSound.start(play_once);
    // The switch position is the index of the bit: mode 4 has a bit width of 3 and so gives
    // position 2. The test above rules out zero, which would give -1.
    move(cab.gauge(g::brakeopmode_sw), static_cast<float>(std::bit_width(moved) - 1));
}

bool local_brake_is_manual(const TVehiclePhysics &physics) {
    return physics.LocalBrake == local_brake_manual;
}

// The vehicle a manual brake command turns the wheel of; null when it has none.
TVehiclePhysics *manual_brake_target(const TDriverCab &cab) {
    TVehiclePhysics *target = physics_of(cab.TargetVehicle());
    // Either kind is enough: a local brake worked by hand, or a separate manual brake.
    if (target == nullptr || !(local_brake_is_manual(*target) || target->ManualBrake)) {
        return nullptr;
    }
    return target;
}

// Only these three engine kinds let the bail off command work from the cab; free fly mode does not
// ask.
bool releaser_drive(const TVehiclePhysics &controlled) {
    return controlled.EngineType == engine_kind::ElectricSeriesMotor ||
           controlled.EngineType == engine_kind::ElectricInductionMotor ||
           controlled.EngineType == engine_kind::DieselElectric;
}

void acting_speed_to(TDriverCab &cab, const command_packet &command, int delay_bits) {
    if (pressed(command)) {
        cab.SetBrakeActingSpeed(cab.TargetVehicle(), delay_bits);
    }
}

} // namespace

// The physics has the last word: if it refuses the setting, the switches stay where they are and
// still show the old one.
void TDriverCab::SetBrakeActingSpeed(TDynamicObject *target, int delay_bits) {
    TVehiclePhysics *physics = physics_of(target);
    // No bit is no acting speed: a valve left without one would never brake.
    if (physics == nullptr || delay_bits == 0 || !physics->SetBrakeDelay(delay_bits)) {
        return;
    }
    // The switches below belong to this cab, so changing another vehicle must not move them.
    if (target != vehicle) {
        return;
    }
    const bool rapid = (delay_bits & delay_rapid) != 0;
    // Setting 1 gives position 0 and 2 gives position 1. Rapid is fixed at 2, because subtracting
    // one would turn 4 into 3 and 12 into 11.
    move(gauge(g::brakeprofile_sw), rapid ? 2.0f : static_cast<float>(delay_bits - 1), &switchSound);
    // The two single switches exclude each other for the plain settings: 1 turns on this one, 4
    // turns on the next, and 2 leaves both at zero.
    move(gauge(g::brakeprofileg_sw), delay_bits == 1 ? 1.0f : 0.0f, &switchSound);
    move(gauge(g::brakeprofiler_sw), rapid ? 1.0f : 0.0f, &switchSound);
}

void TDriverCab::OnTrainBrakeIncrease(TDriverCab &cab, const command_packet &command) {
    if (cab.occupied == nullptr) {
        return;
    }
    TVehiclePhysics &o = *cab.occupied;
    if (o.BrakeHandle == handle_fv4a) {
        // An FV4a ignores the press itself and glides while the key is held; other handles jump by
        // brake_step once per press.
        if (repeated(command)) {
            o.ChangeTrainBrakePosition(held_handle_step(o, command));
        }
    } else if (pressed(command)) {
        cab.MoveBrakeHandle(o.TrainBrakeHandle + Global.brake_step);
    }
}

void TDriverCab::OnTrainBrakeDecrease(TDriverCab &cab, const command_packet &command) {
    if (cab.occupied == nullptr) {
        return;
    }
    TVehiclePhysics &o = *cab.occupied;
    // The release is tested before the handle type, since the spring return has to run for a
    // handle that the branches below move only on a press.
    if (released(command)) {
        spring_back(cab);
    } else if (o.BrakeHandle == handle_fv4a) {
        if (repeated(command)) {
            o.ChangeTrainBrakePosition(-held_handle_step(o, command));
        }
    } else if (pressed(command)) {
        cab.MoveBrakeHandle(o.TrainBrakeHandle - Global.brake_step);
    }
}

void TDriverCab::OnTrainBrakeSet(TDriverCab &cab, const command_packet &command) {
    // The finite test is needed because std::clamp lets a NaN through, which would then become the
    // handle position.
    if (cab.occupied == nullptr || !std::isfinite(command.param1)) {
        return;
    }
    TVehiclePhysics &o = *cab.occupied;
    const double lowest = handle_position(o, handle_lowest);
    const double highest = handle_position(o, handle_highest);
    // Maps 0 to 1 onto the handle's own range: with ends at -1 and 6, a param1 of 0.5 gives 2.5.
    // Without a handle both ends are 0 and so is the result.
    o.SetTrainBrakePosition(lowest + (highest - lowest) * std::clamp(command.param1, 0.0, 1.0));
}

void TDriverCab::OnTrainBrakeCharging(TDriverCab &cab, const command_packet &command) {
    if (cab.occupied == nullptr) {
        return;
    }
    if (released(command)) {
        spring_back(cab);
    } else {
        // Sent on the press and again on each repeat, which keeps the handle at -1 while the key
        // is down.
        cab.MoveBrakeHandle(-1.0);
    }
}

void TDriverCab::OnTrainBrakeRelease(TDriverCab &cab, const command_packet &command) {
    if (cab.occupied != nullptr && pressed(command)) {
        cab.MoveBrakeHandle(0.0);
    }
}

void TDriverCab::OnTrainBrakeFirstService(TDriverCab &cab, const command_packet &command) {
    if (cab.occupied != nullptr && pressed(command)) {
        cab.MoveBrakeHandle(1.0);
    }
}

void TDriverCab::OnTrainBrakeService(TDriverCab &cab, const command_packet &command) {
    if (cab.occupied == nullptr || !pressed(command)) {
        return;
    }
    const TVehiclePhysics &o = *cab.occupied;
    // With a BCPN of 6 this is position 3, or 4 on an FV4a.
    cab.MoveBrakeHandle(o.BCPN / 2 + (o.BrakeHandle == handle_fv4a ? 1 : 0));
}

void TDriverCab::OnTrainBrakeFullService(TDriverCab &cab, const command_packet &command) {
    if (cab.occupied != nullptr && pressed(command)) {
        // One position below BCPN, so 5 when BCPN is 6.
        cab.MoveBrakeHandle(cab.occupied->BCPN - 1);
    }
}

void TDriverCab::OnTrainBrakeHandleOff(TDriverCab &cab, const command_packet &command) {
    if (cab.occupied != nullptr && pressed(command)) {
        // The number comes from the handle itself, as it depends on the handle's type, unlike the
        // fixed 0 and 1 used for release and first service.
        cab.MoveBrakeHandle(handle_position(*cab.occupied, handle_off));
    }
}

void TDriverCab::OnTrainBrakeEmergency(TDriverCab &cab, const command_packet &command) {
    if (cab.occupied != nullptr && pressed(command)) {
        cab.MoveBrakeHandle(handle_position(*cab.occupied, handle_emergency));
    }
}

// Both go toward braking: the FV4a's offset lowers the pipe pressure it keeps, another handle moves on.
void TDriverCab::OnTrainBrakeBasePressureIncrease(TDriverCab &cab, const command_packet &command) {
    // A press and each repeat move one step of 0.01. The step is not scaled by time_delta, so the
    // speed while held depends on how often repeats arrive.
    if (cab.occupied != nullptr && !released(command)) {
        move_base_pressure(*cab.occupied, -base_pressure_step, base_pressure_step);
    }
}

void TDriverCab::OnTrainBrakeBasePressureDecrease(TDriverCab &cab, const command_packet &command) {
    if (cab.occupied != nullptr && !released(command)) {
        move_base_pressure(*cab.occupied, base_pressure_step, -base_pressure_step);
    }
}

void TDriverCab::OnTrainBrakeBasePressureReset(TDriverCab &cab, const command_packet &command) {
    if (cab.occupied != nullptr && pressed(command)) {
        // Only the offset is cleared; the position of a handle that was moved instead stays as it
        // is.
        cab.occupied->HandlePressureOffset = 0.0;
    }
}

void TDriverCab::OnTrainBrakeOperationToggle(TDriverCab &cab, const command_packet &command) {
    if (!pressed(command)) {
        return;
    }
    TVehiclePhysics *target = physics_of(cab.TargetVehicle());
    if (target != nullptr && target->Brake != nullptr) {
        // The exclusive or flips this one bit and keeps the other state bits, so a second press
        // restores the earlier state.
        target->Brake->StateBits ^= cut_out_bit;
    }
}

void TDriverCab::OnTrainBrakeOperationModeIncrease(TDriverCab &cab, const command_packet &command) {
    if (cab.occupied != nullptr && pressed(command)) {
        move_operation_mode(cab, true);
    }
}

void TDriverCab::OnTrainBrakeOperationModeDecrease(TDriverCab &cab, const command_packet &command) {
    if (cab.occupied != nullptr && pressed(command)) {
        move_operation_mode(cab, false);
    }
}

void TDriverCab::OnIndependentBrakeIncrease(TDriverCab &cab, const command_packet &command) {
    // Only repeats count, because the step is made from the time held. A manual local brake is
    // refused here and is worked through the manual brake commands.
    if (cab.occupied != nullptr && repeated(command) && !local_brake_is_manual(*cab.occupied)) {
        cab.occupied->IncreaseLocalBrake(static_cast<float>(held_local_brake_step(command)));
    }
}

void TDriverCab::OnIndependentBrakeIncreaseFast(TDriverCab &cab, const command_packet &command) {
    if (cab.occupied != nullptr && !released(command) && !local_brake_is_manual(*cab.occupied)) {
        // One call asks for the full amount, so the press alone is enough and time_delta plays no
        // part.
        cab.occupied->IncreaseLocalBrake(full_local_brake);
    }
}

// A manual local brake still lets go of what another handle put on.
void TDriverCab::OnIndependentBrakeDecrease(TDriverCab &cab, const command_packet &command) {
    if (cab.occupied == nullptr || !repeated(command)) {
        return;
    }
    TVehiclePhysics &o = *cab.occupied;
    // The level test is what lets a manual local brake through, and only while something is still
    // applied.
    if (!local_brake_is_manual(o) || o.LocalBrakeLevel > 0.0) {
        o.DecreaseLocalBrake(static_cast<float>(held_local_brake_step(command)));
    }
}

void TDriverCab::OnIndependentBrakeDecreaseFast(TDriverCab &cab, const command_packet &command) {
    if (cab.occupied == nullptr || released(command)) {
        return;
    }
    TVehiclePhysics &o = *cab.occupied;
    if (!local_brake_is_manual(o) || o.LocalBrakeLevel > 0.0) {
        o.DecreaseLocalBrake(full_local_brake);
    }
}

void TDriverCab::OnIndependentBrakeSet(TDriverCab &cab, const command_packet &command) {
    // As with the train brake, a NaN has to be stopped before the clamp. The level is written
    // directly as a fraction from 0 to 1, whatever the action.
    if (cab.controlled != nullptr && std::isfinite(command.param1)) {
        cab.controlled->LocalBrakeLevel = std::clamp(command.param1, 0.0, 1.0);
    }
}

void TDriverCab::OnIndependentBrakeBailOff(TDriverCab &cab, const command_packet &command) {
    if (repeated(command)) {
        return;
    }
    // A press opens the releaser and a release closes it, so it works for as long as the button is
    // held.
    const int on = pressed(command) ? 1 : 0;
    // In free fly mode the command goes to the target vehicle, with no test of its drive and no
    // cab button to move.
    if (FreeFlyModeFlag) {
        if (TVehiclePhysics *target = physics_of(cab.TargetVehicle())) {
            target->SetBrakeReleaser(on);
        }
        return;
    }
    if (cab.controlled == nullptr || cab.occupied == nullptr) {
        return;
    }
    const TVehiclePhysics &c = *cab.controlled;
    // The vehicle type and engine are read from the controlled vehicle, while the handle and the
    // releaser are those of the occupied one; the two may differ.
    if ((c.VehicleTypeBits & train_type::ezt) != 0 || !releaser_drive(c) || cab.occupied->BCPN < 1) {
        return;
    }
    move(cab.gauge(g::releaser_bt), static_cast<float>(on), on != 0 ? &cab.switchSound : nullptr);
    cab.occupied->SetBrakeReleaser(on);
}

void TDriverCab::OnManualBrakeIncrease(TDriverCab &cab, const command_packet &command) {
    // The press and each repeat turn the wheel by one step, so holding the key keeps turning it.
    if (released(command)) {
        return;
    }
    if (TVehiclePhysics *target = manual_brake_target(cab)) {
        target->IncreaseManualBrake(1);
    }
}

void TDriverCab::OnManualBrakeDecrease(TDriverCab &cab, const command_packet &command) {
    if (released(command)) {
        return;
    }
    if (TVehiclePhysics *target = manual_brake_target(cab)) {
        target->DecreaseManualBrake(1);
    }
}

// R goes on to R+Mg; a lower setting doubles.
void TDriverCab::OnBrakeActingSpeedIncrease(TDriverCab &cab, const command_packet &command) {
    if (!pressed(command)) {
        return;
    }
    TDynamicObject *target = cab.TargetVehicle();
    const TVehiclePhysics *physics = physics_of(target);
    if (physics == nullptr) {
        return;
    }
    // The extra bit is taken off before the step is worked out: 1 becomes 2, 2 becomes 4, and 4
    // becomes 12. A setting of 12 is cut to 4 and comes back as 12, so the top is stable.
    const int d = physics->BrakeDelayMode & ~delay_above_rapid;
    cab.SetBrakeActingSpeed(target, d < delay_rapid ? d * 2 : d | delay_above_rapid);
}

void TDriverCab::OnBrakeActingSpeedDecrease(TDriverCab &cab, const command_packet &command) {
    if (!pressed(command)) {
        return;
    }
    TDynamicObject *target = cab.TargetVehicle();
    const TVehiclePhysics *physics = physics_of(target);
    // Setting 1 is the lowest; halving it would give 0, which is no setting at all.
    if (physics == nullptr || physics->BrakeDelayMode == 1) {
        return;
    }
    const int d = physics->BrakeDelayMode;
    // The way down mirrors the way up: 12 loses its extra bit and becomes 4, then 4 becomes 2 and
    // 2 becomes 1.
    cab.SetBrakeActingSpeed(target, d < delay_above_rapid ? d >> 1 : d & ~delay_above_rapid);
}

void TDriverCab::OnBrakeActingSpeedSetCargo(TDriverCab &cab, const command_packet &command) {
    acting_speed_to(cab, command, 1);
}

void TDriverCab::OnBrakeActingSpeedSetPassenger(TDriverCab &cab, const command_packet &command) {
    acting_speed_to(cab, command, 2);
}

void TDriverCab::OnBrakeActingSpeedSetRapid(TDriverCab &cab, const command_packet &command) {
    acting_speed_to(cab, command, delay_rapid);
}

void TDriverCab::OnBrakeLoadCompensationIncrease(TDriverCab &cab, const command_packet &command) {
    // The load stage can be changed only in free fly mode, unlike the acting speed, which can also
    // be set from inside the cab.
    if (!pressed(command) || !FreeFlyModeFlag) {
        return;
    }
    if (TVehiclePhysics *target = physics_of(cab.TargetVehicle())) {
        target->IncreaseBrakeLoadStage();
    }
}

void TDriverCab::OnBrakeLoadCompensationDecrease(TDriverCab &cab, const command_packet &command) {
    if (!pressed(command) || !FreeFlyModeFlag) {
        return;
    }
    if (TVehiclePhysics *target = physics_of(cab.TargetVehicle())) {
        target->DecreaseBrakeLoadStage();
    }
}

void TDriverCab::OnEPBrakeControlToggle(TDriverCab &cab, const command_packet &command) {
    if (cab.occupied == nullptr || !pressed(command)) {
        return;
    }
    // The sound depends on the setter's result, so a refused change stays silent.
    if (cab.occupied->SetEPBrakeControl(!cab.occupied->EPBrakeControl)) {
        cab.pneumaticSwitchSound.start(play_once);
    }
}

void TDriverCab::OnAlarmChainToggle(TDriverCab &cab, const command_packet &command) {
    if (cab.occupied == nullptr || !pressed(command)) {
        return;
    }
    TVehiclePhysics &o = *cab.occupied;
    o.SetAlarmChain(o.AlarmChain == 0);
    // The state is read back after the setter, so the control shows what the physics holds and not
    // what was asked for.
    move(cab.gauge(g::alarmchain), o.AlarmChain != 0 ? 1.0f : 0.0f);
}

void TDriverCab::OnWheelspinBrakeActivate(TDriverCab &cab, const command_packet &command) {
    if (cab.occupied == nullptr || repeated(command)) {
        return;
    }
    // Without the button in the cab definition the command has no effect on the brake either.
    TCabGauge *button = button_or_report(cab, g::antislip_bt, command);
    if (button == nullptr) {
        return;
    }
    TVehiclePhysics &o = *cab.occupied;
    const bool on = pressed(command);
    // With another brake system only the button moves here, and the EP brake is left alone.
    if (o.BrakeSystem != brake_system_ep) {
        move(*button, on ? 1.0f : 0.0f, on ? &cab.switchSound : nullptr);
        return;
    }
    move(*button, on ? 1.0f : 0.0f, on ? &cab.pneumaticSwitchSound : nullptr);
    // The release clears the EP brake without repeating the conditions of the press. If EP control
    // were switched off while the button was held, a conditional release would leave the brake
    // applied.
    if (!on) {
        o.SetEPBrake(0);
    } else if (o.BrakeHandle == handle_st113 && cab.controlled != nullptr && cab.controlled->EPBrakeControl) {
        o.SetEPBrake(1);
    }
}

void TDriverCab::OnSandboxActivate(TDriverCab &cab, const command_packet &command) {
    if (cab.controlled == nullptr || repeated(command)) {
        return;
    }
    TCabGauge *button = button_or_report(cab, g::sand_bt, command);
    if (button == nullptr) {
        return;
    }
    const bool on = pressed(command);
    move(*button, on ? 1.0f : 0.0f, on ? &cab.switchSound : nullptr);
    // The release sends false, so sanding lasts as long as the button is held, on the coupled
    // vehicles too.
    cab.controlled->SetSanding(on, notify_coupled);
}

// However long the button is held, the alerter is acknowledged once; holding
// it for a second sets the test bit (the cab update's), which the release clears.
void TDriverCab::OnAlerterAcknowledge(TDriverCab &cab, const command_packet &command) {
    if (cab.occupied == nullptr || repeated(command)) {
        return;
    }
    TVehiclePhysics &o = *cab.occupied;
    TCabGauge &button = cab.gauge(g::security_reset_bt);
    if (pressed(command)) {
        move(button, 1.0f, &cab.switchSound);
        // The flag makes a second press without a release between them harmless: the button moves,
        // but the alerter is not acknowledged again.
        if (!cab.alerterResetHeld) {
            cab.alerterResetHeld = true;
            o.AcknowledgeAlerter();
        }
        return;
    }
    move(button, 0.0f);
    // Zeroed on each release so that the next hold is timed from the start and short presses do
    // not add up.
    cab.alerterResetTimer = 0.0f;
    // The emergency flag and the radio stop timer are cleared only when the hold was long enough
    // to set the test bit. After a short press they keep their values.
    if ((o.SecurityState & alerter_test_bit) != 0) {
        o.SecurityState &= ~alerter_test_bit;
        o.SecurityEmergency = false;
        o.RadioStopTimer = 0.0;
    }
    // Arms the next press to acknowledge again.
    cab.alerterResetHeld = false;
}
