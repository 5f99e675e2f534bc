/*
 * Exchanges fixed-size reports with the board, one cycle step per step_exchange() call. Requests
 * go through send(), which numbers them, and read_answer() accepts only a report carrying the
 * latest number. Output steps write and move on at once; input steps stay until their answer is
 * read, normally one update after the request. last_command_ links those two updates, and
 * failure_count_ decides both the connection state and when a silent step is skipped.
 */
#include "input/pokeys55_device.h"

#include <algorithm>
#include <chrono>
#include <thread>

using namespace pokeys55;

namespace {

void put_le32(hid_report &report, std::size_t at, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) {
        report[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

} // namespace

pokeys55_device::pokeys55_device(std::unique_ptr<hid_report_io> io) : io_(std::move(io)) {}

void pokeys55_device::reopen(std::unique_ptr<hid_report_io> io) {
    io_ = std::move(io);
}

bool pokeys55_device::send(std::uint8_t command, std::uint8_t p1, std::uint8_t p2, std::uint8_t p3) {
    // Wraps from 255 to 0. It advances even when the write fails.
    ++request_counter_;
    auto &r = output_report_;
    r[0] = 0;
    r[1] = request_marker;
    r[2] = command;
    r[3] = p1;
    r[4] = p2;
    r[5] = p3;
    r[6] = 0;
    r[7] = request_counter_;
    unsigned sum = 0;
    for (std::size_t i = 1; i <= 7; ++i) {
        sum += r[i];
    }
    // Only the low byte is kept: 0xBB + 0xCB + 1 with counter 5 is 396, stored as 140.
    r[8] = static_cast<std::uint8_t>(sum);
    last_command_ = command;
    return io_ && io_->write_report(r);
}

bool pokeys55_device::read_answer() {
    if (!io_) {
        return false;
    }
    // One deadline covers all the reads, so a stream of outdated reports cannot keep extending the
    // wait.
    const auto deadline = std::chrono::steady_clock::now() + hid_read_wait;
    for (;;) {
        // Rounded up so that a remaining fraction of a millisecond does not become a zero wait.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() < 0) {
            return false;
        }
        const std::size_t count = io_->read_report(input_report_, left);
        if (count == 0) {
            return false;
        }
        if (count == hid_report_size && input_report_[7] == request_counter_) {
            return true;
        }
    }
}

std::string pokeys55_device::read_version() {
    // Sent once; the attempts below only read again, so the counter they match stays the same.
    send(version_command, 0, 0, 0);
    for (int attempt = 0; attempt < 10; ++attempt) {
        if (attempt > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (read_answer()) {
            const auto &a = input_report_;
            // Bytes 0x12 and 0x34 give serial 4660; 0x31 in byte 5 gives version 4.1, as the upper
            // half counts from zero.
            const int serial = a[3] * 256 + a[4];
            const int major = (a[5] >> 4) + 1;
            const int minor = a[5] & 0xF;
            return "PoKeys55 #" + std::to_string(serial) + " v" + std::to_string(major) + "." + std::to_string(minor) +
                   "." + std::to_string(a[6]);
        }
    }
    return {};
}

void pokeys55_device::write_digital_output(int bit, bool on) {
    if (bit < 0 || bit >= digital_output_count) {
        return;
    }
    send(digital_output_command, output_pins[static_cast<std::size_t>(bit)], on ? 1 : 0, 0);
}

void pokeys55_device::set_output_value(int channel, int value) {
    if (channel >= 0 && channel < output_count) {
        output_values_[static_cast<std::size_t>(channel)] = std::clamp(value, 0, 4095);
    }
}

int pokeys55_device::output_value(int channel) const {
    return channel >= 0 && channel < output_count ? output_values_[static_cast<std::size_t>(channel)] : 0;
}

float pokeys55_device::analog_input(int k) const {
    return k >= 0 && k < input_count ? analog_inputs_[static_cast<std::size_t>(k)] : -1.0f;
}

// Byte 9 enables channels 1-6, then their values and the period, 32-bit little-endian.
bool pokeys55_device::send_pwm_setup() {
    // The data must be in place before send(), which fills only the first nine bytes and writes
    // the report immediately. The values occupy bytes 10 to 33.
    output_report_[9] = 0x3F;
    for (std::size_t i = 0; i < 6; ++i) {
        put_le32(output_report_, 10 + 4 * i, static_cast<std::uint32_t>(output_values_[i]));
    }
    put_le32(output_report_, 34, pwm_period);
    return send(pwm_setup_command, 1, 0, 0);
}

bool pokeys55_device::send_analog_output() {
    const int value = output_values_[6];
    // The 12 bits are left-aligned over two bytes: 0xABC goes out as 0xAB and 0xC0.
    return send(analog_output_command, 42, static_cast<std::uint8_t>(value >> 4),
                static_cast<std::uint8_t>((value & 0xF) << 4));
}

bool pokeys55_device::answered(std::uint8_t command, bool paused) {
    // A failed read leaves last_command_ as it is, so the next unpaused update reads again without
    // a new request. Any other send in between, such as a digital output, replaces it and makes
    // the request go out again.
    if (last_command_ != command) {
        send(command, 0, 0, 0);
        // Paused, every update forgets the request: without reading now no
        // answer would ever be read and the pause would never end.
        if (!paused) {
            return false;
        }
    }
    if (read_answer()) {
        return true;
    }
    ++failure_count_;
    return false;
}

bool pokeys55_device::step_exchange(bool paused) {
    if (paused) {
        last_command_ = -1;
    }
    switch (cycle_step_) {
    case 0:
        if (send_pwm_setup()) {
            failure_count_ = 0;
        }
        // Moves on even after a failed write, which is not counted as a failure.
        cycle_step_ = 1;
        break;
    case 1:
        if (answered(analog_inputs_command, paused)) {
            // Input k is the big-endian pair at bytes 21 - 2k and 22 - 2k.
            for (std::size_t k = 0; k < input_count; ++k) {
                // Input 0 is at bytes 21 and 22, input 6 at 9 and 10; the pair 0x08, 0x00 is 2048,
                // about 0.5.
                const int raw = input_report_[21 - 2 * k] * 256 + input_report_[22 - 2 * k];
                analog_inputs_[k] = static_cast<float>(raw) / 4095.0f;
            }
            failure_count_ = 0;
            cycle_step_ = 2;
        }
        break;
    case 2:
        if (answered(digital_inputs_command, paused)) {
            const auto &a = input_report_;
            // Byte 3 holds the lowest bits. The casts come before the shifts so that the top byte
            // is not shifted into the sign of an int.
            digital_inputs_ = static_cast<std::uint32_t>(a[3]) | static_cast<std::uint32_t>(a[4]) << 8 |
                              static_cast<std::uint32_t>(a[5]) << 16 | static_cast<std::uint32_t>(a[6]) << 24;
            failure_count_ = 0;
            cycle_step_ = 3;
        }
        break;
    default:
        if (send_analog_output()) {
            failure_count_ = 0;
        }
        cycle_step_ = 0;
        break;
    }
    if (failure_count_ == 0) {
        connected_ = true;
    } else if (failure_count_ >= failure_limit) {
        cycle_step_ = (cycle_step_ + 1) % 4;
        // Restarts at 1, because 0 would report the board as connected on the next update. Counts
        // from 1 to 9 leave connected_ unchanged, and the next success sets it again.
        failure_count_ = 1;
        connected_ = false;
    }
    return connected_;
}
