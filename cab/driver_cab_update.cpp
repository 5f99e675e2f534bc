/*
 * Runs the driver's cab for one frame: breaker logic, queued commands, readings from the physics,
 * lamps, gauges, lights, screens and sounds. Readings such as tachoSpeed, highVoltage and
 * motorCurrent are stored in members first, and the meters, lamps and feedback outputs then read
 * them, so the order of steps matters. Two sets of physics are in play, the controlled vehicle's
 * mainly for traction and the occupied one's mainly for brakes and cab position, and they may be
 * the same object. Many lamps come from a table of rules. Consist walks start at the occupied
 * cab's end.
 */
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "cab/driver_cab.h"

#include "ai/auto_driver.h"
#include "app/view_camera.h"
#include "cab/cab_lamp_rows.h"
#include "foundation/command_queue.h"
#include "foundation/config.h"
#include "foundation/log.h"
#include "foundation/utilities.h"
#include "foundation/vector3d.h"
#include "input/cab_feedback_device.h"
#include "model/texture_object.h"
#include "physics/brakes/brake.h"
#include "physics/brakes/driver_handle.h"
#include "physics/vehicle_physics.h"
#include "render/renderer.h"
#include "simulation/simulation_time.h"
#include "vehicle/dynamic_object.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

using g = cab_gauge;
using b = cab_button;

// km/h per metre of wheel diameter per wheel revolution per second.
constexpr double tacho_factor = 11.31;
constexpr int feedback_pokeys = 4;
constexpr int handle_fv4a = 2;
constexpr int handle_fvel6 = 6;
constexpr int handle_fd1 = 9;
constexpr int brake_system_ep = 2;
constexpr int compressor_from_converter = 2;
constexpr int alerter_reset_bit = 0x80;

// Only a value above 0.95 counts, so a control standing at 0.9 is not yet pressed.
bool pressed(const TCabGauge &control) {
    return control.GetValue() > 0.95f;
}

bool ai_in_control(const TDynamicObject &vehicle) {
    return vehicle.Driver != nullptr && vehicle.Driver->AIControlled;
}

// Compares the whole value, not single bits: with further type bits set this is false, while the
// mask tests used elsewhere for multiple units would still hold.
bool is_type(const TVehiclePhysics &physics, int type) {
    return physics.VehicleTypeBits == type;
}

// Finite values only reach a gauge; a NaN from the physics shows as 0.
float shown(double value) {
    return std::isfinite(value) ? static_cast<float>(value) : 0.0f;
}

void set_gauge(TCabGauge &control, double value, sound_source *fallback = nullptr) {
    if (!control.defined()) {
        return;
    }
    control.UpdateValue(shown(value), fallback);
    control.Update();
}

// The resistor-list row of a controller position; the last row for one past the table.
const RListRow &resistor_row(const TVehiclePhysics &physics, int position) {
    // Requires a non-empty table. With 10 rows, position -1 reads row 0 and position 12 reads row
    // 9.
    const int last = static_cast<int>(physics.RListTable.size()) - 1;
    return physics.RListTable[static_cast<std::size_t>(std::clamp(position, 0, last))];
}

bool shunting_entry_set(const TVehiclePhysics &physics, int position) {
    // Both 0 and 255 count as no entry.
    const int entry = resistor_row(physics, position).ForcedShuntStep;
    return entry != 0 && entry != 255;
}

bool second_unit_link(const TVehiclePhysics &controlled, int coupler) {
    return (controlled.Couplers[static_cast<std::size_t>(coupler)].CouplingBits & coupling::control) != 0;
}

// The lamp states some rules hold between frames: a rule gives no value to
// leave its lamp as it is.
struct lamp_context {
    // These refer to the objects of the current frame; update_lamps builds the context on its
    // stack, so a rule must not keep it.
    const TDriverCab &cab;
    const TVehiclePhysics &controlled;
    const TVehiclePhysics &occupied;
};
using lamp_rule = std::optional<bool> (*)(const lamp_context &);

struct lamp_row {
    cab_button lamp;
    lamp_rule lit;
    // Set for lamps that keep their last state when power goes, instead of being switched off.
    bool kept_without_power = false;
};

bool resistors_engaged(const TVehiclePhysics &p) {
    return p.ResistorsEngaged();
}

bool brake_delay_bits(const TVehiclePhysics &p, int bits) {
    return p.Brake != nullptr && (p.Brake->DelayMode & bits) != 0;
}

int light_word(const TDynamicObject *vehicle, int end) {
    return vehicle != nullptr && vehicle->LightStates != nullptr ? vehicle->LightStates[end] : 0;
}

// The front word is the end the occupied cab faces.
template <int Bit>
std::optional<bool> front_lamp(const lamp_context &s) {
    // Cab 1 reads word 0 and any other cab value word 1; rear_lamp picks the opposite word.
    return (light_word(s.cab.vehicle, s.occupied.OccupiedCab == 1 ? 0 : 1) & Bit) != 0;
}

template <int Bit>
std::optional<bool> rear_lamp(const lamp_context &s) {
    return (light_word(s.cab.vehicle, s.occupied.OccupiedCab == 1 ? 1 : 0) & Bit) != 0;
}

bool scnd_lamps_on(const TVehiclePhysics &c) {
    // The shunting entry is looked up at the main controller's position here, not at the resistor
    // step that the scnd lamp uses.
    return c.SecondControllerStep > 0 || (c.ScndS && shunting_entry_set(c, c.MainControllerStep));
}

// The multiple unit's braking lamp: lit from 1.45 bar, out below 0.75 bar,
// as it was in between; out without the braking indicator.
std::optional<bool> braking_lamp(bool indicator, double rising, double falling) {
    if (!indicator) {
        return false;
    }
    // The two pressures may come from different vehicles. With both at 1.5 the lamp lights, at 1.0
    // on the way down it stays lit, and at 0.7 it goes out.
    if (rising >= 1.45) {
        return true;
    }
    if (falling < 0.75) {
        return false;
    }
    return std::nullopt;
}

void set_if_known(TCabButton &lamp, std::optional<bool> lit) {
    if (lit) {
        lamp.SetState(*lit);
    }
}

// The lamps that follow the vehicle while the battery or the converter is on, in this order.
const lamp_row power_lamps[] = {
    {b::mainbreaker,
     [](const lamp_context &s) -> std::optional<bool> {
         // State 2 lights the lamp before the main switch has closed, while the breaker still
         // waits to be completed.
         return s.cab.lineBreakerState == 2 || s.controlled.MainSwitchClosed;
     }},
    {b::mainbreakeroff,
     [](const lamp_context &s) -> std::optional<bool> {
         return !(s.cab.lineBreakerState == 2 || s.controlled.MainSwitchClosed);
     }},
    {b::converter, [](const lamp_context &s) -> std::optional<bool> { return s.controlled.ConverterRunning; }},
    {b::converteroff, [](const lamp_context &s) -> std::optional<bool> { return !s.controlled.ConverterRunning; }},
    {b::conv_ovld, [](const lamp_context &s) -> std::optional<bool> { return s.controlled.ConverterBlocked; }},
    {b::resistors,
     [](const lamp_context &s) -> std::optional<bool> {
         return s.controlled.TractionCircuitClosed && resistors_engaged(s.controlled);
     }},
    {b::no_resistors,
     [](const lamp_context &s) -> std::optional<bool> {
         return resistors_engaged(s.controlled) || s.controlled.ResistorStep == 0;
     }},
    {b::contactors,
     [](const lamp_context &s) -> std::optional<bool> {
         return !s.controlled.TractionCircuitClosed && s.occupied.BrakeCylinderPressure < 1.0;
     }},
    {b::train_controll,
     [](const lamp_context &s) -> std::optional<bool> {
         // The control link counts at coupler 1 for cab 1 and at coupler 0 for cab -1, the same
         // pairing as in other_unit_vehicle, though here ActivatedCab decides instead of
         // OccupiedCab.
         return (second_unit_link(s.controlled, 1) && s.controlled.ActivatedCab == 1) ||
                (second_unit_link(s.controlled, 0) && s.controlled.ActivatedCab == -1);
     }},
    {b::brake_delay_r, [](const lamp_context &s) -> std::optional<bool> { return brake_delay_bits(s.occupied, 1); }},
    {b::vent_ovld,
     [](const lamp_context &s) -> std::optional<bool> {
         return s.controlled.VentilatorRevs < 5.0 && resistors_engaged(s.controlled);
     },
     true},
    {b::highcurrent,
     [](const lamp_context &s) -> std::optional<bool> { return s.controlled.OverloadCurrent >= s.controlled.ImaxHi; }},
    {b::scnd,
     [](const lamp_context &s) -> std::optional<bool> {
         const TVehiclePhysics &c = s.controlled;
         return !c.RelayHold && (c.ShuntStep > 0 || shunting_entry_set(c, c.ResistorStep));
     }},
    {b::compressor, [](const lamp_context &s) -> std::optional<bool> { return s.controlled.CompressorRunning; }},
    {b::compressoroff, [](const lamp_context &s) -> std::optional<bool> { return !s.controlled.CompressorRunning; }},
    {b::fuelpumpoff, [](const lamp_context &s) -> std::optional<bool> { return !s.controlled.FuelPumpRunning; }},
    {b::scnd1, [](const lamp_context &s) -> std::optional<bool> { return scnd_lamps_on(s.controlled); }, true},
    {b::scnd2,
     [](const lamp_context &s) -> std::optional<bool> {
         // The scnd lamps add up: at SecondControllerStep 3 the first three are lit and scnd4 is
         // not. With step 0 and only the shunting entry set, scnd1 is the only one of the four
         // lit.
         return scnd_lamps_on(s.controlled) && s.controlled.SecondControllerStep > 1;
     },
     true},
    {b::scnd3,
     [](const lamp_context &s) -> std::optional<bool> {
         return scnd_lamps_on(s.controlled) && s.controlled.SecondControllerStep > 2;
     },
     true},
    {b::scnd4,
     [](const lamp_context &s) -> std::optional<bool> {
         return scnd_lamps_on(s.controlled) && s.controlled.SecondControllerStep > 3;
     },
     true},
    {b::braking_ezt,
     [](const lamp_context &s) {
         return braking_lamp(s.controlled.BrakingIndicator, s.occupied.BrakeCylinderPressure,
                             s.controlled.BrakeCylinderPressure);
     }},
    {b::braking,
     [](const lamp_context &s) -> std::optional<bool> {
         // Multiple units use the controlled vehicle's own cylinder and need the indicator; an
         // et41 looks at its second unit and holds the lamp when there is none; the rest use the
         // occupied vehicle's cylinder or the dynamic brake.
         if (is_type(s.controlled, train_type::ezt)) {
             return s.controlled.BrakeCylinderPressure >= 0.2 && s.controlled.BrakingIndicator;
         }
         if (is_type(s.controlled, train_type::et41)) {
             if (s.cab.secondUnit == nullptr) {
                 return std::nullopt;
             }
             return s.cab.secondUnit->BrakeCylinderPressure < 0.4;
         }
         return s.occupied.BrakeCylinderPressure >= 0.1 || s.controlled.DynamicBrakeActive;
     }},
    {b::brakingoff,
     [](const lamp_context &s) -> std::optional<bool> {
         // These two types get no value here, so with power on the lamp keeps its state.
         if (is_type(s.controlled, train_type::ezt) || is_type(s.controlled, train_type::et41)) {
             return std::nullopt;
         }
         // The exact opposite of the braking lamp's last rule, so one of the two is lit: 0.1 bar
         // already counts as braking.
         return s.occupied.BrakeCylinderPressure < 0.1 && !s.controlled.DynamicBrakeActive;
     }},
    {b::maxft,
     [](const lamp_context &s) -> std::optional<bool> { return std::abs(s.controlled.MotorCurrent) >= 350.0; }},
    {b::maxftt,
     [](const lamp_context &s) -> std::optional<bool> { return std::abs(s.controlled.MotorCurrent) >= 450.0; }},
    {b::radio, [](const lamp_context &s) -> std::optional<bool> { return s.occupied.RadioOn; }},
    {b::radiostop,
     [](const lamp_context &s) -> std::optional<bool> {
         return s.occupied.RadioOn && s.occupied.RadioStopTimer > 0.0;
     }},
    {b::manual_brake, [](const lamp_context &s) -> std::optional<bool> { return s.occupied.ManualBrakeStep > 0; }},
    {b::door_left, [](const lamp_context &s) -> std::optional<bool> { return s.occupied.LeftDoorsOpen; }},
    {b::door_right, [](const lamp_context &s) -> std::optional<bool> { return s.occupied.RightDoorsOpen; }},
    {b::door_blocked, [](const lamp_context &s) -> std::optional<bool> { return s.occupied.DoorsSpeedLocked(); }},
    {b::door_blockedoff, [](const lamp_context &s) -> std::optional<bool> { return !s.occupied.DoorLockEnabled; }},
    {b::departure_signal, [](const lamp_context &s) -> std::optional<bool> { return s.controlled.DepartureSignal; }},
    {b::voltbrake,
     [](const lamp_context &s)
         -> std::optional<bool> { return s.controlled.ReverserPosition != 0 && s.occupied.EPBrakeControl; }},
    {b::forward, [](const lamp_context &s) -> std::optional<bool> { return s.controlled.ReverserPosition > 0; }},
    {b::backward, [](const lamp_context &s) -> std::optional<bool> { return s.controlled.ReverserPosition < 0; }},
    {b::dynamicbrake, [](const lamp_context &s) -> std::optional<bool> { return s.controlled.DynamicBrakeActive; }},
    {b::brakeprofileg, [](const lamp_context &s) -> std::optional<bool> { return brake_delay_bits(s.occupied, 1); }},
    {b::brakeprofilep, [](const lamp_context &s) -> std::optional<bool> { return brake_delay_bits(s.occupied, 2); }},
    {b::brakeprofiler, [](const lamp_context &s) -> std::optional<bool> { return brake_delay_bits(s.occupied, 4); }},
    {b::upperlight, front_lamp<lamp_bit::upper_headlight>},
    {b::leftlight, front_lamp<lamp_bit::left_headlight>},
    {b::rightlight, front_lamp<lamp_bit::right_headlight>},
    {b::leftend, front_lamp<lamp_bit::left_marker>},
    {b::rightend, front_lamp<lamp_bit::right_marker>},
    {b::rearupperlight, rear_lamp<lamp_bit::upper_headlight>},
    {b::rearleftlight, rear_lamp<lamp_bit::left_headlight>},
    {b::rearrightlight, rear_lamp<lamp_bit::right_headlight>},
    {b::rearleftend, rear_lamp<lamp_bit::left_marker>},
    {b::rearrightend, rear_lamp<lamp_bit::right_marker>},
    {b::malfunction, [](const lamp_context &s) -> std::optional<bool> { return s.controlled.RemoteFaultFlag; }},
    {b::motorblowers,
     [](const lamp_context &s)
         -> std::optional<
             bool> { return s.controlled.MotorBlowers[0].Running && s.controlled.MotorBlowers[1].Running; }},
};

// The other unit's lamps that go off without power.
constexpr cab_button second_unit_lamps[] = {
    b::mainbreakerb, b::mainbreakerboff, b::resistorsb, b::contactorsb, b::compressorb, b::compressorboff,
    b::no_resistors_b, b::braking_ezt2, b::conv_ovldb, b::converterb, b::converterboff, b::hvoltageb, b::malfunctionb,
};

// Animated every frame once the values above are set.
constexpr cab_gauge animated_switches[] = {
    g::alarmchain, g::brakeprofile_sw, g::brakeprofileg_sw, g::brakeprofiler_sw, g::brakeopmode_sw, g::maxcurrent_sw,
    g::door_left_sw, g::door_right_sw, g::doorlefton_sw, g::doorrighton_sw, g::doorleftoff_sw, g::doorrightoff_sw,
    g::dooralloff_sw, g::door_signalling_sw, g::compressor_sw, g::compressorlocal_sw,
};

constexpr cab_gauge member_switches[] = {
    g::main_off_bt, g::main_on_bt, g::main_sw, g::security_reset_bt, g::releaser_bt, g::sand_bt, g::antislip_bt,
    g::horn_bt, g::hornlow_bt, g::hornhigh_bt, g::whistle_bt, g::fuse_bt, g::converterfuse_bt, g::stlinoff_bt,
    g::nextcurrent_sw, g::battery_sw, g::departure_signal_bt, g::upperlight_sw, g::leftlight_sw, g::rightlight_sw,
    g::dimheadlights_sw, g::leftend_sw, g::rightend_sw, g::lights_sw, g::rearupperlight_sw, g::rearleftlight_sw,
    g::rearrightlight_sw, g::rearleftend_sw, g::rearrightend_sw, g::instrumentlight_sw, g::dashboardlight_sw,
    g::timetablelight_sw, g::cablight_sw, g::cablightdim_sw, g::converter_sw, g::converterlocal_sw,
    g::converteroff_sw, g::waterpumpbreaker_sw, g::waterpump_sw, g::waterheaterbreaker_sw, g::waterheater_sw,
    g::watercircuitslink_sw, g::fuelpump_sw, g::oilpump_sw, g::motorblowersfront_sw, g::motorblowersrear_sw,
    g::motorblowersalloff_sw, g::trainheating_sw, g::signalling_sw, g::radio_sw, g::radiochannel_sw,
    g::radiochannelprev_sw, g::radiochannelnext_sw, g::radiostop_sw, g::radiotest_sw, g::pantfront_sw,
    g::pantrear_sw, g::pantfrontoff_sw, g::pantrearoff_sw, g::pantalloff_sw, g::pantselected_sw,
    g::pantselectedoff_sw, g::pantcompressor_sw, g::pantcompressorvalve_sw, g::universal0, g::universal1,
    g::universal2, g::universal3, g::universal4, g::universal5, g::universal6, g::universal7, g::universal8,
    g::universal9,
};

// The PoKeys inputs count only from a board that is there and has answered.
bool pokeys_inputs_ready() {
    if (Global.feedback_mode != feedback_pokeys) {
        return false;
    }
    const pokeys55_device *board = FeedbackDevice.pokeys();
    // The pointer is tested before use, and a negative first input is taken to mean that no
    // reading has arrived.
    return board != nullptr && board->connected() && board->analog_input(0) >= 0.0f;
}

bool calibrated(int row) {
    return Global.calibrate_in[static_cast<std::size_t>(row)][1] != 0.0;
}

// The walk along the consist from the occupied cab's end.
TDynamicObject *walk_next(const TDynamicObject *vehicle, int direction, int mask) {
    // A direction of 0, from an occupied cab of 0, walks backwards like -1.
    return direction > 0 ? vehicle->NextVehicleCoupled(mask) : vehicle->PrevVehicleCoupled(mask);
}

} // namespace

void TCabRecord::Update() {
    for (TCabGauge &control : gauges) {
        control.UpdateFromSource();
        control.Update();
    }
    for (TCabButton &lamp : buttons) {
        lamp.Refresh();
    }
}

bool TDriverCab::Update(double dt) {
    // All three pointers are checked once here; the steps below dereference them without asking
    // again.
    if (vehicle == nullptr || controlled == nullptr || occupied == nullptr) {
        // Nothing to run them on; kept, they would all act at the next entry.
        for (command_packet packet; CommandQueue.take_next(packet, command_target::vehicle);) {
        }
        return true;
    }
    // Runs before the commands, so it judges the main switch buttons as the previous frame left
    // them.
    update_line_breaker(dt);
    run_commands();
    update_walking();
    // Readings, the consist snapshot and the lamp table are refreshed only with an interior model;
    // the step after it runs either way.
    if (vehicle->InteriorModel != nullptr) {
        update_cab_state(dt);
    }
    update_without_cab(dt);
    return true;
}

// The state is 0 for open, 1 for closed and 2 for a closing accepted but not yet carried out.
// Holding the button long enough moves 0 to 2, and the last block turns 2 into 1 or 0 for cabs
// without main_on_bt and for diesels; otherwise 2 persists after this method.
void TDriverCab::update_line_breaker(double dt) {
    TVehiclePhysics &c = *controlled;
    // These two tests keep the state in step with a main switch changed elsewhere; a pending
    // engine start keeps state 1 although the switch is still open.
    if (lineBreakerState == 0 && c.MainSwitchClosed) {
        lineBreakerState = 1;
    }
    if (lineBreakerState == 1 && !c.MainSwitchClosed && !c.EngineStartRequest) {
        lineBreakerState = 0;
    }
    if (pressed(gauge(g::main_sw)) || pressed(gauge(g::main_on_bt))) {
        const bool electric = c.EngineType == engine_kind::ElectricSeriesMotor ||
                              c.EngineType == engine_kind::ElectricInductionMotor;
        // An electric vehicle needs more than half its maximum voltage: with 3000 V, 1500 is not
        // enough. Others can count on the battery instead. highVoltage dates from an earlier
        // frame, as it is recomputed later in this one. When supply fails with the button held,
        // the timer stops but keeps its value.
        if (highVoltage > 0.5 * c.EnginePower.MaxVoltage || (!electric && c.BatteryOn)) {
            lineBreakerTimer += static_cast<float>(dt);
        }
    } else {
        lineBreakerTimer = 0.0f;
    }
    // Comes after the adding above, so holding the off button with the on button keeps the timer
    // at 0.
    if (pressed(gauge(g::main_off_bt))) {
        lineBreakerTimer = 0.0f;
    }
    if (lineBreakerState == 0 && lineBreakerTimer > c.IniCDelay) {
        lineBreakerState = 2;
    }
    if (lineBreakerState == 2 &&
        (!gauge(g::main_on_bt).defined() || c.EngineType == engine_kind::DieselEngine ||
         c.EngineType == engine_kind::DieselElectric)) {
        // A refusal goes back to 0 but leaves the timer as it is, so a button still held tries
        // again in the next frame.
        lineBreakerState = c.SetMainSwitch(true, 2) ? 1 : 0;
    }
}

void TDriverCab::run_commands() {
    for (command_packet packet; CommandQueue.take_next(packet, command_target::vehicle);) {
        // Must come before the lookup: the command number is used directly as an index into
        // CommandHandlers.
        if (!is_valid_command(packet.command)) {
            continue;
        }
        const command_handler handler = CommandHandlers[static_cast<std::size_t>(packet.command)];
        if (handler == nullptr) {
            continue;
        }
        if (packet.action == command_action::press) {
            write_log(occupied->Name + " received command: [" + std::string(description_of(packet.command).name) +
                          "]",
                      log_category::general);
        }
        handler(*this, packet);
    }
}

void TDriverCab::update_walking() {
    // Cab -1 faces the other way, so the horizontal axes change sign while the vertical does not:
    // a camera z of 1 gives -2 in cab 1 and 2 in cab -1, before the turn by the camera angle.
    const double s = occupied->OccupiedCab < 0 ? -1.0 : 1.0;
    Vector3D walk{-2.0 * s * Camera.velocity.x, 2.0 * Camera.velocity.y, -2.0 * s * Camera.velocity.z};
    walk.RotateAboutY(Camera.angle.y);
    viewerVelocity = glm::dvec3(walk.x, walk.y, walk.z);
}

void TDriverCab::update_cab_state(double dt) {
    TVehiclePhysics &c = *controlled;
    TVehiclePhysics &o = *occupied;
    const bool ai = ai_in_control(*vehicle);

    // Controller return.
    if (vehicle->Driver != nullptr && !ai) {
        const input_command active = Global.active_user_command;
        // While no command that moves the controller is active, an et40 or ep05 controller follows
        // the resistor step, with one call per frame: standing at 10 with the resistors at 7, it
        // is stepped down by 1 each time.
        if ((is_type(c, train_type::et40) || is_type(c, train_type::ep05)) &&
            active != input_command::mastercontrollerset && active != input_command::mastercontrollerincrease &&
            active != input_command::mastercontrollerdecrease) {
            if (c.MainControllerStep > c.ResistorStep) {
                c.MainControllerDown(1);
            } else if (c.MainControllerStep < c.ResistorStep) {
                c.MainControllerUp(1);
            }
        }
        // Below 0 this handle springs back once no brake command holds it there; feedback modes
        // from 3 up are left out.
        if (o.BrakeHandle == handle_fvel6 && o.TrainBrakeHandle < 0.0 && Global.feedback_mode < 3 &&
            active != input_command::trainbrakeset && active != input_command::trainbrakedecrease &&
            active != input_command::trainbrakecharging) {
            MoveBrakeHandle(0.0);
        }
    }

    update_speedometer(dt);

    highVoltage =
        shown(c.EngineType == engine_kind::DieselElectric || c.EngineType == engine_kind::ElectricInductionMotor
                  ? c.MotorSupplyVoltage
                  : c.RunningSupply.Voltage);
    // The other unit's currents are shown 5 percent high, 100 A as 105, and as 0 when there is no
    // second unit.
    for (int i = 0; i < 4; ++i) {
        motorCurrent[static_cast<std::size_t>(i)] =
            showOtherUnitCurrents ? (secondUnit != nullptr ? shown(1.05 * secondUnit->CurrentReadout(i)) : 0.0f)
                                  : shown(c.CurrentReadout(i));
    }

    update_consist_snapshot();

    if (Global.feedback_mode == feedback_pokeys) {
        FeedbackDevice.set_output_value(0, o.MainReservoirPressure);
        FeedbackDevice.set_output_value(1, o.PipePressure);
        FeedbackDevice.set_output_value(2, o.BrakeCylinderPressure);
        FeedbackDevice.set_output_value(3, highVoltage);
        FeedbackDevice.set_output_value(4, motorCurrent[2]);
        FeedbackDevice.set_output_value(5,
                                        (c.VehicleTypeBits & train_type::ezt) != 0 ? motorCurrent[0] : motorCurrent[1]);
        FeedbackDevice.set_output_value(6, tachoSpeed);
    }

    // Kept as a level for update_without_cab, which turns it into brightness later in this frame.
    interiorLightLevel = !interiorLightOn ? 0 : interiorLightDimmed ? 1 : 2;

    // Starting the converter with the compressor already on it overloads the converter.
    if (c.ConverterRunning) {
        converterTimer += static_cast<float>(dt);
        if (c.CompressorRunning && c.CompressorPower == compressor_from_converter &&
            (c.EngineType == engine_kind::ElectricSeriesMotor || is_type(c, train_type::ezt)) && !ai) {
            // converterTimer counts the time since the converter started. Within the first 1.5 s a
            // running compressor blocks the converter and, except in a multiple unit, opens the
            // main switch; afterwards the compressor simply follows its permission.
            if (converterTimer < 1.5f) {
                c.ConverterBlocked = true;
                if (!is_type(c, train_type::ezt)) {
                    c.SetMainSwitch(false, 0);
                }
            } else {
                c.SetCompressor(c.CompressorAllowed, 2);
            }
        }
    } else {
        // Cleared at a stop so that each new start has the full 1.5 s.
        converterTimer = 0.0f;
    }

    TDynamicObject *other = other_unit_vehicle();
    if (other != nullptr && other->Physics->PWR > 0.0) {
        const TVehiclePhysics &p = *other->Physics;
        set_gauge(gauge(g::hvbcurrent1), p.CurrentReadout(1));
        set_gauge(gauge(g::hvbcurrent2), p.CurrentReadout(2));
        set_gauge(gauge(g::hvbcurrent3), p.CurrentReadout(3));
        set_gauge(gauge(g::hvbcurrent), p.CurrentReadout(0));
        set_gauge(gauge(g::water1tempb), p.WaterTemperature);
        set_gauge(gauge(g::oilpressb), p.OilPressure);
    }

    // The minute hand stands for the whole clock: without it the other two hands are not set.
    if (gauge(g::clock_minutes).defined()) {
        const calendar_time &now = simulation::Time.data;
        set_gauge(gauge(g::clock_seconds), now.second);
        set_gauge(gauge(g::clock_minutes), now.minute);
        // The hour hand moves between hours: 10:30 gives 10.5.
        set_gauge(gauge(g::clock_hours), now.hour + now.minute / 60.0);
    }

    cabs[static_cast<std::size_t>(std::clamp(currentCab, 0, 2))].Update();

    update_meters();
    update_lamps(dt);
    update_controller_gauges();

    for (cab_gauge control : animated_switches) {
        gauge(control).Update();
    }
    const bool powered = c.BatteryOn || c.ConverterRunning;
    button(b::trainheating).SetState(c.TrainHeatingOn && c.MainSwitchClosed && !c.ConverterBlocked);
    // Mode 1 ties the instrument lights to the main switch and mode 2 to the converter; other
    // values need only battery or converter. All three lamps below share the result.
    const bool instruments_lit = instrumentLightMode == 1   ? c.MainSwitchClosed
                                 : instrumentLightMode == 2 ? c.ConverterRunning
                                                            : powered;
    button(b::instrumentlight).SetState(instrumentLightOn && instruments_lit);
    button(b::dashboardlight).SetState(dashboardLightOn && instruments_lit);
    button(b::timetablelight).SetState(timetableLightOn && instruments_lit);
    for (cab_gauge control : member_switches) {
        gauge(control).Update();
    }
}

void TDriverCab::update_speedometer(double dt) {
    const TVehiclePhysics &c = *controlled;
    // With a 1.25 m wheel at 2 revolutions per second this is 1.25 * 11.31 * 2, about 28.3 km/h.
    // The sign is dropped, so reverse running reads the same.
    double speed = std::abs(static_cast<double>(c.D) * tacho_factor * c.WheelRevs);
    if (!std::isfinite(speed)) {
        speed = 0.0;
    }
    // A vehicle without a top speed (-1) shows what its wheels give.
    if (c.Vmax > 0.0) {
        // A spinning wheel cannot push the reading past 5 percent over the top speed: 126 for a
        // Vmax of 120.
        speed = std::min(speed, 1.05 * c.Vmax);
    }
    tachoSpeed = static_cast<float>(std::min(speed, 1.0e6));
    const double second = simulation::Time.data.second;
    if (second != tachoStamp) {
        if (tachoSpeed > 1.0f) {
            const double u1 = random_between(0.0, 3.0);
            const double u2 = random_between(0.0, 3.0);
            // The offset lies between -0.5 (u1 = 3, u2 = 0) and 2.5 (u1 = 0, u2 = 3).
            tachoDisplay = static_cast<float>(tachoSpeed + 0.5 * (2.0 + u2 - u1));
        } else {
            tachoDisplay = 0.0f;
        }
        tachoStamp = second;
    }
    const float step = static_cast<float>(dt);
    if (tachoSpeed > 1.0f) {
        // Reaches 3 after one second of running and takes about 4.5 seconds to fall to 0 again; dt
        // keeps this independent of the frame rate.
        tachoClockLevel = std::min(tachoClockLevel + 3.0f * step, 3.0f);
    } else if (tachoClockLevel > 0.0f) {
        tachoClockLevel = std::max(tachoClockLevel - 0.66f * step, 0.0f);
    }
}

// Rewrites the snapshot in place by walking the control-coupled vehicles from the cab end. Every
// vehicle slot is visited even past the end of the consist, so no name or pressure survives from a
// longer one.
void TDriverCab::update_consist_snapshot() {
    cab_consist_snapshot &s = consist;
    const int cab_index = occupied->OccupiedCab;
    // Orientation 1 keeps the cab's sign and 0 reverses it: cab 1 in a vehicle turned round gives
    // -1.
    const int direction = cab_index * (2 * vehicle->Orientation - 1);
    TDynamicObject *current = vehicle->LastVehicle(cab_index < 0 ? 1 : 0, coupling::control);
    s.unitCount = 0;
    s.itothv = 0.0f;
    s.vehicleCount = 0;
    s.unitNumber = 1;
    // Several flags below are joined with OR across vehicles, so they have to start false in each
    // frame.
    for (cab_unit_entry &unit : s.units) {
        unit.ms = unit.pf = unit.pr = unit.fuse = unit.batt = unit.conv = unit.comp_a = unit.comp_w = unit.heat = false;
        unit.cv = 0.0f;
    }
    for (int i = 0; i < cab_consist_snapshot::max_vehicles; ++i) {
        cab_vehicle_entry &entry = s.vehicles[static_cast<std::size_t>(i)];
        if (current == nullptr) {
            entry.pressures = {};
            entry.anyDoorOpen = entry.rightDoorsOpen = entry.leftDoorsOpen = entry.wheelSlip = false;
            entry.unit = 0;
            entry.typeLetter = 0;
            entry.name.clear();
            continue;
        }
        TVehiclePhysics &p = *current->Physics;
        entry.pressures = {shown(p.BrakeCylinderPressure), shown(p.PipePressure), shown(p.FeedPipePressure)};
        entry.rightDoorsOpen = current->DoorShift[1] > 0.001;
        entry.leftDoorsOpen = current->DoorShift[0] > 0.001;
        entry.anyDoorOpen = entry.rightDoorsOpen || entry.leftDoorsOpen;
        entry.doorCount = 0;
        entry.unit = s.unitNumber;
        entry.typeLetter = p.DefinitionName.empty() ? 0 : p.DefinitionName.back();
        if (entry.name != current->Name) {
            entry.name = current->Name;
        }
        // unitNumber starts at 1, so the index is one less; vehicles of units beyond the table
        // keep their own entry but add no flags here.
        if (s.unitNumber >= 1 && s.unitNumber <= cab_consist_snapshot::max_units) {
            cab_unit_entry &unit = s.units[static_cast<std::size_t>(s.unitNumber - 1)];
            unit.pf = unit.pf || p.FrontPantographRaised;
            unit.pr = unit.pr || p.RearPantographRaised;
            unit.comp_a = unit.comp_a || p.CompressorAllowed || p.CompressorStart == start_mode::Automatic;
            if (p.CompressorSpeed > 0.00001) {
                unit.comp_w = unit.comp_w || p.CompressorRunning;
            }
        }
        entry.wheelSlip = p.WheelSlip;
        // The units array is indexed in two ways: by unitNumber above, and here by a running count
        // of vehicles with a Pmax above 1. In a first unit of three with such drives in the first
        // and third, the pantograph flags of all go to slot 0 while the values fill slots 0 and 1.
        if (s.unitCount < cab_consist_snapshot::max_units && p.InductionConstants[induction_constant::Pmax] > 1.0) {
            cab_unit_entry &unit = s.units[static_cast<std::size_t>(s.unitCount)];
            const double force = p.InductionState[induction_state::RealizedForce];
            // The divisor is at least 1, so a vehicle with no available force does not cause a
            // division by zero.
            const double ratio = force / std::max(p.InductionState[induction_state::FMaxAvail], 1.0);
            // Force and ratio each appear signed, as traction and as braking: -50 gives -50, 0 and
            // 50.
            unit.values = {shown(force),
                           shown(std::max(force, 0.0)),
                           shown(-std::min(force, 0.0)),
                           shown(ratio),
                           shown(std::max(ratio, 0.0)),
                           shown(-std::min(ratio, 0.0)),
                           shown(p.InductionState[induction_state::PhaseCurrent]),
                           shown(p.InductionState[induction_state::StatorVoltage]),
                           shown(p.InductionState[induction_state::SupplyCurrent]),
                           shown(p.MotorSupplyVoltage)};
            s.itothv += unit.values[8];
            unit.ms = p.MainSwitchClosed;
            unit.cv = shown(p.LMaxVoltage);
            unit.fuse = p.OverloadTripped;
            unit.batt = p.BatteryOn;
            unit.conv = p.ConverterRunning;
            unit.heat = p.TrainHeatingOn;
            s.unitCount += 1;
        }
        TDynamicObject *permanent = walk_next(current, direction, coupling::permanent);
        TDynamicObject *next = walk_next(current, direction, coupling::control);
        // When the permanent and control neighbours differ, the next vehicle belongs to another
        // unit. With both null at the end of the consist the number stays.
        if (permanent != next) {
            s.unitNumber += 1;
        }
        current = next;
        s.vehicleCount = i + 1;
    }

    const double demand = controlled->DriveControlLevel -
                          (occupied != controlled ? occupied->LocalBrakeDemand() : 0.0);
    // A demand of -0.3 with 200 available gives traction 0, braking 0.3 and a first train value of
    // -60.
    const double traction = std::max(demand, 0.0);
    const double braking = -std::min(demand, 0.0);
    const double force = controlled->InductionState[induction_state::FMaxAvail];
    s.train = {shown(traction * force - braking * force), shown(traction * force), shown(braking * force),
               shown(demand), shown(traction), shown(braking), s.itothv, 0.0f, 0.0f, 0.0f};
    // Slots past unitCount may hold the last frame's values, which the reset at the top does not
    // cover.
    for (int u = s.unitCount; u < cab_consist_snapshot::max_units; ++u) {
        s.units[static_cast<std::size_t>(u)].values = {};
    }
}

// Pairs cab 1 with coupler 1 and cab -1 with coupler 0, taking the link from the controlled
// vehicle but the neighbour from the cab's vehicle. A non-null result has physics, and callers
// rely on that.
TDynamicObject *TDriverCab::other_unit_vehicle() const {
    const int cab_index = occupied->OccupiedCab;
    TDynamicObject *other = nullptr;
    if (second_unit_link(*controlled, 1) && cab_index == 1) {
        other = vehicle->Neighbours[1];
    }
    if (second_unit_link(*controlled, 0) && cab_index == -1) {
        other = vehicle->Neighbours[0];
    }
    return other != nullptr && other->Physics != nullptr ? other : nullptr;
}

void TDriverCab::update_meters() {
    const TVehiclePhysics &c = *controlled;
    const TVehiclePhysics &o = *occupied;
    if (gauge(g::limpipepress).defined() && o.TrainHandle != nullptr) {
        set_gauge(gauge(g::limpipepress), o.TrainHandle->StatePressure());
    }
    if (gauge(g::evoltage).defined()) {
        double volts = 0.0;
        if (c.DynamicBrakeActive) {
            volts = std::abs(c.MotorCurrent * 5.0);
        } else {
            const double f = is_type(c, train_type::et42) && c.OverloadCurrent == c.ImaxHi ? 1.0 : 2.0;
            const RListRow &row = resistor_row(c, c.ResistorStep);
            // Without current or motors in series the meter stays at 0, which also avoids a
            // division by zero.
            if (row.SeriesCount > 0 && c.MotorCurrent != 0.0) {
                // With 3000 V, 2 ohms, 200 A, f = 2 and 4 in series this gives (3000 - 400) * 2 /
                // 4 = 1300.
                volts = (highVoltage - row.Resistance * std::abs(c.MotorCurrent)) * f / row.SeriesCount;
            }
        }
        set_gauge(gauge(g::evoltage), volts);
    }
    set_gauge(gauge(g::lvoltage), std::max(c.BatteryOn ? c.LMaxVoltage : 0.0,
                                           c.ConverterRunning ? static_cast<double>(c.NominalLightVoltage) : 0.0));
    if (c.EngineType == engine_kind::DieselElectric) {
        engineSpeed[0] = shown(c.EngineSpeedReadout(1));
        engineSpeed[1] = shown(c.EngineSpeedReadout(2));
    } else if (c.EngineType == engine_kind::DieselEngine) {
        for (int i = 0; i < 3; ++i) {
            engineSpeed[static_cast<std::size_t>(i)] = shown(c.EngineSpeedReadout(i + 1));
        }
        // With the main switch closed, a clutch value of 1 shows 0.1 and a value of 0 shows 1.1;
        // with it open the gauge goes to 0.
        set_gauge(gauge(g::maingearstatus), c.MainSwitchClosed ? 1.1 - std::abs(c.Clutch) : 0.0);
        set_gauge(gauge(g::ignitionkey), c.EngineStartRequest ? 1.0 : 0.0);
    }
}

void TDriverCab::update_lamps(double dt) {
    TVehiclePhysics &c = *controlled;
    TVehiclePhysics &o = *occupied;

    // The lamp lights when the wheels run faster than the vehicle by more than 1 percent of Vmax
    // with over 10 A flowing. At Vmax 120, 60 km/h and a reading of 62, -2 / 120 is about -0.017,
    // below -0.01. Slip without these conditions leaves the lamp as it was.
    if (!c.WheelSlip) {
        button(b::slippery).SetState(false);
    } else if (c.Vmax > 0.0 && (std::abs(c.SpeedKmh) - tachoSpeed) / c.Vmax < -0.01 &&
               std::abs(c.MotorCurrent) > 10.0) {
        button(b::slippery).SetState(true);
    }
    button(b::motor_ovld).SetState((c.MainSwitchClosed || is_type(c, train_type::ezt)) && c.OverloadRelayTripped());

    const bool powered = c.BatteryOn || c.ConverterRunning;
    const lamp_context context{*this, c, o};
    if (!powered) {
        button(b::security_aware).SetState(false);
        button(b::security_cabsignal).SetState(false);
        for (const lamp_row &row : power_lamps) {
            if (!row.kept_without_power) {
                button(row.lamp).SetState(false);
            }
        }
    } else {
        if (alerterResetHeld && gauge(g::security_reset_bt).GetValue() > 0.95f) {
            alerterResetTimer += static_cast<float>(dt);
        }
        if (alerterResetTimer > 1.0f) {
            change_flag_bits(o.SecurityState, alerter_reset_bit);
        }
        const int flags = o.SecurityState;
        if (flags > 0) {
            // The counter runs from -0.15 to just over 0.15 and jumps back, so the lamp is lit for
            // about half of each 0.3 s.
            alerterBlink = alerterBlink > 0.15 ? -0.15 : alerterBlink + dt;
            // 0x82 joins two bits, and either one makes the lamp blink; the flag 4 lights the
            // other lamp steadily.
            button(b::security_aware).SetState((flags & 0x82) != 0 && alerterBlink > 0.0);
            button(b::security_cabsignal).SetState((flags & 4) != 0);
        } else {
            button(b::security_aware).SetState(false);
            button(b::security_cabsignal).SetState(false);
        }
        for (const lamp_row &row : power_lamps) {
            set_if_known(button(row.lamp), row.lit(context));
        }
    }

    TDynamicObject *other = other_unit_vehicle();
    if (other == nullptr) {
        return;
    }
    if (!powered) {
        for (cab_button lamp : second_unit_lamps) {
            button(lamp).SetState(false);
        }
        return;
    }
    const TVehiclePhysics &p = *other->Physics;
    button(b::mainbreakerb).SetState(p.MainSwitchClosed);
    button(b::mainbreakerboff).SetState(!p.MainSwitchClosed);
    button(b::resistorsb).SetState(p.ResistorsEngaged());
    button(b::no_resistors_b).SetState(p.ResistorsEngaged() || p.ResistorStep == 0);
    // Between 1 and 2 bar neither branch applies and the lamp holds, provided the circuit is open
    // and the pipe is not below 0.36.
    if (p.TractionCircuitClosed || p.BrakeCylinderPressure > 2.0 || p.PipePressure < 0.36) {
        button(b::contactorsb).SetState(false);
    } else if (p.BrakeCylinderPressure < 1.0) {
        button(b::contactorsb).SetState(true);
    }
    button(b::slippery).SetState(p.WheelSlip);
    button(b::compressorb).SetState(p.CompressorRunning);
    button(b::compressorboff).SetState(!p.CompressorRunning);
    // Both thresholds use the same cylinder here, unlike the first unit's lamp, and the indicator
    // still comes from the controlled vehicle.
    set_if_known(button(b::braking_ezt2),
                 braking_lamp(c.BrakingIndicator, p.BrakeCylinderPressure, p.BrakeCylinderPressure));
    button(b::conv_ovldb).SetState(p.ConverterBlocked);
    button(b::converterb).SetState(p.ConverterRunning);
    button(b::converterboff).SetState(!p.ConverterRunning);
    button(b::hvoltageb).SetState(p.UnderVoltageRelayOk && p.OverVoltageRelayOk);
    button(b::malfunctionb).SetState(p.RemoteFaultFlag);
    if (p.MainSwitchClosed) {
        // The OR keeps the current state, so an overload already shown is not wiped out by a
        // second unit without one.
        button(b::motor_ovld).SetState(button(b::motor_ovld).state || p.OverloadRelayTripped());
    }
}

// Hardware inputs are handed to the physics before the matching gauges are set from it, so a moved
// lever can show in the same frame.
void TDriverCab::update_controller_gauges() {
    TVehiclePhysics &c = *controlled;
    TVehiclePhysics &o = *occupied;
    const bool ai = ai_in_control(*vehicle);
    // While the AI drives, the hardware levers are ignored, so they cannot fight its settings.
    const bool analogue = !ai && pokeys_inputs_ready();

    if (gauge(g::mainctrl).defined()) {
        if (analogue && calibrated(2)) {
            SetMasterController(FeedbackDevice.analog_input(2) * o.MCPN);
        }
        set_gauge(gauge(g::mainctrl), c.MainControllerStep + (c.CoupledCtrl ? c.SecondControllerStep : 0),
                  &controllerSound);
    }
    set_gauge(gauge(g::mainctrlact), c.ResistorStep + (c.CoupledCtrl ? c.ShuntStep : 0));
    set_gauge(gauge(g::scndctrl),
              c.SecondControllerStep - (is_type(c, train_type::et42) && c.DynamicBrakeActive ? 1 : 0),
              &secondControllerSound);
    // In a multiple unit the key has one extra place: reverser 1 with the start current equal to
    // IminHi shows 2.
    set_gauge(gauge(g::dirkey),
              c.ReverserPosition + (is_type(c, train_type::ezt) && c.RelayStartCurrent == c.IminHi ? 1 : 0),
              &reverserKeySound);
    if (gauge(g::brakectrl).defined()) {
        if (analogue && (o.BrakeHandle == handle_fv4a || o.BrakeHandle == handle_fvel6)) {
            const double highest = o.TrainHandle != nullptr ? o.TrainHandle->PositionValue(1) : o.BCPN;
            const double input = FeedbackDevice.analog_input(0);
            // Maps the input to handle travel: 0.5 gives 2 for the first handle type and 2.5 for
            // the other, if highest allows it. The inner max keeps the upper bound from falling
            // below the lower one, which std::clamp requires.
            const double position = o.BrakeHandle == handle_fv4a
                                        ? std::clamp(8.0 * input - 2.0, -2.0, std::max(highest, -2.0))
                                        : std::clamp(7.0 * input - 1.0, -1.0, std::max(highest, -1.0));
            gauge(g::brakectrl).UpdateValue(shown(position));
            o.SetTrainBrakePosition(position);
        }
        set_gauge(gauge(g::brakectrl), o.TrainBrakeHandle);
    }
    if (gauge(g::localbrake).defined()) {
        if (analogue && o.LocBrakeHandle == handle_fd1 && calibrated(1)) {
            o.LocalBrakeLevel = std::clamp(FeedbackDevice.analog_input(1), 0.0, 1.0);
        }
        set_gauge(gauge(g::localbrake), o.LocalBrakeLevel * 10.0);
    }
    set_gauge(gauge(g::manualbrake), o.ManualBrakeStep);
}

void TDriverCab::update_without_cab(double dt) {
    TVehiclePhysics &o = *occupied;
    const TVehiclePhysics &own = *vehicle->Physics;
    button(b::brake_cylinder_lamp).SetState(own.BrakeCylinderPressure > 0.4);
    button(b::motor_current_lamp).SetState(own.MotorCurrent != 0.0);

    const auto converter_near = [this, &o] {
        if (o.ConverterRunning) {
            return true;
        }
        for (int end = 0; end < 2; ++end) {
            const TDynamicObject *neighbour = vehicle->Neighbours[static_cast<std::size_t>(end)];
            if (neighbour != nullptr && (vehicle->Physics->Couplers[static_cast<std::size_t>(end)].CouplingBits &
                                         coupling::permanent) != 0 &&
                neighbour->Physics->ConverterRunning) {
                return true;
            }
        }
        return false;
    };
    switch (interiorLightLevel) {
    case 1:
        // Light has half strength without a running converter nearby: 0.2 instead of 0.4, and 0.5
        // instead of 1 undimmed.
        vehicle->CabLightLevel = converter_near() ? 0.4f : 0.2f;
        break;
    case 2:
        vehicle->CabLightLevel = converter_near() ? 1.0f : 0.5f;
        break;
    default:
        vehicle->CabLightLevel = 0.0f;
        break;
    }

    if (o.BrakeSystem != brake_system_ep && gauge(g::antislip_bt).GetValue() > 0.95f) {
        controlled->EngageAntiSlipBrake();
    }

    TVehiclePhysics &c = *controlled;
    // A pantograph switch held on keeps asking for a raise in each frame until the pantograph is
    // up, unless pantalloff_sw is on. This block never lowers one.
    if (vehicle->Driver != nullptr && !ai_in_control(*vehicle) && (c.BatteryOn || c.ConverterRunning) &&
        gauge(g::pantalloff_sw).GetValue() < 0.05f) {
        if (!c.FrontPantographRaised && gauge(g::pantfront_sw).GetValue() >= 0.95f) {
            c.SetFrontPantograph(true, 2);
        }
        if (!c.RearPantographRaised && gauge(g::pantrear_sw).GetValue() >= 0.95f) {
            c.SetRearPantograph(true, 2);
        }
    }

    request_screens(dt);
    UpdateSounds(dt);
}

void TDriverCab::request_screens(double dt) {
    screenTimer += static_cast<float>(dt);
    // At a setting of 200 ms this passes after 0.2 s. In free camera the timer runs on, so once
    // the interval has passed the screens refresh in the first frame after returning.
    if (screenTimer <= Global.py_screen_renderer_interval_ms * 0.001f || FreeFlyModeFlag) {
        return;
    }
    screenTimer = 0.0f;
    const procedural_texture_link &link = texture_object::python_link;
    if (link.queue_python_task == nullptr || python_link.lock_python == nullptr ||
        python_link.unlock_python == nullptr) {
        return;
    }
    for (const cab_screen &screen : screens) {
        // Each screen gets its own dictionary, since one accepted by the queue is no longer
        // released here.
        PyObject *dictionary = MakeScreenDict();
        if (dictionary == nullptr) {
            continue;
        }
        const int target = static_cast<int>(GfxRenderer.texture_record(screen.texture).gl_name);
        if (!link.queue_python_task(screen.renderer, dictionary, target)) {
            // A refused dictionary still belongs to this method, and its reference count may only
            // be changed while holding the Python lock.
            python_link.lock_python();
            Py_DECREF(dictionary);
            python_link.unlock_python();
        }
    }
}

// Puts the preset's front lights on the head vehicle, its rear lights on the last one and darkness
// on those between. The two words are swapped when the consist is walked backwards, because the
// head's leading end is then its other end.
void TDriverCab::ApplyLightsPreset() {
    if (vehicle == nullptr || occupied == nullptr) {
        return;
    }
    const int cab_index = occupied->OccupiedCab;
    TDynamicObject *head = vehicle->LastVehicle(cab_index < 0 ? 1 : 0, coupling::control);
    if (head == nullptr) {
        return;
    }
    const int direction = cab_index * (2 * vehicle->Orientation - 1);
    // Positions count from 1: position 3 reads entry 2, and 0 also reads entry 0.
    const int preset = std::clamp(occupied->LightsPosition - 1, 0, 16);
    const int front = occupied->LightsPosFront[static_cast<std::size_t>(preset)];
    const int rear = occupied->LightsPosRear[static_cast<std::size_t>(preset)];
    const bool forward = direction > 0;
    if (walk_next(head, direction, coupling::mechanical) == nullptr) {
        forward ? head->SetLightStates(front, rear) : head->SetLightStates(rear, front);
        return;
    }
    forward ? head->SetLightStates(front, 0) : head->SetLightStates(0, front);
    // Steps follow control couplings, but the end is judged by mechanical ones: a wagon coupled
    // behind without control keeps the last controlled vehicle dark at the rear.
    TDynamicObject *current = walk_next(head, direction, coupling::control);
    for (int step = 0; current != nullptr && step < max_consist_walk; ++step) {
        if (walk_next(current, direction, coupling::mechanical) == nullptr) {
            forward ? current->SetLightStates(0, rear) : current->SetLightStates(rear, 0);
            return;
        }
        current->SetLightStates(0, 0);
        current = walk_next(current, direction, coupling::control);
    }
}
