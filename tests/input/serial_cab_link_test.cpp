/*
 * Runs serial_cab_link through whole exchanges and looks at both ends: the frames the board gets
 * and the commands the simulation gets. Ordinary traffic goes over a pseudo-terminal to
 * serial_board_emulator, while refusals, short transfers and a port that never drains use the
 * in-memory fake_serial_line. Time for the link is the FakeNs counter, so an exchange happens only
 * after a test has advanced it. Tests change Global.uart before they open a link, because the link
 * looks at settings while opening.
 */
#include "cab/driver_cab.h"
#include "foundation/timer.h"
#include "input/serial_cab_link.h"
#include "physics/vehicle_physics.h"
#include "simulation/world_state.h"
#include "tests/input/input_test_support.h"
#include "tests/input/serial_fakes.h"
#include "vehicle/dynamic_object.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <initializer_list>
#include <memory>

namespace vk38::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using namespace std::chrono_literals;

// A global, because read_fake_clock() takes no arguments. One tick is a nanosecond, and SetUp puts
// it back to the same start for each test.
std::int64_t FakeNs = 0;
std::int64_t read_fake_clock() {
    return FakeNs;
}

// A frame with the given pins set.
uart_input_frame pins(std::initializer_list<unsigned> set) {
    uart_input_frame frame{};
    for (const unsigned pin : set) {
        // Pin 127 sets bit 7 of byte 15. The index is not checked, so pins must stay below 128.
        frame[pin / 8] |= static_cast<std::uint8_t>(1u << (pin % 8));
    }
    return frame;
}

// The link on a board or a fake, with a driven cab, the lever features off
// unless a test wants them, and a clock the test moves.
class SerialCabLinkTest : public InputTest {
protected:
    // A quarter second is exact in both float and double, so the cast in SetUp loses nothing and
    // half an interval is exactly 125,000,000 ns.
    static constexpr double interval_s = 0.25;

    void SetUp() override {
        InputTest::SetUp();
        FakeNs = 5'000'000'000;
        // The fake clock has to be in place before a test opens its link, since the first interval
        // counts from the opening.
        frame_timer::set_counter_source({&read_fake_clock, 1'000'000'000});
        Global.uart.enabled = true;
        Global.uart.port = board.name();
        Global.uart.baud_rate = 115200;
        Global.uart.update_interval_s = static_cast<float>(interval_s);
        Global.uart.features = {false, false, false, false};
        simulation::World.driven_cab = &cab;
    }
    void TearDown() override {
        // The cab is a member of this fixture, so the global pointer to it must not outlive the
        // test. Links are locals of the test bodies and are already gone here.
        simulation::World.driven_cab = nullptr;
        frame_timer::reset();
        InputTest::TearDown();
    }

    static void advance(double seconds) { FakeNs += static_cast<std::int64_t>(seconds * 1e9); }
    // The next exchange, once its interval has passed.
    static void exchange(serial_cab_link &link) {
        advance(interval_s);
        link.exchange_frames();
    }

    std::unique_ptr<serial_cab_link> open_on_board() {
        return std::make_unique<serial_cab_link>(&open_termios_port);
    }
    // The lambda holds its own share of the line, and the test keeps another, so the line can
    // still be inspected after the link and its port are destroyed.
    std::unique_ptr<serial_cab_link> open_on(const std::shared_ptr<fake_serial_line> &line) {
        return std::make_unique<serial_cab_link>([line](const std::string &) { return open_fake_port(line); });
    }

    // The message has to be in the error file as well as in the log. The appended newline makes
    // sure it ends its line there and isn't just the start of a longer text.
    bool error_logged(const std::string &line) const {
        return read_file("errors.txt").find(line + "\n") != std::string::npos && logged(line);
    }

    serial_board_emulator board;
    TDriverCab cab;
};

TEST_F(SerialCabLinkTest, FirstExchangeWritesOneFrameUnaskedAndASilentBoardGetsNoMore) {
    auto link = open_on_board();
    link->exchange_frames(); // the interval has not passed since opening
    EXPECT_TRUE(board.receive(50ms).empty());

    // Only this first frame goes out without being asked for. From then on an output frame answers
    // an input frame, so five more intervals with a silent board bring nothing.
    exchange(*link);
    EXPECT_EQ(board.receive().size(), 1u);
    for (int i = 0; i < 5; ++i) {
        exchange(*link);
    }
    EXPECT_TRUE(board.receive(100ms).empty());

    // An all-zero frame still counts as input and earns an answer.
    board.send({});
    exchange(*link);
    EXPECT_EQ(board.receive().size(), 1u);
}

TEST_F(SerialCabLinkTest, TheIntervalIsKeptFromTheLastExchange) {
    auto link = open_on_board();
    // The real time spent in board.receive() doesn't count toward the interval, as only advance()
    // moves the link's clock.
    advance(interval_s * 0.5);
    link->exchange_frames();
    EXPECT_TRUE(board.receive(50ms).empty());
    advance(interval_s * 0.5);
    link->exchange_frames();
    ASSERT_EQ(board.receive().size(), 1u);

    // An input frame waits until a whole interval has passed since that exchange.
    board.send(pins({0}));
    advance(interval_s * 0.9);
    link->exchange_frames();
    EXPECT_TRUE(take_posted().empty());
    EXPECT_TRUE(board.receive(50ms).empty());
    advance(interval_s * 0.1);
    link->exchange_frames();
    EXPECT_EQ(board.receive().size(), 1u);
}

TEST_F(SerialCabLinkTest, NothingIsExchangedWithoutADrivenCab) {
    auto link = open_on_board();
    simulation::World.driven_cab = nullptr;
    exchange(*link);
    EXPECT_TRUE(board.receive(50ms).empty());
    // The exchange without a cab must not use up the unasked first frame: it still goes out once a
    // cab is there.
    simulation::World.driven_cab = &cab;
    exchange(*link);
    EXPECT_EQ(board.receive().size(), 1u);
}

TEST_F(SerialCabLinkTest, PinsPostTheirCommandsByKind) {
    write_file(serial_cab_link::bindings_file_name, "0 impulse hornlowactivate\n"
                                                    "1 toggle linebreakerclose linebreakeropen\n"
                                                    "2 toggle pantographtogglefront\n"
                                                    "3 value alerteracknowledge\n"
                                                    "127 impulse sandboxactivate\n"
                                                    "128 impulse hornhighactivate\n");
    auto link = open_on_board();
    ASSERT_TRUE(link->read_bindings_file());
    // The missing release command is reported, yet the binding stays in use, as the first step
    // below shows for pin 2.
    EXPECT_TRUE(logged("Uart binding for input pin 2 didn't specify associated command(s)"
                       " (file \"vk38_input-uart.ini\", line 3)"));
    constexpr auto vehicle = command_target::vehicle;

    // Only changes post. An impulse pin sends 1 when set and 0 when cleared; a toggle pin sends
    // its first command when set and its second when cleared, or nothing if it has none, as pin 2.
    // A value pin posts on both changes. Pin 128 is bound but lies outside the frame, so it never
    // appears.
    const struct {
        uart_input_frame frame;
        std::vector<posted> expected;
    } steps[] = {
        {pins({0, 1, 2, 3, 127}),
         {{vehicle, input_command::hornlowactivate, 1},
          {vehicle, input_command::linebreakerclose, 1},
          {vehicle, input_command::pantographtogglefront, 1},
          {vehicle, input_command::alerteracknowledge, 1},
          {vehicle, input_command::sandboxactivate, 1}}},
        {pins({0, 1, 2, 3, 127}), {}},
        {pins({}),
         {{vehicle, input_command::hornlowactivate, 0},
          {vehicle, input_command::linebreakeropen, 1},
          {vehicle, input_command::alerteracknowledge, 1},
          {vehicle, input_command::sandboxactivate, 0}}},
        {pins({3}), {{vehicle, input_command::alerteracknowledge, 1}}},
    };
    // This takes the unasked first frame out of the way, so the one frame counted in each step is
    // the answer to that step's input.
    exchange(*link);
    board.receive();
    for (const auto &step : steps) {
        board.send(step.frame);
        exchange(*link);
        EXPECT_EQ(take_posted(), step.expected);
        EXPECT_EQ(board.receive().size(), 1u);
    }
}

TEST_F(SerialCabLinkTest, TheFourLeversArePostedWithEveryInputFrame) {
    Global.uart.features = {true, true, true, true};
    Global.uart.tune[0] = 1000.0f;
    Global.uart.tune[1] = 3000.0f;
    Global.uart.tune[2] = 0.0f;
    Global.uart.tune[3] = 400.0f;
    auto link = open_on_board();
    uart_input_frame frame{};
    // Bytes 6 and 7 go out as they are. The words at 8 and 10 are placed within their ranges:
    // (2000 - 1000) / (3000 - 1000) = 0.5 for the train brake and 100 / 400 = 0.25 for the
    // independent brake.
    frame[6] = 7;
    frame[7] = 2;
    frame[8] = 0xD0; // 2000
    frame[9] = 0x07;
    frame[10] = 0x64; // 100
    frame[11] = 0x00;
    constexpr auto vehicle = command_target::vehicle;
    const std::vector<posted> levers{
        {vehicle, input_command::mastercontrollerset, 1, 7.0},
        {vehicle, input_command::secondcontrollerset, 1, 2.0},
        {vehicle, input_command::trainbrakeset, 1, 0.5},
        {vehicle, input_command::independentbrakeset, 1, 0.25},
    };
    // The same frame three times posts the levers three times, unlike pins, which post only on a
    // change. Without a new frame nothing is posted, as the exchange after the loop shows.
    for (int i = 0; i < 3; ++i) {
        board.send(frame);
        exchange(*link);
        EXPECT_EQ(take_posted(), levers) << "frame " << i;
    }
    exchange(*link);
    EXPECT_TRUE(take_posted().empty());
}

TEST_F(SerialCabLinkTest, ABrakeLeverWithoutARangeIsSwitchedOff) {
    Global.uart.features = {false, false, true, true};
    // Equal ends leave a range of zero width, and placing a value in it would divide by zero. The
    // link notices this while opening, logs it once and turns off that lever alone; the
    // independent brake still posts.
    Global.uart.tune[0] = 500.0f;
    Global.uart.tune[1] = 500.0f;
    auto link = open_on_board();
    EXPECT_EQ(lines_logged_starting("uart: train brake lever input off"), 1);
    EXPECT_EQ(lines_logged_starting("uart: independent brake lever input off"), 0);
    board.send({});
    exchange(*link);
    EXPECT_THAT(take_posted(), ElementsAre(posted{command_target::vehicle, input_command::independentbrakeset, 1,
                                                  0.0}));
}

TEST_F(SerialCabLinkTest, TheZeroFrameGoesOutAtDestruction) {
    auto link = open_on_board();
    exchange(*link);
    // Takes away the frame of the exchange, so what remains after the reset can only come from the
    // destructor.
    board.receive();
    link.reset();
    EXPECT_THAT(board.receive(), ElementsAre(uart_output_frame{}));
}

TEST_F(SerialCabLinkTest, DebugLinesShowTheBytes) {
    Global.uart.debug = true;
    auto link = open_on_board();
    uart_input_frame frame{};
    for (std::size_t i = 0; i < frame.size(); ++i) {
        // Multiples of 17 have two equal hex digits, from 00 up to FF for byte 15, so a swapped or
        // missing byte is easy to see in the line.
        frame[i] = static_cast<std::uint8_t>(i * 17);
    }
    board.send(frame);
    exchange(*link);
    EXPECT_TRUE(logged("uart: rx: 00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF "));
    // The cab is untouched, with no lamps lit and all meters at zero, so the sent frame is all
    // zeros too.
    std::string zeros;
    for (std::size_t i = 0; i < uart_output_frame_size; ++i) {
        zeros += "00 ";
    }
    EXPECT_TRUE(logged("uart: tx: " + zeros));
}

TEST_F(SerialCabLinkTest, TheDefaultOpeningFindsAPseudoTerminal) {
    // No opener is given, so the link must find the board through the port name that SetUp stored
    // in Global.uart.
    serial_cab_link link;
    exchange(link);
    EXPECT_EQ(board.receive().size(), 1u);
}

TEST_F(SerialCabLinkTest, OpeningFailuresGiveTheirMessagesAndNoLink) {
    // The first two cases fail before any fake port exists and ignore the line. The other two fail
    // on a port that is already open, so there the link has to close it again.
    const struct {
        const char *message;
        std::function<serial_port_opening(const std::shared_ptr<fake_serial_line> &)> open;
    } cases[] = {
        {"uart: cannot find specified port",
         [](const auto &) { return open_serial_port((std::filesystem::current_path() / "ttyVK38").string()); }},
        {"uart: cannot open port",
         [](const auto &) { return serial_port_opening{serial_port_opening::result::cannot_open, nullptr}; }},
        {"uart: cannot set config",
         [](const auto &line) {
             line->refuse_configure = true;
             return open_fake_port(line);
         }},
        {"uart: cannot flush",
         [](const auto &line) {
             line->refuse_flush = true;
             return open_fake_port(line);
         }},
    };
    write_file("not_a_port", "");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        reset_log_state();
        auto line = std::make_shared<fake_serial_line>();
        std::unique_ptr<serial_cab_link> link;
        try {
            // The opener refers to the loop's locals, which works because the link calls it inside
            // the constructor.
            link = std::make_unique<serial_cab_link>([&](const std::string &) { return c.open(line); });
            ADD_FAILURE() << "a link exists";
        } catch (const serial_link_error &error) {
            EXPECT_STREQ(error.what(), c.message);
        }
        EXPECT_TRUE(error_logged(c.message));
        EXPECT_FALSE(line->open);
        // A link that failed to open must not send the zero frame that a working link sends when
        // it is destroyed.
        EXPECT_TRUE(line->written.empty());
    }
    EXPECT_EQ(open_serial_port("not_a_port").status, serial_port_opening::result::not_found);
}

TEST_F(SerialCabLinkTest, TheFakeIsConfiguredAndFlushed) {
    auto line = std::make_shared<fake_serial_line>();
    // Bytes that came before the link opened could be half a frame and would shift all later ones,
    // so opening has to flush them.
    line->incoming.assign(5, 0xAA);
    auto link = open_on(line);
    EXPECT_EQ(line->baud_rate, 115200);
    EXPECT_EQ(line->flushes, 1);
    EXPECT_TRUE(line->incoming.empty());
    link.reset();
    EXPECT_FALSE(line->open);
}

TEST_F(SerialCabLinkTest, UnsentOutputHoldsTheNextFrameBack) {
    auto line = std::make_shared<fake_serial_line>();
    auto link = open_on(line);
    exchange(*link);
    ASSERT_EQ(line->written.size(), uart_output_frame_size);
    // From here output_waiting() reports all bytes written so far, which to the link looks like a
    // frame still on its way.
    line->never_drain = true;
    line->incoming.assign(uart_input_frame_size, 0);
    exchange(*link);
    EXPECT_EQ(line->written.size(), uart_output_frame_size);
    line->never_drain = false;
    line->incoming.assign(uart_input_frame_size, 0);
    exchange(*link);
    // Three exchanges but two frames: the one held back is not made up for later.
    EXPECT_EQ(line->written.size(), 2 * uart_output_frame_size);
}

TEST_F(SerialCabLinkTest, APortThatNeverDrainsDoesNotHoldDestructionUp) {
    auto line = std::make_shared<fake_serial_line>();
    auto link = open_on(line);
    line->never_drain = true;
    // Real time is measured, since FakeNs stands still here. The link writes its zero frame, waits
    // at most close_wait for it to drain and closes anyway; the extra second allows for a slow
    // machine.
    const auto start = std::chrono::steady_clock::now();
    link.reset();
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, serial_cab_link::close_wait + 1s);
    EXPECT_EQ(line->written.size(), uart_output_frame_size);
    EXPECT_FALSE(line->open);
}

TEST_F(SerialCabLinkTest, ReadAndWriteFailuresAreReported) {
    // A read that brings 15 of the 16 waiting bytes counts as failed, just like one that returns
    // -1. The write case needs no input, because the first frame goes out unasked.
    const struct {
        const char *message;
        void (*spoil)(fake_serial_line &line);
    } cases[] = {
        {"uart: failed to read from port",
         [](fake_serial_line &line) {
             line.incoming.assign(uart_input_frame_size, 0);
             line.fail_read = true;
         }},
        {"uart: failed to read from port",
         [](fake_serial_line &line) {
             line.incoming.assign(uart_input_frame_size, 0);
             line.read_limit = 15;
         }},
        {"uart: failed to write to port", [](fake_serial_line &line) { line.write_limit = 30; }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        reset_log_state();
        auto line = std::make_shared<fake_serial_line>();
        auto link = open_on(line);
        // Spoiling comes after opening, as the flush done there would empty incoming again.
        c.spoil(*line);
        EXPECT_THROW(exchange(*link), serial_link_error);
        EXPECT_TRUE(error_logged(c.message));
        link.reset(); // destruction after a failure still ends
    }
}

TEST_F(SerialCabLinkTest, TheBoardSeesTheCabsLampsAndMeters) {
    // With full scale and maximum equal, amperes reach the frame unchanged, so 500 A is 500, or
    // 0x01F4.
    Global.uart.tune[12] = 10000.0f;
    Global.uart.tune[13] = 10000.0f;
    TDynamicObject vehicle;
    vehicle.Physics = std::make_unique<TVehiclePhysics>(0.0, "ve30", "ve30-424", 1);
    cab.BindVehicle(&vehicle);
    TVehiclePhysics &physics = *vehicle.Physics;
    physics.BrakeCylinderPressure = 2.0; // bar
    physics.PipePressure = 5.0;
    physics.MainReservoirPressure = 8.0;
    physics.SecurityState = 16;
    for (const cab_button lamp :
         {cab_button::security_cabsignal, cab_button::security_aware, cab_button::radiostop, cab_button::resistors,
          cab_button::mainbreaker, cab_button::motor_ovld, cab_button::contactors, cab_button::slippery,
          cab_button::conv_ovld, cab_button::converteroff, cab_button::comp_ovld, cab_button::vent_ovld,
          cab_button::highcurrent, cab_button::trainheating, cab_button::brake_cylinder_lamp,
          cab_button::motor_current_lamp, cab_button::hvoltageb}) {
        cab.button(lamp).state = true;
    }
    cab.tachoSpeed = 87.6f;
    cab.highVoltage = 3000.0f;
    // The first of the four currents is not part of the frame; 9999 would show up in the bytes if
    // the places were shifted by one.
    cab.motorCurrent = {9999.0f, 500.0f, -1.0f, 250.0f};

    auto link = open_on_board();
    exchange(*link);
    // Lamp bits add up within a byte: 0x06 is high current 0x04 plus ventilator overload 0x02.
    // Pressures pass from bar to MPa first, so 2.0 bar is sent as 0.2 MPa and cut from 131.07 to
    // 131.
    const uart_output_frame expected{
        87,   0,    0x06, 0x01, 0xC7, 0x75, 0xB8, // speed, lamps
        0x83, 0x00,                               // brake cylinder 0.2 MPa: 131
        0x47, 0x01,                               // brake pipe 0.5 MPa: 327
        0x0C, 0x02,                               // main reservoir 0.8 MPa: 524
        0xAE, 0x07,                               // 3000 V: 1966
        0xF4, 0x01,                               // 500 A
        0xFF, 0xFF,                               // -1 A
        0xFA, 0x00,                               // 250 A
    };
    EXPECT_THAT(board.receive(), ElementsAre(expected));

    // Paused, the moving vehicle shows no speed.
    Global.pause_flags = 1;
    board.send({});
    exchange(*link);
    // Only the speed byte may differ; lamps and meters keep going out during a pause.
    uart_output_frame paused = expected;
    paused[0] = 0;
    EXPECT_THAT(board.receive(), ElementsAre(paused));
    // The vehicle is a local and dies before the cab, so the cab has to let go of it first.
    cab.BindVehicle(nullptr);
}

} // namespace
} // namespace vk38::test
