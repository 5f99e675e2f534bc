#pragma once

#include <memory>

class basic_event;
class cParser;
namespace scene {
struct scratch_data;
}

// Reads the name and the kind keyword of an "event" section and makes an event
// of that kind with its name set; the caller then reads the rest with
// basic_event::read_definition. Kind keywords: updatevalues addvalues copyvalues
// getvalues putvalues whois logvalues multiple switch trackvel sound animation
// lights voltage visible friction message. For any other keyword the log gets
// the unrecognized-type line and the result is null (the caller skips the
// section up to "endevent").
std::unique_ptr<basic_event> create_event_from_parser(cParser &parser, scene::scratch_data &scratch);
