#pragma once

#include <glm/vec3.hpp>

#include <memory>
#include <vector>

class TDynamicObject;
class TSegment;
class TTrack;
struct track_event_entry;
using track_event_list = std::vector<track_event_entry>;

// One axle (or bogie centre) following the track network: its track, segment
// and distance along it. Moves by signed distances across track boundaries,
// fires the tracks' events for its vehicle and keeps the vehicle registered on
// tracks and in isolated circuits.
class TAxleTracker {
public:
    // Enters the track at its start with the direction (+1/-1) and arms both
    // event sets; true when no segment could be taken.
    bool Init(TTrack *track, TDynamicObject *owner, int direction);
    // The track entered, or null when the axle ran off the network (logged).
    // end: 0 entered through the start side, 1 through the end side.
    TTrack *EnterTrack(TTrack *track, int end);
    // Positive distances run toward the vehicle's coupler 0 side. fires: this
    // axle fires the driver and moving events and registers the vehicle on
    // tracks. False when the axle ran out of track.
    bool Move(double distance, bool fires);
    // Location and Angles from the segment at Distance; false without one.
    bool UpdatePose();
    // Distance from the segment's end that the axle heads to (its start when
    // it runs against the track).
    double DistanceToEnd(int direction) const;

    glm::dvec3 Location{0.0};
    glm::dvec3 Angles{0.0}; // roll, pitch, heading; radians
    TTrack *Track = nullptr; // not owned
    std::shared_ptr<TSegment> Segment; // kept alive while the axle is on it
    double Distance = 0.0; // metres from the segment's start
    double TrackDirection = 1.0;
    TDynamicObject *Owner = nullptr; // not owned
    int DriverEventsArmed = 3; // bit 1 backward, bit 2 forward
    int AllEventsArmed = 3;
    int CrossingRoute = 0;

private:
    // Leaves the owner's track for re-registration when this axle fires.
    bool take_off_track(bool fires);
    // Disarms one direction's events (bit 1 backward, 2 forward); the lists
    // are queued only when they were armed and may fire.
    void fire_once(int bit, const track_event_list &driver_events, const track_event_list &all_events,
                   bool driver_fires, bool all_fire);
    // Registers the owner on the new track after a boundary; false when none.
    bool register_again();
};
