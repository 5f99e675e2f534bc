#include "input/cab_feedback_device.h"

#include "foundation/config.h"
#include "foundation/parser.h"
#include "tests/foundation/settings_fixture.h"

namespace {

class CabFeedbackDeviceTest : public vk38::test::SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        FeedbackDevice = cab_feedback_device{};
        install_feedback_mode_hook();
    }
    void TearDown() override {
        FeedbackDevice = cab_feedback_device{};
        SettingsTest::TearDown();
    }
};

TEST_F(CabFeedbackDeviceTest, SetModeStoresKindAndPort) {
    FeedbackDevice.set_mode(4, 888);
    EXPECT_EQ(FeedbackDevice.kind(), 4);
    EXPECT_EQ(FeedbackDevice.port(), 888);
}

TEST_F(CabFeedbackDeviceTest, SettingsFileHandsItsModeAndPortToTheDevice) {
    write_file("vk38.ini", "feedbackmode 3\nfeedbackport 888\nendconfig\n");
    Global.load_config_file("vk38.ini");
    EXPECT_EQ(FeedbackDevice.kind(), 3);
    EXPECT_EQ(FeedbackDevice.port(), 888);
}

TEST_F(CabFeedbackDeviceTest, MissingSettingsFileStillHandsTheDefaults) {
    Global.load_config_file("vk38.ini");
    EXPECT_EQ(FeedbackDevice.kind(), 1);
    EXPECT_EQ(FeedbackDevice.port(), 0);
}

TEST_F(CabFeedbackDeviceTest, ScenarioBlockCannotRetargetTheDevice) {
    write_file("vk38.ini", "feedbackmode 3 feedbackport 888 endconfig");
    Global.load_config_file("vk38.ini");
    cParser scenario("feedbackmode 5 feedbackport 1 endconfig", cParser::buffer_TEXT);
    Global.read_settings(scenario, settings_origin::scenario);
    EXPECT_EQ(FeedbackDevice.kind(), 3);
    EXPECT_EQ(FeedbackDevice.port(), 888);
}

} // namespace
