#pragma once

#include <string>

// Key=value extraction of vehicle definition lines.
//
// A pair counts only at the start of the line or right after a blank ("XM=1"
// holds no M); only the blank separates pairs, so a tab before a key hides it
// and a tab inside a value belongs to the raw value. The value runs from the
// first non-blank after '=' to the next blank or the line's end. The first
// occurrence of a key wins; nothing but blanks after '=' is the same as an
// absent key. Key names are case-sensitive.

// The raw value of key on the line, or an empty text.
std::string find_key_value(const std::string &key, const std::string &line);

// Reads out from the value the way a formatted stream extraction in the "C"
// locale does: a number that does not start the text stores 0, an integer
// read from "2.5" stores 2, a text stops at the first white space. Values
// that are not finite (inf, nan) store 0. With the key absent, out is read
// from default_text instead (false is returned), or left alone when that is
// empty too. True only when the key had a value.
template <typename T>
bool get_key_value(T &out, const std::string &key, const std::string &line, const std::string &default_text);

extern template bool get_key_value<int>(int &, const std::string &, const std::string &, const std::string &);
extern template bool get_key_value<long>(long &, const std::string &, const std::string &, const std::string &);
extern template bool get_key_value<float>(float &, const std::string &, const std::string &, const std::string &);
extern template bool get_key_value<double>(double &, const std::string &, const std::string &,
                                           const std::string &);
extern template bool get_key_value<std::string>(std::string &, const std::string &, const std::string &,
                                                const std::string &);

// Yes/no extraction: out becomes true exactly when the text, lower-cased,
// is "yes" ("true" and "1" give false). Same absent-key rules as get_key_value.
bool parse_keyed_value(bool &out, const std::string &key, const std::string &line,
                       const std::string &fallback_text);

// A float at the start of the text, as get_key_value reads it; false (out
// unchanged) when the text does not begin with a number or it lies outside a
// float's range.
bool read_number_text(const std::string &text, float &out);

// Case-sensitive; a text shorter than the prefix never matches.
bool starts_with(const std::string &prefix, const std::string &text);

// Sum of the alphabet positions of the letters 'A'-'Z' (powered axles).
int sum_axle_letters(std::string arrangement);
// Sum of the digits '1'-'9' (unpowered axles).
int sum_axle_digits(std::string arrangement);

// A derived value held at the largest finite magnitude instead of overflowing
// to infinity, which absurd file values could otherwise bring into the state.
double finite_or_limit(double value);
// A double narrowed to float, held at the largest finite float magnitude.
float finite_float(double value);
// value x factor, held the same way.
double scaled_finite(double value, double factor);
