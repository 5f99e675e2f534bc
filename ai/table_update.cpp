/*
 * Boils the rows of the scan table down to one target speed, the next speed change with its
 * distance, and the acceleration towards it. TableUpdate walks the rows in table order, gives stop
 * points to station_stop_step first, sorts the rest by kind and lets a row tighten the results.
 * Limits already passed live on in members such as SignalSpeedLimit and SectionSpeedLimit and are
 * applied after the walk. The returned code tells the caller which command to carry out.
 */
#include "ai/auto_driver.h"

#include "ai/scan_table_support.h"
#include "events/basic_event.h"
#include "foundation/log.h"
#include "foundation/numeric.h"
#include "physics/vehicle_physics.h"
#include "track/track.h"

#include <algorithm>

namespace {

// 2 x 3.6²: km/h² over metres to m/s².
constexpr double kmh2_per_m_to_ms2 = 25.92;
// The braking law divides by the distance to the row; a row a hair ahead of
// the head counts as this far, so the acceleration stays finite.
constexpr double min_braking_distance = 0.001;

} // namespace

// The four references are inputs as well: the caller fills in the widest values and rows narrow
// them. Codes: 0 nothing, 1 station departure, 2 a speed, 5 a shunting speed, 11 a command to hand
// over at the point.
int TAutoDriver::TableUpdate(double &speed_target, double &distance, double &next_speed, double &acceleration) {
    // These flags describe a single pass and are gathered anew; the signal indices and the limits
    // in members carry over.
    DriveFlags &= ~(drive_flags::outside_station_met | drive_flags::switch_ahead | drive_flags::signal_ahead |
                    drive_flags::stop_point_seen);
    CommandEvent = nullptr;
    scan_update_state state;
    const unsigned order = current_order();
    const bool train_order = (order & order_code::obey_train) != 0;
    const double speed = OccupiedPhysics != nullptr ? OccupiedPhysics->SpeedKmh : 0.0;
    const bool rail = OccupiedPhysics != nullptr && (OccupiedPhysics->Category & 1) != 0;
    const bool logging = scan_table_logging();
    // Compares the row with the stored index, so passing some other signal leaves the index alone.
    const auto forget_passed_signal = [this, logging](int row, int &index) {
        if (index == row) {
            if (logging) {
                write_log("Speed table update for " + VehicleName() + ", passed semaphor " + ScanTable[row].Name());
            }
            index = -1;
        }
    };

    const int rows = static_cast<int>(ScanTable.size());
    for (int i = 0; i < rows; ++i) {
        TScanPoint &row = ScanTable[i];
        if ((row.Flags & scan_flags::active) == 0) {
            continue;
        }
        // Runs before the row is classified, since it may change the speed, distance and flags
        // read below.
        if ((row.Flags & scan_flags::stop_point) != 0 && station_stop_step(i, state)) {
            continue;
        }
        // What the row is, as it was before this update switched it off.
        const std::uint32_t kind = row.Flags;
        // A copy, so that orders and obstacles can override the speed for this pass while the row
        // keeps its own.
        double v = row.Speed;
        bool limits = true; // false: the row takes no part in the speed choice (step 5 only)

        if ((kind & scan_flags::switch_track) != 0) {
            DriveFlags |= drive_flags::switch_ahead;
        } else if ((kind & scan_flags::event) != 0) {
            if (row.Distance < 0.0) {
                forget_passed_signal(i, NextSignalIndex);
                forget_passed_signal(i, StopSignalIndex);
            } else if (row.Distance > 0.0 && row.IsSignalForOrder(order)) {
                // The first matching signal is kept until it is passed or the index is reset.
                if (NextSignalIndex == -1) {
                    NextSignalIndex = i;
                    if (logging) {
                        write_log("Speed table update for " + VehicleName() + ", next semaphor is " + row.Name());
                    }
                }
                // Replaced when the index is invalid, or when its signal no longer shows stop and
                // this one does.
                if (StopSignalIndex < 0 || StopSignalIndex >= rows ||
                    (ScanTable[StopSignalIndex].Speed != 0.0 && row.Speed == 0.0)) {
                    StopSignalIndex = i;
                }
            }

            if ((kind & scan_flags::outside_station) != 0) {
                // A train ignores this row, and it lifts the signal limit unless the row is still
                // ahead beyond a switch. Without the train order it is a stop, which keeps
                // shunting inside the station.
                if (train_order) {
                    v = -1.0;
                    if (!(row.Distance >= 0.0 && (DriveFlags & drive_flags::switch_ahead) != 0)) {
                        SignalSpeedLimit = -1.0;
                    }
                } else {
                    v = 0.0;
                    if ((DriveFlags & drive_flags::switch_ahead) == 0) {
                        DriveFlags |= drive_flags::outside_station_met;
                    }
                }
            } else if ((kind & scan_flags::permissive_stop) != 0) {
                if (speed < 2.0 && row.Distance < StopDistanceMax && ObstacleDistance() > 1000.0) {
                    // Standing at the signal with the line ahead free: it may be passed.
                    DriveFlags |= drive_flags::passing_stop_signal;
                    PermissiveSignalEvent = row.Event;
                    PermissiveSpeedLimit = row.Event != nullptr ? row.Event->source_value(2) : -1.0;
                }
                // Once its event is stored as the permitted one, the row keeps its own speed;
                // other signals of this kind impose their first value.
                if (PermissiveSignalEvent != row.Event) {
                    v = row.Event != nullptr ? row.Event->source_value(1) : 0.0;
                }
            } else if (row.IsSignalForOrder(order)) {
                // A passed signal's speed becomes the limit in force. One ahead counts towards the
                // nearest distance, which station_stop_step compares with its stopping point.
                if (row.Distance < 0.0) {
                    SignalSpeedLimit = row.Speed;
                } else {
                    DriveFlags |= drive_flags::signal_ahead;
                    state.nearest_signal = std::min(state.nearest_signal, row.Distance);
                }
                if (state.nearest_signal >= row.Distance) {
                    NextSignalSpeed = row.Speed;
                }
            } else if ((kind & scan_flags::road_speed) != 0) {
                if (row.Distance < 0.0) {
                    RoadSpeedLimit = row.Speed;
                }
            } else if ((kind & scan_flags::section_speed) != 0 && row.Distance < 0.0) {
                update_section_limit(row);
            }

            // Rows beyond a point 20 m short of the obstacle turn into stops: with a vehicle 300 m
            // ahead, those past 280 m.
            if (rail && row.Distance > ObstacleDistance() - 20.0) {
                // A stop in front of the vehicle ahead.
                v = 0.0;
            } else if ((kind & scan_flags::shunt_speed) != 0) {
                if (v == 0.0 && train_order) {
                    // A shunting stop signal does not hold a train.
                    if ((kind & scan_flags::passed) != 0) {
                        row.Flags = 0;
                    }
                    // Such a signal takes no part in the choice below, where its 0 would stop the
                    // train.
                    limits = false;
                } else if (state.result == 0 && v != 0.0) {
                    state.result = 5;
                    if (OrderedSpeed == 0.0) {
                        OrderedSpeed = v;
                    }
                    if (row.Distance < 0.0) {
                        OrderedSpeed = v;
                        row.Flags = 0;
                    }
                }
            } else if ((kind & scan_flags::section_speed) == 0 && state.result == 0) {
                // Speeds from 0 to below 1 count as a stop and produce no speed command; they can
                // only lead to a command to hand over.
                if (v < 0.0 || v >= 1.0) {
                    state.result = 2;
                    if (OrderedSpeed == 0.0) {
                        OrderedSpeed = -1.0;
                    }
                    if (row.Distance < 0.0) {
                        OrderedSpeed = -1.0;
                        // Passing an event other than the permitted signal ends that permission
                        // and its speed limit.
                        if (row.Event != PermissiveSignalEvent || row.Speed != PermissiveSpeedLimit) {
                            DriveFlags &= ~drive_flags::passing_stop_signal;
                            PermissiveSpeedLimit = -1.0;
                        }
                        row.Flags = 0;
                    }
                } else if (row.Event != nullptr && row.Event->source_command_pending()) {
                    // A command to hand over once the consist stands at the point.
                    CommandEvent = row.Event;
                    if ((DriveFlags & drive_flags::stopped) != 0 || row.Distance <= StopDistanceMax) {
                        state.result = 11;
                    }
                }
            }
        }

        if (limits && v >= 0.0) {
            double a = acceleration;
            if (row.Distance <= 0.0 || (kind & scan_flags::passed) != 0) {
                if ((kind & scan_flags::track) != 0) {
                    // A limit under the consist holds while any part of its track does.
                    if (v < 1.0 || segment_length(row.Track) + row.Distance >= -ConsistLength) {
                        speed_target = std::min(speed_target, v);
                        if ((kind & scan_flags::end_of_track) != 0 && rail) {
                            next_speed = 0.0;
                        }
                    }
                    continue;
                }
                // A passed stop that is still active asks for firm braking at once.
                a = v == 0.0 ? -1.0 : acceleration;
            } else {
                constexpr std::uint32_t stop_point_row = scan_flags::active | scan_flags::event | scan_flags::stop_point;
                // Standing short of a stop point, the braking law says nothing useful, as both
                // speeds are 0. The consist may move up when the point is over 400 m away or a
                // departure is pending; otherwise it holds.
                if (speed < 0.01 && (row.Flags & stop_point_row) == stop_point_row && !state.stop_reached) {
                    a = (row.Distance > 400.0 || (DriveFlags & drive_flags::departure_pending) != 0) ? acceleration
                                                                                                       : 0.0;
                } else {
                    // The constant acceleration that turns the present speed into v at the row.
                    a = (v * v - speed * speed) / (kmh2_per_m_to_ms2 * std::max(row.Distance, min_braking_distance));
                    // A reduction to a speed other than 0 keeps the plain braking value. For a
                    // stop or a higher speed it blends: at 1.5 k, with a = -0.4 and a limit of
                    // 0.6, the result is 0.1. The test of k avoids a division by zero.
                    if (v > speed || v == 0.0) {
                        const double k = BrakingDistanceMultiplier(static_cast<float>(v)) * BrakingDistance;
                        if (k > 0.0) {
                            // From 2k on the limit, within k the braking value.
                            a = vk38::lerp(a, AccelerationLimit, clamp_value((row.Distance - k) / k, 0.0, 1.0));
                        }
                    }
                    // This close to the row its speed applies right away.
                    if (row.Distance < StopDistanceMin && v < speed_target) {
                        speed_target = v;
                    }
                }
            }
            const double present = acceleration;
            bool limiting = false;
            // A row takes over if it demands less acceleration without offering a higher speed, so
            // a faster section behind a slow one cannot hide it.
            if (present > a && v <= next_speed) {
                acceleration = a;
                limiting = true;
            } else if (present > 0.0 && next_speed >= v) {
                // While the consist may still accelerate, a later row of the same speed moves the distance on.
                limiting = true;
            }
            if (limiting) {
                next_speed = v;
                distance = row.Distance;
            }
        }

        if (next_speed >= 0.0) {
            constexpr std::uint32_t event_in_use = scan_flags::active | scan_flags::event;
            // The first event in use is kept as the one to act on, unless a stop point or a
            // pending command has already claimed the place.
            if ((row.Flags & event_in_use) == event_in_use && CommandEvent == nullptr) {
                CommandEvent = row.Event;
            }
            if (next_speed == 0.0) {
                // Nothing beyond a stop is looked at.
                break;
            }
        }
    }

    // For a train the signal's limit ends when this pass saw no switch, signal or stop point that
    // could still belong to it.
    if (SignalSpeedLimit >= 0.0 &&
        (DriveFlags & (drive_flags::switch_ahead | drive_flags::signal_ahead | drive_flags::stop_point_seen)) == 0 &&
        train_order) {
        SignalSpeedLimit = -1.0;
    }
    if (state.stop_reached && speed < 0.01) {
        speed_target = 0.0;
    } else {
        // These members hold -1 when no limit is in force, which a plain minimum would take for
        // the lowest speed.
        speed_target = min_speed_limit(speed_target, SignalSpeedLimit);
        speed_target = min_speed_limit(speed_target, SectionSpeedLimit);
        speed_target = min_speed_limit(speed_target, RoadSpeedLimit);
        speed_target = min_speed_limit(speed_target, PermissiveSpeedLimit);
    }
    DistanceToSignal = state.nearest_signal;
    return state.result;
}

// Applies a section's speed after the head has passed its start; the caller ensures a negative
// distance. A positive SectionLength is an extent, 0 marks nothing to keep, and a negative one has
// no end. With 500 m and a consist of 200 m, a higher speed applies beyond -200 m, and past -700 m
// the limit is lifted and the row dropped.
void TAutoDriver::update_section_limit(TScanPoint &row) {
    const double length = row.SectionLength;
    const double in_force = SectionSpeedLimit;
    const std::string name = row.Event != nullptr ? row.Event->name : std::string();
    // A lower limit applies as soon as the head passes the section's start.
    if (length != 0.0 && min_speed_limit(row.Speed, in_force) == row.Speed && row.Speed != in_force) {
        // The row stays active so that its end can still be noticed in later updates.
        SectionSpeedLimit = row.Speed;
        return;
    }
    if (length == 0.0) {
        if (scan_table_logging()) {
            write_log("TableUpdate: Event is behind. SVD = 0: " + name);
        }
        row.Flags = 0;
    } else if (length > 0.0) {
        // Once the speed is in force this test fails, and later updates reach the check for the
        // section's end.
        if (row.Distance < -ConsistLength && row.Speed != in_force) {
            // A higher limit applies once the tail has passed.
            SectionSpeedLimit = row.Speed;
        } else if (row.Distance < -ConsistLength - length) {
            SectionSpeedLimit = -1.0;
            if (scan_table_logging()) {
                write_log("TableUpdate: Event is behind. SVD > 0: " + name);
            }
            row.Flags = 0;
        }
    } else if (row.Distance < -ConsistLength) {
        // A section without an end: the limit stays in force.
        SectionSpeedLimit = row.Speed;
        if (scan_table_logging()) {
            write_log("TableUpdate: Event is behind. SVD < 0: " + name);
        }
        // The row is no longer needed, as the limit now lives in SectionSpeedLimit until another
        // section replaces it.
        row.Flags = 0;
    }
}
