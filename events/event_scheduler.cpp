/*
 * Holds the events and launchers of a scenario and decides when events launch. schedule turns a
 * request into a heap entry with an absolute simulation time, and run_due pops the entries whose
 * time has passed and pulls each same-name chain along. The queued counter in the event ties the
 * two together: schedule raises it and refuses an event that is already waiting, run_due lowers
 * it. After loading, prepare_events and then bind_launchers must run before tick, which empties
 * the due part of the queue first and polls the launchers afterwards.
 */
#include "events/event_scheduler.h"

#include "events/basic_event.h"
#include "events/event_launcher.h"
#include "events/memcell_registry.h"
#include "events/event_text.h"
#include "foundation/config.h"
#include "foundation/log.h"
#include "foundation/timer.h"
#include "foundation/utilities.h"

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string_view>

namespace {

// Repeated names that generated scenery produces on purpose; the repeats are dropped.
bool dropped_when_repeated(const std::string &name) {
    using event_text::ends_with;
    using event_text::starts_with;
    // The length tests keep a name that is nothing but the suffix: "a_shp" is dropped when
    // repeated, "_shp" with its 4 characters is not.
    return starts_with(name, "#") || starts_with(name, "lineinfo:") ||
           (ends_with(name, "_warning") && name.size() > 8) || (ends_with(name, "_shp") && name.size() > 4);
}


} // namespace

event_scheduler::event_scheduler() = default;

event_scheduler::~event_scheduler() = default;

bool event_scheduler::add_event(std::unique_ptr<basic_event> event) {
    if (!event) {
        return false;
    }
    // Taken before the move below; only the ownership moves, so the pointer stays good.
    basic_event *added = event.get();
    const auto found = names_.find(added->name);
    if (found != names_.end()) {
        if (dropped_when_repeated(added->name)) {
            // The event is still owned by the parameter here and is destroyed on return.
            return false;
        }
        if (!Global.join_duplicated_events) {
            write_error_log("Bad scenario: duplicate event name \"" + added->name + "\"");
            events_[found->second.first]->ignored = true;
        }
        // The entry remembers the chain's end, so a further repeat is linked without walking the
        // chain. Both the old tail and the entry have to change, in this order.
        found->second.last->next_same_name = added;
        found->second.last = added;
        // A passive link would be passed over by schedule and dropped by run_due.
        added->passive = false;
        events_.push_back(std::move(event));
        return true;
    }
    // The size is read before the push, so it is the index this event is about to get.
    names_.emplace(added->name, name_entry{events_.size(), added});
    events_.push_back(std::move(event));
    // Only the first event of a name gets here; later ones of the chain follow it through run_due.
    // The text may stand anywhere in the name.
    if (!added->ignored && added->name.find("onstart") != std::string::npos) {
        schedule(added, nullptr, 0.0);
    }
    return true;
}

basic_event *event_scheduler::event_by_name(const std::string &name) const {
    if (name.empty()) {
        return nullptr;
    }
    const auto found = names_.find(name);
    return found != names_.end() ? events_[found->second.first].get() : nullptr;
}

bool event_scheduler::schedule(basic_event *event, TDynamicObject *activator, double extra_delay_s) {
    if (event == nullptr || event->passive || event->queued > 0) {
        return false;
    }
    event->activator = activator;
    // Such an event launches inside this call, without its delay and without touching the queue or
    // its queued counter.
    if (event->runs_immediately()) {
        if (!event->ignored) {
            event->launch();
        }
        // The rest of a same-name chain is queued in its place.
        basic_event *chained = event->next_same_name;
        // Links that are passive or already waiting are skipped; a second entry for a waiting
        // event would launch it twice.
        while (chained != nullptr && (chained->passive || chained->queued != 0)) {
            chained = chained->next_same_name;
        }
        if (chained == nullptr) {
            return true;
        }
        event = chained;
        event->activator = activator;
    }
    // An ignored event counts as accepted, although nothing is queued.
    if (event->ignored) {
        return true;
    }
    ++event->queued;
    write_log(launch_line("EVENT ADDED TO QUEUE", activator, event->name));
    // The absolute value is needed because a negative delay also marks events that prepare_events
    // starts by itself. At time 100 a delay of -5 with an extra delay of -2 gives 103.
    event->launch_time = frame_timer::simulation_time() + std::fabs(event->delay) + extra_delay_s;
    if (event->delay_random > 0.0) {
        event->launch_time += event->delay_random * random_between(0.0, 1.0);
    }
    push({event->launch_time, next_order_++, event});
    return true;
}

void event_scheduler::run_due() {
    const double now = frame_timer::simulation_time();
    // Events queued while this pass runs wait for the next one even when they
    // are due already, so an event that queues itself early cannot loop here.
    const std::uint64_t pass_start = next_order_;
    // The comparison is strict: an event due exactly now waits until the clock has moved on.
    while (!queue_.empty() && queue_.front().launch_time < now) {
        const queue_entry head = pop();
        if (head.order >= pass_start) {
            // Set aside rather than pushed back, since it would come straight out of the heap
            // again and the loop would not end.
            not_yet_due_.push_back(head);
            continue;
        }
        basic_event *event = head.event;
        // The chain runs in the same pass: the successor takes the head's place
        // with its time, order and activator.
        basic_event *successor = event->next_same_name;
        // A successor that already waits keeps its own time, and the rest of the chain then runs
        // behind that entry.
        if (successor != nullptr && successor->queued == 0) {
            successor->launch_time = event->launch_time;
            successor->activator = event->activator;
            successor->queued = 1;
            // Reusing the head's order number keeps the successor below pass_start, so it is not
            // set aside, and puts it ahead of other events due at the same time.
            push({head.launch_time, head.order, successor});
        }
        // Tested after the successor is queued, so a silent link does not cut the chain.
        if (event->ignored || event->passive) {
            event->queued = 0;
            continue;
        }
        // Decremented first, so the event may queue itself again while it runs.
        --event->queued;
        event->launch();
    }
    // The entries go back with their old order numbers, which lie below the next pass's start.
    for (const queue_entry &entry : not_yet_due_) {
        push(entry);
    }
    not_yet_due_.clear();
}

void event_scheduler::tick() {
    run_due();
    for (TEventLauncher *launcher : global_launchers_) {
        // TriggerFired has to be called first and on each tick because it advances the timer; with
        // the operands swapped, the timer would stand still while the condition fails.
        if (launcher->TriggerFired() && launcher->ConditionMet()) {
            write_log("Eventlauncher " + launcher->name);
            if (launcher->Event1 != nullptr) {
                schedule(launcher->Event1, nullptr, 0.0);
            }
        }
    }
}

void event_scheduler::prepare_events() {
    for (const std::unique_ptr<basic_event> &event : events_) {
        event->bind_targets();
        // An event that add_event has already queued for its "onstart" name is not queued twice,
        // as schedule refuses it.
        if (event->delay < 0.0) {
            schedule(event.get(), nullptr, 0.0);
        }
    }
}

void event_scheduler::bind_launchers() {
    for (const std::unique_ptr<TEventLauncher> &launcher : launchers_) {
        const std::string prefix = "Bad scenario: event launcher \"" + launcher->name + "\"";
        // A cell is looked up only when at least one of the three condition bits is set.
        if ((launcher->ConditionFlags & 0x7) != 0 && launcher->MemCellName != "none") {
            launcher->MemCell = memcell_registry.find(launcher->MemCellName);
            if (launcher->MemCell == nullptr) {
                write_error_log(prefix + " can't find memcell \"" + launcher->MemCellName + "\"");
            }
        }
        const auto bind_event = [&](const std::string &event_name, basic_event *&event) {
            if (event_name.empty() || event_name == "none") {
                return;
            }
            event = event_by_name(event_name);
            if (event == nullptr) {
                write_error_log(prefix + " can't find event \"" + event_name + "\"");
            }
        };
        bind_event(launcher->Event1Name, launcher->Event1);
        bind_event(launcher->Event2Name, launcher->Event2);
    }
}

bool event_scheduler::add_launcher(std::unique_ptr<TEventLauncher> launcher) {
    if (!launcher) {
        return false;
    }
    // The name and the index are taken before the move and the push; try_emplace leaves an
    // existing entry alone.
    const bool named = launcher_names_.try_emplace(launcher->name, launchers_.size()).second;
    launchers_.push_back(std::move(launcher));
    return named;
}

TEventLauncher *event_scheduler::launcher_by_name(const std::string &name) const {
    const auto found = launcher_names_.find(name);
    return found != launcher_names_.end() ? launchers_[found->second].get() : nullptr;
}

// Duplicates are not filtered: a launcher added twice is polled twice per tick and its timer
// advances twice.
void event_scheduler::add_global_launcher(TEventLauncher *launcher) {
    if (launcher != nullptr) {
        global_launchers_.push_back(launcher);
    }
}

void event_scheduler::write_definitions(std::ostream &out) const {
    out << "// events\n";
    for (const std::unique_ptr<basic_event> &event : events_) {
        if (event->group == 0) {
            event->write_definition(out);
        }
    }
    out << "// event launchers\n";
    for (const std::unique_ptr<TEventLauncher> &launcher : launchers_) {
        if (launcher->group == 0) {
            launcher->write_definition(out);
        }
    }
}

basic_event *event_scheduler::queue_head() const { return queue_.empty() ? nullptr : queue_.front().event; }

namespace {

// Heap order: the earliest launch, ties by queuing order, comes out first.
struct later_entry {
    // A template because queue_entry is a private type that cannot be named here. The standard
    // heap keeps its largest element in front, so "later" has to compare as smaller: of two
    // entries at 5.0 with orders 1 and 2, order 1 comes out first.
    template <typename Entry>
    bool operator()(const Entry &a, const Entry &b) const {
        return a.launch_time != b.launch_time ? a.launch_time > b.launch_time : a.order > b.order;
    }
};

} // namespace

void event_scheduler::queued_in_order(std::vector<basic_event *> &out) const {
    // A sorted copy leaves the heap as it is; the copy keeps its room between calls.
    static std::vector<queue_entry> sorted;
    sorted.assign(queue_.begin(), queue_.end());
    std::sort(sorted.begin(), sorted.end(), [](const queue_entry &a, const queue_entry &b) {
        // Swapping the arguments turns "later" into "earlier", which sorts ascending.
        return later_entry{}(b, a);
    });
    out.clear();
    for (const queue_entry &entry : sorted) {
        out.push_back(entry.event);
    }
}

namespace {


} // namespace

void event_scheduler::push(const queue_entry &entry) {
    queue_.push_back(entry);
    std::push_heap(queue_.begin(), queue_.end(), later_entry{});
}

event_scheduler::queue_entry event_scheduler::pop() {
    // Moves the front entry to the back, where it can be removed cheaply. The queue must not be
    // empty.
    std::pop_heap(queue_.begin(), queue_.end(), later_entry{});
    const queue_entry entry = queue_.back();
    queue_.pop_back();
    return entry;
}

// The queue goes first, as its entries point into events_. With the queue empty, the order numbers
// can start at 0 again.
void event_scheduler::reset() {
    queue_.clear();
    not_yet_due_.clear();
    next_order_ = 0;
    names_.clear();
    events_.clear();
    global_launchers_.clear();
    launcher_names_.clear();
    launchers_.clear();
}
