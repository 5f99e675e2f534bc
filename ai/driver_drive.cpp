/*
 * Runs one driver's periodic step for a consist: Drive advances the timers, refreshes the braking
 * figures and consist state every frame, then hands fixed slices of time to control_step. The
 * frame part must come first, because the departure horn and the slower control work read the
 * BrakesReleased, ConsistGrade and BrakingDeceleration it leaves behind. control_step scans ahead,
 * sets the stopping window, executes the current order and ends with speed control and holding.
 * Methods share state through DriveFlags, the order list and UncoupleCount, so an uncoupling or a
 * reversal advances over many steps. Signal lookup walks the tracks ahead for a command event and
 * turns it into a small result code.
 */
#include "ai/auto_driver.h"

#include "ai/consist_walk.h"
#include "ai/handle_positions.h"
#include "ai/timetable.h"
#include "events/basic_event.h"
#include "events/memcell_events.h"
#include "foundation/config.h"
#include "foundation/log.h"
#include "foundation/utilities.h"
#include "physics/brakes/brake.h"
#include "physics/brakes/driver_handle.h"
#include "physics/vehicle_physics.h"
#include "track/track.h"
#include "vehicle/dynamic_object.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

namespace {

constexpr int brake_electro_pneumatic = 2;
constexpr int door_driver = 1;
// The step ends after this many tracks of a look-ahead; far beyond any real range.
constexpr int max_look_ahead_tracks = 10000;

bool diesel(const TVehiclePhysics &physics) {
    return physics.EngineType == engine_kind::DieselEngine || physics.EngineType == engine_kind::DieselElectric;
}

bool collector(const TVehiclePhysics *physics) {
    return physics != nullptr && physics->EnginePower.SourceType == power_supply_kind::CurrentCollector;
}

// The third column of the main-controller row: above 1 for parallel grouping.
bool parallel_position(const TVehiclePhysics &physics, int position) {
    // A step outside the table counts as not parallel, so a caller may pass the step below the
    // present one even when the controller stands at 0.
    return position >= 0 && position < static_cast<int>(physics.RListTable.size()) &&
           physics.RListTable[position].SeriesCount > 1;
}

} // namespace

// Needs an occupied vehicle and the drives_consist flag; without either, even the clocks stand
// still. The per-frame work always runs, while control_step runs only when enough time has
// gathered. The reference to the occupied physics is taken once, after the null check, and the
// helpers called from here dereference OccupiedPhysics without checking again.
void TAutoDriver::Drive(double dt) {
    if ((DriveFlags & drive_flags::drives_consist) == 0 || OccupiedPhysics == nullptr) {
        return;
    }
    TVehiclePhysics &occupied = *OccupiedPhysics;
    const double v = occupied.SpeedKmh;
    const unsigned order = current_order();

    // 1. Clocks.
    ElapsedTime += dt;
    // Several of these timers are set to a negative value elsewhere in the code and count up
    // through zero, so a delay is over once the timer turns positive. BrakeWaitTimer runs the
    // other way.
    RestartTimer += dt;
    ControlTimer += dt;
    ActionDelay += dt;
    StopTimer += dt;
    PhysicsLogTimer += dt;
    BrakeWaitTimer -= dt;
    if (occupied.TrainBrakeHandle != handle_position(occupied, 2)) {
        BrakeReleaseTimer += dt;
    }
    // Standstill counts only under a shunt or obey_train order. Any other order resets it, so the
    // 45 s wait before the second pantograph is raised starts afresh.
    if (v < 0.05 && (order & (order_code::shunt | order_code::obey_train)) != 0) {
        StandstillTime += dt;
    } else {
        StandstillTime = 0.0;
    }

    // 2. Physics log.
    if (PhysicsLogFlag && PhysicsLogInterval > 0.0 && PhysicsLogTimer > PhysicsLogInterval) {
        WritePhysicsLogLine();
        // Subtracting the interval instead of zeroing keeps the remainder, so the log keeps its
        // average rate. At most one line is written per frame, and a backlog is worked off over
        // the following frames.
        PhysicsLogTimer -= PhysicsLogInterval;
    }

    // 3. The station left behind.
    if (StationPassMark > 0.0 && StationPassMark < occupied.Odometer) {
        // The mark is an odometer reading. Setting it to -1 disarms the check, so each mark is
        // acted on once.
        TimetableStationSeen = Timetable->CurrentStation;
        StationPassMark = -1.0;
    }

    // 4. Braking tables at the present speed.
    {
        const double band = occupied.Vmax > 0.0 ? 20.0 * v / occupied.Vmax : 0.0;
        // Picks one of 20 speed bands by truncation. With Vmax 120, a speed of 63 gives 10.5, so i
        // is 10 and entry 9 is read. Everything below 12 km/h falls into entry 0, and entry 19
        // needs full Vmax or more. The clamp keeps the index valid at standstill, above Vmax and
        // when Vmax is 0.
        const int i = static_cast<int>(std::clamp(std::isfinite(band) ? band : 0.0, 1.0, 20.0));
        BrakeDecelAtSpeed = BrakeDecelTable[i - 1];
        BrakeStepDecelAtSpeed = BrakeStepTable[i - 1];
        if ((occupied.VehicleTypeBits & (train_type::ezt | train_type::dmu)) != 0) {
            // Blends the base deceleration with the top-band table value. The weight o is 0.5 up
            // to about 33 km/h and reaches 1 near 67 km/h, where only the base counts. At 40 km/h
            // it is 0.6, giving 0.6 of the base minus 0.4 of the table entry.
            const double o = std::clamp(v * 0.015, 0.5, 1.0);
            BrakingDeceleration = BrakingDecelerationBase * o - (1.0 - o) * BrakeDecelTable[19];
        }
    }

    // 5. Consist pass: brakes, relays, grade, engines.
    consist_pass();

    // 6.-7. Crew actions outside the control pacing.
    if (!AIControlled) {
        // Without the AI, doors are closed here only once the controller is on a power step, and
        // not where closing is left to the driver.
        if ((DriveFlags & drive_flags::doors_to_close) != 0 && occupied.CloseCtrl != door_driver &&
            TractionPhysics != nullptr && TractionPhysics->MainControllerStep >= 1) {
            OperateDoors(false, 0);
        }
    } else {
        continuous_crew_actions(dt);
    }

    // 8. Control pacing.
    const double t = std::min(ControlInterval, 2.0);
    // The slice is capped at 2 s, and the unused time stays in ControlTimer. With an interval of
    // 0.5 and 0.6 gathered, one step runs and 0.1 is carried over. One frame never runs more than
    // one control step.
    if (t > ControlTimer) {
        return;
    }
    ControlTimer -= t;
    control_step(t);
}

// Rebuilds BrakesReleased, MaxCylinderPressure and ConsistGrade from scratch by walking the
// consist from the front vehicle. BrakesReleased starts true and is settled in three stages:
// cylinder pressure, the grade exception, then the diesel check. The stages must stay in this
// order, since the last one may withdraw what the second has granted.
void TAutoDriver::consist_pass() {
    BrakesReleased = true;
    MaxCylinderPressure = 0.0;
    ConsistGrade = 0.0;
    bool first_braked = true;
    walk_consist(FrontVehicle, [&](TDynamicObject &vehicle) {
        if (!vehicle.Physics) {
            return;
        }
        TVehiclePhysics &physics = *vehicle.Physics;
        // A cylinder at 0.4 or more marks the consist as braked. The releaser and relay checks are
        // made only for the first such vehicle in the walk, so one pass deals with one vehicle.
        if (physics.BrakeCylinderPressure >= 0.4 && first_braked) {
            first_braked = false;
            BrakesReleased = false;
            if (AIControlled) {
                // The releaser is pulled only when the driver's brake step is 0 and the pipe is
                // already above 4.9. A reservoir more than 0.12 above the pipe, for example 5.15
                // against 5.0, would otherwise keep the brake from letting go.
                if (OccupiedPhysics->BrakeStep == 0 && physics.Brake && physics.PipePressure > 4.9 &&
                    physics.Brake->ReservoirPressure() - physics.PipePressure > 0.12) {
                    physics.SetBrakeReleaser(1);
                }
                if (physics.PWR > 0.01 && physics.OverloadRelayTripped()) {
                    RelayResetWanted = true;
                }
            }
        }
        MaxCylinderPressure = std::max(MaxCylinderPressure, physics.BrakeCylinderPressure);
        if (vehicle.Direction.y != 0.0) {
            const double s = 2 * vehicle.Orientation - 1 == TravelDirection ? 1.0 : -1.0;
            // The weight, not the mass: the grade is the pull of gravity along the track, in m/s².
            ConsistGrade -= s * physics.Weight * vehicle.Direction.y;
        }
    });
    if (TravelDirection != 0) {
        // A massless consist has no grade to feel.
        ConsistGrade = ConsistMass > 0.0 ? TravelDirection * ConsistGrade / ConsistMass : 0.0;
    }
    // On a grade below -0.05 a residual pressure under 0.8 is accepted as released, so the train
    // may start before the cylinders are quite empty.
    if (!BrakesReleased && ConsistGrade < -0.05 && MaxCylinderPressure < 0.8) {
        BrakesReleased = true;
    }
    if (BrakesReleased) {
        // A standing diesel whose main switch is closed but whose engine turns at no more than 80
        // percent of nmin holds back the release, so the train does not pull away before the
        // engine is up to speed. The walk does nothing more after the first such vehicle.
        walk_consist(FrontVehicle, [&](TDynamicObject &vehicle) {
            if (!BrakesReleased || !vehicle.Physics || !diesel(*vehicle.Physics)) {
                return;
            }
            const TVehiclePhysics &physics = *vehicle.Physics;
            if (!(physics.SpeedKmh > 0.5 || !physics.MainSwitchClosed || physics.EngineRevs > 0.8 * physics.nmin)) {
                BrakesReleased = false;
            }
        });
    }
}

// Work done every frame under AI control, outside the control pacing, because wheel slip,
// pantographs and the horn cannot wait for the next control step. It relies on the BrakesReleased
// value that consist_pass has just set.
void TAutoDriver::continuous_crew_actions(double dt) {
    TVehiclePhysics &occupied = *OccupiedPhysics;
    const double v = occupied.SpeedKmh;

    // 7.1 Sanding while the wheels slip.
    if (TractionPhysics != nullptr) {
        if (TractionPhysics->WheelSlip) {
            TractionPhysics->SetSanding(true, 2);
        } else if (TractionPhysics->SandingOn) {
            TractionPhysics->SetSanding(false, 2);
        }
    }

    // 7.2 Supply of a collector vehicle.
    const bool wired = collector(TractionPhysics);
    if (wired) {
        TVehiclePhysics &traction = *TractionPhysics;
        if (occupied.MainReservoirPressure > 4.3) {
            traction.PantCompressorValve = true;
        }
        // Halves the distance to the new reading each frame, so one missing sample does not look
        // like a dead wire. From 3000, two zero readings give 1500 and then 750.
        SmoothedVoltage = (SmoothedVoltage + std::abs(traction.RunningSupply.Voltage)) * 0.5;
        if (SmoothedVoltage < traction.EnginePower.CollectorParameters.MinV && ActionDelay >= 0.0) {
            // Counts up again in Drive, so the driver holds off for 2 to 12 s after a voltage
            // loss. The test for ActionDelay at or above 0 keeps a running delay from being drawn
            // anew every frame.
            ActionDelay = -2.0 - random_between(0.0, 10.0);
        }
    }

    // 7.3 Doors shut once under way.
    if (v > 1.0 && (DriveFlags & drive_flags::doors_to_close) != 0) {
        OperateDoors(false, 0);
    }

    // 7.4 Pantographs.
    if (wired) {
        TVehiclePhysics &traction = *TractionPhysics;
        const bool backwards = TravelDirection < 0;
        if (v > 0.05) {
            if (OverheadMode >= 0.0) {
                // Traction goes off before the pantographs are touched below, so they are not
                // lowered under load. The limit of 100 ends the loop should ReduceTraction keep
                // reporting progress.
                for (int i = 0; i < 100 && ReduceTraction(true); ++i) {
                }
            }
            if (OverheadMode > 0.0) {
                traction.SetFrontPantograph(false, 2);
                traction.SetRearPantograph(false, 2);
            } else if (backwards) {
                traction.SetFrontPantograph(true, 2);
            } else {
                traction.SetRearPantograph(true, 2);
            }
            if (v > 10.0 && Vehicle != nullptr && Vehicle->Pantographs.size() > 1) {
                // Above 10 km/h a vehicle with several pantographs keeps only the trailing one up:
                // the rear one is lowered when running backwards, the front one when running
                // forwards. The trailing one was raised just above, so the supply is not lost in
                // the change.
                if (backwards && traction.RearPantographRaised) {
                    traction.SetRearPantograph(false, 2);
                } else if (!backwards && traction.FrontPantographRaised) {
                    traction.SetFrontPantograph(false, 2);
                }
            }
            // Applies only to series motors in parallel grouping, and only when the smoothed
            // voltage falls under three quarters of nominal, for example below 2250 with Volt at
            // 3000. The second controller is run down before the main one is moved.
            if (SmoothedVoltage < 0.75 * traction.Volt && traction.EngineType == engine_kind::ElectricSeriesMotor &&
                parallel_position(traction, traction.MainControllerStep)) {
                if (traction.SecondControllerStep > 0) {
                    traction.SecondControllerDown(traction.SecondControllerStep);
                }
                for (int i = 0; i < 64 && parallel_position(traction, traction.MainControllerStep - 1) &&
                                traction.MainControllerDown(1);
                     ++i) {
                }
            }
        } else if (StandstillTime > 45.0 && std::abs(StopTimer) > 15.0) {
            // After a long stand the other pantograph goes up as well. It comes down again above
            // 10 km/h by the rule in the moving branch.
            if (backwards) {
                traction.SetRearPantograph(true, 2);
            } else {
                traction.SetFrontPantograph(true, 2);
            }
        }
    }

    // 7.5 Horn.
    if (HornTimer > 0.0) {
        HornTimer -= dt;
        // The signal is switched off just before the timer runs out. A horn started elsewhere must
        // set HornTimer too, as this is where the timer silences it.
        if (HornTimer < 0.05) {
            occupied.WarningSignal = 0;
        }
    }

    // 7.6 Departure horn.
    if (v >= 5.0) {
        // Reaching 5 km/h clears the "given" flag and arms the horn for the next departure.
        DriveFlags = (DriveFlags & ~drive_flags::departure_horn_given) | drive_flags::departure_horn_armed;
    }
    if ((DriveFlags & drive_flags::departure_horn_wanted) != 0 && BrakesReleased && EngineReady &&
        TractionPhysics != nullptr && TractionPhysics->MainControllerStep > 0) {
        HornTimer = 0.3;
        occupied.WarningSignal = Vehicle != nullptr ? Vehicle->WarningHorn : 1;
        DriveFlags = (DriveFlags & ~drive_flags::departure_horn_wanted) | drive_flags::departure_horn_given;
    }
}

// Scan range in metres, never below 750. At 100 km/h with a braking distance of 600 it is 1000; at
// 5 km/h or less it is 30 times ObstacleMargin, which matters only for margins above 25.
double TAutoDriver::ScanRange() const {
    const double v = OccupiedPhysics->SpeedKmh;
    return std::max(v > 5.0 ? BrakingDistance + 400.0 : ObstacleMargin * 30.0, 750.0);
}

// One paced control step. The order is read again after every block that may advance the order
// list, because a value kept from before JumpToNextOrder would be stale. Many branches return
// early, and then speed control and holding are skipped for this step.
void TAutoDriver::control_step(double t) {
    TVehiclePhysics &occupied = *OccupiedPhysics;
    const double v = occupied.SpeedKmh;
    const bool rail = (occupied.Category & 1) != 0;

    // 9. Braking distance and the scan ahead.
    BrakingDistance = BrakingDistanceFactor * v * (v + 40.0);
    // Consists above 1000 t get double the estimate. The rule comes before the next one, which
    // replaces the whole figure when a usable deceleration is known.
    if (ConsistMass > 1000000.0) {
        BrakingDistance *= 2.0;
    }
    if (occupied.Category == 1 && BrakingDeceleration < -0.05) {
        // Stopping distance from v in km/h, where 25.92 is 2 times 3.6 squared. At 72 km/h with a
        // deceleration of 0.5 the result is 5184 / 12.96 = 400 m. The guard at -0.05 keeps the
        // divisor away from zero.
        BrakingDistance = v * v / (25.92 * -BrakingDeceleration);
    }
    if ((occupied.BrakeDelayMode & 1) != 0 && occupied.BrakeDelayMode < 2) {
        // The allowance for this delay mode grows with speed: 120 m at 60 km/h. It is added last
        // so that it applies to either formula.
        BrakingDistance += 2.0 * v;
    }
    ScanTableCheck(ScanRange());

    // 10. Obstacles in front and behind.
    scan_obstacles();

    // 11. Commands, alerter, emergency-brake recovery.
    if (AIControlled) {
        if (!occupied.PendingCommand.empty() && !occupied.ExecutePendingCommand()) {
            TakePendingVehicleCommand();
        }
        if (occupied.SecurityState > 1 && !occupied.AcknowledgeAlerter()) {
            if (occupied.BrakeStep == 0 && AccelerationTarget > 0.0 && (occupied.SecurityState & 0x60) != 0) {
                set_handle(occupied, 0);
            }
        }
        // Counts on every AI control step, not from the moment the emergency brake comes on, so
        // the first radio switch can follow at once if the timer has already run past its limit.
        // Zeroing it at each switch spaces the next one by at least 5 or 10 s.
        SwitchCycleTimer += t;
        if (occupied.EmergencyBrake && v == 0.0 && occupied.RadioOn) {
            if (SwitchCycleTimer > 5.0) {
                occupied.RadioOn = false;
                SwitchCycleTimer = 0.0;
            }
        } else if (!occupied.RadioOn && !occupied.EmergencyBrake) {
            if (SwitchCycleTimer > 10.0) {
                occupied.RadioOn = true;
                SwitchCycleTimer = 0.0;
            }
        }
    }

    // 12. Stopping window of the order.
    unsigned order = current_order();
    // Comes after the obstacle scan, so that scan still uses the StopDistanceMax of the previous
    // step. Likewise, a coupling_approach flag set just below changes the window only in the next
    // step.
    set_stopping_window(order);
    if ((order & order_code::connect) != 0) {
        if ((DriveFlags & drive_flags::coupling_approach) != 0) {
            if (AIControlled) {
                try_coupling();
            }
        } else if (FrontVehicle != nullptr && FrontVehicle->ScanDistance <= 20.0) {
            DriveFlags |= drive_flags::coupling_approach;
        }
    }

    // 13. Order execution.
    order = current_order();
    // Orders are bit masks, and the plain numbers cover single bits and combinations, such as 12
    // for 8 with 4 and 36 for 32 with 4. A mask that is not listed ends the step in the default
    // branch.
    switch (order) {
    case 0:
    case 4:
    case 8:
    case 12:
    case 16:
    case 32:
    case 36:
        OrderedSpeed = min_speed_limit(OrderedSpeed, 40.0);
        // Both couplers of the occupied vehicle are free although an uncoupling count is still set
        // and no coupling is wanted, so there is nothing left to work on and the driver stays put.
        if (AIControlled && UncoupleCount >= 0 && (DriveFlags & drive_flags::reversing_after_uncoupling) == 0 &&
            CouplingWanted == 0 && occupied.Couplers[0].CouplingBits == 0 && occupied.Couplers[1].CouplingBits == 0) {
            SetSpeedCommand(0.0, 0.0, 6);
            AccelerationLimit = std::min(AccelerationLimit, 0.0);
        }
        break;
    case order_code::prepare_engine:
        // Called again on every control step until it reports success. The next order is first
        // looked at in the following step, because this one returns either way.
        if (PrepareEngine()) {
            SetDriveParameters();
            JumpToNextOrder();
        }
        return;
    case order_code::release_engine:
        if (ReleaseEngine()) {
            JumpToNextOrder();
        }
        return;
    case order_code::obey_train:
        SetDriveParameters();
        break;
    case order_code::jump_to_first_order:
        // Jumps back to slot 1. When the jump itself sits in slot 1 it would land on itself
        // forever, so the cursor moves to 2 instead.
        OrderCursor = OrderCursor < 2 ? OrderCursor + 1 : 1;
        log_operation("--> Jump_to_first_order");
        return;
    default:
        return;
    }

    // 14. Restart after a stop.
    order = current_order();
    if ((order & (order_code::connect | order_code::shunt | order_code::obey_train)) != 0 && OrderedSpeed == 0.0) {
        if (RestartTimer > 0.0) {
            if ((order & (order_code::shunt | order_code::obey_train)) != 0 &&
                (DriveFlags & drive_flags::stopped) != 0) {
                // Puts the timer below zero, so the restart is tried again only after RestartDelay
                // seconds of the clock in Drive.
                RestartTimer = -RestartDelay;
            } else if (occupied.Category == 1) {
                if (AIControlled) {
                    PrepareEngine();
                    RestartTimer = 0.0;
                    HornTimer = 1.5;
                    occupied.WarningSignal = 1;
                }
                SetSpeedCommand(20.0, 20.0, 0);
            } else if (StopReason == 7 && FrontVehicle != nullptr && FrontVehicle->ScanDistance > ObstacleMargin) {
                if (AIControlled) {
                    PrepareEngine();
                    RestartTimer = 0.0;
                }
                SetSpeedCommand(-1.0, -1.0, 0);
            }
        } else if (NextSpeed > 0.0 && v < 1.0 &&
                   (CouplingWanted != 0 || (DriveFlags & drive_flags::stopped) == 0)) {
            // Taken while the restart delay is still running: as soon as a speed is available
            // ahead and the train has practically stopped, it becomes the new order, unless the
            // stopped flag forbids it and no coupling is pending.
            SetSpeedCommand(NextSpeed, NextSpeed, 2);
        }
    }

    // 15. Direction changes and a lost engine.
    if (AIControlled) {
        // The reverser is changed only below 0.1 km/h. The next order is read after the jump, so
        // that a shunt following the reversal starts at ShuntSpeed at once.
        if ((current_order() & order_code::change_direction) != 0 && v < 0.1) {
            ChangeDirection();
            PrepareEngine();
            JumpToNextOrder();
            if ((current_order() & (order_code::connect | order_code::shunt)) != 0 &&
                (DriveFlags & drive_flags::stopped) == 0) {
                DriveFlags &= ~drive_flags::departure_horn_armed;
                SetSpeedCommand(ShuntSpeed, ShuntSpeed, 0);
            }
        }
        constexpr unsigned moving_orders = order_code::change_direction | order_code::connect |
                                           order_code::disconnect | order_code::shunt | order_code::obey_train;
        if (!EngineReady && (current_order() & moving_orders) != 0) {
            PrepareEngine();
        }
    }

    // 16.-17. Speed control once the engine is prepared.
    if ((DriveFlags & drive_flags::engine_prepared) == 0) {
        if (!AIControlled) {
            // With a human at the controls, battery on and reverser set are taken as the engine
            // being ready. The consist is scanned again and the scan table emptied, since neither
            // may match the train about to be driven.
            if (occupied.BatteryOn && occupied.ReverserPosition != 0) {
                ScanConsist(0);
                ScanTableClear();
                PrepareEngine();
            }
            return;
        }
    } else {
        if (!speed_control_step(rail)) {
            return;
        }
    }

    // 19. Holding a standing train.
    if (AIControlled) {
        order = current_order();
        if ((order & (order_code::connect | order_code::disconnect)) == 0 && std::abs(ConsistGrade) < 0.01 &&
            v < 0.01 && (SpeedTarget == 0.0 || AccelerationTarget == 0.0)) {
            // The first pass moves the train brake handle to the holding position. Once it is
            // there, or when the handle has no such position and the value is not finite, each
            // further pass tightens the local brake by one step instead.
            const double hold = handle_position(occupied, 3);
            if (std::isfinite(hold) && occupied.BrakeStep != static_cast<int>(hold)) {
                occupied.SetTrainBrakePosition(hold);
            } else {
                occupied.IncreaseLocalBrake(1.0f);
            }
        }
    }
}

// Looks ahead over the full scan range from the front vehicle. It looks behind only over the
// stopping distance, and only when the train rolls against its travel direction or an uncoupled
// neighbour stands behind it. The sign passed to ScanObjects turns the search into the vehicle's
// own frame, which may be reversed against the driver's vehicle.
void TAutoDriver::scan_obstacles() {
    if (FrontVehicle == nullptr || RearVehicle == nullptr || Vehicle == nullptr) {
        return;
    }
    const TVehiclePhysics &occupied = *OccupiedPhysics;
    const double velocity = occupied.Velocity;
    const bool forward = velocity > 0.0 || (TravelDirection > 0 && std::abs(velocity) < 0.1);
    const int own = Vehicle->Orientation;
    const auto rear_link_open = [this](int neighbour_end) {
        const TDynamicObject &rear = *RearVehicle;
        if (rear.Neighbours[neighbour_end] == nullptr || !rear.Physics) {
            return false;
        }
        // Neighbour ends and coupler indexes agree only for Orientation 1. For a reversed vehicle
        // they are mirrored, so end 1 is coupler 0.
        const int coupler = rear.Orientation == 1 ? neighbour_end : 1 - neighbour_end;
        return rear.Physics->Couplers[coupler].CouplingBits == 0;
    };
    if (forward) {
        if (TravelDirection * velocity < 0.0 || rear_link_open(1)) {
            RearVehicle->ScanObjects(RearVehicle->Orientation != own ? 1 : -1, StopDistanceMax);
        }
        FrontVehicle->ScanObjects(FrontVehicle->Orientation == own ? 1 : -1, ScanRange());
    } else {
        if (TravelDirection * velocity > 0.0 || rear_link_open(0)) {
            RearVehicle->ScanObjects(RearVehicle->Orientation == own ? 1 : -1, StopDistanceMax);
        }
        FrontVehicle->ScanObjects(FrontVehicle->Orientation != own ? 1 : -1, ScanRange());
    }
}

// Sets the distance window for stopping and the speed tolerances for the order. The order of the
// tests gives priority when several bits are set: connect, disconnect, shunt, then obey_train.
void TAutoDriver::set_stopping_window(unsigned order) {
    const TVehiclePhysics &occupied = *OccupiedPhysics;
    const double v = occupied.SpeedKmh;
    if ((order & order_code::connect) != 0) {
        if ((DriveFlags & drive_flags::coupling_approach) != 0) {
            // The window reaches past zero, so the last approach may run right up against the
            // other vehicle instead of stopping short of it.
            StopDistanceMin = -1.0;
            StopDistanceMax = 0.0;
            SpeedToleranceBelow = 0.5;
            SpeedToleranceAbove = 1.0;
        } else {
            StopDistanceMin = 2.0;
            StopDistanceMax = 5.0;
            SpeedToleranceBelow = 1.0;
            SpeedToleranceAbove = 2.0;
        }
    } else if ((order & order_code::disconnect) != 0) {
        StopDistanceMin = 1.0;
        StopDistanceMax = 10.0;
        SpeedToleranceBelow = 0.5;
        SpeedToleranceAbove = 1.0;
    } else if ((order & order_code::shunt) != 0) {
        // Longer consists stop further off: 10 vehicles give 15 to 20 m, 30 vehicles give 25 to 40
        // m.
        StopDistanceMin = std::min(VehicleCount + 5.0, 25.0);
        StopDistanceMax = std::min(VehicleCount + 10.0, 50.0);
        SpeedToleranceBelow = std::min(ShuntSpeed * 0.1, 3.0);
        SpeedToleranceAbove = 2.0;
    } else if ((order & order_code::obey_train) != 0) {
        if ((occupied.Category & 1) != 0) {
            const double goods = GoodsBrakeMode ? 10.0 : 0.0;
            // Eight vehicles give 13 to 18 m, or 23 to 28 m in goods brake mode. A standing train
            // gets 50 m as the upper limit, so it does not creep forward to close a small gap.
            StopDistanceMin = std::clamp(VehicleCount + 5.0, 10.0, 15.0) + goods;
            StopDistanceMax = v < 0.1 ? 50.0 : std::clamp(VehicleCount + 10.0, 15.0, 40.0) + goods;
            const bool late = (DriveFlags & drive_flags::running_late) != 0;
            // Five percent of the target speed within limits: a target of 60 gives 3 either way,
            // 20 gives 1 below and 2 above. A late train keeps closer under the target and may
            // exceed it by 5.
            SpeedToleranceBelow = late ? 1.0 : std::clamp(std::round(SpeedTarget * 0.05), 1.0, 5.0);
            SpeedToleranceAbove = late ? 5.0 : std::clamp(std::ceil(SpeedTarget * 0.05), 2.0, 5.0);
        } else {
            // Off the rails the window scales with speed: 10 to 18.75 m at 50 km/h, never less
            // than 3.5 to 9.5 m.
            StopDistanceMin = std::max(v * 0.2, 3.5);
            StopDistanceMax = std::max(v * 0.375, 9.5);
            SpeedToleranceBelow = 2.0;
            SpeedToleranceAbove = std::min(v * 0.1, 10.0);
        }
    } else {
        StopDistanceMin = 5.0;
        StopDistanceMax = 10.0;
        SpeedToleranceBelow = 5.0;
        SpeedToleranceAbove = 2.0;
    }
}

// Called on each control step of the approach until the leading coupler holds exactly the wanted
// bits. The consist has then grown, so it is scanned again before the next order starts.
void TAutoDriver::try_coupling() {
    if (FrontVehicle == nullptr || !FrontVehicle->Physics) {
        return;
    }
    TDynamicObject &front = *FrontVehicle;
    // The leading coupler is the one opposite to Orientation, the same rule the signal lookup uses
    // for its direction.
    const int leading = 1 - front.Orientation;
    TDynamicObject *other = front.Neighbours[leading];
    if (other != nullptr && other->Physics) {
        front.Physics->Couple(leading, 2, other->Physics.get(), CouplingWanted, false);
    }
    if (front.Physics->Couplers[leading].CouplingBits == CouplingWanted) {
        DriveFlags &= ~drive_flags::coupling_approach;
        CouplingWanted = 0;
        SetSpeedCommand(0.0, 0.0, 6);
        ScanConsist(0);
        JumpToNextOrder();
    }
}

// Uncoupling runs in phases kept in DriveFlags and UncoupleCount. Standing, the train is braked;
// then the locomotive is released, reversed and pressed against the wagons while uncouple_walk
// works. A negative count ends it, and the reverser is turned back. Afterwards a signal ahead may
// add a change of direction to the current order.
void TAutoDriver::manoeuvres() {
    TVehiclePhysics &occupied = *OccupiedPhysics;
    const double v = occupied.SpeedKmh;
    const unsigned order = current_order();
    const bool pressed = (DriveFlags & drive_flags::reversing_after_uncoupling) != 0;

    if (AIControlled && (order & order_code::disconnect) != 0 && UncoupleCount >= 0) {
        if (pressed) {
            SetSpeedCommand(2.0, 0.0, 0);
            if ((TractionPhysics != nullptr && TractionPhysics->MainControllerStep > 0) ||
                occupied.BrakeSystem == brake_electro_pneumatic) {
                uncouple_walk();
            }
        } else if (v < 0.01) {
            const bool ep = occupied.BrakeSystem == brake_electro_pneumatic;
            set_handle(occupied, ep ? 1 : 3);
            // The wagons must hold before the locomotive lets go. With LoPP at 3.5 the pipe has to
            // be under 4.0; the electro-pneumatic brake is judged by cylinder pressure instead.
            const bool holding = ep ? occupied.BrakeCylinderPressure > 2.0
                                    : occupied.PipePressure < std::max(3.9, occupied.LoPP) + 0.1;
            if (holding) {
                if (ep) {
                    set_handle(occupied, 0);
                }
                write_log("Luzowanie lokomotywy i zmiana kierunku");
                occupied.SetBrakeReleaser(1);
                occupied.DecreaseLocalBrake(10.0f);
                DriveFlags |= drive_flags::reversing_after_uncoupling;
                SetReverser(occupied.ReverserPosition < 0);
                ScanConsist(0);
            }
        }
        if (v > 0.01) {
            SetSpeedCommand(0.0, 0.0, 6);
        }
    } else if (UncoupleCount < 0 && pressed) {
        SetSpeedCommand(0.0, 0.0, 6);
        // Reversing waits until ReduceTraction has nothing left to take off, so this branch may
        // repeat over several steps before the order advances.
        if (!ReduceTraction(true)) {
            write_log(VehicleName() + " ponowna zmiana kierunku");
            SetReverser(occupied.ReverserPosition < 0);
            DriveFlags &= ~drive_flags::reversing_after_uncoupling;
            JumpToNextOrder();
            ScanTableClear();
            DriveFlags &= ~drive_flags::departure_horn_armed;
            SetSpeedCommand(ShuntSpeed, ShuntSpeed, 0);
        }
    }

    if ((current_order() & order_code::change_direction) != 0) {
        SetSpeedCommand(0.0, 0.0, 5);
    }

    const unsigned now = current_order();
    if (NextSpeed == 0.0 && (now & ~(order_code::connect | order_code::shunt)) == 0 &&
        ((now & order_code::connect) == 0 ||
         (FrontVehicle != nullptr && FrontVehicle->ScanDistance > std::min(2000.0, DistanceToSignal)))) {
        const int c = CheckSignalAhead();
        if (c != 0) {
            if (c == 11) {
                DriveFlags |= drive_flags::stopped;
            }
            TravelDirectionWanted = -TravelDirection;
            // Added to the order instead of replacing it, so the shunt or connect bits stay in
            // place beside the reversal.
            current_order() |= order_code::change_direction;
        }
    }
}

// Walks back from the driver's vehicle to the coupling to be opened, releasing the brakes of each
// vehicle on the way. UncoupleCount is copied, so a failed attempt starts again with the full
// count; -2 tells manoeuvres that the work is over, whether or not something was released.
void TAutoDriver::uncouple_walk() {
    TVehiclePhysics &occupied = *OccupiedPhysics;
    write_log(VehicleName() + " odczepianie w kierunku " + std::to_string(occupied.DriveDirection));
    TDynamicObject *at = Vehicle;
    int n = UncoupleCount;
    for (int steps = 0; at != nullptr && steps < max_consist_walk; ++steps) {
        if (at->Physics) {
            at->Physics->SetBrakeReleaser(1);
            at->Physics->SetTrainBrakePosition(0.0);
        }
        const int trailing = at->Orientation;
        const bool permanent =
            at->Physics && (at->Physics->Couplers[trailing].CouplingBits & coupling::permanent) != 0;
        // Permanently joined vehicles do not use up the count. A count of 0 opens the first
        // separable coupling behind the driver's vehicle, and 2 passes two such couplings and
        // opens the third.
        if (!permanent) {
            if (n == 0) {
                break;
            }
            --n;
        }
        TDynamicObject *next = at->PrevVehicle();
        if (next == nullptr) {
            UncoupleCount = -2;
            at = nullptr;
            break;
        }
        at = next;
    }
    const auto name_of = [](const TDynamicObject *v) { return v != nullptr ? v->Name : std::string("none"); };
    if (at != nullptr && at->Physics && at->Physics->Couplers[at->Orientation].CouplingBits != 0) {
        at->ReleaseCoupler(at->Orientation);
        if (at->Physics->Couplers[at->Orientation].CouplingBits == 0) {
            write_log(name_of(at) + " odczepiony.");
            UncoupleCount = -2;
        }
    } else {
        write_log(name_of(at != nullptr ? at : Vehicle) + " didn't find anything to disconnect.");
        UncoupleCount = -2;
    }
    // The coupler did not open, so it needs slack: first the local brake is let off, and only when
    // it has no more to give is traction raised to press harder.
    if (UncoupleCount >= 0) {
        if (!occupied.DecreaseLocalBrake(1.0f)) {
            write_log(VehicleName() + " dociskanie...");
            IncreaseTraction();
        }
    }
}

// Returns 0 when nothing calls for action; any other result makes manoeuvres turn the train round,
// and 11 also marks it as stopped.
int TAutoDriver::CheckSignalAhead() {
    const unsigned order = current_order();
    if ((order & ~(order_code::connect | order_code::shunt)) != 0 || FrontVehicle == nullptr || Vehicle == nullptr ||
        RearVehicle == nullptr) {
        return 0;
    }
    // Ahead is toward the coupler away from Orientation (which faces the rest of
    // the consist): the signal in front, never the one behind the train.
    const int ahead = 2 * FrontVehicle->Orientation - 1;
    const TAxleTracker &axle = FrontVehicle->Axles[FrontVehicle->EventAxle];
    double direction = axle.TrackDirection * ahead;
    if (direction == 0.0 || axle.Track == nullptr) {
        return 0;
    }
    double distance = 1000.0;
    basic_event *event = nullptr;
    if (LookAheadForCommand(distance, direction, axle.Track, event) == nullptr || event == nullptr) {
        return 0;
    }
    if (dynamic_cast<getvalues_event *>(event) == nullptr) {
        return 0;
    }
    // Measured from the head: the front vehicle's free end.
    const glm::dvec3 head = FrontVehicle->Orientation == 0 ? FrontVehicle->RearEnd : FrontVehicle->FrontEnd;
    const glm::dvec3 difference = event->source_location() - head;
    const glm::dvec3 facing = FrontVehicle->Direction * static_cast<double>(ahead);
    // The event may lie on the track the train is already on, at a place it has passed, so one
    // behind the head is dropped here.
    if (glm::dot(difference, facing) < 0.0) {
        return 0;
    }
    const double d = std::max(glm::length(difference) - 2.0, 0.0);
    const double w = event->source_value(1);
    const int command = event->source_command();
    bool shunting = false;
    if (command == 2) {
        if ((w != 0.0 && (order & order_code::connect) != 0) ||
            (w == 0.0 && (order & (order_code::connect | order_code::shunt)) != 0)) {
            shunting = true;
        } else {
            return w > 0.0 ? 2 : 0;
        }
    }
    if ((order == order_code::wait_for_orders || (order & (order_code::connect | order_code::shunt)) != 0) &&
        (shunting || command == 5)) {
        // Within StopDistanceMin the value alone decides. Further off, a moving train gets 7 or 0
        // depending on outside_station_met, and a standing one 5 for a positive value. A standing
        // train with value 0 falls through to the pending check below.
        if (d <= StopDistanceMin) {
            return w > 0.0 ? 5 : 0;
        }
        if (OccupiedPhysics != nullptr && OccupiedPhysics->SpeedKmh > 0.0) {
            return (DriveFlags & drive_flags::outside_station_met) != 0 ? 7 : 0;
        }
        if (w != 0.0) {
            return w > 0.0 ? 5 : 0;
        }
    }
    if (event->source_command_pending()) {
        return 11;
    }
    return 0;
}

// Follows the tracks until a command event, an obstacle or the range limit. On entry distance is
// the limit, on return the length covered; direction is updated as tracks join head to head. A
// null result means a track held by another driver or a start track with zero speed limit, while a
// closed or missing next track returns the last one reached.
TTrack *TAutoDriver::LookAheadForCommand(double &distance, double &direction, TTrack *track, basic_event *&event) {
    event = nullptr;
    if (track == nullptr) {
        distance = 0.0;
        return nullptr;
    }
    if (!TrackHeldByOther(track)) {
        // The start track is searched before its speed limit is tested, so a command is still
        // found on a track closed to traffic.
        if (basic_event *found = first_command_event(direction, track)) {
            event = found;
            distance = 0.0;
            return track;
        }
    }
    if (TrackHeldByOther(track) || track->VelocityLimit() == 0.0) {
        distance = 0.0;
        return nullptr;
    }
    if (distance <= 0.0) {
        return track;
    }
    // Start at the vehicle's axle on this track: what remains of it ahead.
    double sum = 0.0;
    if (Vehicle != nullptr && Vehicle->Axles[0].Track == track) {
        const double at = Vehicle->Axles[0].Distance;
        const double length = track->Segment ? track->Segment->Length : 0.0;
        // On a 100 m track with the axle at 30, 70 m remain in the positive direction and 30 m in
        // the other.
        sum = direction > 0.0 ? length - at : at;
    } else if (track->Segment) {
        sum = track->Segment->Length;
    }
    const double limit = distance;
    TTrack *current = track;
    for (int steps = 0; steps < max_look_ahead_tracks; ++steps) {
        if (sum >= limit) {
            distance = sum;
            return current;
        }
        double heading = direction;
        TTrack *next = current->Neighbour(direction > 0.0 ? 1 : 0, heading);
        if (next == nullptr || next->VelocityLimit() == 0.0) {
            distance = sum;
            return current;
        }
        direction = heading;
        if (TrackHeldByOther(next)) {
            distance = sum;
            return nullptr;
        }
        if (basic_event *found = first_command_event(direction, next)) {
            event = found;
            // The length up to the start of the event's track; that track's own length is not
            // included.
            distance = sum;
            return next;
        }
        sum += next->Segment ? next->Segment->Length : 0.0;
        current = next;
    }
    distance = sum;
    return current;
}

// Vehicles without a controlling driver do not hold a track, and neither do those led by this
// driver.
bool TAutoDriver::TrackHeldByOther(const TTrack *track) const {
    if (track == nullptr) {
        return false;
    }
    for (const TDynamicObject *vehicle : track->TrackVehicles) {
        if (vehicle != nullptr && vehicle->ControllingDriver != nullptr && vehicle->ControllingDriver != this) {
            return true;
        }
    }
    return false;
}

// Returns the first match in list order, not the nearest one. Only value-reading events with a
// non-empty text count, and a direction of 0 uses the list for the negative direction.
basic_event *first_command_event(double direction, TTrack *track) {
    if (track == nullptr) {
        return nullptr;
    }
    for (const track_event_entry &entry : direction > 0.0 ? track->Events2 : track->Events1) {
        basic_event *event = entry.event;
        if (event != nullptr && !event->source_text().empty() && dynamic_cast<getvalues_event *>(event) != nullptr) {
            return event;
        }
    }
    return nullptr;
}
