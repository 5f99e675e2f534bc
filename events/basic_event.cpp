/*
 * Implements the part that all scenery events share: reading the common section, binding target
 * names to scenery items, logging a launch, and writing the section back. The kinds plug in
 * through virtual methods: read_definition and write_frame handle the shared tokens and call the
 * kind's body method in between, and launch logs before it calls perform. Targets are first stored
 * by name with a null item; binding fills the items later and marks the event ignored when one is
 * missing. The free functions at the end build log lines and split target lists.
 */
#include "events/basic_event.h"

#include "events/event_text.h"
#include "events/memcell_registry.h"
#include "foundation/log.h"
#include "foundation/parser.h"
#include "foundation/utilities.h"
#include "vehicle/dynamic_object.h"

#include <ostream>

basic_event::~basic_event() = default;

// The steps follow the token order of the text: delay, target list, the kind's own parameters,
// then the tail up to "endevent". Swapping any two would hand tokens to the wrong reader.
bool basic_event::read_definition(cParser &parser, scene::scratch_data &scratch) {
    event_text::read_value(parser, delay);
    read_targets(event_text::next_token(parser));
    if (event_text::starts_with(name, "none_")) {
        // Reading goes on for an ignored event, so the parser still ends up behind its "endevent".
        ignored = true;
    }
    read_definition_body(parser, scratch);
    for (std::string token = event_text::next_token(parser); !event_text::is_keyword(token, "endevent");
         token = event_text::next_token(parser)) {
        // An empty token means the input has run out. Without this exit the loop would wait for
        // "endevent" forever.
        if (token.empty()) {
            write_error_log("Bad event: \"" + name + "\" ends before \"endevent\"" + event_text::location_of(parser));
            return false;
        }
        if (event_text::is_keyword(token, "randomdelay")) {
            event_text::read_value(parser, delay_random);
        }
    }
    return true;
}

void basic_event::read_targets(const std::string &list) {
    // Names from an earlier read are dropped, so reading again replaces the targets instead of
    // adding to them.
    targets.clear();
    for (std::string &target_name : split_target_list(list)) {
        targets.push_back({nullptr, std::move(target_name)});
    }
}

void basic_event::bind_targets_from(const event_item_tables::node_finder &finder, const char *what, bool report) {
    for (event_target &target : targets) {
        // The loop carries on after a miss, so every absent target gets its own log line and the
        // others are still bound. The ignored flag is only ever set here, so a caller that can do
        // without the item has to restore it.
        target.item = find_event_item(finder, target.name);
        if (target.item == nullptr) {
            ignored = true;
            if (report) {
                write_error_log(error_prefix() + " can't find " + what + " \"" + target.name + "\"");
            }
        }
    }
}

void basic_event::bind_cell_targets(bool report) {
    // The lambda gives the registry lookup the finder's signature. Items bound this way are memory
    // cells, which event_condition::test relies on when it casts them back.
    bind_targets_from([](const std::string &cell_name) -> scene::basic_node * { return memcell_registry.find(cell_name); },
                      "memory cell", report);
}

std::string basic_event::error_prefix() const { return "Bad event: \"" + name + "\" (type: " + kind_name() + ")"; }

void basic_event::launch() {
    write_log(launch_line("EVENT LAUNCHED", activator, name));
    perform();
}

void basic_event::write_definition(std::ostream &out) const {
    std::vector<std::string> target_names;
    target_names.reserve(targets.size());
    for (const event_target &target : targets) {
        // A bound target is written under its item's present name; an unbound one keeps the name
        // that was read, so it is not lost.
        target_names.push_back(target.item != nullptr ? target.item->name : target.name);
    }
    write_frame(out, target_names);
}

void basic_event::write_frame(std::ostream &out, const std::vector<std::string> &target_names) const {
    out << "event " << scenery_token(name) << ' ' << kind_name() << ' ' << format_shortest(delay) << ' ';
    // The list is one token, so it is quoted whole when any name needs it.
    std::string list = target_names.empty() ? std::string("none") : std::string();
    for (std::size_t i = 0; i < target_names.size(); ++i) {
        // Targets "a" and "b" become "a|b", which split_target_list takes apart again.
        list += (i > 0 ? "|" : "") + target_names[i];
    }
    out << scenery_token(list) << ' ';
    write_definition_body(out);
    if (delay_random != 0.0) {
        out << "randomdelay " << format_shortest(delay_random) << ' ';
    }
    out << "endevent\n";
}

// From here to source_location are neutral defaults: a kind that is queued and has nothing to tell
// an AI driver need not override them.
bool basic_event::runs_immediately() const { return false; }

void basic_event::send_command_to_driver(TAutoDriver *) {}

bool basic_event::source_command_pending() const { return false; }

std::string basic_event::source_text() const { return {}; }

int basic_event::source_command() const { return 0; }

double basic_event::source_value(int) const { return 0.0; }

glm::dvec3 basic_event::source_location() const { return glm::dvec3(0.0); }

const std::string &launch_line(const char *what, const TDynamicObject *activator, const std::string &event_name) {
    static std::string line; // reused, so a launch builds its line without allocating; main thread only
    line.assign(what);
    if (activator != nullptr) {
        line += " by ";
        line += activator->Name;
    }
    line += ": ";
    line += event_name;
    return line;
}

std::string vehicle_name_or_empty(const TDynamicObject *vehicle) { return vehicle != nullptr ? vehicle->Name : std::string(); }

std::vector<std::string> split_target_list(const std::string &list) {
    std::vector<std::string> names;
    std::size_t start = 0;
    // The bound is inclusive, so an empty list or a trailing separator gives one last empty piece,
    // which is dropped. "a|,none|b" yields "a" and "b". After the last piece start becomes size +
    // 1, which ends the loop.
    while (start <= list.size()) {
        std::size_t end = list.find_first_of("|,", start);
        if (end == std::string::npos) {
            end = list.size();
        }
        std::string piece = list.substr(start, end - start);
        if (!piece.empty() && piece != "none") {
            names.push_back(std::move(piece));
        }
        start = end + 1;
    }
    return names;
}
