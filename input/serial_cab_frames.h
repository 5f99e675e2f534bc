#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

struct TCabHardwareState;

// The frames of the serial cab desk. 16-bit values go low byte first.
//
// Input, board to program, 16 bytes: bytes 0-5 the switches (pin p is bit
// p mod 8 of byte p div 8, and any of the 128 bits may be bound as a pin),
// byte 6 the main controller position, byte 7 the secondary controller
// position, bytes 8-9 the train brake lever reading, bytes 10-11 the
// independent brake lever reading, bytes 12-15 not read.
//
// Output, program to board, 31 bytes: byte 0 the speed in km/h (0 while
// paused), bytes 2-6 lamp bits, then seven scaled meters from byte 7 on: brake
// cylinder, brake pipe and main reservoir pressures, the high voltage and
// three currents; the rest 0.
constexpr std::size_t uart_input_frame_size = 16;
constexpr std::size_t uart_output_frame_size = 31;
constexpr unsigned uart_pin_count = uart_input_frame_size * 8;
using uart_input_frame = std::array<std::uint8_t, uart_input_frame_size>;
using uart_output_frame = std::array<std::uint8_t, uart_output_frame_size>;

// "uarttune": t0, t1 the train brake readings for 0 and 1, t2, t3 the same for
// the independent brake, then full scale and output maximum of the main
// reservoir (t4, t5), the brake pipe (t6, t7), the brake cylinder (t8, t9),
// the high voltage (t10, t11) and the three currents (t12, t13).
using uart_tune = std::array<float, 14>;

// The pin's bit; false for pins the frame does not have.
bool pin_state(const uart_input_frame &frame, unsigned pin);
// The unsigned 16-bit value at the byte and the one after it.
std::uint16_t frame_word(const uart_input_frame &frame, std::size_t first_byte);

// min(value x factor / full scale x maximum, maximum), truncated toward zero
// and held in the 32-bit range, as its low 16 bits (so a negative value wraps).
// A full scale of 0, or a result that is not a number, gives 0.
std::uint16_t scaled_meter(double value, double factor, double full_scale, double maximum);

// The output frame of the cab's state.
uart_output_frame make_output_frame(const TCabHardwareState &state, bool paused, const uart_tune &tune);

// The prefix, then every byte as two upper-case hexadecimal digits and a blank.
std::string hex_bytes_line(const char *prefix, std::span<const std::uint8_t> bytes);
