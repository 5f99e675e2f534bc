/*
 * Sends input commands through TDriverCab::CommandHandlers and checks both results of each: the
 * value given to the cab control and the state of the vehicle behind it. On a locomotive one
 * vehicle plays both parts, while in a multiple unit the occupied trailer and the controlled
 * powered car differ, which shows whose state a command changes. No frame update runs between
 * commands, so controls report the value they were sent to, and states that an update would reach
 * are set by hand. Tests that loop over cases call start_over before they build the next vehicle.
 */
#include "tests/cab/cab_vehicle_support.h"

#include "foundation/command.h"
#include "foundation/log.h"
#include "model/submodel.h"
#include "vehicle/dynamic_object.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace vk38::test {
namespace {

using g = cab_gauge;

// The power commands run through the cab's table on a cab bound without a cab
// model: a control counts as defined once it borrows the fixture's sub-model.
class PowerCommands : public CabVehicleTest {
protected:
    // The demo locomotive, driven from its front cab.
    TVehiclePhysics &locomotive() {
        TDynamicObject *loco = demo_train(1500.0, 1).front();
        loco->Physics->OccupiedCab = 1;
        cab->BindVehicle(loco);
        // Emptied after binding, so that later counts of log lines cover the commands alone. Each
        // call does this again, which lets loops expect one line per pass.
        reset_log_state();
        return *cab->controlled;
    }

    // A VE38 unit driven from its trailer: the occupied trailer controls the powered car.
    unit multiple_unit() {
        const unit made = ezt_unit("1", 1500.0);
        made.trailer->Physics->OccupiedCab = 1;
        cab->BindVehicle(made.trailer);
        // The unit tests rest on this difference: were both the same vehicle, a command acting on
        // the wrong one would go unnoticed.
        EXPECT_NE(cab->controlled, cab->occupied);
        reset_log_state();
        return made;
    }

    // Adds to the controls defined so far and takes none away, so a test can first try a command
    // without a control and define it later. The definitions last until start_over replaces the
    // cab.
    void define(std::initializer_list<g> controls) {
        for (g control : controls) {
            cab->gauge(control).subModel = &part;
        }
    }

    void run(input_command command, int action) {
        // The command's number is the index into the table. The handler is called directly and at
        // once, with no queue between. A missing handler ends only this helper, and the calling
        // test goes on with its failure recorded.
        const TDriverCab::command_handler handler = TDriverCab::CommandHandlers[static_cast<std::size_t>(command)];
        ASSERT_NE(handler, nullptr);
        handler(*cab, command_packet{command, action});
    }
    void press(input_command command) { run(command, command_action::press); }
    void release(input_command command) { run(command, command_action::release); }
    void repeat(input_command command) { run(command, command_action::repeat); }
    // No repeat is sent and no time passes between the two, so whatever needs the control to be
    // held does not happen.
    void click(input_command command) {
        press(command);
        release(command);
    }

    float value(g control) const { return cab->gauge(control).GetValue(); }

    // Takes every vehicle off the line and starts with a new cab, for the next case of a table.
    void start_over() {
        // The bound cab is replaced first, so none still refers to the vehicles when they leave
        // the world and the registry lets them go. Controls have to be defined again afterwards,
        // as the new cab has none.
        cab = std::make_unique<TDriverCab>();
        for (const auto &vehicle : registry) {
            vehicle->LeaveWorld();
        }
        registry.clear();
    }

    TSubModel part;
};

using ic = input_command;

TEST_F(PowerCommands, BatteryEnableSwitchesTheOccupiedBatteryAndArmsTheCabSignal) {
    TVehiclePhysics &loco = locomotive();
    define({g::battery_sw});
    ASSERT_EQ(loco.AwareSystem & 2, 2) << "the demo locomotive has cab signalling";
    // Both are sent while the battery is off, so that an effect of either would show.
    repeat(ic::batteryenable);
    release(ic::batteryenable);
    EXPECT_FALSE(loco.BatteryOn) << "press only";
    press(ic::batteryenable);
    EXPECT_TRUE(loco.BatteryOn);
    EXPECT_FLOAT_EQ(value(g::battery_sw), 1.0f);
    EXPECT_EQ(loco.SecurityState, 1 | 4 | 0x10) << "armed in a cab, cab-signal cycle and warning";

    // The toggle goes by the battery's present state, so the same command first switches it off
    // and then on again.
    press(ic::batterytoggle);
    EXPECT_FALSE(loco.BatteryOn);
    EXPECT_FLOAT_EQ(value(g::battery_sw), 0.0f);
    press(ic::batterytoggle);
    EXPECT_TRUE(loco.BatteryOn);
}

TEST_F(PowerCommands, WithoutCabSignallingTheBatteryLeavesTheSecurityCyclesAlone) {
    TVehiclePhysics &loco = locomotive();
    // This clears the bit with value 2 that the previous test requires. The battery then sets only
    // the first state, 1, in place of 1 + 4 + 16 = 21.
    loco.AwareSystem = 1;
    press(ic::batteryenable);
    EXPECT_EQ(loco.SecurityState, 1);
    EXPECT_FLOAT_EQ(value(g::battery_sw), 0.0f) << "an undefined switch is not moved";
}

TEST_F(PowerCommands, BatteryOffLowersTheControlledPantographsOnlyWhileTheConverterIsStopped) {
    for (const bool converter_running : {false, true}) {
        SCOPED_TRACE(converter_running ? "converter running" : "converter stopped");
        const unit mu = multiple_unit();
        TVehiclePhysics &powered = *mu.powered->Physics;
        TVehiclePhysics &trailer = *mu.trailer->Physics;
        // The battery belongs to the trailer and the pantographs to the powered car, so the one
        // command has to reach both vehicles.
        trailer.BatteryOn = true;
        powered.SetFrontPantograph(true, 0);
        powered.SetRearPantograph(true, 0);
        powered.ConverterRunning = converter_running;
        press(ic::batterydisable);
        EXPECT_FALSE(trailer.BatteryOn) << "the occupied battery";
        // With the converter running both stay up, with it stopped both come down, so the case's
        // own flag is the expected value.
        EXPECT_EQ(powered.FrontPantographRaised, converter_running);
        EXPECT_EQ(powered.RearPantographRaised, converter_running);
        start_over();
    }
}

TEST_F(PowerCommands, BatteryEnablePutsTheConsistToTheCurrentLightsPreset) {
    const unit mu = ezt_unit("1", 1500.0);
    TVehiclePhysics &powered = *mu.powered->Physics;
    powered.OccupiedCab = 1;
    // Bound to the powered car itself, not through multiple_unit, because the preset and the
    // battery are wanted on the same vehicle here.
    cab->BindVehicle(mu.powered);
    ASSERT_GT(powered.LightsListSize, 0);
    powered.LightsPosition = 2;
    press(ic::batteryenable);
    // Preset 2 is 17 in front and 4 behind; the unit's other end shows the rear lights.
    const TDynamicObject *head = mu.powered->LastVehicle(0, coupling::control);
    const TDynamicObject *tail = mu.powered->LastVehicle(1, coupling::control);
    ASSERT_NE(head, tail);
    // A car may stand either way round in the unit, so its front and rear bits are added. The sum
    // is right whichever end of the car faces outward.
    EXPECT_EQ(head->Physics->LightBitsFront + head->Physics->LightBitsRear, 17);
    EXPECT_EQ(tail->Physics->LightBitsFront + tail->Physics->LightBitsRear, 4);
}

// One row describes a pantograph completely, so a single test body can check both ends. The member
// pointer picks the physics flag, and the index picks the matching entry in
// PantographLoweredSounded: 0 in front, 1 at the rear.
struct pantograph_case {
    const char *name;
    input_command raise;
    input_command lower;
    input_command toggle;
    g up;
    g off;
    bool TVehiclePhysics::*raised;
    int index;
};

constexpr pantograph_case pantograph_cases[] = {
    {"front", ic::pantographraisefront, ic::pantographlowerfront, ic::pantographtogglefront, g::pantfront_sw,
     g::pantfrontoff_sw, &TVehiclePhysics::FrontPantographRaised, 0},
    {"rear", ic::pantographraiserear, ic::pantographlowerrear, ic::pantographtogglerear, g::pantrear_sw,
     g::pantrearoff_sw, &TVehiclePhysics::RearPantographRaised, 1},
};

TEST_F(PowerCommands, PantographCommandsMoveTheirControlsAndTheControlledPantograph) {
    for (const pantograph_case &end : pantograph_cases) {
        SCOPED_TRACE(end.name);
        const unit mu = multiple_unit();
        TVehiclePhysics &powered = *mu.powered->Physics;
        define({end.up, end.off, g::pantselected_sw, g::pantselectedoff_sw});
        // Set beforehand so that the raise has something to clear. Left set, it would keep the
        // next lowering silent.
        mu.powered->PantographLoweredSounded[static_cast<std::size_t>(end.index)] = true;

        press(end.raise);
        EXPECT_TRUE(powered.*end.raised);
        EXPECT_FALSE(mu.powered->PantographLoweredSounded[static_cast<std::size_t>(end.index)])
            << "the next lowering is heard";
        EXPECT_FLOAT_EQ(value(end.up), 1.0f);
        // The selected-pantograph controls move along with those of the named end, for raising as
        // well as for lowering.
        EXPECT_FLOAT_EQ(value(g::pantselected_sw), 1.0f);
        EXPECT_FLOAT_EQ(value(end.off), 0.0f);
        release(end.raise);
        EXPECT_FLOAT_EQ(value(end.up), 1.0f) << "a latching switch stays";

        press(end.lower);
        EXPECT_FALSE(powered.*end.raised);
        EXPECT_FLOAT_EQ(value(end.up), 0.0f);
        EXPECT_FLOAT_EQ(value(g::pantselected_sw), 0.0f);
        EXPECT_FLOAT_EQ(value(end.off), 1.0f);
        EXPECT_FLOAT_EQ(value(g::pantselectedoff_sw), 1.0f);

        press(end.toggle);
        EXPECT_TRUE(powered.*end.raised);
        press(end.toggle);
        EXPECT_FALSE(powered.*end.raised);
        // A held key sends repeats. If the toggle acted on them, the pantograph would go up and
        // down for as long as the key was held.
        repeat(end.toggle);
        EXPECT_FALSE(powered.*end.raised);
        EXPECT_FALSE(mu.trailer->Physics->FrontPantographRaised || mu.trailer->Physics->RearPantographRaised)
            << "the occupied trailer has none to raise";
        start_over();
    }
}

TEST_F(PowerCommands, ImpulsePantographSwitchesReturnWhenLetGo) {
    TVehiclePhysics &loco = locomotive();
    // The setting makes the switches spring back. The release resets the controls alone and leaves
    // the pantograph up.
    loco.Pantograph = "impulse";
    define({g::pantfront_sw, g::pantfrontoff_sw, g::pantselected_sw});
    press(ic::pantographraisefront);
    EXPECT_TRUE(loco.FrontPantographRaised);
    release(ic::pantographraisefront);
    EXPECT_TRUE(loco.FrontPantographRaised);
    for (g control : {g::pantfront_sw, g::pantfrontoff_sw, g::pantselected_sw}) {
        EXPECT_FLOAT_EQ(value(control), 0.0f) << cab_gauge_keyword(control);
    }
    // As the pantograph is up, the toggle takes the lowering path and moves the off control, which
    // returns in turn on release.
    press(ic::pantographtogglefront);
    EXPECT_FLOAT_EQ(value(g::pantfrontoff_sw), 1.0f);
    EXPECT_FALSE(loco.FrontPantographRaised);
    release(ic::pantographtogglefront);
    EXPECT_FLOAT_EQ(value(g::pantfrontoff_sw), 0.0f);
}

TEST_F(PowerCommands, AnImpulsePantographWithoutOffControlsIsNotLoweredByItsLowerCommand) {
    TVehiclePhysics &loco = locomotive();
    loco.Pantograph = "impulse";
    define({g::pantfront_sw});
    // Pantograph and switch are put in the raised position by hand, so that the lower command has
    // both a state and a control it could change.
    loco.SetFrontPantograph(true, 0);
    cab->gauge(g::pantfront_sw).UpdateValue(1.0f);
    press(ic::pantographlowerfront);
    EXPECT_TRUE(loco.FrontPantographRaised) << "nothing on press";
    EXPECT_FLOAT_EQ(value(g::pantfront_sw), 1.0f);
    release(ic::pantographlowerfront);
    EXPECT_FLOAT_EQ(value(g::pantfront_sw), 0.0f) << "the release resets the front controls";
    EXPECT_TRUE(loco.FrontPantographRaised);

    // With an off control the same command lowers it.
    define({g::pantfrontoff_sw});
    press(ic::pantographlowerfront);
    EXPECT_FALSE(loco.FrontPantographRaised);
}

TEST_F(PowerCommands, LowerAllNeedsItsSwitchAndLowersBothPantographs) {
    const unit mu = multiple_unit();
    TVehiclePhysics &powered = *mu.powered->Physics;
    powered.SetFrontPantograph(true, 0);
    powered.SetRearPantograph(true, 0);
    // A click without the switch gives one log line, not two, so the release stays silent. The
    // pantographs must not move either.
    click(ic::pantographlowerall);
    EXPECT_EQ(log_lines_with("Lower All Pantographs switch is missing, or wasn't defined"), 1);
    EXPECT_TRUE(powered.FrontPantographRaised && powered.RearPantographRaised);

    define({g::pantalloff_sw});
    mu.powered->PantographLoweredSounded = {true, true};
    press(ic::pantographlowerall);
    EXPECT_FALSE(powered.FrontPantographRaised || powered.RearPantographRaised);
    EXPECT_FALSE(mu.powered->PantographLoweredSounded[0] || mu.powered->PantographLoweredSounded[1]);
    EXPECT_FLOAT_EQ(value(g::pantalloff_sw), 1.0f);
    // This control was not defined, yet its value follows the switch: a missing sub-model does not
    // stop the handler from setting it.
    EXPECT_FLOAT_EQ(value(g::pantselectedoff_sw), 1.0f);
    release(ic::pantographlowerall);
    EXPECT_FLOAT_EQ(value(g::pantalloff_sw), 0.0f);
    EXPECT_FLOAT_EQ(value(g::pantselectedoff_sw), 0.0f);
    // Still the line from the first click, as nothing more is logged once the switch is defined.
    EXPECT_EQ(log_lines_with("Lower All Pantographs"), 1);
}

TEST_F(PowerCommands, ThePantographCompressorRunsOnlyFromTheMachineRoomWhileHeld) {
    struct location {
        const char *name;
        int occupied_cab;
        bool works;
    };
    for (const location &where : {location{"front cab", 1, false}, location{"rear cab", -1, false},
                                  location{"machine room", 0, true}}) {
        SCOPED_TRACE(where.name);
        TVehiclePhysics &loco = locomotive();
        loco.OccupiedCab = where.occupied_cab;
        // Battery and a low reservoir are given in all three places, so the cab index alone
        // decides whether the compressor starts.
        loco.BatteryOn = true;
        loco.PantPressure = 2.0;
        press(ic::pantographcompressoractivate);
        EXPECT_EQ(loco.PantCompressorRunning, where.works);
        EXPECT_FLOAT_EQ(value(g::pantcompressor_sw), where.works ? 1.0f : 0.0f);
        // Stopped by hand to prove that the repeat starts it again, and does not merely leave it
        // running from the press.
        loco.PantCompressorRunning = false;
        repeat(ic::pantographcompressoractivate);
        EXPECT_EQ(loco.PantCompressorRunning, where.works) << "held, it keeps running";
        release(ic::pantographcompressoractivate);
        EXPECT_FALSE(loco.PantCompressorRunning);
        EXPECT_FLOAT_EQ(value(g::pantcompressor_sw), 0.0f);

        // The starting position is read, not assumed, so the check holds whichever way the valve
        // stands.
        const bool valve = loco.PantCompressorValve;
        press(ic::pantographcompressorvalvetoggle);
        EXPECT_EQ(loco.PantCompressorValve, where.works ? !valve : valve);
        start_over();
    }
}

TEST_F(PowerCommands, AMultipleUnitWorksThePantographCompressorFromItsPoweredCar) {
    unit mu = multiple_unit();
    TVehiclePhysics &powered = *mu.powered->Physics;
    powered.BatteryOn = true;
    press(ic::pantographcompressoractivate);
    // The battery is on, so the refusal comes from where the driver sits. The trailer is neither a
    // powered car nor a machine room.
    EXPECT_FALSE(powered.PantCompressorRunning) << "not from the trailer's cab";

    mu.powered->Physics->OccupiedCab = 1;
    cab->BindVehicle(mu.powered);
    press(ic::pantographcompressoractivate);
    EXPECT_TRUE(powered.PantCompressorRunning) << "a unit's powered car, whatever its cab";
    release(ic::pantographcompressoractivate);

    powered.PantPressure = 4.9;
    press(ic::pantographcompressoractivate);
    EXPECT_FALSE(powered.PantCompressorRunning) << "the reservoir is full";
    // The pressure is brought down again before the battery is cut, which leaves the missing
    // battery as the only cause of the refusal.
    powered.PantPressure = 1.0;
    powered.BatteryOn = false;
    press(ic::pantographcompressoractivate);
    EXPECT_FALSE(powered.PantCompressorRunning) << "no battery";
}

TEST_F(PowerCommands, TheValveControlShowsTheValveInverted) {
    TVehiclePhysics &loco = locomotive();
    // The valve answers only in the machine room, index 0; from a cab the presses below would
    // change nothing.
    loco.OccupiedCab = 0;
    loco.PantCompressorValve = false;
    press(ic::pantographcompressorvalvetoggle);
    EXPECT_TRUE(loco.PantCompressorValve);
    EXPECT_FLOAT_EQ(value(g::pantcompressorvalve_sw), 0.0f);
    press(ic::pantographcompressorvalvetoggle);
    EXPECT_FALSE(loco.PantCompressorValve);
    EXPECT_FLOAT_EQ(value(g::pantcompressorvalve_sw), 1.0f);
    release(ic::pantographcompressorvalvetoggle);
    EXPECT_FALSE(loco.PantCompressorValve) << "press only";
}

TEST_F(PowerCommands, ReleasingTheCloseButtonClosesTheMainSwitchOnceClosingIsArmed) {
    TVehiclePhysics &loco = locomotive();
    define({g::main_on_bt, g::main_off_bt});
    // The switch must have rested longer than SCDelay before it may close. One second more removes
    // that obstacle, so only the arming decides below.
    loco.MainSwitchTimer = loco.SCDelay + 1.0;

    press(ic::linebreakerclose);
    EXPECT_FLOAT_EQ(value(g::main_on_bt), 1.0f);
    release(ic::linebreakerclose);
    EXPECT_FLOAT_EQ(value(g::main_on_bt), 0.0f);
    EXPECT_FALSE(loco.MainSwitchClosed) << "let go before the closing delay";
    // The sequence state is 0 for open, 1 for closed and 2 for armed: held long enough for the
    // release to close the switch.
    EXPECT_EQ(cab->lineBreakerState, 0);

    press(ic::linebreakerclose);
    // Holding the button would bring this state about through the cab's update. As none runs here,
    // state and timer are written directly, after the press and before the release.
    cab->lineBreakerState = 2;
    cab->lineBreakerTimer = 1.0f;
    release(ic::linebreakerclose);
    EXPECT_TRUE(loco.MainSwitchClosed);
    EXPECT_EQ(cab->lineBreakerState, 1);
    EXPECT_FLOAT_EQ(cab->lineBreakerTimer, 0.0f);

    press(ic::linebreakeropen);
    EXPECT_FLOAT_EQ(value(g::main_off_bt), 1.0f);
    EXPECT_FALSE(loco.MainSwitchClosed);
    EXPECT_EQ(cab->lineBreakerState, 0);
    release(ic::linebreakeropen);
    EXPECT_FLOAT_EQ(value(g::main_off_bt), 0.0f);
}

TEST_F(PowerCommands, ARefusedClosingFallsBackToOpen) {
    TVehiclePhysics &loco = locomotive();
    define({g::main_on_bt});
    loco.MainSwitchTimer = 0.0; // the switch has not rested long enough
    press(ic::linebreakerclose);
    cab->lineBreakerState = 2;
    release(ic::linebreakerclose);
    EXPECT_FALSE(loco.MainSwitchClosed);
    // The state must not stay at 2 after a refusal, or the next release would count as armed
    // without the button having been held.
    EXPECT_EQ(cab->lineBreakerState, 0);
}

TEST_F(PowerCommands, WithoutPushButtonsTheMainSwitchLeverIsUsed) {
    TVehiclePhysics &loco = locomotive();
    // With neither button defined, the same two commands move the lever instead.
    define({g::main_sw});
    press(ic::linebreakerclose);
    release(ic::linebreakerclose);
    EXPECT_FLOAT_EQ(value(g::main_sw), 1.0f) << "a locomotive's lever stays closed; the update closes the switch";
    // No update has run, so the closed switch and its state are set by hand to give the open
    // command something to open.
    loco.MainSwitchClosed = true;
    cab->lineBreakerState = 1;
    press(ic::linebreakeropen);
    EXPECT_FLOAT_EQ(value(g::main_sw), 0.0f);
    EXPECT_FALSE(loco.MainSwitchClosed);
}

TEST_F(PowerCommands, OpeningAMultipleUnitWithoutAnOffButtonMovesItsLeverAndLeavesTheSwitch) {
    const unit mu = multiple_unit();
    TVehiclePhysics &powered = *mu.powered->Physics;
    define({g::main_sw});
    powered.MainSwitchClosed = true;
    cab->lineBreakerState = 1;
    press(ic::linebreakeropen);
    // The unit's lever goes to 1 for opening and for closing alike and back to 0 when let go,
    // whereas a locomotive's lever is put to 0 to open.
    EXPECT_FLOAT_EQ(value(g::main_sw), 1.0f);
    EXPECT_TRUE(powered.MainSwitchClosed) << "no SetMainSwitch on an ezt";
    EXPECT_EQ(cab->lineBreakerState, 1);
    release(ic::linebreakeropen);
    EXPECT_FLOAT_EQ(value(g::main_sw), 0.0f);

    // Its closing lever springs back when let go.
    press(ic::linebreakerclose);
    EXPECT_FLOAT_EQ(value(g::main_sw), 1.0f);
    release(ic::linebreakerclose);
    EXPECT_FLOAT_EQ(value(g::main_sw), 0.0f);
}

TEST_F(PowerCommands, TheLineBreakerToggleFollowsTheSequenceState) {
    TVehiclePhysics &loco = locomotive();
    define({g::main_on_bt, g::main_off_bt});
    loco.MainSwitchTimer = loco.SCDelay + 1.0;

    cab->lineBreakerState = 2;
    // The press has to be ignored in this state. The release that follows then finds the closing
    // still armed and completes it.
    press(ic::linebreakertoggle);
    EXPECT_FLOAT_EQ(value(g::main_on_bt), 0.0f) << "nothing while closing is armed";
    EXPECT_FLOAT_EQ(value(g::main_off_bt), 0.0f);
    EXPECT_FALSE(loco.MainSwitchClosed);
    release(ic::linebreakertoggle);
    EXPECT_TRUE(loco.MainSwitchClosed) << "the release of an armed closing closes";
    EXPECT_EQ(cab->lineBreakerState, 1);

    press(ic::linebreakertoggle);
    EXPECT_FALSE(loco.MainSwitchClosed) << "closed: the toggle opens";
    EXPECT_FLOAT_EQ(value(g::main_off_bt), 1.0f);
    release(ic::linebreakertoggle);
    EXPECT_FLOAT_EQ(value(g::main_off_bt), 0.0f);

    press(ic::linebreakertoggle);
    EXPECT_FLOAT_EQ(value(g::main_on_bt), 1.0f) << "open: the toggle starts closing";
    // The release comes without the state having reached 2, so the switch stays open, just as with
    // the close command itself.
    release(ic::linebreakertoggle);
    EXPECT_FLOAT_EQ(value(g::main_on_bt), 0.0f);
    EXPECT_FALSE(loco.MainSwitchClosed);
}

TEST_F(PowerCommands, TheConverterSwitchesItsCompressorWhenThatRunsOnConverterPower) {
    // With 2 the compressor runs on converter power and follows the converter switch. With 0 it
    // has its own switch and must stay as it was.
    for (const int compressor_power : {0, 2}) {
        SCOPED_TRACE(compressor_power);
        TVehiclePhysics &loco = locomotive();
        loco.CompressorPower = compressor_power;
        define({g::converter_sw, g::converteroff_sw});
        press(ic::converterenable);
        EXPECT_TRUE(loco.ConverterSwitch);
        EXPECT_FLOAT_EQ(value(g::converter_sw), 1.0f);
        EXPECT_EQ(loco.CompressorSwitch, compressor_power == 2);
        release(ic::converterenable);
        EXPECT_FLOAT_EQ(value(g::converter_sw), 1.0f) << "a manual switch stays";

        // Without a battery, stopping the converter also lowers the pantographs, so it is switched
        // on to keep that effect out of this test.
        loco.BatteryOn = true;
        loco.SetFrontPantograph(true, 0);
        press(ic::converterdisable);
        EXPECT_FALSE(loco.ConverterSwitch);
        EXPECT_FALSE(loco.CompressorSwitch);
        EXPECT_FLOAT_EQ(value(g::converter_sw), 0.0f);
        EXPECT_FLOAT_EQ(value(g::converteroff_sw), 1.0f);
        EXPECT_TRUE(loco.FrontPantographRaised) << "the battery holds them up";

        press(ic::convertertoggle);
        EXPECT_TRUE(loco.ConverterSwitch);
        press(ic::convertertoggle);
        EXPECT_FALSE(loco.ConverterSwitch);
        start_over();
    }
}

TEST_F(PowerCommands, StoppingTheConverterWithoutBatteryLowersThePantographs) {
    TVehiclePhysics &loco = locomotive();
    // The battery has not been switched on in this test, so the converter is the last thing
    // holding the pantographs up.
    loco.SetConverter(true, 0);
    loco.SetFrontPantograph(true, 0);
    loco.SetRearPantograph(true, 0);
    press(ic::converterdisable);
    EXPECT_FALSE(loco.FrontPantographRaised || loco.RearPantographRaised);
}

TEST_F(PowerCommands, AnAutomaticConverterIgnoresEveryConverterCommand) {
    const unit mu = multiple_unit();
    TVehiclePhysics &powered = *mu.powered->Physics;
    // The three commands are ignored because of this start mode. If the unit started its converter
    // by hand, the test would prove nothing.
    ASSERT_EQ(powered.ConverterStart, start_mode::Automatic);
    define({g::converter_sw, g::converteroff_sw, g::converterlocal_sw});
    for (input_command command : {ic::converterenable, ic::converterdisable, ic::convertertogglelocal}) {
        click(command);
    }
    // Enable and disable would act on the controlled powered car and the local switch on the
    // occupied trailer, so both vehicles are checked.
    EXPECT_FALSE(powered.ConverterSwitch);
    EXPECT_FALSE(mu.trailer->Physics->ConverterLocalSwitch);
    for (g control : {g::converter_sw, g::converteroff_sw, g::converterlocal_sw}) {
        EXPECT_FLOAT_EQ(value(control), 0.0f) << "not even the control: " << cab_gauge_keyword(control);
    }
}

TEST_F(PowerCommands, AnImpulseConverterSwitchStartsOnlyOffAClosedMainSwitchAndReturns) {
    TVehiclePhysics &loco = locomotive();
    loco.Converter = "impulse";
    define({g::converter_sw, g::converteroff_sw});
    // The control follows the key even though the converter refuses, so its value says nothing
    // about whether the converter started.
    press(ic::converterenable);
    EXPECT_FLOAT_EQ(value(g::converter_sw), 1.0f);
    EXPECT_FALSE(loco.ConverterSwitch) << "the main switch is open";
    release(ic::converterenable);
    EXPECT_FLOAT_EQ(value(g::converter_sw), 0.0f);

    // A closed main switch is all that was missing: the next press starts the converter, here
    // through the toggle.
    loco.MainSwitchClosed = true;
    press(ic::convertertoggle);
    EXPECT_TRUE(loco.ConverterSwitch);
    release(ic::convertertoggle);
    EXPECT_FLOAT_EQ(value(g::converter_sw), 0.0f);
    press(ic::convertertoggle);
    EXPECT_FALSE(loco.ConverterSwitch);
    EXPECT_FLOAT_EQ(value(g::converteroff_sw), 1.0f);
    release(ic::convertertoggle);
    EXPECT_FLOAT_EQ(value(g::converteroff_sw), 0.0f);
}

TEST_F(PowerCommands, StoppingAUnitConverterClearsItsOverloadUnlessTheCompanionForcedAFault) {
    for (const bool remote_fault : {false, true}) {
        SCOPED_TRACE(remote_fault ? "forced fault" : "no fault");
        const unit mu = multiple_unit();
        TVehiclePhysics &powered = *mu.powered->Physics;
        // The unit starts its converter automatically and would ignore the command altogether, so
        // the mode is changed before anything is switched.
        powered.ConverterStart = start_mode::Manual;
        powered.BatteryOn = true;
        powered.SetConverter(true, 0);
        // Set after the converter has been switched on, so the overload is present when the
        // disable command arrives.
        powered.ConverterBlocked = true;
        if (remote_fault) {
            mu.powered->SetRemoteFaults(4);
        }
        press(ic::converterdisable);
        EXPECT_FALSE(powered.ConverterSwitch);
        // The overload outlives the command exactly when the fault was forced, so the flag of the
        // case is also the expected value.
        EXPECT_EQ(powered.ConverterBlocked, remote_fault);
        start_over();
    }
}

TEST_F(PowerCommands, TheLocalConverterSwitchNeedsItsControlAndFlipsTheOccupiedSwitch) {
    TVehiclePhysics &loco = locomotive();
    press(ic::convertertogglelocal);
    EXPECT_FALSE(loco.ConverterLocalSwitch) << "no control";
    define({g::converterlocal_sw});
    press(ic::convertertogglelocal);
    EXPECT_TRUE(loco.ConverterLocalSwitch);
    EXPECT_FLOAT_EQ(value(g::converterlocal_sw), 1.0f);
    // Only presses flip the switch; the release leaves it on.
    release(ic::convertertogglelocal);
    EXPECT_TRUE(loco.ConverterLocalSwitch);
    // The control has not moved yet (no frame ran): its position is still below 0.5.
    press(ic::convertertogglelocal);
    EXPECT_FALSE(loco.ConverterLocalSwitch);
    EXPECT_FLOAT_EQ(value(g::converterlocal_sw), 0.0f);
}

TEST_F(PowerCommands, TheConverterOverloadResetClearsOnlyWithEverythingOff) {
    // Each of the two failing rows has one thing switched on, so each condition is shown to block
    // the reset by itself.
    struct reset_case {
        const char *name;
        bool main_switch;
        float converter_switch;
        bool cleared;
    };
    for (const reset_case &c : {reset_case{"all off", false, 0.0f, true}, reset_case{"main switch", true, 0.0f, false},
                                reset_case{"converter switch", false, 1.0f, false}}) {
        SCOPED_TRACE(c.name);
        TVehiclePhysics &loco = locomotive();
        loco.MainSwitchClosed = c.main_switch;
        // The handler goes by the value of the cab control here, although no sub-model defines it
        // and the converter itself was not started.
        cab->gauge(g::converter_sw).UpdateValue(c.converter_switch);
        loco.ConverterBlocked = true;
        press(ic::converteroverloadrelayreset);
        EXPECT_EQ(loco.ConverterBlocked, !c.cleared);
        EXPECT_FLOAT_EQ(value(g::converterfuse_bt), 1.0f);
        release(ic::converteroverloadrelayreset);
        EXPECT_FLOAT_EQ(value(g::converterfuse_bt), 0.0f);
        // The reset works without its button and only logs that it is missing. One line per pass
        // is right because locomotive() empties the log each time.
        EXPECT_EQ(log_lines_with("Converter Overload Relay Reset button is missing, or wasn't defined"), 1);
        start_over();
    }
    const unit mu = multiple_unit();
    mu.powered->Physics->ConverterBlocked = true;
    press(ic::converteroverloadrelayreset);
    EXPECT_TRUE(mu.powered->Physics->ConverterBlocked) << "not on a multiple unit";
}

TEST_F(PowerCommands, TheCompressorCommandsNeedACompressorOfItsOwn) {
    TVehiclePhysics &loco = locomotive();
    define({g::compressor_sw});
    // Here the compressor still has a switch of its own, since its power setting is not 2 until
    // the line further down.
    press(ic::compressorenable);
    EXPECT_TRUE(loco.CompressorSwitch);
    EXPECT_FLOAT_EQ(value(g::compressor_sw), 1.0f);
    press(ic::compressortoggle);
    EXPECT_FALSE(loco.CompressorSwitch);
    EXPECT_FLOAT_EQ(value(g::compressor_sw), 0.0f);
    press(ic::compressortoggle);
    EXPECT_TRUE(loco.CompressorSwitch);
    press(ic::compressordisable);
    EXPECT_FALSE(loco.CompressorSwitch);
    // Sent while the compressor is off, so a release that acted like the press would turn it on.
    release(ic::compressorenable);
    EXPECT_FALSE(loco.CompressorSwitch) << "press only";

    // With this setting the command is refused entirely: neither the compressor nor its control
    // moves.
    loco.CompressorPower = 2;
    press(ic::compressorenable);
    EXPECT_FALSE(loco.CompressorSwitch) << "on converter power the converter switches it";
    EXPECT_FLOAT_EQ(value(g::compressor_sw), 0.0f);
}

TEST_F(PowerCommands, TheLocalCompressorSwitchFlipsOnlyWithoutConverterPower) {
    TVehiclePhysics &loco = locomotive();
    press(ic::compressortogglelocal);
    EXPECT_FALSE(loco.CompressorLocalSwitch) << "no control";
    define({g::compressorlocal_sw});
    press(ic::compressortogglelocal);
    EXPECT_TRUE(loco.CompressorLocalSwitch);
    EXPECT_FLOAT_EQ(value(g::compressorlocal_sw), 1.0f);
    press(ic::compressortogglelocal);
    EXPECT_FALSE(loco.CompressorLocalSwitch);
    // The control is still defined, so the refusal that follows can only come from the converter
    // power.
    loco.CompressorPower = 2;
    press(ic::compressortogglelocal);
    EXPECT_FALSE(loco.CompressorLocalSwitch);
}

TEST_F(PowerCommands, HeatingActsOnTheControlledCarAndItsToggleNeedsTheSwitch) {
    const unit mu = multiple_unit();
    TVehiclePhysics &powered = *mu.powered->Physics;
    // The toggle needs its control and otherwise just logs. Enable and disable, tried next, work
    // without it and log nothing.
    click(ic::heatingtoggle);
    EXPECT_EQ(log_lines_with("Train Heating switch is missing, or wasn't defined"), 1);
    EXPECT_FALSE(powered.TrainHeatingOn);
    press(ic::heatingenable);
    EXPECT_TRUE(powered.TrainHeatingOn);
    EXPECT_FALSE(mu.trailer->Physics->TrainHeatingOn);
    press(ic::heatingdisable);
    EXPECT_FALSE(powered.TrainHeatingOn);

    define({g::trainheating_sw});
    press(ic::heatingtoggle);
    EXPECT_TRUE(powered.TrainHeatingOn);
    EXPECT_FLOAT_EQ(value(g::trainheating_sw), 1.0f);
    press(ic::heatingtoggle);
    EXPECT_FALSE(powered.TrainHeatingOn);
    EXPECT_FLOAT_EQ(value(g::trainheating_sw), 0.0f);
}

TEST_F(PowerCommands, APushButtonHoldsTheMotorConnectorsOpenWhilePressed) {
    TVehiclePhysics &loco = locomotive();
    // Both commands belong to the same button, so each click logs the same missing name once,
    // which makes two lines.
    click(ic::motorconnectorsopen);
    click(ic::motorconnectorsclose);
    EXPECT_EQ(log_lines_with("Open Motor Power Connectors button is missing, or wasn't defined"), 2);
    EXPECT_FALSE(loco.MotorConnectorsOpen);

    define({g::stlinoff_bt});
    press(ic::motorconnectorsopen);
    EXPECT_TRUE(loco.MotorConnectorsOpen);
    EXPECT_FLOAT_EQ(value(g::stlinoff_bt), 1.0f);
    // With the default button type the connectors stay open only while it is held, so the release
    // undoes both the state and the control.
    release(ic::motorconnectorsopen);
    EXPECT_FALSE(loco.MotorConnectorsOpen);
    EXPECT_FLOAT_EQ(value(g::stlinoff_bt), 0.0f);
}

TEST_F(PowerCommands, AToggleSwitchOpensTheMotorConnectorsUntilPressedAgainOrClosed) {
    TVehiclePhysics &loco = locomotive();
    // With this type the open command alternates on each press and its release changes nothing:
    // the first click opens, the second closes, the third opens again.
    loco.MotorConnectors = "toggle";
    define({g::stlinoff_bt});
    click(ic::motorconnectorsopen);
    EXPECT_TRUE(loco.MotorConnectorsOpen);
    EXPECT_FLOAT_EQ(value(g::stlinoff_bt), 1.0f);
    click(ic::motorconnectorsopen);
    EXPECT_FALSE(loco.MotorConnectorsOpen);
    EXPECT_FLOAT_EQ(value(g::stlinoff_bt), 0.0f);
    click(ic::motorconnectorsopen);
    // The close command ends the open state directly. The connectors were opened again first, so
    // that it has something to do.
    press(ic::motorconnectorsclose);
    EXPECT_FALSE(loco.MotorConnectorsOpen);
    EXPECT_FLOAT_EQ(value(g::stlinoff_bt), 0.0f);
}

TEST_F(PowerCommands, TwoSectionLocomotivesShareTheirMotorConnectorsOverThePermanentCoupling) {
    for (const int type : {train_type::et41, train_type::et42, train_type::ezt}) {
        SCOPED_TRACE(type);
        const unit pair = ezt_unit("1", 1500.0);
        TVehiclePhysics &powered = *pair.powered->Physics;
        // The same coupled pair serves all three types by overwriting the type of its powered car.
        // The coupling stays the same, so a different result can only come from the type.
        powered.VehicleTypeBits = type;
        cab->BindVehicle(pair.powered);
        define({g::stlinoff_bt});
        press(ic::motorconnectorsopen);
        EXPECT_TRUE(powered.MotorConnectorsOpen);
        // The other section follows for et41 and et42. For ezt only the powered car opens its
        // connectors.
        EXPECT_EQ(pair.trailer->Physics->MotorConnectorsOpen, type != train_type::ezt);
        release(ic::motorconnectorsopen);
        EXPECT_FALSE(pair.trailer->Physics->MotorConnectorsOpen);
        start_over();
    }
}

TEST_F(PowerCommands, DamagedMotorsAreDisconnectedOnlyFromTheMachineRoom) {
    TVehiclePhysics &loco = locomotive();
    loco.ActivatedCab = 0;
    // Added to the flags without disturbing others already set. The test for the cleared bit below
    // looks at this one alone.
    loco.DamageFlags |= damage::engine;
    const int axles = loco.PoweredAxles;
    // With a single axle, half would be zero in whole numbers and the check would lose its sense.
    ASSERT_GT(axles, 1);
    press(ic::motordisconnect);
    EXPECT_EQ(loco.PoweredAxles, axles) << "from the cab";
    // Only the occupied cab changes between the two attempts, so it is what decides.
    loco.OccupiedCab = 0;
    press(ic::motordisconnect);
    // Half the powered axles are given up, for instance 2 out of 4, and the damage flag is cleared
    // in the same step.
    EXPECT_EQ(loco.PoweredAxles, axles / 2);
    EXPECT_EQ(loco.DamageFlags & damage::engine, 0);
}

TEST_F(PowerCommands, TheMotorOverloadResetWorksEvenWithoutItsButton) {
    TVehiclePhysics &loco = locomotive();
    loco.OverloadTripped = true;
    press(ic::motoroverloadrelayreset);
    // Unlike the lower-all switch, a missing button is only logged: the relay is reset and the
    // control's value moves all the same.
    EXPECT_EQ(log_lines_with("Motor Overload Relay Reset button is missing, or wasn't defined"), 1);
    EXPECT_FALSE(loco.OverloadTripped);
    EXPECT_FLOAT_EQ(value(g::fuse_bt), 1.0f);
    release(ic::motoroverloadrelayreset);
    EXPECT_FLOAT_EQ(value(g::fuse_bt), 0.0f);
    EXPECT_EQ(log_lines_with("Motor Overload Relay Reset"), 1) << "logged on press only";

    define({g::fuse_bt});
    loco.OverloadTripped = true;
    press(ic::motoroverloadrelayreset);
    EXPECT_FALSE(loco.OverloadTripped);
    // Still one line in total, since the button is now defined and the second reset had nothing to
    // report.
    EXPECT_EQ(log_lines_with("Motor Overload Relay Reset"), 1);
}

TEST_F(PowerCommands, TheThresholdSwitchShowsOnlyWhatTheRelayAccepted) {
    TVehiclePhysics &loco = locomotive();
    // The low limit is where the test starts, so setting the high one is a real change that the
    // relay can accept.
    ASSERT_EQ(loco.OverloadCurrent, loco.ImaxLo);
    press(ic::motoroverloadrelaythresholdsethigh);
    EXPECT_EQ(loco.OverloadCurrent, loco.ImaxHi);
    EXPECT_FLOAT_EQ(value(g::maxcurrent_sw), 1.0f);
    press(ic::motoroverloadrelaythresholdtoggle);
    EXPECT_EQ(loco.OverloadCurrent, loco.ImaxLo);
    EXPECT_FLOAT_EQ(value(g::maxcurrent_sw), 0.0f);
    press(ic::motoroverloadrelaythresholdtoggle);
    EXPECT_EQ(loco.OverloadCurrent, loco.ImaxHi);
    press(ic::motoroverloadrelaythresholdsetlow);
    EXPECT_EQ(loco.OverloadCurrent, loco.ImaxLo);
    EXPECT_FLOAT_EQ(value(g::maxcurrent_sw), 0.0f);
    press(ic::motoroverloadrelaythresholdsethigh);

    // A refused change leaves the switch where it was.
    cab->gauge(g::maxcurrent_sw).UpdateValue(0.5f);
    press(ic::motoroverloadrelaythresholdsethigh);
    EXPECT_FLOAT_EQ(value(g::maxcurrent_sw), 0.5f);
}

TEST_F(PowerCommands, WithShuntModeTheThresholdToggleSelectsIt) {
    TVehiclePhysics &loco = locomotive();
    loco.EngineType = engine_kind::DieselEngine;
    // With shunt mode available on this engine type and the reverser in the middle, the toggle
    // selects that mode in place of the overload limit, but shows it on the same control.
    loco.ShuntModeOn = 1;
    loco.ReverserPosition = 0;
    press(ic::motoroverloadrelaythresholdtoggle);
    EXPECT_TRUE(loco.ShuntModeSelected);
    EXPECT_FLOAT_EQ(value(g::maxcurrent_sw), 1.0f);
    press(ic::motoroverloadrelaythresholdtoggle);
    EXPECT_FALSE(loco.ShuntModeSelected);
    EXPECT_FLOAT_EQ(value(g::maxcurrent_sw), 0.0f);
}

TEST_F(PowerCommands, TheNotchingRelayToggleFlipsTheAutomaticRelay) {
    TVehiclePhysics &loco = locomotive();
    ASSERT_EQ(loco.AutoRelay, 2) << "optional on the demo locomotive";
    // The relay's starting state is not fixed here, so the checks compare with it: one press
    // differs, the release changes nothing, and a second press restores it.
    const bool before = loco.AutoRelayOn;
    press(ic::notchingrelaytoggle);
    EXPECT_NE(loco.AutoRelayOn, before);
    release(ic::notchingrelaytoggle);
    EXPECT_NE(loco.AutoRelayOn, before);
    press(ic::notchingrelaytoggle);
    EXPECT_EQ(loco.AutoRelayOn, before);
}

TEST_F(PowerCommands, TheBrakingIndicatorBelongsToMultipleUnits) {
    TVehiclePhysics &loco = locomotive();
    press(ic::mubrakingindicatortoggle);
    EXPECT_EQ(log_lines_with("Braking Indicator switch is missing, or wasn't defined"), 1);
    // The control is now present, so the second press shows that the vehicle type refuses the
    // command, not the missing switch.
    define({g::signalling_sw});
    press(ic::mubrakingindicatortoggle);
    EXPECT_FALSE(loco.BrakingIndicator) << "a locomotive has none";
    EXPECT_FLOAT_EQ(value(g::signalling_sw), 0.0f);
    start_over();
    const unit mu = multiple_unit();
    // The cab is new after start_over, so the control defined for the locomotive is gone and has
    // to be defined again.
    define({g::signalling_sw});
    press(ic::mubrakingindicatortoggle);
    EXPECT_TRUE(mu.powered->Physics->BrakingIndicator);
    EXPECT_FALSE(mu.trailer->Physics->BrakingIndicator);
    EXPECT_FLOAT_EQ(value(g::signalling_sw), 1.0f);
    press(ic::mubrakingindicatortoggle);
    EXPECT_FALSE(mu.powered->Physics->BrakingIndicator);
    EXPECT_FLOAT_EQ(value(g::signalling_sw), 0.0f);
}

TEST_F(PowerCommands, TheCurrentSourceButtonShowsTheOtherUnitWhileHeld) {
    const auto units = two_units(1500.0);
    // Bound to the powered car of the first unit by hand, so the log is also cleared by hand, as
    // the fixture's helpers do it otherwise.
    cab->BindVehicle(units[0].powered);
    reset_log_state();
    click(ic::mucurrentindicatorothersourceactivate);
    EXPECT_EQ(log_lines_with("Current Indicator Source switch is missing, or wasn't defined"), 1);
    EXPECT_FALSE(cab->showOtherUnitCurrents);
    define({g::nextcurrent_sw});
    press(ic::mucurrentindicatorothersourceactivate);
    EXPECT_TRUE(cab->showOtherUnitCurrents);
    EXPECT_FLOAT_EQ(value(g::nextcurrent_sw), 1.0f);
    // A held button keeps sending repeats. They must leave the other unit's currents on show, and
    // only the release returns to the own ones.
    repeat(ic::mucurrentindicatorothersourceactivate);
    EXPECT_TRUE(cab->showOtherUnitCurrents);
    release(ic::mucurrentindicatorothersourceactivate);
    EXPECT_FALSE(cab->showOtherUnitCurrents);
    EXPECT_FLOAT_EQ(value(g::nextcurrent_sw), 0.0f);
}

} // namespace
} // namespace vk38::test
