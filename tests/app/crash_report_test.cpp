/*
 * Checks how a crash report is named and what it contains. The naming tests call the path
 * formatter with fixed times. The last test forks a child that installs the handler and then dies
 * by a real signal, while the parent waits, compares the reports beside the binary before and
 * after, and reads the new one. The handler is installed only in the child, so the test process
 * keeps its own signal handling.
 */
#include "app/crash_report.h"

#include "tests/support/test_support.h"

#include <gmock/gmock.h>

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

struct path_case {
    const char *executable;
    const char *expected;
};

// A dot counts as the start of an extension only inside the file name and not at its beginning:
// /opt/vk38.d/vk38 keeps its directory, /opt/.vk38 keeps its name, and vk38.tar.gz loses just .gz.
// Date and time parts are padded, so 9:05:07 becomes 090507.
TEST(CrashReport, NameReplacesTheExtensionByTheTimeOfTheCrash) {
    const crash_time when{2018, 11, 1, 9, 5, 7};
    const path_case cases[] = {
        {"sim/app.exe", "sim/app_crashdump_20181101_090507.dmp"},
        {"/opt/vk38/bin/vk38", "/opt/vk38/bin/vk38_crashdump_20181101_090507.dmp"},
        {"/opt/vk38.d/vk38", "/opt/vk38.d/vk38_crashdump_20181101_090507.dmp"},
        {"/opt/.vk38", "/opt/.vk38_crashdump_20181101_090507.dmp"},
        {"vk38.tar.gz", "vk38.tar_crashdump_20181101_090507.dmp"},
    };
    for (const path_case &c : cases) {
        char out[PATH_MAX];
        ASSERT_TRUE(format_crash_dump_path(c.executable, when, out, sizeof(out))) << c.executable;
        EXPECT_STREQ(out, c.expected);
    }
}

// The size includes the terminating zero: the name has 36 characters, so 37 bytes succeed and 36
// fail. That failure leaves an empty string, not a shortened name.
TEST(CrashReport, NameThatDoesNotFitIsNotWritten) {
    const crash_time when{2026, 12, 31, 23, 59, 59};
    const std::string expected = "a/vk38_crashdump_20261231_235959.dmp";
    char out[64];
    ASSERT_TRUE(format_crash_dump_path("a/vk38", when, out, expected.size() + 1));
    EXPECT_EQ(out, expected);
    EXPECT_FALSE(format_crash_dump_path("a/vk38", when, out, expected.size()));
    EXPECT_STREQ(out, "");
    EXPECT_FALSE(format_crash_dump_path("a/vk38", when, out, 3));
    EXPECT_FALSE(format_crash_dump_path("a/vk38", when, out, 0));
}

// The prefix is the whole file name, so reports are found only for an executable that has no
// extension to be replaced.
std::set<fs::path> reports_beside(const fs::path &executable) {
    std::set<fs::path> found;
    const std::string prefix = executable.filename().string() + "_crashdump_";
    for (const auto &entry : fs::directory_iterator(executable.parent_path())) {
        if (entry.path().filename().string().rfind(prefix, 0) == 0) {
            found.insert(entry.path());
        }
    }
    return found;
}

// A store into a page that allows no access: a real fault, which no sanitizer
// reports first.
void crash_by_protected_write() {
    void *page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    *static_cast<volatile int *>(page) = 38;
}

void crash_by_abort() {
    std::abort();
}

struct crash_case {
    void (*crash)();
    int signal;
    const char *name;
};

// The report lands beside the test binary, as it would beside the program; each
// run removes the reports it made.
TEST(CrashReport, CrashingChildLeavesAReportAndDiesByItsSignal) {
    const fs::path executable = fs::read_symlink("/proc/self/exe");
    const crash_case cases[] = {
        {crash_by_protected_write, SIGSEGV, "SIGSEGV"},
        {crash_by_abort, SIGABRT, "SIGABRT"},
    };
    for (const crash_case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::set<fs::path> before = reports_beside(executable);
        const pid_t child = fork();
        // The _exit is reached only if the crash did not happen. Its normal status then fails the
        // WIFSIGNALED check, and the child skips exit handlers and buffered output inherited from
        // the parent.
        if (child == 0) {
            install_crash_handler();
            c.crash();
            _exit(0);
        }
        ASSERT_GT(child, 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "ended with status " << status;
        EXPECT_EQ(WTERMSIG(status), c.signal);

        std::set<fs::path> made;
        for (const fs::path &report : reports_beside(executable)) {
            if (before.count(report) == 0) {
                made.insert(report);
            }
        }
        ASSERT_EQ(made.size(), 1u);
        std::ifstream in(*made.begin());
        std::stringstream text;
        text << in.rdbuf();
        in.close();
        // Names carry whole seconds, so two quick crashes can share one. Removing the report
        // before the next case takes its snapshot lets the second still count as new.
        for (const fs::path &report : made) {
            fs::remove(report);
        }
        EXPECT_THAT(text.str(), ::testing::StartsWith("VK38 crash report (release: "));
        EXPECT_THAT(text.str(), ::testing::HasSubstr("signal: " + std::to_string(c.signal) + " " + c.name));
        EXPECT_THAT(text.str(), ::testing::HasSubstr("\naddress: 0x"));
        EXPECT_THAT(text.str(), ::testing::HasSubstr("\nbacktrace:\n"));
        EXPECT_THAT(text.str(), ::testing::HasSubstr("app_tests")) << "the backtrace names the program's frames";
    }
}

} // namespace
