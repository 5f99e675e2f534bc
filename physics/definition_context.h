#pragma once

#include <array>
#include <bitset>
#include <string>

#include "foundation/log.h"

// State of one definition file load, handed to every section and row reader.

// Lists in the order that decides which open list a row joins.
enum class definition_list : int { BPT, MPT, MPT0, RList, DList, ffList, WWList, LightsList };
constexpr int definition_list_count = 8;

// Fields whose unit the reader converts. A conversion applies at most once per
// field per load, so a repeated section line cannot compound it: thousands
// (TBF, couplers), revolutions per minute (EngineNmax, nmin, nmax_cutoff,
// RVentnmax) and km/h (Vhyp, Vadd).
enum class unit_conversion : int {
    TBF,
    coupler0_kC,
    coupler0_FmaxC,
    coupler0_kB,
    coupler0_FmaxB,
    coupler1_kC,
    coupler1_FmaxC,
    coupler1_kB,
    coupler1_FmaxB,
    EngineNmax,
    nmin,
    nmax_cutoff,
    Vhyp,
    Vadd,
    RVentnmax,
    count
};

struct definition_load_context {
    std::string file_name;
    int line_number = 0;

    int conversion_error = 666;
    std::array<bool, definition_list_count> list_mode{};
    int row_count = 0;
    std::bitset<static_cast<std::size_t>(unit_conversion::count)> converted;

    bool list_open(definition_list list) const { return list_mode[static_cast<int>(list)]; }
    void set_list(definition_list list, bool open) { list_mode[static_cast<int>(list)] = open; }

    // True when the field is to be converted now: its key was on this line, or
    // the value it holds has not been converted yet in this load.
    bool convert_once(unit_conversion field, bool key_present) {
        const auto bit = static_cast<std::size_t>(field);
        if (!key_present && converted.test(bit)) {
            return false;
        }
        converted.set(bit);
        return true;
    }
    void mark_converted(unit_conversion field) { converted.set(static_cast<std::size_t>(field)); }
    bool is_converted(unit_conversion field) const { return converted.test(static_cast<std::size_t>(field)); }
    void set_converted(unit_conversion field, bool value) { converted.set(static_cast<std::size_t>(field), value); }

    // " (file "<name>", line N)" for messages about the line being read; empty
    // for a line that came from no file.
    std::string where() const { return file_line_suffix(file_name, line_number); }
};
