#pragma once

// Token helpers shared by the event readers and writers (private to events/).

#include "foundation/parser.h"

#include <string>
#include <string_view>

namespace event_text {

constexpr const char *separators = "\n\r\t ;";

// The next token, lower-cased unless keep_case; empty at the end of the input.
inline std::string next_token(cParser &parser, bool keep_case = false) {
    return parser.NextToken<std::string>(!keep_case, separators);
}

// "endevent", "randomdelay" or the end of the input: the kind's parameters end here.
inline bool ends_parameters(std::string_view token) {
    return token.empty() || token == "endevent" || token == "randomdelay";
}

// True when an optional parameter follows (the next token does not end them).
inline bool optional_follows(cParser &parser) { return !ends_parameters(parser.PeekToken(true, separators)); }

// Converts the next token as the tokeniser converts; false (value unchanged) at the end.
template <typename T>
bool read_value(cParser &parser, T &value) {
    if (!parser.FetchTokens(1, true, separators)) {
        return false;
    }
    parser >> value;
    return true;
}

// As read_value, but a token equal to absent is taken and gives false.
template <typename T>
bool read_value_unless(cParser &parser, T &value, std::string_view absent) {
    const std::string &next = parser.PeekToken(true, separators);
    if (next == absent) {
        parser.SkipToken(1, true, separators);
        return false;
    }
    return read_value(parser, value);
}

// " (file "<name>", line N)" for text read from a file; empty otherwise.
inline std::string location_of(const cParser &parser) {
    if (parser.CurrentFileName().empty()) {
        return {};
    }
    return " (file \"" + parser.CurrentFileName() + "\", line " + std::to_string(parser.CurrentLineNumber()) + ")";
}

} // namespace event_text
