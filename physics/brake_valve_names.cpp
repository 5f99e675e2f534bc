/*
 * Maps the brake valve text of a vehicle definition to an integer code through a constant table,
 * then groups those codes into families with a switch.
 */
#include "physics/brake_valve_names.h"

#include <array>
#include <string_view>

#include "physics/definition_words.h"

namespace {

// Lies just past the table's codes 1 to 28, so a lookup result equal to it can mean nothing but an
// unlisted text.
constexpr int unknown_valve = 29;
constexpr int est_like_valve = 19;

constexpr std::array<word_code, 28> valve_names{{
    {"W", 1},      {"W_Lu_VI", 2},  {"W_Lu_L", 3}, {"W_Lu_XR", 4},  {"K", 5},      {"Kg", 6},
    {"Kp", 7},     {"Kss", 8},      {"Kkg", 9},    {"Kkp", 10},     {"Kks", 11},   {"Hikg1", 12},
    {"Hikss", 13}, {"Hikp1", 14},   {"KE", 15},    {"SW", 16},      {"EStED", 17}, {"NESt3", 18},
    {"ESt3", 19},  {"LSt", 20},     {"ESt4", 21},  {"ESt3AL2", 22}, {"EP1", 23},   {"EP2", 24},
    {"M483", 25},  {"CV1_L_TR", 26}, {"CV1", 27},  {"CV1_R", 28},
}};

} // namespace

int brake_valve_type_from_name(const std::string &name) {
    const int code = code_of(valve_names, name, unknown_valve);
    // Tested after the table fails: "ESt4" keeps its 21, while "ESt9" becomes 19.
    if (code == unknown_valve && name.find("ESt") != std::string::npos) {
        return est_like_valve;
    }
    return code;
}

int brake_valve_family(int valve_type) {
    switch (valve_type) {
    case 1: case 2: case 3: case 4:
        return 1;
    case 19: case 21: case 22: case 23: case 24:
        return 5;
    case 15:
        return 6;
    case 17: case 20:
        return 7;
    case 26: case 27:
        return 9;
    default:
        return 0;
    }
}
