#pragma once

#include <ctime>
#include <deque>
#include <functional>
#include <string>

// Kind of a log line; "logs.filter" suppresses a line when every bit of its
// category is also set in the filter (so category 0 is always dropped).
enum class log_category : unsigned {
    none = 0,
    general = 0x01,
    file = 0x02, // lines that begin "Bad file: "
    model = 0x04,
    texture = 0x08,
    lua = 0x10, // "lua: log: "
    material = 0x20,
    shader = 0x40,
};

constexpr log_category operator|(log_category a, log_category b) {
    return static_cast<log_category>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
constexpr log_category operator&(log_category a, log_category b) {
    return static_cast<log_category>(static_cast<unsigned>(a) & static_cast<unsigned>(b));
}

// Lines kept in memory for the log panel, oldest first.
constexpr std::size_t recent_log_line_limit = 200;

// The writers never report failure: a file that cannot be opened loses its
// lines silently while the ring and the console echo go on. All writers share
// one lock, so any thread may log. Every line is flushed at once.
//
// "log.txt" is written when bit 0 of "debuglog" is set, and echoed to stdout
// when bit 1 is set. With "multiplelogs" the files are
// "logs/log (<stem>) <stamp>.txt" and "logs/errors (<stem>) <stamp>.txt".
void write_log(const char *text, log_category category);
void write_log(const std::string &text, log_category category);
void write_log(const std::string &text);
void write_log(const char *text);

// The line goes to "errors.txt" (always, unless filtered), then to the log.
void write_error_log(const std::string &text, log_category category);
void write_error_log(const std::string &text);

// Writes the line to the error log only. The file's first line is
// "VK38.EXE " and the version text.
void append_error_file(const char *text, log_category category);

// " (file "<name>", line N)" to follow a message about text read from a file;
// empty for text that came from no file, after which nothing follows.
std::string file_line_suffix(const std::string &file_name, int line);

// Start-up: removes "log.txt" and "errors.txt" of the previous run. One that this
// run has already opened is kept: opening emptied it, so it holds only this run's lines.
void remove_previous_log_files();

// Local date and time as year, month, day, "_", hour, minute: "20181025_1432".
std::string log_date_stamp();
std::string log_date_stamp(const std::tm &local);

// The "sceneryfile" setting without the text from its last "." on.
std::string scenery_file_stem();

// Snapshot of the recent lines, oldest first.
std::deque<std::string> recent_log_lines();
// Visits the recent lines under the log lock, oldest first; the visitor must not log.
void for_each_recent_log_line(const std::function<void(const std::string &)> &visit);

// Tests only: closes both files, empties the ring and forgets the clock override.
void reset_log_state();
// Tests only: the calendar time used for file names instead of the local clock.
void set_log_clock_override(const std::tm &local);
