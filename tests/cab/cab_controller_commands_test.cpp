/*
 * Checks how cab commands and an analogue lever move the master controller, the secondary
 * controller and the reverser. Most cases are rows of one table: a row names a vehicle and a
 * command, may prepare the state, and lists the values expected afterwards, which small reader
 * functions fetch as doubles. A parameterised test passes each row to the shared run() of the base
 * fixture. The last fixture takes another path, feeding raw values to an emulated board and
 * letting the cab read the global feedback device in its frame, so that device and its calibration
 * must be put back afterwards.
 */
#include "tests/cab/cab_command_support.h"

#include "input/cab_feedback_device.h"
#include "tests/input/feedback_fakes.h"

#include <gtest/gtest.h>

namespace vk38::test {
namespace {

using namespace command_rows;

double main_step(const rig_state &s) {
    return s.c.MainControllerStep;
}
// Reads s.o where main_step reads s.c. The row on rig::unit uses both to prove that one press
// takes the first to 1 and leaves this one at 0.
double occupied_main_step(const rig_state &s) {
    return s.o.MainControllerStep;
}
// Used by the high-forward row on rig::ep, where the command must raise the value from 300 to 450.
double start_current(const rig_state &s) {
    return s.o.RelayStartCurrent;
}
double second_step(const rig_state &s) {
    return s.c.SecondControllerStep;
}
// The sum, for the row that asks for 99 and fixes only the total of 15, not how it is split. Where
// the split matters, rows check both parts: 8 gives 5 on the main and 3 on the secondary, and
// asking for 4 from 5 + 2 first empties the secondary, then takes the main down to 4.
double coupled_position(const rig_state &s) {
    return s.c.MainControllerStep + s.c.SecondControllerStep;
}
// One press in shunt mode adds 0.025. The value is held between 0 and 1: a press at 0.99 gives
// 1.0, and a decrease at 0.01 gives 0.
double shunt_power(const rig_state &s) {
    return s.c.ShuntModePower;
}
// 1 is forward, 0 neutral and -1 backward. Some rows start at 2, above forward, to show that the
// direct commands also come down to their position.
double reverser(const rig_state &s) {
    return s.o.ReverserPosition;
}
// 1 when the consist was rescanned since unscanned().
double rescanned(const rig_state &s) {
    // Needs a driver, since it reads through the pointer. The row that removes the driver
    // therefore leaves this check out.
    return s.vehicle.Driver->VehicleCount != -1 ? 1.0 : 0.0;
}

void unscanned(rig_state &s) {
    // -1 serves as a mark that no count of vehicles can equal, so any other value afterwards shows
    // that a scan has written its result.
    s.vehicle.Driver->VehicleCount = -1;
}
// The master controller refuses to leave 0 in neutral, so the demo rows that expect it to rise
// start here. It does not mark the vehicle count, so it does not suit rows that check for a
// rescan. The rig::unit rows set the reverser on s.c instead.
void forward(rig_state &s) {
    s.o.ReverserPosition = 1;
}
void reverser_at(rig_state &s, int position) {
    // The position is written directly and not through a command, so the preparation itself causes
    // no rescan. The mark follows, and only the command under test can then replace it.
    s.o.ReverserPosition = position;
    unscanned(s);
}
// A diesel-electric engine in shunt mode with the automatic relay off, so
// that only the shunt mode keeps its secondary controller still.
void shunt_mode(rig_state &s) {
    s.c.AutoRelayOn = false;
    // On this vehicle the high current threshold is what selects shunt mode, and the next line
    // confirms it. The row that switches off the relay alone sees the secondary controller move to
    // 1; after this call the same press leaves it at 0 and raises the power.
    ASSERT_TRUE(s.c.SetCurrentThresholdHigh(true));
    ASSERT_TRUE(s.c.ShuntModeSelected);
}

// Pairs a label and a reader with the wanted value. For the set command the parameter is truncated
// and then reached step by step: 10.7 ends at 10, 40 stops at the last position, 28, and -3 from 5
// ends at 0. A value that is not a number leaves 5 as it was.
const expected_value main_is(double v) {
    return {"master controller", main_step, v};
}
// The secondary controller follows other rules than the master: it moves on the demo vehicle
// without the reverser being set, and its set command acts on release too, taking 3 to 1. Its last
// position there is 4, so a request for 9 stops at 4.
const expected_value second_is(double v) {
    return {"secondary controller", second_step, v};
}
// Increase and decrease move one place per press and ignore repeats. The forward, neutral and
// backward commands go all the way, so forward from -1 passes 0 and ends at 1. A raised master
// controller blocks the moves.
const expected_value reverser_is(double v) {
    return {"reverser", reverser, v};
}
// Turns the flag into the 1.0 or 0.0 that rescanned() returns. Rows expect a rescan when the
// reverser ends in a direction, even if forward is pressed while already forward, and none when it
// ends in neutral or is refused.
const expected_value rescan_is(bool v) {
    return {"rescanned", rescanned, v ? 1.0 : 0.0};
}

// Designated initialisers must follow the order of the members, so a new row keeps the order used
// here: name, vehicle, command, action, param, before, after, control, sound. What is left out
// takes its default. Fast master commands look for a position without resistors: 14 both when
// going up from 0 and when coming down from 20. Rows that expect a refusal keep the starting value
// in .after, which shows that nothing moved.
const std::vector<command_row> controller_rows = {
    {.name = "MasterIncreasePressStepsOnce",
     .vehicle = rig::demo,
     .command = c::mastercontrollerincrease,
     .action = press,
     .before = forward,
     .after = {main_is(1)},
     .control = {{g::mainctrl, 1.0f}},
     .sound = heard::controller},
    {.name = "MasterIncreaseRepeatStepsAgain",
     .vehicle = rig::demo,
     .command = c::mastercontrollerincrease,
     .action = repeat,
     .before = [](rig_state &s) { forward(s); s.c.MainControllerStep = 1; },
     .after = {main_is(2)},
     .control = {{g::mainctrl, 2.0f}},
     .sound = heard::controller},
    {.name = "MasterIncreaseReleaseDoesNothing",
     .vehicle = rig::demo,
     .command = c::mastercontrollerincrease,
     .action = release,
     .before = forward,
     .after = {main_is(0)},
     .control = {{g::mainctrl, 0.0f}}},
    {.name = "MasterIncreaseRefusedInNeutral",
     .vehicle = rig::demo,
     .command = c::mastercontrollerincrease,
     .action = press,
     .after = {main_is(0)},
     .control = {{g::mainctrl, 0.0f}}},
    {.name = "MasterIncreaseFastRunsToTheFirstPositionWithoutResistors",
     .vehicle = rig::demo,
     .command = c::mastercontrollerincreasefast,
     .action = press,
     .before = forward,
     .after = {main_is(14)},
     .control = {{g::mainctrl, 14.0f}},
     .sound = heard::controller},
    {.name = "MasterDecreaseStepsDown",
     .vehicle = rig::demo,
     .command = c::mastercontrollerdecrease,
     .action = repeat,
     .before = [](rig_state &s) { forward(s); s.c.MainControllerStep = 3; },
     .after = {main_is(2)},
     .control = {{g::mainctrl, 2.0f}},
     .sound = heard::controller},
    {.name = "MasterDecreaseFastRunsBackToAPositionWithoutResistors",
     .vehicle = rig::demo,
     .command = c::mastercontrollerdecreasefast,
     .action = press,
     .before = [](rig_state &s) { forward(s); s.c.MainControllerStep = 20; },
     .after = {main_is(14)},
     .control = {{g::mainctrl, 14.0f}},
     .sound = heard::controller},
    {.name = "MasterSetTruncatesItsValue",
     .vehicle = rig::demo,
     .command = c::mastercontrollerset,
     .action = press,
     .param = 10.7,
     .before = forward,
     .after = {main_is(10)},
     .control = {{g::mainctrl, 10.0f}},
     .sound = heard::controller},
    {.name = "MasterSetRepeatStopsAtTheLastPosition",
     .vehicle = rig::demo,
     .command = c::mastercontrollerset,
     .action = repeat,
     .param = 40.0,
     .before = forward,
     .after = {main_is(28)},
     .control = {{g::mainctrl, 28.0f}},
     .sound = heard::controller},
    {.name = "MasterSetReleaseDoesNothing",
     .vehicle = rig::demo,
     .command = c::mastercontrollerset,
     .action = release,
     .param = 10.0,
     .before = forward,
     .after = {main_is(0)}},
    {.name = "MasterSetNegativeStepsDownToZero",
     .vehicle = rig::demo,
     .command = c::mastercontrollerset,
     .action = press,
     .param = -3.0,
     .before = [](rig_state &s) { forward(s); s.c.MainControllerStep = 5; },
     .after = {main_is(0)},
     .control = {{g::mainctrl, 0.0f}},
     .sound = heard::controller},
    {.name = "MasterSetEndsAtTheFirstRefusal",
     .vehicle = rig::demo,
     .command = c::mastercontrollerset,
     .action = press,
     .param = 10.0,
     .after = {main_is(0)},
     .control = {{g::mainctrl, 0.0f}}},
    {.name = "MasterSetNotANumberDoesNothing",
     .vehicle = rig::demo,
     .command = c::mastercontrollerset,
     .action = press,
     .param = std::numeric_limits<double>::quiet_NaN(),
     .before = [](rig_state &s) { forward(s); s.c.MainControllerStep = 5; },
     .after = {main_is(5)}},
    {.name = "MasterIncreaseOnTheUnitMovesThePoweredCar",
     .vehicle = rig::unit,
     .command = c::mastercontrollerincrease,
     .action = press,
     .before = [](rig_state &s) { s.c.ReverserPosition = 1; },
     .after = {main_is(1), {"trailer's controller", occupied_main_step, 0.0}}},
    {.name = "MasterSetOnCoupledControllersFillsTheSecondaryScale",
     .vehicle = rig::unit,
     .command = c::mastercontrollerset,
     .action = press,
     .param = 8.0,
     .before = [](rig_state &s) { s.c.ReverserPosition = 1; },
     .after = {main_is(5), second_is(3)}},
    {.name = "MasterSetOnCoupledControllersStopsAtBothCounts",
     .vehicle = rig::unit,
     .command = c::mastercontrollerset,
     .action = repeat,
     .param = 99.0,
     .before = [](rig_state &s) { s.c.ReverserPosition = 1; },
     .after = {{"coupled position", coupled_position, 15.0}}},
    {.name = "MasterSetOnCoupledControllersStepsDownThroughTheSecondary",
     .vehicle = rig::unit,
     .command = c::mastercontrollerset,
     .action = press,
     .param = 4.0,
     .before = [](rig_state &s) { s.c.ReverserPosition = 1; s.c.MainControllerStep = 5; s.c.SecondControllerStep = 2; },
     .after = {main_is(4), second_is(0)}},

    {.name = "SecondIncreaseSteps",
     .vehicle = rig::demo,
     .command = c::secondcontrollerincrease,
     .action = press,
     .after = {second_is(1)}},
    {.name = "SecondIncreaseReleaseDoesNothing",
     .vehicle = rig::demo,
     .command = c::secondcontrollerincrease,
     .action = release,
     .after = {second_is(0)}},
    {.name = "SecondIncreaseFastGoesToTheTop",
     .vehicle = rig::demo,
     .command = c::secondcontrollerincreasefast,
     .action = repeat,
     .after = {second_is(4)}},
    {.name = "SecondDecreaseSteps",
     .vehicle = rig::demo,
     .command = c::secondcontrollerdecrease,
     .action = press,
     .before = [](rig_state &s) { s.c.SecondControllerStep = 2; },
     .after = {second_is(1)}},
    {.name = "SecondDecreaseFastGoesToZero",
     .vehicle = rig::demo,
     .command = c::secondcontrollerdecreasefast,
     .action = press,
     .before = [](rig_state &s) { s.c.SecondControllerStep = 3; },
     .after = {second_is(0)}},
    {.name = "SecondSetTruncatesItsValue",
     .vehicle = rig::demo,
     .command = c::secondcontrollerset,
     .action = press,
     .param = 2.9,
     .after = {second_is(2)}},
    {.name = "SecondSetActsOnRelease",
     .vehicle = rig::demo,
     .command = c::secondcontrollerset,
     .action = release,
     .param = 1.0,
     .before = [](rig_state &s) { s.c.SecondControllerStep = 3; },
     .after = {second_is(1)}},
    {.name = "SecondSetStopsAtTheLastPosition",
     .vehicle = rig::demo,
     .command = c::secondcontrollerset,
     .action = repeat,
     .param = 9.0,
     .after = {second_is(4)}},
    {.name = "SecondIncreaseWithoutShuntModeMovesTheDieselElectricsController",
     .vehicle = rig::shunt,
     .command = c::secondcontrollerincrease,
     .action = press,
     .before = [](rig_state &s) { s.c.AutoRelayOn = false; },
     .after = {second_is(1), {"shunt power", shunt_power, 0.0}}},
    {.name = "SecondIncreaseInShuntModeRaisesThePowerOnly",
     .vehicle = rig::shunt,
     .command = c::secondcontrollerincrease,
     .action = press,
     .before = shunt_mode,
     .after = {second_is(0), {"shunt power", shunt_power, 0.025}}},
    {.name = "SecondIncreaseInShuntModeStopsAtFullPower",
     .vehicle = rig::shunt,
     .command = c::secondcontrollerincrease,
     .action = repeat,
     .before = [](rig_state &s) { shunt_mode(s); s.c.ShuntModePower = 0.99; },
     .after = {second_is(0), {"shunt power", shunt_power, 1.0}}},
    {.name = "SecondIncreaseFastInShuntModeGivesFullPower",
     .vehicle = rig::shunt,
     .command = c::secondcontrollerincreasefast,
     .action = press,
     .before = shunt_mode,
     .after = {second_is(0), {"shunt power", shunt_power, 1.0}}},
    {.name = "SecondDecreaseInShuntModeStopsAtZero",
     .vehicle = rig::shunt,
     .command = c::secondcontrollerdecrease,
     .action = press,
     .before = [](rig_state &s) { shunt_mode(s); s.c.SecondControllerStep = 1; s.c.ShuntModePower = 0.01; },
     .after = {second_is(1), {"shunt power", shunt_power, 0.0}}},
    {.name = "SecondDecreaseFastInShuntModeCutsThePower",
     .vehicle = rig::shunt,
     .command = c::secondcontrollerdecreasefast,
     .action = repeat,
     .before = [](rig_state &s) { shunt_mode(s); s.c.SecondControllerStep = 1; s.c.ShuntModePower = 0.6; },
     .after = {second_is(1), {"shunt power", shunt_power, 0.0}}},
    {.name = "SecondSetIgnoresShuntMode",
     .vehicle = rig::shunt,
     .command = c::secondcontrollerset,
     .action = press,
     .param = 2.0,
     .before = shunt_mode,
     .after = {second_is(2), {"shunt power", shunt_power, 0.0}}},

    {.name = "ReverserIncreaseFromNeutralRescans",
     .vehicle = rig::demo,
     .command = c::reverserincrease,
     .action = press,
     .before = [](rig_state &s) { reverser_at(s, 0); },
     .after = {reverser_is(1), rescan_is(true)},
     .control = {{g::dirkey, 1.0f}},
     .sound = heard::reverser_key},
    {.name = "ReverserIncreaseIntoNeutralDoesNotRescan",
     .vehicle = rig::demo,
     .command = c::reverserincrease,
     .action = press,
     .before = [](rig_state &s) { reverser_at(s, -1); },
     .after = {reverser_is(0), rescan_is(false)},
     .control = {{g::dirkey, 0.0f}},
     .sound = heard::reverser_key},
    {.name = "ReverserIncreaseRepeatDoesNothing",
     .vehicle = rig::demo,
     .command = c::reverserincrease,
     .action = repeat,
     .before = [](rig_state &s) { reverser_at(s, 0); },
     .after = {reverser_is(0), rescan_is(false)}},
    {.name = "ReverserIncreaseRefusedWithTheControllerUp",
     .vehicle = rig::demo,
     .command = c::reverserincrease,
     .action = press,
     .before = [](rig_state &s) { reverser_at(s, 0); s.o.MainControllerStep = 2; },
     .after = {reverser_is(0), rescan_is(false)}},
    {.name = "ReverserIncreaseWithoutADriverMovesWithoutRescan",
     .vehicle = rig::demo,
     .command = c::reverserincrease,
     .action = press,
     .before = [](rig_state &s) { s.vehicle.Driver.reset(); },
     .after = {reverser_is(1)},
     .control = {{g::dirkey, 1.0f}},
     .sound = heard::reverser_key},
    {.name = "ReverserDecreaseToBackwardRescans",
     .vehicle = rig::demo,
     .command = c::reverserdecrease,
     .action = press,
     .before = [](rig_state &s) { reverser_at(s, 0); },
     .after = {reverser_is(-1), rescan_is(true)},
     .control = {{g::dirkey, -1.0f}},
     .sound = heard::reverser_key},
    {.name = "ReverserDecreaseIntoNeutralDoesNotRescan",
     .vehicle = rig::demo,
     .command = c::reverserdecrease,
     .action = press,
     .before = [](rig_state &s) { reverser_at(s, 1); },
     .after = {reverser_is(0), rescan_is(false)},
     .control = {{g::dirkey, 0.0f}},
     .sound = heard::reverser_key},
    {.name = "ReverserForwardFromAboveForwardEndsForward",
     .vehicle = rig::demo,
     .command = c::reverserforward,
     .action = press,
     .before = [](rig_state &s) { reverser_at(s, 2); },
     .after = {reverser_is(1), rescan_is(true)},
     .control = {{g::dirkey, 1.0f}},
     .sound = heard::reverser_key},
    {.name = "ReverserForwardFromBackwardPassesNeutral",
     .vehicle = rig::demo,
     .command = c::reverserforward,
     .action = press,
     .before = [](rig_state &s) { reverser_at(s, -1); },
     .after = {reverser_is(1), rescan_is(true)},
     .control = {{g::dirkey, 1.0f}},
     .sound = heard::reverser_key},
    {.name = "ReverserForwardFromForwardStaysForward",
     .vehicle = rig::demo,
     .command = c::reverserforward,
     .action = press,
     .before = [](rig_state &s) { reverser_at(s, 1); },
     .after = {reverser_is(1), rescan_is(true)},
     .control = {{g::dirkey, 1.0f}}},
    {.name = "ReverserForwardRefusedWithTheControllerUp",
     .vehicle = rig::demo,
     .command = c::reverserforward,
     .action = press,
     .before = [](rig_state &s) { reverser_at(s, -1); s.o.MainControllerStep = 2; },
     .after = {reverser_is(-1), rescan_is(false)}},
    {.name = "ReverserForwardReleaseDoesNothing",
     .vehicle = rig::demo,
     .command = c::reverserforward,
     .action = release,
     .before = [](rig_state &s) { reverser_at(s, 0); },
     .after = {reverser_is(0), rescan_is(false)}},
    {.name = "ReverserForwardHighOnALocomotiveEndsForward",
     .vehicle = rig::demo,
     .command = c::reverserforwardhigh,
     .action = press,
     .before = [](rig_state &s) { reverser_at(s, 0); },
     .after = {reverser_is(1), rescan_is(true)},
     .control = {{g::dirkey, 1.0f}},
     .sound = heard::reverser_key},
    {.name = "ReverserForwardHighOnAMultipleUnitSetsTheHighStartCurrent",
     .vehicle = rig::ep,
     .command = c::reverserforwardhigh,
     .action = press,
     .before = [](rig_state &s) {
         reverser_at(s, 0);
         // The two limits differ and the start current begins at the low one, so 450 can only come
         // from the command. The reverser itself still ends at 1, while the gauge shows 2 for the
         // high setting.
         s.o.IminLo = 300;
         s.o.IminHi = 450;
         s.o.RelayStartCurrent = 300;
     },
     .after = {reverser_is(1), rescan_is(true), {"start current", start_current, 450.0}},
     .control = {{g::dirkey, 2.0f}},
     .sound = heard::reverser_key},
    {.name = "ReverserNeutralFromBackward",
     .vehicle = rig::demo,
     .command = c::reverserneutral,
     .action = press,
     .before = [](rig_state &s) { reverser_at(s, -1); },
     .after = {reverser_is(0), rescan_is(false)},
     .control = {{g::dirkey, 0.0f}},
     .sound = heard::reverser_key},
    {.name = "ReverserNeutralFromAboveForward",
     .vehicle = rig::demo,
     .command = c::reverserneutral,
     .action = press,
     .before = [](rig_state &s) { reverser_at(s, 2); },
     .after = {reverser_is(0), rescan_is(false)},
     .control = {{g::dirkey, 0.0f}},
     .sound = heard::reverser_key},
    {.name = "ReverserBackwardFromForwardRescans",
     .vehicle = rig::demo,
     .command = c::reverserbackward,
     .action = press,
     .before = [](rig_state &s) { reverser_at(s, 1); },
     .after = {reverser_is(-1), rescan_is(true)},
     .control = {{g::dirkey, -1.0f}},
     .sound = heard::reverser_key},
    {.name = "ReverserBackwardRefusedWithTheControllerUp",
     .vehicle = rig::demo,
     .command = c::reverserbackward,
     .action = press,
     .before = [](rig_state &s) { reverser_at(s, 1); s.o.MainControllerStep = 2; },
     .after = {reverser_is(1), rescan_is(false)}},
};

// Joins the cab fixture with GoogleTest's parameter interface, because CabCommandTest is the test
// class and is not itself parameterised.
class ControllerCommands : public CabCommandTest, public ::testing::WithParamInterface<command_row> {};

TEST_P(ControllerCommands, Row) {
    run(GetParam());
}

// row_name supplies the last part of each test's name. GoogleTest requires these parts to be
// unique and made of letters, digits and underscores, so a new row needs a name of its own in that
// form.
INSTANTIATE_TEST_SUITE_P(Rows, ControllerCommands, ::testing::ValuesIn(controller_rows), row_name);

// A PoKeys55 board of the input tests' emulator: its third analogue input
// stands for the master controller's lever.
class CabMasterControllerLever : public CabCommandTest {
protected:
    void SetUp() override {
        CabCommandTest::SetUp();
        // Saved before the row below is overwritten, so that TearDown can put the whole table
        // back.
        saved_in = Global.calibrate_in;
        FeedbackDevice = cab_feedback_device{};
        // The fake hardware has to be in place before lever() connects, or the device would not be
        // talking to the emulated board.
        FeedbackDevice.set_backends(hardware.backends());
        Global.feedback_mode = 4;
        // Index 2 is the third input, the same index that lever() writes and the test reads back;
        // the three must stay in step.
        Global.calibrate_in[2] = {0, 1, 0, 0, 0, 0};
    }
    void TearDown() override {
        // The device is global and outlives this fixture, while the fake hardware is a member of
        // it. A fresh device keeps none of the backends that are about to go.
        FeedbackDevice = cab_feedback_device{};
        Global.calibrate_in = saved_in;
        CabCommandTest::TearDown();
    }
    // The lever at the fraction of its travel, read by the board.
    void lever(double fraction) {
        // 4095 is the full scale of the raw input and the cast drops the fraction, so 0.5 gives
        // 2047 and 1.0 gives 4095. The value is stored first so that the updates below can read
        // it.
        hardware.board.analog_raw[2] = static_cast<int>(fraction * 4095.0);
        FeedbackDevice.set_mode(4, 0);
        FeedbackDevice.connect();
        // Several updates run so that the new value has arrived before the test uses it. Callers
        // still check the reading and do not assume that it equals the fraction.
        for (int i = 0; i < 5; ++i) {
            FeedbackDevice.update();
        }
    }

    fake_feedback_hardware hardware;
    std::array<calibration_row, 6> saved_in{};
};

// Takes one lever through four situations: refused in neutral, moved up with the reverser set,
// moved back to 0, and ignored while the AI drives. The order matters, since each part starts from
// the controller position the one before it left or set.
TEST_F(CabMasterControllerLever, TheLeverMovesTheControllerStepByStepToItsPosition) {
    ASSERT_NE(enter(rig::demo), nullptr);
    TVehiclePhysics &c = *cab->controlled;
    lever(0.5);
    const double reading = FeedbackDevice.analog_input(2);
    // Proves that the lever has been read before it is blamed for anything. With a reading near 0
    // the target would be 0 too, and the checks could not tell a working lever from a dead one.
    ASSERT_GT(reading, 0.45);
    // Worked out from the actual reading, because truncation makes small differences count: with
    // 28 positions a reading of 0.4999 gives 13, where an exact 0.5 would give 14.
    const int target = static_cast<int>(reading * c.MCPN);

    frame();
    EXPECT_EQ(c.MainControllerStep, 0) << "refused in neutral: the first refusal ends the steps";

    // The lever has not moved since the refusal, so the next frame shows that its position is
    // applied again and not only when it changes. That single frame covers all the steps up to the
    // target.
    c.ReverserPosition = 1;
    frame();
    EXPECT_EQ(c.MainControllerStep, target);
    // The gauge is checked after the same frame, so it must follow the controller without a delay.
    EXPECT_FLOAT_EQ(cab->gauge(g::mainctrl).GetValue(), static_cast<float>(target));

    lever(0.0);
    frame();
    EXPECT_EQ(c.MainControllerStep, 0);

    // 5 is neither where the controller was left nor where a lever at full travel would take it,
    // so a lever that still had effect would show.
    c.MainControllerStep = 5;
    // Set before the lever moves, so that no frame runs with the new lever position and a human
    // driver.
    cab->vehicle->Driver->AIControlled = true;
    lever(1.0);
    frame();
    EXPECT_EQ(c.MainControllerStep, 5) << "not while the AI drives";
}

} // namespace
} // namespace vk38::test
