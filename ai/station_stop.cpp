/*
 * Takes a stop point of the scan table from the approach to the departure. TableUpdate calls
 * station_stop_step for such a row and skips the row when it returns true; on false it goes on
 * with row.Speed, where 0 demands a stop and -1 sets no limit. A stop spans many updates: one
 * opens the doors and registers the arrival, later ones wait for the departure time. What must
 * survive between them sits in DriveFlags, the timetable and the row itself, while
 * scan_update_state carries the outcome back within one update.
 */
#include "ai/auto_driver.h"

#include "ai/timetable.h"
#include "events/basic_event.h"
#include "foundation/log.h"
#include "foundation/utilities.h"
#include "physics/vehicle_physics.h"
#include "simulation/simulation_time.h"
#include "vehicle/dynamic_object.h"
#include "vehicle/station_exchange.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace {

constexpr std::size_t stop_prefix_length = std::string_view("PassengerStopPoint:").size();
// Only this much of a stop point's station name is compared.
constexpr std::size_t compared_name_length = 24;

// The door side code of a stop point: floor(|B|) mod 10.
int door_sides(double b) {
    // The sign and the fraction are dropped, so -12.7 gives 12 and then 2; a value that is not
    // finite gives 0.
    const double whole = std::floor(std::abs(b));
    return std::isfinite(whole) ? static_cast<int>(std::fmod(whole, 10.0)) : 0;
}

// True for 3.9, whose whole part is 3. At departure it decides whether the stopped flag is set.
bool odd_whole(double a) {
    const double whole = std::floor(std::abs(a));
    return std::isfinite(whole) && std::fmod(whole, 2.0) == 1.0;
}

} // namespace

std::string TAutoDriver::station_log_head() const {
    const calendar_time &clock = simulation::Time.data;
    const std::string name = Vehicle != nullptr ? Vehicle->Name : VehicleName();
    return name + " as " + Timetable->Name + ": at " + std::to_string(clock.hour) + ":" + std::to_string(clock.minute);
}

// Reads state.nearest_signal as left by the rows before this one, so the order of the table
// matters.
bool TAutoDriver::station_stop_step(int index, scan_update_state &state) {
    TScanPoint &row = ScanTable[index];
    DriveFlags |= drive_flags::stop_point_seen;
    const unsigned order = current_order();
    if ((order & (order_code::shunt | order_code::obey_train)) == 0 || row.Event == nullptr ||
        OccupiedPhysics == nullptr) {
        return true;
    }
    basic_event &event = *row.Event;
    // A text shorter than the prefix has no station name and counts as another station's point.
    const std::string text = event.source_text();
    const std::string station =
        text.size() >= stop_prefix_length ? to_lower_copy(text.substr(stop_prefix_length, compared_name_length)) : "";
    const bool expected = text.size() >= stop_prefix_length && station == to_lower_copy(NextStationText);

    if (!expected) {
        if (row.Distance > 0.0 && row.Distance < 300.0) {
            // An unexpected station less than 300 m ahead may mean that the timetable lags behind,
            // so it is moved forward if it knows the name. Otherwise the row is dropped once the
            // whole consist has passed.
            if (Timetable->SkipToStation(text)) {
                NextStationText = Timetable->UpcomingStationText();
                TimetableStationSeen = Timetable->CurrentStation;
            }
        } else if (row.Distance < -ConsistLength) {
            row.Flags = 0;
        }
        return true;
    }
    if ((DriveFlags & drive_flags::train_running) == 0) {
        row.Flags = 0;
        row.Speed = -1.0;
        return true;
    }
    const calendar_time &clock = simulation::Time.data;
    // A station without a stop sets no limit and is ticked off from 200 m before its point. The
    // log line comes first because NextStationText is replaced right after.
    if (!Timetable->StopsAtCurrentStation()) {
        row.Speed = -1.0;
        if (row.Distance < 200.0) {
            write_log(station_log_head() + " passed " + NextStationText);
            // The consist's length is scaled by 0.001 to the odometer's unit: 200 m add 0.2 to the
            // fixed 0.25.
            StationPassMark = OccupiedPhysics->Odometer + 0.25 + ConsistLength * 0.001;
            Timetable->ArriveAtStation(clock, NextStationText);
            Timetable->AdvanceStation();
            NextStationText = Timetable->UpcomingStationText();
            row.Flags = 0;
            return true;
        }
        return false;
    }

    // The stopping point for the consist's length, once per row.
    if (!row.DistanceAdjusted) {
        // Distance is changed in place, so without the DistanceAdjusted mark the point would creep
        // nearer with each update.
        const double a = event.source_value(1);
        const double b = event.source_value(2);
        // A negative second value excludes consists at least that long from this point.
        if (b < 0.0 && -b <= ConsistLength) {
            row.Flags = 0;
        } else {
            // A negative first value is the shift itself, otherwise it centres the consist; n caps
            // it by the platform value b. With a = 200, b = 300, S = 10 and a 100 m consist, m is
            // 140 and n 190, so the point moves 140 m nearer.
            const double m = a < 0.0 ? -a : a - StopDistanceMin - ConsistLength * 0.5;
            const double n = std::abs(b) - StopDistanceMin - ConsistLength;
            const double x = std::max(std::min(m, n), 0.0);
            if (std::isfinite(x)) {
                row.Distance -= x;
            }
            row.DistanceAdjusted = true;
        }
    }
    const double b = event.source_value(2);
    bool in_range = false;
    if (row.Distance <= 400.0) {
        // While a departure is pending, the consist must have come close enough or fit within b:
        // 100 m of consist and b = 300 allow 200 m. Otherwise the point only has to lie before the
        // nearest signal.
        if ((DriveFlags & drive_flags::departure_pending) != 0) {
            in_range = row.Distance + ConsistLength <= std::max({2.0 * StopDistanceMax + ConsistLength, std::abs(b)});
        } else {
            in_range = row.Distance < state.nearest_signal;
        }
    }
    state.stop_reached = in_range;
    if (CommandEvent == nullptr) {
        CommandEvent = row.Event;
    }
    // Still moving: the row acts as a stop and TableUpdate brakes for it. Standing out of range,
    // it is lifted below so that the consist can move up.
    if (OccupiedPhysics->SpeedKmh > 0.3) {
        row.Speed = 0.0;
        return false;
    }
    if (!in_range) {
        row.Speed = -1.0;
        return false;
    }

    // Standing at the stop.
    if (!AIControlled) {
        DriveFlags &= ~drive_flags::departure_pending;
    }
    const int sides = door_sides(b);
    // The flag makes the doors open once, though this code runs in each update of the stop.
    if ((DriveFlags & drive_flags::doors_to_close) == 0) {
        DriveFlags |= drive_flags::doors_to_close;
        OperateDoors(true, sides);
    }
    // True for the update that registers the arrival; later ones fall through to the departure
    // test.
    if (Timetable->ArriveAtStation(clock, NextStationText)) {
        if (Timetable->CurrentStation < Timetable->StationTotal) {
            DriveFlags &= ~(drive_flags::departure_horn_armed | drive_flags::departure_horn_wanted);
        }
        const double exchange = station_exchange::exchange_passengers(FrontVehicle, *Timetable, sides);
        // Waits at least 5 and no less than what is left of a running stop: exchange 12 with
        // StopTimer -20 gives 20.
        SetStopTime(std::max({exchange, 5.0, -StopTimer}));
        if (Timetable->DepartureMargin() < 0.0) {
            DriveFlags |= drive_flags::running_late;
        } else {
            DriveFlags &= ~drive_flags::running_late;
        }
        if (Timetable->IsReversingStation()) {
            if ((DriveFlags & drive_flags::reverses_without_uncoupling) != 0) {
                DriveFlags |= drive_flags::stopped;
                // Clamped to the last slot, so that the look at the following order stays inside
                // the array. If that order already turns the consist, nothing is added.
                const int next = std::min(OrderCursor + 1, order_slots - 1);
                if ((Orders[next] & order_code::change_direction) == 0) {
                    OrderPush(order_code::change_direction);
                    OrderPush(Timetable->CurrentStation < Timetable->StationTotal ? order_code::obey_train
                                                                                  : order_code::shunt);
                }
            } else {
                // Where vehicles must be uncoupled first, the run as a train ends here.
                DriveFlags &= ~(drive_flags::stopped | drive_flags::train_running);
            }
        }
        // Only the orders move on here; departure comes with a later update.
        if (Timetable->IsReversingStation()) {
            JumpToNextOrder();
            DriveFlags &= ~drive_flags::departure_pending;
            row.Flags = 0;
            row.Speed = -1.0;
        }
        return true;
    }
    if ((order & order_code::shunt) != 0) {
        // A stop registered under a shunting order turns the consist into a train, which needs a
        // fresh look at its vehicles.
        OrderNext(order_code::obey_train);
        ScanConsist(0);
    }
    if (Timetable->CurrentStation < Timetable->StationTotal) {
        // The stop stays marked as reached, so TableUpdate keeps the target speed at 0.
        if (!Timetable->IsTimeToDepart(clock.hour, clock.minute)) {
            return false;
        }
        // Must be withdrawn, or TableUpdate would hold the consist for the rest of this update.
        state.stop_reached = false;
        StationPassMark = OccupiedPhysics->Odometer + 0.05 + ConsistLength * 0.001;
        Timetable->AdvanceStation();
        NextStationText = Timetable->UpcomingStationText();
        write_log(station_log_head() + " next " + NextStationText);
        SetUpBrakes();
        // An odd first value sets the stopped flag, with which speed_control_step waits for the
        // signal ahead.
        if (odd_whole(event.source_value(1))) {
            DriveFlags |= drive_flags::stopped;
        } else {
            DriveFlags &= ~drive_flags::stopped;
        }
        DriveFlags |= drive_flags::departure_pending;
        row.Flags = 0;
        row.Speed = -1.0;
        if (row.Distance <= 0.0 && CommandEvent == row.Event) {
            SignalSpeedLimit = -1.0;
        }
        // Result 1 makes speed_control_step check the table and evaluate it again without this
        // row; an earlier result is kept.
        if (state.result == 0) {
            state.result = 1;
        }
        if (!RadioSound.has_no_sounds()) {
            DriveFlags |= drive_flags::radio_message_pending;
        }
        return true;
    }

    // Logged before Reset, because the line contains the timetable's name.
    write_log(station_log_head() + " end of route.");
    NextStationText = Timetable->UpcomingStationText();
    Timetable->Reset("none");
    DriveFlags &= ~drive_flags::departure_pending;
    // A consist that turns round without uncoupling remains a train.
    if ((DriveFlags & drive_flags::reverses_without_uncoupling) == 0) {
        DriveFlags &= ~drive_flags::train_running;
    }
    StationPassMark = -1.0;
    row.Flags = 0;
    row.Speed = -1.0;
    if (row.Distance <= 0.0 && CommandEvent == row.Event) {
        SignalSpeedLimit = -1.0;
    }
    JumpToNextOrder();
    DriveFlags |= drive_flags::stopped | drive_flags::departure_horn_armed;
    return true;
}
