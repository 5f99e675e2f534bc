/*
 * Checks the cab's brake, alerter, sanding and related commands, mostly as tables of command_row.
 * A row names a rig, a command with its action, an optional preparation and the expected values;
 * CabCommandTest::run carries it out, and small reader functions turn the resulting rig_state into
 * numbers to compare. The three tables feed one parameterised test, so a new case is normally just
 * a new row. The last test leaves the tables and sends the alerter command through the dispatcher
 * over many frames, because the effect of holding the key builds up with time.
 */
#include "tests/cab/cab_command_support.h"
#include "tests/cab/cab_frame_loop.h"

#include "physics/brakes/brake.h"

#include <gtest/gtest.h>

#include <limits>

namespace vk38::test {
namespace {

using namespace command_rows;

// The readers share one signature, rig_state in and double out, so that expected_value can store a
// pointer to them. Positions, steps, bit masks and flags can then stand side by side in one list.
double handle(const rig_state &s) {
    return s.o.TrainBrakeHandle;
}
// The whole step that belongs to a handle position. The fractional rows show the rounding: a
// handle at 0.9 gives step 0 and one at 1.1 gives step 1.
double brake_step(const rig_state &s) {
    return s.o.BrakeStep;
}
// On the FV4a the base pressure commands change this offset and leave the handle alone. On the
// M394 they move the handle itself, from 1.0 to 1.01, and the offset stays 0.
double base_offset(const rig_state &s) {
    return s.o.HandlePressureOffset;
}
double local_brake(const rig_state &s) {
    return s.o.LocalBrakeLevel;
}
// Paired with local_brake to tell which car of a unit a command reached: after a set to 0.6 this
// one reads 0.6 and the other 0.0.
double controlled_local_brake(const rig_state &s) {
    return s.c.LocalBrakeLevel;
}
double manual_brake(const rig_state &s) {
    return s.o.ManualBrakeStep;
}
// The wagon readers serve the rows with the free camera, where a command should reach the vehicle
// beside the camera and leave the occupied one as it was.
double wagon_manual_brake(const rig_state &s) {
    return s.wagon->Physics->ManualBrakeStep;
}
// A bit mask rather than a counter: in these rows cargo is 1, passenger 2 and rapid 4, and the
// step above rapid keeps the rapid bit and adds 8, which gives 12.
double delay_bits(const rig_state &s) {
    return s.o.BrakeDelayMode;
}
double wagon_delay_bits(const rig_state &s) {
    return s.wagon->Physics->BrakeDelayMode;
}
double wagon_load_stage(const rig_state &s) {
    return s.wagon->Physics->BrakeLoadStage;
}
// Gives 1.0 as soon as one of the requested bits is set, so a mask of several bits would not prove
// that all of them are. The callers pass a single named state. Brake is dereferenced unchecked, so
// the vehicle must have a valve.
double brake_bits(const TVehiclePhysics &p, int bits) {
    return (p.Brake->StateBits & bits) != 0 ? 1.0 : 0.0;
}
double releaser(const rig_state &s) {
    return brake_bits(s.o, brake_state_releaser);
}
double wagon_releaser(const rig_state &s) {
    return brake_bits(*s.wagon->Physics, brake_state_releaser);
}
// Reads through s.c, unlike the releaser and cut-out readers, which go through s.o. A new row has
// to pick the reader for the vehicle its command acts on.
double anti_slip(const rig_state &s) {
    return brake_bits(s.c, brake_state_antislip);
}
double cut_out(const rig_state &s) {
    return brake_bits(s.o, brake_state_cut_out);
}
// Holds one bit of the BrakeOpModes mask. The switch shows the number of that bit: mode 1 is
// position 0, mode 2 is position 1 and mode 8 is position 3.
double operation_mode(const rig_state &s) {
    return s.o.BrakeOpMode;
}
double sanding(const rig_state &s) {
    return s.c.SandingOn ? 1.0 : 0.0;
}
double ep_control(const rig_state &s) {
    return s.o.EPBrakeControl ? 1.0 : 0.0;
}
double alarm_chain(const rig_state &s) {
    return s.o.AlarmChain;
}
// The whole mask is compared, so a row also proves that the other bits survive: an acknowledgement
// turns 3 into 1, clearing bit 2 and keeping bit 1.
double security(const rig_state &s) {
    return s.o.SecurityState;
}
// The cab's own memory that the key is down, separate from the position of the button's gauge.
double reset_held(const rig_state &s) {
    return s.cab.alerterResetHeld ? 1.0 : 0.0;
}

// Builds the expectation that most of the train brake rows need, so that a row has to give just
// the number.
const expected_value handle_is(double v) {
    return {"handle", handle, v};
}
const expected_value delay_is(double v) {
    return {"delay bits", delay_bits, v};
}

// Goes through the setter and not the field, so that the step belonging to the position is brought
// along; charging() below depends on that.
void handle_at(rig_state &s, double position) {
    s.o.SetTrainBrakePosition(position);
}
// Start for the rows about the spring-back. The step is asserted because a handle that never
// reached charging would make "returns to 0" pass without any spring. ASSERT leaves this helper
// alone, not the whole row, but the row still counts as failed.
void charging(rig_state &s) {
    handle_at(s, -1.0);
    ASSERT_EQ(s.o.BrakeStep, -1);
}
void bcpn_5(rig_state &s) {
    // The service position depends on this number: with 5 the FV4a goes to position 3 and the M394
    // to 2, while the FV4a row that doesn't call this expects 4.
    s.o.BCPN = 5;
}
// The free camera beside the demo's wagon.
void at_wagon(rig_state &s) {
    // Both lines are needed. The flag switches to the free camera, and placing the camera exactly
    // at the wagon makes that the vehicle found beside it. Both are globals and not part of the
    // rig.
    FreeFlyModeFlag = true;
    Global.view_camera.position = s.wagon->Position;
}
// The demo's valve offers every delay, from rapid on.
void all_delays_at(rig_state &s, int bits) {
    // 15 is 1, 2, 4 and 8 together. It has to be written before the next line, since the valve
    // refuses a delay outside its mask; the row for a refused rapid setting shows that with the
    // mask left as it was.
    s.o.Brake->AllowedDelays = 15;
    ASSERT_TRUE(s.o.SetBrakeDelay(bits));
}
void delay_at(rig_state &s, int bits) {
    // Asks for a change just where there is one, so that the assertion doesn't hang on what the
    // setter answers for a delay already in force.
    if (s.o.BrakeDelayMode != bits) {
        ASSERT_TRUE(s.o.SetBrakeDelay(bits));
    }
}
void profile_switches(rig_state &s) {
    // All three are borrowed together because the delay decides which one moves: 1 puts
    // brakeprofileg_sw at 1, 2 puts brakeprofile_sw at 1, 4 puts brakeprofiler_sw at 1, and 12
    // puts brakeprofile_sw at 2.
    for (g control : {g::brakeprofile_sw, g::brakeprofileg_sw, g::brakeprofiler_sw}) {
        borrow(s, control);
    }
}

const std::vector<command_row> train_brake_rows = {
    {.name = "IncreasePressLeavesTheFV4aHandle",
     .vehicle = rig::demo,
     .command = c::trainbrakeincrease,
     .action = press,
     .before = [](rig_state &s) { handle_at(s, 0.0); },
     .after = {handle_is(0.0)},
     .control = {{g::brakectrl, 0.0f}}},
    {.name = "IncreaseRepeatMovesTheFV4aHandleByTheTimeStep",
     .vehicle = rig::demo,
     .command = c::trainbrakeincrease,
     .action = repeat,
     .before = [](rig_state &s) { handle_at(s, 0.0); },
     .after = {handle_is(0.05 * 3.0 * 6), {"brake step", brake_step, 0.0}},
     .control = {{g::brakectrl, 0.9f}},
     .dt = 0.05},
    {.name = "DecreaseRepeatMovesTheFV4aHandleBack",
     .vehicle = rig::demo,
     .command = c::trainbrakedecrease,
     .action = repeat,
     .before = [](rig_state &s) { handle_at(s, 2.0); },
     .after = {handle_is(2.0 - 0.05 * 3.0 * 6), {"brake step", brake_step, 1.0}},
     .control = {{g::brakectrl, 1.1f}},
     .dt = 0.05},
    {.name = "IncreasePressStepsAnotherHandle",
     .vehicle = rig::m394,
     .command = c::trainbrakeincrease,
     .action = press,
     .before = [](rig_state &s) { handle_at(s, 0.0); },
     .after = {handle_is(1.0), {"brake step", brake_step, 1.0}},
     .control = {{g::brakectrl, 1.0f}}},
    {.name = "IncreaseRepeatLeavesAnotherHandle",
     .vehicle = rig::m394,
     .command = c::trainbrakeincrease,
     .action = repeat,
     .before = [](rig_state &s) { handle_at(s, 0.0); },
     .after = {handle_is(0.0)},
     .dt = 0.05},
    {.name = "DecreasePressStepsAnotherHandleBack",
     .vehicle = rig::m394,
     .command = c::trainbrakedecrease,
     .action = press,
     .before = [](rig_state &s) { handle_at(s, 2.0); },
     .after = {handle_is(1.0)},
     .control = {{g::brakectrl, 1.0f}}},
    {.name = "DecreasePressTakesTheFVel6HandleToCharging",
     .vehicle = rig::fvel6,
     .command = c::trainbrakedecrease,
     .action = press,
     .before = [](rig_state &s) { handle_at(s, 0.0); },
     .after = {handle_is(-1.0), {"brake step", brake_step, -1.0}},
     .control = {{g::brakectrl, -1.0f}}},
    {.name = "DecreaseReleaseSpringsTheFVel6HandleBack",
     .vehicle = rig::fvel6,
     .command = c::trainbrakedecrease,
     .action = release,
     .before = charging,
     .after = {handle_is(0.0), {"brake step", brake_step, 0.0}},
     .control = {{g::brakectrl, 0.0f}}},
    {.name = "ChargingReleaseSpringsTheFVel6HandleBack",
     .vehicle = rig::fvel6,
     .command = c::trainbrakecharging,
     .action = release,
     .before = charging,
     .after = {handle_is(0.0)},
     .control = {{g::brakectrl, 0.0f}}},
    {.name = "DecreaseReleaseKeepsTheFVel6HandleUnderTheAI",
     .vehicle = rig::fvel6,
     .command = c::trainbrakedecrease,
     .action = release,
     .before = [](rig_state &s) { charging(s); s.vehicle.Driver->AIControlled = true; },
     .after = {handle_is(-1.0)},
     .control = {{g::brakectrl, -1.0f}}},
    {.name = "DecreaseReleaseKeepsTheFVel6HandleOnAParallelPortDesk",
     .vehicle = rig::fvel6,
     .command = c::trainbrakedecrease,
     .action = release,
     .before = [](rig_state &s) { charging(s); Global.feedback_mode = 3; },
     .after = {handle_is(-1.0)}},
    {.name = "ChargingReleaseKeepsTheFVel6HandleOnAPoKeysDesk",
     .vehicle = rig::fvel6,
     .command = c::trainbrakecharging,
     .action = release,
     .before = [](rig_state &s) { charging(s); Global.feedback_mode = 4; },
     .after = {handle_is(-1.0)}},
    {.name = "DecreaseReleaseLeavesTheFVel6HandleOutOfCharging",
     .vehicle = rig::fvel6,
     .command = c::trainbrakedecrease,
     .action = release,
     .before = [](rig_state &s) { handle_at(s, 2.0); },
     .after = {handle_is(2.0)}},
    {.name = "DecreaseReleaseLeavesAnotherHandleInCharging",
     .vehicle = rig::m394,
     .command = c::trainbrakedecrease,
     .action = release,
     .before = charging,
     .after = {handle_is(-1.0)}},
    {.name = "SetTakesAFractionOfTheHandlesRange",
     .vehicle = rig::demo,
     .command = c::trainbrakeset,
     .action = press,
     .param = 0.5,
     .before = [](rig_state &s) { handle_at(s, 0.0); },
     .after = {handle_is(2.0)},
     .control = {{g::brakectrl, 2.0f}}},
    {.name = "SetActsOnReleaseAndClampsTheFraction",
     .vehicle = rig::demo,
     .command = c::trainbrakeset,
     .action = release,
     .param = 1.7,
     .after = {handle_is(6.0)}},
    {.name = "SetBelowZeroGivesTheLowestPosition",
     .vehicle = rig::demo,
     .command = c::trainbrakeset,
     .action = repeat,
     .param = -0.3,
     .before = [](rig_state &s) { handle_at(s, 0.0); },
     .after = {handle_is(-2.0)}},
    {.name = "SetNotANumberDoesNothing",
     .vehicle = rig::demo,
     .command = c::trainbrakeset,
     .action = press,
     .param = std::numeric_limits<double>::quiet_NaN(),
     .before = [](rig_state &s) { handle_at(s, 1.0); },
     .after = {handle_is(1.0)}},
    {.name = "SetOnAnotherHandleUsesItsRange",
     .vehicle = rig::m394,
     .command = c::trainbrakeset,
     .action = press,
     .param = 0.5,
     .after = {handle_is(2.0)}},
    {.name = "ChargingPress",
     .vehicle = rig::demo,
     .command = c::trainbrakecharging,
     .action = press,
     .before = [](rig_state &s) { handle_at(s, 0.0); },
     .after = {handle_is(-1.0)},
     .control = {{g::brakectrl, -1.0f}}},
    {.name = "ChargingRepeat",
     .vehicle = rig::demo,
     .command = c::trainbrakecharging,
     .action = repeat,
     .before = [](rig_state &s) { handle_at(s, 2.0); },
     .after = {handle_is(-1.0)}},
    {.name = "ReleasePosition",
     .vehicle = rig::demo,
     .command = c::trainbrakerelease,
     .action = press,
     .before = [](rig_state &s) { handle_at(s, 3.0); },
     .after = {handle_is(0.0)},
     .control = {{g::brakectrl, 0.0f}}},
    {.name = "ReleasePositionIgnoresRepeat",
     .vehicle = rig::demo,
     .command = c::trainbrakerelease,
     .action = repeat,
     .before = [](rig_state &s) { handle_at(s, 3.0); },
     .after = {handle_is(3.0)}},
    {.name = "FirstService",
     .vehicle = rig::demo,
     .command = c::trainbrakefirstservice,
     .action = press,
     .before = [](rig_state &s) { handle_at(s, 0.0); },
     .after = {handle_is(1.0)}},
    {.name = "ServiceOnFV4aWithFivePositions",
     .vehicle = rig::demo,
     .command = c::trainbrakeservice,
     .action = press,
     .before = [](rig_state &s) { bcpn_5(s); handle_at(s, 0.0); },
     .after = {handle_is(3.0)},
     .control = {{g::brakectrl, 3.0f}}},
    {.name = "ServiceOnAnotherHandleWithFivePositions",
     .vehicle = rig::m394,
     .command = c::trainbrakeservice,
     .action = press,
     .before = [](rig_state &s) { bcpn_5(s); handle_at(s, 0.0); },
     .after = {handle_is(2.0)},
     .control = {{g::brakectrl, 2.0f}}},
    {.name = "ServiceOnFV4aWithSixPositions",
     .vehicle = rig::demo,
     .command = c::trainbrakeservice,
     .action = press,
     .after = {handle_is(4.0)}},
    {.name = "FullService",
     .vehicle = rig::demo,
     .command = c::trainbrakefullservice,
     .action = press,
     .before = [](rig_state &s) { handle_at(s, 0.0); },
     .after = {handle_is(5.0)}},
    {.name = "HandleOffOnFV4a",
     .vehicle = rig::demo,
     .command = c::trainbrakehandleoff,
     .action = press,
     .before = [](rig_state &s) { handle_at(s, 0.0); },
     .after = {handle_is(-2.0)}},
    {.name = "HandleOffOnFVel6",
     .vehicle = rig::fvel6,
     .command = c::trainbrakehandleoff,
     .action = press,
     .before = [](rig_state &s) { handle_at(s, 0.0); },
     .after = {handle_is(6.0)}},
    {.name = "EmergencyOnFV4a",
     .vehicle = rig::demo,
     .command = c::trainbrakeemergency,
     .action = press,
     .before = [](rig_state &s) { handle_at(s, 0.0); },
     .after = {handle_is(6.0)},
     .control = {{g::brakectrl, 6.0f}}},
    {.name = "EmergencyOnAnotherHandle",
     .vehicle = rig::m394,
     .command = c::trainbrakeemergency,
     .action = press,
     .before = [](rig_state &s) { handle_at(s, 0.0); },
     .after = {handle_is(5.0)}},
    // The click needs an EP valve (family 5) where the unit's EStED has none.
    {.name = "FirstServiceClicksOnAnEPValve",
     .vehicle = rig::ep,
     .command = c::trainbrakefirstservice,
     .action = press,
     .before = [](rig_state &s) {
         // Comes first so that the command's move to position 1 is a real change of step; the
         // click is expected with that change.
         handle_at(s, 0.0);
         // Overrides the family loaded with the rig's vehicle, for this row alone.
         s.o.BrakeValveFamily = 5;
         s.o.BatteryOn = true;
         s.o.ReverserPosition = 1;
     },
     .after = {handle_is(1.0)},
     .sound = heard::pneumatic_click},
    {.name = "BasePressureIncreaseLowersTheFV4aOffset",
     .vehicle = rig::demo,
     .command = c::trainbrakebasepressureincrease,
     .action = press,
     .after = {{"offset", base_offset, -0.01}}},
    {.name = "BasePressureIncreaseRepeatStopsAtItsLimit",
     .vehicle = rig::demo,
     .command = c::trainbrakebasepressureincrease,
     .action = repeat,
     .before = [](rig_state &s) { s.o.HandlePressureOffset = -1.495; },
     .after = {{"offset", base_offset, -1.5}}},
    {.name = "BasePressureIncreaseReleaseDoesNothing",
     .vehicle = rig::demo,
     .command = c::trainbrakebasepressureincrease,
     .action = release,
     .after = {{"offset", base_offset, 0.0}}},
    {.name = "BasePressureDecreaseStopsAtItsLimit",
     .vehicle = rig::demo,
     .command = c::trainbrakebasepressuredecrease,
     .action = press,
     .before = [](rig_state &s) { s.o.HandlePressureOffset = 1.995; },
     .after = {{"offset", base_offset, 2.0}}},
    {.name = "BasePressureIncreaseMovesAnotherHandle",
     .vehicle = rig::m394,
     .command = c::trainbrakebasepressureincrease,
     .action = press,
     .before = [](rig_state &s) { handle_at(s, 1.0); },
     .after = {handle_is(1.01), {"offset", base_offset, 0.0}}},
    {.name = "BasePressureDecreaseMovesAnotherHandle",
     .vehicle = rig::m394,
     .command = c::trainbrakebasepressuredecrease,
     .action = repeat,
     .before = [](rig_state &s) { handle_at(s, 1.0); },
     .after = {handle_is(0.99)}},
    {.name = "BasePressureReset",
     .vehicle = rig::demo,
     .command = c::trainbrakebasepressurereset,
     .action = press,
     .before = [](rig_state &s) { s.o.HandlePressureOffset = 0.7; },
     .after = {{"offset", base_offset, 0.0}}},
    {.name = "OperationToggleCutsTheValveOut",
     .vehicle = rig::demo,
     .command = c::trainbrakeoperationtoggle,
     .action = press,
     .after = {{"cut out", cut_out, 1.0}}},
    {.name = "OperationToggleCutsItBackIn",
     .vehicle = rig::demo,
     .command = c::trainbrakeoperationtoggle,
     .action = press,
     .before = [](rig_state &s) { s.o.Brake->StateBits |= brake_state_cut_out; },
     .after = {{"cut out", cut_out, 0.0}}},
    {.name = "OperationModeIncreaseOutsideTheMaskDoesNothing",
     .vehicle = rig::demo,
     .command = c::trainbrakeoperationmodeincrease,
     .action = press,
     .before = [](rig_state &s) { borrow(s, g::brakeopmode_sw); s.o.BrakeOpModes = 3; s.o.BrakeOpMode = 2; },
     .after = {{"mode", operation_mode, 2.0}},
     .control = {{g::brakeopmode_sw, 0.0f}}},
    {.name = "OperationModeIncreaseInsideTheMask",
     .vehicle = rig::demo,
     .command = c::trainbrakeoperationmodeincrease,
     .action = press,
     .before = [](rig_state &s) { borrow(s, g::brakeopmode_sw); s.o.BrakeOpModes = 15; s.o.BrakeOpMode = 4; },
     .after = {{"mode", operation_mode, 8.0}},
     .control = {{g::brakeopmode_sw, 3.0f}},
     .sound = heard::pneumatic_click},
    {.name = "OperationModeDecrease",
     .vehicle = rig::demo,
     .command = c::trainbrakeoperationmodedecrease,
     .action = press,
     .before = [](rig_state &s) {
         // Borrowed before its position is written below, so that the value goes to the control
         // the command will move.
         borrow(s, g::brakeopmode_sw);
         // 3 allows the modes 1 and 2. Stepping down from 2 gives 1, which is in the mask, so the
         // command is accepted and the click follows.
         s.o.BrakeOpModes = 3;
         s.o.BrakeOpMode = 2;
         // Position 1 is the one that belongs to mode 2. Starting at 0, the final check for 0
         // would pass even if the switch never moved.
         s.cab.gauge(g::brakeopmode_sw).PutValue(1.0f);
     },
     .after = {{"mode", operation_mode, 1.0}},
     .control = {{g::brakeopmode_sw, 0.0f}},
     .sound = heard::pneumatic_click},
    {.name = "OperationModeDecreaseBelowTheLowestBitDoesNothing",
     .vehicle = rig::demo,
     .command = c::trainbrakeoperationmodedecrease,
     .action = press,
     .before = [](rig_state &s) { s.o.BrakeOpModes = 3; s.o.BrakeOpMode = 1; },
     .after = {{"mode", operation_mode, 1.0}}},
};

// The local brake runs from 0 to 1 and changes by 3 per second, so 0.1 s of repeat gives 0.3. Its
// gauge shows ten times the level: 0.3 is position 3 and full is 10. Values set outside 0 to 1 are
// clamped, so 1.7 gives 1.0 and -0.2 gives 0.0. A manual local brake refuses the gradual increase
// but lets the decrease through, from 0.4 to 0.1. Load compensation changes a vehicle by the free
// camera and does nothing from the cab.
const std::vector<command_row> brake_setting_rows = {
    {.name = "IndependentIncreasePressDoesNothing",
     .vehicle = rig::demo,
     .command = c::independentbrakeincrease,
     .action = press,
     .after = {{"local brake", local_brake, 0.0}}},
    {.name = "IndependentIncreaseRepeatMovesByTheTimeStep",
     .vehicle = rig::demo,
     .command = c::independentbrakeincrease,
     .action = repeat,
     .after = {{"local brake", local_brake, 0.1 * 3.0}},
     .control = {{g::localbrake, 3.0f}},
     .dt = 0.1},
    {.name = "IndependentIncreaseLeavesAManualLocalBrake",
     .vehicle = rig::demo,
     .command = c::independentbrakeincrease,
     .action = repeat,
     .before = [](rig_state &s) { s.o.LocalBrake = 1; },
     .after = {{"local brake", local_brake, 0.0}},
     .dt = 0.1},
    {.name = "IndependentIncreaseFastGoesToFull",
     .vehicle = rig::demo,
     .command = c::independentbrakeincreasefast,
     .action = press,
     .after = {{"local brake", local_brake, 1.0}},
     .control = {{g::localbrake, 10.0f}}},
    {.name = "IndependentDecreaseRepeatMovesByTheTimeStep",
     .vehicle = rig::demo,
     .command = c::independentbrakedecrease,
     .action = repeat,
     .before = [](rig_state &s) { s.o.LocalBrakeLevel = 0.5; },
     .after = {{"local brake", local_brake, 0.5 - 0.1 * 3.0}},
     .dt = 0.1},
    {.name = "IndependentDecreaseLetsAManualLocalBrakeGo",
     .vehicle = rig::demo,
     .command = c::independentbrakedecrease,
     .action = repeat,
     .before = [](rig_state &s) { s.o.LocalBrake = 1; s.o.LocalBrakeLevel = 0.4; },
     .after = {{"local brake", local_brake, 0.4 - 0.1 * 3.0}},
     .dt = 0.1},
    {.name = "IndependentDecreaseFastGoesToZero",
     .vehicle = rig::demo,
     .command = c::independentbrakedecreasefast,
     .action = repeat,
     .before = [](rig_state &s) { s.o.LocalBrakeLevel = 0.5; },
     .after = {{"local brake", local_brake, 0.0}},
     .control = {{g::localbrake, 0.0f}}},
    {.name = "IndependentSetAboveOne",
     .vehicle = rig::demo,
     .command = c::independentbrakeset,
     .action = press,
     .param = 1.7,
     .after = {{"local brake", local_brake, 1.0}},
     .control = {{g::localbrake, 10.0f}}},
    {.name = "IndependentSetBelowZero",
     .vehicle = rig::demo,
     .command = c::independentbrakeset,
     .action = repeat,
     .param = -0.2,
     .before = [](rig_state &s) { s.o.LocalBrakeLevel = 0.5; },
     .after = {{"local brake", local_brake, 0.0}}},
    {.name = "IndependentSetActsOnRelease",
     .vehicle = rig::demo,
     .command = c::independentbrakeset,
     .action = release,
     .param = 0.4,
     .after = {{"local brake", local_brake, 0.4}}},
    {.name = "IndependentSetMovesTheControlledCar",
     .vehicle = rig::unit,
     .command = c::independentbrakeset,
     .action = press,
     .param = 0.6,
     .after = {{"powered car", controlled_local_brake, 0.6}, {"trailer", local_brake, 0.0}}},
    {.name = "BailOffPressHoldsTheReleaser",
     .vehicle = rig::demo,
     .command = c::independentbrakebailoff,
     .action = press,
     .before = [](rig_state &s) { borrow(s, g::releaser_bt); },
     .after = {{"releaser", releaser, 1.0}},
     .control = {{g::releaser_bt, 1.0f}},
     .sound = heard::switch_click},
    {.name = "BailOffReleaseLetsTheReleaserGo",
     .vehicle = rig::demo,
     .command = c::independentbrakebailoff,
     .action = release,
     .before = [](rig_state &s) {
         // The gauge has to be there before it can be shown as pressed.
         borrow(s, g::releaser_bt);
         // The button starts pressed, as an earlier press would have left it, so that its return
         // to 0 is visible.
         s.cab.gauge(g::releaser_bt).PutValue(1.0f);
         // Without a releaser already held, the expected 0.0 would also come out if the release
         // command did nothing.
         s.o.SetBrakeReleaser(1);
     },
     .after = {{"releaser", releaser, 0.0}},
     .control = {{g::releaser_bt, 0.0f}}},
    {.name = "BailOffRepeatDoesNothing",
     .vehicle = rig::demo,
     .command = c::independentbrakebailoff,
     .action = repeat,
     .before = [](rig_state &s) { borrow(s, g::releaser_bt); },
     .after = {{"releaser", releaser, 0.0}},
     .control = {{g::releaser_bt, 0.0f}}},
    {.name = "BailOffOnADieselElectricEngine",
     .vehicle = rig::shunt,
     .command = c::independentbrakebailoff,
     .action = press,
     .after = {{"releaser", releaser, 1.0}}},
    {.name = "BailOffDoesNothingOnAMultipleUnit",
     .vehicle = rig::unit,
     .command = c::independentbrakebailoff,
     .action = press,
     .after = {{"releaser", releaser, 0.0}}},
    {.name = "BailOffWithTheFreeCameraActsOnTheVehicleThere",
     .vehicle = rig::demo,
     .command = c::independentbrakebailoff,
     .action = press,
     .before = [](rig_state &s) { borrow(s, g::releaser_bt); at_wagon(s); },
     .after = {{"wagon's releaser", wagon_releaser, 1.0}, {"own releaser", releaser, 0.0}},
     .control = {{g::releaser_bt, 0.0f}}},
    {.name = "ManualBrakeIncrease",
     .vehicle = rig::demo,
     .command = c::manualbrakeincrease,
     .action = press,
     .after = {{"manual brake", manual_brake, 1.0}}},
    {.name = "ManualBrakeIncreaseRepeat",
     .vehicle = rig::demo,
     .command = c::manualbrakeincrease,
     .action = repeat,
     .before = [](rig_state &s) { s.o.ManualBrakeStep = 1; },
     .after = {{"manual brake", manual_brake, 2.0}}},
    {.name = "ManualBrakeIncreaseReleaseDoesNothing",
     .vehicle = rig::demo,
     .command = c::manualbrakeincrease,
     .action = release,
     .after = {{"manual brake", manual_brake, 0.0}}},
    {.name = "ManualBrakeDecrease",
     .vehicle = rig::demo,
     .command = c::manualbrakedecrease,
     .action = press,
     .before = [](rig_state &s) { s.o.ManualBrakeStep = 3; },
     .after = {{"manual brake", manual_brake, 2.0}}},
    {.name = "ManualBrakeWithTheFreeCameraTurnsTheWagonsWheel",
     .vehicle = rig::demo,
     .command = c::manualbrakeincrease,
     .action = press,
     .before = at_wagon,
     .after = {{"wagon's manual brake", wagon_manual_brake, 1.0}, {"own manual brake", manual_brake, 0.0}}},
    {.name = "ManualBrakeNeedsAVehicleWithOne",
     .vehicle = rig::unit,
     .command = c::manualbrakeincrease,
     .action = press,
     .after = {{"manual brake", manual_brake, 0.0}}},
    {.name = "ActingSpeedIncreaseFromRapidAddsTheStepAbove",
     .vehicle = rig::demo,
     .command = c::brakeactingspeedincrease,
     .action = press,
     .before = [](rig_state &s) { profile_switches(s); all_delays_at(s, 4); },
     .after = {delay_is(12)},
     .control = {{g::brakeprofile_sw, 2.0f}},
     .sound = heard::switch_click},
    {.name = "ActingSpeedIncreaseAboveRapidDoesNothing",
     .vehicle = rig::demo,
     .command = c::brakeactingspeedincrease,
     .action = press,
     .before = [](rig_state &s) {
         // Must come before the position below is written: it prepares the switch which that line
         // then sets.
         profile_switches(s);
         // 12 is the highest setting in these rows, and it needs the wider mask that the helper
         // gives the valve.
         all_delays_at(s, 12);
         // Starts away from zero, so that the unchanged 1.0 afterwards shows a refused step
         // leaving the switch alone. With the switch at 0, one that was wrongly reset would look
         // the same as one never touched.
         s.cab.gauge(g::brakeprofiler_sw).PutValue(1.0f);
     },
     .after = {delay_is(12)},
     .control = {{g::brakeprofiler_sw, 1.0f}}},
    {.name = "ActingSpeedDecreaseFromAboveRapid",
     .vehicle = rig::demo,
     .command = c::brakeactingspeeddecrease,
     .action = press,
     .before = [](rig_state &s) { profile_switches(s); all_delays_at(s, 12); },
     .after = {delay_is(4)},
     .control = {{g::brakeprofiler_sw, 1.0f}},
     .sound = heard::switch_click},
    {.name = "ActingSpeedDecreaseFromCargoDoesNothing",
     .vehicle = rig::demo,
     .command = c::brakeactingspeeddecrease,
     .action = press,
     .before = [](rig_state &s) { profile_switches(s); delay_at(s, 1); },
     .after = {delay_is(1)},
     .control = {{g::brakeprofileg_sw, 0.0f}}},
    {.name = "ActingSpeedIncreaseFromCargo",
     .vehicle = rig::demo,
     .command = c::brakeactingspeedincrease,
     .action = press,
     .before = [](rig_state &s) { profile_switches(s); delay_at(s, 1); },
     .after = {delay_is(2)},
     .control = {{g::brakeprofile_sw, 1.0f}},
     .sound = heard::switch_click},
    {.name = "ActingSpeedSetCargo",
     .vehicle = rig::demo,
     .command = c::brakeactingspeedsetcargo,
     .action = press,
     .before = [](rig_state &s) { profile_switches(s); delay_at(s, 2); },
     .after = {delay_is(1)},
     .control = {{g::brakeprofileg_sw, 1.0f}},
     .sound = heard::switch_click},
    {.name = "ActingSpeedSetPassenger",
     .vehicle = rig::demo,
     .command = c::brakeactingspeedsetpassenger,
     .action = press,
     .before = [](rig_state &s) { profile_switches(s); delay_at(s, 1); },
     .after = {delay_is(2)},
     .control = {{g::brakeprofile_sw, 1.0f}},
     .sound = heard::switch_click},
    {.name = "ActingSpeedSetRapidRefusedByTheValve",
     .vehicle = rig::demo,
     .command = c::brakeactingspeedsetrapid,
     .action = press,
     .before = [](rig_state &s) { profile_switches(s); delay_at(s, 2); },
     .after = {delay_is(2)},
     .control = {{g::brakeprofiler_sw, 0.0f}}},
    {.name = "ActingSpeedSetRapidWhereTheValveHasIt",
     .vehicle = rig::demo,
     .command = c::brakeactingspeedsetrapid,
     .action = press,
     .before = [](rig_state &s) { profile_switches(s); all_delays_at(s, 2); },
     .after = {delay_is(4)},
     .control = {{g::brakeprofiler_sw, 1.0f}},
     .sound = heard::switch_click},
    {.name = "ActingSpeedWithTheFreeCameraSetsTheWagonAndNoSwitch",
     .vehicle = rig::demo,
     .command = c::brakeactingspeedsetcargo,
     .action = press,
     .before = [](rig_state &s) { profile_switches(s); delay_at(s, 2); at_wagon(s); },
     .after = {{"wagon's delay bits", wagon_delay_bits, 1.0}, delay_is(2)},
     .control = {{g::brakeprofileg_sw, 0.0f}}},
    {.name = "LoadCompensationNeedsTheFreeCamera",
     .vehicle = rig::demo,
     .command = c::brakeloadcompensationincrease,
     .action = press,
     .before = [](rig_state &s) { s.wagon->Physics->BrakeLoadStage = 1; },
     .after = {{"wagon's load stage", wagon_load_stage, 1.0}}},
    {.name = "LoadCompensationIncreaseOnTheWagon",
     .vehicle = rig::demo,
     .command = c::brakeloadcompensationincrease,
     .action = press,
     .before = [](rig_state &s) { s.wagon->Physics->BrakeLoadStage = 1; at_wagon(s); },
     .after = {{"wagon's load stage", wagon_load_stage, 2.0}}},
    {.name = "LoadCompensationDecreaseOnTheWagon",
     .vehicle = rig::demo,
     .command = c::brakeloadcompensationdecrease,
     .action = press,
     .before = [](rig_state &s) { s.wagon->Physics->BrakeLoadStage = 3; at_wagon(s); },
     .after = {{"wagon's load stage", wagon_load_stage, 2.0}}},
    {.name = "EPControlToggleOff",
     .vehicle = rig::demo,
     .command = c::epbrakecontroltoggle,
     .action = press,
     .before = [](rig_state &s) { s.o.EPBrakeControl = true; },
     .after = {{"EP control", ep_control, 0.0}},
     .sound = heard::pneumatic_click},
    {.name = "EPControlToggleOn",
     .vehicle = rig::demo,
     .command = c::epbrakecontroltoggle,
     .action = press,
     .before = [](rig_state &s) { s.o.EPBrakeControl = false; },
     .after = {{"EP control", ep_control, 1.0}},
     .sound = heard::pneumatic_click},
    {.name = "EPControlToggleReleaseDoesNothing",
     .vehicle = rig::demo,
     .command = c::epbrakecontroltoggle,
     .action = release,
     .before = [](rig_state &s) { s.o.EPBrakeControl = true; },
     .after = {{"EP control", ep_control, 1.0}}},
};

// The expectations depend on the vehicle as well as the command. On the demo vehicle the wheelspin
// button sets the anti-slip bit with a switch click; on the EP one the bit stays clear and the
// click is pneumatic. The two rows with a logged text cover a button the cab doesn't have: nothing
// is engaged and the message must appear. In the wheelspin case the difference from the working
// row is that the button is not borrowed first.
const std::vector<command_row> safety_rows = {
    {.name = "AlarmChainPulled",
     .vehicle = rig::demo,
     .command = c::alarmchaintoggle,
     .action = press,
     .before = [](rig_state &s) { borrow(s, g::alarmchain); },
     .after = {{"alarm chain", alarm_chain, 1.0}},
     .control = {{g::alarmchain, 1.0f}}},
    {.name = "AlarmChainReset",
     .vehicle = rig::demo,
     .command = c::alarmchaintoggle,
     .action = press,
     .before = [](rig_state &s) {
         // Gives the row a chain control to move, before the lines below put it in the pulled
         // position.
         borrow(s, g::alarmchain);
         // The toggle has to find the chain already pulled, since from the resting state the same
         // press would pull it, as in the row above.
         s.o.SetAlarmChain(true);
         // Keeps the control in step with the state set just before, so the toggle sees one
         // consistent situation and has a position to bring back to 0.
         s.cab.gauge(g::alarmchain).PutValue(1.0f);
     },
     .after = {{"alarm chain", alarm_chain, 0.0}},
     .control = {{g::alarmchain, 0.0f}}},
    {.name = "WheelspinBrakePressEngagesTheAntiSlipBrake",
     .vehicle = rig::demo,
     .command = c::wheelspinbrakeactivate,
     .action = press,
     .before = [](rig_state &s) { borrow(s, g::antislip_bt); },
     .after = {{"anti-slip", anti_slip, 1.0}},
     .control = {{g::antislip_bt, 1.0f}},
     .sound = heard::switch_click},
    {.name = "WheelspinBrakeRelease",
     .vehicle = rig::demo,
     .command = c::wheelspinbrakeactivate,
     .action = release,
     .before = [](rig_state &s) { borrow(s, g::antislip_bt); s.cab.gauge(g::antislip_bt).PutValue(1.0f); },
     .control = {{g::antislip_bt, 0.0f}}},
    {.name = "WheelspinBrakeOnAnEPVehicle",
     .vehicle = rig::ep,
     .command = c::wheelspinbrakeactivate,
     .action = press,
     .before = [](rig_state &s) { borrow(s, g::antislip_bt); },
     .after = {{"anti-slip", anti_slip, 0.0}},
     .control = {{g::antislip_bt, 1.0f}},
     .sound = heard::pneumatic_click},
    {.name = "WheelspinBrakeReleaseOnAnEPVehicle",
     .vehicle = rig::ep,
     .command = c::wheelspinbrakeactivate,
     .action = release,
     .before = [](rig_state &s) { borrow(s, g::antislip_bt); s.cab.gauge(g::antislip_bt).PutValue(1.0f); },
     .control = {{g::antislip_bt, 0.0f}}},
    {.name = "WheelspinBrakeMissing",
     .vehicle = rig::demo,
     .command = c::wheelspinbrakeactivate,
     .action = press,
     .after = {{"anti-slip", anti_slip, 0.0}},
     .control = {{g::antislip_bt, 0.0f}},
     .logged = "Wheelspin Brake button is missing, or wasn't defined"},
    {.name = "SandboxPress",
     .vehicle = rig::demo,
     .command = c::sandboxactivate,
     .action = press,
     .after = {{"sanding", sanding, 1.0}},
     .control = {{g::sand_bt, 1.0f}},
     .sound = heard::switch_click},
    {.name = "SandboxRelease",
     .vehicle = rig::demo,
     .command = c::sandboxactivate,
     .action = release,
     .before = [](rig_state &s) { s.c.SetSanding(true, 0); s.cab.gauge(g::sand_bt).PutValue(1.0f); },
     .after = {{"sanding", sanding, 0.0}},
     .control = {{g::sand_bt, 0.0f}}},
    {.name = "SandboxRepeatDoesNothing",
     .vehicle = rig::demo,
     .command = c::sandboxactivate,
     .action = repeat,
     .after = {{"sanding", sanding, 0.0}},
     .control = {{g::sand_bt, 0.0f}}},
    {.name = "SandboxMissing",
     .vehicle = rig::unit,
     .command = c::sandboxactivate,
     .action = press,
     .after = {{"sanding", sanding, 0.0}},
     .logged = "Sandbox activation button is missing, or wasn't defined"},
    {.name = "AlerterPressAcknowledges",
     .vehicle = rig::demo,
     .command = c::alerteracknowledge,
     .action = press,
     .before = [](rig_state &s) { s.o.ReverserPosition = 1; s.o.SecurityState = 1 | 2; },
     .after = {{"security", security, 1.0}, {"held", reset_held, 1.0}},
     .control = {{g::security_reset_bt, 1.0f}},
     .sound = heard::switch_click},
    {.name = "AlerterPressWhileHeldDoesNotAcknowledgeAgain",
     .vehicle = rig::demo,
     .command = c::alerteracknowledge,
     .action = press,
     .before = [](rig_state &s) {
         // The alerter rows that expect or rule out an acknowledgement all put the reverser at 1,
         // so that the held flag is what separates this row from AlerterPressAcknowledges.
         s.o.ReverserPosition = 1;
         // 3 means that bit 2 is waiting to be acknowledged. A successful press would leave 1, so
         // the expected 3 proves that nothing was acknowledged.
         s.o.SecurityState = 1 | 2;
         // Stands in for an earlier press that was never released. The button still moves and
         // clicks, but the acknowledgement is held back until a release has cleared this flag.
         s.cab.alerterResetHeld = true;
     },
     .after = {{"security", security, 3.0}, {"held", reset_held, 1.0}},
     .control = {{g::security_reset_bt, 1.0f}},
     .sound = heard::switch_click},
    {.name = "AlerterRepeatDoesNothing",
     .vehicle = rig::demo,
     .command = c::alerteracknowledge,
     .action = repeat,
     .before = [](rig_state &s) { s.o.ReverserPosition = 1; s.o.SecurityState = 1 | 2; },
     .after = {{"security", security, 3.0}, {"held", reset_held, 0.0}},
     .control = {{g::security_reset_bt, 0.0f}}},
    {.name = "AlerterReleaseClearsTheTestBit",
     .vehicle = rig::demo,
     .command = c::alerteracknowledge,
     .action = release,
     .before = [](rig_state &s) {
         // 0x80 is the test bit that a long hold sets. The release must take away that bit alone,
         // so 0x81 becomes 1.
         s.o.SecurityState = 1 | 0x80;
         // This flag and the values below start away from their resting state, because a release
         // that forgot one of them would otherwise pass its check.
         s.o.SecurityEmergency = true;
         s.o.RadioStopTimer = 3.0;
         // Has to be cleared by the release; left true, it would block the next acknowledgement.
         s.cab.alerterResetHeld = true;
         // Time already counted towards the long hold. If it survived the release, the next hold
         // would reach the test bit too early.
         s.cab.alerterResetTimer = 0.5f;
         s.cab.gauge(g::security_reset_bt).PutValue(1.0f);
     },
     .after = {{"security", security, 1.0},
               {"emergency", [](const rig_state &s) -> double { return s.o.SecurityEmergency ? 1.0 : 0.0; }, 0.0},
               {"held time", [](const rig_state &s) { return s.o.RadioStopTimer; }, 0.0},
               {"held", reset_held, 0.0},
               {"reset timer", [](const rig_state &s) -> double { return s.cab.alerterResetTimer; }, 0.0}},
     .control = {{g::security_reset_bt, 0.0f}}},
};

// Adds the row parameter to the command fixture and nothing else. Googletest builds a new fixture
// object for each row, so one rig's state doesn't reach the next row through it.
class BrakeCommands : public CabCommandTest, public ::testing::WithParamInterface<command_row> {};

TEST_P(BrakeCommands, Row) {
    // The whole procedure is in the base class; the row decides rig, preparation, action and
    // checks.
    run(GetParam());
}

// The function row_name supplies the last part of the test's name. Googletest accepts letters,
// digits and underscores there and no duplicates under one prefix, which is why the rows have
// names in a single word and need distinct ones within their table.
INSTANTIATE_TEST_SUITE_P(TrainBrake, BrakeCommands, ::testing::ValuesIn(train_brake_rows), row_name);
INSTANTIATE_TEST_SUITE_P(BrakeSettings, BrakeCommands, ::testing::ValuesIn(brake_setting_rows), row_name);
INSTANTIATE_TEST_SUITE_P(SafetyAids, BrakeCommands, ::testing::ValuesIn(safety_rows), row_name);

// A separate fixture because this test needs a loaded scene and running frames, while the table
// rows run a single command against a prepared rig.
class CabAlerterHeld : public CabFrameLoop {};

// Goes through press, a long hold, release and a second press as the keyboard would send them. It
// shows that alerterResetHeld, set by the first press and cleared by the release, limits the
// acknowledgement to one for each press, however many repeats arrive in between.
TEST_F(CabAlerterHeld, AcknowledgesOncePerPressAndItsReleaseClearsTheTestBit) {
    // The same name appears in the scene text and in enter() below, and the three have to agree.
    Global.human_ctrl_vehicle = "vk38-424";
    ASSERT_TRUE(load_text("node -1 0 t1 track normal 0 1.435 0.25 25 20 0 flat vis none 4 none 0.2 5 1.1 0 0 0 0 "
                          "0 0 0 0 0 0 0 0 1000 0 0 endtrack\n"
                          "firstinit\n"
                          "trainset tsa t1 500 0\n"
                          "node -1 0 vk38-424 dynamic velmora/ve30 none ve30 -1 headdriver 0 0 enddynamic\n"
                          "endtrainset\n"));
    ASSERT_TRUE(enter("vk38-424"));
    // The scene places a driver in the vehicle; control is taken from its AI so that the posted
    // commands are what operates the alerter.
    cab->vehicle->Driver->SetAIControl(false);
    // Taken after enter(), once the cab has a vehicle to occupy. The reference is then used to the
    // end of the test.
    TVehiclePhysics &o = *cab->occupied;
    // Comes before the reverser step, whose success is asserted: a reverser still in neutral would
    // leave the alerter in another situation than the one the table rows use.
    o.SetBattery(true);
    ASSERT_TRUE(o.StepReverserForward());
    // Written directly, so that the request is there from the first frame on and doesn't have to
    // be waited for.
    o.SecurityState = 1 | 2;
    // At 60 frames a second the 90 frames of the loop below last 1.5 s, enough to pass the
    // one-second limit for a hold.
    constexpr double dt = 1.0 / 60.0;
    const command_dispatcher dispatcher;

    // Posting alone is not the moment to look at the result; the state is checked after the
    // frame() that follows.
    dispatcher.post_command(input_command::alerteracknowledge, 0.0, 0.0, command_action::press, 0);
    frame(dt);
    EXPECT_EQ(o.SecurityState & 2, 0) << "the press acknowledges";
    // Raises the request again with the key still down. Without it the loop could not notice a
    // repeat that acknowledges, because there would be nothing left to clear.
    o.SecurityState |= 2;
    // The key stays down for 1.5 s: the keyboard repeats it every frame.
    for (int i = 0; i < 90; ++i) {
        dispatcher.post_command(input_command::alerteracknowledge, 0.0, 0.0, command_action::repeat, 0);
        frame(dt);
        // An assertion, so that the test stops at the first bad frame and reports its number;
        // later frames would only repeat the same failure.
        ASSERT_NE(o.SecurityState & 2, 0) << "acknowledged again at frame " << i;
    }
    // The bit is a product of time: 1.5 s of repeats have gone by, whereas the single frame of the
    // first press would not be enough.
    EXPECT_NE(o.SecurityState & 0x80, 0) << "held for more than a second";
    // Repeats keep the button pressed in; it is the release below that lets it out.
    EXPECT_FLOAT_EQ(cab->gauge(cab_gauge::security_reset_bt).GetValue(), 1.0f);

    dispatcher.post_command(input_command::alerteracknowledge, 0.0, 0.0, command_action::release, 0);
    frame(dt);
    // The release ends the long hold in one frame: the test bit, the timer, the emergency flag,
    // the held flag and the button all go back to rest together.
    EXPECT_EQ(o.SecurityState & 0x80, 0);
    // Compared exactly, since the timer is expected to be reset and not to run down little by
    // little.
    EXPECT_EQ(o.RadioStopTimer, 0.0);
    EXPECT_FALSE(o.SecurityEmergency);
    // The condition for the last step: with this flag still true the next press would be taken for
    // part of the old hold.
    EXPECT_FALSE(cab->alerterResetHeld);
    EXPECT_FLOAT_EQ(cab->gauge(cab_gauge::security_reset_bt).GetValue(), 0.0f);

    // Bit 2 is not raised again before this press; it was last seen set in the final frame of the
    // loop, so the request that the repeats left alone is now there for a fresh press.
    dispatcher.post_command(input_command::alerteracknowledge, 0.0, 0.0, command_action::press, 0);
    frame(dt);
    EXPECT_EQ(o.SecurityState & 2, 0) << "a new press acknowledges again";
}

} // namespace
} // namespace vk38::test
