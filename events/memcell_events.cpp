#include "events/memcell_events.h"

#include "events/event_text.h"
#include "foundation/log.h"
#include "foundation/transliteration.h"
#include "foundation/utilities.h"
#include "scene/scratch_data.h"

#include <ostream>

namespace {

// A value given as a number, or "*" for one left out.
void write_optional(std::ostream &out, bool given, double value) {
    out << (given ? format_shortest(value) : "*") << ' ';
}

} // namespace

updatevalues_event::updatevalues_event(bool add) { input_flags = add ? add_flag : 0; }

void updatevalues_event::read_definition_body(cParser &parser, scene::scratch_data &) {
    const std::string text = event_text::next_parameter(parser, true);
    if (!text.empty() && text != "*") {
        input_text = text;
        input_flags |= text_given;
    }
    if (event_text::read_value_unless(parser, input_value1, "*")) {
        input_flags |= value1_given;
    }
    if (event_text::read_value_unless(parser, input_value2, "*")) {
        input_flags |= value2_given;
    }
    while (!event_text::ends_parameters(parser.PeekToken(true, event_text::separators))) {
        if (event_text::next_token(parser) == "condition") {
            condition.read(parser);
            return;
        }
    }
}

void updatevalues_event::bind_targets() {
    bind_targets_from(&event_item_tables::memcell, "memory cell", true);
    condition.cells = &targets;
    condition.bind();
}

bool updatevalues_event::runs_immediately() const { return (input_flags & add_flag) != 0 && delay == 0.0; }

std::string updatevalues_event::kind_name() const {
    return (input_flags & add_flag) != 0 ? "addvalues" : "updatevalues";
}

// not yet built
void updatevalues_event::perform() {}

void updatevalues_event::write_definition_body(std::ostream &out) const {
    out << ((input_flags & text_given) != 0 ? scenery_token(input_text) : "*") << ' ';
    write_optional(out, (input_flags & value1_given) != 0, input_value1);
    write_optional(out, (input_flags & value2_given) != 0, input_value2);
    condition.write(out);
}

copyvalues_event::copyvalues_event() { input_flags = text_given | value1_given | value2_given; }

void copyvalues_event::read_definition_body(cParser &parser, scene::scratch_data &) {
    input_cell_name = event_text::next_parameter(parser);
    if (event_text::optional_follows(parser)) {
        event_text::read_value(parser, input_flags);
    }
}

void copyvalues_event::bind_targets() {
    bind_targets_from(&event_item_tables::memcell, "memory cell", true);
    input_cell = find_event_item(event_items().memcell, input_cell_name);
    if (input_cell == nullptr) {
        ignored = true;
        write_error_log(error_prefix() + " can't find memory cell \"" + input_cell_name + "\"");
    }
}

// not yet built
void copyvalues_event::perform() {}

void copyvalues_event::write_definition_body(std::ostream &out) const {
    // The whole mask: its add bit changes what the event does.
    out << scenery_token(input_cell != nullptr ? input_cell->name : input_cell_name) << ' ' << format_number(input_flags) << ' ';
}

void getvalues_event::read_definition_body(cParser &, scene::scratch_data &) {}

// The passive mark for cells that hold a speed command is not yet built.
void getvalues_event::bind_targets() {
    bind_targets_from(&event_item_tables::memcell, "memory cell", true);
    input_cell = targets.empty() ? nullptr : targets.front().item;
    input_cell_name = targets.empty() ? std::string() : targets.front().name;
}

// not yet built
void getvalues_event::send_command_to_driver(TAutoDriver *) {}

// not yet built
bool getvalues_event::source_command_pending() const { return false; }

// not yet built
std::string getvalues_event::source_text() const { return {}; }

// not yet built
int getvalues_event::source_command() const { return command_codes::other; }

// not yet built
double getvalues_event::source_value(int) const { return 0.0; }

// not yet built
glm::dvec3 getvalues_event::source_location() const { return glm::dvec3(0.0); }

// not yet built
void getvalues_event::perform() {}

void getvalues_event::write_definition_body(std::ostream &) const {}

void putvalues_event::read_definition_body(cParser &parser, scene::scratch_data &scratch) {
    event_text::read_value(parser, input_location.x);
    event_text::read_value(parser, input_location.y);
    event_text::read_value(parser, input_location.z);
    if (!scratch.origins.empty()) {
        input_location += scratch.origins.back();
    }
    input_text = event_text::next_parameter(parser, true);
    if (!input_text.empty()) {
        input_flags |= text_given;
    }
    input_command = classify_putvalues_command(input_text);
    if (input_command != command_codes::other) {
        passive = true;
    }
    if (event_text::read_value_unless(parser, input_value1, "none")) {
        input_flags |= value1_given;
    }
    if (event_text::read_value_unless(parser, input_value2, "none")) {
        input_flags |= value2_given;
    }
}

void putvalues_event::bind_targets() {}

std::string putvalues_event::source_text() const { return input_text; }

int putvalues_event::source_command() const { return input_command; }

double putvalues_event::source_value(int index) const { return (index % 2) != 0 ? input_value1 : input_value2; }

glm::dvec3 putvalues_event::source_location() const { return input_location; }

// not yet built
void putvalues_event::perform() {}

void putvalues_event::write_definition_body(std::ostream &out) const {
    out << format_shortest(input_location.x) << ' ' << format_shortest(input_location.y) << ' '
        << format_shortest(input_location.z) << ' ' << (input_text.empty() ? "none" : scenery_token(input_text))
        << ' ';
    // "none" keeps a value that was not given from reading back as 0.
    out << ((input_flags & value1_given) != 0 ? format_shortest(input_value1) : "none") << ' ';
    out << ((input_flags & value2_given) != 0 ? format_shortest(input_value2) : "none") << ' ';
}

whois_event::whois_event() { input_flags = text_given | value1_given | value2_given; }

void whois_event::read_definition_body(cParser &parser, scene::scratch_data &) {
    if (event_text::optional_follows(parser)) {
        event_text::read_value(parser, input_flags);
    }
}

void whois_event::bind_targets() { bind_targets_from(&event_item_tables::memcell, "memory cell", true); }

// not yet built
void whois_event::perform() {}

void whois_event::write_definition_body(std::ostream &out) const {
    // The whole mask: bits 0x8 and 0x10 choose what the event writes.
    out << format_number(input_flags) << ' ';
}

void logvalues_event::read_definition_body(cParser &, scene::scratch_data &) {}

void logvalues_event::bind_targets() { bind_targets_from(&event_item_tables::memcell, "memory cell", true); }

// not yet built
void logvalues_event::perform() {}

void logvalues_event::write_definition_body(std::ostream &) const {}

command_code classify_putvalues_command(std::string &text) {
    constexpr std::string_view stop_point = "PassengerStopPoint:";
    if (text.compare(0, stop_point.size(), stop_point) == 0) {
        if (const std::size_t hash = text.find('#'); hash != std::string::npos) {
            text.erase(hash);
        }
        replace_polish_diacritics(text);
        return command_codes::passenger_stop_point;
    }
    struct named_code {
        std::string_view text;
        command_code code;
    };
    static constexpr named_code codes[] = {
        {"SetVelocity", command_codes::set_velocity},
        {"RoadVelocity", command_codes::road_velocity},
        {"SectionVelocity", command_codes::section_velocity},
        {"ShuntVelocity", command_codes::shunt_velocity},
        {"OutsideStation", command_codes::outside_station},
    };
    for (const named_code &entry : codes) {
        if (text == entry.text) {
            return entry.code;
        }
    }
    return command_codes::other;
}
