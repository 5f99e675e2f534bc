/*
 * Turns a drawn text table into station rows and then follows a train along them. Load takes the
 * file named after Name, read_file walks it word by word through a word_reader and fills Rows from
 * 1 to StationTotal, and shift_times moves the times. Load leaves CurrentStation and
 * UpcomingStation alone, so SkipToStation has to give them their first station. From there
 * ArriveAtStation followed by AdvanceStation carries them on, and the question methods answer from
 * the row at CurrentStation.
 */
#include "ai/timetable.h"

#include "foundation/config.h"
#include "foundation/file_names.h"
#include "foundation/log.h"
#include "foundation/numeric.h"
#include "foundation/simulation_clock.h"
#include "foundation/transliteration.h"
#include "foundation/utilities.h"

#include <charconv>
#include <cmath>
#include <iterator>
#include <limits>
#include <string_view>

namespace {

// Static, so the reference RowAt returns for an index outside the table stays valid.
const TimetableRow default_row{};

bool contains(std::string_view word, std::string_view marker) { return word.find(marker) != std::string_view::npos; }

// A whole number at the start of the word; 0 when there is none, the int's
// bound when it is too long.
int leading_whole_number(std::string_view word) {
    int value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (error == std::errc::result_out_of_range) {
        return (!word.empty() && word[0] == '-') ? std::numeric_limits<int>::min() : std::numeric_limits<int>::max();
    }
    return error == std::errc() ? value : 0;
}

// The number formed by the leading decimal digits, held at 1000 once past it.
int leading_digits(std::string_view text) {
    // The cap is applied at each digit, so a long run cannot overflow: from 1000 the next step
    // gives at most 10009 and is cut to 1000 again.
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            break;
        }
        value = std::min(value * 10 + (c - '0'), 1000);
    }
    return value;
}

// Relation ends and station names both pass through here, which lets Load compare RelationFrom
// with the first station directly.
std::string plain_letters(std::string text) {
    replace_polish_diacritics(text);
    return text;
}

// "h.mm" sets both; "mm" takes the hour given.
void read_time(std::string_view word, int previous_hour, int &hour, int &minute) {
    // "10.27" gives 10 and 27; a following "31" with previous hour 10 gives 10 and 31.
    const auto dot = word.find('.');
    if (dot == std::string_view::npos) {
        minute = leading_whole_number(word);
        hour = previous_hour;
        return;
    }
    hour = leading_whole_number(word.substr(0, dot));
    minute = leading_whole_number(word.substr(dot + 1));
}

// Words of the timetable text with the line of the present one. A failed read
// leaves the present word as it was.
class word_reader {
public:
    // Holds only a view, as does word, so the text must outlive the reader.
    explicit word_reader(std::string_view text) : text_(text) {}

    // The first line, whole; reading goes on after it.
    std::string_view first_line() {
        const auto end = text_.find('\n');
        std::string_view line = text_.substr(0, end);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        pos_ = end == std::string_view::npos ? text_.size() : end;
        return line;
    }

    bool next() {
        while (pos_ < text_.size() && is_separator(text_[pos_])) {
            line_ += text_[pos_] == '\n' ? 1 : 0;
            ++pos_;
        }
        if (pos_ == text_.size()) {
            return false;
        }
        const std::size_t start = pos_;
        while (pos_ < text_.size() && !is_separator(text_[pos_])) {
            ++pos_;
        }
        word = text_.substr(start, pos_ - start);
        // Kept apart from line_, which also counts blank lines at the end of the text; errors then
        // point to the last real word.
        word_line = line_;
        return true;
    }
    // Reads words until one is the marker.
    bool skip_to(std::string_view marker) {
        // Reading comes before the test, so the present word is never matched.
        while (next()) {
            if (word == marker) {
                return true;
            }
        }
        return false;
    }
    // Reads words until one holds the marker.
    bool skip_to_containing(std::string_view marker) {
        while (next()) {
            if (contains(word, marker)) {
                return true;
            }
        }
        return false;
    }
    // Reads words only while the present one does not hold the marker.
    bool make_contain(std::string_view marker) {
        // Tests the present word first and reads nothing when it already holds the marker, unlike
        // the skip methods.
        while (!contains(word, marker)) {
            if (!next()) {
                return false;
            }
        }
        return true;
    }
    // The line of the last word read (1 before the first).
    int line() const { return word_line; }

    std::string_view word;

private:
    static bool is_separator(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

    std::string_view text_;
    std::size_t pos_ = 0;
    int line_ = 1;
    int word_line = 1;
};

} // namespace

TTimetable::TTimetable(const std::string &name) { Reset(name); }

// Rows return to a speed of -1, the mark by which FillSpeedBackwards knows a row it may still
// fill.
void TTimetable::Reset(const std::string &name) {
    Name = name;
    StationTotal = 0;
    CurrentStation = 0;
    UpcomingStation = "nowhere";
    KilometreDirection = 1;
    DelayMinutes = 0.0;
    RelationFrom.clear();
    RelationTo.clear();
    Rows.fill(TimetableRow{});
    RouteSpeed = 100.0;
    RequiredPercent = 0.0;
    Series.clear();
    SeriesValue = 0.0;
}

// An empty name is no error: nothing is read and the table stays as it was.
bool TTimetable::Load(const std::string &directory, int shift_minutes, double unused_speed) {
    int error = 0;
    if (!Name.empty()) {
        const std::string file_name = directory + Name + ".txt";
        std::ifstream file = open_input_file(file_name);
        if (file.is_open()) {
            const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
            error = read_file(text, file_name);
        } else if (const int speed = leading_digits(Name); speed > 10 && speed < 200) {
            // "120" gives 120. A name like "12345" is held at 1000 by leading_digits, misses the
            // range and ends in -8. After a Reset StationTotal is 0, so the call below fills row 0
            // alone.
            RouteSpeed = speed;
            FillSpeedBackwards(StationTotal, speed);
        } else {
            error = -8;
        }
    }
    // The first station's departure counts as its arrival.
    if (error == 0 && RelationFrom == Rows[1].Station && Rows[1].ArrivalHour < 0) {
        // Without an arrival hour StopsAtCurrentStation would take the starting station for one
        // the train passes through.
        Rows[1].ArrivalHour = Rows[1].DepartureHour;
        Rows[1].ArrivalMinute = Rows[1].DepartureMinute;
    }
    // Comes after the copy above so that both times move together. It runs after a failed read
    // too, because the complete stations are kept.
    shift_times(shift_minutes);
    LoadError = error;
    return error == 0;
}

int TTimetable::read_file(const std::string &text, const std::string &file_name) {
    word_reader in(text);
    int error = 0;
    // Only logs; the error code is set separately. Once the header is read, the message carries
    // the name found in the file.
    const auto report = [&](const std::string &what) {
        write_error_log("Bad timetable: " + Name + ": " + what + file_line_suffix(file_name, in.line()));
    };

    const std::string_view first = in.first_line();
    if (first.empty()) {
        return 0;
    }
    // Each test reads one word further, so a full match leaves the reader on "Rodzaj", and the
    // skip to "|" puts the train name next.
    if (contains(first, "___________________") && in.next() && in.word == "[" && in.next() && in.word == "Rodzaj") {
        in.skip_to("|");
    }
    if (in.next()) {
        Name = in.word;
    }
    in.skip_to_containing("_______|");
    in.skip_to("[");
    bool read = in.next();
    while (read && in.word == "|") {
        read = in.next();
    }
    if (read) {
        // Only the first word of the cell is kept; the next search passes over the rest.
        RelationFrom = plain_letters(std::string(in.word));
    } else if (in.word == "|") {
        // The text has run out here, so the station loop fails at once and returns this code
        // instead of -4.
        error = -5;
        report("the relation has no start");
    }
    // A missing heading uses up the rest of the text: the later header fields keep their values
    // and the station loop reports the missing border.
    if (in.skip_to("Relacja") && in.skip_to("|") && in.next()) {
        RelationTo = plain_letters(std::string(in.word));
    }
    if (in.skip_to("Wymagany") && in.skip_to("|") && in.next()) {
        // "60%" is cut to "60" before it is read; without a "%" the whole word is used.
        RequiredPercent = leading_number(in.word.substr(0, in.word.find('%')));
    }
    if (in.skip_to("Seria") && in.skip_to("|") && in.next()) {
        Series = in.word;
        if (in.next()) {
            SeriesValue = leading_number(in.word);
        }
    }
    in.skip_to_containing("[______________");

    // The line speed runs on through the file; an empty speed cell stores it.
    double line_speed = -1.0;
    for (int n = 1;; ++n) {
        if (!in.skip_to("[")) {
            // Only the bottom border ends the table.
            report("the table ends without its bottom border");
            return error != 0 ? error : -4;
        }
        // Tested only after another "[" was found, so a table of exactly 100 stations that closes
        // with its border returns earlier, without this message. Dropping stations does not make
        // the load fail.
        if (n > station_capacity) {
            report("stations after the " + std::to_string(station_capacity) + "th are dropped");
            return error;
        }
        StationTotal = n;
        // All the cell readers below write through this reference and share the reader's position,
        // so each must leave it where the next one starts.
        TimetableRow &row = Rows[n];
        const auto speed_cell = [&] {
            // The empty cell is a single word that already holds its closing bar, so nothing more
            // is read. Otherwise the reader stands on the opening bar and the next word is either
            // the speed or the closing bar.
            if (contains(in.word, "|_____|")) {
                FillSpeedBackwards(n, line_speed);
                return true;
            }
            if (!in.next()) {
                return false;
            }
            if (!contains(in.word, "|")) {
                line_speed = leading_number(in.word);
            }
            return true;
        };
        const auto line_end = [&] {
            do {
                if (!in.next()) {
                    return false;
                }
            } while (in.word == "|");
            // A "]" here means there is no value. A number on the second line replaces the one
            // from the first.
            if (in.word != "]") {
                row.LineEndValue = leading_number(in.word);
            }
            return true;
        };
        // A lone "1" or "2" ends the cell. Words before it are added to the string given, or
        // dropped when it is null.
        const auto cell_digit = [&](std::string *words) {
            while (in.next()) {
                if (in.word == "1" || in.word == "2") {
                    row.CellDigit = in.word[0] - '0';
                    return true;
                }
                if (words != nullptr) {
                    words->append(in.word);
                }
            }
            return false;
        };
        const auto first_line = [&] {
            if (!in.next()) {
                return false;
            }
            // The kilometre is optional: a word with a bar is already the edge of the speed cell
            // and must stay the present word for speed_cell.
            if (!contains(in.word, "|")) {
                row.Kilometre = leading_number(in.word);
                if (!in.next()) {
                    return false;
                }
            }
            if (!speed_cell() || !in.make_contain("|") || !in.next()) {
                return false;
            }
            // Takes the first word of the name only; cell_digit passes over any others.
            row.Station = plain_letters(std::string(in.word));
            if (!cell_digit(nullptr) || !in.next()) {
                return false;
            }
            if (in.word != "|") {
                // For the first station this is row 0, whose hour is -1 after a Reset, so a bare
                // "mm" there still counts as no time.
                read_time(in.word, Rows[n - 1].ArrivalHour, row.ArrivalHour, row.ArrivalMinute);
            }
            return line_end();
        };
        const auto second_line = [&] {
            // Steps over a word in the kilometre cell, if there is one, to reach the bar that
            // speed_cell expects.
            if (!in.skip_to("[") || !in.next() || (!contains(in.word, "|") && !in.next())) {
                return false;
            }
            if (!speed_cell() || !in.make_contain("|") || !cell_digit(&row.Remark) || !in.next()) {
                return false;
            }
            if (in.word == "|") {
                row.DepartureHour = row.ArrivalHour;
                row.DepartureMinute = row.ArrivalMinute;
            } else {
                read_time(in.word, Rows[n - 1].DepartureHour, row.DepartureHour, row.DepartureMinute);
            }
            return line_end();
        };
        const auto third_line = [&] {
            if (!in.skip_to_containing("[")) {
                return false;
            }
            // The bottom border is one unbroken word, so reading on would lose the "_|_" that
            // marks the end of the table.
            if (!contains(in.word, "_|_") && (!in.next() || (!contains(in.word, "|") && !in.next()))) {
                return false;
            }
            // Ends on the word holding "]", which the border test after the three lines looks at.
            return speed_cell() && in.make_contain("|") && in.make_contain("]");
        };
        // The order matters: each line goes on from the word where the one before it stopped, and
        // the first failure ends the station.
        if (!first_line() || !second_line() || !third_line()) {
            // Only complete stations are kept.
            row = TimetableRow{};
            // Speeds this station has already stored into the rows above it stay there.
            StationTotal = n - 1;
            report("the file ends inside station " + std::to_string(n));
            return error != 0 ? error : -4;
        }
        if (contains(in.word, "_|_")) {
            return error;
        }
    }
}

void TTimetable::shift_times(int shift_minutes) {
    const double offset = std::trunc(static_cast<double>(Global.scenario_time_offset_h) * 60.0);
    // Whole days drop out exactly, so even a huge setting leaves a shift within a day.
    const double shift = std::fmod(shift_minutes + (std::isfinite(offset) ? offset : 0.0), 1440.0);
    // Times then stay exactly as read, even hours beyond 23.
    if (shift == 0.0) {
        return;
    }
    const auto move = [shift](int &hour, int &minute) {
        // Keeps the "no time" mark, which the sum would otherwise turn into a real time of day.
        if (hour < 0) {
            return;
        }
        // In double: hours from data may be far beyond a day.
        const int total = static_cast<int>(wrap_value(hour * 60.0 + minute + shift, 1440.0));
        hour = total / 60;
        minute = total % 60;
    };
    for (int i = 1; i <= StationTotal; ++i) {
        move(Rows[i].ArrivalHour, Rows[i].ArrivalMinute);
        move(Rows[i].DepartureHour, Rows[i].DepartureMinute);
    }
}

// Between the arrival at the last station and the next AdvanceStation the text is empty, as
// ArriveAtStation has cleared the name.
std::string TTimetable::UpcomingStationText() const {
    return StationTotal < CurrentStation ? std::string("[End of route]") : UpcomingStation;
}

// Has no upper bound: passing StationTotal is what marks the end of the route, and RowAt accepts
// such an index.
void TTimetable::AdvanceStation() { ++CurrentStation; }

bool TTimetable::ArriveAtStation(const calendar_time &clock, const std::string &name) {
    const int c = CurrentStation;
    if (StationTotal < c || name != UpcomingStation) {
        return false;
    }
    const TimetableRow &here = RowAt(c);
    // At station 100 this asks for row 101, which RowAt answers with the default row.
    const TimetableRow &next = RowAt(c + 1);
    KilometreDirection = next.Kilometre - here.Kilometre < 0.0 ? -1 : 1;
    // Measured against the departure, not the arrival: reaching a 10.29 departure at 10.31 gives
    // -2.
    DelayMinutes = clock_minutes_difference(clock.hour, clock.minute, here.DepartureHour, here.DepartureMinute);
    if (c < StationTotal) {
        // CurrentStation still points at the station reached, so until AdvanceStation is called
        // the name is one station ahead of it.
        UpcomingStation = next.Station;
        RouteSpeed = next.SpeedLimit;
    } else {
        UpcomingStation.clear();
    }
    return true;
}

bool TTimetable::SkipToStation(const std::string &stop_text) {
    constexpr std::string_view prefix = "PassengerStopPoint:";
    const std::string wanted = stop_text.starts_with(prefix) ? to_lower_copy(stop_text.substr(prefix.size())) : stop_text;
    // The first match wins when a name occurs twice. Without a match nothing changes.
    for (int i = 1; i <= StationTotal; ++i) {
        if (to_lower_copy(Rows[i].Station) == wanted) {
            CurrentStation = i;
            UpcomingStation = Rows[i].Station;
            RouteSpeed = Rows[i].SpeedLimit;
            return true;
        }
    }
    return false;
}

bool TTimetable::StopsAtCurrentStation() const {
    // The last station and anything beyond it count as a stop.
    return CurrentStation < StationTotal ? RowAt(CurrentStation).ArrivalHour >= 0 : true;
}

// Before the first station the train may always go, and at the last it never may. A station
// without an arrival hour is passed without waiting; elsewhere the departure minute itself is
// enough, as the difference is then 0.
bool TTimetable::IsTimeToDepart(int hour, int minute) const {
    if (CurrentStation <= 0) {
        return true;
    }
    if (CurrentStation >= StationTotal) {
        return false;
    }
    const TimetableRow &row = RowAt(CurrentStation);
    if (row.ArrivalHour < 0) {
        return true;
    }
    return clock_minutes_difference(hour, minute, row.DepartureHour, row.DepartureMinute) <= 0.0;
}

double TTimetable::DepartureMargin() const { return (DelayMinutes > 1.0 || DelayMinutes < 0.0) ? DelayMinutes : 0.0; }

bool TTimetable::IsReversingStation() const {
    // The last station is left out, as no departure follows it.
    return CurrentStation > 0 && CurrentStation < StationTotal && contains(RowAt(CurrentStation).Remark, "@");
}

std::string TTimetable::RelationText() const {
    return (!RelationFrom.empty() && !RelationTo.empty()) ? RelationFrom + " - " + RelationTo : std::string();
}

void TTimetable::FillSpeedBackwards(int row, double speed) {
    // With 60 stored from row 3, rows 3 to 0 get it; 80 stored from row 5 then fills 5 and 4 and
    // stops at 3. The index test must come before the row is read.
    for (int i = std::min(row, station_capacity); i >= 0 && Rows[i].SpeedLimit == -1.0; --i) {
        Rows[i].SpeedLimit = speed;
    }
}

const TimetableRow &TTimetable::RowAt(int index) const {
    return (index >= 0 && index <= station_capacity) ? Rows[index] : default_row;
}
