/*
 * Builds a cab's gauges and lamps from its definition, clears them, and sets the controls to the
 * vehicle's present state. LoadControl and LoadIndicator look a token up in a keyword table, and
 * the kind found there decides which gauge or lamp is loaded, what else is read from the parser
 * and what the control then shows. Shown values are bound by address, through assign_source, to
 * fields of the cab, its consist snapshot or a vehicle's physics, so those objects have to stay in
 * place while the gauges are in use. InitControlStates runs a table of rules once the controls are
 * loaded, since it asks which of them are defined.
 */
#include "cab/driver_cab.h"

#include "cab/cab_definition.h"
#include "cab/cab_lamp_rows.h"
#include "foundation/log.h"
#include "foundation/parser.h"
#include "foundation/utilities.h"
#include "model/model3d.h"
#include "physics/vehicle_physics.h"
#include "vehicle/dynamic_object.h"

#include <cassert>
#include <cmath>
#include <optional>

namespace {

TModel3d *cab_model_of(const TDynamicObject *vehicle) {
    return vehicle != nullptr ? vehicle->InteriorModel : nullptr;
}

TModel3d *exterior_model_of(const TDynamicObject *vehicle) {
    return vehicle != nullptr ? vehicle->Model : nullptr;
}

// An integer that precedes a control's definition; -1 when it is not one, so
// that it fails the range check.
int index_token(cParser &parser) {
    return parse_int(parser.NextToken(true, cab_definition::token_breaks), -1);
}

// A physics field as a gauge's source; none without the physics.
void follow(TCabGauge &control, const TVehiclePhysics *physics, double TVehiclePhysics::*field) {
    // Without physics the gauge is left with no source instead of the address of a member of a
    // null object.
    if (physics != nullptr) {
        control.AssignDouble(&(physics->*field));
    }
}
void follow(TCabGauge &control, const TVehiclePhysics *physics, float TVehiclePhysics::*field) {
    if (physics != nullptr) {
        control.AssignFloat(&(physics->*field));
    }
}

// The scale is one over the number of divisions on the hand's dial, so 15 times 1/60 and 3 times
// 1/12 both come to 0.25, a quarter of the dial.
struct clock_hand {
    const char *sub_model;
    cab_gauge member;
    float scale;
};
constexpr clock_hand clock_hands[] = {
    {"ClockShand", cab_gauge::clock_seconds, 1.0f / 60.0f},
    {"ClockMhand", cab_gauge::clock_minutes, 1.0f / 60.0f},
    {"ClockHhand", cab_gauge::clock_hours, 1.0f / 12.0f},
};

} // namespace

// Binds a gauge to the field that the source names. Only the two indexed sources use i and j.
// False means that an index is out of range, and the gauge then has no source assigned here;
// LoadControl turns that into a log entry.
bool TDriverCab::assign_source(TCabGauge &control, cab_value_source source, int i, int j) {
    using s = cab_value_source;
    // The type of the member pointer picks the float or the double overload of follow, which is
    // why the parameter is auto. The result is true even when physics is null: a vehicle without
    // physics is not an error in the cab definition.
    const auto own = [&control](const TVehiclePhysics *physics, auto member) {
        follow(control, physics, member);
        return true;
    };
    switch (source) {
    case s::none:
        return true;
    case s::tacho_display:
        control.AssignFloat(&tachoDisplay);
        return true;
    case s::tacho_speed:
        control.AssignFloat(&tachoSpeed);
        return true;
    case s::motor_current_0:
    case s::motor_current_1:
    case s::motor_current_2:
    case s::motor_current_3:
        // The distance from the first enumerator is the array index, so motor_current_2 gives
        // motorCurrent[2]. The four enumerators must stay consecutive and in this order.
        control.AssignFloat(&motorCurrent[static_cast<std::size_t>(source) - static_cast<std::size_t>(s::motor_current_0)]);
        return true;
    case s::eim_screen:
        // Entry 0 is the train, 1..8 the powered units.
        if (i < 0 || i > cab_consist_snapshot::max_units || j < 0 || j > 9) {
            return false;
        }
        // The units are counted from 1 in the definition and from 0 in the array: i = 3, j = 2
        // binds units[2].values[2], while i = 0, j = 2 binds train[2].
        control.AssignFloat(i == 0 ? &consist.train[static_cast<std::size_t>(j)]
                                   : &consist.units[static_cast<std::size_t>(i - 1)].values[static_cast<std::size_t>(j)]);
        return true;
    case s::vehicle_brakes:
        // Vehicles are counted from 1 and there is no entry for the whole train, so 0 is refused
        // here, unlike for the screen values above. The second index picks one of three pressures,
        // 0 to 2.
        if (i < 1 || i > cab_consist_snapshot::max_vehicles || j < 0 || j > 2) {
            return false;
        }
        control.AssignFloat(&consist.vehicles[static_cast<std::size_t>(i - 1)].pressures[static_cast<std::size_t>(j)]);
        return true;
    case s::occupied_brake_cylinder:
        return own(occupied, &TVehiclePhysics::BrakeCylinderPressure);
    case s::occupied_brake_pipe:
        return own(occupied, &TVehiclePhysics::PipePressure);
    case s::occupied_main_reservoir:
        return own(occupied, &TVehiclePhysics::MainReservoirPressure);
    case s::controlled_control_air:
        return own(controlled, &TVehiclePhysics::PantPressure);
    case s::controlled_oil_pressure:
        return own(controlled, &TVehiclePhysics::OilPressure);
    case s::controlled_oil_temperature:
        return own(controlled, &TVehiclePhysics::OilTemperature);
    case s::controlled_water_temperature_1:
        return own(controlled, &TVehiclePhysics::WaterTemperature);
    case s::controlled_water_temperature_2:
        return own(controlled, &TVehiclePhysics::AuxWaterTemperature);
    case s::high_voltage:
        control.AssignFloat(&highVoltage);
        return true;
    case s::engine_speed_1:
    case s::engine_speed_2:
    case s::engine_speed_3:
        // The names count from 1 but the offset from the first enumerator counts from 0, so
        // engine_speed_3 reads engineSpeed[2]. As with the motor currents, the enumerators must
        // stay consecutive.
        control.AssignFloat(&engineSpeed[static_cast<std::size_t>(source) - static_cast<std::size_t>(s::engine_speed_1)]);
        return true;
    case s::controlled_clutch:
        return own(controlled, &TVehiclePhysics::Clutch);
    case s::controlled_distance:
        return own(controlled, &TVehiclePhysics::Odometer);
    case s::controlled_shunt_power:
        return own(controlled, &TVehiclePhysics::ShuntModePower);
    }
    return true;
}

// Loads the control that the token names into the given cab record, or into a gauge shared by the
// whole cab. True means that the token was a control keyword, even if its indices turned out to be
// bad. On false nothing has been read from the parser, so the caller can still try the token as
// something else.
bool TDriverCab::LoadControl(cParser &parser, const std::string &token, int record) {
    const cab_control_keyword *entry = find_cab_control_keyword(token);
    if (entry == nullptr) {
        return false;
    }
    // The caller must pass the index of an existing record. The assertion vanishes in builds with
    // NDEBUG, and the subscript below does no check of its own.
    assert(record >= 0 && record < static_cast<int>(cabs.size()));
    TCabRecord &cab = cabs[static_cast<std::size_t>(record)];
    TModel3d *model = cab_model_of(vehicle);
    const std::string keyword(entry->keyword);
    switch (entry->kind) {
    case cab_control_kind::member: {
        // These gauges are found by their enumerator and are also entered in controlMap under
        // their keyword, which the unmapped kind below leaves out.
        TCabGauge &control = gauge(entry->member);
        control.Load(parser, model, nullptr, vehicle, entry->multiplier);
        controlMap.Add(control, keyword);
        return true;
    }
    case cab_control_kind::member_unmapped: {
        // Only mainctrlact is given the exterior model as a second one; the other controls of this
        // kind are loaded with the interior model alone.
        TModel3d *second = entry->member == cab_gauge::mainctrlact ? exterior_model_of(vehicle) : nullptr;
        gauge(entry->member).Load(parser, model, second, vehicle, entry->multiplier);
        return true;
    }
    case cab_control_kind::record_gauge:
    case cab_control_kind::indexed_gauge: {
        int i = 0;
        int j = 0;
        // Taken before the indices are read, so that a message about them gives the place where
        // the definition begins.
        const std::string where = cab_definition::position_of(parser);
        // Only the indexed kind has two numbers in front of its definition. They must be read in
        // this order and before Load, which takes over the parser for the rest. The other kind
        // keeps 0 and 0.
        if (entry->kind == cab_control_kind::indexed_gauge) {
            i = index_token(parser);
            j = index_token(parser);
        }
        TCabGauge &control = cab.Gauge(-1);
        // The gauge is loaded before its indices are judged, so a bad pair such as 99 and 0 costs
        // only the reading. Returning early would leave the rest of the definition to be taken for
        // the next keywords.
        control.Load(parser, model, nullptr, vehicle, entry->multiplier);
        if (!assign_source(control, entry->source, i, j)) {
            write_error_log("Bad vehicle: " + keyword + " " + std::to_string(i) + " " + std::to_string(j) +
                                " names no value, the gauge shows nothing" + where,
                            log_category::general);
        }
        // This has to follow Load, because the sound is placed at the offset of the control that
        // has just been loaded.
        if (entry->places_tacho_sound) {
            cab_definition::place_sound(tachoClockSound, control.ModelOffset());
        }
        if (entry->mapped) {
            controlMap.Add(control, keyword);
        }
        return true;
    }
    case cab_control_kind::clock:
        // The token is read first in the condition, so the clock's type leaves the parser even
        // when there is no model. With the two tests swapped it would be left behind as the next
        // keyword.
        if (parser.NextToken(true, cab_definition::token_breaks) == "analog" && model != nullptr) {
            for (const clock_hand &hand : clock_hands) {
                TSubModel *sub = model->FindSubModel(hand.sub_model);
                // A clock may lack some of its hands; a hand that is not in the model is passed
                // over and the others still work.
                if (sub != nullptr) {
                    gauge(hand.member).Init(sub, gauge_animation::rotate, hand.scale, 0.0f, 0.0f, 0.0f, -1.0f, -1.0f,
                                            false);
                }
            }
        }
        return true;
    }
    return false;
}

// The counterpart of LoadControl for lamps, with the same contract: false means that the token is
// no indicator keyword and that the parser has not moved.
bool TDriverCab::LoadIndicator(cParser &parser, const std::string &token, int record) {
    const cab_indicator_keyword *entry = find_cab_indicator_keyword(token);
    if (entry == nullptr) {
        return false;
    }
    assert(record >= 0 && record < static_cast<int>(cabs.size()));
    TModel3d *model = cab_model_of(vehicle);
    switch (entry->kind) {
    case cab_indicator_kind::member:
        button(entry->member).Load(parser, vehicle, model, nullptr);
        return true;
    case cab_indicator_kind::instrument_light:
        button(entry->member).Load(parser, vehicle, model, exterior_model_of(vehicle));
        // The mode belongs to the cab and not to the lamp, so when several such keywords are
        // loaded the last one decides.
        instrumentLightMode = entry->instrument_light_mode;
        return true;
    case cab_indicator_kind::door_flag: {
        const std::string where = cab_definition::position_of(parser);
        // The vehicle number stands before the lamp's definition, so it is read first and checked
        // only after Load has taken the rest. A word that is no number arrives as -1 and ends in
        // the error branch.
        const int n = index_token(parser);
        TCabButton &lamp = cabs[static_cast<std::size_t>(record)].Button(-1);
        lamp.Load(parser, vehicle, model, nullptr);
        if (n >= 1 && n <= cab_consist_snapshot::max_vehicles) {
            // The number counts from 1, so 1 binds the lamp to vehicles[0].
            lamp.AssignBool(&consist.vehicles[static_cast<std::size_t>(n - 1)].anyDoorOpen);
        } else {
            write_error_log("Bad vehicle: i-doors: " + std::to_string(n) +
                                " names no vehicle of the consist, the lamp shows nothing" + where,
                            log_category::general);
        }
        return true;
    }
    }
    return false;
}

// Resets the gauges and lamps held by the cab itself, then gives lamps their feedback bits from
// the cab_feedback_bits table. The general pass must come first, because it zeroes feedbackMask on
// every lamp and would otherwise undo the second pass.
void TDriverCab::ClearControls() {
    for (TCabGauge &control : gauges) {
        control.Reset();
    }
    for (TCabButton &lamp : buttons) {
        lamp.Clear(-1);
        lamp.feedbackMask = 0;
    }
    // Without a controlled vehicle the type is 0, so neither exception below applies and the table
    // is used as it stands.
    const int type = controlled != nullptr ? controlled->VehicleTypeBits : 0;
    for (const cab_feedback_bit &mirrored : cab_feedback_bits) {
        cab_button indicator = mirrored.indicator;
        // On the ezt type the bit meant for conv_ovld goes to converteroff. On et22 the
        // highcurrent lamp gets no bit at all and stays as the first pass left it.
        if (indicator == cab_button::conv_ovld && (type & train_type::ezt) != 0) {
            indicator = cab_button::converteroff;
        } else if (indicator == cab_button::highcurrent && (type & train_type::et22) != 0) {
            continue;
        }
        button(indicator).Clear(mirrored.bit);
    }
}

namespace {

// What the rules may read. InitControlStates fills it only after checking its pointers, so a rule
// can use these references without tests of its own.
struct control_state {
    const TDriverCab &cab;
    const TVehiclePhysics &occupied;
    const TVehiclePhysics &controlled;
    const TDynamicObject &vehicle;
};

using state_rule = std::optional<float> (*)(const control_state &);

// How a control is put to the vehicle's state after loading. A rule that
// gives no value leaves the control as it is.
struct control_rule {
    cab_gauge control;
    state_rule rule;
    // Skips the row when the cab does not have the control.
    bool only_defined = false;
    bool not_return = false; // only a latching control follows the state
    // A rule's value goes here, negated, when the control is not defined.
    cab_gauge undefined_fallback = cab_gauge::count;
};

// Gives a position for both states, so false actively moves the control to 0. With on_only false
// gives no value, and the control keeps the position it already has.
constexpr std::optional<float> on_off(bool on) {
    return on ? 1.0f : 0.0f;
}
constexpr std::optional<float> on_only(bool on) {
    return on ? std::optional<float>(1.0f) : std::nullopt;
}

bool impulse(const std::string &type) {
    return type == "impulse";
}

// Picks the light word of the end in front of the driver: entry 0 for cab 1, entry 1 for any other
// value. With no light states the word is 0, so the on_only rules built on it move nothing.
int front_light_word(const control_state &s) {
    if (s.vehicle.LightStates == nullptr) {
        return 0;
    }
    return s.vehicle.LightStates[s.occupied.OccupiedCab == 1 ? 0 : 1];
}

// The flag makes one function serve both the raising switch and its opposite: with the pantograph
// up, off = false gives 1 and off = true gives 0. An impulse switch gets no value, as its position
// does not stand for a state.
std::optional<float> front_pantograph(const control_state &s, bool off) {
    if (impulse(s.occupied.Pantograph)) {
        return std::nullopt;
    }
    return on_off(s.controlled.FrontPantographRaised != off);
}

std::optional<float> rear_pantograph(const control_state &s, bool off) {
    if (impulse(s.occupied.Pantograph)) {
        return std::nullopt;
    }
    return on_off(s.controlled.RearPantographRaised != off);
}

// Turns a single-bit mode into a switch position: 1 gives 0, 2 gives 1, 4 gives 2 and 8 gives 3.
// Zero and below are caught first, since their logarithm is not finite.
float log2_of_mode(int mode) {
    return mode <= 0 ? 0.0f : static_cast<float>(std::log2(static_cast<double>(mode)));
}

using g = cab_gauge;

// In this order: the selector pair follows the front pantograph, then the rear one.
const control_rule control_rules[] = {
    {g::battery_sw, [](const control_state &s) { return on_only(s.occupied.BatteryOn); }},
    {g::stlinoff_bt, [](const control_state &s) { return on_off(s.controlled.MotorConnectorsOpen); }},
    {g::radio_sw, [](const control_state &s) { return on_only(s.occupied.RadioOn); }},
    {g::radiochannel_sw,
     [](const control_state &s) { return std::optional<float>(static_cast<float>(s.cab.radioChannel - 1)); }},
    {g::pantfront_sw, [](const control_state &s) { return front_pantograph(s, false); }, true},
    {g::pantfrontoff_sw, [](const control_state &s) { return front_pantograph(s, true); }, true},
    {g::pantselected_sw, [](const control_state &s) { return front_pantograph(s, false); }, true},
    {g::pantselectedoff_sw, [](const control_state &s) { return front_pantograph(s, true); }, true},
    {g::pantrear_sw, [](const control_state &s) { return rear_pantograph(s, false); }, true},
    {g::pantrearoff_sw, [](const control_state &s) { return rear_pantograph(s, true); }, true},
    {g::pantselected_sw, [](const control_state &s) { return rear_pantograph(s, false); }, true},
    {g::pantselectedoff_sw, [](const control_state &s) { return rear_pantograph(s, true); }, true},
    {g::pantcompressorvalve_sw, [](const control_state &s) { return on_off(!s.controlled.PantCompressorValve); }},
    {g::pantcompressor_sw, [](const control_state &s) { return on_off(s.controlled.PantCompressorRunning); }},
    {g::converter_sw,
     [](const control_state &s) {
         // The kind of switch is read from the occupied vehicle but its state from the controlled
         // one; the two need not be the same.
         return impulse(s.occupied.Converter) ? std::nullopt : on_off(s.controlled.ConverterSwitch);
     }},
    {g::converterlocal_sw, [](const control_state &s) { return on_off(s.controlled.ConverterLocalSwitch); }},
    {g::compressor_sw, [](const control_state &s) { return on_off(s.controlled.CompressorSwitch); }},
    {g::compressorlocal_sw, [](const control_state &s) { return on_off(s.controlled.CompressorLocalSwitch); }},
    {g::maxcurrent_sw,
     [](const control_state &s) {
         const TVehiclePhysics &c = s.controlled;
         // In shunt mode the switch shows whether that mode is selected, otherwise whether the
         // overload current equals the high setting. The match is exact, so a value between the
         // settings leaves the switch alone.
         return on_only(c.ShuntModeOn != 0 ? c.ShuntModeSelected : c.OverloadCurrent == c.ImaxHi);
     }},
    {g::lights_sw,
     [](const control_state &s) { return std::optional<float>(static_cast<float>(s.occupied.LightsPosition - 1)); }},
    {g::leftlight_sw, [](const control_state &s) { return on_only((front_light_word(s) & lamp_bit::left_headlight) != 0); }},
    {g::rightlight_sw, [](const control_state &s) { return on_only((front_light_word(s) & lamp_bit::right_headlight) != 0); }},
    {g::upperlight_sw, [](const control_state &s) { return on_only((front_light_word(s) & lamp_bit::upper_headlight) != 0); }},
    {g::leftend_sw, [](const control_state &s) { return on_only((front_light_word(s) & lamp_bit::left_marker) != 0); }, false, false,
     g::leftlight_sw},
    {g::rightend_sw, [](const control_state &s) { return on_only((front_light_word(s) & lamp_bit::right_marker) != 0); }, false,
     false, g::rightlight_sw},
    {g::dimheadlights_sw, [](const control_state &s) { return on_only(s.vehicle.HeadlightsDimmed); }},
    {g::cablight_sw, [](const control_state &s) { return on_only(s.cab.interiorLightOn); }},
    {g::cablightdim_sw, [](const control_state &s) { return on_only(s.cab.interiorLightDimmed); }},
    {g::instrumentlight_sw, [](const control_state &s) { return on_off(s.cab.instrumentLightOn); }},
    {g::dashboardlight_sw, [](const control_state &s) { return on_off(s.cab.dashboardLightOn); }},
    {g::timetablelight_sw, [](const control_state &s) { return on_off(s.cab.timetableLightOn); }},
    {g::door_left_sw, [](const control_state &s) { return on_off(s.occupied.LeftDoorsOpen); }},
    {g::door_right_sw, [](const control_state &s) { return on_off(s.occupied.RightDoorsOpen); }},
    {g::door_signalling_sw, [](const control_state &s) { return on_off(s.occupied.DoorLockEnabled); }},
    {g::trainheating_sw, [](const control_state &s) { return on_only(s.controlled.TrainHeatingOn); }},
    {g::brakeprofile_sw,
     [](const control_state &s) {
         const int bits = s.occupied.BrakeDelayMode;
         // Bit 4 is tested first because it can come with other bits: 4 and 6 both give position
         // 2. Without it, 1 gives 0 and 2 gives 1.
         return std::optional<float>((bits & 4) != 0 ? 2.0f : static_cast<float>(bits - 1));
     },
     true},
    {g::brakeprofileg_sw, [](const control_state &s) { return on_off(s.occupied.BrakeDelayMode == 1); }, true},
    {g::brakeprofiler_sw, [](const control_state &s) { return on_off((s.occupied.BrakeDelayMode & 4) != 0); },
     true},
    {g::brakeopmode_sw,
     [](const control_state &s) { return std::optional<float>(log2_of_mode(s.occupied.BrakeOpMode)); }, true},
    {g::alarmchain, [](const control_state &s) { return on_off(s.controlled.AlarmChain != 0); }},
    {g::signalling_sw, [](const control_state &s) { return on_off(s.controlled.BrakingIndicator); }},
    {g::nextcurrent_sw, [](const control_state &s) { return on_off(s.cab.showOtherUnitCurrents); }},
    {g::waterpumpbreaker_sw, [](const control_state &s) { return on_off(s.controlled.WaterPumpBreaker); }},
    {g::waterheaterbreaker_sw, [](const control_state &s) { return on_off(s.controlled.WaterHeaterBreaker); }},
    {g::waterheater_sw, [](const control_state &s) { return on_off(s.controlled.WaterHeaterSwitch); }},
    {g::watercircuitslink_sw, [](const control_state &s) { return on_off(s.controlled.WaterCircuitsLink); }},
    {g::waterpump_sw, [](const control_state &s) { return on_off(s.controlled.WaterPumpSwitch); }, false, true},
    {g::fuelpump_sw, [](const control_state &s) { return on_off(s.controlled.FuelPumpSwitch); }, false, true},
    {g::oilpump_sw, [](const control_state &s) { return on_off(s.controlled.OilPumpSwitch); }, false, true},
    {g::motorblowersfront_sw, [](const control_state &s) { return on_off(s.controlled.MotorBlowers[0].Switch); },
     false, true},
    {g::motorblowersrear_sw, [](const control_state &s) { return on_off(s.controlled.MotorBlowers[1].Switch); },
     false, true},
    {g::motorblowersalloff_sw,
     [](const control_state &s) { return on_off(s.controlled.MotorBlowers[0].OffSwitch); }, false, true},
};

} // namespace

// Moves the loaded controls to match the vehicle, without sounds, by running the rules in table
// order. Where two rows name the same control, the later value stands. Nothing happens unless the
// vehicle and both physics objects are present.
void TDriverCab::InitControlStates() {
    if (vehicle == nullptr || occupied == nullptr || controlled == nullptr) {
        return;
    }
    const control_state state{*this, *occupied, *controlled, *vehicle};
    for (const control_rule &row : control_rules) {
        TCabGauge &control = gauge(row.control);
        // A control with return mode 1 springs back by itself, so rows marked not_return must not
        // hold it in the on position.
        if ((row.only_defined && !control.defined()) || (row.not_return && control.ReturnMode() == 1)) {
            continue;
        }
        const std::optional<float> position = row.rule(state);
        if (!position) {
            continue;
        }
        // A cab without a separate marker switch shows the marker on the light switch: with the
        // left marker lit and no leftend_sw, leftlight_sw goes to -1. The marker rows stand after
        // the headlight rows, so this replaces a 1 put there by the headlight.
        if (row.undefined_fallback != cab_gauge::count && !control.defined()) {
            gauge(row.undefined_fallback).PutValue(-*position);
        } else {
            control.PutValue(*position);
        }
    }
}
