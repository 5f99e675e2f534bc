#pragma once

#include "input/hid_device.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

// The PoKeys55 board: 15 digital outputs, 6 PWM outputs and one analog
// output, 7 analog inputs and a digital input word, over HID reports.
//
// Output report: byte 0 report number 0, 1 0xBB, 2 command, 3-5 parameters,
// 6 0, 7 request counter, 8 checksum (bytes 1-7 modulo 256), 9-64 command data
// (only the PWM set-up writes them; other commands leave them as they are).
// An answer counts when a whole report came whose byte 7 is the counter of the
// last request.
namespace pokeys55 {
constexpr std::uint8_t request_marker = 0xBB;
constexpr std::uint8_t version_command = 0x00;
constexpr std::uint8_t digital_output_command = 0x40;
constexpr std::uint8_t analog_output_command = 0x41;
constexpr std::uint8_t digital_inputs_command = 0x31;
constexpr std::uint8_t analog_inputs_command = 0x3A;
constexpr std::uint8_t pwm_setup_command = 0xCB;
constexpr int output_count = 7; // 0..5 PWM, 6 the analog output
constexpr int input_count = 7;
constexpr int pwm_period = 4096;
constexpr int digital_output_count = 15;
// Board pin of each output-mask bit 0..14; higher bits have no pin.
constexpr std::array<std::uint8_t, digital_output_count> output_pins{22, 23, 31, 24, 26, 28, 29, 27,
                                                                     32, 25, 30, 33, 51, 52, 15};
// Read failures after which the exchange gives up on the step it is in.
constexpr int failure_limit = 10;
} // namespace pokeys55

class pokeys55_device {
public:
    explicit pokeys55_device(std::unique_ptr<hid_report_io> io);

    // Replaces the HID interface (after the board was found again); the
    // exchange goes on where it was.
    void reopen(std::unique_ptr<hid_report_io> io);

    // "PoKeys55 #" + serial + " v" + major + "." + minor + "." + build, from
    // command 0x00 (the answer read up to 10 times, 1 ms apart); empty without
    // an answer.
    std::string read_version();

    // Command 0x40 for output-mask bit 0..14; nothing for other bits. Write
    // failures of single outputs are not reported.
    void write_digital_output(int bit, bool on);

    // Output channel 0..6 becomes the value limited to 12 bits (0..4095), sent with the next exchange
    // that carries it; channels outside 0..6 are ignored.
    void set_output_value(int channel, int value);
    int output_value(int channel) const;

    // One step of the four-step cycle (PWM set-up, analog inputs, digital
    // inputs, analog output). `paused`: the feedback pause is on, so the step's
    // request is sent again and its answer read at once. True while the board
    // counts as connected.
    bool step_exchange(bool paused);

    // Raw analog input 0..6 as a fraction of 4095; -1 before the first answer.
    float analog_input(int k) const;
    std::uint32_t digital_inputs() const { return digital_inputs_; }

    int cycle_step() const { return cycle_step_; }
    int failure_count() const { return failure_count_; }
    bool connected() const { return connected_; }

private:
    // Counts the request, fills bytes 1-8 and writes the report.
    bool send(std::uint8_t command, std::uint8_t p1, std::uint8_t p2, std::uint8_t p3);
    bool send_pwm_setup();
    bool send_analog_output();
    // Reads until the answer to the last request came or the read wait is over;
    // answers to earlier requests are dropped.
    bool read_answer();
    // Steps 1 and 2: the request goes out (and, unless paused, its answer is
    // read at the next update); a failed read counts.
    bool answered(std::uint8_t command, bool paused);

    std::unique_ptr<hid_report_io> io_;
    std::uint8_t request_counter_ = 0;
    hid_report output_report_{};
    hid_report input_report_{};
    std::array<int, pokeys55::output_count> output_values_{};
    // The command of the last request, none (-1) when forgotten.
    int last_command_ = -1;
    int cycle_step_ = 0;
    int failure_count_ = 0;
    bool connected_ = true;
    std::array<float, pokeys55::input_count> analog_inputs_{-1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f};
    std::uint32_t digital_inputs_ = 0;
};
