/*
 * Starts the built program as a separate process in the test's folder and judges it from outside,
 * by its exit code, its logs, its standard output, the report of a crash and a picture of its
 * window. A test writes vk38.ini before start(), because the program reads its settings while
 * starting. Tests that need a running program then wait for the "Scenario loading time: " line,
 * and end the run with stop(). Runs that end by themselves are collected with exit_code() instead,
 * and one that is killed with wait_for_end().
 */
#include "foundation/build_info.h"
#include "tests/app/program_support.h"
#include "tests/support/gl_test_support.h"
#include "tests/support/window_dump.h"

#include <gmock/gmock.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;

using vk38::test::ProgramTest;

// The empty scenario has no train to drive.
const std::string quiet_settings =
    "soundenabled no\nwidth 640\nheight 480\ncaptureonstart no\nhumanctrlvehicle ghostview\nendconfig\n";

TEST_F(ProgramTest, RunsFramesOnItsSettingsAndShutsDownInOrderWhenAskedToClose) {
    VK38_REQUIRE_DISPLAY();
    write_file("vk38.ini", quiet_settings);
    // An old log has to be there beforehand, or the check at the end that the run replaced it
    // would pass without proving anything.
    write_file("log.txt", "line of an earlier run\n");
    start({});
    ASSERT_TRUE(log_has("Scenario loading time: ")) << read_file("stderr.txt");
    // The loading line appears before the driving loop has run for long. The pause gives it time
    // for the frame count checked below: at 10 frames per second, 300 ms already holds 3 frames.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(stop(), 0);
    // The order is part of the check: the renderer must be ready before the scenario loads. The "0
    // seconds" entry also demands a load of less than one second, since the logged time is cut
    // down to whole seconds.
    EXPECT_TRUE(log_in_order({
        std::string("Starting Velmora rail vehicle simulator (release: ") + vk38::build_label() + ")",
        "Scenario \"td.scn\", vehicle \"ghostview\"",
        "Velmora OpenGL Renderer",
        "GL version: ",
        "renderer initialization finished!",
        "Loading scenario...",
        "Scenario loading time: 0 seconds",
        "Shutting down after ",
        "Shut-down complete",
    }));
    EXPECT_GE(frames_at_shut_down(), 3);
    EXPECT_THAT(read_file("log.txt"), Not(HasSubstr("earlier run")));
    EXPECT_FALSE(fs::exists("errors.txt")) << read_file("errors.txt");
}

// "-s" takes "a.scn" as its value, so "-x" is the argument that gets refused. The refusal comes
// before a window is needed, so this test asks for no display.
TEST_F(ProgramTest, UnknownArgumentPrintsTheUsageAndEndsWithCode2) {
    write_file("vk38.ini", "debuglog 1 endconfig");
    write_file("log.txt", "line of an earlier run\n");
    start({"-s", "a.scn", "-x"});
    EXPECT_EQ(exit_code(), 2);
    // The whole of standard output is compared, so one more line printed there by the program
    // fails the test. The usage names the program by the path it was started with.
    EXPECT_EQ(read_file("stdout.txt"),
              "usage: " + std::string(VK38_EXE) + " [-s sceneryfilepath] [-v vehiclename]\n");
    EXPECT_THAT(read_file("errors.txt"), HasSubstr("Bad init: unknown command line argument \"-x\""));
    EXPECT_TRUE(log_in_order({"Bad init: unknown command line argument", "Shutting down after 0 frames",
                              "Shut-down complete"}))
        << "no window was opened, the old log is gone";
    // The refusal comes before the greeting line is logged, while the shut-down lines are still
    // written.
    EXPECT_THAT(read_file("log.txt"), Not(HasSubstr("Starting Velmora")));
}

TEST_F(ProgramTest, WithoutAScenarioTheLoaderEndsTheProgram) {
    VK38_REQUIRE_DISPLAY();
    write_file("vk38.ini", quiet_settings);
    start({"-s", ""});
    EXPECT_EQ(exit_code(), 1) << "it ends by itself, with the code of a failed start";
    EXPECT_THAT(read_file("errors.txt"), HasSubstr("Bad init: scenario loading failed"));
    EXPECT_TRUE(log_in_order({"Loading scenario...", "Bad init: scenario loading failed", "Shut-down complete"}));
    // A failed load writes no time line. That is what lets the other tests take this line as proof
    // of a finished load.
    EXPECT_THAT(read_file("log.txt"), Not(HasSubstr("Scenario loading time")));
}

TEST_F(ProgramTest, WithoutAWindowSystemTheStartFailsWithCode1) {
    write_file("vk38.ini", quiet_settings);
    // The second list holds environment settings for the program. Both variables are overridden
    // because GLFW can reach a screen through X11 or Wayland, and a desktop session on the test
    // machine could otherwise supply one.
    start({}, {"DISPLAY=:vk38-no-display", "WAYLAND_DISPLAY="});
    EXPECT_EQ(exit_code(), 1);
    EXPECT_THAT(read_file("errors.txt"), HasSubstr("Bad init: failed to initialize glfw"));
    // The greeting shows that the settings step had passed and that the window step is what
    // failed; the orderly shut-down runs even so.
    EXPECT_TRUE(log_in_order({"Starting Velmora", "Bad init: failed to initialize glfw", "Shut-down complete"}));
}

TEST_F(ProgramTest, OpenGlEsRunsThroughEgl) {
    VK38_REQUIRE_DISPLAY();
    // The extra setting goes in front because quiet_settings closes with "endconfig".
    write_file("vk38.ini", "gfx.usegles yes\n" + quiet_settings);
    start({});
    ASSERT_TRUE(log_has("Scenario loading time: ")) << read_file("stderr.txt") << read_file("errors.txt");
    EXPECT_EQ(stop(), 0);
    // OpenGL ES version strings begin with "OpenGL ES", unlike those of desktop OpenGL, so this
    // prefix proves which kind of context was made. Any 3.x version matches.
    EXPECT_TRUE(log_in_order({"GL version: OpenGL ES 3.", "renderer initialization finished!", "Shut-down complete"}));
}

TEST_F(ProgramTest, AFatalSignalLeavesACrashReportBesideTheProgram) {
    VK38_REQUIRE_DISPLAY();
    // Reports land in the folder of the executable, not in the test's folder, so links in the path
    // are resolved first.
    const fs::path program = fs::canonical(VK38_EXE);
    const auto reports = [&] {
        std::vector<fs::path> found;
        for (const auto &entry : fs::directory_iterator(program.parent_path())) {
            // rfind with position 0 can match at the start of the name alone, which makes this a
            // "starts with" test.
            if (entry.path().filename().string().rfind("vk38_crashdump_", 0) == 0) {
                found.push_back(entry.path());
            }
        }
        return found;
    };
    // The folder may hold reports of earlier crashes. Taking the list before the start lets the
    // loop below pick out what is new.
    const std::vector<fs::path> before = reports();
    write_file("vk38.ini", quiet_settings);
    start({});
    ASSERT_TRUE(log_has("Scenario loading time: ")) << read_file("stderr.txt");
    ::kill(child_, SIGBUS);
    const int status = wait_for_end();
    // The process must die of the signal itself. If the program wrote its report and then exited
    // with a code, WIFSIGNALED would be false.
    ASSERT_TRUE(status != -1 && WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGBUS);
    std::string report;
    for (const fs::path &path : reports()) {
        if (std::find(before.begin(), before.end(), path) == before.end()) {
            std::ifstream in(path);
            report.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            in.close();
            // Removed once read, so that test runs leave no reports piling up beside the program.
            fs::remove(path);
        }
    }
    // The number is built from the constant because it differs between systems: SIGBUS is 7 on x86
    // Linux and 10 on macOS.
    EXPECT_THAT(report, HasSubstr("signal: " + std::to_string(SIGBUS) + " SIGBUS"));
    EXPECT_THAT(report, HasSubstr("backtrace:\n"));
}

struct audio_case {
    const char *drivers;
    const char *expected_line;
};

TEST_F(ProgramTest, AudioDeviceThatCannotOpenOnlySwitchesSoundOff) {
    VK38_REQUIRE_DISPLAY();
    // OpenAL Soft picks its backends from ALSOFT_DRIVERS. An unknown name leaves it no device to
    // open, while "null" is its silent backend, which opens without sound hardware and so covers
    // the successful path.
    const audio_case cases[] = {
        {"ALSOFT_DRIVERS=vk38-no-such-backend", "Failed to obtain audio device"},
        {"ALSOFT_DRIVERS=null", "Audio Renderer: "},
    };
    for (const audio_case &c : cases) {
        SCOPED_TRACE(c.drivers);
        // Both cases run in one folder. Without this, log_has() could find the loading line of the
        // first run before the second program has replaced the log.
        fs::remove("log.txt");
        write_file("vk38.ini", "soundenabled yes\ncaptureonstart no\nendconfig\n");
        start({}, {c.drivers});
        ASSERT_TRUE(log_has("Scenario loading time: ")) << read_file("stderr.txt");
        EXPECT_EQ(stop(), 0);
        // The audio line must stand between the renderer and the loader in both cases, so a
        // missing device does not stop the start.
        EXPECT_TRUE(log_in_order({"renderer initialization finished!", c.expected_line, "Loading scenario..."}));
    }
}

// The README's run command starts the program in data/ on the shipped settings;
// here the same settings file is copied into the test's folder, which takes the logs.
TEST_F(ProgramTest, ShippedSettingsOpenTheWindowAndItShowsTheFrame) {
    VK38_REQUIRE_DISPLAY();
    ASSERT_EQ(std::system("command -v xwd >/dev/null 2>&1"), 0) << "xwd (x11-apps) is needed: tools/install-deps";
    fs::copy_file(vk38::test::source_dir() / "data" / "vk38.ini", dir / "vk38.ini");
    // Windows of tests running beside this one would show through on a shared screen.
    const std::string display = vk38::test::private_display();
    start({}, {"DISPLAY=" + display});
    ASSERT_TRUE(log_has("Scenario loading time: ")) << read_file("stderr.txt");
    std::this_thread::sleep_for(500ms);

    const fs::path artifacts = vk38::test::artifacts_dir();
    fs::create_directories(artifacts);
    const fs::path shot = artifacts / "vk38-window.xwd";
    // A picture left from an earlier run must not be read as this one if xwd fails.
    fs::remove(shot);
    // xwd finds the window by its title, so this also checks that the title names the scenario.
    // The single quotes keep the shell from interpreting the parentheses and blanks.
    const std::string command = "xwd -silent -display '" + display +
                                "' -name 'VK38 (td.scn)' -out '" + shot.string() + "'";
    const int taken = std::system(command.c_str());
    // The program is stopped before the result of xwd is asserted, so a failed capture does not
    // leave the test while it still runs.
    EXPECT_EQ(stop(), 0);
    ASSERT_EQ(taken, 0) << command;

    std::ifstream in(shot, std::ios::binary);
    const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    vk38::test::window_dump dump;
    ASSERT_TRUE(dump.read(data)) << shot;
    EXPECT_EQ(dump.width, 800u) << "the shipped \"width\"";
    EXPECT_EQ(dump.height, 600u) << "the shipped \"height\"";
    // Not blank: the renderer's green, not the black of a window nothing drew
    // into. The loader's log panel ("loadinglog") has closed with the loader: the
    // driving mode's layer starts it closed, and on the empty scenario, with no
    // train to drive, its other panels have nothing to show. The main menu bar
    // may show at the top while the pointer is near it.
    std::size_t green = 0;
    std::size_t below_menu = 0;
    for (std::size_t i = 0; i < dump.rgb.size(); ++i) {
        const std::uint32_t pixel = dump.rgb[i];
        // Pixels are packed as 0xRRGGBB: 0x008000 gives r 0, g 128 and b 0, which counts as green.
        // Red is not masked, so the bits above it have to be zero.
        const std::uint32_t r = pixel >> 16;
        const std::uint32_t g = pixel >> 8 & 0xFF;
        const std::uint32_t b = pixel & 0xFF;
        const bool is_green = r < 8 && b < 8 && g >= 120 && g <= 135;
        // Dividing the index by the width gives the row. At width 800, index 16000 is the first
        // pixel of row 20, so the 580 rows from there on are counted in a window 600 high.
        if (i / dump.width >= 20) {
            ++below_menu;
            green += is_green ? 1 : 0;
        }
    }
    EXPECT_EQ(green, below_menu) << "pixels of the frame's colour below the menu strip";
}

} // namespace
