/*
 * Checks the pure functions that turn a cab state into an output frame and take pins and words out
 * of an input frame. No link, port or clock is needed: each test fills a state or a byte array,
 * calls one function and compares bytes. Together the expectations pin down the wire layout, so a
 * changed number here means a changed protocol with the board.
 */
#include "cab/driver_cab.h"
#include "input/serial_cab_frames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vk38::test {
namespace {

// From index 4 on, the values come in pairs of full scale and maximum: three pressures, then
// voltage at 10 and 11, then current at 12 and 13. A meter becomes value / full scale x maximum.
constexpr uart_tune default_tune{0, 65535, 0, 65535, 10, 65535, 10, 65535, 10, 65535, 100000, 65535, 10000, 65535};

// The low byte comes first: 0x47 0x01 reads as 0x0147, which is 327. The byte after first must
// also lie inside the frame.
std::uint16_t word_at(const uart_output_frame &frame, std::size_t first) {
    return static_cast<std::uint16_t>(frame[first] | (frame[first + 1] << 8));
}

TEST(SerialCabFrames, EachLampLightsItsOwnBit) {
    // Pointers to members let one loop set a different lamp per row. The last row expects no bits,
    // so converterOff must leave the frame all zero.
    const struct {
        bool TCabHardwareState::*lamp;
        std::size_t byte;
        std::uint8_t bits;
    } lamps[] = {
        {&TCabHardwareState::highCurrent, 2, 0x04},        {&TCabHardwareState::ventilatorOverload, 2, 0x02},
        {&TCabHardwareState::highVoltageLamp, 3, 0x01},    {&TCabHardwareState::securityCabSignal, 4, 0x80},
        {&TCabHardwareState::securityAware, 4, 0x40},      {&TCabHardwareState::slippery, 4, 0x04},
        {&TCabHardwareState::resistors, 4, 0x02},          {&TCabHardwareState::trainHeating, 4, 0x01},
        {&TCabHardwareState::compressorOverload, 5, 0x40}, {&TCabHardwareState::mainBreaker, 5, 0x20},
        {&TCabHardwareState::motorOverload, 5, 0x10},      {&TCabHardwareState::converterOverload, 5, 0x04},
        {&TCabHardwareState::contactors, 5, 0x01},         {&TCabHardwareState::securityAlarm, 6, 0x80},
        {&TCabHardwareState::radioStop, 6, 0x20},          {&TCabHardwareState::motorCurrentLamp, 6, 0x10},
        {&TCabHardwareState::brakeCylinderLamp, 6, 0x08},  {&TCabHardwareState::converterOff, 0, 0x00},
    };
    for (const auto &row : lamps) {
        // A fresh state per row and a comparison of the whole frame also catch a lamp that lights
        // a second bit elsewhere.
        TCabHardwareState state;
        state.*row.lamp = true;
        uart_output_frame expected{};
        expected[row.byte] = row.bits;
        EXPECT_EQ(make_output_frame(state, false, default_tune), expected) << "byte " << row.byte;
    }
}

TEST(SerialCabFrames, SpeedIsTruncatedAndZeroWhilePaused) {
    TCabHardwareState state;
    state.speed = 87.9f;
    EXPECT_EQ(make_output_frame(state, false, default_tune)[0], 87);
    EXPECT_EQ(make_output_frame(state, true, default_tune)[0], 0);
    // 300 is 0x12C, and its low byte 0x2C is 44, so the speed wraps and is not held at 255.
    state.speed = 300.5f; // low 8 bits of 300
    EXPECT_EQ(make_output_frame(state, false, default_tune)[0], 44);
    // Converting NaN to an integer is undefined in C++, so the expected 0 depends on a check
    // before the conversion.
    state.speed = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(make_output_frame(state, false, default_tune)[0], 0);
}

TEST(SerialCabFrames, MetersAreScaledIntoTheirPlaces) {
    TCabHardwareState state;
    state.brakeCylinderPressure = 0.5f; // 0.05 / 10 x 65535 = 327.675
    state.brakePipePressure = 0.25f;
    state.mainReservoirPressure = 1000.0f; // above the maximum
    state.voltage = 3000.0f;
    state.current1 = 500.0f;
    state.current2 = -1.0f;
    state.current3 = 10000.0f;
    uart_tune tune = default_tune;
    // With full scale and maximum both 1, a current passes through unscaled but is held at 1 from
    // above. There is no lower limit, which is why -1 comes out as 0xFFFF.
    tune[12] = 1.0f;
    tune[13] = 1.0f;
    const uart_output_frame frame = make_output_frame(state, false, tune);
    EXPECT_EQ(word_at(frame, 7), 327);
    EXPECT_EQ(word_at(frame, 9), 163);
    EXPECT_EQ(word_at(frame, 11), 65535);
    EXPECT_EQ(word_at(frame, 13), 1966); // 3000 / 100000 x 65535
    EXPECT_EQ(word_at(frame, 15), 1);    // held at the maximum
    EXPECT_EQ(word_at(frame, 17), 0xFFFF);
    EXPECT_EQ(word_at(frame, 19), 1);
    for (std::size_t i = 21; i < frame.size(); ++i) {
        EXPECT_EQ(frame[i], 0) << i;
    }
}

TEST(SerialCabFrames, ScaledMetersWrapAndGuardTheirInputs) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    // The expected word is value x factor / full_scale x maximum, held at the maximum, cut toward
    // zero, limited to 32 bits and then reduced to its low 16. So -300 gives 65536 - 300 = 65236,
    // or 0xFED4. A zero scale would give infinity and then 100, as in the inf row, if it weren't
    // caught beforehand.
    const struct {
        double value, factor, full_scale, maximum;
        std::uint16_t expected;
    } cases[] = {
        {-1.0, 1.0, 100.0, 100.0, 0xFFFF},
        {-300.0, 1.0, 100.0, 100.0, 0xFED4},
        {99.9, 1.0, 1000.0, 1000.0, 99},
        {-99.9, 1.0, 1000.0, 1000.0, 0xFF9D}, // -99 toward zero
        {70000.0, 1.0, 100000.0, 100000.0, 70000 & 0xFFFF},
        {5.0, 1.0, 0.0, 100.0, 0},
        {5.0, 1.0, nan, 100.0, 0},
        {nan, 1.0, 1.0, 100.0, 0},
        {5.0, 1.0, 1.0, nan, 0},
        {inf, 1.0, 100.0, 100.0, 100},
        {-inf, 1.0, 1.0, 100.0, 0}, // the least 32-bit value
        {-1e12, 1.0, 1.0, 100.0, 0},
        {5.0, 1.0, inf, 100.0, 0},
        {5.0, 1.0, 1e-30, 1e30, 0xFFFF}, // the most 32-bit value
    };
    for (const auto &c : cases) {
        EXPECT_EQ(scaled_meter(c.value, c.factor, c.full_scale, c.maximum), c.expected)
            << c.value << " " << c.full_scale << " " << c.maximum;
    }
}

TEST(SerialCabFrames, PinsAndWordsOfTheInputFrame) {
    // Pin n is bit n % 8 of byte n / 8, so pin 47 is the top bit of byte 5 and pin 127 the top bit
    // of byte 15. Pins from 128 on lie past the 16 bytes and must read as off without touching
    // memory there.
    uart_input_frame frame{};
    frame[0] = 0x01;
    frame[5] = 0x80;
    frame[15] = 0x80;
    frame[8] = 0x34;
    frame[9] = 0x12;
    EXPECT_TRUE(pin_state(frame, 0));
    EXPECT_FALSE(pin_state(frame, 1));
    EXPECT_TRUE(pin_state(frame, 47));
    EXPECT_TRUE(pin_state(frame, 127));
    EXPECT_FALSE(pin_state(frame, 128));
    EXPECT_FALSE(pin_state(frame, 4000000000u));
    EXPECT_EQ(frame_word(frame, 8), 0x1234);
}

TEST(SerialCabFrames, HexLines) {
    // Lower-case 0x5c in the source still prints as 5C, and each byte is followed by a space, the
    // last one included.
    const std::uint8_t bytes[] = {0x00, 0x0A, 0xFF, 0x5c};
    EXPECT_EQ(hex_bytes_line("uart: rx: ", bytes), "uart: rx: 00 0A FF 5C ");
}

} // namespace
} // namespace vk38::test
