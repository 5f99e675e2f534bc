#pragma once

#include <cstdint>
#include <deque>
#include <iosfwd>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class basic_event;
class TDynamicObject;
class TEventLauncher;

// Owns every event and event launcher, indexes events by name and keeps the
// time queue of pending launches. Main thread only. Events and launchers live
// as long as the scheduler; pointers to them stay valid until reset().
class event_scheduler {
public:
    event_scheduler();
    ~event_scheduler();

    event_scheduler(const event_scheduler &) = delete;
    event_scheduler &operator=(const event_scheduler &) = delete;

    // Takes a newly read event; false (the caller keeps nothing) for a repeated
    // name that is dropped. A repeated name joins the same-name chain of the
    // first; with "joinduplicatedevents" off it is reported and silences the
    // whole chain. A new name holding "onstart" is queued at once.
    bool add_event(std::unique_ptr<basic_event> event);
    // The first event of exactly that name; null for an empty or unknown name.
    basic_event *event_by_name(const std::string &name) const;
    // Requests a launch after the event's own delay (by its size), plus
    // extra_delay_s with its sign, plus the random delay; false when the event
    // is passive or already queued. Events that run immediately run now and
    // hand the queue to the next free event of their chain.
    bool schedule(basic_event *event, TDynamicObject *activator, double extra_delay_s);
    // Launches every queued event due before the present simulation time, each
    // with the rest of its chain.
    void run_due();
    // The per-frame step: due events, then the launchers that fire by key or time alone.
    void tick();
    // After loading: binds every event's targets and queues the events whose delay is negative.
    void prepare_events();
    // After prepare_events: binds every launcher to its events and condition cell.
    void bind_launchers();
    // Takes a launcher into the launcher table; false when its name was taken
    // already (the launcher is kept; the first keeps the name).
    bool add_launcher(std::unique_ptr<TEventLauncher> launcher);
    TEventLauncher *launcher_by_name(const std::string &name) const;
    // A launcher tested every frame by tick; not owned here beyond the table.
    void add_global_launcher(TEventLauncher *launcher);
    // The events and launchers that belong to no group, as scenery text.
    void write_definitions(std::ostream &out) const;
    // Every event and every launcher, in the order they were added.
    const std::deque<std::unique_ptr<basic_event>> &events() const { return events_; }
    const std::deque<std::unique_ptr<TEventLauncher>> &launchers() const { return launchers_; }

    // Next event of the time queue; null when the queue is empty.
    basic_event *queue_head() const;
    std::size_t queue_size() const { return queue_.size(); }
    // The queued events in launch order (ties in queuing order) into out, which
    // is cleared first and keeps its room.
    void queued_in_order(std::vector<basic_event *> &out) const;

    // Tests only: forgets every event and launcher and empties the queue.
    void reset();

private:
    // The queue is a binary heap on (launch time, queuing order), so ties keep
    // their queuing order and inserting costs log n.
    struct queue_entry {
        double launch_time;
        std::uint64_t order;
        basic_event *event;
    };
    struct name_entry {
        std::size_t first;  // index into events_
        basic_event *last;  // end of the same-name chain
    };

    void push(const queue_entry &entry);
    queue_entry pop();

    std::deque<std::unique_ptr<basic_event>> events_;
    std::unordered_map<std::string, name_entry> names_;
    std::vector<queue_entry> queue_;
    std::vector<queue_entry> not_yet_due_; // scratch of run_due, kept for its capacity
    std::uint64_t next_order_ = 0;
    std::deque<std::unique_ptr<TEventLauncher>> launchers_;
    std::unordered_map<std::string, std::size_t> launcher_names_;
    std::vector<TEventLauncher *> global_launchers_;
};

extern event_scheduler Events;
