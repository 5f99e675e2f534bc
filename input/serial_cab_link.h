#pragma once

#include "foundation/command.h"
#include "foundation/command_queue.h"
#include "foundation/config.h"
#include "input/serial_cab_frames.h"
#include "input/serial_port.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// A failure of the serial cab link: its port could not be opened, or a frame
// could not be read or written. The message is already in the error log.
class serial_link_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The link to a cab desk board on a serial port ("uart" settings). Once per
// exchange interval it reads the board's input frame, posts the commands of
// the pins that changed and the four lever "set" commands, and answers with an
// output frame of the driven cab's lamps and meters: after the first frame one
// output frame for each input frame read (serial_cab_frames.h).
//
// The bindings file "vk38_input-uart.ini" in the working folder holds one pin
// binding per line, in any case, with "//" and "/* */" comments:
//   <pin> toggle <command on rise> <command on fall>
//   <pin> impulse <command>   press on rise, release on fall
//   <pin> value <command>     press on every change
// Pins are 0..127; bindings of higher pins never fire.
//
// Main thread only. No transfer waits longer than write_wait (the output
// frame) or close_wait (the zero frame at destruction).
class serial_cab_link {
public:
    enum class binding_kind { toggle = 0, impulse = 1, value = 2 };
    struct binding {
        input_command first = input_command::none;
        input_command second = input_command::none;
        binding_kind kind = binding_kind::toggle;
        unsigned pin = 0;

        bool operator==(const binding &) const = default;
    };
    using port_opener = std::function<serial_port_opening(const std::string &name)>;

    static constexpr const char *bindings_file_name = "vk38_input-uart.ini";
    static constexpr std::chrono::milliseconds read_wait{100};
    static constexpr std::chrono::milliseconds write_wait{100};
    static constexpr std::chrono::milliseconds close_wait{500};

    // Copies the "uart" settings and opens the port by their name: 8N1 at
    // their baud rate, no flow control, both directions flushed. Throws
    // serial_link_error ("uart: cannot find specified port", "uart: cannot
    // open port", "uart: cannot set config", "uart: cannot flush") after
    // writing the message to the error log.
    serial_cab_link();
    // The same through another way of opening ports.
    explicit serial_cab_link(const port_opener &open);
    // Sends the zero frame (lamps off, meters at 0) and waits for it to go,
    // within close_wait; port errors are ignored here.
    ~serial_cab_link();
    serial_cab_link(const serial_cab_link &) = delete;
    serial_cab_link &operator=(const serial_cab_link &) = delete;

    // Replaces the bindings by those of the bindings file; false (nothing
    // logged) when the file cannot be opened. Bad lines are logged with the
    // file and line.
    bool read_bindings_file();

    // Once per frame. Throws serial_link_error ("uart: failed to read from
    // port", "uart: failed to write to port", already in the error log) when
    // the link fails; the caller drops the link then.
    void exchange_frames();

    const std::vector<binding> &bindings() const { return bindings_; }
    const uart_settings &settings() const { return settings_; }

private:
    // Reads one input frame and posts its commands.
    void receive_frame();
    void post(input_command command, double param1, int action) const;
    // Logs the message to the error log and throws it.
    [[noreturn]] static void fail(const char *message);

    std::unique_ptr<serial_port> port_;
    std::vector<binding> bindings_;
    command_dispatcher dispatcher_;
    uart_input_frame previous_{};
    // frame_timer::now_ns of the last exchange.
    std::int64_t last_exchange_ns_ = 0;
    // An output frame went out and no input frame has come since.
    bool awaiting_input_ = false;
    // A lever whose two tune readings leave no range has its feature off here.
    uart_settings settings_;
};
