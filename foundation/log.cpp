#include "foundation/log.h"

void write_log(const char *, log_category) {}
void write_log(const std::string &text, log_category category) { write_log(text.c_str(), category); }
void write_log(const std::string &text) { write_log(text.c_str(), log_category::general); }
void write_log(const char *text) { write_log(text, log_category::general); }
void write_error_log(const std::string &text, log_category category) {
    append_error_file(text.c_str(), category);
    write_log(text.c_str(), category);
}
void write_error_log(const std::string &text) { write_error_log(text, log_category::general); }
void append_error_file(const char *, log_category) {}
std::string log_date_stamp() { return {}; }
std::string log_date_stamp(const std::tm &) { return {}; }
std::string scenery_file_stem() { return {}; }
std::deque<std::string> recent_log_lines() { return {}; }
void for_each_recent_log_line(const std::function<void(const std::string &)> &) {}
void reset_log_state() {}
void set_log_clock_override(const std::tm &) {}
