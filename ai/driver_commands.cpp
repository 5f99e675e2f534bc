/*
 * Turns text commands with two numeric values into queued orders, driver flags and speed settings.
 * A command waiting in the occupied vehicle's physics is copied out, its location is converted to
 * scenery axes, and the driver tries it first; text it does not recognise is handed back to the
 * vehicle with the location unconverted. Timetable and shunting commands have their own helpers,
 * since each sets up a direction and several orders at once. The handlers share the order list,
 * the stopped flag and the wanted travel direction, so the sequence in which they queue orders and
 * write those fields matters.
 */
#include "ai/auto_driver.h"

#include "ai/consist_walk.h"
#include "ai/timetable.h"
#include "foundation/config.h"
#include "foundation/file_names.h"
#include "foundation/log.h"
#include "physics/vehicle_physics.h"
#include "simulation/simulation_time.h"
#include "vehicle/dynamic_object.h"

#include <cmath>
#include <vector>

namespace {

// Must equal the length of the prefix tested in HandleCommand, so that "Timetable:abc" leaves the
// name "abc".
constexpr std::size_t timetable_prefix_length = 10; // "Timetable:"

// The direction (1 or -1) in which the location lies from the vehicle,
// along its facing, with the sign of the value.
int direction_towards(const TDynamicObject &vehicle, const glm::dvec3 &location, double value) {
    // Projects the offset onto the facing in the x-z plane; height plays no part. With the vehicle
    // at x = 0 facing +x and the location at x = 50, the result is 50.
    const double along = (location.x - vehicle.Position.x) * vehicle.Direction.x +
                         (location.z - vehicle.Position.z) * vehicle.Direction.z;
    // A negative value reverses the choice: 50 times -1 gives -1. A product of exactly zero, as
    // for a location straight abeam, also gives -1.
    return along * value > 0.0 ? 1 : -1;
}

// NaN, infinities and magnitudes outside the int range become 0, because casting them would be
// undefined. The cast truncates towards zero, so callers that need rounding down apply std::floor
// first.
int to_int(double value) {
    return std::isfinite(value) && std::abs(value) < 2147483647.0 ? static_cast<int>(value) : 0;
}

} // namespace

// Returns true once the text is recognised, even if the values lead to no change; OfferCommand
// relies on false to pass the command to the vehicle. The location may be null, and branches that
// use it then keep the previous place or direction.
bool TAutoDriver::HandleCommand(const std::string &text, double value1, double value2, const glm::dvec3 *location,
                                int reason) {
    const double a = value1;
    const double b = value2;
    const auto prepare_first = [this] {
        if (!EngineReady) {
            OrderNext(order_code::prepare_engine);
        }
    };

    if (text == "CabSignal") {
        if (OccupiedPhysics != nullptr) {
            OccupiedPhysics->ReceiveCommand(text, a, b, OccupiedPhysics->Location);
            OccupiedPhysics->ExecutePendingCommand();
        }
        return true;
    }
    if (text == "Overhead") {
        // series_motor_step reads the second value: at zero or above it refuses to add traction on
        // a vehicle fed by a current collector.
        OverheadValue = a;
        OverheadMode = b;
        return true;
    }
    if (text == "Emergency_brake") {
        SetSpeedCommand(0.0, 0.0, reason);
        if (OccupiedPhysics != nullptr) {
            OccupiedPhysics->ReceiveCommand("Emergency_brake", 1.0, 1.0, OccupiedPhysics->Location);
        }
        return true;
    }
    if (text.starts_with("Timetable:")) {
        take_timetable(text.substr(timetable_prefix_length), a, b, location);
        return true;
    }
    if (text == "SetVelocity") {
        if (location != nullptr) {
            CommandLocation = *location;
        }
        if (a == 0.0) {
            DriveFlags |= drive_flags::stopped;
        } else {
            // The order is queued and applied only when it is not already current, so repeated
            // speed commands do not queue it again.
            if (current_order() != order_code::obey_train) {
                prepare_first();
                OrderNext(order_code::obey_train);
                ApplyCurrentOrder();
            }
            DriveFlags &= ~drive_flags::stopped;
        }
        SetSpeedCommand(a, b, reason);
        return true;
    }
    // Recognised but without effect; returning true keeps it from reaching the vehicle.
    if (text == "SetProximityVelocity") {
        return true;
    }
    if (text == "ShuntVelocity") {
        if (location != nullptr) {
            CommandLocation = *location;
        }
        prepare_first();
        OrderNext(order_code::shunt);
        // Only a non-zero speed replaces the uncoupling count and rescans the consist; a stop
        // command leaves the earlier count in place.
        if (a != 0.0) {
            UncoupleCount = -2;
            ScanConsist(0);
        }
        DriveFlags &= ~drive_flags::reversing_after_uncoupling;
        SetSpeedCommand(a, b, reason);
        if (a == 0.0) {
            DriveFlags |= drive_flags::stopped;
        } else {
            DriveFlags &= ~drive_flags::stopped;
        }
        // Magnitudes up to 2 are not remembered as the shunting speed: -25 stores 25, while 1
        // keeps the earlier value.
        if (std::abs(a) > 2.0) {
            ShuntSpeed = std::abs(a);
        }
        return true;
    }
    if (text == "Wait_for_orders") {
        // The timer can only be lengthened here: with 30 left, 60 replaces it. Other values
        // overwrite the current order in its slot instead of queuing a new one.
        if (a > 0.0 && a > StopTimer) {
            StopTimer = a;
        } else {
            current_order() = order_code::wait_for_orders;
        }
        return true;
    }
    if (text == "Prepare_engine") {
        // The list is cleared for each value, so a negative one leaves no new order behind.
        OrdersClear();
        if (a == 0.0) {
            OrderNext(order_code::release_engine);
        } else if (a > 0.0) {
            OrderNext(order_code::prepare_engine);
        }
        return true;
    }
    if (text == "Change_direction") {
        // Read before anything is queued, because the old order decides below what follows the
        // turn.
        const unsigned remembered = current_order();
        prepare_first();
        if (a == 0.0) {
            TravelDirectionWanted = -TravelDirection;
        } else if (location != nullptr && Vehicle != nullptr) {
            TravelDirectionWanted = direction_towards(*Vehicle, *location, a);
        }
        if (TravelDirectionWanted != TravelDirection) {
            OrderNext(order_code::change_direction);
        }
        // Orders numbered from shunt upwards are queued again after the turn, and a waiting driver
        // gets shunt. Other orders are not restored.
        if (remembered >= order_code::shunt) {
            OrderNext(remembered);
        } else if (remembered == order_code::wait_for_orders) {
            OrderNext(order_code::shunt);
        }
        if (OccupiedPhysics != nullptr && OccupiedPhysics->SpeedKmh >= 1.0) {
            DriveFlags &= ~drive_flags::departure_horn_armed;
        }
        return true;
    }
    if (text == "Obey_train") {
        prepare_first();
        OrderNext(order_code::obey_train);
        ApplyCurrentOrder();
        return true;
    }
    if (text == "Shunt") {
        take_shunt_task(a, b);
        return true;
    }
    if (text == "Jump_to_first_order") {
        JumpToFirstOrder();
        return true;
    }
    if (text == "Jump_to_order") {
        // Values 0 and 1 both select slot 1, and 3.7 selects slot 3. The range test precedes the
        // cast, so NaN or a value of order_slots and more leaves the cursor alone.
        if (a == -1.0) {
            JumpToNextOrder();
        } else if (a >= 0.0 && a < order_slots) {
            OrderCursor = std::max(static_cast<int>(std::floor(a)), 1);
            log_operation("--> Jump_to_order");
        }
        return true;
    }
    if (text == "Warning_signal") {
        if (AIControlled && a > 0.0) {
            // The record keeps no horn state to set from the second value.
            HornTimer = a;
        }
        return true;
    }
    if (text == "Radio_channel") {
        if (a >= 0.0) {
            RadioChannel = to_int(a);
            // Zero marks the external message chosen in take_timetable and must survive a channel
            // change; other messages follow the driver's radio.
            if (RadioMessageChannel != 0) {
                RadioMessageChannel = RadioChannel;
            }
        }
        return true;
    }
    if (text == "SetLights") {
        FrontLightsWanted = to_int(a);
        RearLightsWanted = to_int(b);
        if ((current_order() & order_code::obey_train) != 0) {
            ScanConsist(0);
        }
        return true;
    }
    return false;
}

// The first value does double duty: its sign picks the direction towards the location and its
// magnitude goes to OrdersInit. Direction and orders are set up even for the name "none" or after
// a failed load.
void TAutoDriver::take_timetable(const std::string &name, double value1, double value2, const glm::dvec3 *location) {
    write_log("New timetable for " + VehicleName() + ": " + name);
    if (Timetable) {
        Timetable->Reset(name);
    } else {
        Timetable = std::make_unique<TTimetable>(name);
    }
    RadioSound = sound_source(static_cast<int>(sound_placement::internal), 15.0f);
    if (name != "none") {
        const std::string &directory = Global.scenery_path;
        // Rounding first makes 12.6 a shift of 13, where to_int alone would give 12. Non-finite
        // input means no shift.
        const int shift = to_int(std::round(std::isfinite(value2) ? std::clamp(value2, -1e6, 1e6) : 0.0));
        std::string destination;
        if (Timetable->Load(directory, shift, value1)) {
            DriveFlags &= ~drive_flags::doors_to_close;
            // Arrival is recorded for the upcoming station before advancing; the station
            // remembered below is read after the advance.
            Timetable->ArriveAtStation(simulation::Time.data, Timetable->UpcomingStation);
            Timetable->AdvanceStation();
            TimetableStationSeen = Timetable->CurrentStation;
            NextStationText = Timetable->UpcomingStationText();
            DriveFlags |= drive_flags::drives_consist;
            const std::vector<std::string> extensions{".ogg", ".flac", ".wav"};
            // A recording under the plain name takes precedence and plays externally on channel 0.
            // Only without one is the "radio" variant looked up and tied to the driver's channel.
            const auto message = find_readable_file({directory + name, "sounds/" + name}, extensions);
            if (!message.first.empty()) {
                RadioSound = sound_source(static_cast<int>(sound_placement::external), 75.0f);
                RadioSound.read_definition_text(message.first + message.second, 0, 0);
                RadioMessageChannel = 0;
            } else {
                const auto radio = find_readable_file({directory + name + "radio", "sounds/" + name + "radio"}, extensions);
                if (!radio.first.empty()) {
                    RadioSound = sound_source(static_cast<int>(sound_placement::internal), 15.0f);
                    RadioSound.read_definition_text(radio.first + radio.second, 0, 0);
                    RadioMessageChannel = RadioChannel;
                }
            }
            destination = Timetable->RelationTo;
        } else {
            if (Timetable->LoadError == -8) {
                write_error_log("Missed timetable: " + name);
            }
            write_log("Cannot load timetable file " + name + "\r\nError " + std::to_string(Timetable->LoadError) +
                      " in position " + std::to_string(Timetable->StationTotal));
        }
        const std::string &train = Timetable->Name;
        // Also runs after a failed load, so the vehicles are then given a destination that was
        // never filled in.
        walk_consist(FrontVehicle, [&](TDynamicObject &v) { v.AssignDestination(destination, train); });
    }
    if (location != nullptr && Vehicle != nullptr) {
        TravelDirectionWanted = direction_towards(*Vehicle, *location, value1);
        if (AIControlled) {
            ChangeDirection();
        }
    }
    ScanTableClear();
    // The sign has already been used for the direction, so -40 starts the orders with 40.
    OrdersInit(std::abs(value1));
}

// A non-zero b asks for coupling with floor(|b|) as the coupling bits. The value a is the
// uncoupling count, with negative values as special codes handled at the end.
void TAutoDriver::take_shunt_task(double a, double b) {
    DriveFlags &= ~drive_flags::stopped;
    if (!EngineReady) {
        OrderNext(order_code::prepare_engine);
    }
    if (b != 0.0) {
        CouplingWanted = to_int(std::floor(std::abs(b)));
        OrderNext(order_code::connect);
        if (a >= 0.0) {
            TravelDirectionWanted = -TravelDirection;
            OrderPush(order_code::change_direction);
            OrderPush(order_code::disconnect);
        } else if (b < 0.0) {
            TravelDirectionWanted = -TravelDirection;
            OrderNext(order_code::change_direction);
        }
        RestartTimer = 0.0;
    } else if (a >= 0.0 && OccupiedPhysics != nullptr) {
        // Cab times reverser gives the direction of pull: 1 times 1 makes coupler 1 the rear one,
        // while -1 times 1, or zero, makes it coupler 0.
        const int traction_direction = OccupiedPhysics->ActivatedCab * OccupiedPhysics->ReverserPosition;
        const int behind = traction_direction > 0 ? 1 : 0;
        if (OccupiedPhysics->Couplers[behind].CouplingBits > 0) {
            OrderNext(order_code::disconnect);
            RestartTimer = 0.0;
        } else if (OccupiedPhysics->Couplers[1 - behind].CouplingBits > 0) {
            // Vehicles hang only on the leading side, so the direction is reversed before
            // uncoupling. With neither side coupled, no disconnect order is queued.
            TravelDirectionWanted = -TravelDirection;
            OrderNext(order_code::change_direction);
            OrderPush(order_code::disconnect);
            RestartTimer = 0.0;
        }
    }
    if (a == -1.0) {
        DriveFlags &= ~drive_flags::stopped;
        RestartTimer = 0.0;
    } else if (a < -1.5) {
        // The thresholds lie between the whole codes: -1 leaves the driver free to move, -2 holds
        // it stopped in shunt, and -3 holds it stopped in obey_train.
        DriveFlags |= drive_flags::stopped;
    }
    OrderNext(a < -2.5 ? order_code::obey_train : order_code::shunt);
    ScanConsist(0);
    if (a != UncoupleCount) {
        UncoupleCount = to_int(std::floor(a));
    }
}

void TAutoDriver::OfferCommand(const std::string &text, double value1, double value2, const glm::dvec3 &location,
                               int reason) {
    // The vehicle's axes have z upwards and the scenery's have y upwards with x mirrored: (10,
    // 200, 3) becomes (-10, 3, 200).
    const glm::dvec3 scenery_location{-location.x, location.z, location.y};
    if (HandleCommand(text, value1, value2, &scenery_location, reason)) {
        return;
    }
    if (OccupiedPhysics != nullptr) {
        OccupiedPhysics->ReceiveCommand(text, value1, value2, Vector3D{location.x, location.y, location.z});
    }
}

void TAutoDriver::TakePendingVehicleCommand() {
    if (OccupiedPhysics == nullptr) {
        return;
    }
    TVehiclePhysics &physics = *OccupiedPhysics;
    // Copies: the offer may store a new command in the same fields.
    const std::string text = physics.PendingCommand;
    // Still in the vehicle's axes, as OfferCommand expects; converting here would apply the swap
    // twice.
    const glm::dvec3 location{physics.PendingLocation.x, physics.PendingLocation.y, physics.PendingLocation.z};
    OfferCommand(text, physics.PendingValue1, physics.PendingValue2, location, command_stop_reason);
    physics.PendingCommand.clear();
}
