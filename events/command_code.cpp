/*
 * Turns a command text into its code: the stop-point prefix is tested first, then the first equal
 * table entry decides.
 */
#include "events/command_code.h"

command_code classify_command(std::string_view text, std::span<const named_command> names) {
    if (text.substr(0, passenger_stop_point_prefix.size()) == passenger_stop_point_prefix) {
        return command_codes::passenger_stop_point;
    }
    for (const named_command &entry : names) {
        if (text == entry.text) {
            return entry.code;
        }
    }
    return command_codes::other;
}
