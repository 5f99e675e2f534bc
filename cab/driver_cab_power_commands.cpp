/*
 * Turns driver commands for the power circuits into control movements and calls on two physics
 * objects, the cab's own (occupied) and the one it drives (controlled), which may belong to a
 * neighbour. Both have to be bound before a handler runs. A press does the work and a release puts
 * spring-return controls back; several toggles look at the present state and pass the same packet
 * to an enabling or disabling handler. The line breaker spreads its work over time:
 * lineBreakerState and lineBreakerTimer carry a closing from the press, through the cab's update,
 * to the release.
 */
#include "cab/cab_command_table.h"
#include "cab/driver_cab.h"

#include "foundation/command.h"
#include "physics/vehicle_physics.h"
#include "vehicle/dynamic_object.h"

// Power supply: battery, pantographs, line breaker, converter, compressor,
// heating, motor connectors and relays. Controls move before the physics is
// asked, except where a control shows only what the physics accepted (the
// battery and the overload threshold); a setter is not called for the state
// the physics already has.

namespace {

using g = cab_gauge;

// The converter handlers switch the compressor along at this value of CompressorPower, and the
// compressor's own handlers refuse it.
constexpr int compressor_from_converter = 2;
constexpr int security_cab_signalling = 2; // bit of the security-system kind
// The cab-signal cycle and its warning in the security state.
constexpr int security_cab_signal_start = 0x04 | 0x10;
constexpr int notify_coupled = 2;

bool is_press(const command_packet &command) {
    return command.action == command_action::press;
}

bool is_release(const command_packet &command) {
    return command.action == command_action::release;
}

// Tests a single bit, so a type that carries further bits still counts, unlike the whole-value
// comparison in SetMotorConnectorsOnSections.
bool is_ezt(const TVehiclePhysics &physics) {
    return (physics.VehicleTypeBits & train_type::ezt) != 0;
}

void move(TDriverCab &cab, g control, float value) {
    cab.gauge(control).UpdateValue(value, &cab.switchSound);
}

void move_if_defined(TDriverCab &cab, g control, float value) {
    if (cab.gauge(control).defined()) {
        move(cab, control, value);
    }
}

// The pantograph compressor and the motor disconnector are worked from the
// machine room; in a multiple unit from the powered car itself.
bool in_machine_room(const TDriverCab &cab) {
    // A multiple unit may be driven from a car other than the powered one, so there the test is
    // whether the occupied and the controlled physics are the same object; elsewhere cab position
    // 0 is the machine room.
    return is_ezt(*cab.controlled) ? cab.controlled == cab.occupied : cab.occupied->OccupiedCab == 0;
}

// The vehicle whose physics the cab controls: the bound one or the neighbour
// the binding took it from.
TDynamicObject *controlled_vehicle(const TDriverCab &cab) {
    // Finds the owner by comparing physics pointers. Just the direct neighbours are searched, and
    // null means that none of them owns it.
    if (cab.vehicle == nullptr) {
        return nullptr;
    }
    if (cab.vehicle->Physics.get() == cab.controlled) {
        return cab.vehicle;
    }
    for (TDynamicObject *neighbour : cab.vehicle->Neighbours) {
        if (neighbour != nullptr && neighbour->Physics.get() == cab.controlled) {
            return neighbour;
        }
    }
    return nullptr;
}

// So that the next lowering of that pantograph is heard again.
void rearm_lowering_sound(const TDriverCab &cab, int pantograph) {
    if (TDynamicObject *owner = controlled_vehicle(cab)) {
        owner->PantographLoweredSounded[static_cast<std::size_t>(pantograph)] = false;
    }
}

void lower_both_pantographs(TVehiclePhysics &physics) {
    physics.SetFrontPantograph(false, notify_coupled);
    physics.SetRearPantograph(false, notify_coupled);
}

// One end's pantograph commands; the selected-pantograph controls are shared.
struct pantograph_end {
    // Member pointers let the same functions serve both ends. The index picks the end's flag in
    // PantographLoweredSounded, so front is 0 and rear is 1.
    int index;
    g up;
    g off;
    bool TVehiclePhysics::*raised;
    bool (TVehiclePhysics::*set)(bool, int);
};

constexpr pantograph_end front_end{0, g::pantfront_sw, g::pantfrontoff_sw, &TVehiclePhysics::FrontPantographRaised,
                                   &TVehiclePhysics::SetFrontPantograph};
constexpr pantograph_end rear_end{1, g::pantrear_sw, g::pantrearoff_sw, &TVehiclePhysics::RearPantographRaised,
                                  &TVehiclePhysics::SetRearPantograph};

bool impulse_pantographs(const TDriverCab &cab) {
    return cab.occupied->Pantograph == "impulse";
}

// Raising (1) sets the up controls to 1 and the off controls to 0, lowering (0) the reverse. Each
// is tested first, so a cab may have separate switches, the shared selected ones or a mix.
void pantograph_controls(TDriverCab &cab, const pantograph_end &end, float up) {
    move_if_defined(cab, end.up, up);
    move_if_defined(cab, g::pantselected_sw, up);
    move_if_defined(cab, end.off, 1.0f - up);
    move_if_defined(cab, g::pantselectedoff_sw, 1.0f - up);
}

// Spring-return pantograph switches go back to rest when let go.
void pantograph_toggle_release(TDriverCab &cab, const pantograph_end &end) {
    // A latching switch keeps its position after release. For an impulse one all four controls go
    // to 0, also the off pair that a lowering set to 1.
    if (!impulse_pantographs(cab)) {
        return;
    }
    for (g control : {end.up, g::pantselected_sw, end.off, g::pantselectedoff_sw}) {
        move_if_defined(cab, control, 0.0f);
    }
}

// The controls move even when the pantograph is already up; the physics is asked and the sound
// rearmed only for a real change.
void raise_pantograph(TDriverCab &cab, const pantograph_end &end) {
    pantograph_controls(cab, end, 1.0f);
    TVehiclePhysics &physics = *cab.controlled;
    if (!(physics.*end.raised)) {
        (physics.*end.set)(true, notify_coupled);
        rearm_lowering_sound(cab, end.index);
    }
}

void lower_pantograph(TDriverCab &cab, const pantograph_end &end) {
    // A spring-return switch without an off position has nothing to lower with.
    if (impulse_pantographs(cab) && !cab.gauge(end.off).defined() && !cab.gauge(g::pantselectedoff_sw).defined()) {
        return;
    }
    pantograph_controls(cab, end, 0.0f);
    TVehiclePhysics &physics = *cab.controlled;
    if (physics.*end.raised) {
        (physics.*end.set)(false, notify_coupled);
    }
}

// Decides by the physics, not by the switches, because an impulse switch rests at 0 whatever the
// pantograph does.
void toggle_pantograph(TDriverCab &cab, const pantograph_end &end) {
    if (cab.controlled->*end.raised) {
        lower_pantograph(cab, end);
    } else {
        raise_pantograph(cab, end);
    }
}

// The raise, lower and toggle commands of an end differ only in their press.
void pantograph_command(TDriverCab &cab, const command_packet &command, const pantograph_end &end,
                        void (*on_press)(TDriverCab &, const pantograph_end &)) {
    if (is_press(command)) {
        on_press(cab, end);
    } else if (is_release(command)) {
        pantograph_toggle_release(cab, end);
    }
}

bool diesel(const TVehiclePhysics &physics) {
    return physics.EngineType == engine_kind::DieselEngine || physics.EngineType == engine_kind::DieselElectric;
}

// A converter that starts by itself ignores the driver: the enable, disable and local handlers
// return before moving a control.
bool automatic_converter(const TVehiclePhysics &physics) {
    return physics.ConverterStart == start_mode::Automatic;
}

// The main compressor has a switch of its own only on main or absent power.
bool compressor_switchable(const TVehiclePhysics &physics) {
    return physics.CompressorPower <= 1;
}

void set_threshold(TDriverCab &cab, bool high) {
    if (cab.controlled->SetCurrentThresholdHigh(high)) {
        move(cab, g::maxcurrent_sw, high ? 1.0f : 0.0f);
    }
}

void set_heating(TDriverCab &cab, bool on) {
    move(cab, g::trainheating_sw, on ? 1.0f : 0.0f);
    cab.controlled->TrainHeatingOn = on;
}

} // namespace

void TDriverCab::OnBatteryEnable(TDriverCab &cab, const command_packet &command) {
    TVehiclePhysics &occupied = *cab.occupied;
    if (!is_press(command) || occupied.BatteryOn) {
        return;
    }
    // The physics may refuse, so BatteryOn is read back and decides whether the switch moves, the
    // lights preset is applied and the security system starts.
    occupied.SetBattery(true);
    if (!occupied.BatteryOn) {
        return;
    }
    move_if_defined(cab, g::battery_sw, 1.0f);
    if (occupied.LightsListSize > 0) {
        cab.ApplyLightsPreset();
    }
    // The bits are added, not assigned, so others already set survive: 0x01 becomes 0x15.
    if ((occupied.AwareSystem & security_cab_signalling) != 0) {
        occupied.SecurityState |= security_cab_signal_start;
    }
}

void TDriverCab::OnBatteryDisable(TDriverCab &cab, const command_packet &command) {
    TVehiclePhysics &occupied = *cab.occupied;
    if (!is_press(command) || !occupied.BatteryOn) {
        return;
    }
    occupied.SetBattery(false);
    if (occupied.BatteryOn) {
        return;
    }
    move_if_defined(cab, g::battery_sw, 0.0f);
    // Without the battery nothing holds the pantographs up but a running converter.
    if (!cab.controlled->ConverterRunning) {
        // If the converter still runs they stay up for now; OnConverterDisable lowers them later
        // when it finds the battery off.
        lower_both_pantographs(*cab.controlled);
    }
}

void TDriverCab::OnBatteryToggle(TDriverCab &cab, const command_packet &command) {
    if (cab.occupied->BatteryOn) {
        OnBatteryDisable(cab, command);
    } else {
        OnBatteryEnable(cab, command);
    }
}

void TDriverCab::OnPantographRaiseFront(TDriverCab &cab, const command_packet &command) {
    pantograph_command(cab, command, front_end, raise_pantograph);
}

void TDriverCab::OnPantographRaiseRear(TDriverCab &cab, const command_packet &command) {
    pantograph_command(cab, command, rear_end, raise_pantograph);
}

void TDriverCab::OnPantographLowerFront(TDriverCab &cab, const command_packet &command) {
    pantograph_command(cab, command, front_end, lower_pantograph);
}

void TDriverCab::OnPantographLowerRear(TDriverCab &cab, const command_packet &command) {
    pantograph_command(cab, command, rear_end, lower_pantograph);
}

void TDriverCab::OnPantographToggleFront(TDriverCab &cab, const command_packet &command) {
    pantograph_command(cab, command, front_end, toggle_pantograph);
}

void TDriverCab::OnPantographToggleRear(TDriverCab &cab, const command_packet &command) {
    pantograph_command(cab, command, rear_end, toggle_pantograph);
}

void TDriverCab::OnPantographLowerAll(TDriverCab &cab, const command_packet &command) {
    if (!is_press(command) && !is_release(command)) {
        return;
    }
    if (!cab.gauge(g::pantalloff_sw).defined() && !cab.gauge(g::pantselectedoff_sw).defined()) {
        if (is_press(command)) {
            report_missing_control(command.command);
        }
        return;
    }
    if (is_release(command)) {
        cab.gauge(g::pantalloff_sw).UpdateValue(0.0f);
        cab.gauge(g::pantselectedoff_sw).UpdateValue(0.0f);
        return;
    }
    move(cab, g::pantalloff_sw, 1.0f);
    move(cab, g::pantselectedoff_sw, 1.0f);
    // Both flags are reset before the lowering, so each pantograph can be heard. Neither the
    // raised state nor the impulse kind is asked here, unlike in lower_pantograph.
    rearm_lowering_sound(cab, 0);
    rearm_lowering_sound(cab, 1);
    lower_both_pantographs(*cab.controlled);
}

// Runs the compressor while the button is held. Not only a press but every action other than a
// release gets to the start test.
void TDriverCab::OnPantographCompressorActivate(TDriverCab &cab, const command_packet &command) {
    if (!in_machine_room(cab)) {
        return;
    }
    TVehiclePhysics &controlled = *cab.controlled;
    if (is_release(command)) {
        // Let go, the push button comes back whatever the pressure has become.
        controlled.PantCompressorRunning = false;
        cab.gauge(g::pantcompressor_sw).UpdateValue(0.0f);
        return;
    }
    if (controlled.PantPressure <= 4.8 && controlled.BatteryOn) {
        controlled.PantCompressorRunning = true;
        cab.gauge(g::pantcompressor_sw).UpdateValue(1.0f);
    }
}

void TDriverCab::OnPantographCompressorValveToggle(TDriverCab &cab, const command_packet &command) {
    if (!is_press(command) || !in_machine_room(cab)) {
        return;
    }
    TVehiclePhysics &controlled = *cab.controlled;
    controlled.PantCompressorValve = !controlled.PantCompressorValve;
    // The control shows the reverse of the flag: valve on gives 0, valve off gives 1.
    cab.gauge(g::pantcompressorvalve_sw).UpdateValue(controlled.PantCompressorValve ? 0.0f : 1.0f);
}

// Works in two steps: the press only moves the control, and the release decides. lineBreakerState
// is 0 for open, 1 for closed and 2 for a closing armed by the hold. A hold let go too early is
// still at 0 and stays there; one that reached 2 asks the physics and becomes 1, or 0 if it
// refuses.
void TDriverCab::OnLineBreakerClose(TDriverCab &cab, const command_packet &command) {
    TVehiclePhysics &controlled = *cab.controlled;
    if (is_press(command)) {
        // The update times the hold and arms the closing.
        move(cab, cab.gauge(g::main_on_bt).defined() ? g::main_on_bt : g::main_sw, 1.0f);
        return;
    }
    if (!is_release(command)) {
        return;
    }
    move_if_defined(cab, g::main_on_bt, 0.0f);
    if (is_ezt(controlled)) {
        move_if_defined(cab, g::main_sw, 0.0f);
    }
    if (cab.lineBreakerState == 1) {
        return;
    }
    // A diesel is not closed by letting go: a release at state 2 breaks the attempt off and gives
    // 0.
    if (cab.lineBreakerState == 2 && !diesel(controlled)) {
        cab.lineBreakerState = controlled.SetMainSwitch(true, notify_coupled) ? 1 : 0;
    } else {
        cab.lineBreakerState = 0;
    }
    cab.lineBreakerTimer = 0.0f;
}

void TDriverCab::OnLineBreakerOpen(TDriverCab &cab, const command_packet &command) {
    TVehiclePhysics &controlled = *cab.controlled;
    if (is_release(command)) {
        move_if_defined(cab, g::main_on_bt, 0.0f);
        move_if_defined(cab, g::main_off_bt, 0.0f);
        move_if_defined(cab, g::main_sw, 0.0f);
        return;
    }
    if (!is_press(command)) {
        return;
    }
    // A separate off button is pushed to 1. Without one the main switch itself moves: to 1 on a
    // multiple unit, to 0 elsewhere.
    if (cab.gauge(g::main_off_bt).defined()) {
        move(cab, g::main_off_bt, 1.0f);
    } else {
        move(cab, g::main_sw, is_ezt(controlled) && cab.gauge(g::main_sw).defined() ? 1.0f : 0.0f);
    }
    cab.lineBreakerTimer = 0.0f;
    // On a multiple unit the press only moves the control and restarts the timer. Elsewhere the
    // state becomes 0 just when the physics accepts, so a refused opening leaves it as it was.
    if (cab.lineBreakerState != 0 && !is_ezt(controlled) && controlled.SetMainSwitch(false, notify_coupled)) {
        cab.lineBreakerState = 0;
    }
}

void TDriverCab::OnLineBreakerToggle(TDriverCab &cab, const command_packet &command) {
    if (is_press(command)) {
        if (cab.lineBreakerState == 0) {
            OnLineBreakerClose(cab, command);
        } else if (cab.lineBreakerState == 1) {
            OnLineBreakerOpen(cab, command);
        }
        return;
    }
    // Other vehicles without a closing button have a latching switch that is not put back, so
    // their release is ignored.
    if (!is_release(command) || !(cab.gauge(g::main_on_bt).defined() || is_ezt(*cab.controlled))) {
        return;
    }
    // The state now tells how the press ended. At 0 the breaker was opened or the hold was too
    // short, and the release branch of the opening handler just puts the controls back. At 2 the
    // closing handler finishes the closing; at 1 it changes no state.
    if (cab.lineBreakerState == 0) {
        OnLineBreakerOpen(cab, command);
    } else {
        OnLineBreakerClose(cab, command);
    }
}

void TDriverCab::OnConverterEnable(TDriverCab &cab, const command_packet &command) {
    TVehiclePhysics &controlled = *cab.controlled;
    if (automatic_converter(controlled)) {
        return;
    }
    if (is_release(command)) {
        // The toggle's release branch holds the spring return for all three handlers. It returns
        // at once on a release, so the handlers calling each other cannot loop.
        OnConverterToggle(cab, command);
        return;
    }
    if (!is_press(command)) {
        return;
    }
    move(cab, g::converter_sw, 1.0f);
    // An impulse switch starts the converter only off a closed main switch.
    const bool held_off = cab.occupied->Converter == "impulse" && !controlled.MainSwitchClosed;
    // The tests run left to right: SetConverter is called only for a change that is allowed, and
    // the compressor follows only once the converter has accepted.
    if (!controlled.ConverterSwitch && !held_off && controlled.SetConverter(true, notify_coupled) &&
        controlled.CompressorPower == compressor_from_converter) {
        controlled.SetCompressor(true, notify_coupled);
    }
}

void TDriverCab::OnConverterDisable(TDriverCab &cab, const command_packet &command) {
    TVehiclePhysics &controlled = *cab.controlled;
    if (automatic_converter(controlled)) {
        return;
    }
    if (is_release(command)) {
        OnConverterToggle(cab, command);
        return;
    }
    if (!is_press(command)) {
        return;
    }
    move(cab, g::converter_sw, 0.0f);
    move_if_defined(cab, g::converteroff_sw, 1.0f);
    if (!controlled.ConverterSwitch || !controlled.SetConverter(false, notify_coupled)) {
        return;
    }
    if (controlled.CompressorPower == compressor_from_converter) {
        controlled.SetCompressor(false, notify_coupled);
    }
    // In a multiple unit, switching off lifts the block unless the remote fault flag is set; other
    // vehicles use OnConverterOverloadRelayReset.
    if (is_ezt(controlled) && !controlled.RemoteFaultFlag) {
        controlled.ConverterBlocked = false;
    }
    if (!controlled.BatteryOn) {
        lower_both_pantographs(controlled);
    }
}

void TDriverCab::OnConverterToggle(TDriverCab &cab, const command_packet &command) {
    if (is_release(command)) {
        if (cab.occupied->Converter == "impulse") {
            move(cab, g::converter_sw, 0.0f);
            move(cab, g::converteroff_sw, 0.0f);
        }
        return;
    }
    if (!is_press(command)) {
        return;
    }
    // Switches on only if physics and control both stand at off. If the physics refused the last
    // time, a latching control is at 1 with ConverterSwitch false, and the next press takes it
    // back to 0 instead of trying again.
    if (!cab.controlled->ConverterSwitch && cab.gauge(g::converter_sw).GetPosition() < 0.5f) {
        OnConverterEnable(cab, command);
    } else {
        OnConverterDisable(cab, command);
    }
}

void TDriverCab::OnConverterToggleLocal(TDriverCab &cab, const command_packet &command) {
    const TCabGauge &control = cab.gauge(g::converterlocal_sw);
    if (!is_press(command) || automatic_converter(*cab.controlled) || !control.defined()) {
        return;
    }
    bool &local = cab.occupied->ConverterLocalSwitch;
    // Switches on only when the flag is off and the control below half; any other combination
    // gives off, and the control is then set to match the flag.
    local = !local && control.GetPosition() < 0.5f;
    move(cab, g::converterlocal_sw, local ? 1.0f : 0.0f);
}

void TDriverCab::OnConverterOverloadRelayReset(TDriverCab &cab, const command_packet &command) {
    if (is_release(command)) {
        move(cab, g::converterfuse_bt, 0.0f);
        return;
    }
    if (!is_press(command)) {
        return;
    }
    if (!cab.gauge(g::converterfuse_bt).defined()) {
        // Reported, but not refused: the reset below works without the button.
        report_missing_control(command.command);
    }
    move(cab, g::converterfuse_bt, 1.0f);
    TVehiclePhysics &controlled = *cab.controlled;
    // The block is lifted only with the main switch open and the converter switch at rest. A
    // multiple unit is left out because OnConverterDisable clears its block.
    if (!controlled.MainSwitchClosed && cab.gauge(g::converter_sw).GetValue() < 0.05f && !is_ezt(controlled)) {
        controlled.ConverterBlocked = false;
    }
}

void TDriverCab::OnCompressorEnable(TDriverCab &cab, const command_packet &command) {
    TVehiclePhysics &controlled = *cab.controlled;
    if (!is_press(command) || !compressor_switchable(controlled)) {
        return;
    }
    move(cab, g::compressor_sw, 1.0f);
    if (!controlled.CompressorSwitch) {
        controlled.SetCompressor(true, notify_coupled);
    }
}

void TDriverCab::OnCompressorDisable(TDriverCab &cab, const command_packet &command) {
    TVehiclePhysics &controlled = *cab.controlled;
    if (!is_press(command) || !compressor_switchable(controlled)) {
        return;
    }
    move(cab, g::compressor_sw, 0.0f);
    if (controlled.CompressorSwitch) {
        controlled.SetCompressor(false, notify_coupled);
    }
}

void TDriverCab::OnCompressorToggle(TDriverCab &cab, const command_packet &command) {
    if (cab.controlled->CompressorSwitch) {
        OnCompressorDisable(cab, command);
    } else {
        OnCompressorEnable(cab, command);
    }
}

// Works on the occupied vehicle, not the controlled one, and flips its flag directly; a
// CompressorPower of 2 or more is refused.
void TDriverCab::OnCompressorToggleLocal(TDriverCab &cab, const command_packet &command) {
    TVehiclePhysics &occupied = *cab.occupied;
    if (!is_press(command) || occupied.CompressorPower >= compressor_from_converter ||
        !cab.gauge(g::compressorlocal_sw).defined()) {
        return;
    }
    occupied.CompressorLocalSwitch = !occupied.CompressorLocalSwitch;
    move(cab, g::compressorlocal_sw, occupied.CompressorLocalSwitch ? 1.0f : 0.0f);
}

void TDriverCab::OnHeatingEnable(TDriverCab &cab, const command_packet &command) {
    if (is_press(command)) {
        set_heating(cab, true);
    }
}

void TDriverCab::OnHeatingDisable(TDriverCab &cab, const command_packet &command) {
    if (is_press(command)) {
        set_heating(cab, false);
    }
}

void TDriverCab::OnHeatingToggle(TDriverCab &cab, const command_packet &command) {
    if (!is_press(command)) {
        return;
    }
    // Only the toggle insists on a switch in the cab; enabling and disabling set the heating
    // without asking for one.
    if (!cab.gauge(g::trainheating_sw).defined()) {
        report_missing_control(command.command);
        return;
    }
    set_heating(cab, !cab.controlled->TrainHeatingOn);
}

void TDriverCab::OnMotorConnectorsOpen(TDriverCab &cab, const command_packet &command) {
    if (!is_press(command) && !is_release(command)) {
        return;
    }
    if (!cab.gauge(g::stlinoff_bt).defined()) {
        if (is_press(command)) {
            report_missing_control(command.command);
        }
        return;
    }
    TVehiclePhysics &controlled = *cab.controlled;
    if (is_release(command)) {
        // A push button holds the connectors open only while pressed.
        if (controlled.MotorConnectors != "toggle") {
            move(cab, g::stlinoff_bt, 0.0f);
            controlled.MotorConnectorsOpen = false;
            cab.SetMotorConnectorsOnSections(false);
        }
        return;
    }
    // With a "toggle" switch a second press closes again: the first sets control and flag, the
    // second goes to the closing handler, which takes both back. The release changes nothing for
    // this kind.
    if (controlled.MotorConnectorsOpen) {
        OnMotorConnectorsClose(cab, command);
        return;
    }
    move(cab, g::stlinoff_bt, 1.0f);
    controlled.MotorConnectorsOpen = true;
    cab.SetMotorConnectorsOnSections(true);
}

void TDriverCab::OnMotorConnectorsClose(TDriverCab &cab, const command_packet &command) {
    if (!is_press(command)) {
        return;
    }
    if (!cab.gauge(g::stlinoff_bt).defined()) {
        report_missing_control(command.command);
        return;
    }
    TVehiclePhysics &controlled = *cab.controlled;
    // A push button is left to its release; only the latching switch is put back here, even when
    // the connectors are closed already.
    if (controlled.MotorConnectors == "toggle") {
        move(cab, g::stlinoff_bt, 0.0f);
    }
    if (controlled.MotorConnectorsOpen) {
        controlled.MotorConnectorsOpen = false;
        cab.SetMotorConnectorsOnSections(false);
    }
}

// The sections of a two-section locomotive share their motor connectors.
void TDriverCab::SetMotorConnectorsOnSections(bool open) {
    if (controlled == nullptr ||
        (controlled->VehicleTypeBits != train_type::et41 && controlled->VehicleTypeBits != train_type::et42)) {
        return;
    }
    for (const TCouplerData &coupler : controlled->Couplers) {
        // Just a permanent coupling leads to another section; an engine coupled on in the ordinary
        // way keeps its own setting. Vehicles beyond the direct neighbours are not reached.
        if (coupler.Neighbour != nullptr && (coupler.CouplingBits & coupling::permanent) != 0) {
            coupler.Neighbour->MotorConnectorsOpen = open;
        }
    }
}

void TDriverCab::OnMotorDisconnect(TDriverCab &cab, const command_packet &command) {
    if (is_press(command) && in_machine_room(cab)) {
        cab.controlled->DisconnectDamagedMotors();
    }
}

void TDriverCab::OnMotorOverloadRelayReset(TDriverCab &cab, const command_packet &command) {
    if (is_release(command)) {
        move(cab, g::fuse_bt, 0.0f);
        return;
    }
    if (!is_press(command)) {
        return;
    }
    if (!cab.gauge(g::fuse_bt).defined()) {
        report_missing_control(command.command);
    }
    move(cab, g::fuse_bt, 1.0f);
    cab.controlled->ResetOverloadRelay();
}

void TDriverCab::OnMotorOverloadRelayThresholdSetHigh(TDriverCab &cab, const command_packet &command) {
    if (is_press(command)) {
        set_threshold(cab, true);
    }
}

void TDriverCab::OnMotorOverloadRelayThresholdSetLow(TDriverCab &cab, const command_packet &command) {
    if (is_press(command)) {
        set_threshold(cab, false);
    }
}

void TDriverCab::OnMotorOverloadRelayThresholdToggle(TDriverCab &cab, const command_packet &command) {
    if (!is_press(command)) {
        return;
    }
    const TVehiclePhysics &controlled = *cab.controlled;
    // In shunt mode the choice is the reverse of ShuntModeSelected. Otherwise the current setting
    // decides: with ImaxHi at 750, an OverloadCurrent of 500 gives high and 750 gives low.
    const bool high = controlled.ShuntModeOn != 0 ? !controlled.ShuntModeSelected
                                                  : controlled.OverloadCurrent < controlled.ImaxHi;
    set_threshold(cab, high);
}

void TDriverCab::OnNotchingRelayToggle(TDriverCab &cab, const command_packet &command) {
    if (is_press(command)) {
        cab.occupied->SetAutoRelay(!cab.occupied->AutoRelayOn);
    }
}

void TDriverCab::OnMUBrakingIndicatorToggle(TDriverCab &cab, const command_packet &command) {
    if (!is_press(command)) {
        return;
    }
    if (!cab.gauge(g::signalling_sw).defined()) {
        report_missing_control(command.command);
        return;
    }
    TVehiclePhysics &controlled = *cab.controlled;
    // Tested after the missing switch is reported, so a vehicle that is no multiple unit but has
    // the switch ignores the command in silence.
    if (!is_ezt(controlled)) {
        return;
    }
    controlled.BrakingIndicator = !controlled.BrakingIndicator;
    move(cab, g::signalling_sw, controlled.BrakingIndicator ? 1.0f : 0.0f);
}

void TDriverCab::OnMUCurrentIndicatorOtherSourceActivate(TDriverCab &cab, const command_packet &command) {
    if (!is_press(command) && !is_release(command)) {
        return;
    }
    if (!cab.gauge(g::nextcurrent_sw).defined()) {
        if (is_press(command)) {
            report_missing_control(command.command);
        }
        return;
    }
    // Other actions were turned away above, so not a press means a release: the other unit's
    // currents show while the button is held.
    cab.showOtherUnitCurrents = is_press(command);
    move(cab, g::nextcurrent_sw, cab.showOtherUnitCurrents ? 1.0f : 0.0f);
}
