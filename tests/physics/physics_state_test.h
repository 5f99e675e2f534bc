#pragma once

#include "foundation/config.h"
#include "foundation/log.h"
#include "tests/support/test_support.h"

namespace vk38::test {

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
