#pragma once

#include "foundation/config.h"
#include "foundation/log.h"
#include "tests/support/test_support.h"

namespace vk38::test {

// A temporary working directory with default settings, no installed hooks and
// closed logs, before and after each test.
class SettingsTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        reset_log_state();
        reset_global_config();
        SettingsHooks = {};
    }
    void TearDown() override {
        SettingsHooks = {};
        reset_global_config();
        reset_log_state();
        TempDirTest::TearDown();
    }
};

} // namespace vk38::test
