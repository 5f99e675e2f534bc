#include "app/transcript_log.h"
#include "foundation/config.h"

#include <gtest/gtest.h>

#include <string>

namespace vk38::test {
namespace {

class TranscriptLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset_global_config();
        Transcripts.reset();
        Global.day_angle_deg = 120.0;
    }
    void TearDown() override {
        Transcripts.reset();
        reset_global_config();
    }
    // Seconds from now of a day-clock point.
    static double seconds_after_now(float point_deg) { return (point_deg - 120.0) * 240.0; }
};

TEST_F(TranscriptLogTest, CaptionWithEqualStartAndEndIsNotAdded) {
    Transcripts.add_caption("nothing", 2.0, 2.0, false);
    EXPECT_TRUE(Transcripts.lines().empty());
    Transcripts.add_caption("!! RADIO-STOP !!", 0.0, 10.0, true);
    ASSERT_EQ(Transcripts.lines().size(), 1u);
    EXPECT_NEAR(seconds_after_now(Transcripts.lines()[0].from_deg), 0.0, 1e-3);
    EXPECT_NEAR(seconds_after_now(Transcripts.lines()[0].to_deg), 10.0, 2e-3);
    EXPECT_TRUE(Transcripts.lines()[0].highlight);
}

TEST_F(TranscriptLogTest, TimedLinesOfACaptionFile) {
    Transcripts.load_captions("[10][50]Hi\n[60][90] There\n");
    ASSERT_EQ(Transcripts.lines().size(), 2u);
    const auto &hi = Transcripts.lines()[0];
    const auto &there = Transcripts.lines()[1];
    EXPECT_EQ(hi.text, "Hi");
    EXPECT_NEAR(seconds_after_now(hi.from_deg), 1.0, 2e-3);
    EXPECT_NEAR(seconds_after_now(hi.to_deg), 6.0, 2e-3);
    // A blank after the bracket belongs to the text.
    EXPECT_EQ(there.text, " There");
    EXPECT_NEAR(seconds_after_now(there.from_deg), 6.0, 2e-3);
    EXPECT_NEAR(seconds_after_now(there.to_deg), 10.8, 2e-3);
    EXPECT_FALSE(there.highlight);
}

TEST_F(TranscriptLogTest, TextWithoutTimesIsShownByItsLength) {
    Transcripts.load_captions("Hello");
    ASSERT_EQ(Transcripts.lines().size(), 1u);
    EXPECT_EQ(Transcripts.lines()[0].text, "Hello");
    EXPECT_NEAR(seconds_after_now(Transcripts.lines()[0].to_deg), 0.6, 2e-3);

    // What is left after the last whole line, one token after another.
    Transcripts.reset();
    Transcripts.load_captions("[0][10]One\nTwo\nThree");
    ASSERT_EQ(Transcripts.lines().size(), 3u);
    EXPECT_EQ(Transcripts.lines()[1].text, "Two");
    EXPECT_NEAR(seconds_after_now(Transcripts.lines()[2].to_deg), 0.6, 2e-3);
}

TEST_F(TranscriptLogTest, PolishLettersArePlainAndCaseIsKept) {
    Transcripts.load_captions("[0][10]Za\xbf\xf3\xb3\xe6 G\xea\x9cl\xb9 Ja\x9f\xf1");
    ASSERT_EQ(Transcripts.lines().size(), 1u);
    EXPECT_EQ(Transcripts.lines()[0].text, "Zazolc Gesla Jazn");
    Transcripts.load_captions("");
    EXPECT_EQ(Transcripts.lines().size(), 1u);
}

} // namespace
} // namespace vk38::test
