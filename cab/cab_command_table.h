#pragma once

#include "foundation/command.h"

#include <array>
#include <string_view>

// A command (other than the generic items, whose line names their digit)
// whose control the cab definition may lack, the line its handler
// logs on press in that case, and whether the handler then carries on as if
// the control existed.
struct cab_missing_control {
    input_command command;
    std::string_view text;
    bool goes_on;
};

inline constexpr int cab_missing_control_count = 27;
extern const std::array<cab_missing_control, cab_missing_control_count> cab_missing_controls;

// Logs the missing-control line of the command (category general); the
// generic items name their digit. True when the handler goes on after it, and
// false for a command that has no such line.
bool report_missing_control(input_command command);
