/*
 * Tests the device that turns a mask of output bits into keyboard lights, parallel port bytes or
 * PoKeys55 board pins, depending on its mode. Fake hardware stands behind the device's back-ends
 * and records lights, port writes and board requests. A typical test sets a mode, connects,
 * changes bits or output values, calls update to move the exchange with the board along, and
 * compares the records. Settings tests use the global device instead, which a hook feeds from the
 * configuration. The last test runs the Linux back-ends on empty folders.
 */
#include "input/cab_feedback_device.h"

#include "foundation/config.h"
#include "foundation/log.h"
#include "foundation/parser.h"
#include "tests/foundation/settings_fixture.h"
#include "tests/input/feedback_fakes.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

using vk38::test::fake_feedback_hardware;

std::size_t count_lines(const std::string &text) {
    const auto lines = recent_log_lines();
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), text));
}

bool logged(const std::string &text) {
    return count_lines(text) > 0;
}

bool logged_part(const std::string &text) {
    const auto lines = recent_log_lines();
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string &line) { return line.find(text) != std::string::npos; });
}

// Two devices are in play: the global one receives settings through the hook, and the member
// drives the fake hardware. The global one is replaced by a fresh one before and after each test,
// so no mode or port carries over.
class CabFeedbackDeviceTest : public vk38::test::SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        FeedbackDevice = cab_feedback_device{};
        install_feedback_mode_hook();
        device.set_backends(hardware.backends());
    }
    void TearDown() override {
        // Faults noted by the fake board fail the test here, even when its own checks passed.
        for (const auto &fault : hardware.board.faults) {
            ADD_FAILURE() << fault;
        }
        FeedbackDevice = cab_feedback_device{};
        SettingsTest::TearDown();
    }

    // The mode must be set first, because connect opens the hardware that the stored mode asks
    // for.
    void connect(int mode, int port = 0) {
        device.set_mode(mode, port);
        device.connect();
    }

    // Declared before the device, so it is destroyed after it; the device holds back-ends made
    // from it.
    fake_feedback_hardware hardware;
    cab_feedback_device device;
};

// --- the mode store the settings reach

TEST_F(CabFeedbackDeviceTest, SetModeStoresModeAndPort) {
    FeedbackDevice.set_mode(4, 888);
    EXPECT_EQ(FeedbackDevice.mode(), 4);
    EXPECT_EQ(FeedbackDevice.port(), 888);
}

TEST_F(CabFeedbackDeviceTest, SettingsFileHandsItsModeAndPortToTheDevice) {
    write_file("vk38.ini", "feedbackmode 3\nfeedbackport 888\nendconfig\n");
    Global.load_config_file("vk38.ini");
    EXPECT_EQ(FeedbackDevice.mode(), 3);
    EXPECT_EQ(FeedbackDevice.port(), 888);
}

TEST_F(CabFeedbackDeviceTest, MissingSettingsFileStillHandsTheDefaults) {
    Global.load_config_file("vk38.ini");
    EXPECT_EQ(FeedbackDevice.mode(), 1);
    EXPECT_EQ(FeedbackDevice.port(), 0);
}

TEST_F(CabFeedbackDeviceTest, ScenarioBlockCannotRetargetTheDevice) {
    write_file("vk38.ini", "feedbackmode 3 feedbackport 888 endconfig");
    Global.load_config_file("vk38.ini");
    // The same keys arrive as scenario text. With the scenario origin they do not reach the
    // device, so the values from the file remain.
    cParser scenario("feedbackmode 5 feedbackport 1 endconfig", cParser::buffer_TEXT);
    Global.read_settings(scenario, settings_origin::scenario);
    EXPECT_EQ(FeedbackDevice.mode(), 3);
    EXPECT_EQ(FeedbackDevice.port(), 888);
}

// --- the output mask

TEST_F(CabFeedbackDeviceTest, ModesOutsideOneToFourOpenNothingAndOnlyKeepTheMask) {
    for (const int mode : {0, 5, -1}) {
        SCOPED_TRACE(mode);
        hardware = {};
        device = cab_feedback_device{};
        // A fresh device and fresh fakes know nothing of each other, so the link made in SetUp has
        // to be made again.
        device.set_backends(hardware.backends());
        connect(mode, 888);
        device.BitsSet(0x7);
        device.clear_bits(0x1);
        EXPECT_EQ(device.output_mask(), 0x6u);
        EXPECT_TRUE(hardware.leds->changes.empty());
        EXPECT_TRUE(hardware.lpt_ports_opened.empty());
        EXPECT_EQ(hardware.board_opens, 0);
    }
}

// Setting bits that are all set already writes and logs nothing, in every mode.
TEST_F(CabFeedbackDeviceTest, SettingBitsThatAreSetAlreadyWritesAndLogsNothing) {
    for (const int mode : {1, 2, 3, 4}) {
        SCOPED_TRACE(mode);
        hardware = {};
        device = cab_feedback_device{};
        device.set_backends(hardware.backends());
        connect(mode);
        device.BitsSet(0x5);
        const auto led_changes = hardware.leds->changes.size();
        const auto lpt_writes = hardware.lpt_writes->size();
        const auto requests = hardware.board.requests.size();
        reset_log_state();
        device.BitsSet(0x5);
        device.BitsSet(0x1);
        device.clear_bits(0x8);
        EXPECT_EQ(hardware.leds->changes.size(), led_changes);
        EXPECT_EQ(hardware.lpt_writes->size(), lpt_writes);
        EXPECT_EQ(hardware.board.requests.size(), requests);
        EXPECT_TRUE(recent_log_lines().empty());
        EXPECT_EQ(device.output_mask(), 0x5u);
    }
}

// Steps of one case build on each other: the mask carries over, and the two lights are the state
// expected after the step.
struct led_step {
    bool set; // else clear
    std::uint32_t bits;
    bool caps_lock;
    bool scroll_lock;
};

struct led_case {
    int mode;
    std::vector<led_step> steps;
};

TEST_F(CabFeedbackDeviceTest, LockKeysFollowTheirBits) {
    const std::vector<led_case> cases{
        // Mode 1: Caps Lock for bit 0 or 1, Scroll Lock for bit 2.
        {1,
         {{true, 0x1, true, false},
          {true, 0x2, true, false},
          {false, 0x1, true, false}, // bit 1 still set
          {false, 0x2, false, false},
          {true, 0x4, false, true},
          {true, 0x8, false, true},
          {false, 0x4, false, false}}},
        // Mode 2: Caps Lock for bit 1, Scroll Lock for bit 0; bit 2 shows nothing.
        {2,
         {{true, 0x1, false, true},
          {true, 0x2, true, true},
          {true, 0x4, true, true},
          {false, 0x1, true, false},
          {false, 0x6, false, false}}},
    };
    for (const auto &c : cases) {
        hardware = {};
        device = cab_feedback_device{};
        device.set_backends(hardware.backends());
        connect(c.mode);
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const auto &s = c.steps[i];
            SCOPED_TRACE("mode " + std::to_string(c.mode) + " step " + std::to_string(i));
            s.set ? device.BitsSet(s.bits) : device.clear_bits(s.bits);
            EXPECT_EQ(hardware.leds->caps_lock, s.caps_lock);
            EXPECT_EQ(hardware.leds->scroll_lock, s.scroll_lock);
        }
    }
}

TEST_F(CabFeedbackDeviceTest, LockKeyIsOnlyWrittenWhenItDiffersFromTheWantedState) {
    // Caps Lock is on before connecting, so bit 0 finds the light as wanted and writes nothing.
    // Bit 2 then turns Scroll Lock on and off, which makes two writes.
    hardware.leds->caps_lock = true;
    connect(1);
    device.BitsSet(0x1);
    EXPECT_TRUE(hardware.leds->changes.empty());
    device.BitsSet(0x4);
    device.clear_bits(0x4);
    EXPECT_EQ(hardware.leds->changes.size(), 2u);
    // In mode 1 the port value doubles as the count of Scroll Lock writes.
    EXPECT_EQ(device.port(), 2) << "Scroll Lock writes are counted";
}

TEST_F(CabFeedbackDeviceTest, ReleaseTurnsTheBitsOffAndPutsTheLedsBackAsConnectFoundThem) {
    for (const int mode : {1, 2}) {
        SCOPED_TRACE(mode);
        hardware = {};
        hardware.leds->scroll_lock = true;
        device = cab_feedback_device{};
        device.set_backends(hardware.backends());
        connect(mode);
        device.BitsSet(0x7);
        // Clears the bit behind Scroll Lock, bit 2 in mode 1 and bit 0 in mode 2. Both lights are
        // now the opposite of what connect found, so release has to change both.
        device.clear_bits(mode == 1 ? 0x4 : 0x1);
        EXPECT_TRUE(hardware.leds->caps_lock);
        EXPECT_FALSE(hardware.leds->scroll_lock);
        device.release();
        EXPECT_EQ(device.output_mask(), 0u);
        EXPECT_FALSE(hardware.leds->caps_lock);
        EXPECT_TRUE(hardware.leds->scroll_lock);
        EXPECT_FALSE(device.has_keyboard_leds());
    }
}

TEST_F(CabFeedbackDeviceTest, ConnectStartsTheScrollLockCountAgain) {
    connect(1, 55);
    EXPECT_EQ(device.port(), 0);
}

TEST_F(CabFeedbackDeviceTest, WithoutLedsTheBitsOnlyChangeTheMask) {
    hardware.leds_present = false;
    connect(1);
    device.BitsSet(0x5);
    EXPECT_EQ(device.output_mask(), 0x5u);
    EXPECT_TRUE(hardware.leds->changes.empty());
    device.release();
    EXPECT_EQ(device.output_mask(), 0u);
}

// --- parallel port

TEST_F(CabFeedbackDeviceTest, ParallelPortGetsTheWholeMaskAtConnectAndAtEveryChange) {
    device.set_mode(3, 888);
    // Bits set before connecting are kept in the mask, and connect writes them: 0x101 goes out as
    // 0x01.
    device.BitsSet(0x101);
    device.connect();
    EXPECT_EQ(hardware.lpt_ports_opened, std::vector<int>{888});
    EXPECT_TRUE(logged("lpt: trying to connect lpt, port 888..."));
    EXPECT_TRUE(logged("Feedback Mode 3: parallel port OK"));
    device.BitsSet(0x82);
    device.clear_bits(0x1);
    // Bit 16 lies outside the register, yet the mask changes, so the byte 0x82 is written a second
    // time.
    device.BitsSet(0x10000);
    device.release();
    // The data register takes the low eight bits.
    EXPECT_EQ(*hardware.lpt_writes, (std::vector<std::uint8_t>{0x01, 0x83, 0x82, 0x82, 0x00}));
    EXPECT_FALSE(device.has_lpt_port());
}

TEST_F(CabFeedbackDeviceTest, WithoutAParallelPortTheBitsOnlyChangeTheMask) {
    hardware.lpt_present = false;
    connect(3, 888);
    EXPECT_FALSE(logged("Feedback Mode 3: parallel port OK"));
    device.BitsSet(0x3);
    EXPECT_EQ(device.output_mask(), 0x3u);
    EXPECT_TRUE(hardware.lpt_writes->empty());
}

// --- PoKeys55 board

TEST_F(CabFeedbackDeviceTest, ConnectLogsTheBoardsVersionAndWritesEveryDigitalOutput) {
    hardware.board.serial = 300;
    hardware.board.version = 0x10;
    hardware.board.build = 3;
    device.set_mode(4, 0);
    // Set before connecting, so the first write already switches pin 22 on. All 15 outputs are
    // written, off ones too, which brings the board in line with the mask.
    device.BitsSet(0x1);
    device.connect();
    EXPECT_TRUE(logged("Found PoKeys55 #300 v2.0.3"));
    ASSERT_EQ(hardware.board.pin_writes.size(), 15u);
    EXPECT_EQ(hardware.board.pin_writes[0], (std::pair<int, bool>{22, true}));
    EXPECT_EQ(hardware.board.pin_writes[1], (std::pair<int, bool>{23, false}));
}

TEST_F(CabFeedbackDeviceTest, SetBitsGoToTheirPinsAndBitsAbove14GoNowhere) {
    connect(4);
    hardware.board.pin_writes.clear();
    reset_log_state();
    // 0xFFFF8008 is 4294934536 in decimal, the number logged below. Of its bits only bit 3 has a
    // pin, 24.
    device.BitsSet(0xFFFF8000u | 0x8u);
    EXPECT_EQ(hardware.board.pin_writes, (std::vector<std::pair<int, bool>>{{24, true}}));
    EXPECT_TRUE(logged("PoKeys::BitsSet: mask: 4294934536 iBits: 4294934536"));
    device.clear_bits(0x4008u);
    EXPECT_EQ(hardware.board.pin_writes.back(), (std::pair<int, bool>{24, false}));
    EXPECT_EQ(hardware.board.pin_writes.size(), 2u) << "bit 14 was not set";
    // Pins are written from the lowest bit up: bit 0 is pin 22, and then bit 14 is pin 15.
    device.BitsSet(0x4001u);
    EXPECT_EQ(hardware.board.pin_writes,
              (std::vector<std::pair<int, bool>>{{24, true}, {24, false}, {22, true}, {15, true}}));
}

TEST_F(CabFeedbackDeviceTest, MissingBoardIsLoggedAndLeavesTheInputsAtMinusOne) {
    hardware.board_present = false;
    connect(4);
    EXPECT_TRUE(logged("PoKeys not found!"));
    EXPECT_EQ(device.pokeys(), nullptr);
    EXPECT_EQ(device.analog_input(0), -1.0);
    device.BitsSet(0x1);
    device.set_output_value(0, 1.0);
    device.update();
    EXPECT_EQ(Global.pause_flags, 0u);
    // The one open comes from connect: the update above neither searches for the board again nor
    // pauses the simulation.
    EXPECT_EQ(hardware.board_opens, 1);
}

TEST_F(CabFeedbackDeviceTest, AnalogInputsAreCalibrated) {
    // The six numbers of a row are the coefficients of x to the powers 0 to 5, with x running from
    // 0 to 1 for raw values 0 to 4095. Inputs 0 and 1 get a further fixed step after the
    // polynomial.
    Global.calibrate_in[0] = {0, 1, 0, 0, 0, 0};
    Global.calibrate_in[1] = {1, 2, 0, 0, 0, 0};
    Global.calibrate_in[2] = {0.5, 0, 1, 0, 0, 0};
    Global.calibrate_in[5] = {1, 1, 1, 1, 1, 1};
    EXPECT_EQ(device.analog_input(0), -1.0) << "no board yet";
    hardware.board.analog_raw = {0, 4095, 4095, 0, 0, 4095, 4095};
    connect(4);
    // The first updates set up PWM and ask for the analog inputs; readings arrive in later ones.
    for (int i = 0; i < 5; ++i) {
        device.update();
    }
    EXPECT_DOUBLE_EQ(device.analog_input(0), 0.25) << "(0 + 2) x 0.125";
    EXPECT_DOUBLE_EQ(device.analog_input(1), 0.3) << "(1 + 2 x 1) / 10";
    EXPECT_DOUBLE_EQ(device.analog_input(2), 1.5);
    EXPECT_DOUBLE_EQ(device.analog_input(3), 0.0);
    EXPECT_DOUBLE_EQ(device.analog_input(5), 6.0);
    EXPECT_EQ(device.analog_input(6), -1.0) << "no calibration row";
    EXPECT_EQ(device.analog_input(-1), -1.0);
    device.set_mode(3, 0);
    EXPECT_EQ(device.analog_input(0), -1.0) << "only mode 4 reads inputs";
}

TEST_F(CabFeedbackDeviceTest, HugeInputCoefficientsStayFinite) {
    // At full scale the sum is 2e300, which fits a double but would become infinite as a float.
    Global.calibrate_in[2] = {0, 1e300, 0, 0, 0, 1e300};
    hardware.board.analog_raw[2] = 4095;
    connect(4);
    for (int i = 0; i < 5; ++i) {
        device.update();
    }
    EXPECT_TRUE(std::isfinite(device.analog_input(2)));
}

struct output_case {
    const char *name;
    double maximum;
    calibration_row polynomial;
    double value;
    int expected;
};

TEST_F(CabFeedbackDeviceTest, OutputValuesAreClampedScaledAndCalibrated) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const calibration_row identity{0, 1, 0, 0, 0, 0};
    // With a positive maximum the steps are: clamp to 0..maximum, divide by it, apply the
    // polynomial, multiply by 4095, round and limit to 0..4095. So 30 with maximum 10 and factor
    // 0.5 becomes 10, 1, 0.5 and 2048; clamping after the polynomial would give 4095. The value
    // 4136/4095 ends at 4095, where wrapping to twelve bits would leave 40.
    const std::vector<output_case> cases{
        {"half the maximum", 10.0, identity, 5.0, 2048},
        {"above the maximum", 10.0, identity, 25.0, 4095},
        {"below zero", 10.0, identity, -3.0, 0},
        {"above the maximum before the polynomial", 10.0, {0, 0.5, 0, 0, 0, 0}, 30.0, 2048},
        {"maximum 0 skips clamp and division", 0.0, identity, 0.25, 1024},
        {"negative maximum skips clamp and division", -4.0, identity, 0.5, 2048},
        {"twelve bits are clamped, not wrapped", 0.0, identity, 4136.0 / 4095.0, 4095},
        {"negative results give 0", 0.0, identity, -1.0, 0},
        {"square", 0.0, {0, 0, 1, 0, 0, 0}, 0.5, 1024},
        {"fifth power", 0.0, {0, 0, 0, 0, 0, 1}, 0.5, 128},
        {"constant", 0.0, {0.5, 0, 0, 0, 0, 0}, 123.0, 2048},
        {"NaN gives 0", 0.0, identity, nan, 0},
        {"overflow gives the top", 0.0, {1e308, 1e308, 0, 0, 0, 0}, 10.0, 4095},
    };
    connect(4);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Global.calibrate_out_max_values[3] = c.maximum;
        Global.calibrate_out[3] = c.polynomial;
        device.set_output_value(3, c.value);
        EXPECT_EQ(device.pokeys()->output_value(3), c.expected);
    }
}

TEST_F(CabFeedbackDeviceTest, RowsReachTheirChannelsThroughThePwmTable) {
    // Reversed table: row r goes to channel 6 - r, so a mix-up of row and channel shows up.
    Global.pwm_channels = {6, 5, 4, 3, 2, 1, 0};
    connect(4);
    for (int row = 0; row < 7; ++row) {
        device.set_output_value(row, 0.1 * (row + 1));
    }
    for (int row = 0; row < 7; ++row) {
        EXPECT_EQ(device.pokeys()->output_value(6 - row), static_cast<int>(0.1 * (row + 1) * 4095 + 0.5)) << row;
    }
    // Setting a value stores it; the updates carry it to the board. Row 1 holds 0.2, which is 819
    // of 4095.
    for (int i = 0; i < 6; ++i) {
        device.update();
    }
    EXPECT_EQ(hardware.board.pwm_values[5], static_cast<std::uint32_t>(0.2 * 4095 + 0.5)) << "row 1 on channel 5";
    EXPECT_EQ(hardware.board.analog_output, static_cast<int>(0.1 * 4095 + 0.5)) << "row 0 on the analog output";
}

TEST_F(CabFeedbackDeviceTest, RowsOrChannelsOutsideTheTableWriteNothingAndAreLoggedOnce) {
    Global.pwm_channels[2] = 9;
    connect(4);
    // Three rounds show that each complaint is logged once. Rows 7 and -1 share one line, taken by
    // the first of them.
    for (int i = 0; i < 3; ++i) {
        device.set_output_value(2, 0.5);
        device.set_output_value(7, 0.5);
        device.set_output_value(-1, 0.5);
    }
    EXPECT_EQ(count_lines("PoKeys: output row 2 has pwm channel 9, outside 0..6, not written"), 1u);
    EXPECT_EQ(count_lines("PoKeys: output row 7 outside 0..6, not written"), 1u);
    EXPECT_FALSE(logged_part("output row -1")) << "one line for every row outside the table";
    for (int channel = 0; channel < 7; ++channel) {
        EXPECT_EQ(device.pokeys()->output_value(channel), 0);
    }
}

TEST_F(CabFeedbackDeviceTest, TheDebugChannelLogsEachStep) {
    // The number selects a channel, not a row, and the maximum and polynomial are looked up by
    // channel as well: row 1 uses entry 4 here. Its 12.0 is cut to 8.0, gives the fraction 1 and
    // then 1.1, logged before the limit to 4095.
    Global.calibrate_out_debug_info = 4;
    Global.pwm_channels[1] = 4;
    Global.calibrate_out_max_values[4] = 8.0;
    Global.calibrate_out[4] = {0.1, 1, 0, 0, 0, 0};
    connect(4);
    reset_log_state();
    device.set_output_value(4, 1.0); // row 4 reaches channel 4 too
    device.set_output_value(1, 12.0);
    const auto lines = recent_log_lines();
    const std::vector<std::string> expected{
        "CalibrateOutDebugInfo: oryginal=1.000000", " cutted=1.000000",  " fraction=0.125000",
        " calibrated=0.225000",                     "CalibrateOutDebugInfo: oryginal=12.000000",
        " cutted=8.000000",                         " fraction=1.000000", " calibrated=1.100000"};
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.end()), expected);
    device.set_output_value(0, 1.0);
    EXPECT_EQ(recent_log_lines().size(), expected.size()) << "other channels log nothing";
}

TEST_F(CabFeedbackDeviceTest, WithoutClampingTheDebugChannelLogsOnlyValueAndResult) {
    Global.calibrate_out_debug_info = 0;
    connect(4);
    reset_log_state();
    // No maximum applies to this channel, so the clamping and division steps are skipped along
    // with their lines.
    device.set_output_value(0, 0.5);
    const auto lines = recent_log_lines();
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.end()),
              (std::vector<std::string>{"CalibrateOutDebugInfo: oryginal=0.500000", " calibrated=0.500000"}));
}

TEST_F(CabFeedbackDeviceTest, OutputsAreOnlySetInModeFourWithABoard) {
    connect(4);
    device.set_mode(3, 0);
    device.set_output_value(0, 1.0);
    // The board is still open after the change of mode, so its stored value can be read; it is
    // untouched.
    EXPECT_EQ(device.pokeys()->output_value(0), 0);
}

// --- losing and finding the board

TEST_F(CabFeedbackDeviceTest, TenSilentReadsPauseTheSimulationAndAnswersEndThePause) {
    // Flag 2 stands for a pause made elsewhere; the device adds and removes flag 8 alone.
    Global.pause_flags = 2;
    connect(4);
    device.update(); // PWM set-up
    device.update(); // analog inputs asked for
    hardware.board.silent = true;
    // Nine silent reads are tolerated; the tenth pauses and reopens the board. While it stays
    // silent the pause holds, and the first answer lifts it.
    for (int read = 1; read < 10; ++read) {
        device.update();
        EXPECT_EQ(Global.pause_flags, 2u) << "read " << read;
    }
    device.update();
    EXPECT_EQ(Global.pause_flags, 2u | 8u) << "the tenth silent read";
    EXPECT_EQ(hardware.board_opens, 2) << "the board is looked for again";
    device.update();
    EXPECT_EQ(Global.pause_flags, 2u | 8u);
    hardware.board.silent = false;
    hardware.board.digital_word = 0x55;
    device.update();
    EXPECT_EQ(Global.pause_flags, 2u) << "the user's pause stays";
    EXPECT_EQ(device.pokeys()->digital_inputs(), 0x55u);
    EXPECT_FALSE(logged("PoKeys not found!"));
}

TEST_F(CabFeedbackDeviceTest, LostBoardIsReportedOncePerLossAndFoundAgain) {
    connect(4);
    device.update();
    device.update();
    hardware.board.unplugged = true;
    // With this also off, the reopening fails as well, unlike in the test before.
    hardware.board_present = false;
    for (int i = 0; i < 40; ++i) {
        device.update();
    }
    EXPECT_EQ(Global.pause_flags, 8u);
    EXPECT_EQ(count_lines("PoKeys not found!"), 1u);
    hardware.board.unplugged = false;
    hardware.board_present = true;
    // Finding the board may take several updates, so up to three are allowed; the loop stops when
    // the pause ends.
    for (int i = 0; i < 3 && Global.pause_flags != 0; ++i) {
        device.update();
    }
    EXPECT_EQ(Global.pause_flags, 0u);
    // Lost a second time: a second line.
    hardware.board.unplugged = true;
    hardware.board_present = false;
    for (int i = 0; i < 40; ++i) {
        device.update();
    }
    EXPECT_EQ(count_lines("PoKeys not found!"), 2u);
}

TEST_F(CabFeedbackDeviceTest, UpdateDoesNothingOutsideModeFour) {
    connect(4);
    device.set_mode(1, 0);
    hardware.board.requests.clear();
    device.update();
    EXPECT_TRUE(hardware.board.requests.empty());
}

TEST_F(CabFeedbackDeviceTest, ReleaseTurnsEveryPinOffAndClosesTheBoard) {
    connect(4);
    device.BitsSet(0x3);
    hardware.board.pin_writes.clear();
    device.release();
    // Two writes, not 15: release touches the pins whose bits were set.
    EXPECT_EQ(hardware.board.pin_writes, (std::vector<std::pair<int, bool>>{{22, false}, {23, false}}));
    EXPECT_EQ(device.pokeys(), nullptr);
    EXPECT_EQ(device.analog_input(0), -1.0);
}

// --- the Linux back-ends on trees without devices

// A display number no X server answers on.
std::string display_without_server() {
    for (int number = 4000;; ++number) {
        const std::string name = std::to_string(number);
        // An X server leaves a socket and a lock file under these names, so a number without
        // either is taken as free. The search has no upper end and returns the first such number.
        if (!std::filesystem::exists("/tmp/.X11-unix/X" + name) && !std::filesystem::exists("/tmp/.X" + name + "-lock")) {
            return ":" + name;
        }
    }
}

TEST_F(CabFeedbackDeviceTest, EmptyDeviceTreesGiveTheNoDeviceLines) {
    // The folders exist but are empty, so the device search ends without a hit whatever hardware
    // the machine has.
    device_roots roots{dir / "sys", dir / "dev", dir / "proc"};
    for (const auto &folder : {roots.sys, roots.dev, roots.proc}) {
        std::filesystem::create_directories(folder);
    }
    const std::string display = display_without_server();
    device.set_backends(linux_feedback_backends(roots, display));
    connect(1);
    EXPECT_TRUE(logged("keyboard leds: no X display with the keyboard extension at \"" + display +
                       "\", feedback lights off"));
    EXPECT_FALSE(device.has_keyboard_leds());
    connect(3, 888);
    EXPECT_TRUE(logged("lpt: no parallel port device for port 888"));
    EXPECT_FALSE(device.has_lpt_port());
    connect(4);
    EXPECT_TRUE(logged("PoKeys not found!"));
    EXPECT_EQ(device.pokeys(), nullptr);
    device.BitsSet(0x3);
    EXPECT_EQ(device.output_mask(), 0x3u);
}

} // namespace
