#include "foundation/log.h"

#include "foundation/config.h"
#include "foundation/file_names.h"
#include "foundation/transliteration.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <system_error>
#include <unistd.h>

namespace {

struct log_state {
    std::mutex lock; // one lock over both files, the ring and the console
    std::ofstream log_file;
    std::ofstream error_file;
    std::string log_file_name; // as opened, while open
    std::string error_file_name;
    std::deque<std::string> recent;
    bool clock_overridden = false;
    std::tm clock{};
};

// Built on first use, so a line logged during static initialisation still has its state.
log_state &state() {
    static log_state instance;
    return instance;
}

bool filtered_out(const char *text, log_category category) {
    auto const bits = static_cast<unsigned>(category);
    return text == nullptr || (bits & Global.disabled_log_types) == bits;
}

// The text before the last "."; the whole text when it has none.
std::string without_extension(const std::string &name) {
    return name.substr(0, name.rfind('.'));
}

// The scenery name becomes part of a file name: only its last path component
// is kept, so a dot in a folder name cannot cut the stem, then the text from its
// last "." on goes.
std::string file_name_part(const std::string &name) {
    return without_extension(file_name_component(name));
}

std::string stamp_locked(const log_state &s) {
    if (s.clock_overridden)
        return log_date_stamp(s.clock);
    std::time_t const now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return log_date_stamp(local);
}

std::string file_name_locked(const log_state &s, const char *single_name, const char *multiple_prefix) {
    if (!Global.multiple_logs)
        return single_name;
    return std::string(multiple_prefix) + file_name_part(Global.scenery_file) + ") " + stamp_locked(s) + ".txt";
}

// The terminal takes UTF-8 while the text is code page 1250; converted through a
// small buffer so echoing allocates nothing.
void echo_as_utf8(const char *text, std::FILE *out) {
    char buffer[256];
    std::size_t used = 0;
    for (; *text != '\0'; ++text) {
        if (used + 3 > sizeof(buffer)) {
            std::fwrite(buffer, 1, used, out);
            used = 0;
        }
        used += cp1250_byte_to_utf8(static_cast<unsigned char>(*text), buffer + used);
    }
    std::fwrite(buffer, 1, used, out);
}

void write_line(std::ofstream &file, const char *text) {
    file << text << '\n';
    file.flush();
}

} // namespace

void write_log(const char *text, log_category category) {
    if (filtered_out(text, category))
        return;
    auto &s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    if ((Global.debug_log & 1) != 0) {
        if (!s.log_file.is_open()) {
            s.log_file_name = file_name_locked(s, "log.txt", "logs/log (");
            s.log_file.open(s.log_file_name, std::ios::out | std::ios::trunc);
        }
        if (s.log_file.is_open())
            write_line(s.log_file, text);
    }
    s.recent.emplace_back(text);
    if (s.recent.size() > recent_log_line_limit)
        s.recent.pop_front();
    if ((Global.debug_log & 2) != 0) {
        // Colour only on a terminal, and reset after the line so the shell keeps its own.
        bool const colour = ::isatty(::fileno(stdout)) != 0;
        if (colour)
            std::fputs("\x1b[1;32m", stdout);
        echo_as_utf8(text, stdout);
        std::fputs(colour ? "\x1b[0m\n" : "\n", stdout);
        std::fflush(stdout);
    }
}

void write_log(const std::string &text, log_category category) {
    write_log(text.c_str(), category);
}

void write_log(const std::string &text) {
    write_log(text.c_str(), log_category::general);
}

void write_log(const char *text) {
    write_log(text, log_category::general);
}

void write_error_log(const std::string &text, log_category category) {
    append_error_file(text.c_str(), category);
    write_log(text.c_str(), category);
}

void write_error_log(const std::string &text) {
    write_error_log(text, log_category::general);
}

void append_error_file(const char *text, log_category category) {
    if (filtered_out(text, category))
        return;
    auto &s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    if (!s.error_file.is_open()) {
        s.error_file_name = file_name_locked(s, "errors.txt", "logs/errors (");
        s.error_file.open(s.error_file_name, std::ios::out | std::ios::trunc);
        if (s.error_file.is_open())
            write_line(s.error_file, ("VK38.EXE " + Global.version).c_str());
    }
    if (s.error_file.is_open())
        write_line(s.error_file, text);
}

std::string file_line_suffix(const std::string &file_name, int line) {
    if (file_name.empty()) {
        return {};
    }
    return " (file \"" + file_name + "\", line " + std::to_string(line) + ")";
}

void remove_previous_log_files() {
    auto &s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    // A file this run already opened was emptied then and holds only this run's
    // lines; removing it would send every later line to a file nobody can see.
    auto const remove_unless_open = [](const char *name, const std::ofstream &file, const std::string &open_name) {
        if (file.is_open() && open_name == name)
            return;
        std::error_code error;
        std::filesystem::remove(name, error);
    };
    remove_unless_open("log.txt", s.log_file, s.log_file_name);
    remove_unless_open("errors.txt", s.error_file, s.error_file_name);
}

std::string log_date_stamp() {
    auto &s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    return stamp_locked(s);
}

std::string log_date_stamp(const std::tm &local) {
    char buffer[256];
    std::snprintf(buffer, sizeof(buffer), "%d%02d%02d_%02d%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min);
    return buffer;
}

std::string scenery_file_stem() {
    return without_extension(Global.scenery_file);
}

std::deque<std::string> recent_log_lines() {
    auto &s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.recent;
}

void for_each_recent_log_line(const std::function<void(const std::string &)> &visit) {
    auto &s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    for (auto const &line : s.recent)
        visit(line);
}

void reset_log_state() {
    auto &s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    s.log_file.close();
    s.log_file.clear();
    s.log_file_name.clear();
    s.error_file.close();
    s.error_file.clear();
    s.error_file_name.clear();
    s.recent.clear();
    s.clock_overridden = false;
    s.clock = {};
}

void set_log_clock_override(const std::tm &local) {
    auto &s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    s.clock_overridden = true;
    s.clock = local;
}
