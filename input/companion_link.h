#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

class TDynamicObject;

// The link to the companion program (a dispatcher or multiplayer front end on
// the same desktop). A record is {"VK38", int32 code, payload by code}, all
// little-endian; a text in it is counted: one length byte n, n characters, a
// NUL. Records travel as datagrams between the simulator's socket "VK38" and
// the companion's "TVK38SRK" in the user's runtime folder (companion_socket).
// Main thread only.
namespace companion_link {

inline constexpr char simulator_name[] = "VK38";
inline constexpr char companion_name[] = "TVK38SRK";
// Incoming records handled by one poll; the rest wait in the socket.
constexpr int records_per_poll = 256;
// A whole code 12 record: magic, code and 31 entries of 64 bytes.
constexpr std::size_t consist_list_size = 1992;
constexpr int consist_list_entries = 31;

// Every name message also goes here when set; the track network's tests record them.
inline std::function<void(const std::string &name, int code)> name_message_sink;

// Binds the simulator's socket in the runtime folder ($XDG_RUNTIME_DIR, else
// /tmp/vk38-<uid>); false with a log line, and the program goes on without a link.
bool open();
// The same in the given folder (tests).
bool open_in(const std::string &folder);
void close();
bool is_open();
// Handles up to records_per_poll waiting records; none while the world loads
// (its ready flag clear), so no handler meets half-built tables.
void poll();

// Sends the record to the socket of that name; false, and nothing sent, when
// the link is closed or no such peer listens.
bool send_window_message(const std::string &window_name, std::span<const std::uint8_t> record);
// {magic, code, counted name}, logged "<local time> <code> <name> sent". The
// track network sends 8 occupied, 9 free, 10 circuit free, 11 circuit occupied;
// the vehicle table 6 with vehicle names.
void send_name_message(const std::string &name, int code);
// Code 2 with the event name and the activating vehicle's name or an empty text.
void send_event_message(const std::string &event_name, const std::string &text);
// {magic, code, value}; for code 5 the day fraction and the pause flags
// follow (20 bytes). Not logged.
void send_status(int code, int value);
// Code 7, 138 + n bytes.
void send_vehicle_state(const TDynamicObject &vehicle);
// Code 12: the first 31 vehicles with an AI driver, "none" entries after them.
void send_consist_list();
// Code 13 with the fault bits and the vehicle's name.
void send_fault_reply(const std::string &vehicle_name, int fault_bits);

// Dispatches one incoming record by its code. Every offset is checked against
// the record's length: a record shorter or longer than its code's payload, a
// counted text past its end or a non-finite value is ignored whole with a log line.
void handle_message(std::span<const std::uint8_t> record);

} // namespace companion_link
