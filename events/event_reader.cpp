/*
 * Chooses an event class by its kind keyword, through a constant table that pairs keywords with
 * functions making an empty event. create_event_from_parser reads two tokens, scans the table and
 * leaves the parser just behind the keyword, ready for the event's own reader. A further kind
 * needs a row in that table.
 */
#include "events/event_reader.h"

#include "events/control_events.h"
#include "events/event_text.h"
#include "events/memcell_events.h"
#include "events/scenery_events.h"
#include "foundation/log.h"

#include <string_view>

namespace {

// Gives a kind with a default constructor a factory of the one function type that event_kind can
// store.
template <typename Event>
std::unique_ptr<basic_event> make_event() {
    return std::make_unique<Event>();
}

// One class serves both keywords, told apart by a constructor flag, which make_event cannot pass.
std::unique_ptr<basic_event> make_updatevalues() { return std::make_unique<updatevalues_event>(false); }
std::unique_ptr<basic_event> make_addvalues() { return std::make_unique<updatevalues_event>(true); }

struct event_kind {
    std::string_view keyword;
    std::unique_ptr<basic_event> (*make)();
};

constexpr event_kind event_kinds[] = {
    {"updatevalues", &make_updatevalues},
    {"addvalues", &make_addvalues},
    {"copyvalues", &make_event<copyvalues_event>},
    {"getvalues", &make_event<getvalues_event>},
    {"putvalues", &make_event<putvalues_event>},
    {"whois", &make_event<whois_event>},
    {"logvalues", &make_event<logvalues_event>},
    {"multiple", &make_event<multi_event>},
    {"switch", &make_event<switch_event>},
    {"trackvel", &make_event<track_event>},
    {"sound", &make_event<sound_event>},
    {"animation", &make_event<animation_event>},
    {"lights", &make_event<lights_event>},
    {"voltage", &make_event<voltage_event>},
    {"visible", &make_event<visible_event>},
    {"friction", &make_event<friction_event>},
    {"message", &make_event<message_event>},
};

} // namespace

std::unique_ptr<basic_event> create_event_from_parser(cParser &parser, scene::scratch_data &) {
    std::string name = event_text::next_token(parser);
    const std::string keyword = event_text::next_token(parser);
    for (const event_kind &kind : event_kinds) {
        if (keyword == kind.keyword) {
            std::unique_ptr<basic_event> event = kind.make();
            // Moved only on a match, because the log line below still needs the name when no row
            // fits.
            event->name = std::move(name);
            return event;
        }
    }
    write_log("Bad event: unrecognized type \"" + keyword + "\" specified for event \"" + name + "\"." +
              event_text::location_of(parser));
    return nullptr;
}
