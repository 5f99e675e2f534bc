/*
 * Writes small binding files and checks what read_bindings_file() makes of them: its return value,
 * the list from bindings() and the lines it logs. The link is built on an in-memory port, so no
 * serial device takes part and no frames are exchanged. The file is written after the link exists,
 * so each test calls read_bindings_file() itself before looking at the list.
 */
#include "input/serial_cab_link.h"
#include "tests/input/input_test_support.h"
#include "tests/input/serial_fakes.h"

#include <gtest/gtest.h>

#include <memory>

namespace vk38::test {
namespace {

using kind = serial_cab_link::binding_kind;

class SerialBindingsFileTest : public InputTest {
protected:
    // The link calls its opener while it is being constructed, and the lambda reads the line
    // member at that moment, so line has to be filled first.
    void SetUp() override {
        InputTest::SetUp();
        line = std::make_shared<fake_serial_line>();
        link = std::make_unique<serial_cab_link>([this](const std::string &) { return open_fake_port(line); });
    }
    // The link goes before the base fixture is taken down, because its destructor still writes to
    // the port.
    void TearDown() override {
        link.reset();
        InputTest::TearDown();
    }

    std::shared_ptr<fake_serial_line> line;
    std::unique_ptr<serial_cab_link> link;
};

TEST_F(SerialBindingsFileTest, AMissingFileLeavesNoBindings) {
    // One good binding is loaded first, so the empty list further down shows that a failed read
    // clears the old bindings and doesn't just leave an untouched list.
    write_file(serial_cab_link::bindings_file_name, "4 value sandboxactivate\n");
    ASSERT_TRUE(link->read_bindings_file());
    ASSERT_EQ(link->bindings().size(), 1u);
    std::filesystem::remove(serial_cab_link::bindings_file_name);
    reset_log_state();
    EXPECT_FALSE(link->read_bindings_file());
    EXPECT_TRUE(link->bindings().empty());
    EXPECT_TRUE(recent_log_lines().empty());
}

TEST_F(SerialBindingsFileTest, LinesBecomeBindingsOrMessages) {
    write_file(serial_cab_link::bindings_file_name,
               "// desk of the gk27 trial cab\n"
               "0 Toggle LineBreakerClose linebreakeropen\n"
               "1 impulse hornlowactivate /* the horn */\n"
               "\n"
               "2\n"
               "3 value\n"
               "4 toggle pantographtogglefront\n"
               "5 flip sandboxactivate\n"
               "6 toggle nosuchcommand linebreakeropen\n"
               "x7 impulse hornhighactivate\n"
               "-1 impulse hornhighactivate\n"
               "99999999999 impulse hornhighactivate\n"
               "300 value alerteracknowledge\n"
               "8 impulse hornhighactivate;sandboxactivate\n");
    // Bad lines don't make the read fail; true here means only that the file could be read.
    ASSERT_TRUE(link->read_bindings_file());
    const auto none = input_command::none;
    // The order is that of the file, hence 300 before 8. An unknown command becomes none while the
    // rest of its line is kept (pin 6), but an unknown control type drops the line (pin 5).
    const std::vector<serial_cab_link::binding> expected{
        {input_command::linebreakerclose, input_command::linebreakeropen, kind::toggle, 0},
        {input_command::hornlowactivate, none, kind::impulse, 1},
        {none, none, kind::value, 3},
        {input_command::pantographtogglefront, none, kind::toggle, 4},
        {none, input_command::linebreakeropen, kind::toggle, 6},
        {input_command::alerteracknowledge, none, kind::value, 300},
        {input_command::hornhighactivate, none, kind::impulse, 8},
    };
    EXPECT_EQ(link->bindings(), expected);

    const std::string file = " (file \"vk38_input-uart.ini\", line ";
    for (const std::string &message : {
             "Uart binding for input pin 3 didn't specify associated command(s)" + file + "6)",
             "Uart binding for input pin 4 didn't specify associated command(s)" + file + "7)",
             "Uart binding for input pin 5 specified unknown control type, \"flip\"" + file + "8)",
             "Uart binding for input pin 6 specified unknown command, \"nosuchcommand\"" + file + "9)",
             "Uart binding for input pin \"x7\" is not a whole number, skipped" + file + "10)",
             "Uart binding for input pin \"-1\" is not a whole number, skipped" + file + "11)",
             "Uart binding for input pin \"99999999999\" is not a whole number, skipped" + file + "12)",
         }) {
        EXPECT_TRUE(logged(message)) << message;
    }
    // The total proves that the lone "2", pin 300 and the text after the semicolon on the last
    // line pass without a message.
    EXPECT_EQ(lines_logged_starting("Uart binding"), 7);
}

TEST_F(SerialBindingsFileTest, ReadingAgainReplacesTheBindings) {
    // The last line has no newline and must still count. Two reads then give 2 bindings; appending
    // would give 4.
    write_file(serial_cab_link::bindings_file_name, "1 value sandboxactivate\n2 value sandboxactivate");
    ASSERT_TRUE(link->read_bindings_file());
    ASSERT_TRUE(link->read_bindings_file());
    EXPECT_EQ(link->bindings().size(), 2u);
}

} // namespace
} // namespace vk38::test
