/*
 * Keeps a cell's text and two numbers, and with them a command code and a pending flag that are
 * derived from the text. Loading the cell and each text write in ApplyValues end in
 * ClassifyCommand, which sets both again. Handing the command over takes two separate steps:
 * HandCommandToDriver passes on the contents, and MarkCommandSent then clears the flag and queues
 * the sent event.
 */
#include "events/memory_cell.h"

#include "ai/auto_driver.h"
#include "events/event_scheduler.h"
#include "events/event_text.h"
#include "foundation/log.h"
#include "foundation/parser.h"
#include "foundation/utilities.h"
#include "track/track.h"

#include <ostream>

namespace {

// The commands a cell knows. Only the speed commands and the stop and station
// points are read by drivers on the track ahead; the rest wait to be handed over.
constexpr named_command cell_commands[] = {
    {"SetVelocity", command_codes::set_velocity},
    {"ShuntVelocity", command_codes::shunt_velocity},
    {"SetProximityVelocity", command_codes::set_proximity_velocity},
    {"Change_direction", command_codes::change_direction},
    {"OutsideStation", command_codes::outside_station},
};

// Speed commands and OutsideStation are never pending; text that classifies as other is, just like
// Change_direction.
bool handed_over(command_code code) {
    return code == command_codes::other || code == command_codes::change_direction;
}

} // namespace

TMemCell::TMemCell(const scene::node_header &header) : scene::basic_node(header) {}

TMemCell::~TMemCell() = default;

bool TMemCell::ReadDefinition(cParser &parser) {
    parser.FetchTokens(6, false, event_text::separators);
    parser >> area.centre.x >> area.centre.y >> area.centre.z >> text_ >> value1_ >> value2_;
    TrackName = event_text::next_token(parser);
    if (TrackName == "none") {
        TrackName.clear();
    }
    if (event_text::next_token(parser) != "endmemcell") {
        write_error_log("endmemcell statement missing" + event_text::location_of(parser));
    }
    ClassifyCommand();
    return true;
}

void TMemCell::ApplyValues(const std::string &text, double value1, double value2, unsigned flags) {
    const bool add = (flags & add_parts) != 0;
    if ((flags & text_part) != 0) {
        if (add) {
            text_ += text;
        } else {
            text_ = text;
        }
    }
    if ((flags & value1_part) != 0) {
        value1_ = add ? value1_ + value1 : value1;
    }
    if ((flags & value2_part) != 0) {
        value2_ = add ? value2_ + value2 : value2;
    }
    // Value-only writes leave the pending flag alone. Writing a text arms it again even if the
    // text is unchanged, so a second "Change_direction" can be taken anew.
    if ((flags & text_part) != 0) {
        ClassifyCommand();
    }
}

bool TMemCell::Compare(const std::string &text, double value1, double value2, unsigned flags) const {
    if ((flags & text_part) != 0) {
        // Only the characters before the star count: "Shunt*" compares five, so "ShuntVelocity"
        // matches and "Shu" does not. A lone "*" compares none and matches any text.
        const std::size_t star = text.find('*');
        if (star == std::string::npos) {
            if (text_ != text) {
                return false;
            }
        } else if (text_.compare(0, star, text, 0, star) != 0) {
            return false;
        }
    }
    // Numbers must be exactly equal, with no tolerance for rounding.
    if ((flags & value1_part) != 0 && value1_ != value1) {
        return false;
    }
    if ((flags & value2_part) != 0 && value2_ != value2) {
        return false;
    }
    return true;
}

void TMemCell::ClassifyCommand() {
    command_ = classify_command(text_, cell_commands);
    command_pending_ = handed_over(command_);
}

bool TMemCell::HoldsSpeedCommand() const {
    return command_ == command_codes::set_velocity || command_ == command_codes::shunt_velocity ||
           command_ == command_codes::set_proximity_velocity;
}

// Leaves the pending flag set, since the method is const; clearing it is up to MarkCommandSent.
void TMemCell::HandCommandToDriver(TAutoDriver *driver, const glm::dvec3 &location) const {
    if (driver != nullptr) {
        driver->HandleCommand(text_, value1_, value2_, &location, command_stop_reason);
    }
}

void TMemCell::MarkCommandSent() {
    if (!command_pending_) {
        return;
    }
    // With the flag cleared, a repeated call returns early, so the sent event is queued once per
    // arming.
    command_pending_ = false;
    if (sent_event_ != nullptr) {
        Events.schedule(sent_event_, nullptr, 0.0);
    }
}

void TMemCell::write_definition_body(std::ostream &out) const {
    // No token reads back as an empty text; the placeholder keeps the fields
    // after it in their places.
    const std::string text = scenery_name(text_);
    if (text == "none" && text_ != "none") {
        write_error_log("Bad memcell: empty text of memcell \"" + name + "\" exported as \"none\"");
    }
    // An unbound cell falls back on the name it was read with, so the export keeps the reference.
    const std::string track_name = track_ != nullptr ? track_->name : TrackName;
    out << "memcell " << format_shortest(area.centre.x) << ' ' << format_shortest(area.centre.y) << ' '
        << format_shortest(area.centre.z) << ' ' << text << ' ' << format_shortest(value1_) << ' '
        << format_shortest(value2_) << ' ' << scenery_name(track_name) << " endmemcell\n";
}
