/*
 * Packs and unpacks the cab desk's frames, holding no state between calls. On the way in,
 * pin_state and frame_word pick single bits and 16-bit words out of a received frame. On the way
 * out, make_output_frame starts from zeroes and sets lamp bits with bit, while each meter goes
 * through scaled_meter and then put_word.
 */
#include "input/serial_cab_frames.h"

#include "cab/driver_cab.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The value truncated toward zero within the 32-bit range, as its low bits;
// not a number gives 0.
std::uint32_t truncated_bits(double value) {
    // Tested first because a NaN would pass through clamp unchanged, and converting it to an
    // integer is undefined.
    if (std::isnan(value)) {
        return 0;
    }
    const double held = std::clamp(value, static_cast<double>(std::numeric_limits<std::int32_t>::min()),
                                   static_cast<double>(std::numeric_limits<std::int32_t>::max()));
    // The signed step makes negative values well defined: -1.5 becomes -1 and then 0xFFFFFFFF.
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(held));
}

void put_word(uart_output_frame &frame, std::size_t first_byte, std::uint16_t value) {
    frame[first_byte] = static_cast<std::uint8_t>(value & 0xFFu);
    frame[first_byte + 1] = static_cast<std::uint8_t>(value >> 8);
}

std::uint8_t bit(bool on, unsigned position) {
    return on ? static_cast<std::uint8_t>(1u << position) : 0;
}

// The pressure meters' full scales are ten times the unit of the pressures.
constexpr double pressure_factor = 0.1;

} // namespace

bool pin_state(const uart_input_frame &frame, unsigned pin) {
    // Pin 13 is bit 5 of byte 1. The range test comes first, so a pin of 128 or more never indexes
    // the array.
    return pin < uart_pin_count && ((frame[pin / 8] >> (pin % 8)) & 1u) != 0;
}

std::uint16_t frame_word(const uart_input_frame &frame, std::size_t first_byte) {
    // No range check here: first_byte + 1 must lie within the frame. Bytes 0x34, 0x12 give 0x1234.
    return static_cast<std::uint16_t>(frame[first_byte] | (frame[first_byte + 1] << 8));
}

std::uint16_t scaled_meter(double value, double factor, double full_scale, double maximum) {
    if (full_scale == 0.0 || std::isnan(full_scale)) {
        return 0;
    }
    // With value 5, factor 0.1, full scale 1 and maximum 255 this is 127.5, sent as 127. The
    // argument order matters: min returns a NaN given first, which then becomes 0, whereas the
    // other order would return the maximum.
    const double scaled = std::min(value * factor / full_scale * maximum, maximum);
    return static_cast<std::uint16_t>(truncated_bits(scaled) & 0xFFFFu);
}

uart_output_frame make_output_frame(const TCabHardwareState &state, bool paused, const uart_tune &t) {
    // Byte 1 and bytes 21 to 30 are not assigned below and keep this 0.
    uart_output_frame frame{};
    frame[0] = paused ? 0 : static_cast<std::uint8_t>(truncated_bits(state.speed) & 0xFFu);
    frame[2] = bit(state.highCurrent, 2) | bit(state.ventilatorOverload, 1);
    frame[3] = bit(state.highVoltageLamp, 0);
    frame[4] = bit(state.securityCabSignal, 7) | bit(state.securityAware, 6) | bit(state.slippery, 2) |
               bit(state.resistors, 1) | bit(state.trainHeating, 0);
    frame[5] = bit(state.compressorOverload, 6) | bit(state.mainBreaker, 5) | bit(state.motorOverload, 4) |
               bit(state.converterOverload, 2) | bit(state.contactors, 0);
    frame[6] = bit(state.securityAlarm, 7) | bit(state.radioStop, 5) | bit(state.motorCurrentLamp, 4) |
               bit(state.brakeCylinderLamp, 3);
    put_word(frame, 7, scaled_meter(state.brakeCylinderPressure, pressure_factor, t[8], t[9]));
    put_word(frame, 9, scaled_meter(state.brakePipePressure, pressure_factor, t[6], t[7]));
    put_word(frame, 11, scaled_meter(state.mainReservoirPressure, pressure_factor, t[4], t[5]));
    put_word(frame, 13, scaled_meter(state.voltage, 1.0, t[10], t[11]));
    // The three currents share one full scale and maximum.
    put_word(frame, 15, scaled_meter(state.current1, 1.0, t[12], t[13]));
    put_word(frame, 17, scaled_meter(state.current2, 1.0, t[12], t[13]));
    put_word(frame, 19, scaled_meter(state.current3, 1.0, t[12], t[13]));
    return frame;
}

std::string hex_bytes_line(const char *prefix, std::span<const std::uint8_t> bytes) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string line(prefix);
    line.reserve(line.size() + bytes.size() * 3);
    for (const std::uint8_t byte : bytes) {
        line += digits[byte >> 4];
        line += digits[byte & 0x0F];
        line += ' ';
    }
    return line;
}
