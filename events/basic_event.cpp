#include "events/basic_event.h"

#include "foundation/log.h"

#include <ostream>

basic_event::~basic_event() = default;

bool basic_event::runs_immediately() const { return false; }

void basic_event::write_definition(std::ostream &out) const {
    out << "event " << name << ' ' << kind_name() << ' ' << delay << ' ';
    if (targets.empty()) {
        out << "none ";
    } else {
        for (std::size_t i = 0; i < targets.size(); ++i) {
            if (i > 0) {
                out << '|';
            }
            out << (targets[i].item != nullptr ? targets[i].item->name : targets[i].name);
        }
        out << ' ';
    }
    write_definition_body(out);
    if (delay_random != 0.0) {
        out << "randomdelay " << delay_random << ' ';
    }
    out << "endevent\n";
}

void basic_event::launch() {
    std::string line = "EVENT LAUNCHED";
    if (activator != nullptr) {
        line += " by " + vehicle_name_or_empty(activator);
    }
    write_log(line + ": " + name);
    perform();
}

// not yet built: vehicles have no names to give yet.
std::string vehicle_name_or_empty(const TDynamicObject *) { return {}; }
