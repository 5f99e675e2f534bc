/*
 * Chooses the back-end that opens a port, and supplies the drain both share, which polls
 * output_waiting every millisecond.
 */
#include "input/serial_port.h"

#include <sys/stat.h>

#include <thread>

namespace {

bool is_character_device(const std::string &name) {
    struct stat status {};
    return ::stat(name.c_str(), &status) == 0 && S_ISCHR(status.st_mode);
}

} // namespace

bool serial_port::drain(std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        const int unsent = output_waiting();
        if (unsent == 0) {
            return true;
        }
        // The count is read before the clock, so a wait of zero still checks once.
        if (unsent < 0 || std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

serial_port_opening open_serial_port(const std::string &name) {
    serial_port_opening opening = open_libserialport_port(name);
    // A port that libserialport knows but cannot open is not retried through termios.
    if (opening.status == serial_port_opening::result::not_found && is_character_device(name)) {
        opening = open_termios_port(name);
    }
    return opening;
}
