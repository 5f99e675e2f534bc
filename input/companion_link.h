#pragma once

#include <functional>
#include <string>

// The link to the companion program.
namespace companion_link {

// Message code 2: an event ran, with the name of the vehicle that caused it or
// an empty text. Not yet built: nothing is sent.
inline void send_event_message(const std::string &event_name, const std::string &vehicle_name) {}

// Where name messages go until the socket transport is built; tests install a
// recorder. Without one nothing is sent.
inline std::function<void(const std::string &name, int code)> name_message_sink;

// A message with the code and the name (the track network sends 8 track
// occupied, 9 track free, 10 circuit free, 11 circuit occupied). Not yet built:
// only the installed sink sees it.
inline void send_name_message(const std::string &name, int code) {
    if (name_message_sink) {
        name_message_sink(name, code);
    }
}

} // namespace companion_link
