#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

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

    std::filesystem::path dir;

private:
    std::filesystem::path previous_;
};

// Root of the source tree (for shipped data under data/).
std::filesystem::path source_dir();
// Root of the build tree (for built executables).
std::filesystem::path binary_dir();

} // namespace vk38::test
