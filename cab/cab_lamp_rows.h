#pragma once

#include "cab/cab_keywords.h"
#include "foundation/command.h"
#include "vehicle/dynamic_object.h"

#include <array>
#include <cstdint>

// The head lights and red markers of the bound vehicle, one row per lamp. The
// command table sends every command of a row to TDriverCab::OnLampCommand,
// which finds the row by the command.
//
// A light-state word per vehicle end, with the vehicle's own lamp bits: 1
// upper headlight, 2 left red marker, 4 left headlight, 0x10 right headlight,
// 0x20 right red marker, 0x40 end signal, left and right seen from the cab
// facing that end. The front word is end 0's while the driver sits in cab 1,
// else end 1's; seen from the driving cab the rear word's lamps are mirrored.
namespace lamp_bit {
constexpr int left_headlight = lamp::left_headlamp;
constexpr int left_marker = lamp::red_left;
constexpr int upper_headlight = lamp::upper_headlamp;
constexpr int right_headlight = lamp::right_headlamp;
constexpr int right_marker = lamp::red_right;
constexpr int end_signal = lamp::end_plate;
} // namespace lamp_bit

enum class lamp_word : std::uint8_t { front, rear };

// A side without its separate marker switch has a three-position light
// switch: 1 headlight, 0 off, -1 red marker; each of the side's two lamps
// then clears the other when it comes on.
inline constexpr cab_gauge cab_no_switch = cab_gauge::count;

struct cab_lamp_row {
    input_command toggle;
    input_command enable;  // none for the rear lamps
    input_command disable; // none for the rear lamps
    lamp_word word;
    int bit;
    cab_gauge light_switch; // the side's light switch; a rear lamp's own switch
    cab_gauge end_switch;   // the side's separate marker switch; cab_no_switch where the lamp has no partner
    int other_bit;          // the side's other lamp
    bool marker;            // a marker shows on end_switch, or at -1 on light_switch without it
};

inline constexpr std::array<cab_lamp_row, 10> cab_lamps{{
    {input_command::headlighttoggleleft, input_command::headlightenableleft, input_command::headlightdisableleft,
     lamp_word::front, lamp_bit::left_headlight, cab_gauge::leftlight_sw, cab_gauge::leftend_sw, lamp_bit::left_marker,
     false},
    {input_command::headlighttoggleright, input_command::headlightenableright, input_command::headlightdisableright,
     lamp_word::front, lamp_bit::right_headlight, cab_gauge::rightlight_sw, cab_gauge::rightend_sw,
     lamp_bit::right_marker, false},
    {input_command::headlighttoggleupper, input_command::headlightenableupper, input_command::headlightdisableupper,
     lamp_word::front, lamp_bit::upper_headlight, cab_gauge::upperlight_sw, cab_no_switch, 0, false},
    {input_command::redmarkertoggleleft, input_command::redmarkerenableleft, input_command::redmarkerdisableleft,
     lamp_word::front, lamp_bit::left_marker, cab_gauge::leftlight_sw, cab_gauge::leftend_sw, lamp_bit::left_headlight,
     true},
    {input_command::redmarkertoggleright, input_command::redmarkerenableright, input_command::redmarkerdisableright,
     lamp_word::front, lamp_bit::right_marker, cab_gauge::rightlight_sw, cab_gauge::rightend_sw,
     lamp_bit::right_headlight, true},
    {input_command::headlighttogglerearleft, input_command::none, input_command::none, lamp_word::rear,
     lamp_bit::right_headlight, cab_gauge::rearleftlight_sw, cab_no_switch, 0, false},
    {input_command::headlighttogglerearright, input_command::none, input_command::none, lamp_word::rear,
     lamp_bit::left_headlight, cab_gauge::rearrightlight_sw, cab_no_switch, 0, false},
    {input_command::headlighttogglerearupper, input_command::none, input_command::none, lamp_word::rear,
     lamp_bit::upper_headlight, cab_gauge::rearupperlight_sw, cab_no_switch, 0, false},
    {input_command::redmarkertogglerearleft, input_command::none, input_command::none, lamp_word::rear,
     lamp_bit::right_marker, cab_gauge::rearleftend_sw, cab_no_switch, 0, false},
    {input_command::redmarkertogglerearright, input_command::none, input_command::none, lamp_word::rear,
     lamp_bit::left_marker, cab_gauge::rearrightend_sw, cab_no_switch, 0, false},
}};
