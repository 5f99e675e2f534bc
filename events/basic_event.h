#pragma once

#include "events/event_targets.h"
#include "scene/basic_node.h"

#include <glm/vec3.hpp>

#include <iosfwd>
#include <string>
#include <vector>

class cParser;
class TAutoDriver;
class TDynamicObject;
namespace scene {
struct scratch_data;
}

// A scenery item an event acts on.
struct event_target {
    // The bound item: a TMemCell, TTrack, TTractionPowerSource, TAnimModel or
    // another scene node, by the event's kind; null until bound or when not
    // found; not owned.
    scene::basic_node *item = nullptr;
    std::string name; // as read
};

// A named scenery event. Events are owned by event_scheduler and live until the
// program ends; tracks, circuits, launchers and other events hold plain pointers.
//
// Scenario text, after the keyword "event" (tokens lower-cased unless a kind
// keeps the case of a text; whitespace and ";" separate):
//   <name> <kind> <delay> <targets> <kind parameters...> [randomdelay <s>] ... endevent
// <targets> is one token of names separated by "|" or ","; "none" names nothing.
// A name beginning "none_" makes the event ignored. Tokens after the kind
// parameters other than "randomdelay <s>" are skipped; reading also stops at the
// end of the input.
class basic_event {
public:
    basic_event() = default;
    virtual ~basic_event();

    basic_event(const basic_event &) = delete;
    basic_event &operator=(const basic_event &) = delete;

    // Reads the section after the kind keyword (the name is already set). False,
    // with a log line, when the input ends before "endevent": the caller keeps
    // only complete events.
    virtual bool read_definition(cParser &parser, scene::scratch_data &scratch);
    // Resolves the target names into scenery items; a target that cannot be
    // found makes the event ignored and is reported.
    virtual void bind_targets() = 0;
    // Logs the launch and performs the kind's action.
    virtual void launch();
    // Writes "event <name> <kind> <delay> <targets> <kind parameters>
    // [randomdelay <s>] endevent" and a line break; targets are joined by "|",
    // "none" when there are none.
    virtual void write_definition(std::ostream &out) const;
    // True for kinds that run at once instead of through the queue.
    virtual bool runs_immediately() const;

    // What the AI drivers' scan of the track ahead reads from an event.
    virtual void send_command_to_driver(TAutoDriver *driver);
    virtual bool source_command_pending() const;
    virtual std::string source_text() const;
    virtual int source_command() const;
    // Odd index: value 1, even index: value 2.
    virtual double source_value(int index) const;
    virtual glm::dvec3 source_location() const;

    virtual std::string kind_name() const = 0;

    basic_event *next_same_name = nullptr; // chain of events sharing a name; not owned
    std::string name;                      // lower case
    bool ignored = false;                  // never runs
    bool passive = false;                  // read by AI drivers' scan instead of run
    int queued = 0;                        // pending launches, 0 or 1
    TDynamicObject *activator = nullptr;   // not owned
    double launch_time = 0.0;              // seconds of simulation time
    // Seconds; a negative delay also queues the event once when the scenario starts.
    double delay = 0.0;
    double delay_random = 0.0; // upper bound of an extra random delay, seconds; 0 = none
    std::vector<event_target> targets;
    scene::group_handle group = 0; // 0 = none

protected:
    // Fills targets from the list token.
    virtual void read_targets(const std::string &list);
    // The kind's parameters. Returns with the token after them not yet taken.
    virtual void read_definition_body(cParser &parser, scene::scratch_data &scratch) = 0;
    // The kind's action.
    virtual void perform() = 0;
    // The kind's parameters, each followed by one space.
    virtual void write_definition_body(std::ostream &out) const = 0;

    // Looks every target up with the finder; an absent one makes the event
    // ignored and, when reporting, logs "... can't find <what> <name>".
    void bind_targets_from(const event_item_tables::node_finder &finder, const char *what, bool report);
    void bind_targets_from(event_item_tables::node_finder event_item_tables::*table, const char *what, bool report) {
        bind_targets_from(event_items().*table, what, report);
    }
    // The same with the memory-cell table ("memory cell").
    void bind_cell_targets(bool report);
    // The common frame around the kind's parameters, with these target names.
    void write_frame(std::ostream &out, const std::vector<std::string> &target_names) const;
    // "Bad event: "<name>" (type: <kind>)", the start of every binding error.
    std::string error_prefix() const;
};

// The vehicle's name, or empty text for none.
std::string vehicle_name_or_empty(const TDynamicObject *vehicle);

// "<what>[ by <vehicle>]: <event name>", the launch and queuing log lines; valid
// until the next call.
const std::string &launch_line(const char *what, const TDynamicObject *activator, const std::string &event_name);

// The names of a target list token: split at "|" and ",", "none" and empty pieces left out.
std::vector<std::string> split_target_list(const std::string &list);
