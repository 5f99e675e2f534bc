/*
 * Runs the cab's auxiliary switch commands (breakers, water heater, pumps, motor blowers) straight
 * through TDriverCab::CommandHandlers and checks both the cab control and the physics flags they
 * change. The fixture binds the cab to one unit and keeps a second one as a witness: a setter call
 * is passed on to it, so its flags tell a call from no call. A table of switch_case rows covers
 * the combinations of return mode, action and prior state, with equipment supplying access to the
 * flags. Shorter tests then cover sequences of presses, the wiring of the handler table and a cab
 * with no vehicle bound.
 */
#include "tests/cab/cab_vehicle_support.h"

#include "cab/cab_auxiliary_rows.h"
#include "foundation/command.h"
#include "physics/vehicle_physics.h"
#include "vehicle/dynamic_object.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace vk38::test {
namespace {

using g = cab_gauge;
using c = input_command;

// The physics flags a command acts on. The all-off switch sets the two
// blower off switches alike: the front one stands in as its "state", the rear
// one as its "off switch".
struct equipment {
    // Printed in the failure trace, where it tells which row went wrong.
    std::string_view name;
    // The gauge whose return mode and position a row sets up, and which the command is expected to
    // move or leave.
    g control;
    // Returns a reference, so one accessor both plants the flag before the command and reads it
    // afterwards. The vehicle is a parameter because the test applies it to own() and to other().
    bool &(*state)(TVehiclePhysics &);
    // The water heater and the circuits link leave it null too, so it has to be tested before a
    // call.
    bool &(*off_switch)(TVehiclePhysics &); // null for the breakers
};

// The lambda captures nothing and so converts to the plain function pointer in equipment. The
// return type must be spelled out: without "-> bool &" it would return a copy of the flag and no
// longer convert.
constexpr equipment water_pump_breaker{"water pump breaker", g::waterpumpbreaker_sw,
                                       [](TVehiclePhysics &v) -> bool & { return v.WaterPumpBreaker; }, nullptr};
constexpr equipment water_heater_breaker{"water heater breaker", g::waterheaterbreaker_sw,
                                         [](TVehiclePhysics &v) -> bool & { return v.WaterHeaterBreaker; }, nullptr};
constexpr equipment water_heater{"water heater", g::waterheater_sw,
                                 [](TVehiclePhysics &v) -> bool & { return v.WaterHeaterSwitch; }, nullptr};
constexpr equipment water_circuits{"water circuits link", g::watercircuitslink_sw,
                                   [](TVehiclePhysics &v) -> bool & { return v.WaterCircuitsLink; }, nullptr};
constexpr equipment fuel_pump{"fuel pump", g::fuelpump_sw,
                              [](TVehiclePhysics &v) -> bool & { return v.FuelPumpSwitch; },
                              [](TVehiclePhysics &v) -> bool & { return v.FuelPumpOffSwitch; }};
constexpr equipment oil_pump{"oil pump", g::oilpump_sw, [](TVehiclePhysics &v) -> bool & { return v.OilPumpSwitch; },
                             [](TVehiclePhysics &v) -> bool & { return v.OilPumpOffSwitch; }};
constexpr equipment water_pump{"water pump", g::waterpump_sw,
                               [](TVehiclePhysics &v) -> bool & { return v.WaterPumpSwitch; },
                               [](TVehiclePhysics &v) -> bool & { return v.WaterPumpOffSwitch; }};
// Index 0 of MotorBlowers is the front side and index 1 the rear; the fixture and the accessors
// below rely on the same order.
constexpr equipment front_blowers{"front blowers", g::motorblowersfront_sw,
                                  [](TVehiclePhysics &v) -> bool & { return v.MotorBlowers[0].Switch; },
                                  [](TVehiclePhysics &v) -> bool & { return v.MotorBlowers[0].OffSwitch; }};
constexpr equipment rear_blowers{"rear blowers", g::motorblowersrear_sw,
                                 [](TVehiclePhysics &v) -> bool & { return v.MotorBlowers[1].Switch; },
                                 [](TVehiclePhysics &v) -> bool & { return v.MotorBlowers[1].OffSwitch; }};
// Since both accessors reach an off switch, the set and set_off columns of its rows agree: a press
// that switches all off expects true and true, where a pump would expect opposite values.
constexpr equipment all_blowers_off{"all blowers off", g::motorblowersalloff_sw,
                                    [](TVehiclePhysics &v) -> bool & { return v.MotorBlowers[0].OffSwitch; },
                                    [](TVehiclePhysics &v) -> bool & { return v.MotorBlowers[1].OffSwitch; }};

// Values for TCabGauge::returnMode. With 0 the control stays where a press puts it; with 1 it goes
// back on release, and that release also ends the function.
constexpr int latching = 0;
constexpr int push_button = 1;
constexpr int press = command_action::press;
constexpr int release = command_action::release;
constexpr int repeat = command_action::repeat;

// One command given to one piece of equipment: the situation before it, then the expected outcome.
// A row describes its start completely, so it doesn't depend on the rows above it.
struct switch_case {
    const equipment *function;
    int return_mode;
    input_command command;
    int action;
    bool state;            // before
    bool off_switch;       // before
    float control_before;
    float control_after;
    // An empty optional differs from false. False expects a call that clears the flag in both
    // units, while empty expects both units to keep what they had.
    std::optional<bool> set;     // the setter's value; none when it is not called
    std::optional<bool> set_off; // the off-switch setter's
};

// Gives SCOPED_TRACE a readable row; the expected values are left out because the failing check
// prints them. It must stay in the namespace of switch_case, where argument-dependent lookup finds
// it for testing::Message.
std::ostream &operator<<(std::ostream &out, const switch_case &k) {
    return out << k.function->name << " " << description_of(k.command).name << " mode " << k.return_mode
               << " action " << k.action << " state " << k.state << " off " << k.off_switch;
}

// The cab in the driving trailer of the first of two units: it controls the
// unit's powered car, whose setters tell the other unit's powered car over the
// control coupling.
class CabAuxiliaryCommands : public CabVehicleTest {
protected:
    // Puts the cab in the first unit's trailer and prepares both powered cars so that the setters'
    // calls can pass between them.
    void SetUp() override {
        CabVehicleTest::SetUp();
        units = two_units(1500.0);
        cab->BindVehicle(units[0].trailer);
        // The tests reach the car through cab->controlled, so a wrong binding has to stop them
        // here: after a fatal failure in SetUp googletest doesn't run the test body.
        ASSERT_EQ(cab->controlled, units[0].powered->Physics.get());
        own().ActivatedCab = 1;
        for (TVehiclePhysics *v : {&own(), &other()}) {
            v->WaterAuxCircuit = true;
        }
        // The driver switches manual blowers; a receiver takes the switches
        // only where its driver's setter would not.
        for (int side : {0, 1}) {
            // The two sides need opposite modes. Manual lets the setter work on the own car;
            // automatic lets the other car take over the value it is sent.
            own().MotorBlowers[side].MotorBlowersStart = start_mode::Manual;
            other().MotorBlowers[side].MotorBlowersStart = start_mode::Automatic;
        }
    }

    // Looks up cab->controlled at the time of the call, so it follows a later BindVehicle. The
    // test that binds no vehicle must not use it.
    TVehiclePhysics &own() { return *cab->controlled; }
    TVehiclePhysics &other() { return *units[1].powered->Physics; }

    // Calls the handler directly, with no queue and no frame in between, so results can be checked
    // on the next line. The command's number is the index into the table, and the slot is not
    // checked before the call.
    void run(input_command command, int action) {
        const command_packet packet{command, action};
        TDriverCab::CommandHandlers[static_cast<std::size_t>(command)](*cab, packet);
    }

    // Unit 0 holds the cab; unit 1 is the witness behind other().
    std::array<unit, 2> units;
};

// Sets up a row, runs its command and compares the control and the flags of both units. Two passes
// are needed for each row: if a setter should send true and the witness already holds true, a
// missing call would go unnoticed, but the pass that starts from false reveals it.
TEST_F(CabAuxiliaryCommands, SwitchCommandsMoveTheirControlAndCallTheSettersByReturnModeAndState) {
    // Columns follow switch_case. In the second row the breaker is already closed and its control
    // stands at 0: the press moves the control to 1, yet the empty set column says that no setter
    // runs, so the witness must keep false in one pass and true in the other.
    const switch_case cases[] = {
        // breakers: the control always moves, the setter only for a change
        {&water_pump_breaker, latching, c::waterpumpbreakerclose, press, false, false, 0, 1, true, {}},
        {&water_pump_breaker, latching, c::waterpumpbreakerclose, press, true, false, 0, 1, {}, {}},
        {&water_pump_breaker, latching, c::waterpumpbreakeropen, press, true, false, 1, 0, false, {}},
        {&water_pump_breaker, latching, c::waterpumpbreakeropen, release, true, false, 1, 1, {}, {}},
        {&water_pump_breaker, push_button, c::waterpumpbreakertoggle, press, false, false, 0, 1, true, {}},
        {&water_heater_breaker, latching, c::waterheaterbreakertoggle, press, true, false, 1, 0, false, {}},
        {&water_heater_breaker, latching, c::waterheaterbreakerclose, repeat, false, false, 0, 0, {}, {}},
        {&water_heater, latching, c::waterheaterenable, press, true, false, 0, 1, {}, {}},
        {&water_heater, latching, c::waterheaterdisable, press, true, false, 1, 0, false, {}},
        {&water_heater, latching, c::waterheatertoggle, press, false, false, 0, 1, true, {}},
        {&water_circuits, latching, c::watercircuitslinktoggle, press, false, false, 0, 1, true, {}},
        {&water_circuits, latching, c::watercircuitslinkdisable, press, false, false, 1, 0, {}, {}},
        // a push-button pump runs while held; its disable does nothing
        {&fuel_pump, push_button, c::fuelpumpenable, press, false, true, 0, 1, true, {}},
        {&fuel_pump, push_button, c::fuelpumpenable, repeat, true, true, 1, 1, {}, {}},
        {&fuel_pump, push_button, c::fuelpumpenable, release, true, true, 1, 0, false, {}},
        {&fuel_pump, push_button, c::fuelpumpdisable, press, true, false, 1, 1, {}, {}},
        {&fuel_pump, push_button, c::fuelpumpdisable, release, true, false, 1, 1, {}, {}},
        {&fuel_pump, push_button, c::fuelpumptoggle, press, true, false, 0, 1, true, {}},
        {&fuel_pump, push_button, c::fuelpumptoggle, release, true, false, 1, 0, false, {}},
        // a latching pump sets the function and its off switch the opposite way
        {&oil_pump, latching, c::oilpumptoggle, press, true, false, 1, 0, false, true},
        {&oil_pump, latching, c::oilpumptoggle, release, false, true, 0, 0, {}, {}},
        {&oil_pump, latching, c::oilpumptoggle, press, false, true, 0, 1, true, false},
        {&oil_pump, latching, c::oilpumpenable, press, true, false, 1, 1, true, false},
        {&oil_pump, latching, c::oilpumpenable, release, true, false, 1, 1, {}, {}},
        {&water_pump, latching, c::waterpumpdisable, press, true, false, 1, 0, false, true},
        {&water_pump, latching, c::waterpumpdisable, repeat, true, false, 1, 1, {}, {}},
        {&water_pump, push_button, c::waterpumptoggle, press, false, false, 0, 1, true, {}},
        // the blowers have their toggle only; the setters take the side
        {&front_blowers, latching, c::motorblowerstogglefront, press, false, true, 0, 1, true, false},
        {&front_blowers, latching, c::motorblowerstogglefront, press, true, false, 1, 0, false, true},
        {&rear_blowers, latching, c::motorblowerstogglerear, press, true, false, 1, 0, false, true},
        {&rear_blowers, push_button, c::motorblowerstogglerear, press, false, false, 0, 1, true, {}},
        {&rear_blowers, push_button, c::motorblowerstogglerear, release, true, false, 1, 0, false, {}},
        // all off: a latching switch flips by its position, a push button holds
        {&all_blowers_off, latching, c::motorblowersdisableall, press, false, false, 0, 1, true, true},
        {&all_blowers_off, latching, c::motorblowersdisableall, press, true, true, 1, 0, false, false},
        {&all_blowers_off, latching, c::motorblowersdisableall, release, true, true, 1, 1, {}, {}},
        {&all_blowers_off, push_button, c::motorblowersdisableall, press, false, false, 0, 1, true, true},
        {&all_blowers_off, push_button, c::motorblowersdisableall, release, true, true, 1, 0, false, false},
        {&all_blowers_off, push_button, c::motorblowersdisableall, repeat, true, true, 1, 1, {}, {}},
    };
    for (const switch_case &k : cases) {
        // The other unit shows each setter call: it takes the value sent,
        // whichever it had.
        for (const bool other_before : {false, true}) {
            SCOPED_TRACE(testing::Message() << k << ", other unit " << other_before);
            const equipment &f = *k.function;
            TCabGauge &control = cab->gauge(f.control);
            // The cab and the units are shared by the whole loop, so mode, position and flags are
            // all written again here. A value left by the previous row could otherwise decide
            // which branch the handler takes.
            control.returnMode = k.return_mode;
            control.PutValue(k.control_before);
            f.state(own()) = k.state;
            f.state(other()) = other_before;
            if (f.off_switch != nullptr) {
                f.off_switch(own()) = k.off_switch;
                f.off_switch(other()) = other_before;
            }

            run(k.command, k.action);

            EXPECT_FLOAT_EQ(control.GetValue(), k.control_after);
            // With a value in set, both units must hold it. Without one, the own car keeps k.state
            // and the witness keeps other_before, which may differ from each other.
            EXPECT_EQ(f.state(own()), k.set.value_or(k.state));
            EXPECT_EQ(f.state(other()), k.set.value_or(other_before)) << "state setter";
            if (f.off_switch != nullptr) {
                EXPECT_EQ(f.off_switch(own()), k.set_off.value_or(k.off_switch));
                EXPECT_EQ(f.off_switch(other()), k.set_off.value_or(other_before)) << "off-switch setter";
            } else {
                // Without this a row could give an off-switch value for equipment that has no off
                // switch, and the expectation would be dropped in silence.
                EXPECT_FALSE(k.set_off.has_value());
            }
        }
    }
}

// Follows the switch over two full press and release pairs, where the table looks at single
// actions. The return mode is not set here, so the test relies on the gauge starting as a latching
// one.
TEST_F(CabAuxiliaryCommands, ALatchingAllOffSwitchPressedTwiceSetsThenClearsBothOffSwitches) {
    TCabGauge &control = cab->gauge(g::motorblowersalloff_sw);
    std::vector<std::array<bool, 3>> seen;
    // The first press finds the control at 0 and sets everything, the release changes nothing, the
    // second press finds it at 1 and clears everything, and the last release again changes
    // nothing.
    for (int action : {press, release, press, release}) {
        run(c::motorblowersdisableall, action);
        // The 0.5 threshold turns the control's position into a flag that fits in one array with
        // the two off switches.
        seen.push_back({control.GetValue() > 0.5f, own().MotorBlowers[0].OffSwitch, own().MotorBlowers[1].OffSwitch});
    }
    const std::vector<std::array<bool, 3>> expected{
        {true, true, true}, {true, true, true}, {false, false, false}, {false, false, false}};
    EXPECT_EQ(seen, expected);
}

// Here the state carries over from one command to the next, which shows that a disable given in
// the middle of a hold doesn't end it.
TEST_F(CabAuxiliaryCommands, APushButtonFuelPumpRunsOnlyWhileHeldAndItsDisableDoesNothing) {
    cab->gauge(g::fuelpump_sw).returnMode = push_button;
    run(c::fuelpumpenable, press);
    EXPECT_TRUE(own().FuelPumpSwitch);
    // Both actions matter: if the release of disable were treated like the release of enable, the
    // pump would stop here with the enable key still down.
    run(c::fuelpumpdisable, press);
    run(c::fuelpumpdisable, release);
    EXPECT_TRUE(own().FuelPumpSwitch) << "still held";
    EXPECT_FLOAT_EQ(cab->gauge(g::fuelpump_sw).GetValue(), 1.0f);
    run(c::fuelpumpenable, release);
    EXPECT_FALSE(own().FuelPumpSwitch);
    EXPECT_FALSE(own().FuelPumpOffSwitch) << "a push button leaves the off switch alone";
    EXPECT_FLOAT_EQ(cab->gauge(g::fuelpump_sw).GetValue(), 0.0f);
}

TEST_F(CabAuxiliaryCommands, TheTableSendsEveryRowCommandToItsFamilyHandler) {
    for (const cab_breaker_row &row : cab_breakers) {
        // None is not skipped for breakers, so a breaker row has to name three real commands.
        for (input_command command : {row.toggle, row.on, row.off}) {
            EXPECT_EQ(TDriverCab::CommandHandlers[static_cast<std::size_t>(command)], &TDriverCab::OnBreakerCommand)
                << description_of(command).name;
        }
    }
    // Skipping none would let a row that lost a command pass unseen; the total catches that.
    // Eleven fits three pumps with three commands each and two blower sides with a toggle alone: 3
    // x 3 + 2.
    int pump_commands = 0;
    for (const cab_pump_row &row : cab_pumps) {
        for (input_command command : {row.toggle, row.enable, row.disable}) {
            if (command != c::none) {
                ++pump_commands;
                EXPECT_EQ(TDriverCab::CommandHandlers[static_cast<std::size_t>(command)], &TDriverCab::OnPumpCommand)
                    << description_of(command).name;
            }
        }
    }
    EXPECT_EQ(pump_commands, 11);
    // The all-off switch has a handler of its own, so the loops over the two row tables don't
    // cover it.
    EXPECT_EQ(TDriverCab::CommandHandlers[static_cast<std::size_t>(c::motorblowersdisableall)],
              &TDriverCab::OnMotorBlowersDisableAll);
}

TEST_F(CabAuxiliaryCommands, WithoutAControlledVehicleNothingHappens) {
    // SetUp has bound a vehicle already, so this takes it away again and the handlers meet a cab
    // without one.
    cab->BindVehicle(nullptr);
    for (input_command command : {c::waterheatertoggle, c::fuelpumpenable, c::motorblowersdisableall}) {
        // A press is the action that moves these controls from 0 to 1 in the table above, so a
        // control still at 0 shows that the handler gave up before touching it.
        run(command, press);
    }
    EXPECT_FLOAT_EQ(cab->gauge(g::waterheater_sw).GetValue(), 0.0f);
    EXPECT_FLOAT_EQ(cab->gauge(g::fuelpump_sw).GetValue(), 0.0f);
    EXPECT_FLOAT_EQ(cab->gauge(g::motorblowersalloff_sw).GetValue(), 0.0f);
}

} // namespace
} // namespace vk38::test
