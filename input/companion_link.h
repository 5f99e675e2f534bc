#pragma once

#include <string>

// The link to the companion program.
namespace companion_link {

// Message code 2: an event ran, with the name of the vehicle that caused it or
// an empty text. Not yet built: nothing is sent.
inline void send_event_message(const std::string &event_name, const std::string &vehicle_name) {}

} // namespace companion_link
