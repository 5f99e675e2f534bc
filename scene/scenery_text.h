#pragma once

#include <string>
#include <string_view>

// Pieces of scenery text that writers produce for the readers to read again.
namespace scene {

// The shortest text that reads back to the same value.
std::string shortest_number(double value);
std::string shortest_number(float value);

// A name as one token that the tokeniser reads back as the same name: as it is
// when plain; in double quotes when it holds a separator (blank, tab, line
// break, ";"), a capital letter or a comment start ("//", "/*"), since quoted
// text keeps its case and its separators. A double quote cannot be read inside
// a token and is left out; an empty name is written as "none", the name of
// nothing.
std::string name_token(std::string_view name);

} // namespace scene
