/*
 * Runs the device against an emulated board and checks both the requests it sends and the state it
 * keeps from the answers. Unpaused, a cycle takes six step_exchange calls: one sends 0xCB, two
 * send 0x3A and read its answer, two do the same for 0x31, and one sends 0x41. The step counts in
 * the tests come from this, so a change to the cycle shifts them. Board and device live for one
 * test, so counters and stored inputs start afresh.
 */
#include "input/pokeys55_device.h"

#include "tests/input/feedback_fakes.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using vk38::test::pokeys55_emulator;

class Pokeys55DeviceTest : public ::testing::Test {
protected:
    // Faults noted by the emulator fail whichever test caused them, even if its own checks passed.
    // ADD_FAILURE does not stop the loop, so all of them are listed.
    void TearDown() override {
        for (const auto &fault : board.faults) {
            ADD_FAILURE() << fault;
        }
    }

    void steps(int count) {
        for (int i = 0; i < count; ++i) {
            device.step_exchange(false);
        }
    }

    // Must stay declared before device, whose initializer calls board.open(). Members are
    // destroyed in reverse order, so the device also goes first.
    pokeys55_emulator board;
    pokeys55_device device{board.open()};
};

TEST_F(Pokeys55DeviceTest, VersionTextComesFromTheAnswerToCommandZero) {
    board.serial = 0x0A0B; // 10 x 256 + 11
    board.version = 0x34;  // major 3 + 1, minor 4
    board.build = 12;
    EXPECT_EQ(device.read_version(), "PoKeys55 #2571 v4.4.12");
    ASSERT_EQ(board.requests.size(), 1u);
    EXPECT_EQ(board.requests[0].command, 0x00);
    EXPECT_EQ(board.requests[0].counter, 1) << "the counter is raised before the first request";
}

TEST_F(Pokeys55DeviceTest, VersionTextIsEmptyWithoutAnAnswer) {
    board.silent = true;
    EXPECT_EQ(device.read_version(), "");
}

TEST_F(Pokeys55DeviceTest, CycleSendsSetUpAnalogDigitalAndAnalogOutputInTurn) {
    // Two full cycles of six calls, which bring cycle_step back to 0.
    steps(12);
    const std::vector<std::uint8_t> cycle{0xCB, 0x3A, 0x31, 0x41};
    std::vector<std::uint8_t> twice = cycle;
    twice.insert(twice.end(), cycle.begin(), cycle.end());
    EXPECT_EQ(board.commands(), twice);
    EXPECT_EQ(device.cycle_step(), 0);
    EXPECT_EQ(device.failure_count(), 0);
    EXPECT_TRUE(device.connected());
}

TEST_F(Pokeys55DeviceTest, OutputValuesGoInTheirBytes) {
    // The values lie around byte limits, to show a lost or swapped byte. Channels 0 to 5 go out as
    // PWM, hence the six enable bits 0x3F; channel 6 is the analog output.
    const int values[7] = {0, 1, 255, 256, 4095, 2048, 0xABC};
    for (int channel = 0; channel < 7; ++channel) {
        device.set_output_value(channel, values[channel]);
    }
    steps(6);
    EXPECT_EQ(board.pwm_enabled, 0x3F);
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(board.pwm_values[i], static_cast<std::uint32_t>(values[i])) << "channel " << i;
    }
    EXPECT_EQ(board.pwm_period, 4096u);
    EXPECT_EQ(board.analog_output, 0xABC);
    const auto &last = board.requests.back();
    EXPECT_EQ(last.command, 0x41);
    EXPECT_EQ(last.p1, 42);
    // The 12-bit value is sent left-aligned in two bytes: 0xABC gives its upper eight bits as
    // 0xAB, and its low four bits in the upper half of the next byte as 0xC0.
    EXPECT_EQ(last.p2, 0xAB);
    EXPECT_EQ(last.p3, 0xC0);
}

TEST_F(Pokeys55DeviceTest, AnalogInputsAndDigitalWordAreStored) {
    EXPECT_FLOAT_EQ(device.analog_input(0), -1.0f) << "before the first answer";
    board.analog_raw = {0, 4095, 2048, 1, 0x123, 0xFED, 100};
    board.digital_word = 0x89ABCDEFu;
    // The analog answer is read on the third call and the digital one on the fifth.
    steps(5);
    for (int k = 0; k < 7; ++k) {
        EXPECT_FLOAT_EQ(device.analog_input(k), static_cast<float>(board.analog_raw[k]) / 4095.0f) << "input " << k;
    }
    EXPECT_EQ(device.digital_inputs(), 0x89ABCDEFu);
    // Inputs run from 0 to 6; an index beyond them gives the same -1 as an input not yet read.
    EXPECT_FLOAT_EQ(device.analog_input(7), -1.0f);
}

TEST_F(Pokeys55DeviceTest, CounterWrapsAfter255AndEveryRequestStaysWellFormed) {
    // 600 calls are 100 cycles of four requests, so 400 requests. The first has counter 1, which
    // puts 255 at index 254 and the wrap to 0 right after it.
    steps(600);
    ASSERT_GT(board.requests.size(), 300u);
    EXPECT_EQ(board.requests[254].counter, 255);
    EXPECT_EQ(board.requests[255].counter, 0);
    EXPECT_EQ(board.requests[256].counter, 1);
    EXPECT_TRUE(device.connected());
}

TEST_F(Pokeys55DeviceTest, DigitalOutputsGoToThePinsOfTheTable) {
    // Bits 0 to 14 have a pin. The loop also tries -1, 15 and 16, which must write nothing, so 15
    // writes are expected from 18 calls.
    for (int bit = -1; bit <= 16; ++bit) {
        device.write_digital_output(bit, bit % 2 == 0);
    }
    const std::vector<std::pair<int, bool>> expected{
        {22, true}, {23, false}, {31, true},  {24, false}, {26, true},  {28, false}, {29, true}, {27, false},
        {32, true}, {25, false}, {30, true},  {33, false}, {51, true},  {52, false}, {15, true}};
    EXPECT_EQ(board.pin_writes, expected);
}

TEST_F(Pokeys55DeviceTest, AnswersToOtherRequestsAreNotAccepted) {
    // The answer arrives but its counter does not match the request. The third call therefore
    // counts a failed read and stays on step 1, storing nothing.
    board.counter_skew = 100;
    steps(3);
    EXPECT_EQ(device.cycle_step(), 1);
    EXPECT_EQ(device.failure_count(), 1);
    EXPECT_FLOAT_EQ(device.analog_input(0), -1.0f);
}

TEST_F(Pokeys55DeviceTest, TenFailedReadsMoveTheCycleOnAndCountAsNotConnected) {
    steps(2); // 0xCB, then 0x3A sent
    board.silent = true;
    for (int read = 1; read < 10; ++read) {
        EXPECT_TRUE(device.step_exchange(false)) << "read " << read << ": the flag keeps its value";
        EXPECT_EQ(device.failure_count(), read);
        EXPECT_EQ(device.cycle_step(), 1);
    }
    // The tenth failure clears the flag, gives up on this request and moves to step 2. The count
    // then restarts at 1, not 0.
    EXPECT_FALSE(device.step_exchange(false));
    EXPECT_EQ(device.cycle_step(), 2);
    EXPECT_EQ(device.failure_count(), 1);
    EXPECT_EQ(board.commands().size(), 2u) << "reads alone send nothing";
}

TEST_F(Pokeys55DeviceTest, WhilePausedTheRequestIsSentAgainAndItsAnswerReadAtOnce) {
    steps(1);
    // Paused, one call both sends 0x3A and reads its answer, so the step moves from 1 to 2 at
    // once. After a failure the next paused call sends the same request again, hence 0x31 twice
    // below.
    EXPECT_TRUE(device.step_exchange(true));
    EXPECT_EQ(device.cycle_step(), 2);
    EXPECT_EQ(board.commands(), (std::vector<std::uint8_t>{0xCB, 0x3A}));
    board.silent = true;
    EXPECT_TRUE(device.step_exchange(true)) << "one failure keeps the flag";
    EXPECT_TRUE(device.step_exchange(true));
    EXPECT_EQ(board.commands(), (std::vector<std::uint8_t>{0xCB, 0x3A, 0x31, 0x31}));
    EXPECT_EQ(device.failure_count(), 2);
}

TEST_F(Pokeys55DeviceTest, WithoutAnInterfaceNothingIsSentAndReadsFail) {
    device.reopen(nullptr);
    for (int i = 0; i < 12; ++i) {
        device.step_exchange(false);
    }
    EXPECT_TRUE(board.requests.empty());
    EXPECT_FALSE(device.connected());
}

} // namespace
