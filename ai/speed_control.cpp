/*
 * Turns the scan table's findings into a target speed and a target acceleration, and works the
 * controls to follow them. A pass through speed_control_step resets the targets, lets TableUpdate
 * narrow them, obeys the returned code and runs the manoeuvres. Obstacles, orders and limits then
 * lower the speed before the acceleration is worked out from distance, over-speed and gradient.
 * The results stay in members, which actuate reads afterwards, so the calculation must come first.
 * With AIControlled unset the targets are still refreshed but the controls are left alone. Speeds
 * are in km/h, accelerations in m/s², and negative means braking.
 */
#include "ai/auto_driver.h"

#include "ai/consist_walk.h"
#include "ai/handle_positions.h"
#include "ai/timetable.h"
#include "events/basic_event.h"
#include "physics/brakes/brake.h"
#include "physics/brakes/driver_handle.h"
#include "physics/vehicle_physics.h"
#include "vehicle/dynamic_object.h"

#include <algorithm>
#include <cmath>

namespace {

// 2 x 3.6²: km/h² over metres to m/s².
constexpr double kmh2_per_m_to_ms2 = 25.92;
constexpr int brake_pneumatic = 1;
constexpr int brake_electro_pneumatic = 2;
constexpr int handle_FV4a = 2;

// Seconds the brakes take to apply (or release) in the selected delay mode.
double brake_delay(const TVehiclePhysics &physics, bool release) {
    // Modes 0 and 1 take the goods times; the odd BDelay fields are for applying, the even ones
    // for releasing.
    const bool goods = physics.BrakeDelayMode < 2;
    if (release) {
        return goods ? physics.BDelay2 : physics.BDelay4;
    }
    return goods ? physics.BDelay1 : physics.BDelay3;
}

} // namespace

// Factor on BrakingDistance for a change to target_speed. It falls in a straight line from 3 at 5
// km/h to 1 at 65 km/h, so 35 km/h gives t = 0.5 and a factor of 2. Targets below 5 km/h, a stop
// included, leave this line and are 1 unless one of the two later cases applies.
double TAutoDriver::BrakingDistanceMultiplier(float target_speed) const {
    const double w = target_speed;
    if (w > 65.0) {
        return 1.0;
    }
    if (w >= 5.0) {
        const double t = (w - 5.0) / 60.0;
        return 3.0 * (1.0 - t) + 1.0 * t;
    }
    const double v = OccupiedPhysics != nullptr ? OccupiedPhysics->SpeedKmh : 0.0;
    if (OccupiedPhysics != nullptr && (OccupiedPhysics->VehicleTypeBits & train_type::dmu) != 0 && v < 40.0 &&
        w == 0.0) {
        // A stop of a dmu below 40 km/h gets more room the slower it runs: 1 at 40 km/h, 1.75 at
        // 10 km/h, 2 at standstill.
        return 2.0 * (1.0 - v / 40.0) + 1.0 * v / 40.0;
    }
    // In goods mode or on a marked descent the factor grows with the first table entry: 0.3 gives
    // t = 0.5 and so 1.5, and from 0.4 on it stays at 2.
    if (BrakeDecelTable[0] > 0.2 && (GoodsBrakeMode || ConsistGrade > 0.025)) {
        const double t = std::clamp((BrakeDecelTable[0] - 0.2) / 0.2, 0.0, 1.0);
        return 1.0 * (1.0 - t) + 2.0 * t;
    }
    return 1.0;
}

// Scales the wanted acceleration in actuate's test for room to brake. The result is 1 close to the
// change unless the consist is too fast, and also where the quotient would not be finite.
double TAutoDriver::AccelerationCorrection() const {
    const double v = OccupiedPhysics != nullptr ? OccupiedPhysics->SpeedKmh : 0.0;
    if (!(DistanceToNextSpeed > StopDistanceMin || v > SpeedToleranceAbove + SpeedTarget)) {
        return 1.0;
    }
    // Without a braking deceleration the correction has nothing to scale by.
    if (BrakingDeceleration == 0.0 || !std::isfinite(BrakingDeceleration)) {
        return 1.0;
    }
    // With the train brake handle below 0.5 the response part weighs half as much again.
    const double h = OccupiedPhysics != nullptr && OccupiedPhysics->TrainBrakeHandle < 0.5 ? 1.5 : 1.0;
    // The correction grows with speed and fades with distance; the added metre keeps the divisor
    // from reaching zero. With a response factor of 1, h = 1, 50 km/h, 99 m, 0.1 of missing
    // acceleration and a braking deceleration of -0.5, k is 1 - 0.5 * 0.2 = 0.9.
    const double k = 1.0 + BrakingResponseFactor * h * v / (std::max(DistanceToNextSpeed, 0.0) + 1.0) *
                               ((AccelerationTarget - ConsistAcceleration) / BrakingDeceleration);
    return std::isfinite(k) ? k : 1.0;
}

// Needs OccupiedPhysics and Timetable set, as both are used without a check. Returns true when the
// controls were worked, false when only the targets were calculated.
bool TAutoDriver::speed_control_step(bool rail) {
    TVehiclePhysics &occupied = *OccupiedPhysics;
    const double v = occupied.SpeedKmh;
    const bool train = occupied.Category == 1;
    const bool road = occupied.Category == 2;

    // 1.-2. The scan table's targets.
    SetDriveParameters();
    const double scan_range = ScanRange();
    // TableUpdate narrows the values it is handed, so a run has to start from the widest ones. The
    // second run below would otherwise inherit the stop that the first one found.
    const auto update = [&] {
        SpeedTarget = ConsistSpeedLimit;
        if (Timetable->RouteSpeed > 0.0) {
            SpeedTarget = min_speed_limit(SpeedTarget, Timetable->RouteSpeed);
        }
        DistanceToNextSpeed = scan_range;
        NextSpeed = SpeedTarget;
        AccelerationTarget = AccelerationLimit;
        return TableUpdate(SpeedTarget, DistanceToNextSpeed, NextSpeed, AccelerationTarget);
    };
    int code = update();
    // Also true for an order value of 0, since only foreign bits are tested.
    const auto train_or_shunt_only = [this] {
        return (current_order() & ~(order_code::shunt | order_code::obey_train)) == 0;
    };
    // Code 1 comes from a station departure: the stop row has just been dropped, so the table is
    // checked and evaluated again. The second code is discarded in favour of 2, which passes the
    // new speed on as a SetVelocity command.
    if (code == 1) {
        ScanTableCheck(scan_range);
        code = update();
        // Leaving with a free line ahead lifts an earlier ordered speed, because -1 is skipped
        // where OrderedSpeed is applied below. With a stop next, the old order stands.
        if (NextSpeed != 0.0 && (DriveFlags & drive_flags::departure_pending) != 0) {
            OrderedSpeed = -1.0;
        }
        code = 2;
    }
    switch (code) {
    case 2:
        // An ordered speed of 0 is not passed on as a command, while -1 for no limit is.
        if (train_or_shunt_only() && std::abs(OrderedSpeed) >= 1.0) {
            HandleCommand("SetVelocity", OrderedSpeed, NextSpeed, nullptr, command_stop_reason);
        }
        break;
    case 5:
        if (train_or_shunt_only()) {
            HandleCommand("ShuntVelocity", OrderedSpeed, NextSpeed, nullptr, command_stop_reason);
        } else if (CouplingWanted != 0) {
            SetSpeedCommand(OrderedSpeed, NextSpeed, 0);
        }
        break;
    case 11:
        // The command is handed over only once the consist practically stands.
        if (train_or_shunt_only() && v < 0.1 && CommandEvent != nullptr) {
            CommandEvent->send_command_to_driver(this);
        }
        break;
    default:
        break;
    }

    // 3. Coupling, uncoupling and direction manoeuvres.
    manoeuvres();

    // Read after the manoeuvres, so that a change of order or direction made there already counts.
    // The references below write straight to the members that actuate uses.
    const unsigned order = current_order();
    const double vs = signed_speed();
    double &D = DistanceToNextSpeed;
    double &N = NextSpeed;
    double &L = AccelerationLimit;
    double &A = AccelerationTarget;
    const double S = StopDistanceMin;
    const double M = StopDistanceMax;

    // 4. Speed target: obstacles, orders and limits.
    if (SpeedTarget < 0.0) {
        SpeedTarget = ConsistSpeedLimit;
    }
    const TDynamicObject *ahead = nullptr;
    if (FrontVehicle != nullptr && FrontVehicle->Physics) {
        // Index of the front vehicle's end that faces the travel direction: 0 for Orientation 1, 1
        // for Orientation 0.
        const int leading = 1 - FrontVehicle->Orientation;
        const TDynamicObject *other = FrontVehicle->Neighbours[leading];
        // A vehicle joined by a coupling is no obstacle, nor is one at least 5 km/h faster than
        // this consist.
        if (other != nullptr && other->Physics && FrontVehicle->Physics->Couplers[leading].CouplingBits == 0 &&
            other->Physics->SpeedKmh < vs + 5.0) {
            ahead = other;
        }
    }
    if (ahead != nullptr) {
        const double o = FrontVehicle->ScanDistance;
        const double other_speed = ahead->Physics->SpeedKmh;
        D = std::min(D, o);
        // Reacts once the gap is below M plus 1.15 braking distances: with M = 50 m and 400 m of
        // braking distance that is 510 m.
        if (o - M - 1.15 * BrakingDistance < 0.0) {
            if (other_speed < 10.0) {
                // A nearly standing vehicle is the goal when coupling: approach at 20 km/h, at 4
                // km/h from 150 m on, and aim for 2 km/h at contact instead of a stop.
                if ((order & order_code::connect) != 0) {
                    L = std::min(L, 0.35);
                    SpeedTarget = min_speed_limit(SpeedTarget, o > 150.0 ? 20.0 : 4.0);
                    N = 2.0;
                } else {
                    N = 0.0;
                    if (S >= o) {
                        SpeedTarget = 0.0;
                    }
                    // A train under its timetable aims to stop ObstacleMargin short of the
                    // vehicle.
                    if (train && (order & order_code::obey_train) != 0) {
                        D = std::min(D, o) - ObstacleMargin;
                    }
                }
            } else if (o < (road ? v * 0.5 + M : 2.0 * M + 2.0 * v)) {
                // Closing up on a moving vehicle calls for firm braking to 5 km/h below its speed.
                // On rails this starts at 2M + 2v, so 220 m for M = 50 m and 60 km/h.
                L = std::min(L, -0.9);
                const double x = min_speed_limit(std::round(other_speed) - 5.0, SpeedTarget);
                N = x;
                if ((road ? M : 2.0 * M) >= o) {
                    SpeedTarget = x;
                }
            }
            ControlInterval = v == 0.0 ? 2.0 : 0.1;
        } else if ((order & order_code::connect) != 0) {
            SpeedTarget = min_speed_limit(SpeedTarget, o > 100.0 ? 20.0 : 4.0);
        }
    }
    if (OrderedSpeed >= 0.0) {
        SpeedTarget = min_speed_limit(SpeedTarget, OrderedSpeed);
    }
    if (ManoeuvreSpeedLimit >= 0.0) {
        SpeedTarget = min_speed_limit(SpeedTarget, ManoeuvreSpeedLimit);
    }
    // A negative StopTimer means that the stop is still running, so the consist is held.
    if (StopTimer < 0.0) {
        SpeedTarget = 0.0;
    }
    if ((order & order_code::obey_train) != 0 && Timetable->DepartureMargin() < 5.0 && Timetable->RouteSpeed > 0.0) {
        SpeedTarget = min_speed_limit(SpeedTarget, Timetable->RouteSpeed);
    }
    // After a stop the consist stays put while the next signal shows 0. The signed speed lets this
    // hold for a consist rolling backwards too.
    if ((order & (order_code::shunt | order_code::obey_train)) != 0 && (DriveFlags & drive_flags::stopped) != 0 &&
        vs < 0.01 && NextSignalSpeed == 0.0) {
        SpeedTarget = 0.0;
    }
    if (order == order_code::wait_for_orders) {
        SpeedTarget = 0.0;
    }

    // 5. The radio message of a departure.
    if ((order & order_code::obey_train) != 0 && (DriveFlags & drive_flags::radio_message_pending) != 0 &&
        SpeedTarget > 0.0) {
        // Cleared before the sound is looked up, so a departure asks for the message once even
        // when nothing can be played.
        DriveFlags &= ~drive_flags::radio_message_pending;
        if (!RadioSound.has_no_sounds() && Vehicle != nullptr && Vehicle->Physics) {
            RadioSound.stop_playing(true);
            RadioSound.owner = Vehicle;
            const TVehiclePhysics &own = *Vehicle->Physics;
            if (RadioMessageChannel != 0) {
                // Places the sound towards the active cab, 0.4 of the vehicle's length from its
                // middle.
                const double sign = occupied.ActivatedCab < 0 ? -1.0 : 1.0;
                RadioSound.set_offset(0.0f, 2.0f, static_cast<float>(sign * 0.4 * own.L));
            } else {
                // Outside the vehicle and behind it by a fifth of the consist, but at least 20 m:
                // 200 m of consist gives 40 m, 50 m gives 20 m.
                RadioSound.set_offset(static_cast<float>(-0.75 * own.W), 1.7f,
                                      static_cast<float>(std::min(-0.2 * ConsistLength, -20.0)));
            }
            RadioSound.start(2);
        }
    }

    // 6. The consist's acceleration along the travel direction.
    if (v < 0.01) {
        // At standstill the grade stands in for the motion, as the acceleration the slope alone
        // would give.
        ConsistAcceleration = ConsistGrade;
    } else {
        double sum = 0.0;
        walk_consist(FrontVehicle, [&](TDynamicObject &vehicle) {
            if (vehicle.Physics) {
                // Together with the factor TravelDirection below, for a direction of 1 or -1, this
                // adds vehicles of Orientation 1 with their own sign and the others with the
                // opposite one. The sum over mass is the consist's mean acceleration.
                const double s = 2 * vehicle.Orientation - 1 == TravelDirection ? 1.0 : -1.0;
                sum += vehicle.Physics->TotalMass * vehicle.Physics->Acceleration * s;
            }
        });
        ConsistAcceleration = ConsistMass > 0.0 ? sum * TravelDirection / ConsistMass : 0.0;
    }

    // 7. Acceleration by the next speed change.
    if (N >= 0.0 && scan_range >= D && vs >= N) {
        // Entered only when the change lies within the scan range and the consist is not slower
        // than the next speed.
        if (vs > 0.0 && D > S) {
            if (D < M && N == 0.0) {
                if (train) {
                    if ((order & (order_code::connect | order_code::shunt)) != 0 && FrontVehicle != nullptr &&
                        FrontVehicle->ScanDistance < 50.0) {
                        // Coupling or shunting within 50 m of the vehicle ahead goes on at a
                        // creep, since stopping here would leave the gap open.
                        SpeedTarget = min_speed_limit(5.0, SpeedTarget);
                    } else {
                        // Final approach to a stop: the braking needed to stand half of S short,
                        // or BrakingDeceleration if that is lower. With 20 km/h, D = 60 m and S =
                        // 20 m the law gives -400 / (50.1 * 25.92), about -0.31.
                        SpeedTarget = 0.0;
                        // D > S >= 0 keeps the divisor above 0.05 m.
                        A = std::min(-vs * vs / ((D + 0.1 - 0.5 * S) * kmh2_per_m_to_ms2), BrakingDeceleration);
                    }
                } else if (road) {
                    SpeedTarget = min_speed_limit(SpeedTarget, 5.0);
                }
            } else if (D >= M) {
                // Full acceleration stays allowed until the braking point is reached; at or below
                // the crawl speed no braking is planned yet.
                A = L;
                const double crawl = min_speed_limit(D > 10.0 ? 10.0 : 5.0, SpeedTarget);
                if (vs > crawl) {
                    const double b = BrakingDistanceMultiplier(static_cast<float>(N)) * BrakingDistance;
                    // Rail vehicles keep a reserve of at least 100 m, or 25 m when coupling. For a
                    // stop with b = 300 m and M = 50 m, braking begins at 650 m.
                    const double r = road ? b : std::max(b, (order & order_code::connect) != 0 ? 25.0 : 100.0);
                    if (b + std::max(r, M) >= D - M) {
                        // Brings the end of braking forward by k metres. For N = 40 the multiplier
                        // is about 1.83 and k about 73 m, so from 80 km/h at 300 m A is about
                        // -0.82. The inner minimum keeps the divisor's distance at no less than
                        // half of D.
                        const double k = BrakingDistanceMultiplier(static_cast<float>(N)) * N;
                        A = std::min(L, (N * N - vs * vs) / (std::max(D - k, std::min(D, k)) * kmh2_per_m_to_ms2 + 0.1));
                    }
                }
            }
            A = std::min(L, A);
        } else if (vs > 0.0) {
            // The change is reached: stop, or coast and accelerate again once the speed is within
            // tolerance. If it is still too high, the table's braking value remains.
            if (N == 0.0) {
                SpeedTarget = 0.0;
            } else if (vs <= N + SpeedToleranceAbove) {
                A = std::max(L, 0.0);
            }
            ControlInterval = 0.1;
        } else if (N > 0.0) {
            A = L;
        } else if (D > (road ? S : M)) {
            // The consist stands and the next change is a stop, so it moves up only if more than
            // M, or S on the road, is left.
            if (L > 0.0) {
                A = L;
            } else {
                SpeedTarget = 0.0;
            }
        } else {
            SpeedTarget = 0.0;
        }
    } else if (SpeedTarget == 0.0) {
        A = -0.01;
    } else {
        A = L;
    }

    // 8. Over-speed and gradient corrections.
    if (train) {
        // Braking by the degree of over-speed: firm for a stop, gentle above the tolerance, none
        // inside it.
        if (vs > SpeedTarget) {
            double b = -0.85;
            if (SpeedTarget != 0.0) {
                b = vs > SpeedTarget + SpeedToleranceAbove ? -0.25 : std::max(L, 0.0);
            }
            A = std::min(A, b);
        }
        if (ConsistGrade > 0.025) {
            // Looks ahead downhill by adding a share of the present acceleration to the speed: at
            // 50 km/h, 0.1 m/s² and BrakeDecelAtSpeed 0.4 it expects 51.8 km/h. Braking can thus
            // begin before the target is exceeded.
            const double p = (1.0 - BrakeDecelAtSpeed) * 30.0 * ConsistAcceleration + vs;
            if (SpeedTarget < p) {
                if (SpeedTarget != 0.0) {
                    A = std::min(A, -0.25);
                    // Goods trains with stronger brakes ask for up to 0.15 more.
                    if (GoodsBrakeMode && BrakeDecelAtSpeed > 0.2) {
                        A -= std::clamp(BrakeDecelAtSpeed - 0.2, 0.0, 0.15);
                    }
                } else {
                    A = std::min(A, -0.85);
                }
            } else if (SpeedToleranceBelow > 0.0) {
                // Fades from -0.06 at the target to L at the lower edge of the tolerance. With a
                // tolerance of 5, 2 km/h to spare and L = 0.5, t is 0.4 and the bound 0.164.
                const double t = std::clamp(SpeedTarget - p, 0.0, SpeedToleranceBelow) / SpeedToleranceBelow;
                A = std::min(A, -0.06 * (1.0 - t) + L * t);
            }
        }
        if (vs > 0.1) {
            // Makes up for the slope and adds up to 0.75 of braking for over-speed: grade 0.03 and
            // 2 km/h too much lower A by 0.33.
            A = A - ConsistGrade - 0.15 * std::clamp(vs - SpeedTarget, 0.0, 5.0);
        }
    } else if (vs > SpeedTarget) {
        if (SpeedTarget == 0.0) {
            A = std::min(A, -0.9);
        } else if (vs > SpeedTarget + SpeedToleranceAbove) {
            A = std::min(A, -0.5 * BrakeDecelAtSpeed);
        } else {
            A = std::min(A, std::max(L, 0.0));
        }
    }

    // 9. Limits of the category.
    A = std::min(A, L);
    const double cap = TractionPhysics != nullptr && TractionPhysics->Category == 2 ? 2.0 : 0.9;
    // Road traction may ask for up to 2 m/s² either way, others for 0.9. This also bounds the
    // braking laws above, whose values climb as the distance shrinks.
    A = std::clamp(A, -cap, cap);
    if (!AIControlled) {
        return false;
    }
    actuate(rail);
    return true;
}

// Traction is handled on TractionPhysics, which may be null, and brakes on OccupiedPhysics, which
// must be set. Faults are dealt with first, then the target is smoothed, and last come release,
// traction and brakes. AccelerationTarget itself is changed on the way.
void TAutoDriver::actuate(bool rail) {
    TVehiclePhysics &occupied = *OccupiedPhysics;
    const double v = occupied.SpeedKmh;
    const double vs = signed_speed();
    const unsigned order = current_order();
    double &A = AccelerationTarget;
    const double D = DistanceToNextSpeed;
    const double N = NextSpeed;
    const double S = StopDistanceMin;
    const double M = StopDistanceMax;
    const bool road = occupied.Category == 2;
    const auto cut_traction = [this] {
        // The bound of 100 ends the loop even if ReduceTraction keeps reporting success.
        for (int i = 0; i < 100 && ReduceTraction(false); ++i) {
        }
    };

    if (TractionPhysics != nullptr) {
        TVehiclePhysics &traction = *TractionPhysics;
        // 10.1 Wheel slip.
        if (traction.WheelSlip) {
            // Takes back the secondary controller first; the main one follows only if that had no
            // step to give.
            if (!(traction.SecondControllerStep > 0 && traction.SecondControllerDown(traction.SecondControllerStep))) {
                traction.MainControllerDown(1);
            }
            ReleaseBrakeStep();
            traction.AntiSlipBrakeRequest();
            ++FaultCount;
        }
        if (FaultCount > 8) {
            SetDriveParameters();
        }
        // 10.2 Emergency brake.
        if (occupied.EmergencyBrake && v > 0.0) {
            // An emergency stop in motion only needs the power off; returning here keeps the later
            // steps from releasing the brakes.
            cut_traction();
            return;
        }
        // 10.3 The main switch fell out.
        if (!traction.MainSwitchClosed) {
            PrepareEngine();
        }
        // 10.4 Overload relay.
        if ((traction.EngineType == engine_kind::ElectricSeriesMotor ||
             traction.EngineType == engine_kind::DieselElectric ||
             (traction.VehicleTypeBits & train_type::ezt) != 0) &&
            (traction.OverloadRelayTripped() || RelayResetWanted)) {
            RelayResetWanted = false;
            // The load is taken off by stepping both controllers down before the main switch and
            // the relay are reset.
            traction.SecondControllerDown(2);
            traction.MainControllerDown(2);
            traction.SetMainSwitch(true, 2);
            if (traction.ResetOverloadRelay() && ++FaultCount > 8) {
                SetDriveParameters();
            }
        }
        // 10.5 Room to brake before accelerating.
        if (traction.Category == 1) {
            if (SpeedTarget > vs) {
                // If the brakes can give more than the corrected demand, braking is put off. With
                // b = 0.6, both factors 1 and A = -0.4, A becomes -0.06, which on level track is
                // too weak to trigger a brake step below.
                const double b = MaxCylinderPressure > 0.4 || N > vs - 40.0 ? 0.8 * BrakeDecelAtSpeed
                                                                            : -BrakingDeceleration;
                if (b / BrakingDistanceMultiplier(static_cast<float>(N)) > -(AccelerationCorrection() * A)) {
                    A = std::max(A, -0.06);
                }
            } else {
                ControlInterval = 0.25;
            }
        }
    }

    // 10.6 The FV4a handle.
    if (occupied.BrakeSystem == brake_pneumatic && occupied.BrakeHandle == handle_FV4a) {
        if (occupied.BrakeStep == -2) {
            occupied.SetTrainBrakePosition(0.0);
        }
        if (occupied.PipePressure < 3.0 && A > -0.03) {
            occupied.SetBrakeReleaser(1);
        }
        if (occupied.BrakeStep == 0 && ConsistAcceleration < 0.03 && A > -0.03 && SpeedTarget - v > 2.0) {
            // Brakes that still drag although the handle is at step 0 are freed by a charging
            // push. The timer value of -120 blocks a further push until it is back at 0.
            if (occupied.HandlePipePressure < 4.95 && MaxCylinderPressure > 0.35 && BrakeReleaseTimer >= 0.0 &&
                ((DriveFlags & drive_flags::release_push_allowed) != 0 || GoodsBrakeMode)) {
                set_handle(occupied, 2);
                BrakeReleaseTimer = -120.0;
            } else if (ReleaserWanted) {
                ReleaserWanted = false;
                occupied.SetBrakeReleaser(1);
            }
        }
        // Ends the push once the pipe is charged enough, earlier when the cylinders are almost
        // empty.
        if (occupied.BrakeStep < 0 && occupied.HandlePipePressure > (MaxCylinderPressure < 0.25 ? 5.1 : 5.2)) {
            set_handle(occupied, 3);
        }
    }

    // 10.7-10.8 Start firmly, then smooth.
    if (vs < 10.0 && A > 0.1) {
        // Needed because the smoothing below passes on a fifth of a new demand: starting from 0,
        // 0.9 yields 0.18 in the first pass and 0.324 in the second.
        A = std::max(A, 0.9);
    }
    // Demands of -0.05 and below bypass the smoothing, so braking acts at once.
    if (A > -0.05) {
        A = 0.2 * A + 0.8 * SmoothedAccelerationTarget;
        SmoothedAccelerationTarget = A;
    }

    // 10.9 Releasing.
    if (SpeedTarget == 0.0 && A >= -0.01) {
        // A value just below zero skips the release branch, so the brakes that hold a stop stay
        // on.
        A = -0.01;
    } else if (A >= 0.0) {
        if ((DriveFlags & drive_flags::reversing_after_uncoupling) != 0) {
            occupied.SetBrakeReleaser(1);
        } else if (order != order_code::disconnect && (ConsistGrade * ConsistGrade < 0.001 || A > 0.0)) {
            // With A at exactly 0 on a grade beyond about 0.032 the brakes are kept, since
            // releasing would let the consist roll.
            for (int i = 0; i < 100 && ReleaseBrakeStep(); ++i) {
            }
        }
        if (occupied.BrakeCylinderPressure > 0.4 && occupied.Brake && occupied.Brake->ReservoirPressure() > 4.9) {
            occupied.SetBrakeReleaser(1);
        } else if (occupied.PipePressure >= 3.0) {
            occupied.SetBrakeReleaser(0);
        }
    }

    // 10.10 Traction up.
    const int position_before = TractionPhysics != nullptr ? TractionPhysics->MainControllerStep : 0;
    if (A - ConsistAcceleration > 0.01) {
        // Power returns only below the tolerance band: target 60 with tolerance 5 means under 55
        // km/h. A target of 1 is exempt, as the subtraction could push it below zero and prevent a
        // start.
        const double w = SpeedTarget == 1.0 ? SpeedTarget : SpeedTarget - SpeedToleranceBelow;
        if (w > vs && (D > (road ? S : M) || N > vs + 1.0)) {
            IncreaseTraction();
        }
    }
    // The line contactors close in the physics step after the controller has
    // left 0; until then the regulation would take it straight back.
    const bool just_started =
        TractionPhysics != nullptr && position_before == 0 && TractionPhysics->MainControllerStep > 0;
    const auto regulate = [&] {
        if (!just_started) {
            RegulateTraction();
        }
    };
    // 10.11 Traction down.
    if ((DriveFlags & drive_flags::reversing_after_uncoupling) == 0) {
        // Real braking takes all traction off in this pass; a slight excess takes back one step.
        // On a climb that step waits until A is negative, so that power is not lost too early.
        if (A < -0.05) {
            for (int i = 0; i < 100 && ReduceTraction(false); ++i) {
            }
        } else if (vs > SpeedTarget || A < (ConsistGrade < -0.01 ? 0.0 : ConsistAcceleration)) {
            ReduceTraction(false);
        }
    }

    // 10.12-10.13 Brakes.
    const int position = occupied.BrakeStep;
    // An ezt has its own braking rules and leaves here, so the step timer below does not apply to
    // it.
    if ((occupied.VehicleTypeBits & train_type::ezt) != 0) {
        double r = BrakingDeceleration;
        if (ConsistGrade >= 0.025) {
            // Downhill the threshold is raised to -0.2, so braking sets in at a weaker demand.
            r = std::max(r, -0.2);
        }
        if (A <= r && (A < ConsistAcceleration || position < 0)) {
            ApplyBrakeStep();
        } else if (order == order_code::disconnect) {
        } else if (ConsistAcceleration < A - 0.05) {
            // The consist slows over 0.05 harder than wanted, so a step is released.
            if (position >= 0) {
                ReleaseBrakeStep();
            }
        } else if (std::isfinite(handle_position(occupied, 8))) {
            if (std::abs(handle_position(occupied, 8) - handle_position(occupied, 9)) < 0.1) {
                occupied.SetEPBrake(0);
            } else {
                set_handle(occupied, 9);
            }
        }
        regulate();
        return;
    }
    const double g = ConsistGrade;
    if ((g < -0.05 && vs < -0.1) || (A < g - 0.1 && ConsistAcceleration > BrakeStepDecelAtSpeed + A)) {
        // A further step waits until the last one has taken effect, except for a strong demand or
        // a first application. Rolling backwards on a climb also leads here.
        if (BrakeWaitTimer < 0.0 || A < g - 0.5 || position < 1) {
            if (ApplyBrakeStep()) {
                // Roughly a quarter of the application time: a delay of 3 gives 1.5, a delay of 20
                // gives 5.75.
                const double p = brake_delay(occupied, false);
                BrakeWaitTimer = ((p - 3.0) * 0.5 + 3.0) * 0.5;
            }
        }
    }
    // The band between applying and releasing prevents hunting: with A = -0.5 and 0.1 per step, a
    // step is added above -0.4 and released below -0.551.
    if (A < g - 0.05 && ConsistAcceleration < A - 0.51 * BrakeStepDecelAtSpeed) {
        if (order != order_code::disconnect) {
            ReleaseBrakeStep();
        }
        BrakeWaitTimer = brake_delay(occupied, true) / 3.0 * 0.5;
    }
    // Holds a road vehicle that is still rolling at its stopping place with the local brake off.
    if (!rail && road && SpeedTarget == 0.0 && v > 0.0 && D <= S && occupied.LocalBrakeLevel < 0.01) {
        ApplyBrakeStep();
    }
    regulate();
}

// Speed along TravelDirection: negative when rolling against it, 0 without an occupied vehicle.
double TAutoDriver::signed_speed() const {
    if (OccupiedPhysics == nullptr) {
        return 0.0;
    }
    const double v = OccupiedPhysics->SpeedKmh;
    return OccupiedPhysics->Velocity * TravelDirection < 0.0 ? -v : v;
}
