/*
 * Keeps a cab desk board and the simulation in step over a serial port. The constructor opens and
 * prepares the port, read_bindings_file fills the pin table, and exchange_frames, called
 * repeatedly, does at most one exchange per interval. It hands a complete waiting frame to
 * receive_frame, which compares it with previous_ and posts commands, and then sends the cab's
 * state. awaiting_input_ holds back the next output until an input frame has been read. Port
 * failures during set-up and exchange leave through fail as exceptions.
 */
#include "input/serial_cab_link.h"

#include "cab/driver_cab.h"
#include "foundation/log.h"
#include "foundation/parser.h"
#include "foundation/timer.h"
#include "input/binding_file_lines.h"
#include "simulation/world_state.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

namespace {

struct kind_name {
    std::string_view name;
    serial_cab_link::binding_kind kind;
};
// The kind words of the bindings file, matched whole. A new kind needs a row here and a case in
// receive_frame.
constexpr kind_name kind_names[] = {
    {"toggle", serial_cab_link::binding_kind::toggle},
    {"impulse", serial_cab_link::binding_kind::impulse},
    {"value", serial_cab_link::binding_kind::value},
};

// The whole token must be digits: "12a" stops early, while "-1", an empty token and a number too
// large for unsigned give an error.
bool read_pin_number(const std::string &token, unsigned &value) {
    const char *end = token.data() + token.size();
    const auto [stop, error] = std::from_chars(token.data(), end, value);
    return error == std::errc() && stop == end;
}

// The lever's position from its reading; the range is checked at construction.
double lever_position(std::uint16_t reading, float at_0, float at_1) {
    // With at_0 = 100 and at_1 = 900, a reading of 500 gives 0.5. Nothing is clamped, so 1000
    // gives 1.125.
    return (static_cast<double>(reading) - at_0) / (static_cast<double>(at_1) - at_0);
}

// A negative range passes, which allows a lever whose reading falls as its position rises. NaN and
// infinite tune values are refused.
bool has_range(float at_0, float at_1) {
    const double range = static_cast<double>(at_1) - at_0;
    return std::isfinite(range) && range != 0.0;
}

constexpr std::size_t train_brake_feature = 2;
constexpr std::size_t independent_brake_feature = 3;

} // namespace

serial_cab_link::serial_cab_link() : serial_cab_link(open_serial_port) {}

// Works on its own copy of the settings, so switching a lever's feature off below leaves
// Global.uart as it was.
serial_cab_link::serial_cab_link(const port_opener &open) : settings_(Global.uart) {
    serial_port_opening opening = open(settings_.port);
    if (opening.status == serial_port_opening::result::not_found) {
        fail("uart: cannot find specified port");
    }
    // An opening without a port counts as a failure too, so port_ is not null in the other
    // methods.
    if (opening.status != serial_port_opening::result::opened || !opening.port) {
        fail("uart: cannot open port");
    }
    port_ = std::move(opening.port);
    // A throw from here on closes the port with its member.
    if (!port_->configure(settings_.baud_rate)) {
        fail("uart: cannot set config");
    }
    // Done after configuring, so that bytes received under the earlier line settings are dropped.
    // receive_frame looks for no start mark, so a stray byte would shift the frames that follow.
    if (!port_->flush()) {
        fail("uart: cannot flush");
    }

    // Posting (reading - t0) / 0 would put infinity on the lever.
    auto &features = settings_.features;
    const auto &t = settings_.tune;
    if (features[train_brake_feature] && !has_range(t[0], t[1])) {
        features[train_brake_feature] = false;
        write_log("uart: train brake lever input off: uarttune t0 and t1 give it no range");
    }
    if (features[independent_brake_feature] && !has_range(t[2], t[3])) {
        features[independent_brake_feature] = false;
        write_log("uart: independent brake lever input off: uarttune t2 and t3 give it no range");
    }
    // The first exchange comes one full interval after construction.
    last_exchange_ns_ = frame_timer::now_ns();
}

// Runs only for a fully constructed link; a constructor that threw sends no zero frame. The write
// and the drain share one deadline, so together they stay within close_wait.
serial_cab_link::~serial_cab_link() {
    const auto deadline = std::chrono::steady_clock::now() + close_wait;
    const uart_output_frame zero{};
    if (settings_.debug) {
        write_log(hex_bytes_line("uart: tx: ", zero));
    }
    // After a port error there is nothing to wait for. A short write still goes on to the drain.
    if (port_->write(zero, close_wait) < 0) {
        return;
    }
    // The write may have used up the whole time; a wait of zero still lets drain look once.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    port_->drain(std::max(left, std::chrono::milliseconds::zero()));
}

void serial_cab_link::fail(const char *message) {
    write_error_log(message);
    throw serial_link_error(message);
}

bool serial_cab_link::read_bindings_file() {
    // Cleared before the file is opened, so a missing file leaves no bindings rather than the
    // earlier ones.
    bindings_.clear();
    const std::string file_name = bindings_file_name;
    return for_each_binding_line(file_name, [&](const std::string &line, int line_number) {
        cParser tokens(line, cParser::buffer_TEXT);
        const std::string pin_token = tokens.ScanToken(true, "\n\r\t ");
        const std::string kind_token = tokens.ScanToken(true, "\n\r\t ");
        // A line with fewer than two tokens is passed over without a log entry. A return inside
        // this lambda ends only the current line.
        if (kind_token.empty()) {
            return;
        }
        const std::string where = file_line_suffix(file_name, line_number);
        binding entry;
        if (!read_pin_number(pin_token, entry.pin)) {
            write_log("Uart binding for input pin \"" + pin_token + "\" is not a whole number, skipped" + where,
                      log_category::general);
            return;
        }
        const std::string pin = std::to_string(entry.pin);
        const kind_name *kind = nullptr;
        for (const kind_name &row : kind_names) {
            if (row.name == kind_token) {
                kind = &row;
            }
        }
        if (kind == nullptr) {
            write_log("Uart binding for input pin " + pin + " specified unknown control type, \"" + kind_token +
                          "\"" + where,
                      log_category::general);
            return;
        }
        entry.kind = kind->kind;
        const int names = entry.kind == binding_kind::toggle ? 2 : 1;
        for (int slot = 0; slot < names; ++slot) {
            const std::string name = tokens.ScanToken(true, "\n\r\t ;");
            // A missing name ends the search but keeps the binding; its unset commands stay none,
            // which post ignores.
            if (name.empty()) {
                write_log("Uart binding for input pin " + pin + " didn't specify associated command(s)" + where,
                          log_category::general);
                break;
            }
            const input_command command = command_from_name(name);
            if (command == input_command::none) {
                write_log("Uart binding for input pin " + pin + " specified unknown command, \"" + name + "\"" +
                              where,
                          log_category::general);
                // Goes on to the second name, so a toggle with an unknown first command still
                // works on the fall of its pin.
                continue;
            }
            (slot == 0 ? entry.first : entry.second) = command;
        }
        // Pins are not checked for duplicates: two lines for one pin both act, in file order.
        bindings_.push_back(entry);
    });
}

void serial_cab_link::exchange_frames() {
    const std::int64_t now = frame_timer::now_ns();
    // The subtraction is done on integers, before the conversion to seconds, so large clock values
    // lose no precision. With an interval of 0.2 s, a difference of 150000000 ns is 0.15 s and
    // returns.
    if (static_cast<double>(now - last_exchange_ns_) * 1e-9 < settings_.update_interval_s) {
        return;
    }
    // Set to the current time rather than advanced by one interval, so a long pause is followed by
    // one exchange and not by a burst.
    last_exchange_ns_ = now;
    TDriverCab *cab = simulation::World.driven_cab;
    if (cab == nullptr) {
        return;
    }
    // Waiting for a whole frame keeps the read from having to wait for the rest. The cast keeps
    // the comparison signed, so a negative count from a failing port does not pass as a large one.
    if (port_->input_waiting() >= static_cast<int>(uart_input_frame_size)) {
        receive_frame();
    }
    // Tested after receive_frame, which clears awaiting_input_, so an input frame is answered in
    // the same call. The flag starts false, so the first output frame needs no input before it.
    if (awaiting_input_ || port_->output_waiting() > 0) {
        return;
    }
    const uart_output_frame frame = make_output_frame(cab->FillHardwareState(), Global.pause_flags != 0,
                                                      settings_.tune);
    if (settings_.debug) {
        write_log(hex_bytes_line("uart: tx: ", frame));
    }
    // A partial write counts as a failure too, because the board would be left with a cut-off
    // frame.
    if (port_->write(frame, write_wait) != static_cast<int>(frame.size())) {
        fail("uart: failed to write to port");
    }
    awaiting_input_ = true;
}

void serial_cab_link::receive_frame() {
    uart_input_frame frame{};
    // A short read ends the link, since the next read would start in the middle of a frame.
    if (port_->read(frame, read_wait) != static_cast<int>(frame.size())) {
        fail("uart: failed to read from port");
    }
    if (settings_.debug) {
        write_log(hex_bytes_line("uart: rx: ", frame));
    }
    awaiting_input_ = false;

    for (const binding &entry : bindings_) {
        if (entry.pin >= uart_pin_count) {
            continue;
        }
        const bool on = pin_state(frame, entry.pin);
        // previous_ starts as all zeroes, so a switch already on in the first frame counts as a
        // rise, while one that is off posts nothing.
        if (on == pin_state(previous_, entry.pin)) {
            continue;
        }
        switch (entry.kind) {
        case binding_kind::impulse:
            post(entry.first, 0.0, on ? command_action::press : command_action::release);
            break;
        case binding_kind::toggle:
            // Both edges send a press, each of its own command; a toggle sends no release.
            post(on ? entry.first : entry.second, 0.0, command_action::press);
            break;
        case binding_kind::value:
            post(entry.first, 0.0, command_action::press);
            break;
        }
    }

    // Every frame, not only on change: the desk's levers hold the controls.
    const auto &features = settings_.features;
    const auto &t = settings_.tune;
    if (features[0]) {
        // The position byte goes out unscaled, as 0 to 255.
        post(input_command::mastercontrollerset, frame[6], command_action::press);
    }
    if (features[1]) {
        post(input_command::secondcontrollerset, frame[7], command_action::press);
    }
    // The constructor turned this feature off if t0 and t1 have no usable range, so the division
    // in lever_position is by a nonzero number.
    if (features[train_brake_feature]) {
        post(input_command::trainbrakeset, lever_position(frame_word(frame, 8), t[0], t[1]), command_action::press);
    }
    if (features[independent_brake_feature]) {
        post(input_command::independentbrakeset, lever_position(frame_word(frame, 10), t[2], t[3]),
             command_action::press);
    }
    // Stored after the loop, which needs the earlier frame to find the changes.
    previous_ = frame;
}

void serial_cab_link::post(input_command command, double param1, int action) const {
    // Bindings with a missing or unknown command reach this point with none and are dropped here.
    if (command != input_command::none) {
        dispatcher_.post_command(command, param1, 0.0, action, 0);
    }
}
