#pragma once

// Token helpers shared by the event readers and writers (private to events/).

#include "foundation/log.h"
#include "foundation/parser.h"

#include <string>
#include <string_view>

namespace event_text {

constexpr const char *separators = "\n\r\t ;";

// The next token, lower-cased unless keep_case; empty at the end of the input.
inline std::string next_token(cParser &parser, bool keep_case = false) {
    return parser.NextToken<std::string>(!keep_case, separators);
}

// ASCII case-insensitive equality with a lower-case keyword: a token peeked
// with its case kept may still be a keyword.
inline bool is_keyword(std::string_view token, std::string_view keyword) {
    if (token.size() != keyword.size()) {
        return false;
    }
    for (std::size_t i = 0; i < token.size(); ++i) {
        const char c = token[i];
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != keyword[i]) {
            return false;
        }
    }
    return true;
}

// True at "endevent" or the end of the input, which no parameter takes, so a
// section that lacks a parameter cannot swallow the next one. The peek uses
// the case rule of the read that follows it.
inline bool at_section_end(cParser &parser, bool keep_case = false) {
    const std::string &next = parser.PeekToken(!keep_case, separators);
    return next.empty() || is_keyword(next, "endevent");
}

// The next parameter token; empty, and nothing taken, at the section's end.
inline std::string next_parameter(cParser &parser, bool keep_case = false) {
    return at_section_end(parser, keep_case) ? std::string() : next_token(parser, keep_case);
}

// "endevent", "randomdelay" or the end of the input: the kind's parameters end here.
inline bool ends_parameters(std::string_view token) {
    return token.empty() || is_keyword(token, "endevent") || is_keyword(token, "randomdelay");
}

// True when an optional parameter follows (the next token does not end them).
inline bool optional_follows(cParser &parser) { return !ends_parameters(parser.PeekToken(true, separators)); }

// Converts the next token as the tokeniser converts; false (value unchanged) at the section's end.
template <typename T>
bool read_value(cParser &parser, T &value) {
    if (at_section_end(parser) || !parser.FetchTokens(1, true, separators)) {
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

inline bool starts_with(std::string_view text, std::string_view head) { return text.substr(0, head.size()) == head; }

inline bool ends_with(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// " (file "<name>", line N)" for text read from a file; empty otherwise.
inline std::string location_of(const cParser &parser) {
    return file_line_suffix(parser.CurrentFileName(), parser.CurrentLineNumber());
}

} // namespace event_text
