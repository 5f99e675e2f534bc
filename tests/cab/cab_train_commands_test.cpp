/*
 * Drives the cab's command handlers directly and checks what they do to the vehicle, the driver
 * and the cab's controls. Most of the tests are tables: a row names the command, the actions sent,
 * the state before and the state expected after, and one test body per table plays it. A body
 * binds the cab to a train, writes the row's state over it, defines the controls the row lists,
 * runs the actions and then compares. The order matters, since binding sets cab 1 and running
 * clears the log that is checked last. Single tests cover sequences that do not fit a row.
 */
#include "tests/cab/cab_vehicle_support.h"

#include "ai/auto_driver.h"
#include "foundation/command.h"
#include "foundation/config.h"
#include "model/submodel.h"
#include "vehicle/dynamic_object.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace vk38::test {
namespace {

using g = cab_gauge;
using command_id = input_command;

constexpr int press = command_action::press;
constexpr int release = command_action::release;
constexpr int repeat = command_action::repeat;

// Door control kinds.
constexpr int passenger = 0;
// Rows use this kind for both opening and closing unless they say otherwise. With passenger or
// conductor opening, or automatic closing, the rows expect the cab's door commands to leave the
// doors as they are.
constexpr int driver_ctrl = 1;
constexpr int automatic_ctrl = 2;
constexpr int conductor = 3;

// A single bit, or-ed into the coupling flags by the cab change test. Only with it set do the rows
// expect the neighbour to be entered.
constexpr int walk_through = 0x10;

// Selects what bind builds. The locomotive is occupied and controlled as one vehicle, while in the
// multiple unit these are two cars, which shows whether a handler addresses the right one.
enum class consist { locomotive, multiple_unit };

using positions = std::vector<std::pair<cab_gauge, float>>;

// The demo locomotive with a wagon, or the test multiple unit entered at its
// unpowered driving trailer (whose physics is occupied, the powered car's
// controlled); the cab bound to it at cab 1 and with the controls a row names
// bound to a stand-in sub-model, so that they count as defined.
class TrainCommandTest : public CabVehicleTest {
protected:
    void SetUp() override {
        CabVehicleTest::SetUp();
        // Both flags are globals that outlive a test, so they are set here as well as in TearDown,
        // whatever ran before.
        FreeFlyModeFlag = false;
        Global.vehicle_change_request = nullptr;
    }
    void TearDown() override {
        FreeFlyModeFlag = false;
        // A cab change test leaves a pointer to its wagon here. It is cleared before the base
        // class takes its own things down, so that the next test cannot find it.
        Global.vehicle_change_request = nullptr;
        CabVehicleTest::TearDown();
    }

    // Returns the occupied vehicle, which is also the front of train. In the unit the front is the
    // trailer and the back is the powered car, an order the unit's door test relies on. The
    // occupied cab is set before the cab is bound, so that binding already finds cab 1. A test
    // that wants another cab writes OccupiedCab again after this call.
    TDynamicObject *bind(consist kind) {
        if (kind == consist::locomotive) {
            train = demo_train(1500.0, 1);
        } else {
            const unit made = ezt_unit("1", 1500.0);
            train = {made.trailer, made.powered};
        }
        TDynamicObject *own = train.front();
        own->Physics->OccupiedCab = 1;
        cab->BindVehicle(own);
        return own;
    }

    // All the defined controls share one sub-model, as only its presence matters to these tests.
    // Controls that a row does not list stay undefined, which is how rows reach the branches that
    // fall back to another control or log a missing one.
    void define(const std::vector<cab_gauge> &controls) {
        for (const cab_gauge control : controls) {
            cab->gauge(control).subModel = &stand_in;
        }
    }

    // Gives controls a position that agrees with the state a row starts from, because setting the
    // doors or the lock in the physics does not move a gauge. A row starting with open doors can
    // so put door_left_sw at 1 and see whether the command moves it back to 0.
    void preset(const positions &values) {
        for (const auto &[control, value] : values) {
            cab->gauge(control).PutValue(value);
        }
    }

    // Calls the command's handler once per action, finding it by the command's numeric value, so
    // the handler table has to follow the order of the enumeration. No frame passes between the
    // actions: what a test sees afterwards is the handlers' work alone. The log is cleared once,
    // before the first action, so a later count covers the whole sequence and a message repeated
    // on release shows up as two.
    void run(input_command command, const std::vector<int> &actions) {
        reset_log_state();
        for (const int action : actions) {
            command_packet packet;
            packet.command = command;
            packet.action = action;
            TDriverCab::CommandHandlers[static_cast<std::size_t>(command)](*cab, packet);
        }
    }

    // Compares only the controls that are listed. A control left out of a row is not checked, so a
    // row that wants to prove a control stayed put has to list it with its old value.
    void expect_positions(const positions &values) {
        for (const auto &[control, value] : values) {
            EXPECT_FLOAT_EQ(cab->gauge(control).GetValue(), value) << cab_gauge_keyword(control);
        }
    }

    // With a line given, it must have been logged exactly once over all the actions of the row.
    // With null, no message about an undefined control may have been logged at all, so a row that
    // forgets to define a needed control fails here even when its other values match.
    void expect_logged(const char *line) {
        if (line != nullptr) {
            EXPECT_EQ(log_lines_with(line), 1) << line;
        } else {
            EXPECT_EQ(log_lines_with(" is missing, or wasn't defined"), 0);
        }
    }

    // The vehicles in order, the occupied one first. It stays empty in tests that load their
    // vehicles themselves.
    std::vector<TDynamicObject *> train;
    // Belongs to no model. The gauges are given its address, so it lives in the fixture and not in
    // define.
    TSubModel stand_in;
};

// A table row's test name: its own name, and the consist it runs on.
template <class Row>
std::string row_name(const testing::TestParamInfo<Row> &info) {
    std::string name = info.param.name;
    // Rows without a kind, such as those of the cab change, keep their bare name. The others get
    // the consist appended, for example "RadioSwitchesOn" becomes "RadioSwitchesOnLocomotive". The
    // result must be unique within its table and hold only letters, digits and underscores, or the
    // test framework rejects it.
    if constexpr (requires { info.param.kind; }) {
        name += info.param.kind == consist::locomotive ? "Locomotive" : "MultipleUnit";
    }
    return name;
}

// Doors, the door lock and the departure signal. Doors name the vehicle's
// own sides, which are the cab's in cab 1 and swapped in cab -1.
struct door_case {
    const char *name;
    consist kind;
    input_command command;
    // Sent in this order. A press alone shows the button held, while press and release shows it
    // let go. The toggle rows need both: after {press, release} on closed doors they must still be
    // open, so the release may not act as a second toggle.
    std::vector<int> actions;
    // Decides which path a handler takes. With doorlefton_sw defined, opening moves that button
    // and leaves door_left_sw at 0; with door_left_sw alone, the switch itself goes to 1 and stays
    // there after the release.
    std::vector<cab_gauge> controls;
    positions before;
    int open_ctrl = driver_ctrl;
    int close_ctrl = driver_ctrl;
    // With the warning on, closing is split over the two actions: the press only starts the
    // departure signal and leaves the doors open, and the release closes them and ends the signal.
    bool warning_auto = false;
    // Either 1 or -1 in these rows. In -1 the cab's left is the vehicle's right, so dooropenleft
    // is expected to set right_after.
    int occupied_cab = 1;
    bool left_open = false;
    bool right_open = false;
    bool departure = false;
    // Without it the doors stay shut, yet the button still moves, as the hand on it does not
    // depend on the supply.
    bool battery = true;
    // afterwards
    bool left_after = false;
    bool right_after = false;
    bool departure_after = false;
    // The test body never sets the lock before the actions. The rows take it as on after binding:
    // one press is expected to give false, two presses true again.
    bool lock_after = true;
    positions after;
    const char *logged = nullptr;
};

class DoorCommands : public TrainCommandTest, public testing::WithParamInterface<door_case> {};

TEST_P(DoorCommands, MoveTheDoorsAndTheirControls) {
    const door_case &c = GetParam();
    TVehiclePhysics &physics = *bind(c.kind)->Physics;
    // Replaces the cab 1 that bind has set. The handlers have to read the side from here at the
    // time of the command, not from what they found when the cab was bound.
    physics.OccupiedCab = c.occupied_cab;
    physics.OpenCtrl = c.open_ctrl;
    physics.CloseCtrl = c.close_ctrl;
    physics.DoorClosureWarningAuto = c.warning_auto;
    physics.LeftDoorsOpen = c.left_open;
    physics.RightDoorsOpen = c.right_open;
    physics.DepartureSignal = c.departure;
    physics.BatteryOn = c.battery;
    define(c.controls);
    preset(c.before);

    run(c.command, c.actions);

    // All four vehicle states are compared in each row, even those the command should not touch,
    // so closing the left doors with both sides open also proves that the right ones stay open.
    EXPECT_EQ(physics.LeftDoorsOpen, c.left_after);
    EXPECT_EQ(physics.RightDoorsOpen, c.right_after);
    EXPECT_EQ(physics.DepartureSignal, c.departure_after);
    EXPECT_EQ(physics.DoorLockEnabled, c.lock_after);
    expect_positions(c.after);
    expect_logged(c.logged);
}

// Fields a row leaves out keep their defaults: driver control, battery on, doors shut, lock on,
// nothing logged. A row that starts with open doors must therefore set left_after or right_after
// itself if they are to stay open. CloseAllWithoutItsSwitchLogsOnce does so: both sides start
// open, the command finds no dooralloff_sw, and both are expected open with door_left_sw still at
// 1. For one side, dooralloff_sw is not enough to close: the toggle needs doorleftoff_sw defined
// as well in these rows.
const door_case door_cases[] = {
    {.name = "OpenLeftOpensTheLeftDoorsAndPressesItsButton", .kind = consist::locomotive,
     .command = command_id::dooropenleft, .actions = {press}, .controls = {g::doorlefton_sw, g::door_left_sw},
     .left_after = true, .after = {{g::doorlefton_sw, 1.0f}, {g::door_left_sw, 0.0f}}},
    {.name = "OpenLeftReleasedLetsItsButtonGo", .kind = consist::multiple_unit, .command = command_id::dooropenleft,
     .actions = {press, repeat, release}, .controls = {g::doorlefton_sw}, .left_after = true,
     .after = {{g::doorlefton_sw, 0.0f}}},
    {.name = "OpenLeftWithoutItsButtonMovesTheDoorSwitch", .kind = consist::multiple_unit,
     .command = command_id::dooropenleft, .actions = {press, release}, .controls = {g::door_left_sw},
     .left_after = true, .after = {{g::door_left_sw, 1.0f}}},
    {.name = "OpenLeftInTheRearCabOpensTheVehiclesRight", .kind = consist::locomotive,
     .command = command_id::dooropenleft, .actions = {press}, .controls = {g::doorlefton_sw}, .occupied_cab = -1,
     .right_after = true, .after = {{g::doorlefton_sw, 1.0f}}},
    {.name = "OpenLeftWithTheConductorDoesNothing", .kind = consist::locomotive, .command = command_id::dooropenleft,
     .actions = {press, release}, .controls = {g::doorlefton_sw, g::door_left_sw}, .open_ctrl = conductor,
     .after = {{g::doorlefton_sw, 0.0f}, {g::door_left_sw, 0.0f}}},
    {.name = "OpenLeftForPassengersDoesNothing", .kind = consist::multiple_unit, .command = command_id::dooropenleft,
     .actions = {press}, .controls = {g::door_left_sw}, .open_ctrl = passenger, .after = {{g::door_left_sw, 0.0f}}},
    {.name = "OpenLeftWithoutBatteryStillPressesTheButton", .kind = consist::locomotive,
     .command = command_id::dooropenleft, .actions = {press}, .controls = {g::doorlefton_sw}, .battery = false,
     .after = {{g::doorlefton_sw, 1.0f}}},
    {.name = "OpenRightOpensTheRightDoors", .kind = consist::multiple_unit, .command = command_id::dooropenright,
     .actions = {press}, .controls = {g::doorrighton_sw, g::door_right_sw}, .right_after = true,
     .after = {{g::doorrighton_sw, 1.0f}, {g::door_right_sw, 0.0f}}},
    {.name = "OpenRightInTheRearCabOpensTheVehiclesLeft", .kind = consist::multiple_unit,
     .command = command_id::dooropenright, .actions = {press, release}, .controls = {g::door_right_sw},
     .occupied_cab = -1, .left_after = true, .after = {{g::door_right_sw, 1.0f}}},
    {.name = "CloseLeftClosesAndPressesItsButton", .kind = consist::locomotive, .command = command_id::doorcloseleft,
     .actions = {press}, .controls = {g::doorleftoff_sw, g::door_left_sw}, .before = {{g::door_left_sw, 1.0f}},
     .left_open = true, .right_open = true, .right_after = true,
     .after = {{g::doorleftoff_sw, 1.0f}, {g::door_left_sw, 1.0f}}},
    {.name = "CloseLeftReleasedLetsItsButtonGo", .kind = consist::locomotive, .command = command_id::doorcloseleft,
     .actions = {press, release}, .controls = {g::doorleftoff_sw}, .left_open = true,
     .after = {{g::doorleftoff_sw, 0.0f}}},
    {.name = "CloseLeftWithoutItsButtonMovesTheDoorSwitch", .kind = consist::multiple_unit,
     .command = command_id::doorcloseleft, .actions = {press, release}, .controls = {g::door_left_sw},
     .before = {{g::door_left_sw, 1.0f}}, .left_open = true, .after = {{g::door_left_sw, 0.0f}}},
    {.name = "CloseLeftWithTheWarningOnlyWarnsOnPress", .kind = consist::multiple_unit,
     .command = command_id::doorcloseleft, .actions = {press, repeat}, .controls = {g::doorleftoff_sw},
     .warning_auto = true, .left_open = true, .left_after = true, .departure_after = true,
     .after = {{g::doorleftoff_sw, 1.0f}}},
    {.name = "CloseLeftWithTheWarningClosesOnRelease", .kind = consist::multiple_unit,
     .command = command_id::doorcloseleft, .actions = {press, release}, .controls = {g::doorleftoff_sw},
     .warning_auto = true, .left_open = true, .after = {{g::doorleftoff_sw, 0.0f}}},
    {.name = "CloseLeftClosedAutomaticallyDoesNothing", .kind = consist::locomotive,
     .command = command_id::doorcloseleft, .actions = {press}, .controls = {g::doorleftoff_sw},
     .close_ctrl = automatic_ctrl, .left_open = true, .left_after = true, .after = {{g::doorleftoff_sw, 0.0f}}},
    {.name = "CloseRightInTheRearCabClosesTheVehiclesLeft", .kind = consist::locomotive,
     .command = command_id::doorcloseright, .actions = {press}, .controls = {g::doorrightoff_sw},
     .occupied_cab = -1, .left_open = true, .right_open = true, .right_after = true,
     .after = {{g::doorrightoff_sw, 1.0f}}},
    {.name = "ToggleLeftOpensClosedDoors", .kind = consist::locomotive, .command = command_id::doortoggleleft,
     .actions = {press}, .controls = {g::doorlefton_sw, g::doorleftoff_sw}, .left_after = true,
     .after = {{g::doorlefton_sw, 1.0f}, {g::doorleftoff_sw, 0.0f}}},
    {.name = "ToggleLeftReleasedAfterOpeningLetsTheOpenButtonGo", .kind = consist::multiple_unit,
     .command = command_id::doortoggleleft, .actions = {press, release},
     .controls = {g::doorlefton_sw, g::doorleftoff_sw}, .left_after = true,
     .after = {{g::doorlefton_sw, 0.0f}, {g::doorleftoff_sw, 0.0f}}},
    {.name = "ToggleLeftClosesOpenDoors", .kind = consist::multiple_unit, .command = command_id::doortoggleleft,
     .actions = {press}, .controls = {g::doorlefton_sw, g::doorleftoff_sw}, .left_open = true,
     .after = {{g::doorlefton_sw, 0.0f}, {g::doorleftoff_sw, 1.0f}}},
    {.name = "ToggleLeftReleasedAfterClosingLetsTheCloseButtonGo", .kind = consist::locomotive,
     .command = command_id::doortoggleleft, .actions = {press, release},
     .controls = {g::doorlefton_sw, g::doorleftoff_sw}, .left_open = true, .after = {{g::doorleftoff_sw, 0.0f}}},
    {.name = "ToggleLeftCannotCloseOneSideWithOnlyTheCloseAllSwitch", .kind = consist::locomotive,
     .command = command_id::doortoggleleft, .actions = {press, release},
     .controls = {g::dooralloff_sw, g::door_left_sw}, .before = {{g::door_left_sw, 1.0f}}, .left_open = true,
     .left_after = true, .after = {{g::door_left_sw, 1.0f}, {g::dooralloff_sw, 0.0f}}},
    {.name = "ToggleLeftClosesWithTheCloseAllSwitchAndItsOwnButton", .kind = consist::locomotive,
     .command = command_id::doortoggleleft, .actions = {press}, .controls = {g::dooralloff_sw, g::doorleftoff_sw},
     .left_open = true, .after = {{g::doorleftoff_sw, 1.0f}}},
    {.name = "ToggleLeftWithTheWarningWarnsOnPress", .kind = consist::multiple_unit,
     .command = command_id::doortoggleleft, .actions = {press}, .controls = {g::doorleftoff_sw},
     .warning_auto = true, .left_open = true, .left_after = true, .departure_after = true},
    {.name = "ToggleLeftWithTheWarningClosesOnRelease", .kind = consist::multiple_unit,
     .command = command_id::doortoggleleft, .actions = {press, release}, .controls = {g::doorleftoff_sw},
     .warning_auto = true, .left_open = true, .after = {{g::doorleftoff_sw, 0.0f}}},
    {.name = "ToggleRightInTheRearCabOpensTheVehiclesLeft", .kind = consist::locomotive,
     .command = command_id::doortoggleright, .actions = {press, release}, .controls = {g::doorrighton_sw},
     .occupied_cab = -1, .left_after = true, .after = {{g::doorrighton_sw, 0.0f}}},
    {.name = "ToggleRightInTheRearCabClosesTheVehiclesLeft", .kind = consist::multiple_unit,
     .command = command_id::doortoggleright, .actions = {press}, .controls = {g::doorrightoff_sw},
     .occupied_cab = -1, .left_open = true, .after = {{g::doorrightoff_sw, 1.0f}}},
    {.name = "CloseAllWithoutItsSwitchLogsOnce", .kind = consist::locomotive, .command = command_id::doorcloseall,
     .actions = {press, release}, .controls = {g::door_left_sw}, .before = {{g::door_left_sw, 1.0f}},
     .left_open = true, .right_open = true, .left_after = true, .right_after = true,
     .after = {{g::door_left_sw, 1.0f}}, .logged = "Close All Doors switch is missing, or wasn't defined"},
    {.name = "CloseAllClosesBothSides", .kind = consist::locomotive, .command = command_id::doorcloseall,
     .actions = {press}, .controls = {g::dooralloff_sw, g::door_left_sw, g::door_right_sw},
     .before = {{g::door_left_sw, 1.0f}, {g::door_right_sw, 1.0f}}, .left_open = true, .right_open = true,
     .after = {{g::dooralloff_sw, 1.0f}, {g::door_left_sw, 0.0f}, {g::door_right_sw, 0.0f}}},
    {.name = "CloseAllReleasedLetsItsSwitchGo", .kind = consist::multiple_unit, .command = command_id::doorcloseall,
     .actions = {press, release}, .controls = {g::dooralloff_sw}, .left_open = true, .right_open = true,
     .after = {{g::dooralloff_sw, 0.0f}}},
    {.name = "CloseAllWithTheWarningOnlyWarnsOnPress", .kind = consist::multiple_unit,
     .command = command_id::doorcloseall, .actions = {press}, .controls = {g::dooralloff_sw}, .warning_auto = true,
     .left_open = true, .right_open = true, .left_after = true, .right_after = true, .departure_after = true,
     .after = {{g::dooralloff_sw, 1.0f}}},
    {.name = "CloseAllWithTheWarningClosesOnRelease", .kind = consist::locomotive,
     .command = command_id::doorcloseall, .actions = {press, release}, .controls = {g::dooralloff_sw},
     .warning_auto = true, .left_open = true, .right_open = true, .after = {{g::dooralloff_sw, 0.0f}}},
    {.name = "CloseAllClosedAutomaticallyDoesNothing", .kind = consist::locomotive,
     .command = command_id::doorcloseall, .actions = {press}, .controls = {g::dooralloff_sw},
     .close_ctrl = automatic_ctrl, .left_open = true, .right_open = true, .left_after = true, .right_after = true,
     .after = {{g::dooralloff_sw, 0.0f}}},
    {.name = "DoorLockWithoutItsSwitchLogs", .kind = consist::locomotive, .command = command_id::doorlocktoggle,
     .actions = {press, release}, .logged = "Door Lock switch is missing, or wasn't defined"},
    {.name = "DoorLockFlipsAndItsSwitchShowsIt", .kind = consist::locomotive, .command = command_id::doorlocktoggle,
     .actions = {press, release}, .controls = {g::door_signalling_sw}, .before = {{g::door_signalling_sw, 1.0f}},
     .lock_after = false, .after = {{g::door_signalling_sw, 0.0f}}},
    {.name = "DoorLockPressedTwiceIsBackOn", .kind = consist::multiple_unit, .command = command_id::doorlocktoggle,
     .actions = {press, repeat, release, press}, .controls = {g::door_signalling_sw},
     .after = {{g::door_signalling_sw, 1.0f}}},
    {.name = "DepartureWithoutItsButtonLogsOnce", .kind = consist::multiple_unit,
     .command = command_id::departureannounce, .actions = {press, release},
     .logged = "Departure Signal button is missing, or wasn't defined"},
    {.name = "DepartureSignalsWhilePressed", .kind = consist::locomotive, .command = command_id::departureannounce,
     .actions = {press, repeat}, .controls = {g::departure_signal_bt}, .departure_after = true,
     .after = {{g::departure_signal_bt, 1.0f}}},
    {.name = "DepartureReleasedStopsTheSignal", .kind = consist::multiple_unit,
     .command = command_id::departureannounce, .actions = {press, release}, .controls = {g::departure_signal_bt},
     .after = {{g::departure_signal_bt, 0.0f}}},
    {.name = "DepartureAlreadySignallingLeavesTheButton", .kind = consist::locomotive,
     .command = command_id::departureannounce, .actions = {press}, .controls = {g::departure_signal_bt},
     .departure = true, .departure_after = true, .after = {{g::departure_signal_bt, 0.0f}}},
};

// Each row becomes a test of its own, named like
// Table/DoorCommands.MoveTheDoorsAndTheirControls/OpenRightOpensTheRightDoorsMultipleUnit, so a
// single row can be picked with the framework's filter.
INSTANTIATE_TEST_SUITE_P(Table, DoorCommands, testing::ValuesIn(door_cases), row_name<door_case>);

// Horns and whistle: the vehicle's warning bits (1 low, 2 high, 4 whistle)
// and the buttons, with "horn_bt:" as the three-position lever.
struct warning_case {
    const char *name;
    consist kind;
    input_command command;
    std::vector<int> actions;
    std::vector<cab_gauge> controls;
    // Bits present before the command, used to show that a handler changes its own bit only.
    // Starting from 1, the high horn's press gives 1 + 2 = 3; starting from 6, its release gives 6
    // - 2 = 4.
    int bits_before = 0;
    int bits_after = 0;
    // The lever horn_bt stands at 1 for the high horn, -1 for the low one and 0 at rest. The
    // separate buttons know only 0 and 1.
    positions after;
    const char *logged = nullptr;
};

class WarningCommands : public TrainCommandTest, public testing::WithParamInterface<warning_case> {};

TEST_P(WarningCommands, SetTheBitsAndMoveTheButtons) {
    const warning_case &c = GetParam();
    TVehiclePhysics &physics = *bind(c.kind)->Physics;
    // Written after bind and to the occupied vehicle only. In a unit the powered car keeps the
    // value it was made with, which the second comparison below expects to be 0.
    physics.WarningSignal = c.bits_before;
    define(c.controls);

    run(c.command, c.actions);

    EXPECT_EQ(physics.WarningSignal, c.bits_after);
    // For the locomotive both names lead to the same physics, so the same bits must appear. For
    // the unit the powered car must stay at 0 whatever the row does.
    EXPECT_EQ(cab->controlled->WarningSignal, c.kind == consist::locomotive ? c.bits_after : 0)
        << "the occupied vehicle sounds, not the powered car";
    expect_positions(c.after);
    expect_logged(c.logged);
}

// Repeats are part of many rows because a held key sends them: {press, repeat, repeat, press} must
// still give bit 2 and the lever at 1, with nothing added up or toggled. Where neither the lever
// nor the horn's own button is defined, the bits stay 0 and the message comes once for {press,
// repeat, release}. The whistle does not fall back to the lever: with horn_bt alone it logs and
// leaves the lever at 0.
const warning_case warning_cases[] = {
    {.name = "HighHornPushesTheLeverUp", .kind = consist::locomotive, .command = command_id::hornhighactivate,
     .actions = {press}, .controls = {g::horn_bt, g::hornhigh_bt}, .bits_after = 2,
     .after = {{g::horn_bt, 1.0f}, {g::hornhigh_bt, 1.0f}}},
    {.name = "HighHornHeldAndRepeatedStaysOn", .kind = consist::multiple_unit, .command = command_id::hornhighactivate,
     .actions = {press, repeat, repeat, press}, .controls = {g::horn_bt, g::hornhigh_bt}, .bits_after = 2,
     .after = {{g::horn_bt, 1.0f}, {g::hornhigh_bt, 1.0f}}},
    {.name = "HighHornReleasedStops", .kind = consist::locomotive, .command = command_id::hornhighactivate,
     .actions = {press, repeat, release}, .controls = {g::horn_bt, g::hornhigh_bt},
     .after = {{g::horn_bt, 0.0f}, {g::hornhigh_bt, 0.0f}}},
    {.name = "HighHornWithTheLeverAlone", .kind = consist::multiple_unit, .command = command_id::hornhighactivate,
     .actions = {press}, .controls = {g::horn_bt}, .bits_after = 2, .after = {{g::horn_bt, 1.0f}}},
    {.name = "HighHornWithItsButtonAlone", .kind = consist::locomotive, .command = command_id::hornhighactivate,
     .actions = {press}, .controls = {g::hornhigh_bt}, .bits_after = 2, .after = {{g::hornhigh_bt, 1.0f}}},
    {.name = "HighHornWithoutControlsLogsOnceAndStaysSilent", .kind = consist::locomotive,
     .command = command_id::hornhighactivate, .actions = {press, repeat, release}, .controls = {g::whistle_bt},
     .logged = "Horn button is missing, or wasn't defined"},
    {.name = "HighHornKeepsTheLowHorn", .kind = consist::multiple_unit, .command = command_id::hornhighactivate,
     .actions = {press}, .controls = {g::horn_bt}, .bits_before = 1, .bits_after = 3, .after = {{g::horn_bt, 1.0f}}},
    {.name = "HighHornReleasedClearsABitSetElsewhere", .kind = consist::locomotive,
     .command = command_id::hornhighactivate, .actions = {release}, .controls = {g::hornhigh_bt}, .bits_before = 6,
     .bits_after = 4},
    {.name = "LowHornPullsTheLeverDown", .kind = consist::locomotive, .command = command_id::hornlowactivate,
     .actions = {press, repeat}, .controls = {g::horn_bt, g::hornlow_bt}, .bits_after = 1,
     .after = {{g::horn_bt, -1.0f}, {g::hornlow_bt, 1.0f}}},
    {.name = "LowHornReleasedStops", .kind = consist::multiple_unit, .command = command_id::hornlowactivate,
     .actions = {press, release}, .controls = {g::horn_bt, g::hornlow_bt},
     .after = {{g::horn_bt, 0.0f}, {g::hornlow_bt, 0.0f}}},
    {.name = "LowHornWithoutControlsLogs", .kind = consist::multiple_unit, .command = command_id::hornlowactivate,
     .actions = {press, release}, .logged = "Horn button is missing, or wasn't defined"},
    {.name = "WhistleSoundsWhilePressed", .kind = consist::locomotive, .command = command_id::whistleactivate,
     .actions = {press, repeat}, .controls = {g::whistle_bt}, .bits_before = 2, .bits_after = 6,
     .after = {{g::whistle_bt, 1.0f}, {g::horn_bt, 0.0f}}},
    {.name = "WhistleReleasedStops", .kind = consist::multiple_unit, .command = command_id::whistleactivate,
     .actions = {press, release}, .controls = {g::whistle_bt}, .after = {{g::whistle_bt, 0.0f}}},
    {.name = "WhistleNeedsItsOwnButton", .kind = consist::locomotive, .command = command_id::whistleactivate,
     .actions = {press, release}, .controls = {g::horn_bt}, .after = {{g::horn_bt, 0.0f}},
     .logged = "Whistle button is missing, or wasn't defined"},
};

INSTANTIATE_TEST_SUITE_P(Table, WarningCommands, testing::ValuesIn(warning_cases), row_name<warning_case>);

// The radio, its channel and the radio-stop buttons. The own vehicle's
// radio-stop, once triggered, leaves an emergency brake command pending.
struct radio_case {
    const char *name;
    consist kind;
    input_command command;
    std::vector<int> actions;
    std::vector<cab_gauge> controls;
    // Runs from 1 to 10 and stops at both ends. The gauge radiochannel_sw counts from 0, so
    // channel 5 is expected as 4 and channel 10 as 9.
    int channel = 1;
    bool radio = false;
    bool battery = true;
    // A second source of supply beside the battery: with the battery off and this on, the
    // radio-stop test still triggers.
    bool converter = false;
    int channel_after = 1;
    bool radio_after = false;
    // Whether the emergency brake command is waiting on the occupied vehicle afterwards. It is
    // only pending, as nothing in the test executes it.
    bool radio_stop_after = false;
    positions after;
    const char *logged = nullptr;
};

class RadioCommands : public TrainCommandTest, public testing::WithParamInterface<radio_case> {};

TEST_P(RadioCommands, SwitchTheRadioAndItsChannel) {
    const radio_case &c = GetParam();
    TDynamicObject &own = *bind(c.kind);
    TVehiclePhysics &occupied = *own.Physics;
    occupied.RadioOn = c.radio;
    // Every row's vehicle takes the radio-stop, the unit's trailer too.
    occupied.RadioStop = true;
    // The supply is the controlled vehicle's.
    occupied.BatteryOn = !c.battery;
    // Has to follow the opposite value written just above. In the locomotive both writes reach the
    // same vehicle and this one wins. In the unit the trailer keeps the opposite, so a handler
    // that asks the trailer for its battery gets the wrong answer and the row fails.
    cab->controlled->BatteryOn = c.battery;
    cab->controlled->ConverterRunning = c.converter;
    cab->radioChannel = c.channel;
    define(c.controls);

    run(c.command, c.actions);

    EXPECT_EQ(cab->radioChannel, c.channel_after);
    EXPECT_EQ(occupied.RadioOn, c.radio_after);
    // Compared as a yes or no, so a row that expects no radio-stop accepts any other pending
    // command. The text is printed on failure to show which one it was.
    EXPECT_EQ(occupied.PendingCommand == "Emergency_brake", c.radio_stop_after) << occupied.PendingCommand;
    expect_positions(c.after);
    expect_logged(c.logged);
}

// The radio-stop rows change one condition at a time. With the radio on, channel 10 and supply,
// the test button triggers the stop; on channel 9, or with battery and converter both off, only
// the button moves. Sending needs no channel 10: it works on the default channel 1, but not with
// the radio off. Unlike the horns, radiotoggle without its switch logs and still switches the
// radio. In ChannelDownStaysAtOne two presses from channel 2 end at 1, not 0.
const radio_case radio_cases[] = {
    {.name = "RadioSwitchesOn", .kind = consist::locomotive, .command = command_id::radiotoggle,
     .actions = {press, release}, .controls = {g::radio_sw}, .radio_after = true, .after = {{g::radio_sw, 1.0f}}},
    {.name = "RadioSwitchesOff", .kind = consist::multiple_unit, .command = command_id::radiotoggle,
     .actions = {press, repeat}, .controls = {g::radio_sw}, .radio = true, .after = {{g::radio_sw, 0.0f}}},
    {.name = "RadioWithoutItsSwitchLogsAndSwitches", .kind = consist::locomotive, .command = command_id::radiotoggle,
     .actions = {press, release}, .radio_after = true, .logged = "Radio switch is missing, or wasn't defined"},
    {.name = "ChannelUpStepsAndPressesNext", .kind = consist::locomotive, .command = command_id::radiochannelincrease,
     .actions = {press, repeat}, .controls = {g::radiochannel_sw, g::radiochannelnext_sw}, .channel_after = 2,
     .after = {{g::radiochannel_sw, 1.0f}, {g::radiochannelnext_sw, 1.0f}}},
    {.name = "ChannelUpReleasedLetsNextGo", .kind = consist::multiple_unit,
     .command = command_id::radiochannelincrease, .actions = {press, release},
     .controls = {g::radiochannel_sw, g::radiochannelnext_sw}, .channel = 4, .channel_after = 5,
     .after = {{g::radiochannel_sw, 4.0f}, {g::radiochannelnext_sw, 0.0f}}},
    {.name = "ChannelUpStaysAtTenAndStillPressesNext", .kind = consist::locomotive,
     .command = command_id::radiochannelincrease, .actions = {press},
     .controls = {g::radiochannel_sw, g::radiochannelnext_sw}, .channel = 10, .channel_after = 10,
     .after = {{g::radiochannel_sw, 9.0f}, {g::radiochannelnext_sw, 1.0f}}},
    {.name = "ChannelDownStepsAndPressesPrevious", .kind = consist::multiple_unit,
     .command = command_id::radiochanneldecrease, .actions = {press},
     .controls = {g::radiochannel_sw, g::radiochannelprev_sw}, .channel = 7, .channel_after = 6,
     .after = {{g::radiochannel_sw, 5.0f}, {g::radiochannelprev_sw, 1.0f}, {g::radiochannelnext_sw, 0.0f}}},
    {.name = "ChannelDownStaysAtOne", .kind = consist::locomotive, .command = command_id::radiochanneldecrease,
     .actions = {press, release, press}, .controls = {g::radiochannel_sw, g::radiochannelprev_sw}, .channel = 2,
     .channel_after = 1, .after = {{g::radiochannel_sw, 0.0f}, {g::radiochannelprev_sw, 1.0f}}},
    {.name = "RadioStopTestOnChannelNineOnlyMovesItsButton", .kind = consist::locomotive,
     .command = command_id::radiostoptest, .actions = {press}, .controls = {g::radiotest_sw}, .channel = 9,
     .radio = true, .channel_after = 9, .radio_after = true, .after = {{g::radiotest_sw, 1.0f}}},
    {.name = "RadioStopTestOnChannelTenTriggersTheOwnRadioStop", .kind = consist::locomotive,
     .command = command_id::radiostoptest, .actions = {press}, .controls = {g::radiotest_sw}, .channel = 10,
     .radio = true, .channel_after = 10, .radio_after = true, .radio_stop_after = true,
     .after = {{g::radiotest_sw, 1.0f}}},
    {.name = "RadioStopTestRunsOnTheConverterToo", .kind = consist::locomotive,
     .command = command_id::radiostoptest, .actions = {press, release}, .controls = {g::radiotest_sw},
     .channel = 10, .radio = true, .battery = false, .converter = true, .channel_after = 10, .radio_after = true,
     .radio_stop_after = true, .after = {{g::radiotest_sw, 0.0f}}},
    {.name = "RadioStopTestWithoutSupplyOnlyMovesItsButton", .kind = consist::locomotive,
     .command = command_id::radiostoptest, .actions = {press}, .controls = {g::radiotest_sw}, .channel = 10,
     .radio = true, .battery = false, .channel_after = 10, .radio_after = true, .after = {{g::radiotest_sw, 1.0f}}},
    {.name = "RadioStopTestOfAUnitAsksThePoweredCarsSupply", .kind = consist::multiple_unit,
     .command = command_id::radiostoptest, .actions = {press, release}, .controls = {g::radiotest_sw},
     .channel = 10, .radio = true, .battery = false, .channel_after = 10, .radio_after = true,
     .after = {{g::radiotest_sw, 0.0f}}},
    {.name = "RadioStopSendWithTheRadioOffOnlyMovesItsButton", .kind = consist::multiple_unit,
     .command = command_id::radiostopsend, .actions = {press}, .controls = {g::radiostop_sw},
     .after = {{g::radiostop_sw, 1.0f}}},
    {.name = "RadioStopSendStopsTheOwnTrainToo", .kind = consist::locomotive, .command = command_id::radiostopsend,
     .actions = {press, release}, .controls = {g::radiostop_sw}, .radio = true, .radio_after = true,
     .radio_stop_after = true, .after = {{g::radiostop_sw, 0.0f}}},
    {.name = "RadioStopSendWithoutSupplyOnlyMovesItsButton", .kind = consist::multiple_unit,
     .command = command_id::radiostopsend, .actions = {press}, .controls = {g::radiostop_sw}, .radio = true,
     .battery = false, .radio_after = true, .after = {{g::radiostop_sw, 1.0f}}},
};

INSTANTIATE_TEST_SUITE_P(Table, RadioCommands, testing::ValuesIn(radio_cases), row_name<radio_case>);

// The AI switch over the vehicle's driver.
struct ai_case {
    const char *name;
    consist kind;
    input_command command;
    std::vector<int> actions;
    bool ai_before = false;
    bool ai_after = false;
    // Read from the driver's direction, which a restart replaces. It is expected true also when
    // the AI was already on, so it does not follow from comparing ai_before with ai_after.
    bool restarted = false;
};

class AIDriverCommands : public TrainCommandTest, public testing::WithParamInterface<ai_case> {};

TEST_P(AIDriverCommands, HandTheTrainOverOrTakeItBack) {
    const ai_case &c = GetParam();
    TDynamicObject &own = *bind(c.kind);
    // The rows need a vehicle with a driver; without one the reference taken next would be
    // invalid, so the test stops here.
    ASSERT_TRUE(own.Driver);
    TAutoDriver &driver = *own.Driver;
    driver.SetAIControl(c.ai_before);
    // A restart finds the direction anew.
    constexpr int remembered_direction = 7;
    // Written after SetAIControl, because switching the AI on may itself replace the direction and
    // would wipe the marker before the command runs. Any other value afterwards counts as a
    // restart.
    driver.TravelDirection = remembered_direction;

    run(c.command, c.actions);

    EXPECT_EQ(driver.AIControlled, c.ai_after);
    EXPECT_EQ(driver.TravelDirection != remembered_direction, c.restarted) << driver.TravelDirection;
}

// Rows that leave ai_after and restarted out expect the AI off and the direction still 7. Repeat
// and release are sent without a press in one row to show that neither switches the AI on by
// itself.
const ai_case ai_cases[] = {
    {.name = "EnableHandsOverToTheAI", .kind = consist::locomotive, .command = command_id::aidriverenable,
     .actions = {press, repeat, release}, .ai_after = true, .restarted = true},
    {.name = "EnableWhenOnRestarts", .kind = consist::multiple_unit, .command = command_id::aidriverenable,
     .actions = {press}, .ai_before = true, .ai_after = true, .restarted = true},
    {.name = "EnableActsOnPressOnly", .kind = consist::locomotive, .command = command_id::aidriverenable,
     .actions = {repeat, release}},
    {.name = "DisableTakesTheTrainBack", .kind = consist::multiple_unit, .command = command_id::aidriverdisable,
     .actions = {press, release}, .ai_before = true},
    {.name = "DisableWhenOffDoesNothing", .kind = consist::locomotive, .command = command_id::aidriverdisable,
     .actions = {press}},
};

INSTANTIATE_TEST_SUITE_P(Table, AIDriverCommands, testing::ValuesIn(ai_cases), row_name<ai_case>);

// Reaches the second enable through the command itself, where the table's row switches the AI on
// directly. The direction is set to 7 between the two commands: set any earlier, the first restart
// would already have changed it, and the last check would pass without a second one.
TEST_F(TrainCommandTest, EnablingTheAITwiceRestartsItOnce) {
    TAutoDriver &driver = *bind(consist::locomotive)->Driver;
    driver.SetAIControl(false);
    run(command_id::aidriverenable, {press});
    ASSERT_TRUE(driver.AIControlled);
    driver.TravelDirection = 7;
    run(command_id::aidriverenable, {press});
    EXPECT_TRUE(driver.AIControlled);
    EXPECT_NE(driver.TravelDirection, 7) << "the second enable went through a restart";
}

// Binds twice: bind builds the train and takes the locomotive, then the cab moves to the wagon at
// its end. Both commands must cope with the null driver, neither creating one nor changing which
// vehicle the cab belongs to.
TEST_F(TrainCommandTest, TheAISwitchOnAVehicleWithoutADriverDoesNothing) {
    bind(consist::locomotive);
    TDynamicObject *wagon = train.back();
    ASSERT_FALSE(wagon->Driver);
    cab->BindVehicle(wagon);
    run(command_id::aidriverenable, {press, release});
    run(command_id::aidriverdisable, {press, release});
    EXPECT_FALSE(wagon->Driver);
    EXPECT_EQ(cab->vehicle, wagon);
}

// Doors a unit's cab opens reach the powered car over the unit's control
// coupling.
TEST_F(TrainCommandTest, TheUnitsDoorsOpenTogether) {
    bind(consist::multiple_unit);
    for (TDynamicObject *car : train) {
        // Set on both cars, since each decides about its own doors. With the trailer alone
        // prepared, the command could arrive at the powered car and still open nothing there.
        car->Physics->OpenCtrl = driver_ctrl;
        car->Physics->BatteryOn = true;
    }
    define({g::doorlefton_sw});
    run(command_id::dooropenleft, {press, release});
    TVehiclePhysics &powered = *train.back()->Physics;
    // The trailer's doors open within the handler, while the powered car only receives a command.
    // No frame runs in this test to carry it out, so it is executed by hand before the doors are
    // compared.
    powered.ExecutePendingCommand();
    EXPECT_TRUE(train.front()->Physics->LeftDoorsOpen);
    EXPECT_TRUE(powered.LeftDoorsOpen);
    EXPECT_FALSE(powered.RightDoorsOpen);
}

// The cab change on one vehicle: its other cab first, else the neighbour over
// the walk-through coupling, which the driving mode enters next.
struct cab_change_case {
    // The rows of this table are filled by position, not by field name, so a field added or moved
    // here shifts the meaning of every value after it.
    const char *name;
    input_command command;
    int occupied_cab;
    // Adds the walk-through bit to the coupling behind the locomotive. The two vehicles are
    // coupled mechanically and by the brake pipe either way, so a row without it shows that being
    // coupled is not enough.
    bool walk_through_rear;
    bool wagon_reversed;
    int occupied_after;
    // True when the global request must point at the wagon, false when it must still be null. The
    // cab itself is not moved to the neighbour by the handler's expected result, only the request
    // is made.
    bool requested;
    // The cab of the wagon that is to be entered: 1 when its front faces the locomotive, -1 when
    // it is reversed. It stays 0 where no change is requested.
    int wagon_cab_after;
};

class CabChangeCommands : public TrainCommandTest, public testing::WithParamInterface<cab_change_case> {};

TEST_P(CabChangeCommands, MoveToTheOtherCabOrAskForTheNeighbour) {
    const cab_change_case &c = GetParam();
    TDynamicObject *loco = load("ve30-424", "ve30", t1, 1500.0, "headdriver");
    ASSERT_NE(loco, nullptr);
    // Placed one locomotive length back along the same track, so that it stands behind and is
    // reached by the backward command.
    TDynamicObject *wagon = load("gk27-101", "gk27", t1, 1500.0 - loco->Physics->L, "nobody", 0.0, "",
                                 c.wagon_reversed);
    ASSERT_NE(wagon, nullptr);
    // The flags are combined with or, so the walk-through bit comes on top of the two others and a
    // false field adds 0.
    loco->CoupleTo(wagon, coupling::mechanical | coupling::brake_pipe | (c.walk_through_rear ? walk_through : 0));
    ASSERT_TRUE(loco->Driver && loco->Driver->AIControlled) << "under the AI the cab moves only its index";
    loco->Physics->OccupiedCab = c.occupied_cab;
    // Starts at 0, so that a 1 or -1 seen afterwards can only come from the command.
    wagon->Physics->OccupiedCab = 0;
    cab->BindVehicle(loco);

    // The repeat is there to show that one key press makes one step. From cab 1 backward the
    // expected end is 0; a handler that also acted on the repeat would arrive at -1.
    run(c.command, {press, repeat, release});

    EXPECT_EQ(loco->Physics->OccupiedCab, c.occupied_after);
    EXPECT_EQ(Global.vehicle_change_request, c.requested ? wagon : nullptr);
    EXPECT_EQ(wagon->Physics->OccupiedCab, c.wagon_cab_after);
}

// Backward counts down from 1 over 0 to -1, and only from -1 does it look for a neighbour. With
// the walk-through bit the locomotive then stays at -1, the wagon is requested and its cab is set.
// Forward is the mirror image: from -1 it goes to 0 without a request, although the coupling would
// allow one, and from 1 it finds nothing in front and changes nothing.
const cab_change_case cab_change_cases[] = {
    {"BackwardFromTheRearCabAsksForTheWagon", command_id::cabchangebackward, -1, true, false, -1, true, 1},
    {"BackwardToAReversedWagonEntersItsRearCab", command_id::cabchangebackward, -1, true, true, -1, true, -1},
    {"BackwardWithoutTheFlagDoesNothing", command_id::cabchangebackward, -1, false, false, -1, false, 0},
    {"BackwardFromTheFrontCabMovesToTheMiddle", command_id::cabchangebackward, 1, false, false, 0, false, 0},
    {"ForwardFromTheFrontCabFindsNoNeighbourInFront", command_id::cabchangeforward, 1, true, false, 1, false, 0},
    {"ForwardFromTheRearCabMovesToTheMiddle", command_id::cabchangeforward, -1, true, false, 0, false, 0},
};

// These rows have no consist, so their names appear as written in the table.
INSTANTIATE_TEST_SUITE_P(Table, CabChangeCommands, testing::ValuesIn(cab_change_cases), row_name<cab_change_case>);

} // namespace
} // namespace vk38::test
