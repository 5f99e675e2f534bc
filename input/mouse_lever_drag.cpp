/*
 * Turns pointer height into a lever value and back. start() reads the lever's present value from
 * the vehicle, captures the pointer and puts it at the matching height; follow_pointer() then does
 * the reverse mapping and posts the value on each call, changed or not; release() gives the
 * pointer back. Both directions use the same band and the range and continuous fields set by
 * start(), so their formulas must stay exact inverses.
 */
#include "input/mouse_lever_drag.h"

#include "cab/driver_cab.h"
#include "foundation/config.h"
#include "input/mouse_services.h"
#include "physics/brakes/driver_handle.h"
#include "physics/vehicle_physics.h"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <cmath>

// A window 1000 high gives span 750, bottom 875 and top 125. It is computed anew for each use, so
// a resized window takes effect during a drag.
lever_band current_lever_band() {
    const double height = Global.window_height;
    const double span = 0.75 * height;
    const double bottom = 0.5 * height + 0.5 * span;
    return {span, bottom, bottom - span};
}

bool mouse_lever_drag::start(input_command lever, const TDriverCab *cab, mouse_cursor &cursor) {
    const bool controller =
        lever == input_command::mastercontrollerset || lever == input_command::secondcontrollerset;
    TVehiclePhysics *vehicle = cab == nullptr ? nullptr : (controller ? cab->controlled : cab->occupied);
    if (vehicle == nullptr) {
        return false;
    }
    switch (lever) {
    case input_command::mastercontrollerset:
        range = vehicle->MCPN;
        value = vehicle->MainControllerStep;
        // Coupled controllers act as one lever: MCPN 8 and SCPN 4 give positions 0 to 12.
        if (vehicle->CoupledCtrl) {
            range += vehicle->SCPN;
            value += vehicle->SecondControllerStep;
        }
        continuous = false;
        break;
    case input_command::secondcontrollerset:
        range = vehicle->SCPN;
        value = vehicle->SecondControllerStep;
        continuous = false;
        break;
    case input_command::independentbrakeset:
        range = 1.0;
        value = vehicle->LocalBrakeLevel;
        continuous = true;
        break;
    case input_command::trainbrakeset: {
        if (vehicle->TrainHandle == nullptr) {
            return false;
        }
        const double lowest = vehicle->TrainHandle->PositionValue(0);
        const double highest = vehicle->TrainHandle->PositionValue(1);
        // Equal ends would divide by zero and put the pointer at no number.
        if (!(std::fabs(highest - lowest) > 0.0)) {
            return false;
        }
        range = 1.0;
        value = (vehicle->TrainBrakeHandle - lowest) / (highest - lowest);
        continuous = true;
        break;
    }
    default:
        return false;
    }
    if (!(range > 0.0)) {
        return false;
    }
    // Set only after the last refusal, since running() tests it; a refused start may already have
    // changed range and value.
    command = static_cast<int>(lever);

    // The position has to be saved before the capture, after which the pointer is virtual.
    cursor.query_position(saved_x, saved_y);
    cursor.set_mode(GLFW_CURSOR_DISABLED);
    const lever_band band = current_lever_band();
    double y = 0.0;
    if (continuous) {
        y = band.bottom - (1.0 - value) * band.span;
    } else {
        const double step = band.span / range;
        // The extra half step aims at the middle of the notch. With span 750, range 10 and value
        // 4, y is 537.5 and follow_pointer() gets floor(4.5) = 4.
        y = band.bottom - value * step - 0.5 * step;
    }
    cursor.move(0.5 * Global.window_width, y);
    return true;
}

void mouse_lever_drag::follow_pointer(double y, const command_dispatcher &dispatcher) {
    if (!running()) {
        return;
    }
    const lever_band band = current_lever_band();
    // A NaN from the window system would pass the clamp.
    const double d = std::isfinite(y) ? std::clamp(y, band.top, band.bottom) : band.bottom;
    if (continuous) {
        value = 1.0 - (band.bottom - d) / band.span;
    } else {
        value = std::floor((band.bottom - d) / (band.span / range));
    }
    dispatcher.post_command(static_cast<input_command>(command), value, 0.0, command_action::press, 0);
}

void mouse_lever_drag::release(mouse_cursor &cursor) {
    command = -1;
    // A move while the pointer is captured would only move the window system's virtual pointer.
    cursor.set_mode(GLFW_CURSOR_NORMAL);
    cursor.move(saved_x, saved_y);
}
