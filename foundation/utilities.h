#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec3.hpp>

class cParser;

// Numbers are read and written in the classic "C" locale whatever the global locale is.

std::string replace_character(std::string text, char from, char to);
// Only the ASCII letters change case; bytes from 0x80 up stay as they are.
std::string to_lower_copy(std::string text);
std::string to_upper_copy(std::string text);

// Pieces between delimiters, as reading the text line by line with the delimiter
// as line end gives them: a leading or doubled delimiter makes an empty piece,
// a trailing one adds none, an empty text gives no piece.
std::vector<std::string> split_text(const std::string &text, char delimiter);
// Appends the same pieces to the given list.
void split_text_into(const std::string &text, char delimiter, std::vector<std::string> &pieces);

// Current local date and time in the "%c" form.
std::string local_time_text();

// The integer at the start of the text (leading blanks skipped), else the fallback.
int parse_int(const std::string &text, int fallback);
// The longest numeric prefix of the token (one leading "+" allowed); 0 when it does
// not start with a finite number.
double leading_number(std::string_view token);
// The token as a finite number when all of it is one (one leading "+" allowed).
std::optional<double> whole_number(std::string_view token);
// factor / divisor, unless the divisor is 0 or not finite or the quotient is no
// float: then the factor stays unscaled.
void scale_down(float &factor, double divisor);

std::string format_number(int value);
// Right-aligned and padded with blanks to the width; the precision does not change an integer.
std::string format_number(int value, int precision, int width);
std::string format_number(unsigned int value);
// Default stream notation: 6 significant digits.
std::string format_number(double value);
// Fixed notation with that many decimals.
std::string format_number(double value, int precision);
std::string format_number(double value, int precision, int width);
// The shortest text that reads back to the same value, for files the program reads again.
std::string format_shortest(double value);
std::string format_shortest(float value);
// A name or text as one token that the tokeniser reads back unchanged: in double
// quotes when it holds a separator, a blank, a quote, a comment mark or a capital
// letter (unquoted tokens are often read lower-cased); as it is otherwise. A double
// quote cannot be read inside a token and is left out.
std::string scenery_token(const std::string &text);
// The same for a name: an empty name is written "none", the name of nothing.
std::string scenery_name(const std::string &name);
// "0x" and upper-case digits, zero-padded to the width ("0x" not counted).
std::string format_hex(int value, int width);
// "x, y, z", each fixed with 2 decimals.
std::string format_xyz(const glm::dvec3 &value);
// Three tokens read lower-cased as doubles; components without a token stay 0.
glm::dvec3 parse_xyz(cParser &parser);

double larger_of(double a, double b);
double smaller_of(double a, double b);

// a + u (b - a) with u uniform in [0, 1) from two 32-bit draws of the shared engine.
// Main thread only, like every user of the shared engine.
double random_between(double a, double b);
// True when value > limit, the debug switch is off and limit * factor / value beats
// a uniform draw; draws nothing unless the first two hold.
bool random_failure_check(double value, double limit, double factor);

// Clears the mask's bits when all of them are set; true when it did.
bool clear_flag_bits(int &flags, int mask);
// Positive mask: sets its bits unless all are set already (true when it did).
// Negative mask: clear_flag_bits with the negated mask. Zero: false.
bool change_flag_bits(int &flags, int mask);
// Index of the lowest set bit; -1 for 0.
int lowest_set_bit(int value);

// Minutes from hour1:minute1 to hour2:minute2 folded into -720..720; 0 when hour2 < 0.
double clock_minutes_difference(double hour1, double minute1, double hour2, double minute2);
