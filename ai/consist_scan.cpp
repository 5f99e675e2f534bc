/*
 * Works out which vehicles the driver steers and sets up their direction, lights, brakes, reverser
 * and cab. ScanConsist is the centre: it walks the vehicles from the front one, sums up length,
 * mass and speed limit, and settles which driver has the consist. For an AI driver with a train
 * order it goes on to SetUpBrakes, which needs those sums. Preparing the consist, changing
 * direction and switching AI control on each end in a new scan, since the direction or the vehicle
 * may have changed; the last two also drop the scan table of the route.
 */
#include "ai/auto_driver.h"

#include "ai/consist_walk.h"
#include "ai/timetable.h"
#include "physics/brakes/driver_handle.h"
#include "physics/vehicle_physics.h"
#include "vehicle/dynamic_object.h"

#include <algorithm>
#include <cmath>

namespace {

// Brake delay mode bits.
constexpr int delay_g = 1;
constexpr int delay_p = 2;
constexpr int delay_r = 4;

// Default end lights of a train: head lamps in front, the end signal behind.
constexpr int train_front_lights = 21;
constexpr int train_rear_lights = 98;
constexpr int shunting_lights = 16;

// Tests one bit, so other couplings made on the same side do not matter. The side is 0 or 1.
bool has_control_coupling(const TVehiclePhysics &physics, int side) {
    return (physics.Couplers[side].CouplingBits & coupling::control) != 0;
}

} // namespace

void TAutoDriver::DirectionFromCab() {
    if (OccupiedPhysics == nullptr) {
        return;
    }
    // Cab -1 with the reverser at 1 gives -1, and with the reverser at -1 gives 1. In neutral the
    // product is 0, and the active cab alone decides.
    const int traction = OccupiedPhysics->ActivatedCab * OccupiedPhysics->ReverserPosition;
    TravelDirection = traction != 0 ? traction : OccupiedPhysics->ActivatedCab;
}

bool TAutoDriver::ScanConsist(int hint) {
    VehicleCount = 0;
    DirectionFromCab();
    // Direction 0 is treated like 1: the walk starts at end 0.
    int end = TravelDirection < 0 ? 1 : 0;
    FrontVehicle = Vehicle != nullptr ? Vehicle->FindLastVehicle(end, coupling::mechanical) : nullptr;
    const std::uint32_t remembered = DriveFlags;
    // Set in advance; a single vehicle whose valve family is neither 5 nor 7 clears it during the
    // walk.
    DriveFlags |= drive_flags::release_push_allowed;
    ConsistLength = 0.0;
    ConsistMass = 0.0;
    ConsistSpeedLimit = -1.0;
    if (FrontVehicle == nullptr) {
        DriveFlags = remembered | drive_flags::release_push_allowed | drive_flags::drives_consist;
    } else {
        bool claim = true;
        int walk_end = 1 - end;
        int steps = 0;
        // The step count ends the walk even if the couplings should lead back to a vehicle already
        // visited.
        for (TDynamicObject *v = FrontVehicle; v != nullptr && steps < 300; v = v->StepToNeighbour(walk_end), ++steps) {
            TAutoDriver *other = v->Driver.get();
            if (other != nullptr && other != this && (other->DriveFlags & drive_flags::drives_consist) != 0) {
                // When two drivers hold the consist flag, this one prevails only if it has the
                // flag itself, its cab is active, its reverser is out of neutral and its brake
                // handle is at -1 or above. Otherwise it gives up its claim for the whole scan.
                const bool own_cab_active = OccupiedPhysics != nullptr &&
                                            OccupiedPhysics->ActivatedCab * OccupiedPhysics->ReverserPosition != 0 &&
                                            OccupiedPhysics->BrakeStep >= -1;
                if ((DriveFlags & drive_flags::drives_consist) != 0 && own_cab_active) {
                    other->DriveFlags &= ~drive_flags::drives_consist;
                } else {
                    claim = false;
                }
            }
            ++VehicleCount;
            // Overwritten at each step, so the last vehicle reached remains as the rear one.
            RearVehicle = v;
            if (v->Physics) {
                const TVehiclePhysics &physics = *v->Physics;
                ConsistLength += physics.L;
                ConsistMass += physics.TotalMass;
                ConsistSpeedLimit = min_speed_limit(ConsistSpeedLimit, physics.Vmax);
                if (physics.BrakeValveFamily != 5 && physics.BrakeValveFamily != 7) {
                    DriveFlags &= ~drive_flags::release_push_allowed;
                }
            }
        }
        if (claim) {
            DriveFlags |= drive_flags::drives_consist;
        } else {
            DriveFlags &= ~drive_flags::drives_consist;
        }
    }
    BindPhysics();
    // A driver without the consist still gets the new totals and end vehicles, but must not touch
    // the lights, orientation or orders that belong to the other driver.
    if ((DriveFlags & drive_flags::drives_consist) == 0) {
        return true;
    }

    // Vehicles with a current collector get the bits 1, 2, 4 and so on in walking order; the
    // others do not use up a bit.
    std::uint32_t overhead_bit = 1;
    // Starts as +1 for a walk from end 0 and as -1 from end 1. Each vehicle's result is handed to
    // the next one, so the order of the walk matters.
    int feed = 1 - end;
    walk_consist(FrontVehicle, [&](TDynamicObject &v) {
        if (v.Destination == "none") {
            v.AssignDestination(Timetable->RelationTo, Timetable->Name);
        }
        // Lamps are cleared on all vehicles first, because the code below sets only the two ends;
        // lamps lit before a coupling would otherwise stay on inside the consist.
        if (AIControlled) {
            v.SetLightStates(0, 0);
        }
        if (v.Physics && v.Physics->EnginePower.SourceType == power_supply_kind::CurrentCollector) {
            v.OverheadBit = static_cast<int>(overhead_bit);
            overhead_bit <<= 1;
        }
        feed = v.SetOrientation(feed > 0 ? 1 : -1);
        v.ControllingDriver = this;
    });

    const unsigned order = current_order();
    if (AIControlled) {
        const bool forward = OccupiedPhysics != nullptr && OccupiedPhysics->ReverserPosition > 0;
        // Train orders are tested first, so a code that also has a shunting bit gets the train
        // lights. SetUpBrakes runs in this branch only, after the totals are complete.
        if ((order & order_code::obey_train) != 0) {
            SetEndLights(FrontLightsWanted == -1 ? train_front_lights : FrontLightsWanted,
                         RearLightsWanted == -1 ? train_rear_lights : RearLightsWanted);
            SetUpBrakes();
        } else if ((order & (order_code::connect | order_code::shunt)) != 0) {
            // Pattern for the end that does not get the shunting lamps: 1 if the rear vehicle has
            // an active cab, else 0.
            const int x = RearVehicle != nullptr && RearVehicle->Physics && RearVehicle->Physics->ActivatedCab != 0 ? 1 : 0;
            if (forward) {
                SetEndLights(shunting_lights, x);
            } else {
                SetEndLights(x, shunting_lights);
            }
        } else if ((order & order_code::disconnect) != 0) {
            if (forward) {
                SetEndLights(shunting_lights, 0);
            } else {
                SetEndLights(0, shunting_lights);
            }
        }
    } else if (hint == 4 || hint == 8 || hint == 16) {
        // The user carries out the manoeuvre, so the order table is only moved past what was done.
        // The count keeps a table full of direction changes from looping forever.
        const auto skip_direction_changes = [this] {
            for (int i = 0; i < order_slots && (current_order() & order_code::change_direction) != 0; ++i) {
                JumpToNextOrder();
            }
        };
        // Does nothing unless the current order has the given bit; then it also skips one
        // direction change that follows.
        const auto advance_past = [this](unsigned code) {
            if ((current_order() & code) == 0) {
                return;
            }
            JumpToNextOrder();
            if ((current_order() & order_code::change_direction) != 0) {
                JumpToNextOrder();
            }
        };
        // Runs for all three hints; for hint 4 it is the whole effect.
        skip_direction_changes();
        if (hint == 8 && (current_order() & order_code::connect) != 0) {
            DriveFlags &= ~drive_flags::coupling_approach;
            CouplingWanted = 0;
            advance_past(order_code::connect);
        } else if (hint == 16) {
            advance_past(order_code::disconnect);
        }
    }

    const int type_bits = OccupiedPhysics != nullptr ? OccupiedPhysics->VehicleTypeBits : 0;
    if ((type_bits & (train_type::ezt | train_type::dmu)) != 0 || VehicleCount == 1) {
        DriveFlags |= drive_flags::reverses_without_uncoupling;
    } else {
        DriveFlags &= ~drive_flags::reverses_without_uncoupling;
    }
    return true;
}

void TAutoDriver::PrepareConsist() {
    if (OccupiedPhysics == nullptr) {
        return;
    }
    // The cab must be active before its sign is used for the reverser below.
    OccupiedPhysics->ActivateCab();
    // A moving consist dictates the direction. Cab -1 at a velocity of -10 gives a positive
    // product, so the reverser goes forward, and the scan below derives -1 again from cab and
    // reverser. A standing one keeps its reverser.
    if (OccupiedPhysics->SpeedKmh > 0.0) {
        const int sign = OccupiedPhysics->Velocity >= 0.0 ? 1 : -1;
        TravelDirection = sign;
        TravelDirectionWanted = sign;
        SetReverser(OccupiedPhysics->ActivatedCab * OccupiedPhysics->Velocity >= 0.0);
    }
    ScanConsist(0);
}

void TAutoDriver::SetUpBrakes() {
    if (OccupiedPhysics == nullptr || FrontVehicle == nullptr) {
        return;
    }
    const auto consist = [this](auto &&visit) {
        walk_consist(FrontVehicle, [&visit](TDynamicObject &v) {
            if (v.Physics) {
                visit(v, *v.Physics);
            }
        });
    };

    int r = 0;
    int g = 0;
    int n = 0;
    consist([&](TDynamicObject &, TVehiclePhysics &physics) {
        // Only unpowered vehicles decide the plan. One that offers both R and G counts as R.
        if (physics.PWR >= 1.0) {
            return;
        }
        if ((physics.BrakeDelays & delay_r) != 0) {
            ++r;
        } else if ((physics.BrakeDelays & delay_g) != 0) {
            ++g;
        } else {
            ++n;
        }
    });
    // Plans 20 and 18 are the rapid ones, with R where offered or P throughout; 2, 4 and 1 use G
    // more widely as the consist gets longer or heavier. With g = 2, r = 1, n = 4, 2 is below
    // min(5, 4) and 1 below 6, so the plan is 18. Four or more G vehicles never give a rapid plan.
    int plan = 0;
    if (r + g + n == 0) {
        plan = 20;
    } else if (g < std::min(n + r, 4)) {
        plan = g > 0 && r < n + g ? 18 : 20;
    } else if (ConsistLength < 300.0 && ConsistMass < 600000.0) {
        plan = 2;
    } else if (ConsistLength < 500.0 && ConsistMass < 1300000.0) {
        plan = 4;
    } else {
        plan = 1;
    }

    int unpowered_run = 0;
    consist([&](TDynamicObject &v, TVehiclePhysics &physics) {
        const bool powered = physics.PWR > 1.0;
        // Counted before the user's own vehicle is skipped, so that vehicle still takes its place
        // in the run.
        unpowered_run = powered ? 0 : unpowered_run + 1;
        if (&v == Vehicle && !AIControlled) {
            return;
        }
        const bool offers_g = (physics.BrakeDelays & delay_g) != 0;
        int mode = delay_p;
        switch (plan) {
        case 1:
            mode = offers_g ? delay_g : delay_p;
            break;
        case 2:
            mode = powered ? delay_g : delay_p;
            break;
        case 4:
            // The first five unpowered vehicles after a powered one get G; from the sixth on they
            // get P.
            mode = powered || unpowered_run < 6 ? delay_g : delay_p;
            break;
        case 20:
            mode = (physics.BrakeDelays & delay_r) != 0 ? delay_r : delay_p;
            break;
        default:
            break;
        }
        physics.SetBrakeDelay(mode);
    });

    BrakeDecelTable.fill(0.0);
    BrakeStepTable.fill(0.0);
    // Half the width of a speed band. At a Vmax of 120 it is 3, so the bands are taken at their
    // middles 3, 9, 15 up to 117 km/h.
    const double band = OccupiedPhysics->Vmax * 0.5 / 20.0;
    consist([&](TDynamicObject &, TVehiclePhysics &physics) {
        for (int k = 0; k < 20; ++k) {
            const double speed = (2 * k + 1) * band;
            // Both tables hold summed forces at first, at a quarter and at full brake ratio; they
            // become decelerations below.
            BrakeDecelTable[k] += physics.BrakeForceAtRatio(0.25, speed);
            BrakeStepTable[k] += physics.BrakeForceAtRatio(1.0, speed);
        }
    });
    // An empty or massless consist leaves the tables at zero.
    if (ConsistMass > 0.0) {
        for (int k = 0; k < 20; ++k) {
            // Both sums are copied before either table is overwritten. With 400000 kg, 60000 N at
            // a quarter and 300000 N in full, the step is 240000 / 4800000 = 0.05 m/s². The
            // deceleration is 0.15 plus a thousandth of the band speed, thus 0.267 at 117 km/h.
            const double quarter = BrakeDecelTable[k];
            const double full = BrakeStepTable[k];
            BrakeStepTable[k] = (full - quarter) / (ConsistMass * 12.0);
            BrakeDecelTable[k] = (2 * k + 1) * band * 0.001 + quarter / ConsistMass;
        }
    } else {
        BrakeDecelTable.fill(0.0);
        BrakeStepTable.fill(0.0);
    }

    // Read after the modes were set above. For the user's driver this is the mode the user chose,
    // as the own vehicle was left out.
    GoodsBrakeMode = OccupiedPhysics->Category == 1 && (OccupiedPhysics->BrakeDelayMode & delay_g) != 0;
    GoodsBrakeStrong = GoodsBrakeMode && BrakeDecelTable[0] > 0.4;
    BrakeFirstStep = GoodsBrakeMode ? 1.25 : 1.0;
    BrakeNextStep = 0.25;

    // The limits use the highest speed band. With a = 0.3 and b = 0.05, ezt gives -0.7 and dmu is
    // held at -0.45. Other vehicles get -0.5 on a rapid plan and -0.35 on the rest.
    const double a = BrakeDecelTable[19];
    const double b = BrakeStepTable[19];
    const bool rapid_plan = plan >= 18;
    double limit = 0.0;
    double response = 1.0;
    if ((OccupiedPhysics->VehicleTypeBits & train_type::ezt) != 0) {
        limit = std::max(-a - 8.0 * b, -0.75);
        response = 0.25;
    } else if ((OccupiedPhysics->VehicleTypeBits & train_type::dmu) != 0) {
        limit = std::max(-a - 8.0 * b, -0.45);
        response = 0.25;
    } else {
        limit = rapid_plan ? -a - 4.0 * b : -a - b;
        // Grows with length: 200 m gives 1.8 on a rapid plan and 2.0 otherwise.
        response = 1.0 + ConsistLength * (rapid_plan ? 0.004 : 0.005);
    }
    BrakingDecelerationBase = limit;
    BrakingDeceleration = limit;
    BrakingResponseFactor = response;
}

void TAutoDriver::SetEndLights(int front_pattern, int rear_pattern) {
    // In a consist of one vehicle both calls reach the same object, so each passes -1 for the end
    // it does not set.
    if (FrontVehicle != nullptr) {
        FrontVehicle->SetLightStates(front_pattern, -1);
    }
    if (RearVehicle != nullptr) {
        RearVehicle->SetLightStates(-1, rear_pattern);
    }
}

void TAutoDriver::SetReverser(bool forward) {
    if (OccupiedPhysics == nullptr || TractionPhysics == nullptr) {
        return;
    }
    // Traction comes off before the reverser is moved.
    traction_to_zero();
    TVehiclePhysics &occupied = *OccupiedPhysics;
    // Several steps may be needed to pass through neutral; the loop ends once the wanted side is
    // reached or a step is refused.
    for (int i = 0; i < 4; ++i) {
        if (forward ? occupied.ReverserPosition > 0 : occupied.ReverserPosition < 0) {
            break;
        }
        if (!(forward ? occupied.StepReverserForward() : occupied.StepReverserBackward())) {
            break;
        }
    }
    // The controller position is checked against the table size before it is used as an index.
    if ((occupied.VehicleTypeBits & train_type::sn61) != 0 && occupied.MainControllerStep >= 0 &&
        occupied.MainControllerStep < static_cast<int>(occupied.RListTable.size()) &&
        occupied.RListTable[occupied.MainControllerStep].SeriesCount == 0) {
        occupied.MainControllerUp(1);
    }
}

void TAutoDriver::ChangeDirection() {
    TravelDirection = TravelDirectionWanted;
    if (TravelDirection == 0 || OccupiedPhysics == nullptr || Vehicle == nullptr) {
        return;
    }
    TDynamicObject *const remembered = Vehicle;
    // Kept because the local brake may be released below; it is applied again in the cab finally
    // occupied.
    const double local_brake = OccupiedPhysics->LocalBrakeLevel;

    traction_to_zero();
    for (int i = 0; i < 4 && OccupiedPhysics->ReverserPosition != 0; ++i) {
        const bool moved = OccupiedPhysics->ReverserPosition < 0 ? OccupiedPhysics->StepReverserForward()
                                                                 : OccupiedPhysics->StepReverserBackward();
        if (!moved) {
            break;
        }
    }

    const auto side_of = [](int direction) { return direction > 0 ? 0 : 1; };
    // A control coupling on the side of the new direction means that the driver will move to
    // another vehicle, so this one is left with its main switch off and its brake controls
    // released.
    if (has_control_coupling(*OccupiedPhysics, side_of(TravelDirection))) {
        if (TractionPhysics != nullptr) {
            TractionPhysics->SetMainSwitch(false, 2);
        }
        OccupiedPhysics->DecreaseLocalBrake(10.0f);
        if (OccupiedPhysics->TrainHandle) {
            const double release = OccupiedPhysics->TrainHandle->PositionValue(4);
            if (std::isfinite(release)) {
                OccupiedPhysics->SetTrainBrakePosition(release);
            }
        }
    }
    // The cab is noted and deactivated before the walk, while OccupiedPhysics still belongs to the
    // vehicle being left.
    OccupiedPhysics->OccupiedCab = OccupiedPhysics->ActivatedCab;
    OccupiedPhysics->DeactivateCab();

    // Moves on while the vehicle has a control coupling ahead, which ends at the last controllable
    // vehicle in that direction. The guard bounds the walk.
    for (int guard = 0; guard < 300 && Vehicle->Physics && has_control_coupling(*Vehicle->Physics, side_of(TravelDirection));
         ++guard) {
        // Orientation 1 with direction 1 gives 1 and leads to the previous vehicle; orientation 0
        // with direction 1 gives -1 and leads to the next.
        const bool towards_next = (2 * Vehicle->Orientation - 1) * TravelDirection < 0;
        TDynamicObject *const neighbour = towards_next ? Vehicle->NextVehicle() : Vehicle->PrevVehicle();
        if (neighbour == nullptr || !neighbour->Physics) {
            break;
        }
        neighbour->Physics->SetPendingCommand("", 0.0, 0.0, coupling::control);
        // TravelDirection is relative to Vehicle, so its sign flips when the neighbour faces the
        // other way, though the movement along the track is the same.
        if (neighbour->Orientation != Vehicle->Orientation) {
            TravelDirection = -TravelDirection;
        }
        TDynamicObject *const left = Vehicle;
        left->Physics->ActivatedCab = 0;
        left->Physics->OccupiedCab = 0;
        if (left->Driver.get() == this) {
            // The neighbour's own driver, if any, moves into the vehicle left.
            TransferToVehicle(neighbour);
        } else {
            Vehicle = neighbour;
        }
    }
    // Assigning Vehicle directly does not update the physics pointers, and the code below uses
    // them.
    if (Vehicle != remembered) {
        BindPhysics();
    }

    if (TractionPhysics != nullptr && TractionPhysics->EngineType == engine_kind::DieselEngine &&
        TractionPhysics->ShuntModeOn != 0) {
        TractionPhysics->SetCurrentThresholdHigh((current_order() & order_code::shunt) != 0 ||
                                                 ConsistMass > 224000.0);
    }
    // The cab takes the sign of the direction and the reverser goes forward in it, so ScanConsist
    // gets the same direction from their product.
    OccupiedPhysics->OccupiedCab = TravelDirection;
    OccupiedPhysics->ActivateCab();
    SetReverser(true);
    if (local_brake > 0.0) {
        OccupiedPhysics->LocalBrakeLevel = local_brake;
    }
    ScanConsist(0);
    // The old rows were traced for the former direction.
    ScanTableClear();
}

void TAutoDriver::SetAIControl(bool on) {
    if (on == AIControlled) {
        return;
    }
    AIControlled = on;
    // Switching off only clears the flag; controls, orders and lights stay as they are for the
    // user.
    if (!on) {
        return;
    }
    TravelDirection = 0;
    if (current_order() != order_code::wait_for_orders) {
        PrepareEngine();
    } else if (OccupiedPhysics != nullptr) {
        // Without orders, the lamps lit at the active cab tell what the consist was doing. The
        // mask 0x15 covers bits 1, 4 and 16: a word of 21 contains bit 4 and gives a train order,
        // while 16 alone gives shunting.
        const int word = OccupiedPhysics->ActivatedCab < 0 ? OccupiedPhysics->LightBitsRear : OccupiedPhysics->LightBitsFront;
        if ((word & 0x15) != 0) {
            OrderNext(order_code::prepare_engine);
            OrderNext((word & 4) != 0 ? order_code::obey_train : order_code::shunt);
            // A consist already rolling may go on; a standing one is marked so that the driver
            // does not restart by itself.
            if (OccupiedPhysics->SpeedKmh >= 1.0) {
                DriveFlags &= ~drive_flags::stopped;
            } else {
                DriveFlags |= drive_flags::stopped;
            }
        }
    }
    ScanConsist(0);
    ScanTableClear();
}
