/*
 * Carries out the scenario events that write, copy, read, report and log memory cells, or hand a
 * command straight to a vehicle. A definition is first read from the parser, then targets are
 * bound to cells, and perform later works on those bound pointers, so for the cell kinds binding
 * has to come before running. Updates and copies end in write_cells, which stores the parts and
 * hands the resulting command on at once. The getvalues and putvalues kinds also answer source
 * queries, from their first cell or their own fields, so a command can be read without running the
 * event. The bits in input_flags decide which parts count.
 */
#include "events/memcell_events.h"

#include "ai/auto_driver.h"
#include "events/event_text.h"
#include "events/memcell_registry.h"
#include "foundation/config.h"
#include "foundation/log.h"
#include "foundation/transliteration.h"
#include "foundation/utilities.h"
#include "foundation/vector3d.h"
#include "input/companion_link.h"
#include "physics/vehicle_physics.h"
#include "scene/scratch_data.h"
#include "track/track.h"
#include "vehicle/dynamic_object.h"

#include <ostream>

namespace {

// A value given as a number, or "*" for one left out.
void write_optional(std::ostream &out, bool given, double value) {
    // The trailing space separates this field from the next, so callers can chain calls without
    // adding separators.
    out << (given ? format_shortest(value) : "*") << ' ';
}

// Memory-cell kinds bind their targets from the cell table only.
TMemCell *bound_cell(const event_target &target) { return static_cast<TMemCell *>(target.item); }

// "[<text>] [<value1>] [<value2>]" with "X" for each part the mask leaves out.
std::string masked_parts(int mask, const std::string &text, double value1, double value2) {
    // Each bit is tested on its own: mask 0x5 shows the text and the second value with X between
    // them. Higher bits, such as the add flag, leave no trace here.
    return "[" + ((mask & input_event::text_given) != 0 ? text : std::string("X")) + "] [" +
           ((mask & input_event::value1_given) != 0 ? format_number(value1, 2) : std::string("X")) + "] [" +
           ((mask & input_event::value2_given) != 0 ? format_number(value2, 2) : std::string("X")) + "]";
}

// Writes the parts into every bound cell, then hands each cell's command to
// the drivers of the vehicles on the cell's track, in the track's order.
void write_cells(const std::vector<event_target> &targets, const std::string &text, double value1, double value2,
                 int flags) {
    // Cells are finished one by one, so drivers on the first cell's track receive its command
    // before the second cell is written.
    for (const event_target &target : targets) {
        TMemCell *cell = bound_cell(target);
        // A target may carry no item, and the cast keeps null as null; such a target is skipped
        // and the rest still get their values.
        if (cell == nullptr) {
            continue;
        }
        // The values go in before the hand-over, because the command comes from what the cell
        // holds; in the reverse order drivers would get the previous one.
        cell->ApplyValues(text, value1, value2, static_cast<unsigned>(flags));
        // A cell without a track just stores its values. A vehicle without a driver is not
        // filtered out here: the cell receives a null driver for it.
        if (const TTrack *track = cell->Track()) {
            for (const TDynamicObject *vehicle : track->TrackVehicles) {
                cell->HandCommandToDriver(vehicle->Driver.get(), cell->Location());
            }
        }
    }
}

} // namespace

// The add bit alone tells the two kinds apart, for the name, the timing and the writing. Later
// code must therefore OR the part bits in and not assign over it.
updatevalues_event::updatevalues_event(bool add) { input_flags = add ? add_flag : 0; }

void updatevalues_event::read_definition_body(cParser &parser, scene::scratch_data &) {
    const std::string text = event_text::next_parameter(parser, true);
    // An empty text counts as left out, just like "*", so this event leaves the cell's text alone
    // in both cases. As an example, "* 5 *" in an adding event gives 0x10 | 0x2 = 0x12: only the
    // first value is touched, and it is added.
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
    // Tokens ahead of "condition" are skipped. The end is only peeked at, which leaves it for
    // whoever reads on, and condition.read takes over the remaining parameters, hence the return.
    while (!event_text::ends_parameters(parser.PeekToken(true, event_text::separators))) {
        if (event_text::next_token(parser) == "condition") {
            condition.read(parser);
            return;
        }
    }
}

void updatevalues_event::bind_targets() {
    bind_cell_targets(true);
    // The condition keeps a pointer to this event's own target list, so the list must be filled
    // and the pointer set before condition.bind, and the event must stay at its address
    // afterwards.
    condition.cells = &targets;
    condition.bind();
}

// Any delay other than exactly zero makes even an adding event wait its turn.
bool updatevalues_event::runs_immediately() const { return (input_flags & add_flag) != 0 && delay == 0.0; }

std::string updatevalues_event::kind_name() const {
    return (input_flags & add_flag) != 0 ? "addvalues" : "updatevalues";
}

void updatevalues_event::perform() {
    // Tested when the event runs and not when it is read or bound; a condition that fails leaves
    // no log line and no change in the cells.
    if (!condition.test()) {
        return;
    }
    write_log(std::string("Type: ") + ((input_flags & add_flag) != 0 ? "AddValues" : "UpdateValues") +
              " & Track command - " + masked_parts(input_flags, input_text, input_value1, input_value2));
    write_cells(targets, input_text, input_value1, input_value2, input_flags);
}

void updatevalues_event::write_definition_body(std::ostream &out) const {
    // Mirrors the reading order, with "*" for each part whose bit is clear, so a part left out
    // stays left out when the text is read again.
    out << ((input_flags & text_given) != 0 ? scenery_token(input_text) : "*") << ' ';
    write_optional(out, (input_flags & value1_given) != 0, input_value1);
    write_optional(out, (input_flags & value2_given) != 0, input_value2);
    condition.write(out);
}

copyvalues_event::copyvalues_event() { input_flags = text_given | value1_given | value2_given; }

void copyvalues_event::read_definition_body(cParser &parser, scene::scratch_data &) {
    input_cell_name = event_text::next_parameter(parser);
    // A given mask replaces the default of 7 completely: 1 copies just the text, while 0x13 adds
    // the text and the first value.
    if (event_text::optional_follows(parser)) {
        event_text::read_value(parser, input_flags);
    }
}

void copyvalues_event::bind_targets() {
    bind_cell_targets(true);
    input_cell = memcell_registry.find(input_cell_name);
    if (input_cell == nullptr) {
        ignored = true;
        write_error_log(error_prefix() + " can't find memory cell \"" + input_cell_name + "\"");
    }
}

void copyvalues_event::perform() {
    // The source is copied into the event's own fields before any cell is written. If the source
    // is also one of the targets, an adding copy changes it midway, yet the later targets still
    // get the values it had at the start.
    if (input_cell != nullptr) {
        input_text = input_cell->Text();
        input_value1 = input_cell->Value1();
        input_value2 = input_cell->Value2();
    }
    write_log("Type: CopyValues - " + masked_parts(input_flags, input_text, input_value1, input_value2));
    // The whole mask: with its add bit the copy adds to the cells.
    write_cells(targets, input_text, input_value1, input_value2, input_flags);
}

void copyvalues_event::write_definition_body(std::ostream &out) const {
    // The whole mask: its add bit changes what the event does.
    out << scenery_token(input_cell != nullptr ? input_cell->name : input_cell_name) << ' ' << format_number(input_flags) << ' ';
}

void getvalues_event::read_definition_body(cParser &, scene::scratch_data &) {}

void getvalues_event::bind_targets() {
    bind_cell_targets(true);
    // One cell with a speed command is enough to make the event passive, even if it is not the
    // first cell, which alone serves as the source.
    for (const event_target &target : targets) {
        if (const TMemCell *cell = bound_cell(target); cell != nullptr && cell->HoldsSpeedCommand()) {
            passive = true;
        }
    }
    // Without targets the source stays null, and the source queries below then answer with neutral
    // values: empty text, zeros and the code for other commands.
    input_cell = targets.empty() ? nullptr : bound_cell(targets.front());
    input_cell_name = targets.empty() ? std::string() : targets.front().name;
}

void getvalues_event::send_command_to_driver(TAutoDriver *driver) {
    if (input_cell == nullptr || driver == nullptr) {
        return;
    }
    // The cell is marked as sent only after the driver has handled the command, and not at all
    // when there is no driver to take it.
    driver->HandleCommand(source_text(), source_value(1), source_value(2), nullptr, command_stop_reason);
    input_cell->MarkCommandSent();
}

bool getvalues_event::source_command_pending() const { return input_cell != nullptr && input_cell->CommandPending(); }

std::string getvalues_event::source_text() const { return input_cell != nullptr ? input_cell->Text() : std::string(); }

int getvalues_event::source_command() const {
    return input_cell != nullptr ? input_cell->CommandCode() : command_codes::other;
}

double getvalues_event::source_value(int index) const {
    if (input_cell == nullptr) {
        return 0.0;
    }
    // Odd indexes give the first value and even ones the second, so callers count from 1: index 1
    // is Value1, index 2 is Value2.
    return (index % 2) != 0 ? input_cell->Value1() : input_cell->Value2();
}

glm::dvec3 getvalues_event::source_location() const {
    return input_cell != nullptr ? input_cell->Location() : glm::dvec3(0.0);
}

void getvalues_event::perform() {
    write_log("Type: GetValues");
    // An event launched without a vehicle has nobody to hand the command to, so it ends after its
    // log line.
    if (activator == nullptr || input_cell == nullptr) {
        return;
    }
    input_cell->HandCommandToDriver(activator->Driver.get(), input_cell->Location());
    // The message depends on the multiplayer setting alone; it goes out even if the vehicle has no
    // driver.
    if (Global.multiplayer != 0) {
        companion_link::send_event_message(name, activator->Name);
    }
}

void getvalues_event::write_definition_body(std::ostream &) const {}

void putvalues_event::read_definition_body(cParser &parser, scene::scratch_data &scratch) {
    event_text::read_value(parser, input_location.x);
    event_text::read_value(parser, input_location.y);
    event_text::read_value(parser, input_location.z);
    // Only the innermost origin is added, as the last entry on the stack; with an empty stack the
    // coordinates are taken as they are.
    if (!scratch.origins.empty()) {
        input_location += scratch.origins.back();
    }
    input_text = event_text::next_parameter(parser, true);
    if (!input_text.empty()) {
        input_flags |= text_given;
    }
    // Classifying may shorten input_text in place, so everything later, from the source queries to
    // the written definition, uses the changed text.
    input_command = classify_putvalues_command(input_text);
    if (input_command != command_codes::other) {
        passive = true;
    }
    // A value given as "none" stays 0 and is passed on as 0 when the event runs; its clear bit
    // matters for writing the definition back.
    if (event_text::read_value_unless(parser, input_value1, "none")) {
        input_flags |= value1_given;
    }
    if (event_text::read_value_unless(parser, input_value2, "none")) {
        input_flags |= value2_given;
    }
}

// Nothing to look up: the source queries answer from the event's own fields.
void putvalues_event::bind_targets() {}

std::string putvalues_event::source_text() const { return input_text; }

int putvalues_event::source_command() const { return input_command; }

double putvalues_event::source_value(int index) const { return (index % 2) != 0 ? input_value1 : input_value2; }

glm::dvec3 putvalues_event::source_location() const { return input_location; }

void putvalues_event::perform() {
    write_log("Type: PutValues - [" + input_text + "] [" + format_number(input_value1, 2) + "] [" +
              format_number(input_value2, 2) + "]");
    if (activator == nullptr) {
        return;
    }
    // The vehicle physics' axis order; the driver turns it back.
    const glm::dvec3 location(-input_location.x, input_location.z, input_location.y);
    // A driver takes precedence, and the physics gets the command only when there is none. With
    // neither, the command is dropped.
    if (activator->Driver != nullptr) {
        activator->Driver->OfferCommand(input_text, input_value1, input_value2, location, command_stop_reason);
    } else if (activator->Physics != nullptr) {
        activator->Physics->ReceiveCommand(input_text, input_value1, input_value2,
                                           Vector3D(location.x, location.y, location.z));
    }
}

void putvalues_event::write_definition_body(std::ostream &out) const {
    out << format_shortest(input_location.x) << ' ' << format_shortest(input_location.y) << ' '
        << format_shortest(input_location.z) << ' ' << (input_text.empty() ? "none" : scenery_token(input_text))
        << ' ';
    // "none" keeps a value that was not given from reading back as 0.
    out << ((input_flags & value1_given) != 0 ? format_shortest(input_value1) : "none") << ' ';
    out << ((input_flags & value2_given) != 0 ? format_shortest(input_value2) : "none") << ' ';
}

// No selector bit is preset, so an event without a mask reports the timetable.
whois_event::whois_event() { input_flags = text_given | value1_given | value2_given; }

void whois_event::read_definition_body(cParser &parser, scene::scratch_data &) {
    if (event_text::optional_follows(parser)) {
        event_text::read_value(parser, input_flags);
    }
}

void whois_event::bind_targets() { bind_cell_targets(true); }

void whois_event::perform() {
    if (activator == nullptr) {
        return;
    }
    const TDynamicObject &vehicle = *activator;
    const TVehiclePhysics *physics = vehicle.Physics.get();
    const std::string heading = "Type: WhoIs (" + format_number(input_flags) + ") - ";
    // A mask of selectors alone writes every part, as its log line reports.
    const int masked = input_flags & (text_given | value1_given | value2_given);
    // Bit 0x10 means "add" to a cell but "route" here, so the selectors are stripped before the
    // mask reaches ApplyValues. Mask 0x18 leaves 0 and becomes 7, all parts; mask 0x0B leaves 3,
    // the text and first value.
    const auto parts = static_cast<unsigned>(masked != 0 ? masked : text_given | value1_given | value2_given);
    for (const event_target &target : targets) {
        TMemCell *cell = bound_cell(target);
        if (cell == nullptr) {
            continue;
        }
        switch (input_flags & (whois_load | whois_route)) {
        case whois_load | whois_route: {
            TAutoDriver *driver = vehicle.Driver.get();
            // When the vehicle's own driver is missing or does not drive the consist, the one
            // controlling the vehicle is asked. If that is null too, both values become -1, which
            // sets "unknown" apart from a real 0.
            if (driver == nullptr || (driver->DriveFlags & drive_flags::drives_consist) == 0) {
                driver = vehicle.ControllingDriver;
            }
            const std::string text = physics != nullptr ? physics->Name : std::string();
            const double brake_level = driver != nullptr ? driver->MaxCylinderPressure : -1.0;
            const double obstacle = driver != nullptr ? driver->ObstacleDistance() : -1.0;
            cell->ApplyValues(text, brake_level, obstacle, parts);
            write_log(heading + "[name: " + text + "], [consist brake level: " + format_number(brake_level, 2) +
                      "], [obstacle distance: " + format_number(obstacle, 2) + " m]");
            break;
        }
        case whois_load: {
            // Without physics the cell still gets written, with an empty text and zeros, so an
            // older report does not linger.
            const std::string text = physics != nullptr ? physics->CargoName : std::string();
            const double load = physics != nullptr ? physics->LoadAmount : 0.0;
            const double max_load = physics != nullptr ? physics->MaxLoad : 0.0;
            cell->ApplyValues(text, load, max_load, parts);
            write_log(heading + "[load type: " + text + "], [current load: " + format_number(load, 2) +
                      "], [max load: " + format_number(max_load, 2) + "]");
            break;
        }
        case whois_route: {
            const int direction = vehicle.Orientation == 0 ? -1 : 1;
            const double power = physics != nullptr ? physics->PWR : 0.0;
            cell->ApplyValues(vehicle.Destination, direction, power, parts);
            write_log(heading + "[destination: " + vehicle.Destination + "], [direction: " +
                      format_number(direction) + "], [engine power: " + format_number(power, 2) + "]");
            break;
        }
        default: {
            const TAutoDriver *driver = vehicle.Driver.get();
            // Unlike the case with both bits, there is no fallback to the controlling driver: such
            // a vehicle leaves the cell as it was.
            if (driver == nullptr || (driver->DriveFlags & drive_flags::drives_consist) == 0) {
                break;
            }
            const std::string timetable = driver->TimetableName();
            // The first value is the station count minus the current index: 10 stations at index 3
            // give 7.
            cell->ApplyValues(timetable, driver->TimetableStationCount() - driver->TimetableStationIndex(),
                              driver->StopsAtCurrentStation() ? 1.0 : 0.0, parts);
            write_log("Train detected: " + timetable);
            break;
        }
        }
    }
}

void whois_event::write_definition_body(std::ostream &out) const {
    // The whole mask: bits 0x8 and 0x10 choose what the event writes.
    out << format_number(input_flags) << ' ';
}

void logvalues_event::read_definition_body(cParser &, scene::scratch_data &) {}

void logvalues_event::bind_targets() { bind_cell_targets(true); }

void logvalues_event::perform() {
    // An empty target list stands for the whole registry, not for nothing to do.
    if (targets.empty()) {
        memcell_registry.log_all();
        return;
    }
    for (const event_target &target : targets) {
        if (const TMemCell *cell = bound_cell(target)) {
            write_log(memcell_log_line(*cell), log_category::general);
        }
    }
}

void logvalues_event::write_definition_body(std::ostream &) const {}

command_code classify_putvalues_command(std::string &text) {
    static constexpr named_command putvalues_commands[] = {
        {"SetVelocity", command_codes::set_velocity},
        {"RoadVelocity", command_codes::road_velocity},
        {"SectionVelocity", command_codes::section_velocity},
        {"ShuntVelocity", command_codes::shunt_velocity},
        {"OutsideStation", command_codes::outside_station},
    };
    // The code is taken from the full text, before the cut below. The stop point code is not in
    // the table above, so it comes from classify_command itself.
    const command_code code = classify_command(text, putvalues_commands);
    if (code == command_codes::passenger_stop_point) {
        // "PassengerStopPoint:Foo#2" becomes "PassengerStopPoint:Foo"; without a "#" the whole
        // text stays. Other commands keep their text unchanged by this branch.
        if (const std::size_t hash = text.find('#'); hash != std::string::npos) {
            text.erase(hash);
        }
        replace_polish_diacritics(text);
    }
    return code;
}
