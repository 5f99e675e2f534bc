#pragma once

#include "scene/basic_node.h"

#include <iosfwd>
#include <string>
#include <vector>

class TDynamicObject;

// A scenery item an event acts on.
struct event_target {
    scene::basic_node *item = nullptr; // null until bound or when not found; not owned
    std::string name;                  // as read
};

// A named scenery event. Events are owned by event_scheduler and live until the
// program ends; tracks, circuits and launchers hold plain pointers.
class basic_event {
public:
    basic_event() = default;
    virtual ~basic_event();

    basic_event(const basic_event &) = delete;
    basic_event &operator=(const basic_event &) = delete;

    // Writes "event <name> <kind> <delay> <targets> <kind parameters>
    // [randomdelay <s>] endevent" and a line break; targets are joined by "|",
    // "none" when there are none.
    virtual void write_definition(std::ostream &out) const;
    // True for kinds that run at once instead of through the queue.
    virtual bool runs_immediately() const;
    virtual std::string kind_name() const = 0;

    // Logs the launch and performs the kind's action.
    void launch();

    basic_event *next_in_queue = nullptr;  // scheduler's time queue; not owned
    basic_event *next_same_name = nullptr; // chain of events sharing a name; not owned
    std::string name;                      // lower case
    bool ignored = false;                  // never runs
    bool passive = false;                  // read by AI drivers' scan instead of run
    int queued = 0;                        // pending launches, 0 or 1
    TDynamicObject *activator = nullptr;   // not owned
    double launch_time = 0.0;              // seconds of simulation time
    double delay = 0.0;                    // seconds
    double delay_random = 0.0;             // seconds; 0 = none
    std::vector<event_target> targets;
    scene::group_handle group = 0; // 0 = none

protected:
    // The kind's parameters, each followed by one space.
    virtual void write_definition_body(std::ostream &out) const = 0;
    // The kind's action.
    virtual void perform() = 0;
};

// The vehicle's name, or empty text for none.
std::string vehicle_name_or_empty(const TDynamicObject *vehicle);
