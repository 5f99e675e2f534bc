#pragma once

#include "foundation/log.h"
#include "foundation/parser.h"

#include <cmath>
#include <string>

// Small reading helpers the scenario reader's units share.
namespace simulation::scenario_text {

// ' in file "<name>" (line <n>)', the place every scenario message names.
inline std::string place(const cParser &parser, int line) {
    return " in file \"" + parser.CurrentFileName() + "\" (line " + std::to_string(line) + ")";
}

// One token, lower-cased unless asked otherwise; empty at the end of the input.
inline std::string next_token(cParser &parser, bool to_lower = true) {
    parser.FetchTokens(1, to_lower);
    std::string token;
    parser >> token;
    return token;
}

// A number that placement arithmetic needs finite: anything else becomes 0, logged.
template <typename Number>
Number finite_or_zero(Number value, const char *what, const cParser &parser, int line) {
    if (std::isfinite(value)) {
        return value;
    }
    write_error_log(std::string("Bad scenario: ") + what + " is not a finite number, 0 used" + place(parser, line),
                    log_category::general);
    return Number{0};
}

// A distance used to place items (metres): limited to the world's reach, so a
// mistyped number can neither leave the world nor walk a vehicle along the
// network for ever; logged when it is limited.
template <typename Number>
Number within_world(Number value, const char *what, const cParser &parser, int line) {
    constexpr double reach_m = 1.0e7;
    const Number finite = finite_or_zero(value, what, parser, line);
    if (std::abs(static_cast<double>(finite)) <= reach_m) {
        return finite;
    }
    write_error_log(std::string("Bad scenario: ") + what + " beyond " + std::to_string(static_cast<int>(reach_m)) +
                        " m is limited to it" + place(parser, line),
                    log_category::general);
    return static_cast<Number>(std::copysign(reach_m, static_cast<double>(finite)));
}

} // namespace simulation::scenario_text
