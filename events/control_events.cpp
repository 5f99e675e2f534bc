/*
 * Implements the events that start other events, carry a text or call a script function. A
 * multiple event reads its children into one list, each marked as main or else, and later binds
 * their names to events. When it runs, the condition picks which of the two groups is handed to
 * the scheduler. Binding has a fixed order, because the condition works on the event's own target
 * list.
 */
#include "events/control_events.h"

#include "events/event_scheduler.h"
#include "events/event_text.h"
#include "foundation/config.h"
#include "foundation/log.h"
#include "input/companion_link.h"
#include "foundation/utilities.h"

#include <ostream>

void multi_event::read_definition_body(cParser &parser, scene::scratch_data &) {
    while (event_text::optional_follows(parser)) {
        const std::string token = event_text::next_token(parser);
        // The condition reads everything up to the end of the parameters, so event names have to
        // come before it.
        if (token == "condition") {
            condition.read(parser);
            return;
        }
        if (token == "else") {
            else_toggle = !else_toggle;
        } else if (event_text::starts_with(token, "none_")) {
            write_log("Multi-event \"" + name + "\" ignored link to event \"" + token + "\"");
        } else {
            // For "a else b", "a" is stored with main_list true and "b" with false.
            children.push_back({!else_toggle, nullptr, token});
        }
    }
}

void multi_event::bind_targets() {
    // Without a cell comparison the targets may be track names, so failing to find them as memory
    // cells is expected and is not logged.
    const bool compares_cells = (condition.flags & event_condition::memcompare) != 0;
    // bind_cell_targets sets ignored on a miss. The earlier value is kept so that it can be put
    // back, and an event named "none_..." stays ignored.
    const bool was_ignored = ignored;
    bind_cell_targets(!compares_cells);
    // A missing cell drops the cell comparison instead of silencing the event.
    for (const event_target &target : targets) {
        if (target.item == nullptr) {
            condition.flags &= ~event_condition::memcompare;
            ignored = was_ignored;
        }
    }
    // The condition keeps a pointer to this event's own list and needs it before bind looks up the
    // tracks. The pointer stays valid because events cannot be copied.
    condition.cells = &targets;
    condition.bind();
    for (multi_child &child : children) {
        child.event = Events.event_by_name(child.name);
        if (child.event == nullptr) {
            write_error_log(error_prefix() + " can't find event \"" + child.name + "\"");
        }
    }
}

void multi_event::perform() {
    // Tested once per run and kept, because a random draw could give another answer for the next
    // child.
    const bool passed = condition.test();
    if (!passed && !else_toggle) {
        return;
    }
    write_log("Type: Multi-event");
    for (const multi_child &child : children) {
        // Main children run when the condition passed, else children when it failed; an unbound
        // child is skipped without stopping the rest.
        if (child.event == nullptr || child.main_list != passed) {
            continue;
        }
        // A shorter self-repeat would keep the scheduler busy within a frame.
        if (child.event == this && delay < self_repeat_min_delay_s) {
            continue;
        }
        Events.schedule(child.event, activator, 0.0);
    }
    if (Global.multiplayer != 0 && !else_toggle) {
        companion_link::send_event_message(name, vehicle_name_or_empty(activator));
    }
}

void multi_event::write_definition_body(std::ostream &out) const {
    for (const multi_child &child : children) {
        if (child.main_list) {
            out << scenery_token(child.event != nullptr ? child.event->name : child.name) << ' ';
        }
    }
    if (else_toggle) {
        out << "else ";
        for (const multi_child &child : children) {
            if (!child.main_list) {
                out << scenery_token(child.event != nullptr ? child.event->name : child.name) << ' ';
            }
        }
    }
    condition.write(out);
}

void message_event::read_definition_body(cParser &parser, scene::scratch_data &) {
    while (event_text::optional_follows(parser)) {
        if (!text.empty()) {
            text += ' ';
        }
        text += event_text::next_token(parser);
    }
}

void message_event::bind_targets() {}

void message_event::perform() {}

void message_event::write_definition_body(std::ostream &out) const { out << '"' << text << "\" "; }

lua_event::lua_event(handler_function event_handler) : handler(event_handler) {}

void lua_event::read_definition_body(cParser &, scene::scratch_data &) {}

void lua_event::bind_targets() {}

// Any delay, fixed or random, sends the event through the queue instead.
bool lua_event::runs_immediately() const { return delay == 0.0 && delay_random == 0.0; }

void lua_event::perform() {
    if (handler != nullptr) {
        handler(this, activator);
    }
}

void lua_event::write_definition_body(std::ostream &) const {}
