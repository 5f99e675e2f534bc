#pragma once

#include <algorithm>
#include <string>

#include "foundation/config.h"
#include "foundation/log.h"
#include "tests/support/test_support.h"

namespace vk38::test {

// Some recent log line holds the text.
inline bool logged_part(const std::string &text) {
    const auto lines = recent_log_lines();
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string &line) { return line.find(text) != std::string::npos; });
}

// Each test starts from empty logs and the default settings.
class PhysicsStateTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        reset_log_state();
        reset_global_config();
    }
};

} // namespace vk38::test
