#include "events/event_scheduler.h"

#include "events/basic_event.h"
#include "foundation/log.h"
#include "foundation/timer.h"
#include "foundation/utilities.h"

#include <cmath>

event_scheduler Events;

event_scheduler::event_scheduler() = default;

event_scheduler::~event_scheduler() = default;

// The duplicate-name policy and the start-up queuing of "onstart" events are
// not yet built: a repeated name keeps its first event in the index.
bool event_scheduler::add_event(std::unique_ptr<basic_event> event) {
    if (!event) {
        return false;
    }
    names_.try_emplace(event->name, events_.size());
    events_.push_back(std::move(event));
    return true;
}

basic_event *event_scheduler::event_by_name(const std::string &name) const {
    if (name.empty()) {
        return nullptr;
    }
    const auto found = names_.find(name);
    return found != names_.end() ? events_[found->second].get() : nullptr;
}

bool event_scheduler::schedule(basic_event *event, TDynamicObject *activator, double extra_delay_s) {
    if (event == nullptr || event->passive || event->queued > 0) {
        return false;
    }
    event->activator = activator;
    if (event->runs_immediately()) {
        if (!event->ignored) {
            event->launch();
        }
        // The rest of a same-name chain is queued in its place.
        basic_event *chained = event->next_same_name;
        while (chained != nullptr && (chained->passive || chained->queued != 0)) {
            chained = chained->next_same_name;
        }
        if (chained == nullptr) {
            return true;
        }
        event = chained;
        event->activator = activator;
    }
    if (event->ignored) {
        return true;
    }
    ++event->queued;
    std::string line = "EVENT ADDED TO QUEUE";
    if (activator != nullptr) {
        line += " by " + vehicle_name_or_empty(activator);
    }
    write_log(line + ": " + event->name);
    event->launch_time = frame_timer::simulation_time() + std::fabs(event->delay) + extra_delay_s;
    if (event->delay_random > 0.0) {
        event->launch_time += event->delay_random * random_between(0.0, 1.0);
    }
    insert_into_queue(event);
    return true;
}

void event_scheduler::insert_into_queue(basic_event *event) {
    // Equal launch times keep their queuing order.
    basic_event **link = &queue_head_;
    while (*link != nullptr && (*link)->launch_time <= event->launch_time) {
        link = &(*link)->next_in_queue;
    }
    event->next_in_queue = *link;
    *link = event;
}

// not yet built
void event_scheduler::run_due() {}

// not yet built
void event_scheduler::tick() {}

// not yet built
void event_scheduler::prepare_events() {}

// not yet built
void event_scheduler::bind_launchers() {}

void event_scheduler::reset() {
    queue_head_ = nullptr;
    names_.clear();
    events_.clear();
}
