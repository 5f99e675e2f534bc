#include "ai/scan_point.h"

#include "ai/auto_driver.h"
#include "events/basic_event.h"
#include "events/command_code.h"
#include "track/track.h"

#include <cmath>
#include <cstdio>

namespace {

// Commands that leave one speed kind: a signal or an unknown command replaces
// the shunt, stop-point and permissive bits, the other commands add theirs.
constexpr std::uint32_t replaced_command_bits = scan_flags::shunt_speed | scan_flags::stop_point |
                                                scan_flags::permissive_stop;

bool switch_in_position_1(const TTrack &track) {
    // A track of a non-plain kind without switch data counts as position 1.
    return !track.SwitchExtension || (track.SwitchExtension->State & 1) != 0;
}

} // namespace

double end_of_route_speed(const TTrack &track) { return (track.Category & track_category::rail) != 0 ? 0.0 : 20.0; }

int crossing_route_of(std::uint32_t flags) {
    return static_cast<std::int32_t>(flags) >> scan_flags::crossing_route_shift;
}

void TScanPoint::SetFromTrack(TTrack *track, double distance, std::uint32_t flags) {
    Distance = distance;
    Track = track;
    if (track == nullptr) {
        return;
    }
    Flags = flags | scan_flags::track;
    if (track->Kind != track_kind::normal) {
        Flags |= scan_flags::switch_track;
        if (switch_in_position_1(*track)) {
            Flags |= scan_flags::switch_position;
        }
    }
    Speed = (flags & scan_flags::end_of_track) != 0 ? end_of_route_speed(*track) : track->VelocityLimit();
    if (track->Segment) {
        // The end through which the route enters the track.
        Location = (flags & scan_flags::reversed) != 0 ? track->Segment->Point2 : track->Segment->Point1;
    }
}

bool TScanPoint::SetFromEvent(basic_event *event, double distance, unsigned order) {
    Distance = distance;
    Flags = scan_flags::active | scan_flags::event;
    Event = event;
    Location = event != nullptr ? event->source_location() : glm::dvec3(0.0);
    ReadEventCommand();
    if (order < order_code::obey_train) {
        return ((Flags & (scan_flags::signal_speed | scan_flags::shunt_speed)) != 0 && Speed == 0.0) ||
               (Flags & scan_flags::outside_station) != 0;
    }
    return (order & order_code::obey_train) != 0 && (Flags & scan_flags::signal_speed) != 0 && Speed == 0.0;
}

void TScanPoint::ReadEventCommand() {
    if (Event == nullptr) {
        return;
    }
    const int code = Event->source_command();
    const double value1 = Event->source_value(1);
    const double value2 = Event->source_value(2);
    switch (code) {
    case command_codes::set_velocity:
        Flags = (Flags & ~replaced_command_bits) | scan_flags::signal_speed;
        Speed = value1;
        if (value1 == 0.0 && value2 != 0.0) {
            // A stop signal that may be passed at the second value.
            Speed = value2;
            Flags |= scan_flags::permissive_stop;
        }
        break;
    case command_codes::road_velocity:
        Flags |= scan_flags::road_speed;
        Speed = value1;
        break;
    case command_codes::section_velocity:
        Flags |= scan_flags::section_speed;
        Speed = value1;
        SectionLength = value2;
        break;
    case command_codes::shunt_velocity:
        Flags |= scan_flags::shunt_speed;
        Speed = value1;
        break;
    case command_codes::set_proximity_velocity:
        Flags |= scan_flags::proximity_speed;
        Speed = -1.0;
        break;
    case command_codes::passenger_stop_point:
        Flags |= scan_flags::stop_point;
        Speed = 0.0;
        break;
    case command_codes::outside_station:
        Flags |= scan_flags::outside_station;
        Speed = -1.0;
        break;
    default:
        // Change_direction and unknown commands: stand at the point.
        Flags &= ~replaced_command_bits;
        Speed = 0.0;
        break;
    }
}

bool TScanPoint::Refresh() {
    if (Distance < 0.0) {
        Flags |= scan_flags::passed;
    }
    if ((Flags & scan_flags::track) != 0 && Track != nullptr) {
        // The end of the route keeps its own speed, so a train brakes for a buffer stop ahead.
        Speed = (Flags & scan_flags::end_of_track) != 0 ? end_of_route_speed(*Track) : Track->VelocityLimit();
        if ((Track->Category & track_category::rail) != 0) {
            if ((Flags & scan_flags::switch_track) != 0 &&
                switch_in_position_1(*Track) != ((Flags & scan_flags::switch_position) != 0)) {
                Flags ^= scan_flags::switch_position;
                // The route traced beyond a switch ahead is no longer valid.
                return (Flags & scan_flags::passed) == 0;
            }
        } else if ((Flags >> scan_flags::crossing_route_shift) > 1u) {
            // Any route but straight on, taken unsigned: turning through a crossing.
            Speed = 30.0;
        }
    } else if ((Flags & scan_flags::event) != 0 && Event != nullptr) {
        // A passed point keeps its speed unless it was a stop; one ahead may change its command.
        if ((Flags & scan_flags::passed) == 0 || Speed == 0.0) {
            ReadEventCommand();
        }
    }
    return false;
}

bool TScanPoint::IsSignalForOrder(unsigned order) const {
    if (order < order_code::obey_train) {
        return (Flags & (scan_flags::signal_speed | scan_flags::shunt_speed | scan_flags::outside_station)) != 0;
    }
    return (order & order_code::obey_train) != 0 && (Flags & scan_flags::signal_speed) != 0;
}

std::string TScanPoint::Name() const {
    if (Track != nullptr) {
        return Track->name;
    }
    if (Event != nullptr) {
        return Event->name;
    }
    return {};
}

std::string TScanPoint::Text() const {
    if ((Flags & scan_flags::active) == 0) {
        return "Empty";
    }
    char buffer[64];
    if (Speed == -1.0) {
        std::snprintf(buffer, sizeof(buffer), "0x%08X   %6.1f     -   ", static_cast<unsigned>(Flags), Distance);
    } else {
        // The integer part, printed from a double so that no speed can overflow an int; + 0.0 drops a minus zero.
        std::snprintf(buffer, sizeof(buffer), "0x%08X   %6.1f   %3.0f   ", static_cast<unsigned>(Flags), Distance,
                      std::trunc(Speed) + 0.0);
    }
    return buffer + Name();
}
