#pragma once

#include <span>
#include <string_view>

// Classification of a vehicle command text, shared by memory cells, events and
// AI drivers.
using command_code = int;
namespace command_codes {
constexpr command_code other = 0;
constexpr command_code set_velocity = 2;
constexpr command_code road_velocity = 3;
constexpr command_code section_velocity = 4;
constexpr command_code shunt_velocity = 5;
constexpr command_code set_proximity_velocity = 6;
constexpr command_code change_direction = 7;
constexpr command_code passenger_stop_point = 8; // a prefix
constexpr command_code outside_station = 9;
} // namespace command_codes

// The stop-point prefix; the station name follows it.
constexpr std::string_view passenger_stop_point_prefix = "PassengerStopPoint:";

struct named_command {
    std::string_view text;
    command_code code;
};

// The code of the entry whose text equals the command exactly (case counts);
// passenger_stop_point for any text that begins with its prefix; other when
// nothing matches. Memory cells and "putvalues" know different sets of names.
command_code classify_command(std::string_view text, std::span<const named_command> names);
