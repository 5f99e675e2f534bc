#include "audio/audio_engine.h"

#include "foundation/config.h"
#include "foundation/log.h"
#include "tests/support/test_support.h"

#include <cstdlib>
#include <filesystem>

namespace {

// OpenAL Soft reads its back-end list once, at its first call in the process;
// ctest runs every test in a process of its own.
class AudioDevice : public vk38::test::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        reset_global_config();
        reset_log_state();
    }
    void TearDown() override {
        engine.reset();
        reset_log_state();
        reset_global_config();
        TempDirTest::TearDown();
    }

    audio_engine engine;
};

TEST_F(AudioDevice, OpensTheNullDeviceOnceAndTicks) {
    ::setenv("ALSOFT_DRIVERS", "null", 1);
    ASSERT_TRUE(engine.ensure_device()) << read_file("errors.txt");
    EXPECT_TRUE(engine.ready());
    EXPECT_TRUE(engine.ensure_device());
    const std::string log = read_file("log.txt");
    EXPECT_EQ(log.find("Audio Renderer: "), log.rfind("Audio Renderer: ")) << "opened once";
    EXPECT_NE(log.find("Supported extensions: "), std::string::npos);
    engine.tick(0.0);
    engine.tick(0.02);
    EXPECT_FALSE(std::filesystem::exists("errors.txt")) << read_file("errors.txt");
}

TEST_F(AudioDevice, DeviceThatCannotOpenSaysSo) {
    ::setenv("ALSOFT_DRIVERS", "vk38-no-such-backend", 1);
    EXPECT_FALSE(engine.ensure_device());
    EXPECT_FALSE(engine.ready());
    EXPECT_NE(read_file("errors.txt").find("Failed to obtain audio device"), std::string::npos);
    engine.tick(0.02);
}

TEST_F(AudioDevice, NamedDeviceThatDoesNotExistSaysSo) {
    ::setenv("ALSOFT_DRIVERS", "null", 1);
    Global.audio_renderer = "vk38 no such device";
    EXPECT_FALSE(engine.ensure_device());
    EXPECT_NE(read_file("errors.txt").find("Failed to obtain audio device"), std::string::npos);
}

} // namespace
