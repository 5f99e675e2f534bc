#pragma once

#include <deque>
#include <memory>
#include <string>
#include <unordered_map>

class basic_event;
class TDynamicObject;

// Owns every event, indexes them by name and keeps the time queue of pending
// launches. Main thread only.
class event_scheduler {
public:
    event_scheduler();
    ~event_scheduler();

    event_scheduler(const event_scheduler &) = delete;
    event_scheduler &operator=(const event_scheduler &) = delete;

    // Takes the event; the first event of a name is the one found by name.
    bool add_event(std::unique_ptr<basic_event> event);
    // The first event of exactly that name; null for an empty or unknown name.
    basic_event *event_by_name(const std::string &name) const;
    // Queues the event after its own delay plus extra_delay_s; false when it is
    // passive or already queued. Events that run immediately run now.
    bool schedule(basic_event *event, TDynamicObject *activator, double extra_delay_s);
    // First event of the time queue; null when the queue is empty.
    basic_event *queue_head() const { return queue_head_; }

    void run_due();
    void tick();
    void prepare_events();
    void bind_launchers();

    // Tests only: forgets every event and empties the queue.
    void reset();

private:
    void insert_into_queue(basic_event *event);

    std::deque<std::unique_ptr<basic_event>> events_;
    basic_event *queue_head_ = nullptr;
    std::unordered_map<std::string, std::size_t> names_;
};

extern event_scheduler Events;
