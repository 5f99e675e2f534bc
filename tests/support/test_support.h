#pragma once

#include <initializer_list>
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace vk38::test {

// Base fixture: every test runs in a fresh temporary working directory,
// removed afterwards, so tests never see each other's files.
class TempDirTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes a file below the temporary directory (parents created) and returns its path.
    std::filesystem::path write_file(const std::filesystem::path &relative, std::string_view content);
    std::string read_file(const std::filesystem::path &relative) const;
    // A 1 x 1 opaque texture file (name + ".tex") for each name, so the names
    // make texture materials.
    void write_textures(std::initializer_list<std::string_view> names);

    std::filesystem::path dir;

private:
    std::filesystem::path previous_;
};

// The seed every test's shared random engine starts from.
constexpr std::uint32_t test_seed = 20261221u;

// Makes a FIFO at the path. While it lives, a reader that opens the FIFO by mistake
// is given a writer that leaves at once, so it meets the end of the input within
// a moment instead of waiting for ever: a test of code that should never open it
// fails rather than hangs.
class guarded_fifo {
public:
    explicit guarded_fifo(const std::filesystem::path &path);
    ~guarded_fifo();
    guarded_fifo(const guarded_fifo &) = delete;
    guarded_fifo &operator=(const guarded_fifo &) = delete;

private:
    std::string path_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool done_ = false;
    std::thread releaser_;
};

// Root of the source tree (for shipped data under data/).
std::filesystem::path source_dir();
// Root of the build tree (for built executables).
std::filesystem::path binary_dir();
// Where tests leave pictures and files for a person to look at: build/test-artifacts.
std::filesystem::path artifacts_dir();

} // namespace vk38::test
