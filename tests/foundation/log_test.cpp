/*
 * Checks the logger by what it leaves behind: the log and error files, the in-memory ring of
 * recent lines, and captured console output. In Global.debug_log, bit 1 turns on the log file and
 * bit 2 the console echo, while the ring and the error file do without either. A line first has to
 * pass the category filter, and an error line goes to both the error file and the normal log. The
 * settings that shape a file name count when that file is opened, so tests set them before the
 * first line or call reset_log_state to start again.
 */
#include "foundation/log.h"

#include "foundation/config.h"
#include "tests/support/test_support.h"

#include <gmock/gmock.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using ::testing::ElementsAre;

class LogTest : public vk38::test::TempDirTest {
protected:
    // The base class goes first because the tests use relative names inside its temporary
    // directory. The settings are restored before the log state is reset, so each test starts with
    // default settings and no open log.
    void SetUp() override {
        TempDirTest::SetUp();
        reset_global_config();
        Global.debug_log = 1; // the console echo has a test of its own
        reset_log_state();
    }
    void TearDown() override {
        // Lets go of the open log files before the base class tears down the directory they lie
        // in.
        reset_log_state();
        TempDirTest::TearDown();
    }

    // Splits on newlines and drops them; the newline that ends the last line does not produce an
    // empty extra element.
    std::vector<std::string> file_lines(const std::string &name) const {
        std::vector<std::string> lines;
        std::istringstream in(read_file(name));
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    static std::tm october_25_2018_1432() {
        std::tm when{};
        // std::tm counts years from 1900 and months from 0, so 118 and 9 mean October 2018. The
        // seconds are set although the stamp does not show them.
        when.tm_year = 2018 - 1900;
        when.tm_mon = 9;
        when.tm_mday = 25;
        when.tm_hour = 14;
        when.tm_min = 32;
        when.tm_sec = 5;
        return when;
    }
};

TEST_F(LogTest, LinesReachTheLogAtOnce) {
    write_log("first");
    // Read while the stream is still open: every line is flushed.
    EXPECT_THAT(file_lines("log.txt"), ElementsAre("first"));
    write_log(std::string("second"), log_category::model);
    write_log(std::string("third"));
    EXPECT_THAT(file_lines("log.txt"), ElementsAre("first", "second", "third"));
    EXPECT_FALSE(std::filesystem::exists("errors.txt"));
}

TEST_F(LogTest, ExistingLogIsEmptiedOnFirstLine) {
    write_file("log.txt", "old line\n");
    write_log("new line");
    EXPECT_THAT(file_lines("log.txt"), ElementsAre("new line"));
}

TEST_F(LogTest, RemovingThePreviousRunsFilesKeepsTheOnesThisRunOpened) {
    write_file("log.txt", "line of an earlier run\n");
    write_file("errors.txt", "error of an earlier run\n");
    remove_previous_log_files();
    EXPECT_FALSE(std::filesystem::exists("log.txt"));
    EXPECT_FALSE(std::filesystem::exists("errors.txt"));

    write_log("before the removal");
    write_error_log("error before the removal");
    // Both files are open now, so this second call must leave them alone; the first call had only
    // leftovers to delete.
    remove_previous_log_files();
    write_log("after the removal");
    EXPECT_THAT(file_lines("log.txt"), ElementsAre("before the removal", "error before the removal", "after the removal"));
    // Only the last line is compared, because the error file opens with a version line.
    EXPECT_EQ(file_lines("errors.txt").back(), "error before the removal");
}

TEST_F(LogTest, RemovingThePreviousRunsFilesLeavesOtherOpenNamesAlone) {
    // An open "multiplelogs" file does not protect a leftover plain log.
    Global.multiple_logs = true;
    Global.scenery_file = "td.scn";
    // The logger does not create this directory itself; without it the scenery's log could not be
    // opened, and the test would have no open file.
    std::filesystem::create_directory("logs");
    write_log("to the scenery's log");
    write_file("log.txt", "line of an earlier run\n");
    remove_previous_log_files();
    EXPECT_FALSE(std::filesystem::exists("log.txt"));
}

TEST_F(LogTest, FilterDropsCategoriesWhollyMasked) {
    // The mask 6 covers bits 2 and 4. A line is dropped when its category has no bit outside the
    // mask: 3 is 1 + 2 and survives through bit 1, 6 is wholly covered, and 0 has no bit at all
    // and is dropped too.
    Global.disabled_log_types = 6;
    const std::pair<unsigned, bool> cases[] = {{1, true}, {2, false}, {3, true}, {4, false},
                                               {6, false}, {8, true}, {0, false}};
    std::vector<std::string> expected;
    for (auto const &[category, written] : cases) {
        auto const text = "category " + std::to_string(category);
        write_log(text, static_cast<log_category>(category));
        write_error_log(text, static_cast<log_category>(category));
        if (written)
            expected.push_back(text);
    }
    // Categories 1, 3 and 8 pass, which makes three lines plus the version line at the top of the
    // file.
    EXPECT_EQ(file_lines("errors.txt").size(), expected.size() + 1);
    // Each text that passes is in the log twice in a row, once from write_log and once from
    // write_error_log, which also writes to the log.
    std::vector<std::string> doubled;
    for (auto const &line : expected) {
        doubled.push_back(line);
        doubled.push_back(line);
    }
    EXPECT_EQ(file_lines("log.txt"), doubled);
}

TEST_F(LogTest, NullTextIsDropped) {
    // The cast selects the const char * overload; building a std::string from a null pointer would
    // be undefined behaviour.
    write_log(static_cast<const char *>(nullptr), log_category::general);
    append_error_file(nullptr, log_category::general);
    EXPECT_TRUE(recent_log_lines().empty());
    EXPECT_FALSE(std::filesystem::exists("log.txt"));
    EXPECT_FALSE(std::filesystem::exists("errors.txt"));
}

TEST_F(LogTest, ErrorLogStartsWithVersionAndAlsoLogs) {
    write_error_log("Bad scenario: broken");
    write_error_log(std::string("Bad file: gone"), log_category::file);
    EXPECT_THAT(file_lines("errors.txt"),
                ElementsAre("VK38.EXE " + Global.version, "Bad scenario: broken", "Bad file: gone"));
    EXPECT_THAT(file_lines("log.txt"), ElementsAre("Bad scenario: broken", "Bad file: gone"));
}

TEST_F(LogTest, AppendErrorFileSkipsTheLog) {
    append_error_file("only here", log_category::general);
    EXPECT_THAT(file_lines("errors.txt"), ElementsAre("VK38.EXE " + Global.version, "only here"));
    EXPECT_TRUE(recent_log_lines().empty());
    EXPECT_FALSE(std::filesystem::exists("log.txt"));
}

TEST_F(LogTest, WithoutLogFileSwitchLinesStillReachRingAndErrors) {
    // With bit 1 clear no log file is created, but the error file does not depend on this switch.
    Global.debug_log = 0;
    write_log("plain");
    write_error_log("error");
    EXPECT_FALSE(std::filesystem::exists("log.txt"));
    EXPECT_THAT(recent_log_lines(), ElementsAre("plain", "error"));
    EXPECT_THAT(file_lines("errors.txt"), ElementsAre("VK38.EXE " + Global.version, "error"));
}

TEST_F(LogTest, RingKeepsTheLast200Lines) {
    for (int i = 1; i <= 201; ++i)
        write_log("line " + std::to_string(i));
    auto const lines = recent_log_lines();
    ASSERT_EQ(lines.size(), recent_log_line_limit);
    EXPECT_EQ(lines.front(), "line 2");
    EXPECT_EQ(lines.back(), "line 201");

    std::vector<std::string> visited;
    // The visitor has to see the same lines in the same order as the copied list, oldest first.
    for_each_recent_log_line([&](const std::string &line) { visited.push_back(line); });
    EXPECT_EQ(visited, std::vector<std::string>(lines.begin(), lines.end()));
}

TEST_F(LogTest, UnopenableFileLosesLinesQuietly) {
    // A failed open neither throws nor creates the directory; the lines are missing from disk and
    // remain in the ring.
    Global.multiple_logs = true; // "logs/" does not exist here
    write_log("kept in memory");
    write_error_log("error too");
    EXPECT_FALSE(std::filesystem::exists("logs"));
    EXPECT_THAT(recent_log_lines(), ElementsAre("kept in memory", "error too"));
}

TEST_F(LogTest, DateStampForm) {
    EXPECT_EQ(log_date_stamp(october_25_2018_1432()), "20181025_1432");
    // One-digit month, day, hour and minute check the zero padding, which keeps every stamp at 13
    // characters and lets names sort by time.
    std::tm early{};
    early.tm_year = 2001 - 1900;
    early.tm_mon = 0;
    early.tm_mday = 2;
    early.tm_hour = 3;
    early.tm_min = 4;
    EXPECT_EQ(log_date_stamp(early), "20010102_0304");
    // Called without an argument it uses the current time, so only the length can be predicted.
    EXPECT_EQ(log_date_stamp().size(), std::string("20181025_1432").size());
}

TEST_F(LogTest, SceneryFileStem) {
    // Only the last extension is removed, and the directory stays: "a.b.scn" gives "a.b" and
    // "dir/x.scn" gives "dir/x".
    const std::pair<const char *, const char *> cases[] = {
        {"td.scn", "td"}, {"td", "td"}, {"a.b.scn", "a.b"}, {"dir/x.scn", "dir/x"}, {"", ""}};
    for (auto const &[file, stem] : cases) {
        Global.scenery_file = file;
        EXPECT_EQ(scenery_file_stem(), stem) << file;
    }
}

struct multiple_logs_case {
    const char *scenery_file;
    const char *log_name;
    const char *error_name;
};

TEST_F(LogTest, MultipleLogsNaming) {
    // For the file name the directory is cut at either kind of slash, then the last extension
    // goes, and spaces and colons become underscores: "../up/my scene:1.scn" turns into
    // "my_scene_1". The dot in "old.v2/td" belongs to a directory and must not be taken for an
    // extension.
    const multiple_logs_case cases[] = {
        {"td.scn", "logs/log (td) 20181025_1432.txt", "logs/errors (td) 20181025_1432.txt"},
        {"demo", "logs/log (demo) 20181025_1432.txt", "logs/errors (demo) 20181025_1432.txt"},
        {"../up/my scene:1.scn", "logs/log (my_scene_1) 20181025_1432.txt",
         "logs/errors (my_scene_1) 20181025_1432.txt"},
        {"c:\\sc\\x.y.scn", "logs/log (x.y) 20181025_1432.txt", "logs/errors (x.y) 20181025_1432.txt"},
        {"old.v2/td", "logs/log (td) 20181025_1432.txt", "logs/errors (td) 20181025_1432.txt"},
    };
    for (auto const &c : cases) {
        // An open file keeps its name, so each case needs a reset before its new name can take
        // effect. The directory is emptied as well, because the first and last cases expect the
        // same names and an old file could satisfy the later one.
        reset_log_state();
        std::filesystem::remove_all("logs");
        std::filesystem::create_directory("logs");
        Global.multiple_logs = true;
        Global.scenery_file = c.scenery_file;
        // A fixed time makes the stamp in the expected names predictable.
        set_log_clock_override(october_25_2018_1432());
        write_error_log("hello");
        EXPECT_THAT(file_lines(c.log_name), ElementsAre("hello")) << c.scenery_file;
        EXPECT_THAT(file_lines(c.error_name), ElementsAre("VK38.EXE " + Global.version, "hello"))
            << c.scenery_file;
        EXPECT_FALSE(std::filesystem::exists("log.txt"));
    }
}

TEST_F(LogTest, OpenFileIsNotRenamedLater) {
    std::filesystem::create_directory("logs");
    write_log("before");
    Global.multiple_logs = true;
    write_log("after");
    EXPECT_THAT(file_lines("log.txt"), ElementsAre("before", "after"));
}

TEST_F(LogTest, ConsoleEchoWithoutTerminalHasNoColour) {
    // Bit 2 alone means console only. Captured output is not a terminal, so the exact comparison
    // also shows that no colour codes are added.
    Global.debug_log = 2;
    ::testing::internal::CaptureStdout();
    write_log("to the console");
    auto const out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "to the console\n");
    EXPECT_FALSE(std::filesystem::exists("log.txt"));
}

TEST_F(LogTest, ConsoleEchoIsUtf8WhileTheFileKeepsCodePage1250) {
    Global.debug_log = 3;
    // "Łódź €" in code page 1250, and a long line that crosses the echo's buffer.
    const std::string line = "\xA3\xF3" "d\x9F \x80";
    // Each of these 300 bytes becomes two bytes in UTF-8, so the echo grows to 600 bytes before
    // the newline.
    const std::string long_line(300, '\xB9');
    ::testing::internal::CaptureStdout();
    write_log(line);
    write_log(long_line);
    auto const out = ::testing::internal::GetCapturedStdout();
    std::string long_utf8;
    for (int i = 0; i < 300; ++i)
        long_utf8 += "\xC4\x85";
    // The literal is broken before the d because a hex escape takes in all hex digits that follow
    // it.
    EXPECT_EQ(out, "\xC5\x81\xC3\xB3" "d\xC5\xBA \xE2\x82\xAC\n" + long_utf8 + "\n");
    EXPECT_THAT(file_lines("log.txt"), ElementsAre(line, long_line));
}

TEST_F(LogTest, ThreadsWriteWholeLines) {
    constexpr int threads = 4;
    constexpr int lines_each = 300;
    std::vector<std::thread> writers;
    // The threads may interleave in any way. What must hold is that no line is torn or lost, 4 *
    // 300 = 1200 in total, and that each thread's own lines stay in order.
    for (int t = 0; t < threads; ++t) {
        writers.emplace_back([t] {
            for (int i = 0; i < lines_each; ++i)
                write_log("thread " + std::to_string(t) + " line " + std::to_string(i));
        });
    }
    for (auto &writer : writers)
        writer.join();
    auto const lines = file_lines("log.txt");
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(threads * lines_each));
    std::vector<int> next(threads, 0);
    for (auto const &line : lines) {
        int t = -1;
        int i = -1;
        ASSERT_EQ(std::sscanf(line.c_str(), "thread %d line %d", &t, &i), 2) << line;
        // The thread number comes from text and is used as an index below, so both limits are
        // asserted first.
        ASSERT_GE(t, 0);
        ASSERT_LT(t, threads);
        // Each thread's counter starts at 0 and moves on by one per line, so a missing, repeated
        // or swapped line shows up as a mismatch.
        EXPECT_EQ(i, next[t]++) << "lines of one thread keep their order";
    }
    EXPECT_EQ(recent_log_lines().size(), recent_log_line_limit);
}

// Messages about text from a file name it and the line; text from no file
// gets nothing after the message.
TEST(FileLineSuffix, NamesTheFileOrNothing) {
    EXPECT_EQ(file_line_suffix("scenery/a.scn", 12), " (file \"scenery/a.scn\", line 12)");
    // The empty name alone decides; the line number makes no difference.
    EXPECT_EQ(file_line_suffix("", 1), "");
    EXPECT_EQ(file_line_suffix("", 0), "");
}

} // namespace
