#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

// An open serial port, used on the main thread. Every transfer is bounded by
// its wait, so a stalled line never stops the caller for longer.
class serial_port {
public:
    virtual ~serial_port() = default;

    // The baud rate with 8 data bits, no parity, 1 stop bit and no flow
    // control; false when the port refuses it (or the rate is not one it has).
    virtual bool configure(int baud_rate) = 0;
    // Drops what waits in both directions.
    virtual bool flush() = 0;
    // Bytes received and not yet read; negative when the port cannot say.
    virtual int input_waiting() = 0;
    // Bytes written and not yet sent; negative when the port cannot say.
    virtual int output_waiting() = 0;
    // Reads until the buffer is full or the wait is over; the bytes read, or
    // negative on a port error.
    virtual int read(std::span<std::uint8_t> buffer, std::chrono::milliseconds wait) = 0;
    // Writes until every byte went to the port or the wait is over; the bytes
    // written, or negative on a port error.
    virtual int write(std::span<const std::uint8_t> bytes, std::chrono::milliseconds wait) = 0;
    // Waits until the port holds no unsent output or the wait is over; true
    // when nothing is left to send.
    bool drain(std::chrono::milliseconds wait);
};

// What looking a port up by its name and opening it gave.
struct serial_port_opening {
    enum class result { opened, not_found, cannot_open };
    result status = result::not_found;
    std::unique_ptr<serial_port> port;
};

// The port through libserialport when libserialport knows the name, else
// through termios when the name is a character device (libserialport does not
// know pseudo-terminals); opened for reading and writing, not configured.
serial_port_opening open_serial_port(const std::string &name);

// Each back-end alone; not_found when it does not know the name.
serial_port_opening open_libserialport_port(const std::string &name);
serial_port_opening open_termios_port(const std::string &name);
