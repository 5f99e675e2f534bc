/*
 * Carries out the light commands of a cab: head lights and markers, presets, dimming, the cab's
 * own lights, and the markers and end signals of a vehicle near a free camera. Handlers pass the
 * command to a shared helper that acts on presses only, changes a light word or flag and moves the
 * matching switch with its sound. Single lamps and presets exclude each other: once the occupied
 * vehicle has a preset list, OnLampCommand does nothing. The outside commands touch no cab switch
 * and go straight to the light word.
 */
#include "cab/cab_command_table.h"
#include "cab/cab_lamp_rows.h"
#include "cab/driver_cab.h"

#include "foundation/command.h"
#include "foundation/config.h"
#include "physics/vehicle_physics.h"
#include "scene/region_grid.h"
#include "simulation/region.h"
#include "vehicle/dynamic_object.h"

#include <glm/geometric.hpp>

// Head lights, markers, presets, the end signals seen from outside and the
// cab's own lights.

namespace {

// Outside commands reach the vehicle whose nearer coupler end is this close
// to the camera, m.
constexpr float outside_reach_m = 10.0f;

// The light-state word of vehicle end 0 or 1; null without physics.
int *light_word(TDynamicObject &vehicle, int end) {
    if (!vehicle.Physics) {
        return nullptr;
    }
    return end == 0 ? &vehicle.Physics->LightBitsFront : &vehicle.Physics->LightBitsRear;
}

// Translates front and rear as the driver sees them into the vehicle's ends. In cab 1 the front
// word belongs to end 0; otherwise the ends trade places, so the rear word is that of end 0. The
// cab must have a vehicle and an occupied physics object, which OnLampCommand checks.
int *cab_light_word(TDriverCab &cab, lamp_word word) {
    const int front = cab.occupied->OccupiedCab == 1 ? 0 : 1;
    return light_word(*cab.vehicle, word == lamp_word::front ? front : 1 - front);
}

// Lights one lamp and moves its switch. A lamp that is already lit returns at once, so its switch
// neither moves nor sounds. A marker row must name an end switch, since both this function and
// lamp_off look that gauge up.
void lamp_on(TDriverCab &cab, const cab_lamp_row &row, int &word) {
    if ((word & row.bit) != 0) {
        return;
    }
    word |= row.bit;
    // When the row names an end switch that this cab does not have, one switch serves both lamps:
    // 1 is the head light, 0 is off and -1 is the marker. It cannot stand in two places, so
    // lighting one lamp puts out the other.
    const bool three_position = row.end_switch != cab_no_switch && !cab.gauge(row.end_switch).defined();
    if (three_position) {
        word &= ~row.other_bit;
    }
    if (row.marker && !three_position) {
        cab.gauge(row.end_switch).UpdateValue(1.0f, &cab.switchSound);
    } else {
        cab.gauge(row.light_switch).UpdateValue(row.marker ? -1.0f : 1.0f, &cab.switchSound);
    }
}

void lamp_off(TDriverCab &cab, const cab_lamp_row &row, int &word) {
    if ((word & row.bit) == 0) {
        return;
    }
    word &= ~row.bit;
    // Chooses the same switch that lamp_on moved: the end switch for a marker that has one,
    // otherwise the light switch. Both return to 0.
    const bool own_marker_switch = row.marker && cab.gauge(row.end_switch).defined();
    cab.gauge(own_marker_switch ? row.end_switch : row.light_switch).UpdateValue(0.0f, &cab.switchSound);
}

// The vehicle nearest the camera and the word of its end nearer to it; null
// when there is none.
int *outside_light_word() {
    // Only the free camera can pick a vehicle from outside; from within a cab these commands do
    // nothing.
    if (!FreeFlyModeFlag || simulation::Region == nullptr) {
        return nullptr;
    }
    const glm::dvec3 camera = Global.view_camera.position;
    TDynamicObject *vehicle = simulation::Region->nearest_vehicle(camera, outside_reach_m, false, true).vehicle;
    if (vehicle == nullptr) {
        return nullptr;
    }
    // At equal distances the front end wins.
    const bool front_nearer = glm::distance(vehicle->FrontEnd, camera) <= glm::distance(vehicle->RearEnd, camera);
    return light_word(*vehicle, front_nearer ? 0 : 1);
}

// A cab light with its enable and disable commands, which name the line
// logged without its switch.
struct cab_light {
    input_command enable;
    input_command disable;
    cab_gauge control;
    bool TDriverCab::*on;
};

constexpr cab_light interior_light{input_command::interiorlightenable, input_command::interiorlightdisable,
                                   cab_gauge::cablight_sw, &TDriverCab::interiorLightOn};
constexpr cab_light interior_dimmer{input_command::interiorlightdimenable, input_command::interiorlightdimdisable,
                                    cab_gauge::cablightdim_sw, &TDriverCab::interiorLightDimmed};
constexpr cab_light instrument_light{input_command::instrumentlightenable, input_command::instrumentlightdisable,
                                     cab_gauge::instrumentlight_sw, &TDriverCab::instrumentLightOn};

// False when the control is missing (logged with the line of the command).
bool switch_cab_light(TDriverCab &cab, const command_packet &command, const cab_light &light, bool on) {
    if (command.action != command_action::press) {
        return false;
    }
    TCabGauge &control = cab.gauge(light.control);
    if (!control.defined()) {
        report_missing_control(on ? light.enable : light.disable);
        return false;
    }
    // The switch is moved before the flag is compared, so it is brought into line even when the
    // light is already in the wanted state.
    control.UpdateValue(on ? 1.0f : 0.0f, &cab.switchSound);
    if (cab.*light.on == on) {
        return false;
    }
    cab.*light.on = on;
    return true;
}

void toggle_cab_light(TDriverCab &cab, const command_packet &command, const cab_light &light) {
    // The wanted state is the opposite of the flag at the time of the call. It also selects
    // whether the enable or the disable command is named if the control is missing.
    switch_cab_light(cab, command, light, !(cab.*light.on));
}

// A switch that flips a cab flag and shows it.
void flip_cab_light(TDriverCab &cab, const command_packet &command, cab_gauge control_id, bool &on) {
    if (command.action != command_action::press) {
        return;
    }
    TCabGauge &control = cab.gauge(control_id);
    if (!control.defined()) {
        report_missing_control(command.command);
        return;
    }
    on = !on;
    control.UpdateValue(on ? 1.0f : 0.0f, &cab.switchSound);
}

void dim_headlights(TDriverCab &cab, const command_packet &command, bool dimmed) {
    if (command.action != command_action::press || cab.vehicle == nullptr) {
        return;
    }
    TCabGauge &control = cab.gauge(cab_gauge::dimheadlights_sw);
    if (!control.defined()) {
        report_missing_control(dimmed ? input_command::headlightsdimenable : input_command::headlightsdimdisable);
        return;
    }
    control.UpdateValue(dimmed ? 1.0f : 0.0f, &cab.switchSound);
    // The flag is kept on the vehicle and not in the cab. It is reached only with a defined
    // switch, so a cab without one cannot dim the lights.
    cab.vehicle->HeadlightsDimmed = dimmed;
}

// The new current preset, 1-based; 0 when stepping stops at an end.
int step_preset(const TVehiclePhysics &vehicle, int step) {
    const int count = vehicle.LightsListSize;
    const int current = vehicle.LightsPosition;
    if (step > 0) {
        return current < count ? current + 1 : vehicle.Wrap ? 1 : 0;
    }
    if (current <= 1 && !vehicle.Wrap) {
        return 0;
    }
    return current < 2 ? count : current - 1;
}

void activate_preset(TDriverCab &cab, const command_packet &command, int step) {
    if (command.action != command_action::press || cab.occupied == nullptr || cab.occupied->LightsListSize <= 0) {
        return;
    }
    const int preset = step_preset(*cab.occupied, step);
    if (preset == 0) {
        return;
    }
    // ApplyLightsPreset takes no preset number, so the new position has to be stored before the
    // call.
    cab.occupied->LightsPosition = preset;
    cab.ApplyLightsPreset();
    TCabGauge &control = cab.gauge(cab_gauge::lights_sw);
    // The switch is optional here: without it the preset still changes and nothing is logged.
    // Presets count from 1 and switch positions from 0, so preset 3 puts the switch at 2.
    if (control.defined()) {
        control.UpdateValue(static_cast<float>(preset - 1), &cab.switchSound);
    }
}

} // namespace

void TDriverCab::OnLampCommand(TDriverCab &cab, const command_packet &command) {
    if (command.action != command_action::press || cab.vehicle == nullptr || cab.occupied == nullptr) {
        return;
    }
    // With presets only the preset commands change the lights.
    if (cab.occupied->LightsListSize > 0) {
        return;
    }
    // One handler serves the toggle, enable and disable commands of all lamps; the first row that
    // lists the command decides and ends the search.
    for (const cab_lamp_row &row : cab_lamps) {
        if (command.command != row.toggle && command.command != row.enable && command.command != row.disable) {
            continue;
        }
        int *word = cab_light_word(cab, row.word);
        if (word == nullptr) {
            return;
        }
        // A toggle takes its direction from the lamp's bit in the word, not from the position of
        // the switch. For the other two commands, enable means on and disable means off.
        const bool on = command.command == row.toggle ? (*word & row.bit) == 0 : command.command == row.enable;
        if (on) {
            lamp_on(cab, row, *word);
        } else {
            lamp_off(cab, row, *word);
        }
        return;
    }
}

void TDriverCab::OnRedMarkersToggle(TDriverCab &cab, const command_packet &command) {
    if (command.action != command_action::press) {
        return;
    }
    if (int *word = outside_light_word()) {
        // The markers are handled as a pair: they go out only when both are lit. With just one
        // lit, the command lights the other as well.
        constexpr int both = lamp_bit::left_marker | lamp_bit::right_marker;
        *word = (*word & both) == both ? *word & ~both : *word | both;
    }
}

void TDriverCab::OnEndSignalsToggle(TDriverCab &cab, const command_packet &command) {
    if (command.action != command_action::press) {
        return;
    }
    // Flips the end signal bit alone and leaves the other lamps in the word as they are.
    if (int *word = outside_light_word()) {
        *word ^= lamp_bit::end_signal;
    }
}

void TDriverCab::OnLightsPresetActivateNext(TDriverCab &cab, const command_packet &command) {
    activate_preset(cab, command, 1);
}

void TDriverCab::OnLightsPresetActivatePrevious(TDriverCab &cab, const command_packet &command) {
    activate_preset(cab, command, -1);
}

void TDriverCab::OnHeadlightsDimEnable(TDriverCab &cab, const command_packet &command) {
    dim_headlights(cab, command, true);
}

void TDriverCab::OnHeadlightsDimDisable(TDriverCab &cab, const command_packet &command) {
    dim_headlights(cab, command, false);
}

void TDriverCab::OnHeadlightsDimToggle(TDriverCab &cab, const command_packet &command) {
    // The flag is read here to find the opposite state, before dim_headlights makes its own check
    // for a vehicle.
    if (cab.vehicle != nullptr) {
        dim_headlights(cab, command, !cab.vehicle->HeadlightsDimmed);
    }
}

void TDriverCab::OnInteriorLightEnable(TDriverCab &cab, const command_packet &command) {
    // The cablight lamp follows only a real change, so a press that finds the light already on
    // does not set it again.
    if (switch_cab_light(cab, command, interior_light, true)) {
        cab.button(cab_button::cablight).SetState(true);
    }
}

void TDriverCab::OnInteriorLightDisable(TDriverCab &cab, const command_packet &command) {
    if (switch_cab_light(cab, command, interior_light, false)) {
        cab.button(cab_button::cablight).SetState(false);
    }
}

void TDriverCab::OnInteriorLightToggle(TDriverCab &cab, const command_packet &command) {
    // Goes through the enable and disable handlers instead of toggle_cab_light, because those also
    // set the cablight lamp. The dimmer and the instrument light have no such lamp to update here.
    if (cab.interiorLightOn) {
        OnInteriorLightDisable(cab, command);
    } else {
        OnInteriorLightEnable(cab, command);
    }
}

void TDriverCab::OnInteriorLightDimEnable(TDriverCab &cab, const command_packet &command) {
    switch_cab_light(cab, command, interior_dimmer, true);
}

void TDriverCab::OnInteriorLightDimDisable(TDriverCab &cab, const command_packet &command) {
    switch_cab_light(cab, command, interior_dimmer, false);
}

void TDriverCab::OnInteriorLightDimToggle(TDriverCab &cab, const command_packet &command) {
    toggle_cab_light(cab, command, interior_dimmer);
}

void TDriverCab::OnInstrumentLightEnable(TDriverCab &cab, const command_packet &command) {
    switch_cab_light(cab, command, instrument_light, true);
}

void TDriverCab::OnInstrumentLightDisable(TDriverCab &cab, const command_packet &command) {
    switch_cab_light(cab, command, instrument_light, false);
}

void TDriverCab::OnInstrumentLightToggle(TDriverCab &cab, const command_packet &command) {
    toggle_cab_light(cab, command, instrument_light);
}

void TDriverCab::OnDashboardLightToggle(TDriverCab &cab, const command_packet &command) {
    // The flag is passed by reference, so the helper changes the cab's own field.
    flip_cab_light(cab, command, cab_gauge::dashboardlight_sw, cab.dashboardLightOn);
}

void TDriverCab::OnTimetableLightToggle(TDriverCab &cab, const command_packet &command) {
    flip_cab_light(cab, command, cab_gauge::timetablelight_sw, cab.timetableLightOn);
}
