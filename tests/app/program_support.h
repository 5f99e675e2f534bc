#pragma once

#include "tests/support/gl_test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace vk38::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The shipped data in the folder: its folders linked, the scenery copied (the
// program writes the region cache beside it), the other files copied; the
// settings file with the focus pause and the pointer capture turned off (no
// window manager holds the focus). A region cache left in data/ is not taken.
inline void copy_shipped_data(const fs::path &to) {
    const fs::path data = source_dir() / "data";
    for (const auto &entry : fs::directory_iterator(data)) {
        const std::string name = entry.path().filename().string();
        if (name == "scenery") {
            fs::create_directory(to / name);
            for (const auto &file : fs::directory_iterator(entry.path())) {
                if (file.path().extension() != ".sbt") {
                    fs::copy_file(file.path(), to / name / file.path().filename());
                }
            }
        } else if (entry.is_directory()) {
            fs::create_directory_symlink(entry.path(), to / name);
        } else if (name != "vk38.ini" && name != "imgui.ini") {
            fs::copy_file(entry.path(), to / name);
        }
    }
    std::ifstream in(data / "vk38.ini");
    std::string settings((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    settings = std::regex_replace(settings, std::regex("\ncaptureonstart yes"), "\ncaptureonstart no");
    settings = std::regex_replace(settings, std::regex("\ninactivepause yes"), "\ninactivepause no");
    std::ofstream(to / "vk38.ini") << settings;
}

// Runs the built program in the test's folder; its output goes to files there.
class ProgramTest : public TempDirTest {
protected:
    // The renderer and the sky start from the shipped shaders, textures, models
    // and sounds, as in data/; the default scenario is an empty one, which loads at once.
    void SetUp() override {
        TempDirTest::SetUp();
        for (const char *folder : {"shaders", "textures", "models", "sounds"}) {
            fs::create_directory_symlink(source_dir() / "data" / folder, dir / folder);
        }
        write_file("scenery/td.scn", "");
    }
    void TearDown() override {
        if (child_ > 0) {
            ::kill(child_, SIGKILL);
            ::waitpid(child_, nullptr, 0);
        }
        TempDirTest::TearDown();
    }

    void start(const std::vector<std::string> &arguments, const std::vector<std::string> &environment = {}) {
        child_ = ::fork();
        if (child_ == 0) {
            const int out = ::open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int err = ::open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(out, 1);
            ::dup2(err, 2);
            for (const std::string &setting : environment) {
                ::putenv(const_cast<char *>(setting.c_str()));
            }
            std::vector<std::string> all{VK38_EXE};
            all.insert(all.end(), arguments.begin(), arguments.end());
            std::vector<char *> argv;
            for (std::string &a : all) {
                argv.push_back(a.data());
            }
            argv.push_back(nullptr);
            ::execv(VK38_EXE, argv.data());
            ::_exit(127);
        }
        ASSERT_GT(child_, 0);
    }

    // The wait status, or -1 when the program has not ended in time (it is then killed).
    int wait_for_end(std::chrono::seconds limit = 60s) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < until) {
            int status = 0;
            if (::waitpid(child_, &status, WNOHANG) == child_) {
                child_ = -1;
                return status;
            }
            std::this_thread::sleep_for(20ms);
        }
        return -1;
    }

    int exit_code(std::chrono::seconds limit = 60s) {
        const int status = wait_for_end(limit);
        return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    bool log_has(const std::string &text, std::chrono::seconds limit = 60s) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < until) {
            if (fs::exists("log.txt") && read_file("log.txt").find(text) != std::string::npos) {
                return true;
            }
            int status = 0;
            if (::waitpid(child_, &status, WNOHANG) == child_) {
                child_ = -1;
                return read_file("log.txt").find(text) != std::string::npos;
            }
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }

    // Asks the program to close as the terminal would, and waits for its exit code.
    int stop() {
        ::kill(child_, SIGTERM);
        return exit_code();
    }

    std::vector<std::string> log_lines() const {
        std::vector<std::string> lines;
        std::istringstream in(read_file("log.txt"));
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }

    // Each wanted line, in this order, at the start of some line of the log.
    ::testing::AssertionResult log_in_order(const std::vector<std::string> &wanted) const {
        const std::vector<std::string> lines = log_lines();
        std::size_t at = 0;
        for (const std::string &line : wanted) {
            while (at < lines.size() && lines[at].rfind(line, 0) != 0) {
                ++at;
            }
            if (at == lines.size()) {
                return ::testing::AssertionFailure() << "\"" << line << "\" missing or out of order in:\n"
                                                     << read_file("log.txt");
            }
            ++at;
        }
        return ::testing::AssertionSuccess();
    }

    int frames_at_shut_down() const {
        for (const std::string &line : log_lines()) {
            if (line.rfind("Shutting down after ", 0) == 0) {
                return std::atoi(line.c_str() + 20);
            }
        }
        return -1;
    }

    pid_t child_ = -1;
};

} // namespace vk38::test
