#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

// Word tables of the vehicle definition file. Every lookup compares the whole
// word exactly and case-sensitively; any other word, and an empty one, gives
// the table's fallback (0 unless stated).

struct word_code {
    std::string_view word;
    int code;
};

template <std::size_t N>
constexpr int code_of(const std::array<word_code, N> &table, std::string_view word, int fallback = 0) {
    for (const word_code &entry : table) {
        if (entry.word == word) {
            return entry.code;
        }
    }
    return fallback;
}

// "EngineType", "GeneratorEngine"; "DumbDE" is a diesel-electric.
inline constexpr std::array<word_code, 8> engine_kind_words{{
    {"Dumb", 1}, {"WheelsDriven", 2}, {"ElectricSeriesMotor", 3}, {"ElectricInductionMotor", 4},
    {"DieselEngine", 5}, {"SteamEngine", 6}, {"DieselElectric", 7}, {"DumbDE", 7},
}};

// "PowerType", "PowerTrans".
inline constexpr std::array<word_code, 4> power_kind_words{{
    {"BioPower", 1}, {"MechPower", 2}, {"ElectricPower", 3}, {"SteamPower", 4},
}};

// The supply keys ("EnginePower" ... "AlterLight") and "RS".
inline constexpr std::array<word_code, 7> power_supply_kind_words{{
    {"Internal", 1}, {"Transducer", 2}, {"Generator", 3}, {"Accu", 4}, {"CurrentCollector", 5},
    {"PowerCable", 6}, {"Heater", 7},
}};

// "Category" of "Param.": bits 1 train, 2 road, 4 ship, 8 airplane. The last
// word carries its comma, as the files write it.
inline constexpr std::array<word_code, 5> category_words{{
    {"train", 1}, {"road", 2}, {"unimog", 3}, {"ship", 4}, {"airplane,", 8},
}};

// "Type" of "Param.", compared after lower-casing.
inline constexpr std::array<word_code, 11> train_type_words{{
    {"ezt", 1}, {"et41", 2}, {"et42", 4}, {"pseudodiesel", 8}, {"et22", 16}, {"sn61", 32}, {"ep05", 64},
    {"et40", 128}, {"181", 256}, {"182", 256}, {"dmu", 512},
}};

// "CType" of the coupler lines.
inline constexpr std::array<word_code, 5> coupler_kind_words{{
    {"Articulated", 1}, {"Bare", 2}, {"Chain", 3}, {"Screw", 4}, {"Automatic", 5},
}};

// "BM": brake block friction material; 137 is disc 9 with the magnetic-rail bit 128.
inline constexpr std::array<word_code, 10> brake_material_words{{
    {"P10-Bgu", 1}, {"P10-Bg", 2}, {"Disk1", 9}, {"Disk2", 10}, {"FR513", 11}, {"Cosid", 12},
    {"P10yBg", 15}, {"P10yBgu", 16}, {"FR510", 17}, {"Disk1+Mg", 137},
}};

// "CompressorPower": fallback 1.
inline constexpr std::array<word_code, 5> compressor_power_words{{
    {"Main", 0}, {"Converter", 2}, {"Engine", 3}, {"Coupler1", 4}, {"Coupler2", 5},
}};

// "OpenCtrl", "CloseCtrl".
inline constexpr std::array<word_code, 5> door_control_words{{
    {"Passenger", 0}, {"DriverCtrl", 1}, {"AutomaticCtrl", 2}, {"Conductor", 3}, {"Mixed", 4},
}};

// "DoorOpenMethod"; an unlisted word keeps the field (2 has no word).
inline constexpr std::array<word_code, 3> door_open_method_words{{
    {"Shift", 1}, {"Fold", 3}, {"Plug", 4},
}};

// "BrakeSystem".
inline constexpr std::array<word_code, 2> brake_system_words{{
    {"Pneumatic", 1}, {"ElectroPneumatic", 2},
}};

// "BrakeDelays": the allowed delay bits and, for a single letter, the delay mode.
struct brake_delay_word {
    std::string_view word;
    int delays;
    int mode;
};
inline constexpr std::array<brake_delay_word, 8> brake_delay_words{{
    {"G", 1, 1}, {"P", 2, 2}, {"GP", 3, 0}, {"R", 4, 4}, {"PR", 6, 0}, {"GPR", 7, 0}, {"PR+Mg", 14, 0},
    {"GPR+Mg", 15, 0},
}};

// "BrakeOpModes".
inline constexpr std::array<word_code, 2> brake_op_mode_words{{
    {"PN", 3}, {"PNEPMED", 15},
}};

// "BrakeHandle".
inline constexpr std::array<word_code, 10> brake_handle_words{{
    {"Westinghouse", 1}, {"FV4a", 2}, {"M394", 3}, {"FVel6", 6}, {"D2", 7}, {"Knorr", 8}, {"test", 11},
    {"St113", 12}, {"MHZ_EN57", 15}, {"MHZ_K5P", 16},
}};

// "LocBrakeHandle".
inline constexpr std::array<word_code, 3> local_brake_handle_words{{
    {"Westinghouse", 1}, {"Knorr", 8}, {"FD1", 9},
}};

// "LocalBrake".
inline constexpr std::array<word_code, 3> local_brake_words{{
    {"ManualBrake", 1}, {"PneumaticBrake", 2}, {"HydraulicBrake", 3},
}};

// "DynamicBrake".
inline constexpr std::array<word_code, 4> dynamic_brake_words{{
    {"Passive", 1}, {"Switch", 2}, {"Reversal", 4}, {"Automatic", 8},
}};

// "CompressorStart", "FuelStart", "OilStart", "WaterStart", "MotorBlowersStart".
inline constexpr std::array<word_code, 5> start_mode_words{{
    {"Manual", 0}, {"Automatic", 1}, {"Mixed", 2}, {"Converter", 3}, {"Battery", 4},
}};

// "ConverterStart".
inline constexpr std::array<word_code, 2> converter_start_words{{
    {"Manual", 0}, {"Automatic", 1},
}};

int engine_kind_from_name(const std::string &word);
int power_kind_from_name(const std::string &word);
int power_supply_kind_from_name(const std::string &word);
