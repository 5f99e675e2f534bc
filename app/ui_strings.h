#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

// The interface's texts in the language of the "lang" setting ("en" or "pl";
// anything else gives English), UTF-8, addressed by entry number. Empty until
// build_ui_strings runs at start-up, unchanged afterwards.
extern std::vector<std::string> ui_strings;
// Cab control keyword, with its trailing colon ("mainctrl:"), to its label.
extern std::unordered_map<std::string, std::string> cab_control_labels;

constexpr std::size_t ui_string_count = 142;
// Entries from here on label the cab control keywords, in the keywords' order.
constexpr std::size_t first_control_label = 46;
constexpr std::size_t cab_control_label_count = ui_string_count - first_control_label;

// Entry numbers of the general texts. Format entries hold printf conversions
// for their users' values; "%%%%" becomes "%%", which a panel shows as one "%".
namespace ui_text {
constexpr std::size_t driving_aid = 0;
constexpr std::size_t driving_aid_throttle = 1;
constexpr std::size_t driving_aid_speed = 2;
constexpr std::size_t driving_aid_next_limit = 3;
constexpr std::size_t driving_aid_grade = 4;
constexpr std::size_t driving_aid_brakes = 5;
constexpr std::size_t driving_aid_pressure = 6;
constexpr std::size_t driving_aid_alerter = 7;
constexpr std::size_t driving_aid_shp = 8;
constexpr std::size_t driving_aid_exchange = 9;
constexpr std::size_t driving_aid_vehicle_ahead = 10;
constexpr std::size_t timetable = 11;
constexpr std::size_t timetable_time = 12;
constexpr std::size_t timetable_none = 13;
constexpr std::size_t transcripts = 14;
constexpr std::size_t pause_title = 15;
constexpr std::size_t pause_resume = 16;
constexpr std::size_t pause_quit = 17;
constexpr std::size_t vehicle_name = 18;
constexpr std::size_t vehicle_owner = 19;
constexpr std::size_t vehicle_coupler_none = 20;
constexpr std::size_t vehicle_devices = 21;
constexpr std::size_t vehicle_radio = 22;
constexpr std::size_t vehicle_oil_pressure = 23;
constexpr std::size_t vehicle_controllers = 24;
constexpr std::size_t vehicle_shunt_mode = 25;
constexpr std::size_t vehicle_temperatures = 26;
constexpr std::size_t vehicle_brakes = 27;
constexpr std::size_t vehicle_pantograph = 28;
constexpr std::size_t vehicle_forces = 29;
constexpr std::size_t expand = 30;
constexpr std::size_t loading = 31;
constexpr std::size_t loading_scenery = 32;
constexpr std::size_t quit_question = 33;
constexpr std::size_t yes = 34;
constexpr std::size_t no = 35;
constexpr std::size_t menu_general = 36;
constexpr std::size_t menu_debug_mode = 37;
constexpr std::size_t menu_quit = 38;
constexpr std::size_t menu_tools = 39;
constexpr std::size_t menu_logging = 40;
constexpr std::size_t menu_screenshot = 41;
constexpr std::size_t menu_windows = 42;
constexpr std::size_t menu_log = 43;
constexpr std::size_t menu_map = 44;
constexpr std::size_t menu_mode_windows = 45;
} // namespace ui_text

// Copies the table of the "lang" language into ui_strings and labels the cab
// control keywords; a keyword already labelled keeps its label.
void build_ui_strings();
// The keyword's label, or an empty text for an empty or unlabelled keyword.
std::string cab_control_label(const std::string &keyword);

// The entry (English before build_ui_strings ran); an empty text past the end.
const std::string &ui_string(std::size_t entry);
