#include "ai/auto_driver.h"

#include "ai/scan_table_support.h"
#include "events/basic_event.h"
#include "foundation/log.h"
#include "foundation/utilities.h"
#include "input/keyboard_input.h"
#include "physics/vehicle_physics.h"
#include "track/track.h"
#include "vehicle/dynamic_object.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

namespace {

// Far beyond any scan range over real tracks; only a loop of tracks without
// length gets here, and the trace then ends as at the end of the route.
constexpr int max_traced_tracks = 10000;
// The search for an event's nearest point takes at most this many steps per track.
constexpr double max_search_steps = 100000.0;

// Calls f for each passive event of the track's driver list for the direction, in list order.
template <typename F>
void for_each_driver_event(const TTrack &track, double direction, F &&f) {
    for (const track_event_entry &entry : direction > 0.0 ? track.Events2 : track.Events1) {
        if (entry.event != nullptr && entry.event->passive) {
            f(entry.event);
        }
    }
}

double squared_distance(const glm::dvec3 &a, const glm::dvec3 &b) {
    const glm::dvec3 d = a - b;
    return glm::dot(d, d);
}

// The choice 1..3 of the route through a crossing.
int crossing_choice(const TTrack &crossing, bool ai_controlled) {
    if (ai_controlled) {
        const int roads = crossing.SwitchExtension ? crossing.SwitchExtension->EndCount - 1 : 1;
        return static_cast<int>(std::floor(random_between(0.0, std::max(roads, 1) - 0.001))) + 1;
    }
    if (keyboard_input::key_state(GLFW_KEY_LEFT) != 0) {
        return 1;
    }
    return keyboard_input::key_state(GLFW_KEY_RIGHT) != 0 ? 2 : 3;
}

// The crossing's end 0..3 through which the route enters it.
int crossing_entry_end(const TTrack &crossing, const TTrack *previous, double direction) {
    if (previous != nullptr) {
        return direction < 0.0 ? previous->PrevEnd : previous->NextEnd;
    }
    // A trace that starts on the crossing: the end of its present route behind the head.
    const int route = crossing.SwitchExtension ? (crossing.SwitchExtension->State & 1) : 0;
    return 2 * route + (direction < 0.0 ? 1 : 0);
}

} // namespace

std::vector<basic_event *> track_driver_events(TTrack *track, double direction) {
    std::vector<basic_event *> events;
    if (track != nullptr) {
        for_each_driver_event(*track, direction, [&events](basic_event *event) { events.push_back(event); });
    }
    return events;
}

double event_distance_from_track(TTrack *track, basic_event *event, double direction, double base_distance,
                                 int depth, bool from_far_end) {
    if (track == nullptr || event == nullptr || !track->Segment) {
        return base_distance;
    }
    const TSegment &segment = *track->Segment;
    const double length = segment.Length;
    if (!(length > 0.0) || !std::isfinite(length)) {
        // Every point of a track without length lies at its entry.
        return base_distance;
    }
    const glm::dvec3 source = event->source_location();
    // Steps of about a metre, fewer on very long tracks.
    const double step = std::max(1.0 / length, 1.0 / max_search_steps);
    const double signed_step = direction > 0.0 ? step : -step;
    double t = direction > 0.0 ? 0.0 : 1.0;
    double nearest = squared_distance(segment.PointAt(t), source);
    int steps = 0;
    for (;;) {
        t += signed_step;
        const double here = squared_distance(segment.PointAt(t), source);
        ++steps;
        if (!(here < nearest && step <= t && t <= 1.0 - step)) {
            break;
        }
        nearest = here;
    }
    const bool turned_back = steps == 1;
    if ((turned_back || t <= step || t > 1.0 - step) && depth < 3) {
        double onward = turned_back ? -direction : direction;
        TTrack *neighbour = track->Neighbour(onward > 0.0 ? 1 : 0, onward);
        const double offset = turned_back ? 0.0 : (from_far_end ? -length : length);
        if (neighbour != nullptr && neighbour->Kind == track_kind::crossing) {
            return base_distance + offset;
        }
        return event_distance_from_track(neighbour, event, onward, base_distance + offset, depth + 1, turned_back);
    }
    double u = t - signed_step;
    if (direction < 0.0) {
        u = 1.0 - u;
    }
    return from_far_end ? base_distance - length * u : base_distance + length * u;
}

void TAutoDriver::ScanTableTrace(double range, TDynamicObject *vehicle) {
    const unsigned order = current_order();
    const bool logging = scan_table_logging();
    TTrack *track = nullptr;
    double direction = 1.0; // +1 along the track from its start to its end
    double distance = 0.0;  // from the head to the end through which the route enters the track
    double length = 0.0;

    if (ScanDirection == TravelDirection) {
        if (ScanDirection == 0 || ScanTable.empty() || ScanTraceCut) {
            return;
        }
        const int rows = static_cast<int>(ScanTable.size());
        if (NextSignalIndex >= rows) {
            NextSignalIndex = -1;
        }
        if (StopSignalIndex >= rows) {
            StopSignalIndex = -1;
        }
        if (StopSignalIndex >= 0) {
            const TScanPoint &stop = ScanTable[StopSignalIndex];
            const bool stops_train = (order & order_code::obey_train) != 0 && (stop.Flags & scan_flags::signal_speed) != 0;
            const bool stops_shunt =
                order < order_code::obey_train &&
                (stop.Flags & (scan_flags::signal_speed | scan_flags::shunt_speed | scan_flags::outside_station)) != 0;
            if (stop.Speed == 0.0 && (stops_train || stops_shunt)) {
                // Nothing is traced beyond a stop signal.
                return;
            }
        }
        const TScanPoint &last = ScanTable.back();
        track = last.Track;
        direction = (last.Flags & scan_flags::reversed) != 0 ? -1.0 : 1.0;
        if (track == nullptr) {
            return;
        }
        length = segment_length(track);
        // The end of the route lies at the track's far end; the trace counts from its entry.
        distance = (last.Flags & scan_flags::end_of_track) != 0 ? last.Distance - length : last.Distance;
    } else {
        ScanDirection = TravelDirection;
        const TAxleTracker *axle = nullptr;
        if (vehicle != nullptr && vehicle->EventAxle >= 0 && vehicle->EventAxle < 2) {
            axle = &vehicle->Axles[vehicle->EventAxle];
        }
        ScanLastTrackSpeed = -1.0;
        ScanTable.clear();
        ScanLastIndex = -1;
        ScanLastTrack = nullptr;
        NextSignalIndex = -1;
        StopSignalIndex = -1;
        if (SignalSpeedLimit == 0.0) {
            SignalSpeedLimit = -1.0;
        }
        ScanDistanceMoved = 0.0;
        ScanTraceCut = false;
        if (axle == nullptr || axle->Track == nullptr) {
            // Nothing to trace from: the next check tries again.
            ScanDirection = 0;
            return;
        }
        track = axle->Track;
        length = segment_length(track);
        double along = axle->Distance;
        direction = axle->TrackDirection * (2 * vehicle->Orientation - 1) < 0.0 ? -1.0 : 1.0;
        if (direction < 0.0) {
            along = length - along;
        }
        const double lateral = vehicle->Physics ? vehicle->Physics->DerailTilt : 0.0;
        const glm::dvec3 outer_end = vehicle->Orientation == 0 ? vehicle->FrontEnd : vehicle->RearEnd;
        const double gap = glm::length(vehicle->Side * lateral + axle->Location - outer_end);
        // The vehicle's outer end is the tail; the head lies the consist's length beyond it.
        distance = -ConsistLength - (along - gap);
        if (ScanDirection == 0) {
            return;
        }
    }

    double direction_into_last = direction; // the route's direction through ScanLastTrack
    for (int traced = 0;; ++traced) {
        if (traced == max_traced_tracks) {
            // Only a loop of tracks without length gets here: the route ends
            // where the trace stopped, and continuations trace nothing more.
            write_error_log("Bad track: the route ahead of " + VehicleName() + " runs through more than " +
                            std::to_string(max_traced_tracks) + " tracks; it ends at \"" + track->name + "\"");
            ScanTraceCut = true;
            add_end_of_route(distance, direction_into_last);
            return;
        }
        if (distance >= range) {
            // An inactive row that only marks where a later continuation resumes.
            ScanTableAdd();
            ScanTable.back().SetFromTrack(track, distance, direction < 0.0 ? scan_flags::reversed : 0u);
            return;
        }
        if (track != ScanLastTrack) {
            if (logging) {
                write_log("Speed table for " + VehicleName() + " tracing through track " + track->name);
            }
            for_each_driver_event(*track, direction, [&](basic_event *event) {
                if (!ScanTableHasNoEvent(event)) {
                    if (logging) {
                        write_log("Speed table for " + VehicleName() + " already contains event " + event->name);
                    }
                    return;
                }
                ScanTableAdd();
                if (logging) {
                    write_log("Speed table for " + VehicleName() + " found new event, " + event->name);
                }
                TScanPoint &row = ScanTable.back();
                const double at = event_distance_from_track(track, event, direction, distance, 0, false);
                if (row.SetFromEvent(event, at, order)) {
                    // The trace ends at a stop signal.
                    range = row.Distance;
                    StopSignalIndex = ScanLastIndex;
                    if (NextSignalIndex == -1) {
                        NextSignalIndex = ScanLastIndex;
                    }
                    if (logging) {
                        write_log("(stop signal from " + row.Name() + ")");
                    }
                } else {
                    if (row.IsSignalForOrder(order) && NextSignalIndex == -1) {
                        NextSignalIndex = ScanLastIndex;
                    }
                    if (logging) {
                        write_log("(forward signal for " +
                                  (NextSignalIndex >= 0 ? ScanTable[NextSignalIndex].Name()
                                                        : std::string("unknown semaphor")) +
                                  ")");
                    }
                }
            });
            const double limit = track->VelocityLimit();
            const bool crossing = track->Kind == track_kind::crossing;
            if (limit != 0.0 && track->EventMarkers == 0 && limit == ScanLastTrackSpeed && !crossing) {
                // No change of limit; a curve is still recorded.
                if (track->CurrentRadius != 0.0 || (ScanLastTrack != nullptr && ScanLastTrack->CurrentRadius != 0.0)) {
                    ScanTableAdd();
                    ScanTable.back().SetFromTrack(track, distance,
                                                  direction < 0.0 ? 0x85u : 0x81u);
                }
            } else {
                ScanTableAdd();
                TScanPoint &row = ScanTable.back();
                row.SetFromTrack(track, distance, direction < 0.0 ? 5u : 1u);
                if (crossing) {
                    const int entry = crossing_entry_end(*track, ScanLastTrack, direction);
                    const int route = track->SelectCrossingRoute(entry, crossing_choice(*track, AIControlled));
                    row.Flags = (row.Flags & ~(0xF0000000u | scan_flags::reversed)) |
                                (static_cast<std::uint32_t>(route) << scan_flags::crossing_route_shift);
                    if (route < 0) {
                        row.Flags |= scan_flags::reversed;
                    }
                    if (direction * route < 0.0) {
                        direction = -direction;
                    }
                    // The route chosen has a segment of its own.
                    length = segment_length(track);
                }
            }
        }
        ScanLastTrack = track;
        distance += length;
        ScanLastTrackSpeed = track->VelocityLimit();
        const bool crossing = track->Kind == track_kind::crossing;
        const int exit = crossing ? crossing_route_of(ScanTable.empty() ? 0u : ScanTable.back().Flags)
                                  : (direction > 0.0 ? 1 : -1);
        double onward = direction;
        TTrack *next = track->Neighbour(exit, onward);
        if (next == nullptr) {
            break;
        }
        if (!ScanTable.empty() && (ScanTable.back().Flags & scan_flags::end_of_track) != 0) {
            // The route goes on beyond what was its end (a turntable joined it).
            ScanTable.pop_back();
            ScanLastIndex = static_cast<int>(ScanTable.size()) - 1;
        }
        const double next_limit = next->VelocityLimit();
        if (ScanLastTrackSpeed > 0.0 && (next_limit > ScanLastTrackSpeed || next_limit < 0.0)) {
            // A track whose end releases a limit always has an active row.
            keep_entry_row(distance - length, direction);
        }
        direction_into_last = direction;
        direction = onward;
        track = next;
        length = segment_length(next);
    }

    if (!ScanTable.empty() && (ScanTable.back().Flags & (scan_flags::active | scan_flags::end_of_track)) ==
                                  (scan_flags::active | scan_flags::end_of_track)) {
        return;
    }
    // The last track keeps a row at its entry, so that its limit holds and a
    // switch thrown there cuts the table back to it.
    keep_entry_row(distance - length, direction);
    add_end_of_route(distance, direction);
}

void TAutoDriver::keep_entry_row(double distance, double direction) {
    if (!ScanTable.empty() && (ScanTable.back().Flags & scan_flags::track) != 0 &&
        ScanTable.back().Track == ScanLastTrack) {
        ScanTable.back().Flags |= scan_flags::active;
        return;
    }
    ScanTableAdd();
    ScanTable.back().SetFromTrack(ScanLastTrack, distance, direction < 0.0 ? 5u : 1u);
}

void TAutoDriver::add_end_of_route(double distance, double direction) {
    ScanTableAdd();
    TScanPoint &end = ScanTable.back();
    // At the free end itself, so that a train brakes for the buffer stop there.
    end.SetFromTrack(ScanLastTrack, distance, direction < 0.0 ? 0x45u : 0x41u);
    if (ScanLastTrack->Segment) {
        end.Location = direction < 0.0 ? ScanLastTrack->Segment->Point1 : ScanLastTrack->Segment->Point2;
    }
}
