// The program as tools/run-vk38 starts it, in a copy of the shipped data, driven
// by key events through the X server (XTEST, with xdotool).
#include "tests/app/program_support.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;

class DrivingProgram : public vk38::test::ProgramTest {
protected:
    // The copy goes into dir, so the base set-up has to run before it.
    void SetUp() override {
        TempDirTest::SetUp();
        vk38::test::copy_shipped_data(dir);
    }

    // True only when the shell reports exit status 0, so a search that finds no window comes back
    // as false. The arguments are pasted into a shell command, so patterns bring their own quotes
    // and backslashes.
    bool xdotool(const std::string &arguments) const {
        const std::string command = "DISPLAY='" + display_ + "' xdotool " + arguments + " >/dev/null 2>&1";
        return std::system(command.c_str()) == 0;
    }

    // Reads the whole log afresh and counts without overlap, stepping past each match. The text
    // must not be empty, or the search would never advance.
    int count(const std::string &text) const {
        const std::string log = read_file("log.txt");
        int n = 0;
        for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size())) {
            ++n;
        }
        return n;
    }

    // Waits until the log holds the text at least n times.
    bool wait_for(const std::string &text, int n, std::chrono::seconds limit = 20s) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < until) {
            if (count(text) >= n) {
                return true;
            }
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }

    // One key (xdotool's names) to the program's window.
    void press(const std::string &keys) {
        // Focus is settled before the key goes out. A failed assertion here leaves just this
        // helper, so the test itself runs on to its next wait.
        ASSERT_TRUE(xdotool("search --name '^VK38 \\(' windowfocus --sync key --delay 60 " + keys)) << keys;
    }

    // Shared by the program and xdotool, so that the keys reach the display the window is on.
    std::string display_;
};

TEST_F(DrivingProgram, OpensTheDemoInTheCabAndAnswersItsKeysUntilF10ThenY) {
    VK38_REQUIRE_DISPLAY();
    ASSERT_EQ(std::system("command -v xdotool >/dev/null 2>&1"), 0) << "xdotool is needed: tools/install-deps";
    display_ = vk38::test::private_display();
    ASSERT_FALSE(display_.empty());
    // The null driver lets OpenAL Soft run without a sound device.
    start({}, {"DISPLAY=" + display_, "ALSOFT_DRIVERS=null"});
    ASSERT_TRUE(log_has("Player train initialization OK", 240s)) << read_file("stderr.txt") << read_file("log.txt");
    EXPECT_TRUE(log_in_order({"Loading scenario...", "Scenario loading time: ",
                              "Initializing player train, \"VK38-424\"", "Player train initialization OK"}));
    // The title follows the cab: "(train @ scenery)".
    bool titled = false;
    // At least 10 seconds of tries, 200 pauses of 50 ms. The pattern is anchored at both ends, so
    // a title with anything before or after it does not count.
    for (int i = 0; i < 200 && !titled; ++i) {
        titled = xdotool("search --name '^VK38 \\(vk38-424 @ td\\.scn\\)$'");
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_TRUE(titled) << "no window titled \"VK38 (vk38-424 @ td.scn)\"";

    press("F4");
    // Counts run over the whole log, so a repeated key is awaited with the next higher number.
    // Waiting here keeps Ctrl+3 from arriving before the switch to free fly.
    ASSERT_TRUE(wait_for("Key pressed: [F4]", 1)) << read_file("log.txt");
    // In free fly: preset 3 is empty, the first Ctrl+3 stores it, the second jumps.
    press("ctrl+3");
    ASSERT_TRUE(wait_for("Key pressed: [Ctrl]+[3]", 1));
    EXPECT_TRUE(wait_for(" 3 endcamera", 1));
    press("ctrl+3");
    ASSERT_TRUE(wait_for("Key pressed: [Ctrl]+[3]", 2));
    // The key count has gone from 1 to 2 while the stored camera count stays at 1.
    EXPECT_EQ(count(" 3 endcamera"), 1) << "the second press jumps to the stored place";
    press("F4");
    ASSERT_TRUE(wait_for("Key pressed: [F4]", 2)) << "back into the cab";

    std::string camera_line;
    {
        std::istringstream in(read_file("log.txt"));
        for (std::string line; std::getline(in, line);) {
            // A match at position 0 is a prefix test; the last such line wins.
            if (line.rfind("camera ", 0) == 0) {
                camera_line = line;
            }
        }
    }
    // The whole line must match: six signed numbers with exactly six decimals, then the preset
    // number.
    EXPECT_TRUE(std::regex_match(camera_line, std::regex("camera( -?[0-9]+\\.[0-9]{6}){6} 3 endcamera")))
        << camera_line;

    press("F10");
    // F10 leaves no line in the log to wait for, so a fixed pause separates it from the answer.
    std::this_thread::sleep_for(300ms);
    press("y");
    EXPECT_EQ(exit_code(60s), 0) << read_file("log.txt");
    EXPECT_TRUE(log_in_order({"Player train initialization OK", "Key pressed: [F4]", "Key pressed: [Ctrl]+[3]",
                              "camera ", "Key pressed: [Ctrl]+[3]", "Key pressed: [F4]", "Shutting down after ",
                              "Shut-down complete"}));
    // Checked after the exit, when no later line can still arrive.
    EXPECT_THAT(read_file("log.txt"), Not(HasSubstr("Key pressed: [F10]"))) << "the interface took it";
}

} // namespace
