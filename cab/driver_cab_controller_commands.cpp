#include "cab/driver_cab.h"

#include "ai/auto_driver.h"
#include "foundation/command.h"
#include "physics/vehicle_physics.h"
#include "vehicle/dynamic_object.h"

#include <algorithm>
#include <cmath>

// Master and secondary controllers (on the controlled physics) and the
// reverser (on the occupied one).

namespace {

constexpr int fast_step = 2;
// -1, 0, 1 and the position above forward: no reverser loop takes more steps.
constexpr int reverser_positions = 4;
constexpr int rescan_after_reverser = 4;
constexpr double shunt_power_step = 0.025;

// Press and repeat act; a release does nothing.
bool steps(const command_packet &command) {
    return command.action != command_action::release;
}

bool pressed(const command_packet &command) {
    return command.action == command_action::press;
}

// How many single steps take the control from current to the whole-number
// target p, at most limit; each direction ends after as many steps as the
// control has positions. Zero for a target that is not a number.
int steps_toward(double p, int current, int limit) {
    if (std::isnan(p)) {
        return 0;
    }
    const double target = std::min(static_cast<double>(limit), std::trunc(p));
    const double positions = std::max(limit, 0) + 1.0;
    return static_cast<int>(std::clamp(target - current, -positions, positions));
}

// The shunting power of a diesel-electric engine replaces its secondary controller.
bool shunting(const TVehiclePhysics &controlled) {
    return controlled.ShuntModeSelected && controlled.EngineType == engine_kind::DieselElectric;
}

// A step of the secondary controller (up for a positive count, down for a
// negative one, 2 fast), or in shunt mode the new shunting power in its place.
void move_second_controller(TDriverCab &cab, const command_packet &command, int count,
                            double (*shunt_power)(double power)) {
    if (cab.controlled == nullptr || !steps(command)) {
        return;
    }
    TVehiclePhysics &c = *cab.controlled;
    if (shunting(c)) {
        c.ShuntModePower = std::clamp(shunt_power(c.ShuntModePower), 0.0, 1.0);
    } else if (count > 0) {
        c.SecondControllerUp(count);
    } else {
        c.SecondControllerDown(-count);
    }
}

// The user's consist learns of the new direction; a vehicle without a driver has nothing to rescan.
void rescan(const TDriverCab &cab) {
    if (cab.vehicle != nullptr && cab.vehicle->Driver != nullptr) {
        cab.vehicle->Driver->ScanConsist(rescan_after_reverser);
    }
}

// Plain physics steps toward the position, ending at the first refusal.
void reverser_forward_while_below(TVehiclePhysics &occupied, int position) {
    for (int i = 0; i < reverser_positions && occupied.ReverserPosition < position; ++i) {
        if (!occupied.StepReverserForward()) {
            return;
        }
    }
}

void reverser_backward_while_above(TVehiclePhysics &occupied, int position) {
    for (int i = 0; i < reverser_positions && occupied.ReverserPosition > position; ++i) {
        if (!occupied.StepReverserBackward()) {
            return;
        }
    }
}

} // namespace

void TDriverCab::SetMasterController(double position) {
    if (controlled == nullptr) {
        return;
    }
    TVehiclePhysics &c = *controlled;
    const int current = c.MainControllerStep + (c.CoupledCtrl ? c.SecondControllerStep : 0);
    const int limit = c.MCPN + (c.CoupledCtrl ? c.SCPN : 0);
    int n = steps_toward(position, current, limit);
    while (n < 0 && c.MainControllerDown(1)) {
        ++n;
    }
    while (n > 0 && c.MainControllerUp(1)) {
        --n;
    }
}

void TDriverCab::OnMasterControllerIncrease(TDriverCab &cab, const command_packet &command) {
    if (cab.controlled != nullptr && steps(command)) {
        cab.controlled->MainControllerUp(1);
    }
}

void TDriverCab::OnMasterControllerIncreaseFast(TDriverCab &cab, const command_packet &command) {
    if (cab.controlled != nullptr && steps(command)) {
        cab.controlled->MainControllerUp(fast_step);
    }
}

void TDriverCab::OnMasterControllerDecrease(TDriverCab &cab, const command_packet &command) {
    if (cab.controlled != nullptr && steps(command)) {
        cab.controlled->MainControllerDown(1);
    }
}

void TDriverCab::OnMasterControllerDecreaseFast(TDriverCab &cab, const command_packet &command) {
    if (cab.controlled != nullptr && steps(command)) {
        cab.controlled->MainControllerDown(fast_step);
    }
}

void TDriverCab::OnMasterControllerSet(TDriverCab &cab, const command_packet &command) {
    if (steps(command)) {
        cab.SetMasterController(command.param1);
    }
}

void TDriverCab::OnSecondControllerIncrease(TDriverCab &cab, const command_packet &command) {
    move_second_controller(cab, command, 1, [](double power) { return power + shunt_power_step; });
}

void TDriverCab::OnSecondControllerIncreaseFast(TDriverCab &cab, const command_packet &command) {
    move_second_controller(cab, command, fast_step, [](double) { return 1.0; });
}

void TDriverCab::OnSecondControllerDecrease(TDriverCab &cab, const command_packet &command) {
    move_second_controller(cab, command, -1, [](double power) { return power - shunt_power_step; });
}

void TDriverCab::OnSecondControllerDecreaseFast(TDriverCab &cab, const command_packet &command) {
    move_second_controller(cab, command, -fast_step, [](double) { return 0.0; });
}

void TDriverCab::OnSecondControllerSet(TDriverCab &cab, const command_packet &command) {
    if (cab.controlled == nullptr) {
        return;
    }
    TVehiclePhysics &c = *cab.controlled;
    int n = steps_toward(command.param1, c.SecondControllerStep, c.SCPN);
    while (n < 0 && c.SecondControllerDown(1)) {
        ++n;
    }
    while (n > 0 && c.SecondControllerUp(1)) {
        --n;
    }
}

void TDriverCab::OnReverserIncrease(TDriverCab &cab, const command_packet &command) {
    if (cab.occupied == nullptr || !pressed(command)) {
        return;
    }
    if (cab.occupied->StepReverserForward() && cab.occupied->ReverserPosition != 0) {
        rescan(cab);
    }
}

void TDriverCab::OnReverserDecrease(TDriverCab &cab, const command_packet &command) {
    if (cab.occupied == nullptr || !pressed(command)) {
        return;
    }
    if (cab.occupied->StepReverserBackward() && cab.occupied->ReverserPosition != 0) {
        rescan(cab);
    }
}

// The first step back is a plain one, so that the consist is rescanned once,
// in the position the command ends in.
void TDriverCab::OnReverserForward(TDriverCab &cab, const command_packet &command) {
    if (cab.occupied == nullptr || !pressed(command)) {
        return;
    }
    TVehiclePhysics &o = *cab.occupied;
    o.StepReverserBackward();
    reverser_forward_while_below(o, 1);
    if (o.ReverserPosition == 1) {
        rescan(cab);
    }
}

void TDriverCab::OnReverserForwardHigh(TDriverCab &cab, const command_packet &command) {
    OnReverserForward(cab, command);
    OnReverserIncrease(cab, command);
}

void TDriverCab::OnReverserNeutral(TDriverCab &cab, const command_packet &command) {
    if (cab.occupied == nullptr || !pressed(command)) {
        return;
    }
    reverser_forward_while_below(*cab.occupied, 0);
    reverser_backward_while_above(*cab.occupied, 0);
}

void TDriverCab::OnReverserBackward(TDriverCab &cab, const command_packet &command) {
    if (cab.occupied == nullptr || !pressed(command)) {
        return;
    }
    reverser_backward_while_above(*cab.occupied, -1);
    if (cab.occupied->ReverserPosition == -1) {
        rescan(cab);
    }
}
