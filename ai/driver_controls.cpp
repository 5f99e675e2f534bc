/*
 * Moves the controllers and brake handles in small steps towards the wanted acceleration and
 * speed. Brakes and signals are worked on the occupied vehicle and the traction controllers on the
 * traction vehicle, while the occupied vehicle's engine type selects the method. Raising traction
 * waits for brakes, delays and wheel slip; for series motors it also compares the present speed
 * with an estimate for the next controller step. A separate regulating pass changes gears, guards
 * motor current and may run the controller back to zero. Boolean results mostly report movement,
 * but some branches return a fixed value.
 */
#include "ai/auto_driver.h"

#include "ai/consist_walk.h"
#include "ai/handle_positions.h"
#include "physics/brakes/driver_handle.h"
#include "physics/vehicle_physics.h"
#include "vehicle/dynamic_object.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// These numbers are compared with numeric fields of the physics record, so they must agree with
// its numbering.
constexpr int brake_individual = 0;
constexpr int brake_pneumatic = 1;
constexpr int brake_electro_pneumatic = 2;
constexpr int handle_FV4a = 2;
constexpr int handle_MHZ_EN57 = 15;
constexpr int local_brake_manual = 1;
// A speed limit that no step reaches.
constexpr double no_speed_limit = 99999.0;

// Positions outside the table yield a shared default row, so callers may ask for the row before
// the first or after the last. The reference stays valid because the fallback is static.
const RListRow &controller_row(const TVehiclePhysics &physics, int position) {
    static const RListRow none{};
    if (position < 0 || position >= static_cast<int>(physics.RListTable.size())) {
        return none;
    }
    return physics.RListTable[position];
}

// The same fallback as controller_row; gear changes rely on it when they look up the row again
// after a step.
const MotorParamRow &motor_table_row(const TVehiclePhysics &physics, int index) {
    static const MotorParamRow none{};
    if (index < 0 || index >= static_cast<int>(physics.MotorParamTable.size())) {
        return none;
    }
    return physics.MotorParamTable[index];
}

// The braking or pulling effort as whole steps: |a| rounded, a huge demand capped.
int effort_steps(double a) { return static_cast<int>(std::floor(std::min(std::abs(a), 100.0) + 0.5)); }

// Road vehicles push their wheels in the steering direction; the record keeps
// no steering angle, so the wheels count as straight ahead.
double steering_sine(const TVehiclePhysics &) { return 0.0; }

// The speed at which a gearbox vehicle's clutch is fully engaged, km/h.
double gear_change_speed(const TVehiclePhysics &physics) { return physics.minVelfullengage; }

bool line_contactors_closed(const TVehiclePhysics &physics) { return physics.TractionCircuitClosed; }

void switch_on_electro_pneumatic_brake(TVehiclePhysics &physics) {
    // Only handles whose values for positions 8 and 9 practically coincide get the control
    // switched on here. Non-finite values fail the comparison and change nothing.
    if (std::abs(handle_position(physics, 8) - handle_position(physics, 9)) < 0.1) {
        physics.SetEPBrakeControl(true);
    }
}

// Sets the handle to position value k; true when it was not there.
bool set_handle_to(TVehiclePhysics &physics, int k) {
    const double position = handle_position(physics, k);
    // A non-finite value counts as nothing to move. ReleaseBrakeStep uses the false result to go
    // on to the local brake.
    if (!std::isfinite(position) || physics.TrainBrakeHandle == position) {
        return false;
    }
    physics.SetTrainBrakePosition(position);
    return true;
}

} // namespace

// Repeats ReduceTraction until the main controller stands at zero, for at most 100 passes, so a
// controller that keeps refusing cannot hang the caller.
void TAutoDriver::traction_to_zero() {
    if (TractionPhysics == nullptr) {
        return;
    }
    for (int i = 0; i < 100 && TractionPhysics->MainControllerStep != 0; ++i) {
        const int before = TractionPhysics->MainControllerStep;
        ReduceTraction(true);
        // The step itself is compared, because ReduceTraction can return true after lowering only
        // the secondary controller. A direct single step is then tried, and the loop ends if that
        // is refused too.
        if (TractionPhysics->MainControllerStep == before && !TractionPhysics->MainControllerDown(1)) {
            break;
        }
    }
}

bool TAutoDriver::ReleaseBrakeStep() {
    if (OccupiedPhysics == nullptr) {
        return false;
    }
    TVehiclePhysics &occupied = *OccupiedPhysics;
    // At least one step is requested: a target of -0.3 gives 1, -1.6 gives 3, and the cap in
    // effort_steps limits it to 101.
    const int n = effort_steps(AccelerationTarget) + 1;
    bool moved = false;
    switch (occupied.BrakeSystem) {
    case brake_individual:
        moved = occupied.LocalBrake == local_brake_manual ? occupied.DecreaseManualBrake(n)
                                                          : occupied.DecreaseLocalBrake(static_cast<float>(n));
        break;
    case brake_pneumatic: {
        const double c = occupied.TrainBrakeHandle;
        const double k = AccelerationCorrection();
        // Wanted deceleration minus the one estimated for the present handle position, where a
        // whole position counts as four brake steps. With k = 1, target -0.2, handle at 2, step
        // 0.1 and base 0.1, this is 0.2 - (0.4 + 0.1) = -0.3, so the handle is eased.
        const double excess =
            -(k * AccelerationTarget) - ((c - 1.0) * 4.0 * BrakeStepDecelAtSpeed + BrakeDecelAtSpeed);
        if (excess < 0.0 && c > 0.0) {
            occupied.ChangeTrainBrakePosition(-0.25);
            // A quarter step from 1.0 leaves the handle at 0.75; the next one gives 0.5, which is
            // taken straight to 0.
            if (occupied.TrainBrakeHandle < 0.74) {
                occupied.SetTrainBrakePosition(0.0);
            }
            moved = occupied.TrainBrakeHandle != c;
            // If the handle did not move, the local brake is eased instead, so the call can still
            // make progress.
            if (!moved) {
                moved = occupied.DecreaseLocalBrake(2.0f);
            }
        } else {
            moved = occupied.DecreaseLocalBrake(2.0f);
        }
        if (occupied.PipePressure < 3.0) {
            ReleaserWanted = true;
        }
        break;
    }
    case brake_electro_pneumatic:
        if (occupied.EngineType == engine_kind::ElectricInductionMotor) {
            if (occupied.BrakeHandle == handle_MHZ_EN57) {
                // The handle is eased only while its step is above the value of position 3; from
                // there down the local brake is released.
                if (occupied.BrakeStep > handle_position(occupied, 3)) {
                    moved = occupied.ChangeTrainBrakePosition(-1.0);
                } else {
                    moved = occupied.DecreaseLocalBrake(2.0f);
                }
            } else {
                // The larger request is made only when the single one is refused.
                moved = occupied.DecreaseLocalBrake(1.0f) || occupied.DecreaseLocalBrake(2.0f);
            }
        } else if (set_handle_to(occupied, 8)) {
            switch_on_electro_pneumatic_brake(occupied);
            moved = true;
        } else {
            moved = occupied.DecreaseLocalBrake(2.0f);
        }
        break;
    default:
        break;
    }
    return moved;
}

// Adds one braking step. Only the pneumatic system gets past the switch; the others return from
// their own case.
bool TAutoDriver::ApplyBrakeStep() {
    if (OccupiedPhysics == nullptr) {
        return false;
    }
    TVehiclePhysics &occupied = *OccupiedPhysics;
    const double a = AccelerationTarget;
    const int n = effort_steps(a) + 1;
    bool moved = false;
    switch (occupied.BrakeSystem) {
    case brake_individual:
        return occupied.LocalBrake == local_brake_manual ? occupied.IncreaseManualBrake(n)
                                                         : occupied.IncreaseLocalBrake(static_cast<float>(n));
    case brake_electro_pneumatic:
        if (occupied.EngineType == engine_kind::ElectricInductionMotor) {
            if (occupied.BrakeHandle != handle_MHZ_EN57) {
                return occupied.IncreaseLocalBrake(1.0f);
            }
            return occupied.BrakeStep < handle_position(occupied, 6) && occupied.ChangeTrainBrakePosition(1.0);
        }
        // The electro-pneumatic control is touched only when the handle has just moved, yet the
        // branch reports true even with the handle already in place.
        if (set_handle_to(occupied, 10)) {
            switch_on_electro_pneumatic_brake(occupied);
        }
        return true;
    case brake_pneumatic:
        break;
    default:
        return false;
    }

    bool local_brake_consist = false;
    if ((occupied.VehicleTypeBits & (train_type::et41 | train_type::et42)) != 0) {
        // The two sections brake together only when the other one is coupled behind.
        const int rear_side = TravelDirection >= 0 ? 1 : 0;
        // With travel direction 1 this looks at coupler 1, otherwise at coupler 0. No mechanical
        // coupling there means the local brake is used.
        local_brake_consist = (occupied.Couplers[rear_side].CouplingBits & coupling::mechanical) == 0;
    } else if ((occupied.VehicleTypeBits & train_type::dmu) == 0) {
        // A single vehicle uses its local brake. A longer consist does so only if the walk below
        // finds control coupling throughout; diesel multiple units skip this test and use the
        // train brake.
        local_brake_consist = VehicleCount <= 1;
        if (!local_brake_consist && FrontVehicle != nullptr) {
            local_brake_consist = true;
            int steps = 0;
            // Stops before RearVehicle, so three vehicles have two links checked. One link without
            // control coupling, or one vehicle without physics, is enough to choose the train
            // brake.
            for (TDynamicObject *v = FrontVehicle; v != RearVehicle && v != nullptr && steps < 300; ++steps) {
                if (!v->Physics || (v->Physics->Couplers[v->Orientation].CouplingBits & coupling::control) == 0) {
                    local_brake_consist = false;
                    break;
                }
                v = v->NextVehicle();
            }
        }
    }
    if (local_brake_consist) {
        return occupied.IncreaseLocalBrake(static_cast<float>(n));
    }

    const double c = occupied.TrainBrakeHandle;
    // One step short of the last position, the handle goes further only for a demand stronger than
    // -1.5.
    if (occupied.BrakeStep + 1 == occupied.BCPN) {
        if (a < -1.5) {
            moved = occupied.ChangeTrainBrakePosition(1.0);
        }
    } else {
        double reservoir_term = 0.0;
        if (ConsistMass > 0.0 && FrontVehicle != nullptr) {
            // Builds a mass-weighted deviation of the auxiliary reservoirs from 5.0. Two vehicles
            // of 40000 at 4.8 and 5.0 in a consist of 80000 give -0.1, which the factor 2.5 turns
            // into -0.25 handle positions.
            walk_consist(FrontVehicle, [&reservoir_term](const TDynamicObject &v) {
                if (v.Physics && v.Physics->Brake) {
                    reservoir_term += (v.Physics->AuxReservoirPressure - 5.0) * v.Physics->TotalMass;
                }
            });
            reservoir_term = reservoir_term / ConsistMass * 2.5;
        }
        if (occupied.BrakeHandle == handle_FV4a && occupied.TrainHandle) {
            reservoir_term += 0.2 * occupied.TrainHandle->StatePressure();
        }
        const double k = AccelerationCorrection();
        // The counterpart of the estimate in ReleaseBrakeStep, with the handle position corrected:
        // a term of -0.25 counts as a quarter position more braking already applied and so reduces
        // the shortfall.
        const double shortfall =
            -(k * a) - ((c - 1.0 - reservoir_term) * 4.0 * BrakeStepDecelAtSpeed + BrakeDecelAtSpeed);
        // Nothing moves until at least one whole brake step is missing, which keeps the handle
        // from hunting. With a step of 0.1, a shortfall of 0.15 moves it once and 0.25 twice.
        if (shortfall > BrakeStepDecelAtSpeed) {
            occupied.ChangeTrainBrakePosition(c < 0.1 ? BrakeFirstStep : BrakeNextStep);
            // The limit of 5 is tested with the position from before the first move.
            if (shortfall > 2.0 * BrakeStepDecelAtSpeed && c + BrakeNextStep <= 5.0) {
                occupied.ChangeTrainBrakePosition(BrakeNextStep);
            }
            moved = occupied.TrainBrakeHandle != c;
        }
    }
    // Applies even when the handle did not move in this call: at a braking step the releaser must
    // not stay on.
    if (occupied.BrakeStep > 0) {
        occupied.SetBrakeReleaser(0);
    }
    return moved;
}

// Lowers traction by one action. The to_zero argument matters only for vehicles without an engine
// and for diesel engines with a gearbox; the other types ignore it.
bool TAutoDriver::ReduceTraction(bool to_zero) {
    if (OccupiedPhysics == nullptr || TractionPhysics == nullptr) {
        return false;
    }
    TVehiclePhysics &traction = *TractionPhysics;
    // Asks for one step below position 3 and two from there on. Success is judged by the changed
    // position rather than by the controller's own result.
    const auto main_down_by_position = [&traction] {
        const int before = traction.MainControllerStep;
        traction.MainControllerDown(traction.MainControllerStep < 3 ? 1 : 2);
        return traction.MainControllerStep != before;
    };
    switch (OccupiedPhysics->EngineType) {
    case engine_kind::none:
        // Without this flag RegulateTraction stops shifting up and runs the main controller down
        // to zero.
        DriveFlags &= ~drive_flags::gear_shift_running;
        if (to_zero && traction.MCPN > 0) {
            main_down_by_position();
        }
        traction.AccelerationRelayStep();
        return false;
    case engine_kind::Dumb:
    case engine_kind::DieselElectric: {
        if (traction.SecondControllerDown(2)) {
            return true;
        }
        // A fast move reports false even when it reached 0.
        const int before = traction.MainControllerStep;
        // The request grows with the position: 7 at step 10, 3 at step 3.
        traction.MainControllerDown(traction.MainControllerStep / 2 + 2);
        return traction.MainControllerStep != before;
    }
    case engine_kind::WheelsDriven: {
        if (traction.ActivatedCab == 0) {
            traction.ActivateCab();
        }
        // A target of 0.7 rounds to 1 and requests 6; even a zero target requests 3. The sign of
        // the steering sine decides which way the controller must turn to reduce effort.
        const int s = effort_steps(AccelerationTarget) * 3 + 3;
        if (steering_sine(traction) < 0.0) {
            traction.MainControllerUp(s);
        } else {
            traction.MainControllerDown(s);
        }
        return false;
    }
    case engine_kind::ElectricSeriesMotor: {
        // The secondary controller comes down first; the main one is touched only when that one
        // cannot move.
        bool moved = traction.SecondControllerDown(2);
        if (!moved) {
            moved = main_down_by_position();
        }
        traction.AccelerationRelayStep();
        return moved;
    }
    case engine_kind::ElectricInductionMotor:
        return traction.MainControllerDown(1);
    case engine_kind::DieselEngine: {
        bool moved = false;
        const bool driving = controller_row(traction, traction.MainControllerStep).SeriesCount >= 1;
        if (traction.SpeedKmh > gear_change_speed(traction)) {
            if (driving) {
                moved = traction.MainControllerDown(1);
            }
        } else if (driving) {
            // Stops on the lowest driving row so the drive is not cut at low speed. With
            // SeriesCount 0, 0, 1, 1, 1 and the controller at 4, it ends at 2.
            while (traction.MainControllerStep > 1 &&
                   controller_row(traction, traction.MainControllerStep - 1).SeriesCount > 0 &&
                   traction.MainControllerDown(1)) {
                moved = true;
            }
        }
        if (to_zero) {
            moved = main_down_by_position() || moved;
        }
        return moved;
    }
    default:
        return false;
    }
}

// Adds traction in one step unless something forbids it. A playing radio sound, a negative delay
// or wheel slip each end the call with false.
bool TAutoDriver::IncreaseTraction() {
    if (OccupiedPhysics == nullptr || TractionPhysics == nullptr || RadioSound.any_playing()) {
        return false;
    }
    // Comes before the delay test, so the doors are dealt with even while the controller has to
    // wait.
    if ((DriveFlags & drive_flags::doors_to_close) != 0 && SpeedTarget > 0.0) {
        OperateDoors(false, 0);
    }
    // RegulateTraction sets the delay to -5 after working the gears, and no traction is added
    // while it is negative.
    if (ActionDelay < 0.0) {
        return false;
    }
    TVehiclePhysics &traction = *TractionPhysics;
    if (OccupiedPhysics->DepartureSignal) {
        OccupiedPhysics->SetDepartureSignal(false, 2);
    }
    if (traction.WheelSlip) {
        return false;
    }
    // The uncoupling flag lifts the requirement that the brakes be released.
    const bool may_pull = BrakesReleased || (DriveFlags & drive_flags::reversing_after_uncoupling) != 0;
    switch (OccupiedPhysics->EngineType) {
    case engine_kind::none:
        // Only requests shifting; the gears themselves are selected in RegulateTraction.
        if (traction.MCPN > 0) {
            DriveFlags |= drive_flags::gear_shift_running;
        }
        return false;
    case engine_kind::Dumb:
    case engine_kind::DieselElectric:
        // True here does not mean that a controller moved.
        if (traction.OverloadTripped || !may_pull) {
            return true;
        }
        // The secondary controller is raised only once the main one refuses a step.
        return traction.MainControllerUp(1) || traction.SecondControllerUp(1);
    case engine_kind::WheelsDriven: {
        if (traction.ActivatedCab == 0) {
            traction.ActivateCab();
        }
        const int s = effort_steps(AccelerationTarget) * 3 + 3;
        if (steering_sine(traction) < 0.0) {
            traction.MainControllerDown(s);
        } else {
            traction.MainControllerUp(s);
        }
        return true;
    }
    case engine_kind::ElectricSeriesMotor:
        return series_motor_step();
    case engine_kind::ElectricInductionMotor: {
        const bool speed_control = traction.SCPN > 0;
        // With a secondary controller serving as speed control, traction may be raised before the
        // brakes are released.
        if (traction.OverloadTripped || (!may_pull && !speed_control)) {
            return true;
        }
        // A tenth of the range at a time, at least one step: 45 positions give 4 and 5 positions
        // give 1.
        const bool moved = traction.MainControllerUp(std::max(1, traction.MCPN / 10));
        double speed = SpeedTarget;
        // A coming lower limit counts once it is near. With target 100, next speed 40 and 45 to
        // go, 40 is set; a higher next speed changes nothing.
        if (DistanceToNextSpeed <= std::max(StopDistanceMax, 50.0)) {
            speed = std::min(speed, NextSpeed);
        }
        SetSpeedControl(speed);
        return moved;
    }
    case engine_kind::DieselEngine: {
        bool moved = false;
        if (BrakesReleased) {
            const bool driving = controller_row(traction, traction.MainControllerStep).SeriesCount > 0;
            // Non-driving rows are passed at any speed, but from a driving row the controller is
            // raised only above full clutch engagement.
            if (!driving || traction.SpeedKmh > gear_change_speed(traction)) {
                moved = traction.MainControllerUp(1);
            }
        }
        if (!traction.MainSwitchClosed) {
            traction.SetMainSwitch(true, 2);
            traction.SetConverter(true, 2);
            traction.SetCompressor(true, 2);
        }
        return moved;
    }
    default:
        return true;
    }
}

// Expects both physics pointers to be set, which IncreaseTraction checks before calling.
bool TAutoDriver::series_motor_step() {
    TVehiclePhysics &traction = *TractionPhysics;
    if (traction.EnginePower.SourceType == power_supply_kind::CurrentCollector && OverheadMode >= 0.0) {
        return false;
    }
    const bool may_pull = BrakesReleased || (DriveFlags & drive_flags::reversing_after_uncoupling) != 0;
    // Beyond position zero the line contactors must be closed; RegulateTraction brings the
    // controller back to zero when they have opened.
    if (traction.OverloadTripped || !(traction.MainControllerStep == 0 || line_contactors_closed(traction)) ||
        !may_pull) {
        return false;
    }
    const int position = traction.MainControllerStep;
    const RListRow &row = controller_row(traction, position);
    const bool last_position = position >= traction.MCPN;
    const double speed = traction.SpeedKmh;
    const double nominal = traction.Volt;
    bool field_shunt = false;
    // Only a row with practically no resistance left offers a choice between weakening the field
    // and taking the next main step.
    if (row.Resistance < 0.01) {
        const double force_limit = GoodsBrakeStrong ? 125000.0 : 100000.0;
        const bool shunted = traction.SecondControllerStep > 0;
        const int p = shunted && row.CircuitCount == 1 ? 1 : 0;
        const int p2 = shunted && row.CircuitCount > 1 ? 1 : 0;
        const int e = GoodsBrakeMode ? 0 : 1;
        const int r = ConsistGrade < -0.025 ? 1 : 0;
        // The speed bound is 25 with both p and r at 0 outside goods mode, 15 on a grade below
        // -0.025, and 35 in goods mode on easier grades. An active shunt adds 5, so the choice
        // does not flip at the boundary.
        if (traction.OverloadCurrent < traction.ImaxHi || SmoothedVoltage < 0.8 * nominal ||
            (traction.TractionForce > force_limit && speed <= 5.0 * p - 10.0 * (e + r) + 35.0)) {
            field_shunt = row.CircuitCount == 1;
        } else if (traction.TractionForce <= force_limit) {
            // When force is not the concern, the field is weakened only after the main controller
            // has run out of positions.
            field_shunt = last_position;
        } else if (speed <= 5.0 * p2 - 10.0 * e + 55.0) {
            // For rows with several circuits the bound is 45, or 55 in goods mode, again raised by
            // 5 while a shunt is active.
            field_shunt = row.CircuitCount > 1;
        } else {
            field_shunt = last_position;
        }
    }
    const bool controller_at_end =
        field_shunt ? traction.SecondControllerStep >= traction.SCPN : last_position;
    // At the end of travel the limit is unreachable, so a sufficient motor current always holds
    // the controller there.
    const double step_limit = controller_at_end ? no_speed_limit : NextStepSpeed(!field_shunt);
    // With 0.4 or more in the brake cylinders, the other of the two relay currents is used for the
    // comparison.
    const int relay_current =
        MaxCylinderPressure < 0.4 ? traction.RelayStartCurrent
                                  : (traction.RelayStartCurrent == traction.IminLo ? traction.IminHi : traction.IminLo);
    bool moved = false;
    // The controller is held only while the current is high enough and the speed has not passed
    // the next step's estimate. Either a weak current or a higher speed permits a step.
    if (!(std::abs(traction.MotorCurrent) >= relay_current && speed <= step_limit)) {
        if (field_shunt) {
            // Field weakening needs more than 81.25 percent of nominal voltage: above 2437.5 for a
            // nominal 3000.
            if (SmoothedVoltage > 0.0125 * nominal + 0.8 * nominal) {
                moved = traction.SecondControllerUp(1);
            }
        } else {
            // The field shunt is withdrawn before the main controller advances.
            if (traction.SecondControllerStep > 0) {
                moved = traction.SecondControllerDown(2);
            }
            // With the automatic relay the controller waits until the relay has caught up with it.
            const bool relay_behind =
                traction.AutoRelayOn && traction.MainControllerStep > 0 &&
                controller_row(traction, traction.ResistorStep).ControllerPosition < traction.MainControllerStep;
            if (!relay_behind) {
                moved = traction.MainControllerUp(1) || moved;
            }
        }
        if (line_contactors_closed(traction)) {
            DriveFlags |= drive_flags::gear_shift_running;
        } else {
            DriveFlags &= ~drive_flags::gear_shift_running;
        }
        if (traction.MotorCurrent == 0.0 && traction.MainControllerStep > 2) {
            RelayResetWanted = true;
        }
    }
    // Runs even when the controller was held, so the relay can keep following it.
    traction.AccelerationRelayStep();
    return moved;
}

// Keeps running traction within limits. The result tells whether a controller or the current
// threshold changed.
bool TAutoDriver::RegulateTraction() {
    if (OccupiedPhysics == nullptr || TractionPhysics == nullptr) {
        return false;
    }
    TVehiclePhysics &traction = *TractionPhysics;
    const double speed = traction.SpeedKmh;
    bool moved = false;
    switch (OccupiedPhysics->EngineType) {
    case engine_kind::none: {
        if (traction.MCPN <= 0) {
            return false;
        }
        // Tested before the delay, so traction can still be cut while gear changes are blocked.
        if (ConsistGrade - 0.05 > AccelerationTarget || speed > SpeedTarget) {
            moved = traction.MainControllerDown(2);
        }
        if (ActionDelay < 0.0) {
            return moved;
        }
        if ((DriveFlags & drive_flags::gear_shift_running) != 0 && MaxCylinderPressure < 0.4) {
            if (traction.ReverserPosition > 0) {
                traction.StepReverserForward();
            }
            if (traction.MainControllerStep == 0 || line_contactors_closed(traction)) {
                // Gear by gear while the target speed calls for the next one.
                static constexpr double gear_speeds[] = {-1.0, 20.0, 50.0, 80.0, 90.0, 100.0};
                for (int gear = 0; gear < 6 && traction.MainControllerStep == gear; ++gear) {
                    if (gear == 0 && traction.ResistorStep != 0) {
                        break;
                    }
                    if (SpeedTarget < gear_speeds[gear] || !traction.MainControllerUp(1)) {
                        break;
                    }
                    moved = true;
                }
            } else {
                moved = traction.MainControllerDown(2) || moved;
            }
            if (traction.MainControllerStep > 0) {
                // Holds off both the next gear change and IncreaseTraction until the delay is no
                // longer negative.
                ActionDelay = -5.0;
                traction.AccelerationRelayStep();
            }
        } else {
            while (traction.MainControllerStep > 0 && traction.MainControllerDown(1)) {
                moved = true;
            }
            ActionDelay = -5.0;
            traction.AccelerationRelayStep();
        }
        return moved;
    }
    case engine_kind::ElectricSeriesMotor: {
        // With open contactors and no automatic relay, the controller must return to zero before
        // series_motor_step will advance it again.
        if (!line_contactors_closed(traction) && !traction.AutoRelayOn) {
            const int before = traction.MainControllerStep;
            traction_to_zero();
            return traction.MainControllerStep != before;
        }
        if (!BrakesReleased && (DriveFlags & drive_flags::reversing_after_uncoupling) == 0) {
            return false;
        }
        // On grades of -0.1 and above, the only action is to drop the high current threshold, once
        // at 30 km/h or more with the grade above -0.02.
        if (ConsistGrade >= -0.1) {
            if (traction.OverloadCurrent > traction.ImaxLo && speed >= 30.0 && ConsistGrade > -0.02) {
                moved = traction.SetCurrentThresholdHigh(false);
            }
            return moved;
        }
        const double threshold = traction.OverloadCurrent;
        const double current = std::abs(traction.MotorCurrent);
        const double pull = ConsistMass * ConsistGrade;
        // The grade is below -0.1 here, so the quotient is negative. With 3000 V, threshold 500,
        // mass 2000000 and grade -0.15 it is 1500000 / -300000 = -5, which passes. The zero test
        // prevents division by a zero mass.
        if (current > 0.85 * threshold && pull != 0.0 &&
            std::abs(traction.RunningSupply.Voltage) * threshold / pull < -2.8) {
            if (controller_row(traction, traction.MainControllerStep).CircuitCount > 1) {
                if (traction.SecondControllerStep > 0) {
                    moved = traction.SecondControllerDown(2);
                }
                // Steps down to the lowest position of the neighbouring rows with several
                // circuits, without leaving that group.
                while (traction.MainControllerStep > 0 &&
                       controller_row(traction, traction.MainControllerStep - 1).CircuitCount > 1 &&
                       traction.MainControllerDown(1)) {
                    moved = true;
                }
            }
            if (traction.OverloadCurrent < traction.ImaxHi) {
                moved = traction.SetCurrentThresholdHigh(true) || moved;
            }
            // Shortens the control interval so that the effect is checked soon.
            ControlInterval = std::min(ControlInterval, 0.1);
        }
        if (current > 0.75 * traction.ImaxHi) {
            traction.SetSanding(true, 2);
        } else if (traction.SandingOn) {
            traction.SetSanding(false, 2);
        }
        // Uses the current and threshold sampled before the changes above. With a threshold of
        // 500, backing off starts above 480, or at once on wheel slip.
        if (current > 0.96 * threshold || traction.WheelSlip) {
            moved = (traction.SecondControllerStep > 0 ? traction.SecondControllerDown(2) : traction.MainControllerDown(1)) ||
                    moved;
        }
        return moved;
    }
    case engine_kind::DieselEngine: {
        // The secondary controller selects the gear; rows: up-shift speed
        // (TorqueGain), ratio (TorqueSaturation), down-shift speed (EmfGain).
        const MotorParamRow &gear = motor_table_row(traction, traction.SecondControllerStep);
        if (gear.CurrentControlled) {
            return false;
        }
        const double s = speed;
        // Shifts up early, at 60 percent of the row's speed: a value of 50 means above 30 km/h.
        // The main controller is lowered before the gear changes.
        if (s > 0.6 * gear.TorqueGain) {
            traction.MainControllerDown(2);
            moved = traction.SecondControllerUp(1);
            // A row with ratio zero transmits nothing, so it is passed over with a second step.
            if (moved && motor_table_row(traction, traction.SecondControllerStep).TorqueSaturation == 0.0) {
                traction.SecondControllerUp(1);
            }
        } else if (gear.EmfGain > s) {
            traction.MainControllerDown(2);
            moved = traction.SecondControllerDown(1);
            if (motor_table_row(traction, traction.SecondControllerStep).TorqueSaturation == 0.0) {
                // At the bottom of the table the only way off a zero-ratio row is back up;
                // elsewhere the shift continues downwards.
                if (traction.SecondControllerStep == 0) {
                    traction.SecondControllerUp(1);
                } else {
                    traction.SecondControllerDown(1);
                }
            }
        }
        return moved;
    }
    default:
        return false;
    }
}

void TAutoDriver::SetSpeedControl(double speed) {
    if (TractionPhysics == nullptr) {
        return;
    }
    TVehiclePhysics &traction = *TractionPhysics;
    // A single position just enables the control, and the speed itself travels as a command value.
    if (traction.SCPN == 1) {
        traction.SecondControllerUp(1);
        traction.ExecuteCommand("SpeedCntrl", speed, traction.ActivatedCab, coupling::control);
        return;
    }
    // Written as a negated comparison so that a NaN maximum speed is rejected along with zero and
    // negative ones.
    if (traction.SCPN < 2 || !(traction.Vmax > 0.0) || !std::isfinite(speed)) {
        return;
    }
    // Spreads the positions over the speed range: with Vmax 160 and 32 positions, 81 km/h gives 80
    // / 160 * 32 + 1 = 17.
    const double target = (speed - 1.0) / traction.Vmax * traction.SCPN + 1.0;
    for (int i = 0; i <= traction.SCPN && traction.SecondControllerStep > target; ++i) {
        if (!traction.SecondControllerDown(1)) {
            break;
        }
    }
    // Raises a fractional target to the next whole position: for 16.4 the first loop stops at 16
    // and this one goes to 17, so both directions of approach end alike.
    for (int i = 0; i <= traction.SCPN && traction.SecondControllerStep < target; ++i) {
        if (!traction.SecondControllerUp(1)) {
            break;
        }
    }
}

// Estimates the speed at which the next step would draw the highest current that adhesion and the
// overload limit allow. Nothing is moved. Where no estimate is possible it returns no_speed_limit,
// which makes series_motor_step hold while the current is sufficient.
double TAutoDriver::NextStepSpeed(bool main_step) const {
    if (TractionPhysics == nullptr) {
        return no_speed_limit;
    }
    const TVehiclePhysics &traction = *TractionPhysics;
    // A main step looks one resistor row ahead with the field unchanged; a shunt step keeps the
    // row and looks one field step ahead.
    const int i = traction.ResistorStep + (main_step ? 1 : 0);
    const RListRow &row = controller_row(traction, i);
    int j = traction.ShuntStep + (main_step ? 0 : 1);
    // A row value below 255 dictates the field step while no shunt is active, replacing the choice
    // above.
    if (row.ForcedShuntStep < 255 && traction.ShuntStep == 0) {
        j = row.ForcedShuntStep;
    }
    const MotorParamRow &motor = motor_table_row(traction, j);
    // Only powered axles provide grip: 4 of 6 axles under 90000 count as 60000. Without an axle
    // count the whole mass is used.
    const double adhesion_mass =
        traction.Axles > 0 ? traction.TotalMass * traction.PoweredAxles / traction.Axles : traction.TotalMass;
    const double grip = traction.AdhesionCoefficient(traction.RunningTrack.Friction) * adhesion_mass * 9.81 * 0.85;
    const double wheel = traction.D;
    if (!(wheel > 0.0) || !(traction.TransRatio > 0.0) || row.SeriesCount == 0) {
        return no_speed_limit;
    }
    double current = traction.OverloadCurrent;
    for (int pass = 0; pass < 5; ++pass) {
        const double force = 2.0 * (row.CircuitCount * traction.MotorTorqueAtCurrent(current, current, j) *
                                    row.SeriesCount) /
                             wheel * traction.TransRatio;
        if (force == 0.0 || !std::isfinite(force)) {
            return no_speed_limit;
        }
        // Averages the current with itself scaled by grip over force. Force at twice the grip
        // multiplies it by 0.75, and equality leaves it unchanged, so five passes settle near the
        // adhesion limit.
        current = current * 0.5 * (grip / force + 1.0);
    }
    // Stays a tenth below the overload setting: 450 for 500.
    current = std::min(current, 0.9 * traction.OverloadCurrent);
    // Flux levels off as the current grows, and a negative result counts as none. The test below
    // catches zero flux and non-finite values before the division.
    const double phi = std::max(current / (motor.EmfSaturation + current) - motor.EmfOffset, 0.0);
    const double emf_per_rev = motor.EmfGain * phi * row.SeriesCount;
    if (emf_per_rev == 0.0 || !std::isfinite(phi)) {
        return no_speed_limit;
    }
    const double drop = current * (row.Resistance + traction.EnginePower.IntR + traction.WindingRes * row.SeriesCount);
    // Voltage left after the resistive drop, divided by the EMF per revolution. A drop greater
    // than the supply gives zero speed rather than a negative one.
    const double revs = std::max((std::abs(traction.RunningSupply.Voltage) - drop) / emf_per_rev, 0.0);
    // Wheel circumference times revolutions per second, converted to km/h and reduced by the gear
    // ratio: diameter 1.25, 20 revolutions and ratio 3.5 give about 80.8.
    const double result = wheel * revs * std::numbers::pi * 3.6 / traction.TransRatio;
    return std::isfinite(result) ? result : no_speed_limit;
}
