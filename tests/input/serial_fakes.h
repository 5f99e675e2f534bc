#pragma once

#include "input/serial_cab_frames.h"
#include "input/serial_port.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace vk38::test {

// What an in-memory port did and how it misbehaves; the test keeps it while
// the link owns the port.
struct fake_serial_line {
    bool refuse_configure = false;
    bool refuse_flush = false;
    // Written bytes count as unsent for ever.
    bool never_drain = false;
    bool fail_read = false;
    // Reads hand out at most this many bytes (negative: all asked for).
    int read_limit = -1;
    // Writes put through at most this many bytes (negative: all).
    int write_limit = -1;

    std::deque<std::uint8_t> incoming;
    std::vector<std::uint8_t> written;
    int baud_rate = 0;
    int flushes = 0;
    bool open = false;
};

class fake_serial_port final : public serial_port {
public:
    explicit fake_serial_port(std::shared_ptr<fake_serial_line> line);
    ~fake_serial_port() override;

    bool configure(int baud_rate) override;
    bool flush() override;
    int input_waiting() override;
    int output_waiting() override;
    int read(std::span<std::uint8_t> buffer, std::chrono::milliseconds wait) override;
    int write(std::span<const std::uint8_t> bytes, std::chrono::milliseconds wait) override;

private:
    std::shared_ptr<fake_serial_line> line_;
};

// An opener that always hands out a port on the line.
serial_port_opening open_fake_port(const std::shared_ptr<fake_serial_line> &line);

// A cab desk board on the master side of a pseudo-terminal; the link opens
// the slave side by name().
class serial_board_emulator {
public:
    serial_board_emulator();
    ~serial_board_emulator();
    serial_board_emulator(const serial_board_emulator &) = delete;
    serial_board_emulator &operator=(const serial_board_emulator &) = delete;

    const std::string &name() const { return name_; }

    // Sends the frame and waits until the slave side holds it.
    void send(const uart_input_frame &frame);
    // The output frames that arrived, waiting up to the wait for the first and
    // then until the line stays quiet for a moment; bytes of an unfinished
    // frame stay for the next call.
    std::vector<uart_output_frame> receive(std::chrono::milliseconds wait = std::chrono::milliseconds(300));

private:
    int master_ = -1;
    // Kept open so the line never hangs up while the link reopens or closes it.
    int slave_ = -1;
    std::string name_;
    std::vector<std::uint8_t> pending_;
};

} // namespace vk38::test
