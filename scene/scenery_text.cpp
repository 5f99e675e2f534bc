/*
 * Turns numbers and names into scenery text, quoting a name only when a bare token would not keep
 * it intact.
 */
#include "scene/scenery_text.h"

#include <charconv>

namespace scene {

namespace {

template <typename T>
std::string shortest(T value) {
    // Ample for the shortest form of a float or double, so the result's error code is not
    // consulted. to_chars writes no terminator, hence the string built from the end pointer.
    char text[64];
    const auto result = std::to_chars(text, text + sizeof(text), value);
    return std::string(text, result.ptr);
}

bool needs_quotes(std::string_view name) {
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        // A double quote counts too, which sends the name through the loop that strips it: a"b
        // comes out as "ab" in quotes.
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ';' || c == '\0' || c == '"' ||
            (c >= 'A' && c <= 'Z')) {
            return true;
        }
        if (c == '/' && i + 1 < name.size() && (name[i + 1] == '/' || name[i + 1] == '*')) {
            return true;
        }
    }
    return false;
}

} // namespace

std::string shortest_number(double value) { return shortest(value); }

// Kept apart from the double version: 0.1f gives "0.1" here, but widened to double it would give
// "0.10000000149011612".
std::string shortest_number(float value) { return shortest(value); }

std::string name_token(std::string_view name) {
    if (name.empty()) {
        return "none";
    }
    if (!needs_quotes(name)) {
        return std::string(name);
    }
    std::string token = "\"";
    for (const char c : name) {
        if (c != '"') {
            token.push_back(c);
        }
    }
    token.push_back('"');
    // A name made only of quotes has nothing left to write.
    return token.size() > 2 ? token : std::string("none");
}

} // namespace scene
