/*
 * Converts between text and numbers, writes tokens for scenery files, and offers small helpers for
 * random draws, flag bits and clock times. Conversions go through to_chars and from_chars or
 * through streams set to the classic locale, so the global locale cannot change a decimal point.
 * Most functions depend on their arguments alone; the random ones also advance the engine in
 * Global, and the failure check reads the debug switch. Input that cannot be converted gives a
 * fallback, zero or an empty optional instead of an exception.
 */
#include "foundation/utilities.h"

#include <charconv>
#include <cmath>
#include <ctime>
#include <iomanip>
#include <limits>
#include <random>
#include <sstream>

#include "foundation/config.h"
#include "foundation/parser.h"

namespace {

// Only the ASCII letters: code page 1250 letters must keep their bytes.
char ascii_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

char ascii_upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Text already as long as the width is returned whole, never cut; a zero or negative width pads
// nothing.
std::string pad_left(std::string text, int width) {
    if (width > 0 && text.size() < static_cast<std::size_t>(width)) {
        text.insert(0, static_cast<std::size_t>(width) - text.size(), ' ');
    }
    return text;
}

// to_chars is locale-independent, so the decimal point is always ".".
template <typename... Format>
std::string chars_of(double value, Format... format) {
    char buffer[1024]; // the longest fixed form: 309 digits, a point, 300 decimals
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, format...);
    if (result.ec != std::errc{}) {
        return {};
    }
    return std::string(buffer, result.ptr);
}

// The upper limit keeps the fixed form within the buffer of chars_of, which would otherwise return
// an empty text.
int clamped_precision(int precision) {
    return precision < 0 ? 0 : (precision > 300 ? 300 : precision);
}

} // namespace

std::string replace_character(std::string text, char from, char to) {
    for (char &c : text) {
        if (c == from) {
            c = to;
        }
    }
    return text;
}

std::string to_lower_copy(std::string text) {
    for (char &c : text) {
        c = ascii_lower(c);
    }
    return text;
}

std::string to_upper_copy(std::string text) {
    for (char &c : text) {
        c = ascii_upper(c);
    }
    return text;
}

std::vector<std::string> split_text(const std::string &text, char delimiter) {
    std::vector<std::string> pieces;
    split_text_into(text, delimiter, pieces);
    return pieces;
}

// With "," as delimiter, "a,,b," gives "a", "" and "b": after the last delimiter start equals the
// size and the loop ends without a further piece.
void split_text_into(const std::string &text, char delimiter, std::vector<std::string> &pieces) {
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find(delimiter, start);
        if (end == std::string::npos) {
            pieces.emplace_back(text, start);
            return;
        }
        pieces.emplace_back(text, start, end - start);
        start = end + 1;
    }
}

std::string local_time_text() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // The reentrant form fills our own record instead of the static one that localtime shares
    // between callers.
    localtime_r(&now, &local);
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << std::put_time(&local, "%c");
    return text.str();
}

int parse_int(const std::string &text, int fallback) {
    std::istringstream input(text);
    input.imbue(std::locale::classic());
    int value = 0;
    // Extraction also fails when the number does not fit an int, so an overflow gives the fallback
    // and not a limited value; "12abc" gives 12.
    if (input >> value) {
        return value;
    }
    return fallback;
}

namespace {

// The number at the start of the token, one leading "+" allowed; from_chars
// also takes "inf" and "nan", which no value from data may be.
std::optional<double> finite_prefix(std::string_view token, bool whole) {
    const char *first = token.data();
    const char *last = token.data() + token.size();
    // from_chars does not accept a plus sign, so it is stepped over here.
    if (first != last && *first == '+') {
        ++first;
    }
    double value = 0.0;
    const auto [end, error] = std::from_chars(first, last, value);
    // A number too large for a double is reported as an error and rejected too. "12.5abc" passes
    // as 12.5 for leading_number, but whole_number rejects it because end stops before the last
    // character.
    if (error != std::errc() || !std::isfinite(value) || (whole && end != last)) {
        return std::nullopt;
    }
    return value;
}

} // namespace

double leading_number(std::string_view token) {
    return finite_prefix(token, false).value_or(0.0);
}

std::optional<double> whole_number(std::string_view token) {
    return finite_prefix(token, true);
}

void scale_down(float &factor, double divisor) {
    if (divisor == 0.0 || !std::isfinite(divisor)) {
        return;
    }
    const double quotient = static_cast<double>(factor) / divisor;
    // The range is tested while the quotient is still a double, because converting a value beyond
    // the float range is undefined.
    if (std::isfinite(quotient) && std::abs(quotient) <= std::numeric_limits<float>::max()) {
        factor = static_cast<float>(quotient);
    }
}

std::string format_number(int value) {
    return std::to_string(value);
}

std::string format_number(int value, int precision, int width) {
    return pad_left(std::to_string(value), width);
}

std::string format_number(unsigned int value) {
    return std::to_string(value);
}

std::string format_number(double value) {
    return chars_of(value, std::chars_format::general, 6);
}

std::string format_shortest(double value) {
    return chars_of(value);
}

// Kept apart from the double overload: 0.1f is written "0.1" here, whereas widened to double it
// would need many more digits to read back exactly.
std::string format_shortest(float value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    return result.ec == std::errc{} ? std::string(buffer, result.ptr) : std::string{};
}

std::string scenery_token(const std::string &text) {
    // An empty text is not plain either: written bare it would leave no token at all, so it
    // becomes a pair of quotes.
    bool plain = !text.empty() && text.find("//") == std::string::npos && text.find("/*") == std::string::npos;
    for (const char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ';' || c == '"' || c == '\0' ||
            (c >= 'A' && c <= 'Z')) {
            plain = false;
        }
    }
    if (plain) {
        return text;
    }
    std::string token = "\"";
    for (const char c : text) {
        // Dropping the inner quotes keeps the token in one piece: a"b is written as "ab".
        if (c != '"') {
            token.push_back(c);
        }
    }
    token.push_back('"');
    return token;
}

std::string scenery_name(const std::string &name) {
    const std::string token = scenery_token(name);
    // Nothing, or only quotes that cannot be written: the name of nothing.
    return (token.empty() || token == "\"\"") ? std::string("none") : token;
}

std::string format_number(double value, int precision) {
    return chars_of(value, std::chars_format::fixed, clamped_precision(precision));
}

std::string format_number(double value, int precision, int width) {
    return pad_left(format_number(value, precision), width);
}

std::string format_hex(int value, int width) {
    char digits[16];
    // Negative values are written as their unsigned bit pattern, so -1 gives 0xFFFFFFFF with a
    // 32-bit int; 255 with width 4 gives 0x00FF.
    const auto result = std::to_chars(digits, digits + sizeof(digits), static_cast<unsigned int>(value), 16);
    std::string text = to_upper_copy(std::string(digits, result.ptr));
    if (width > 0 && text.size() < static_cast<std::size_t>(width)) {
        text.insert(0, static_cast<std::size_t>(width) - text.size(), '0');
    }
    return "0x" + text;
}

std::string format_xyz(const glm::dvec3 &value) {
    return format_number(value.x, 2) + ", " + format_number(value.y, 2) + ", " + format_number(value.z, 2);
}

glm::dvec3 parse_xyz(cParser &parser) {
    glm::dvec3 value{0.0};
    // The three tokens must be fetched before the extractions below can take them.
    parser.FetchTokens(3, true, cParser::default_separators);
    parser >> value.x >> value.y >> value.z;
    return value;
}

// If either argument is NaN the comparison is false and b is returned, so the order of arguments
// matters; smaller_of behaves alike.
double larger_of(double a, double b) {
    return a > b ? a : b;
}

double smaller_of(double a, double b) {
    return a < b ? a : b;
}

double random_between(double a, double b) {
    // 53 bits of a double take two 32-bit outputs of the engine.
    const double u = std::generate_canonical<double, std::numeric_limits<double>::digits>(Global.random_engine);
    return a + u * (b - a);
}

bool random_failure_check(double value, double limit, double factor) {
    // Written as a negation so that a NaN value also ends here, before anything is drawn from the
    // engine.
    if (!(value > limit) || DebugModeFlag) {
        return false;
    }
    // With limit 100 and factor 0.5, a value of 200 fails with probability 0.25 and a value of 400
    // with 0.125: the chance per call shrinks as the value grows.
    return limit * factor / value > random_between(0.0, 1.0);
}

bool clear_flag_bits(int &flags, int mask) {
    // All or nothing: flags 5 with mask 7 stay 5, because bit 1 is missing.
    if ((flags & mask) != mask) {
        return false;
    }
    flags &= ~mask;
    return true;
}

// The sign of the mask selects the action: flags 1 become 3 with mask 3, and mask -3 then takes
// both bits away again. The result tells whether flags changed.
bool change_flag_bits(int &flags, int mask) {
    if (mask > 0) {
        if ((flags & mask) == mask) {
            return false;
        }
        flags |= mask;
        return true;
    }
    if (mask < 0) {
        // The most negative int has no positive counterpart; its bit pattern is its own mask.
        const int positive = (mask == std::numeric_limits<int>::min()) ? mask : -mask;
        return clear_flag_bits(flags, positive);
    }
    return false;
}

int lowest_set_bit(int value) {
    // Unsigned bits let negative values through the same search: 12 gives 2, and the most negative
    // 32-bit int gives 31. Zero must leave first, as the loop below ends only on a set bit.
    const auto bits = static_cast<unsigned int>(value);
    if (bits == 0) {
        return -1;
    }
    int index = 0;
    while ((bits & (1u << index)) == 0) {
        ++index;
    }
    return index;
}

double clock_minutes_difference(double hour1, double minute1, double hour2, double minute2) {
    if (hour2 < 0.0) {
        return 0.0;
    }
    // From 23:50 to 0:10 this gives -1420, which the first correction turns into 20. One day's
    // correction is enough for two times of day, whose difference stays below 1440 either way.
    double minutes = (hour2 - hour1) * 60.0 + minute2 - minute1;
    if (minutes < -720.0) {
        minutes += 1440.0;
    }
    if (minutes > 720.0) {
        minutes -= 1440.0;
    }
    return minutes;
}
