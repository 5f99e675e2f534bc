#pragma once

#include <csignal>
#include <cstddef>

// Crash reports: a handler for the fatal signals (segmentation fault, bus
// error, arithmetic and illegal-instruction faults, abort) that runs on a stack
// of its own, writes a text report (signal, faulting address, backtrace) beside
// the executable and then lets the process die by the same signal. The handler
// touches no program state and allocates nothing.

// Local calendar time of a report's name.
struct crash_time {
    int year, month, day, hour, minute, second;
};

// Installs the handler; false when the signal stack or a handler cannot be set.
bool install_crash_handler();

// The report's name: the executable's path with its extension (if any) replaced
// by "_crashdump_YYYYMMDD_hhmmss.dmp". False, with nothing written, when it does
// not fit into capacity bytes (terminating zero included).
bool format_crash_dump_path(const char *executable, const crash_time &when, char *out, std::size_t capacity);

// The fatal-signal handler.
void write_crash_dump(int signal, siginfo_t *info, void *context);
