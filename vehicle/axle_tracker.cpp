/*
 * Turns a signed travel distance into a place on the track network. Init puts the axle on its
 * first track and has to come before Move. Move then loops: it fires the current track's events,
 * adds the distance to Distance, and either settles there and calls UpdatePose or steps to a
 * neighbouring track through EnterTrack and carries the remainder over. Track, Segment, Distance
 * and TrackDirection describe the place together, so they must change together.
 */
#include "vehicle/axle_tracker.h"

#include "ai/auto_driver.h"
#include "foundation/log.h"
#include "physics/vehicle_physics.h"
#include "track/isolated.h"
#include "track/segment.h"
#include "track/track.h"
#include "vehicle/dynamic_object.h"

#include <glm/gtc/constants.hpp>

#include <cmath>
#include <cstdlib>

namespace {

// Boundaries one move may cross; only a chain of zero-length tracks gets near it.
constexpr int max_boundaries = 10000;

// Without an owner or physics the speed counts as 0, so Move treats the axle as standing and
// queues the standing events.
double owner_speed_kmh(const TDynamicObject *owner) {
    return owner != nullptr && owner->Physics ? std::abs(owner->Physics->SpeedKmh) : 0.0;
}

std::string owner_physics_name(const TDynamicObject *owner) {
    if (owner == nullptr) {
        return {};
    }
    return owner->Physics ? owner->Physics->Name : owner->Name;
}

bool drives_consist(const TAutoDriver *driver) {
    return driver != nullptr && (driver->DriveFlags & drive_flags::drives_consist) != 0;
}

} // namespace

bool TAxleTracker::Init(TTrack *track, TDynamicObject *owner, int direction) {
    TrackDirection = direction < 0 ? -1.0 : 1.0;
    // Set before EnterTrack, which hands the owner to switches and circuits and asks it for a
    // crossing route.
    Owner = owner;
    EnterTrack(track, 0);
    DriverEventsArmed = 3;
    AllEventsArmed = 3;
    return !Segment;
}

TTrack *TAxleTracker::EnterTrack(TTrack *track, int end) {
    TTrack *const old = Track;
    if (track != nullptr) {
        if (track->Kind == track_kind::switch_ && old != nullptr) {
            // The end of the switch that the old track touches: a route's end
            // runs through the blades against the switch's setting.
            const int code = end == 1 ? old->NextEnd : old->PrevEnd;
            // Halving the end code gives the switch position: 0 and 1 give 0, 2 and 3 give 1. Code
            // 0 forces nothing.
            if (code > 0) {
                track->ForcePosition(code / 2, Owner);
            }
        } else if (track->Kind == track_kind::crossing) {
            int route = Owner != nullptr ? Owner->CrossingRouteFor(track) : 0;
            if (route == 0 && old != nullptr) {
                // Without a plan, straight through from the end entered: a fixed
                // route would turn a vehicle coming from the other side round.
                route = track->SelectCrossingRoute(end == 1 ? old->NextEnd : old->PrevEnd, 3);
            }
            // The route's sign gives the way it is run, its size less one the position to force.
            // Route -3 forces position 2 and turns TrackDirection round when end is 1, but not
            // when end is 0. Zero must not get through, as it would force position -1.
            CrossingRoute = route != 0 ? route : 1;
            if ((end == 1 ? CrossingRoute : -CrossingRoute) < 0) {
                TrackDirection = -TrackDirection;
            }
            track->ForcePosition(std::abs(CrossingRoute) - 1, nullptr);
        }
    } else if (old != nullptr) {
        track = old->CreateHelperTrack(end);
        if (track != nullptr && end == 0) {
            TrackDirection = -TrackDirection;
        }
    }
    if (track != nullptr) {
        // Helper tracks count too: an axle leaving a circuit onto one leaves the circuit.
        if (track->Isolated != nullptr) {
            // The new circuit is counted before the old one is released, so a step between two
            // tracks of one circuit does not drop its count in between.
            track->Isolated->ChangeOccupancy(1, Owner);
        }
        if (old != nullptr && old->Isolated != nullptr) {
            old->Isolated->ChangeOccupancy(-1, Owner);
        }
    }
    Track = track;
    Segment = track != nullptr ? track->Segment : nullptr;
    if (track == nullptr) {
        write_error_log(owner_physics_name(Owner) + " at NULL track");
    }
    return track;
}

// Must run before EnterTrack replaces Track, as it asks the track being left. True tells Move to
// call register_again once the new track is entered.
bool TAxleTracker::take_off_track(bool fires) {
    if (!fires || Owner == nullptr || !Track->HasVehicle(Owner)) {
        return false;
    }
    if (Owner->CurrentTrack != nullptr) {
        Owner->CurrentTrack->RemoveVehicle(Owner);
        Owner->CurrentTrack = nullptr;
    }
    return true;
}

void TAxleTracker::fire_once(int bit, const track_event_list &driver_events, const track_event_list &all_events,
                             bool driver_fires, bool all_fire) {
    // The bit is cleared even when the list may not be queued, so a later call on the same track
    // cannot catch up on it. With 3 armed, bit 1 leaves 2, and the forward events can still fire.
    if ((DriverEventsArmed & bit) != 0) {
        DriverEventsArmed &= ~bit;
        if (driver_fires) {
            TTrack::QueueEvents(driver_events, Owner);
        }
    }
    if ((AllEventsArmed & bit) != 0) {
        AllEventsArmed &= ~bit;
        if (all_fire) {
            TTrack::QueueEvents(all_events, Owner);
        }
    }
}

// Needs Track and Owner non-null; Move calls it only after take_off_track and EnterTrack have
// succeeded. The result depends on AddVehicle having set CurrentTrack, which take_off_track
// cleared.
bool TAxleTracker::register_again() {
    Track->AddVehicle(Owner);
    DriverEventsArmed = 3;
    AllEventsArmed = 3;
    return Owner->CurrentTrack != nullptr;
}

bool TAxleTracker::Move(double distance, bool fires) {
    const bool live = std::abs(distance) > 0.01 && owner_speed_kmh(Owner) > 0.01;
    double b = 0.0;
    if (live && Owner != nullptr && Owner->ControllingDriver != nullptr) {
        const TAutoDriver &driver = *Owner->ControllingDriver;
        // The driver's direction is brought into the track's sense: 1 becomes -1 when the driver's
        // vehicle is placed the other way round, and 1 again when the axle runs against the track.
        // Without a controlling driver it stays 0 and neither directional list fires.
        b = driver.TravelDirection;
        if (driver.Vehicle != nullptr && driver.Vehicle->Orientation != Owner->Orientation) {
            b = -b;
        }
        b *= TrackDirection < 0.0 ? -1.0 : 1.0;
    }
    const TAutoDriver *own_driver = Owner != nullptr ? Owner->Driver.get() : nullptr;
    double s = TrackDirection * distance;

    // Each turn handles one track, so events of short tracks crossed within a single move are not
    // skipped.
    for (int boundaries = 0; Track != nullptr; ++boundaries) {
        if (Track->HasEvents) {
            if (live) {
                if (s < 0.0 && b < 0.0) {
                    fire_once(1, Track->Events1, Track->EventsAll1, fires && drives_consist(own_driver), fires);
                } else if (s > 0.0 && b >= 1.0) {
                    fire_once(2, Track->Events2, Track->EventsAll2, fires && drives_consist(own_driver), fires);
                }
            } else {
                if (drives_consist(own_driver)) {
                    TTrack::QueueEvents(Track->Events0, Owner);
                }
                TTrack::QueueEvents(Track->EventsAll0, Owner);
            }
        }
        if (!Segment) {
            return false;
        }
        if (boundaries >= max_boundaries) {
            write_error_log("Bad track: " + owner_physics_name(Owner) + " stopped in a chain of empty tracks at \"" +
                            Track->name + "\"");
            // The distance still left is dropped. The inner max keeps the upper bound from falling
            // below 0, which std::clamp does not allow.
            Distance = std::clamp(Distance, 0.0, std::max(Segment->Length, 0.0));
            return UpdatePose();
        }
        // From here s is a position from the segment's start, no longer a distance to travel.
        s += Distance;
        const double length = Segment->Length;
        bool reregister = false;
        if (s < 0.0) {
            reregister = take_off_track(fires);
            const double old_direction = TrackDirection;
            TTrack *next = Track->Neighbour(Track->Kind == track_kind::crossing ? CrossingRoute : 0, TrackDirection);
            if (EnterTrack(next, 0) == nullptr) {
                return false;
            }
            // A position of -2 means 2 m are left to run. With the direction kept, a next segment
            // of 20 m is entered at its end and the next turn gives 18; with it turned, the axle
            // starts at 0 and gets to 2.
            if (TrackDirection != old_direction) {
                Distance = 0.0;
                s = -s;
            } else {
                Distance = Segment ? Segment->Length : 0.0;
            }
        } else if (s <= length) {
            // Reached only on the track where the axle settles, so tracks merely crossed in this
            // move are left out.
            if (fires && Owner != nullptr && Owner->Physics && Owner->Physics->OccupiedCab != 0) {
                TTrack::QueueEventsByDelay(Track->Events1, Owner, -1.0);
                TTrack::QueueEventsByDelay(Track->Events2, Owner, -1.0);
                TTrack::QueueEventsByDelay(Track->EventsAll1, Owner, -1.0);
                TTrack::QueueEventsByDelay(Track->EventsAll2, Owner, -1.0);
            }
            Distance = s;
            return UpdatePose();
        } else {
            reregister = take_off_track(fires);
            const double old_direction = TrackDirection;
            TTrack *next = Track->Neighbour(Track->Kind == track_kind::crossing ? CrossingRoute : 1, TrackDirection);
            if (EnterTrack(next, 1) == nullptr) {
                return false;
            }
            // The mirror case: position 23 on a 20 m segment leaves 3. The next turn gives 3 from
            // the new start or, with the direction turned on a 30 m segment, 27.
            s -= length;
            if (TrackDirection != old_direction) {
                Distance = Segment ? Segment->Length : 0.0;
                s = -s;
            } else {
                Distance = 0.0;
            }
        }
        // Done before the next turn, so that the new track's events are armed when the loop tests
        // them.
        if (reregister && !register_again()) {
            return false;
        }
    }
    return false;
}

bool TAxleTracker::UpdatePose() {
    if (!Segment) {
        return false;
    }
    segment_angles angles;
    Segment->PoseAtDistance(Distance, Location, angles);
    if (TrackDirection < 0.0) {
        angles.roll = -angles.roll;
        angles.pitch = -angles.pitch;
        // Half a turn is added or subtracted so that a heading from 0 up to a full turn stays in
        // that range: 1.0 becomes about 4.14, and 4.14 becomes about 1.0.
        angles.heading += angles.heading >= glm::pi<double>() ? -glm::pi<double>() : glm::pi<double>();
    }
    Angles = {angles.roll, angles.pitch, angles.heading};
    return true;
}

double TAxleTracker::DistanceToEnd(int direction) const {
    if (!Segment) {
        return 0.0;
    }
    // At 30 m on a 100 m segment, direction 1 gives 70 along the track and 30 against it.
    return direction * TrackDirection > 0.0 ? Segment->Length - Distance : Distance;
}
