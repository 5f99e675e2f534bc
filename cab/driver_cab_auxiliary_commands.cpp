/*
 * Applies on/off commands to the controlled vehicle's equipment by finding the command in a table
 * of rows, whose matching row names the cab control and the physics members to use. The handlers
 * reject unwanted actions and a null cab.controlled first, so the helpers dereference it
 * unchecked. Each accepted command moves the cab control and then hands the state to the physics
 * with notify_train. Pumps and blowers also depend on whether their control springs back or
 * latches, which decides if a release means anything.
 */
#include "cab/cab_auxiliary_rows.h"
#include "cab/driver_cab.h"

#include "foundation/command.h"
#include "physics/vehicle_physics.h"

// Breakers, pumps, the water heater and circuits, and the motor blowers of the
// controlled vehicle.

namespace {

// Setters pass the change on to the vehicles coupled by control lines.
constexpr int notify_train = 2;

// A nonzero return mode means the control springs back, so callers must treat its release as
// "off".
bool is_push_button(const TCabGauge &control) { return control.ReturnMode() != 0; }

void breaker_set(TDriverCab &cab, const cab_breaker_row &row, bool on) {
    TVehiclePhysics &vehicle = *cab.controlled;
    // The control moves even when the physics already has the state.
    cab.gauge(row.control).UpdateValue(on ? 1.0f : 0.0f, &cab.switchSound);
    // Asking for the state the breaker already has skips the setter, so the coupled vehicles get
    // no second notice.
    if (vehicle.*row.state != on) {
        (vehicle.*row.set)(on, notify_train);
    }
}

void pump_enable(TDriverCab &cab, const command_packet &command, const cab_pump_row &row) {
    TVehiclePhysics &vehicle = *cab.controlled;
    TCabGauge &control = cab.gauge(row.control);
    if (is_push_button(control)) {
        // On while held.
        if (command.action == command_action::press || command.action == command_action::release) {
            const bool on = command.action == command_action::press;
            control.UpdateValue(on ? 1.0f : 0.0f, &cab.switchSound);
            row.set(vehicle, on, notify_train);
        }
        return;
    }
    if (command.action == command_action::press) {
        control.UpdateValue(1.0f, &cab.switchSound);
        row.set(vehicle, true, notify_train);
        // A latching control keeps two flags opposite: enabling sets on and clears off, and
        // pump_disable reverses both. Changing one alone would leave them contradicting each
        // other.
        row.set_off_switch(vehicle, false, notify_train);
    }
}

// A push button has nothing to switch off: releasing "enable" does.
void pump_disable(TDriverCab &cab, const command_packet &command, const cab_pump_row &row) {
    TCabGauge &control = cab.gauge(row.control);
    if (is_push_button(control) || command.action != command_action::press) {
        return;
    }
    TVehiclePhysics &vehicle = *cab.controlled;
    control.UpdateValue(0.0f, &cab.switchSound);
    row.set(vehicle, false, notify_train);
    row.set_off_switch(vehicle, true, notify_train);
}

void pump_toggle(TDriverCab &cab, const command_packet &command, const cab_pump_row &row) {
    if (is_push_button(cab.gauge(row.control))) {
        // Both press and release go through, so on a push button the toggle command works as "on
        // while held".
        pump_enable(cab, command, row);
        return;
    }
    if (command.action != command_action::press) {
        return;
    }
    // The choice follows the physics state, not the gauge, so a pump switched from elsewhere still
    // toggles the right way.
    if (row.switched_on(*cab.controlled)) {
        pump_disable(cab, command, row);
    } else {
        pump_enable(cab, command, row);
    }
}

} // namespace

void TDriverCab::OnBreakerCommand(TDriverCab &cab, const command_packet &command) {
    if (command.action != command_action::press || cab.controlled == nullptr) {
        return;
    }
    for (const cab_breaker_row &row : cab_breakers) {
        if (command.command == row.toggle) {
            // The new state is the inverse of the one the physics holds now.
            breaker_set(cab, row, !(cab.controlled->*row.state));
            return;
        }
        if (command.command == row.on || command.command == row.off) {
            breaker_set(cab, row, command.command == row.on);
            return;
        }
    }
}

void TDriverCab::OnPumpCommand(TDriverCab &cab, const command_packet &command) {
    // Releases must pass, unlike for breakers, because a push button pump stops on its release.
    if (command.action == command_action::repeat || cab.controlled == nullptr) {
        return;
    }
    for (const cab_pump_row &row : cab_pumps) {
        if (command.command == row.toggle) {
            pump_toggle(cab, command, row);
            return;
        }
        if (command.command == row.enable) {
            pump_enable(cab, command, row);
            return;
        }
        if (command.command == row.disable) {
            pump_disable(cab, command, row);
            return;
        }
    }
}

void TDriverCab::OnMotorBlowersDisableAll(TDriverCab &cab, const command_packet &command) {
    if (command.action == command_action::repeat || cab.controlled == nullptr) {
        return;
    }
    TVehiclePhysics &vehicle = *cab.controlled;
    TCabGauge &control = cab.gauge(cab_gauge::motorblowersalloff_sw);
    bool off = false;
    // A push button gives true on press and false on release; a latching switch ignores the
    // release and leaves through the return below.
    if (is_push_button(control)) {
        off = command.action == command_action::press;
    } else if (command.action == command_action::press) {
        // A latching all-off switch flips on each press.
        off = control.GetValue() < 0.5f;
    } else {
        return;
    }
    control.UpdateValue(off ? 1.0f : 0.0f, &cab.switchSound);
    // Indexes 0 and 1 get the same value, so one switch governs both.
    vehicle.SetMotorBlowersOffSwitch(off, 0, notify_train);
    vehicle.SetMotorBlowersOffSwitch(off, 1, notify_train);
}
