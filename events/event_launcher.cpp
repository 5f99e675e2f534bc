/*
 * Reads a launcher from scenario text, tells whether its trigger fires, and writes it back.
 * Reading yields a radius, a key with modifier bits, and either a repeat interval or a time of
 * day. TriggerFired checks the key and the clock, with Timer as its memory between calls, while
 * ConditionMet separately compares the memory cell. Keys go through one character table, which
 * key_token searches backwards when writing. The scenario's time offset is added on reading and
 * taken off on writing.
 */
#include "events/event_launcher.h"

#include "events/event_text.h"
#include "events/launcher_inputs.h"
#include "events/memory_cell.h"
#include "foundation/config.h"
#include "foundation/log.h"
#include "foundation/parser.h"
#include "foundation/timer.h"
#include "foundation/utilities.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <ostream>
#include <string>

// Shared by all launchers and looked at on each TriggerFired call. A null key hook counts as a key
// that is not pressed.
launcher_input_hooks LauncherInputs;

namespace {

// The modifier bits lie above the low byte, so they can be combined with any key code: Shift with
// 'A' is 0x41 | 0x100 = 0x141.
constexpr int shift_bit = 0x100;
constexpr int control_bit = 0x200;
// Negative, so it equals no code with or without modifiers, and not zero, which stands for no key.
constexpr int unmapped_key = -257;
constexpr int minutes_per_day = 1440;
// Times beyond this are no time of day; keeps the truncation to int in range.
constexpr double max_time_token = 1.0e9;

// A US keyboard layout: character to virtual-key code plus shift state times 256.
constexpr std::array<int, 256> make_key_table() {
    std::array<int, 256> table{};
    for (int &entry : table) {
        entry = unmapped_key;
    }
    for (int c = 'a'; c <= 'z'; ++c) {
        // Each letter fills three entries: 'c' gives 0x43, 'C' gives 0x143, and control character
        // 3 gives 0x243.
        table[c] = c - 'a' + 'A';
        table[c - 'a' + 'A'] = (c - 'a' + 'A') | shift_bit;
        table[c - 'a' + 1] = (c - 'a' + 'A') | control_bit;
    }
    for (int c = '0'; c <= '9'; ++c) {
        table[c] = c;
    }
    // The position in the string is the digit: '!' stands at 1, so it maps to '1' with Shift,
    // 0x131.
    constexpr const char *shifted_digits = ")!@#$%^&*(";
    for (int d = 0; d < 10; ++d) {
        table[static_cast<unsigned char>(shifted_digits[d])] = ('0' + d) | shift_bit;
    }
    struct oem_key {
        char plain, shifted;
        int code;
    };
    constexpr std::array<oem_key, 11> oem{{{';', ':', 0xBA},
                                           {'=', '+', 0xBB},
                                           {',', '<', 0xBC},
                                           {'-', '_', 0xBD},
                                           {'.', '>', 0xBE},
                                           {'/', '?', 0xBF},
                                           {'`', '~', 0xC0},
                                           {'[', '{', 0xDB},
                                           {'\\', '|', 0xDC},
                                           {']', '}', 0xDD},
                                           {'\'', '"', 0xDE}}};
    for (const oem_key &key : oem) {
        table[static_cast<unsigned char>(key.plain)] = key.code;
        table[static_cast<unsigned char>(key.shifted)] = key.code | shift_bit;
    }
    // These lines must follow the letter loop. It has already filled characters 8, 9, 10 and 13 as
    // Ctrl+H, I, J and M, and the later assignment wins.
    table[' '] = 0x20;
    table['\b'] = 0x08;
    table['\t'] = 0x09;
    table['\r'] = 0x0D;
    table['\n'] = 0x0D | control_bit;
    table[0x1B] = 0xDB | control_bit;
    table[0x1C] = 0xDC | control_bit;
    table[0x1D] = 0xDD | control_bit;
    table[0x7F] = 0x08 | control_bit;
    return table;
}

constexpr std::array<int, 256> key_table = make_key_table();

// In C++ the remainder of a negative number is not positive, so a day is added before the second
// one: -30 gives 1410, which is 23:30.
int wrap_day_minutes(int total) { return ((total % minutes_per_day) + minutes_per_day) % minutes_per_day; }

// int(60 x "scenario.time.offset"), truncated; 0 when the setting is out of range.
int offset_minutes() {
    const double minutes = 60.0 * static_cast<double>(Global.scenario_time_offset_h);
    return std::isfinite(minutes) && std::fabs(minutes) < 1.0e6 ? static_cast<int>(minutes) : 0;
}

std::string two_digit_minute(int minute) { return (minute < 10 ? "0" : "") + std::to_string(minute); }

// One token that reads back to the key: a plain letter or digit as itself,
// anything else as the decimal code (two digits at least, so it is not taken
// for a digit character) of a character that maps to it.
std::string key_token(int key) {
    if (key == 0) {
        return "none";
    }
    const int code = key & 0xFF;
    if ((key & ~0xFF) == 0 && code >= 'A' && code <= 'Z') {
        return std::string(1, static_cast<char>(code - 'A' + 'a'));
    }
    if ((key & ~0xFF) == 0 && code >= '0' && code <= '9') {
        return std::string(1, static_cast<char>(code));
    }
    // The lowest matching character wins: 0x241, Ctrl+A, is written as "01" and 0x141, Shift+A, as
    // "65". Character 0 is left out because it is unmapped.
    for (int c = 1; c < 256; ++c) {
        if (key_table[c] == key) {
            return (c < 10 ? "0" : "") + std::to_string(c);
        }
    }
    // Only the unmapped code can get here from a reading; 128 maps to it.
    return "128";
}

} // namespace

TEventLauncher::TEventLauncher(const scene::node_header &header) : scene::basic_node(header) {}

bool TEventLauncher::ReadDefinition(cParser &parser) {
    double radius = 0.0;
    if (parser.FetchTokens(1, true, event_text::separators)) {
        parser >> radius;
    }
    // The radius is squared below; 1e150 squared is 1e300, which still fits a double.
    if (!std::isfinite(radius) || std::fabs(radius) > 1.0e150) {
        write_error_log("Bad scenario: event launcher \"" + name + "\" radius out of range, read as 0" +
                        event_text::location_of(parser));
        radius = 0.0;
    }
    // A positive radius is stored squared, so 50 becomes 2500. Zero and negative values stay as
    // they are, because the sign has its own meaning: IsTimeOnly looks for a negative radius.
    Radius = radius > 0.0 ? radius * radius : radius;

    const std::string key = event_text::next_token(parser);
    if (key == "none") {
        Key = 0;
    } else if (key.size() == 1) {
        // A single character stands for itself and anything longer is a decimal character code, so
        // "5" and "53" give the same key.
        Key = KeyCode(static_cast<unsigned char>(key[0]));
    } else {
        Key = KeyCode(parse_int(key, 0));
    }

    double time = 0.0;
    if (parser.FetchTokens(1, true, event_text::separators)) {
        parser >> time;
    }
    // Written as a negated comparison so that NaN, which compares false with everything, is caught
    // too.
    if (!(std::fabs(time) <= max_time_token)) {
        write_error_log("Bad scenario: event launcher \"" + name + "\" time out of range, read as 0" +
                        event_text::location_of(parser));
        time = 0.0;
    }
    Interval = 0.0;
    // The sign chooses the mode: -30 repeats at an interval of 30, 1530 means 15:30, and 0 sets
    // neither.
    if (time < 0.0) {
        Interval = -time;
    } else if (time > 0.0) {
        const int whole = static_cast<int>(time);
        // The last two digits are the minutes: 1530 gives 30, and (1530 - 30) / 100 gives 15.
        Minute = whole % 100;
        Hour = (whole - Minute) / 100;
        if (const int offset = offset_minutes(); offset != 0) {
            // With an offset of 90 minutes, 15:30 becomes 30 + 900 + 90 = 1020, which is 17:00.
            // The sum is wrapped, so a time pushed past midnight lands in the next day's early
            // hours.
            const int total = wrap_day_minutes(Minute + 60 * Hour + offset);
            Hour = (total / 60) % 24;
            Minute = total - 60 * (total / 60);
        }
        write_log("EventLauncher at " + std::to_string(Hour) + ":" + two_digit_minute(Minute));
    }

    Event1Name = event_text::next_token(parser);
    std::string token = event_text::next_token(parser);
    // The second event and the condition are both optional, so the token after the first name may
    // be "end", "condition" or another event name.
    if (token == "end") {
        Event2Name = "none";
        return true;
    }
    if (token == "condition") {
        Event2Name = "none";
    } else {
        Event2Name = token;
        token = event_text::next_token(parser);
    }
    if (token != "condition") {
        return true;
    }
    MemCellName = event_text::next_token(parser);
    ConditionText = event_text::next_token(parser);
    if (ConditionText != "*") {
        ConditionFlags |= 0x1;
    }
    const auto read_condition_value = [&](double &value, int flag) {
        const std::string text = event_text::next_token(parser);
        if (text == "*") {
            value = 0.0;
        } else {
            ConditionFlags |= flag;
            // Text that is not a number gives 0.0 here, and the value is still compared because
            // its flag is set.
            value = std::atof(text.c_str());
        }
    };
    read_condition_value(ConditionValue1, 0x2);
    read_condition_value(ConditionValue2, 0x4);
    event_text::next_token(parser); // the closing "end"
    return true;
}

// The cast keeps the index within the table's 256 entries for any int: 300 wraps to 44, the comma.
int TEventLauncher::KeyCode(int character) { return key_table[static_cast<unsigned char>(character)]; }

bool TEventLauncher::IsTimeOnly() const { return Interval == 0.0 && Hour >= 0 && Minute >= 0 && Radius < 0.0; }

// The key and the clock are alternatives: either is enough. The clock branches return true on
// their own and otherwise fall back to the key's result.
bool TEventLauncher::TriggerFired() {
    bool key_result = false;
    if (Key != 0) {
        const bool pressed = LauncherInputs.key_pressed != nullptr && LauncherInputs.key_pressed(Key & 0xFF);
        key_result = pressed;
        // A modifier the key asks for must be held, but an extra one does not block: a plain key
        // also fires while Shift is down.
        if ((Key & shift_bit) != 0 && !Global.shift_key) {
            key_result = false;
        }
        if ((Key & control_bit) != 0 && !Global.ctrl_key) {
            key_result = false;
        }
    }
    if (Interval > 0.0) {
        // Timer is checked before the frame time is added, so the launcher fires on the call after
        // the interval was exceeded. Restarting at zero drops the excess.
        if (Timer > Interval) {
            Timer = 0.0;
            return true;
        }
        Timer += frame_timer::frame_delta();
        return key_result;
    }
    if (Hour < 0) {
        return key_result;
    }
    const hour_and_minute now =
        LauncherInputs.time_of_day != nullptr ? LauncherInputs.time_of_day() : hour_and_minute{};
    if (now.hour == Hour) {
        // Timer serves as a latch here. Firing sets it to 20, which fails the "below 10" check, so
        // the launcher fires once and not on every call within that minute.
        if (now.minute == Minute && Timer < 10.0) {
            Timer = 20.0;
            return true;
        }
        return key_result;
    }
    // Any other hour sets the latch back below 10, so the launcher can fire again when its hour
    // next comes.
    Timer = 1.0;
    return key_result;
}

bool TEventLauncher::ConditionMet() const {
    // With no comparison asked for or no cell bound, the condition does not hold the launcher
    // back.
    if (ConditionFlags == 0 || MemCell == nullptr) {
        return true;
    }
    // The condition text was lower-cased as read, so the text part ignores case;
    // a "*" in it matches any rest, as in the cell's own comparison.
    if ((ConditionFlags & 0x1) != 0) {
        const std::string &text = MemCell->Text();
        const std::size_t star = ConditionText.find('*');
        // Only the part before the star counts: "go*" compares two characters and accepts "GO" and
        // "Gone", while "go" without a star needs a text of exactly that length.
        const std::size_t length = star == std::string::npos ? ConditionText.size() : star;
        if ((star == std::string::npos && text.size() != length) || text.size() < length ||
            !event_text::is_keyword(std::string_view(text).substr(0, length),
                                    std::string_view(ConditionText).substr(0, length))) {
            return false;
        }
    }
    // The text bit is masked out because the text was already compared above; only the two values
    // are left for the cell.
    return MemCell->Compare(ConditionText, ConditionValue1, ConditionValue2,
                            static_cast<unsigned>(ConditionFlags) & ~TMemCell::text_part);
}

float TEventLauncher::compute_radius() { return static_cast<float>(std::sqrt(static_cast<float>(Radius))); }

void TEventLauncher::write_cache_body(std::ostream &) const {}

void TEventLauncher::read_cache_body(std::istream &) {}

void TEventLauncher::write_definition_body(std::ostream &out) const {
    // Undoes the squaring from ReadDefinition; zero and negative radii were stored unchanged.
    const double radius = Radius > 0.0 ? std::sqrt(Radius) : Radius;
    out << "eventlauncher " << format_shortest(area.centre.x) << ' ' << format_shortest(area.centre.y) << ' '
        << format_shortest(area.centre.z) << ' ' << format_shortest(radius) << ' ' << key_token(Key) << ' ';
    if (Interval > 0.0) {
        out << format_shortest(-Interval);
    } else if (Hour >= 0 && Minute >= 0) {
        // The offset is taken off again, or each write and read would shift the time once more:
        // 17:00 with an offset of 90 is 1020 - 90 = 930 minutes, written as 1530.
        const int total = wrap_day_minutes(Minute + 60 * Hour - offset_minutes());
        out << (total / 60) * 100 + total % 60;
    } else {
        out << 0;
    }
    out << ' ' << scenery_name(Event1Name.empty() ? std::string("none") : Event1Name) << ' '
        << scenery_name(Event2Name.empty() ? std::string("none") : Event2Name) << ' ';
    // The cell name decides whether a condition is written at all. A value whose flag is clear
    // becomes "*", which reads back as not compared.
    if (!MemCellName.empty()) {
        out << "condition " << scenery_name(MemCellName) << ' ' << scenery_name(ConditionText) << ' '
            << ((ConditionFlags & 0x2) != 0 ? format_shortest(ConditionValue1) : std::string("*")) << ' '
            << ((ConditionFlags & 0x4) != 0 ? format_shortest(ConditionValue2) : std::string("*")) << ' ';
    }
    out << "end\n";
}
