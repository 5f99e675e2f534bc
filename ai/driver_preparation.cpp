/*
 * Brings a vehicle into service, takes it out again and works the consist's doors. PrepareEngine
 * and ReleaseEngine are meant to be called repeatedly: each call does what the present state
 * allows and returns false until the work is complete. PrepareEngine relies on CoolingControl for
 * a warm diesel and on PrepareReverser for the direction, while ReleaseEngine undoes the
 * preparation and puts wait_for_orders in the order list. Much of the switching is done only when
 * AIControlled is set; otherwise the methods mostly check what the user has done.
 */
#include "ai/auto_driver.h"

#include "ai/consist_walk.h"
#include "foundation/utilities.h"
#include "physics/vehicle_physics.h"
#include "vehicle/dynamic_object.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int door_passenger = 0;
constexpr int door_driver = 1;
constexpr int door_automatic = 2;
// Turns of a control loop that cannot need more; guards against a control that
// reports movement for ever.
constexpr int control_turns = 100;

bool diesel(const TVehiclePhysics &physics) {
    return physics.EngineType == engine_kind::DieselEngine || physics.EngineType == engine_kind::DieselElectric;
}

bool collector_supplied(const TVehiclePhysics &physics) {
    return physics.EnginePower.SourceType == power_supply_kind::CurrentCollector;
}

// A whole number drawn from [0, limit).
double random_whole(double limit) { return std::floor(random_between(0.0, limit)); }

} // namespace

// Returns true, with EngineReady set, only when the reverser, warmth and air conditions all hold
// in the same call. Each earlier exit sets EngineReady to false, so a vehicle that was ready can
// lose that state.
bool TAutoDriver::PrepareEngine() {
    DriveFlags |= drive_flags::engine_prepared;
    ControlTimer = 0.0;
    ControlInterval = 2.0;
    if (OccupiedPhysics == nullptr || TractionPhysics == nullptr) {
        EngineReady = false;
        return false;
    }
    TVehiclePhysics &occupied = *OccupiedPhysics;
    TVehiclePhysics &traction = *TractionPhysics;

    // The user's own cab is left alone: only an AI driver works the heater.
    bool warm = true;
    if (AIControlled) {
        occupied.SetBattery(true);
        if (diesel(occupied)) {
            occupied.SetOilPump(true, 2);
            warm = CoolingControl();
            // The fuel pump waits for warmth, while the oil pump is asked for on each call
            // beforehand.
            if (warm) {
                occupied.SetFuelPump(true, 2);
            }
        }
        if (collector_supplied(occupied)) {
            occupied.SetFrontPantograph(true, 2);
            occupied.SetRearPantograph(true, 2);
            // Below 4.2 the small compressor runs. Above that it stops, except when its valve is
            // set and it has more pressure than the main reservoir: 5.0 against 2.0 keeps it
            // running, 5.0 against 6.0 stops it.
            if (traction.PantPressure < 4.2) {
                if ((traction.VehicleTypeBits & train_type::ezt) == 0) {
                    traction.PantCompressorValve = false;
                }
                traction.PantCompressorRunning = true;
            } else if (!(traction.PantCompressorValve && traction.PantPressure > traction.MainReservoirPressure)) {
                traction.PantCompressorRunning = false;
            }
        }
    }

    const bool pantograph_up = occupied.FrontPantographRaised || occupied.RearPantographRaised;
    const bool unpowered_unit = (occupied.VehicleTypeBits & train_type::ezt) != 0 && !collector_supplied(occupied);
    // Such a unit has no collector supply of its own, so preparation goes no further until one of
    // its pantographs is reported raised.
    if (unpowered_unit && !pantograph_up) {
        EngineReady = false;
        return false;
    }

    if (TravelDirection == 0) {
        if (occupied.SpeedKmh < 0.01) {
            TravelDirection = occupied.ActivatedCab;
            // With no active cab, the free end decides. If both ends are free the second test wins
            // and gives 1; if both are coupled the direction stays 0.
            if (TravelDirection == 0) {
                if (occupied.Couplers[1].CouplingBits == 0) {
                    TravelDirection = -1;
                }
                if (occupied.Couplers[0].CouplingBits == 0) {
                    TravelDirection = 1;
                }
            }
        } else {
            TravelDirection = occupied.Velocity >= 0.0 ? 1 : -1;
        }
    }

    bool reverser_set = false;
    if (AIControlled) {
        if (!traction.MainSwitchClosed) {
            traction_to_zero();
            // The index is checked against both ends of RListTable before it is used. The
            // controller moves up one step only if its present entry has no series group.
            if ((traction.VehicleTypeBits & train_type::sn61) != 0 && traction.MainControllerStep >= 0 &&
                traction.MainControllerStep < static_cast<int>(traction.RListTable.size()) &&
                traction.RListTable[traction.MainControllerStep].SeriesCount == 0) {
                traction.MainControllerUp(1);
            }
            const double voltage = std::max(std::abs(traction.RunningSupply.Voltage), traction.CouplerSupplyVoltage());
            // An engine already starting is not asked again: that would restart its switch timer.
            if (!traction.EngineStartRequest &&
                (!collector_supplied(traction) || voltage > traction.EnginePower.CollectorParameters.MinV)) {
                traction.SetMainSwitch(true, 2);
            }
            // Returns even after a successful request, so the converter, compressor and blowers
            // are switched on by a later call that finds the main switch closed.
            EngineReady = false;
            return false;
        }
        // PrepareReverser returns the exact literal -1.0 when the reverser agrees with the wanted
        // direction, so comparing doubles for equality works here.
        reverser_set = PrepareReverser(TravelDirection) == -1.0;
        traction.SetConverter(true, 2);
        traction.SetCompressor(true, 2);
        for (int side = 0; side < 2; ++side) {
            traction.SetMotorBlowersOffSwitch(false, side, 2);
            traction.SetMotorBlowers(true, side, 2);
        }
    } else {
        reverser_set = traction.MainSwitchClosed;
    }

    // A vehicle without a working compressor speed is not held back for air. With one, a reservoir
    // at exactly 4.5 is still too low.
    const bool air = traction.MainReservoirPressure > 4.5 || !(traction.CompressorSpeed > 0.0);
    if (reverser_set && occupied.ReverserPosition != 0 && warm && air) {
        // Takes back the StopReason that ReleaseEngine sets; other reasons are left in place.
        if (StopReason == 1) {
            StopReason = 0;
        }
        ReleasedMark = 0;
        EngineReady = true;
        return true;
    }
    EngineReady = false;
    return false;
}

// The result is ManoeuvreSpeedLimit, with -1.0 meaning that nothing is left to wait for.
// Directions are relative to the active cab: wanted -1 in cab -1 gives a product of 1, hence
// forward. A product of 0 moves nothing.
double TAutoDriver::PrepareReverser(int wanted_direction) {
    if (OccupiedPhysics == nullptr) {
        return ManoeuvreSpeedLimit;
    }
    TVehiclePhysics &occupied = *OccupiedPhysics;
    if (occupied.SpeedKmh < 0.5) {
        const int x = wanted_direction * occupied.ActivatedCab;
        if (x == -1) {
            SetReverser(false);
        } else if (x == 1) {
            SetReverser(true);
        }
        if (wanted_direction == 0) {
            ManoeuvreSpeedLimit = -1.0;
        }
    } else {
        // Too fast to move the reverser, so the limit drops to 0 and a neutral reverser leads to a
        // brake step below. If the reverser already agrees, the later comparison restores -1.0.
        ManoeuvreSpeedLimit = 0.0;
    }
    if (occupied.ReverserPosition == 0 && occupied.SpeedKmh > ManoeuvreSpeedLimit) {
        ApplyBrakeStep();
    }
    if (occupied.ReverserPosition == wanted_direction * occupied.ActivatedCab) {
        ManoeuvreSpeedLimit = -1.0;
    }
    // Comes after the comparison, because a position beyond 1 would no longer equal the product of
    // direction and cab.
    if ((occupied.VehicleTypeBits & train_type::ezt) != 0 && occupied.ReverserPosition > 0) {
        occupied.StepReverserForward();
    }
    return ManoeuvreSpeedLimit;
}

// Returns true when no warming is needed, which includes vehicles that are not diesel. Heating
// takes two stages: one call starts the water pump, and a later call that finds its breaker on
// starts the heater.
bool TAutoDriver::CoolingControl() {
    if (TractionPhysics == nullptr || !diesel(*TractionPhysics)) {
        return true;
    }
    TVehiclePhysics &t = *TractionPhysics;
    // The margin keeps the heater from toggling around the minimum: with a minimum of 40 it starts
    // below 40 and runs until 45 is reached. A minimum of 0 or less disables that check.
    const float margin = t.WaterHeaterRunning ? 5.0f : 0.0f;
    const auto below = [margin](float minimum, float temperature) {
        return minimum > 0.0f && temperature < minimum + margin;
    };
    const bool cold = below(t.WaterMinTemperature, t.WaterTemperature) ||
                      below(t.WaterAuxMinTemperature, t.AuxWaterTemperature) ||
                      below(t.OilMinTemperature, t.OilTemperature);
    if (cold) {
        if (!t.WaterPumpBreaker) {
            t.SetWaterPumpBreaker(true, 2);
            t.SetWaterPump(true, 2);
        } else {
            t.SetWaterHeaterBreaker(true, 2);
            t.SetWaterHeater(true, 2);
            t.SetWaterCircuitsLink(true, 2);
        }
    } else {
        t.SetWaterCircuitsLink(false, 2);
        t.SetWaterHeater(false, 2);
        t.SetWaterHeaterBreaker(false, 2);
        // A pump whose start mode is Battery is left alone here, and ReleaseEngine makes the same
        // exception.
        if (t.WaterStart != start_mode::Battery) {
            t.SetWaterPump(false, 2);
            t.SetWaterPumpBreaker(false, 2);
        }
    }
    return !cold;
}

// A moving vehicle is first braked, with control calls 0.1 apart instead of 2.0, and shutdown
// begins only at a standstill. True means the driver's state has been reset as well.
bool TAutoDriver::ReleaseEngine() {
    if (OccupiedPhysics == nullptr || TractionPhysics == nullptr) {
        return false;
    }
    TVehiclePhysics &occupied = *OccupiedPhysics;
    TVehiclePhysics &traction = *TractionPhysics;
    if (occupied.SpeedKmh > 0.01) {
        SpeedTarget = 0.0;
        // Taking the minimum never weakens a stronger demand: 0.5 becomes -1.25, but -2.0 stays.
        AccelerationTarget = std::min(AccelerationTarget, -1.25);
        ControlInterval = 0.1;
        traction_to_zero();
        ApplyBrakeStep();
        return false;
    }
    ControlTimer = 0.0;
    ControlInterval = 2.0;
    if (AIControlled) {
        occupied.SetBrakeReleaser(0);
        // On nearly level track the train brake is eased off and the local brake holds the
        // vehicle. On a steeper grade, brake steps are applied until none takes effect or the turn
        // limit is reached.
        if (std::abs(ConsistGrade) < 0.01) {
            for (int i = 0; i < control_turns && occupied.DecreaseTrainBrakeByStep(); ++i) {
            }
            for (int i = 0; i < control_turns && occupied.IncreaseLocalBrake(1.0f); ++i) {
            }
        } else {
            AccelerationTarget = std::min(AccelerationTarget, -0.9);
            for (int i = 0; i < control_turns && ApplyBrakeStep(); ++i) {
            }
        }
        traction_to_zero();
        // Steps towards neutral from either side, stopping early if the reverser does not move.
        for (int i = 0; i < 4 && occupied.ReverserPosition != 0; ++i) {
            const bool moved = occupied.ReverserPosition > 0 ? occupied.StepReverserBackward()
                                                             : occupied.StepReverserForward();
            if (!moved) {
                break;
            }
        }
        if (occupied.CloseCtrl == door_driver) {
            if (occupied.LeftDoorsOpen) {
                occupied.SetLeftDoors(false, 2);
            }
            if (occupied.RightDoorsOpen) {
                occupied.SetRightDoors(false, 2);
            }
        }
        // Consumers go off before the main switch, and the pantographs are lowered after it. If
        // the switch still reads closed, the rest waits for another call.
        if (traction.MainSwitchClosed) {
            traction.SetCompressor(false, 2);
            traction.SetConverter(false, 2);
            traction.SetMainSwitch(false, 2);
            if (collector_supplied(traction)) {
                traction.SetFrontPantograph(false, 2);
                traction.SetRearPantograph(false, 2);
            }
            if (traction.MainSwitchClosed) {
                return false;
            }
        }
        if (diesel(traction)) {
            traction.SetWaterHeater(false, 2);
            if (traction.WaterStart != start_mode::Battery) {
                traction.SetWaterPump(false, 2);
            }
            traction.SetFuelPump(false, 2);
            traction.SetOilPump(false, 2);
        }
        SetEndLights(0, 0);
        // The battery goes off after every other switch-off command, mirroring PrepareEngine,
        // which turns it on first.
        occupied.SetBattery(false);
    } else if (occupied.ReverserPosition != 0 || traction.MainSwitchClosed) {
        return false;
    }

    EngineReady = false;
    StopReason = 1;
    ReleasedMark = 4;
    OrderNext(order_code::wait_for_orders);
    DriveFlags &= ~drive_flags::engine_prepared;
    ScanTableClear();
    SignalSpeedLimit = -1.0;
    return true;
}

// Opening acts at once on the sides given as bits. Closing ignores sides and may take several
// calls, because an AI driver gives the departure signal first and then waits.
void TAutoDriver::OperateDoors(bool open, int sides) {
    if (OccupiedPhysics == nullptr) {
        return;
    }
    const auto each_vehicle = [this](auto &&visit) {
        walk_consist(FrontVehicle, [&visit](TDynamicObject &v) {
            if (v.Physics) {
                visit(v, *v.Physics);
            }
        });
    };
    if (open) {
        each_vehicle([this, sides](TDynamicObject &v, TVehiclePhysics &physics) {
            physics.SetBattery(true);
            if (!AIControlled || physics.OpenCtrl == door_passenger) {
                return;
            }
            // A vehicle with Orientation 0 has its left doors on bit 2 and its right doors on bit
            // 1; otherwise the bits swap. So sides 1 opens the right doors when Orientation is 0,
            // and sides 3 opens both.
            const int b = v.Orientation == 0 ? 2 : 1;
            if ((sides & b) != 0) {
                physics.SetLeftDoors(true, 0);
            }
            if ((sides & (3 - b)) != 0) {
                physics.SetRightDoors(true, 0);
            }
        });
        return;
    }

    TVehiclePhysics &occupied = *OccupiedPhysics;
    if (!AnyDoorOpen()) {
        DriveFlags &= ~drive_flags::doors_to_close;
    }
    const bool doors_to_close = (DriveFlags & drive_flags::doors_to_close) != 0;
    // Skipped once the departure signal is on, so the delay is not drawn afresh on each call. It
    // starts between -1.5 and -2.4.
    if (AIControlled && occupied.DoorClosureWarning && !occupied.DepartureSignal && doors_to_close) {
        occupied.SetDepartureSignal(true, 2);
        ActionDelay = -1.5 - random_whole(10.0) * 0.1;
    }
    // An AI driver holds the doors until ActionDelay has risen above -0.5; a user's request is not
    // delayed.
    if (!doors_to_close || (AIControlled && ActionDelay <= -0.5)) {
        return;
    }
    each_vehicle([](TDynamicObject &, TVehiclePhysics &physics) {
        if (physics.CloseCtrl != door_automatic) {
            physics.SetLeftDoors(false, 0);
            physics.SetRightDoors(false, 0);
        }
    });
    // Sets a new delay between -2.0 and -3.4 after the doors are told to close.
    ActionDelay = -2.0 - random_whole(15.0) * 0.1;
    DriveFlags &= ~drive_flags::doors_to_close;
    // Two even draws from 0 to 99 make this true in 4950 of 10000 cases, so the signal is switched
    // off here slightly less than half the time.
    if (random_whole(100.0) < random_whole(100.0)) {
        occupied.SetDepartureSignal(false, 2);
    }
}

bool TAutoDriver::AnyDoorOpen() const {
    bool open = false;
    // The whole consist is visited, and once a door is found open the result stays true. Vehicles
    // without physics count as closed.
    walk_consist(static_cast<const TDynamicObject *>(FrontVehicle), [&open](const TDynamicObject &v) {
        open = open || (v.Physics && (v.Physics->LeftDoorsOpen || v.Physics->RightDoorsOpen));
    });
    return open;
}
