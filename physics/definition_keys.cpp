/*
 * Finds key=value pairs in a line of text and converts the values to numbers, words or yes/no
 * flags, and also offers small helpers for axle arrangements and for keeping numbers finite. A
 * keyed read goes from get_key_value to find_key_value for the raw text, then to the read_value
 * overload for the field's type. Parsing is built on from_chars but follows stream habits, such as
 * skipping leading white space and ignoring what follows a number. Malformed numbers become 0 and
 * oversized ones the type's limit, so a present key always overwrites its field.
 */
#include "physics/definition_keys.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>
#include <system_error>

#include "foundation/utilities.h"

namespace {

bool is_stream_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string_view skip_stream_space(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size() && is_stream_space(text[start])) {
        ++start;
    }
    return text.substr(start);
}

// from_chars takes no leading '+', which a stream accepts once.
std::string_view drop_plus_sign(std::string_view text) {
    // A second sign is left in place so that from_chars rejects it: "+5" reads as 5, but "+-5" as
    // 0.
    if (text.size() > 1 && text[0] == '+' && text[1] != '-' && text[1] != '+') {
        return text.substr(1);
    }
    return text;
}

// Reads up to the first character that is not a digit, so "12.7" gives 12 and "abc" gives 0. A
// value too large for T is held at its minimum or maximum.
template <typename T>
void read_integer(std::string_view text, T &out) {
    text = drop_plus_sign(skip_stream_space(text));
    T value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc::result_out_of_range) {
        value = (!text.empty() && text[0] == '-') ? std::numeric_limits<T>::min() : std::numeric_limits<T>::max();
    } else if (error != std::errc{}) {
        value = 0;
    }
    out = value;
}

// Power of ten of a well-formed number's leading digit, sign and exponent
// included ("0.05" gives -2, "12e3" gives 4); tells overflow from underflow.
long decimal_exponent(std::string_view number) {
    std::size_t i = (!number.empty() && number[0] == '-') ? 1 : 0;
    long integer_digits = 0;
    long leading_fraction_zeros = 0;
    bool significant = false;
    for (; i < number.size() && number[i] >= '0' && number[i] <= '9'; ++i) {
        // Leading zeros do not count, so "007" has one integer digit and exponent 0.
        significant = significant || number[i] != '0';
        integer_digits += significant ? 1 : 0;
    }
    if (i < number.size() && number[i] == '.') {
        for (++i; i < number.size() && number[i] >= '0' && number[i] <= '9'; ++i) {
            if (!significant && number[i] == '0') {
                ++leading_fraction_zeros;
            } else {
                significant = true;
            }
        }
    }
    long exponent = 0;
    if (i < number.size() && (number[i] == 'e' || number[i] == 'E')) {
        ++i;
        const bool negative = i < number.size() && number[i] == '-';
        if (i < number.size() && (number[i] == '-' || number[i] == '+')) {
            ++i;
        }
        for (; i < number.size() && number[i] >= '0' && number[i] <= '9'; ++i) {
            // The cap keeps a very long exponent from overflowing the long.
            exponent = std::min(exponent * 10 + (number[i] - '0'), 1000000L);
        }
        exponent = negative ? -exponent : exponent;
    }
    return (integer_digits > 0 ? integer_digits - 1 : -leading_fraction_zeros - 1) + exponent;
}

// True when the text began with a number within the type's range.
template <typename T>
bool read_real(std::string_view text, T &out) {
    text = drop_plus_sign(skip_stream_space(text));
    // A stream reads no "inf" or "nan", and no such value may enter the state.
    const std::string_view digits = (!text.empty() && text[0] == '-') ? text.substr(1) : text;
    if (digits.empty() || !((digits[0] >= '0' && digits[0] <= '9') || digits[0] == '.')) {
        out = 0;
        return false;
    }
    T value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars reports overflow and underflow with the same error and leaves value untouched, so
    // the size is judged from the matched text: "1e999" becomes the largest value and "1e-999"
    // becomes 0. Both return false although out is set.
    if (error == std::errc::result_out_of_range) {
        // Overflow is held at the largest magnitude; underflow reads as 0.
        const bool tiny = decimal_exponent(std::string_view(text.data(), static_cast<std::size_t>(end - text.data()))) < 0;
        value = tiny ? T(0) : (text[0] == '-' ? -std::numeric_limits<T>::max() : std::numeric_limits<T>::max());
        out = value;
        return false;
    }
    if (error != std::errc{} || !std::isfinite(value)) {
        out = 0;
        return false;
    }
    // A stream takes an exponent mark into the number even when no digits
    // follow it ("1e", "2.5E+x") and then rejects the whole number.
    const std::string_view consumed(text.data(), static_cast<std::size_t>(end - text.data()));
    // from_chars stops before a mark without digits, so "1e" would otherwise read as 1. When the
    // consumed part already holds an exponent, as in "1e5e", the second mark is just trailing text
    // and the number stands.
    if (end != text.data() + text.size() && (*end == 'e' || *end == 'E') &&
        consumed.find_first_of("eE") == std::string_view::npos) {
        out = 0;
        return false;
    }
    out = value;
    return true;
}

void read_value(std::string_view text, int &out) { read_integer(text, out); }
void read_value(std::string_view text, long &out) { read_integer(text, out); }
// The success flag is dropped here, so a malformed value ends up as 0 in the field.
void read_value(std::string_view text, float &out) { read_real(text, out); }
void read_value(std::string_view text, double &out) { read_real(text, out); }
void read_value(std::string_view text, std::string &out) {
    text = skip_stream_space(text);
    std::size_t end = 0;
    while (end < text.size() && !is_stream_space(text[end])) {
        ++end;
    }
    out.assign(text.substr(0, end));
}

} // namespace

// Reads into a local first, so out keeps its old value when the text is malformed or out of range.
// Text after the number is accepted: "12abc" gives 12.
bool read_number_text(const std::string &text, float &out) {
    float value = 0.0f;
    if (!read_real(text, value)) {
        return false;
    }
    out = value;
    return true;
}

// A key counts only at the start of the line or after a space, and directly before '='. Looking
// for "Nmax" in "EngineNmax=10 Nmax= 5", the hit at index 6 is refused because a letter precedes
// it, and the second gives "5". Matching is case-sensitive, and an empty result stands for both a
// missing key and one with nothing after it.
std::string find_key_value(const std::string &key, const std::string &line) {
    if (key.empty()) {
        return {};
    }
    std::size_t position = 0;
    while ((position = line.find(key, position)) != std::string::npos) {
        const std::size_t equals = position + key.size();
        const bool at_pair_start = position == 0 || line[position - 1] == ' ';
        if (at_pair_start && equals < line.size() && line[equals] == '=') {
            std::size_t start = equals + 1;
            while (start < line.size() && line[start] == ' ') {
                ++start;
            }
            std::size_t end = line.find(' ', start);
            if (end == std::string::npos) {
                end = line.size();
            }
            return line.substr(start, end - start);
        }
        // Moves on by one character so that the next search does not find the same hit again.
        ++position;
    }
    return {};
}

// Returns true only when the line itself held the value. A default is still written but reported
// as false, and with an empty default the field keeps what it had.
template <typename T>
bool get_key_value(T &out, const std::string &key, const std::string &line, const std::string &default_text) {
    const std::string value = find_key_value(key, line);
    if (!value.empty()) {
        read_value(value, out);
        return true;
    }
    if (!default_text.empty()) {
        read_value(default_text, out);
    }
    return false;
}

// The template's body is visible only in this source file, so a field of another type needs its
// own read_value overload and instantiation here, or callers will not link.
template bool get_key_value<int>(int &, const std::string &, const std::string &, const std::string &);
template bool get_key_value<long>(long &, const std::string &, const std::string &, const std::string &);
template bool get_key_value<float>(float &, const std::string &, const std::string &, const std::string &);
template bool get_key_value<double>(double &, const std::string &, const std::string &, const std::string &);
template bool get_key_value<std::string>(std::string &, const std::string &, const std::string &,
                                         const std::string &);

bool parse_keyed_value(bool &out, const std::string &key, const std::string &line,
                       const std::string &fallback_text) {
    std::string value;
    const bool present = get_key_value(value, key, line, fallback_text);
    // With neither key nor fallback, out is left alone; otherwise any text other than yes makes it
    // false.
    if (present || !fallback_text.empty()) {
        out = to_lower_copy(value) == "yes";
    }
    return present;
}

bool starts_with(const std::string &prefix, const std::string &text) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// Each capital counts by its place in the alphabet and everything else is skipped: "Bo'Bo'" gives
// 2 + 2 = 4.
int sum_axle_letters(std::string arrangement) {
    int sum = 0;
    for (const char c : arrangement) {
        if (c >= 'A' && c <= 'Z') {
            sum += c - 'A' + 1;
        }
    }
    return sum;
}

// Adds single digits, not whole numbers, so "12" counts as 3.
int sum_axle_digits(std::string arrangement) {
    int sum = 0;
    for (const char c : arrangement) {
        if (c >= '1' && c <= '9') {
            sum += c - '0';
        }
    }
    return sum;
}

// An infinity becomes the largest double of the same sign, and NaN, which has no usable sign or
// size, becomes 0.
double finite_or_limit(double value) {
    if (std::isfinite(value)) {
        return value;
    }
    if (std::isnan(value)) {
        return 0.0;
    }
    return std::signbit(value) ? -std::numeric_limits<double>::max() : std::numeric_limits<double>::max();
}

// The clamp has to come before the cast, because converting a double beyond the float range is
// undefined behaviour; 1e300 becomes the largest float.
float finite_float(double value) {
    const double limit = std::numeric_limits<float>::max();
    return static_cast<float>(std::clamp(finite_or_limit(value), -limit, limit));
}

// Two finite factors can still overflow: 1e308 times 10 is infinite and is held at the largest
// double.
double scaled_finite(double value, double factor) { return finite_or_limit(value * factor); }
