/*
 * Turns a fatal signal into a text report beside the executable, then lets that signal end the
 * process. install_crash_handler must run first, in normal context, to store the executable's
 * path, the UTC offset and an alternate stack. When a signal arrives, write_crash_dump derives the
 * local time from that offset, has format_crash_dump_path build the file name, and writes a header
 * and backtrace. Text is assembled in stack buffers through text_buffer. Anything added to the
 * handler's path must be callable inside a signal handler.
 */
#include "app/crash_report.h"

#include "foundation/build_info.h"

#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <ctime>

namespace {

constexpr int fatal_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// Everything the handler needs is gathered at installation: it may not allocate,
// take locks or read the time zone.
char executable_path[PATH_MAX];
// Seconds to add to UTC, fixed at installation; a later daylight-saving change does not reach it.
long utc_offset_s = 0;
// After a stack overflow the normal stack cannot carry the handler. Its frame holds a PATH_MAX
// path, a 256-byte line and 64 frame pointers, so larger locals must still fit in here.
alignas(16) unsigned char signal_stack[64 * 1024];

const char *signal_name(int signal) {
    switch (signal) {
    case SIGSEGV:
        return "SIGSEGV (segmentation fault)";
    case SIGBUS:
        return "SIGBUS (bus error)";
    case SIGFPE:
        return "SIGFPE (arithmetic fault)";
    case SIGILL:
        return "SIGILL (illegal instruction)";
    case SIGABRT:
        return "SIGABRT (abort)";
    default:
        return "unknown signal";
    }
}

// Small writers for the handler, where printf-style formatting is not safe.
struct text_buffer {
    char *at;
    char *end;

    bool put(const char *text) {
        const std::size_t length = std::strlen(text);
        // The terminating zero needs a byte too: with 10 bytes left, 9 characters fit, while 10
        // are refused whole and the earlier text stays.
        if (static_cast<std::size_t>(end - at) <= length) {
            return false;
        }
        std::memcpy(at, text, length);
        at += length;
        *at = '\0';
        return true;
    }
    // digits is a minimum width: 7 with digits 2 is collected as '7', '0' and reversed to "07".
    // The do loop prints 0 as one digit, and the 23-character cap has room for the 20 decimal
    // digits of the largest 64-bit value.
    bool put_number(std::uint64_t value, int digits, int base = 10) {
        char text[24];
        int length = 0;
        do {
            const auto digit = static_cast<int>(value % static_cast<unsigned>(base));
            text[length++] = static_cast<char>(digit < 10 ? '0' + digit : 'a' + digit - 10);
            value /= static_cast<unsigned>(base);
        } while ((value != 0 || length < digits) && length < 23);
        char ordered[24];
        for (int i = 0; i < length; ++i) {
            ordered[i] = text[length - 1 - i];
        }
        ordered[length] = '\0';
        return put(ordered);
    }
};

// Days since 1970-01-01 to a proleptic Gregorian date (pure arithmetic).
void civil_from_days(std::int64_t days, int &year, int &month, int &day) {
    // Counts from 1 March of year 0, so a leap day comes last in its year. Day 0 becomes 719468:
    // era 4, day of era 135080, year of era 369, day of year 306, month index 10, hence 1 January
    // 1970.
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t day_of_era = days - era * 146097;
    const std::int64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const std::int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const std::int64_t month_index = (5 * day_of_year + 2) / 153;
    day = static_cast<int>(day_of_year - (153 * month_index + 2) / 5 + 1);
    month = static_cast<int>(month_index < 10 ? month_index + 3 : month_index - 9);
    year = static_cast<int>(year_of_era + era * 400 + (month <= 2 ? 1 : 0));
}

crash_time local_time_now() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const std::int64_t local = static_cast<std::int64_t>(now.tv_sec) + utc_offset_s;
    std::int64_t days = local / 86400;
    std::int64_t seconds = local % 86400;
    // Division truncates toward zero: one second before the epoch gives day 0, second -1,
    // corrected to day -1, second 86399.
    if (seconds < 0) {
        seconds += 86400;
        --days;
    }
    crash_time when{};
    civil_from_days(days, when.year, when.month, when.day);
    when.hour = static_cast<int>(seconds / 3600);
    when.minute = static_cast<int>(seconds / 60 % 60);
    when.second = static_cast<int>(seconds % 60);
    return when;
}

// write may accept only part of the text, so the rest is tried again; an error or a zero result
// ends the output silently.
void write_text(int fd, const char *text) {
    std::size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t written = ::write(fd, text, left);
        if (written <= 0) {
            return;
        }
        text += written;
        left -= static_cast<std::size_t>(written);
    }
}

} // namespace

bool format_crash_dump_path(const char *executable, const crash_time &when, char *out, std::size_t capacity) {
    if (capacity == 0) {
        return false;
    }
    // Searching for the dot only after the last slash keeps "/opt/a.b/run" whole, while
    // "/opt/a.b/run.bin" loses ".bin". A name's leading dot does not start an extension.
    const char *name = std::strrchr(executable, '/');
    name = name != nullptr ? name + 1 : executable;
    const char *dot = std::strrchr(name, '.');
    const std::size_t kept = static_cast<std::size_t>((dot != nullptr && dot != name ? dot : name + std::strlen(name)) - executable);
    if (kept >= capacity) {
        return false;
    }
    std::memcpy(out, executable, kept);
    out[kept] = '\0';
    text_buffer text{out + kept, out + capacity};
    const bool fits = text.put("_crashdump_") && text.put_number(static_cast<std::uint64_t>(when.year), 4) &&
                      text.put_number(static_cast<std::uint64_t>(when.month), 2) &&
                      text.put_number(static_cast<std::uint64_t>(when.day), 2) && text.put("_") &&
                      text.put_number(static_cast<std::uint64_t>(when.hour), 2) &&
                      text.put_number(static_cast<std::uint64_t>(when.minute), 2) &&
                      text.put_number(static_cast<std::uint64_t>(when.second), 2) && text.put(".dmp");
    // The chain stops at the first piece that does not fit, so the half-built name is emptied.
    if (!fits) {
        out[0] = '\0';
    }
    return fits;
}

void write_crash_dump(int signal, siginfo_t *info, void *context) {
    char path[PATH_MAX];
    // The path is empty when readlink failed at installation; the report is then skipped, but the
    // signal is still raised.
    if (executable_path[0] != '\0' && format_crash_dump_path(executable_path, local_time_now(), path, sizeof(path))) {
        const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd >= 0) {
            char line[256];
            text_buffer text{line, line + sizeof(line)};
            text.put("VK38 crash report (release: ");
            text.put(vk38::build_label());
            text.put(")\nsignal: ");
            text.put_number(static_cast<std::uint64_t>(signal), 1);
            text.put(" ");
            text.put(signal_name(signal));
            text.put("\naddress: 0x");
            text.put_number(reinterpret_cast<std::uintptr_t>(info != nullptr ? info->si_addr : nullptr), 1, 16);
            text.put("\nbacktrace:\n");
            // The header goes out before the stack is walked, so it is already in the file if the
            // backtrace fails.
            write_text(fd, line);
            void *frames[64];
            const int count = ::backtrace(frames, 64);
            ::backtrace_symbols_fd(frames, count, fd);
            ::close(fd);
        }
    }
    // The handler was reset to the default on entry; the signal is blocked until
    // the handler returns, and then ends the process as it would have.
    ::raise(signal);
}

bool install_crash_handler() {
    // readlink adds no terminating zero, hence the spare byte; a failure leaves the path empty.
    const ssize_t length = ::readlink("/proc/self/exe", executable_path, sizeof(executable_path) - 1);
    executable_path[length > 0 ? length : 0] = '\0';
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    utc_offset_s = local.tm_gmtoff;
    // The first backtrace loads the unwinder, which allocates: not in the handler.
    void *frame[1];
    ::backtrace(frame, 1);

    stack_t stack{};
    stack.ss_sp = signal_stack;
    stack.ss_size = sizeof(signal_stack);
    // The alternate stack is registered for the calling thread only.
    bool installed = ::sigaltstack(&stack, nullptr) == 0;
    struct sigaction action{};
    action.sa_sigaction = write_crash_dump;
    // SA_RESETHAND restores the default action on entry, which is what makes the final raise end
    // the process instead of entering the handler again.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (const int signal : fatal_signals) {
        // sigaction stands left of the && so that the remaining signals are still tried after one
        // has failed.
        installed = ::sigaction(signal, &action, nullptr) == 0 && installed;
    }
    return installed;
}
