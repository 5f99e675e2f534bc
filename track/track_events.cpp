/*
 * Ties a track to its events and its vehicles. Event names are resolved to pointers once, by
 * AssignEvents, and the queue methods then hand those pointers to the scheduler, skipping entries
 * that did not resolve. The vehicle list is shared by arrival, departure, radio stop and sound
 * refresh. In multiplayer, a named track also tells the companion link when that list fills or
 * empties.
 */
#include "track/track.h"

#include "events/basic_event.h"
#include "events/event_scheduler.h"
#include "foundation/config.h"
#include "foundation/log.h"
#include "input/companion_link.h"
#include "track/isolated.h"
#include "vehicle/dynamic_object.h"

#include <algorithm>

namespace {

constexpr int message_track_occupied = 8;
constexpr int message_track_free = 9;

} // namespace

void TTrack::AssignEvents() {
    struct event_list {
        const char *keyword;
        track_event_list TTrack::*list;
    };
    // The binding order, which is also the order of the automatic events.
    static constexpr event_list lists[] = {
        {"event0", &TTrack::Events0}, {"eventall0", &TTrack::EventsAll0}, {"event1", &TTrack::Events1},
        {"eventall1", &TTrack::EventsAll1}, {"event2", &TTrack::Events2}, {"eventall2", &TTrack::EventsAll2},
    };
    for (const event_list &list : lists) {
        // An entry whose name is not found stays in the list with a null event, so both queue
        // methods must test the pointer.
        for (track_event_entry &entry : this->*list.list) {
            entry.event = Events.event_by_name(entry.name);
            if (entry.event != nullptr) {
                HasEvents = true;
            } else {
                write_error_log("Bad track: \"" + name + "\" can't find assigned event \"" + entry.name + "\"");
            }
        }
    }
    // Automatic events need bit 0 of hidden_events and a track name, because the name is the first
    // part of the lookup key.
    if ((Global.hidden_events & 1) == 0 || name.empty()) {
        return;
    }
    // A track named "t1" picks up "t1:event0", "t1:eventall0" and so on. They go behind the
    // entries listed by name, so they are queued after them.
    for (const event_list &list : lists) {
        if (basic_event *automatic = Events.event_by_name(name + ':' + list.keyword)) {
            (this->*list.list).push_back({std::string(), automatic});
            HasEvents = true;
        }
    }
}

void TTrack::QueueEvents(const track_event_list &events, TDynamicObject *vehicle) {
    for (const track_event_entry &entry : events) {
        if (entry.event != nullptr) {
            Events.schedule(entry.event, vehicle, 0.0);
        }
    }
}

// Queues the events whose own delay is at most limit, with no extra delay added. An event with
// delay 5 passes a limit of 5 but not one of 4.
void TTrack::QueueEventsByDelay(const track_event_list &events, TDynamicObject *vehicle, double limit) {
    for (const track_event_entry &entry : events) {
        if (entry.event != nullptr && entry.event->delay <= limit) {
            Events.schedule(entry.event, vehicle, 0.0);
        }
    }
}

bool TTrack::AddVehicle(TDynamicObject *vehicle) {
    // A sink track never lists the vehicle: it loses its current track, and the call still reports
    // success.
    if ((Category & track_category::vehicle_sink) != 0) {
        vehicle->CurrentTrack = nullptr;
        return true;
    }
    // Tested before the push, while an empty list still means that this is the first vehicle to
    // arrive.
    if (Global.multiplayer != 0 && TrackVehicles.empty() && name != "none") {
        companion_link::send_name_message(name, message_track_occupied);
    }
    TrackVehicles.push_back(vehicle);
    vehicle->CurrentTrack = this;
    if (vehicle->OverheadBit != 0) {
        vehicle->UpdateOverheadFlags(OverheadValue);
    }
    return true;
}

bool TTrack::HasVehicle(const TDynamicObject *vehicle) const {
    return std::find(TrackVehicles.begin(), TrackVehicles.end(), vehicle) != TrackVehicles.end();
}

// Takes the vehicle out of the list and returns whether it was there. The vehicle's CurrentTrack
// is left as it was.
bool TTrack::RemoveVehicle(TDynamicObject *vehicle) {
    bool found = false;
    // Vehicles leave mostly at either end of the queue.
    if (!TrackVehicles.empty() && TrackVehicles.front() == vehicle) {
        TrackVehicles.pop_front();
        found = true;
    } else if (!TrackVehicles.empty() && TrackVehicles.back() == vehicle) {
        TrackVehicles.pop_back();
        found = true;
    } else {
        const auto at = std::find(TrackVehicles.begin(), TrackVehicles.end(), vehicle);
        if (at != TrackVehicles.end()) {
            TrackVehicles.erase(at);
            found = true;
        }
    }
    if (Global.multiplayer != 0 && TrackVehicles.empty() && name != "none") {
        companion_link::send_name_message(name, message_track_free);
    }
    return found;
}

void TTrack::StopVehiclesByRadio() {
    for (TDynamicObject *vehicle : TrackVehicles) {
        vehicle->TriggerRadioStop();
    }
}

void TTrack::RefreshVehicleSounds() {
    for (TDynamicObject *vehicle : TrackVehicles) {
        vehicle->UpdateSounds();
    }
}

// Gives the circuit's name only when the circuit has neither a busy nor a free event; otherwise
// the result is empty.
std::string TTrack::ReportedCircuitName() const {
    if (Isolated != nullptr && Isolated->BusyEvent == nullptr && Isolated->FreeEvent == nullptr) {
        return Isolated->CircuitName;
    }
    return {};
}
