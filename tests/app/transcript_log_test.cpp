/*
 * Checks the log of timed caption lines: how captions and caption files become lines, where these
 * lie on the day clock, and when they go. The log and the clock, Global.day_angle_deg, are
 * process-wide, so the fixture resets both around each test. Tests add lines by second offsets,
 * move the clock by hand and call expire. Lines leave as from a queue, and next_check_deg is the
 * end of the front line, or 360 when there is none.
 */
#include "app/transcript_log.h"

#include "foundation/config.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// A day of 86400 s is 360 degrees, which makes 240 s to a degree.
constexpr double seconds_per_degree = 240.0;

class TranscriptLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset_global_config();
        Transcripts.reset();
        Global.day_angle_deg = start_deg;
    }
    void TearDown() override {
        Transcripts.reset();
        reset_global_config();
    }

    // Moves the day clock on by the given seconds, starting again at 0 at midnight.
    static void advance_clock(double seconds) {
        Global.day_angle_deg += seconds / seconds_per_degree;
        // One subtraction is enough as long as a step is shorter than a day.
        if (Global.day_angle_deg >= 360.0) {
            Global.day_angle_deg -= 360.0;
        }
    }

    struct expected_line {
        std::string text;
        double from_s; // seconds after the start angle
        double to_s;
    };
    // Compares the whole log with the expected lines; the size check comes first because the loop
    // indexes both lists. The points are rounded to float before comparing: 6.0 s after 150
    // becomes 150.025. A highlighted line fails here.
    static void expect_lines(const std::vector<expected_line> &expected, double base_deg = start_deg) {
        const auto &lines = Transcripts.lines();
        ASSERT_EQ(lines.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE(expected[i].text);
            EXPECT_EQ(lines[i].text, expected[i].text);
            EXPECT_FLOAT_EQ(lines[i].from_deg, static_cast<float>(base_deg + expected[i].from_s / seconds_per_degree));
            EXPECT_FLOAT_EQ(lines[i].to_deg, static_cast<float>(base_deg + expected[i].to_s / seconds_per_degree));
            EXPECT_FALSE(lines[i].highlight);
        }
    }

    // Seconds after the start angle of a day-clock point.
    static double seconds_after_start(float point_deg) { return (point_deg - start_deg) * seconds_per_degree; }

    static constexpr double start_deg = 150.0; // 10:00
};

TEST_F(TranscriptLogTest, CaptionWithEqualOrNonFiniteOffsetsIsNotAdded) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    Transcripts.add_caption("same", 2.0, 2.0, false);
    Transcripts.add_caption("not a time", nan, 2.0, false);
    Transcripts.add_caption("never", 0.0, inf, false);
    Transcripts.load_captions("[0][0]zero\n");
    EXPECT_TRUE(Transcripts.lines().empty());
    EXPECT_EQ(Transcripts.next_check_deg(), 360.0f);
}

TEST_F(TranscriptLogTest, AddedCaptionIsPlacedOnTheDayClock) {
    Transcripts.add_caption("Gk27 to Ve30", 1.5, 12.0, true);
    ASSERT_EQ(Transcripts.lines().size(), 1u);
    const auto &line = Transcripts.lines().front();
    EXPECT_FLOAT_EQ(line.from_deg, static_cast<float>(start_deg + 1.5 / 240));
    EXPECT_FLOAT_EQ(line.to_deg, static_cast<float>(start_deg + 12.0 / 240));
    EXPECT_TRUE(line.highlight);
    EXPECT_EQ(Transcripts.next_check_deg(), line.to_deg);
}

TEST_F(TranscriptLogTest, CaptionFilesGiveTheirLines) {
    struct caption_case {
        std::string name;
        std::string text;
        std::vector<expected_line> lines;
    };
    // Times in brackets are tenths of a second, and the end is stretched by 1.2: [10][50] runs
    // from 1.0 s to 5.0 x 1.2 = 6.0 s. A token without a pair of times starts at 0 and gets 0.12 s
    // for each character, so Hello lasts 0.6 s and Tail end 0.96 s. A single bracket is not a
    // pair, so [20]Two falls apart into two tokens.
    const std::vector<caption_case> cases{
        {"one line without brackets", "Hello", {{"Hello", 0.0, 0.6}}},
        {"two timed lines", "[10][50]Hi\n[60][90]There", {{"Hi", 1.0, 6.0}, {"There", 6.0, 10.8}}},
        {"line ends with carriage returns", "[10][50]Hi\r\n[60][90]There\r\n",
         {{"Hi", 1.0, 6.0}, {"There", 6.0, 10.8}}},
        {"carriage return at the end of the text", "[10][50]Hi\r", {{"Hi", 1.0, 6.0}}},
        {"carriage return inside a line stays", "[0][10]A\rB", {{"A\rB", 0.0, 1.2}}},
        {"blanks stay part of the text", "[0][10] Ready to go ", {{" Ready to go ", 0.0, 1.2}}},
        {"empty lines are skipped", "\n\n[0][10]A\n\n\n[10][20]B\n", {{"A", 0.0, 1.2}, {"B", 1.0, 2.4}}},
        {"case is kept", "[0][10]Stop At VK38", {{"Stop At VK38", 0.0, 1.2}}},
        {"leftover token after the timed lines", "[10][50]Hi\nTail end", {{"Hi", 1.0, 6.0}, {"Tail end", 0.0, 0.96}}},
        {"two leftover tokens", "[20]Two", {{"20", 0.0, 0.24}, {"Two", 0.0, 0.36}}},
        {"Polish letters become plain ones", "[0][10]\xB3\xF3\x64\x9F \xA3\xD3\x44\x8F",
         {{"lodz LODZ", 0.0, 1.2}}},
    };
    for (const caption_case &c : cases) {
        SCOPED_TRACE(c.name);
        Transcripts.reset();
        Transcripts.load_captions(c.text);
        expect_lines(c.lines);
    }
}

TEST_F(TranscriptLogTest, EmptyCaptionTextAddsNothing) {
    Transcripts.load_captions("");
    Transcripts.load_captions("\n\r\n");
    EXPECT_TRUE(Transcripts.lines().empty());
}

TEST_F(TranscriptLogTest, RadioStopLineShowsForTenSeconds) {
    Transcripts.add_radio_stop();
    expect_lines({{"!! RADIO-STOP !!", 0.0, 10.0}});
}

TEST_F(TranscriptLogTest, ExpiryWaitsForTheNextCheckPoint) {
    Transcripts.add_caption("first", 0.0, 4.0, false);
    advance_clock(3.9);
    Transcripts.expire();
    EXPECT_EQ(Transcripts.lines().size(), 1u);
    advance_clock(0.2);
    Transcripts.expire();
    EXPECT_TRUE(Transcripts.lines().empty());
    EXPECT_EQ(Transcripts.next_check_deg(), 360.0f);
}

TEST_F(TranscriptLogTest, LinesLeaveStrictlyInInsertionOrder) {
    // Only the front line's end is watched, here 10 s. At 5.0 s that check point is not reached
    // and nothing goes, though the short line ended at 1 s. At 10.5 s all three ends have passed
    // and one sweep empties the log.
    Transcripts.add_caption("long", 0.0, 10.0, false);
    Transcripts.add_caption("short", 0.0, 1.0, false);
    Transcripts.add_caption("middle", 0.0, 6.0, false);
    EXPECT_FLOAT_EQ(Transcripts.next_check_deg(), static_cast<float>(start_deg + 10.0 / 240));

    advance_clock(5.0);
    Transcripts.expire();
    ASSERT_EQ(Transcripts.lines().size(), 3u) << "the short line waits behind the long one";

    advance_clock(5.5);
    Transcripts.expire();
    EXPECT_TRUE(Transcripts.lines().empty());

    // A line still running stops the sweep and becomes the next check point.
    Transcripts.add_caption("a", 0.0, 1.0, false);
    Transcripts.add_caption("b", 0.0, 3.0, false);
    Transcripts.add_caption("c", 0.0, 2.0, false);
    // At 2.5 s a (1 s) goes, b (3 s) stays and stops the sweep, and c is kept behind it although
    // it ended at 2 s.
    advance_clock(2.5);
    Transcripts.expire();
    ASSERT_EQ(Transcripts.lines().size(), 2u);
    EXPECT_EQ(Transcripts.lines().front().text, "b");
    EXPECT_EQ(Transcripts.next_check_deg(), Transcripts.lines().front().to_deg);
}

TEST_F(TranscriptLogTest, LineAddedBeforeMidnightExpiresAfterItWithTheLinesBehindIt) {
    // 23:59:55 is 86395 s, or about 359.979 degrees. The first line ends at 00:00:05, counted as
    // 360.0208 and so past the wrap of the day angle.
    Global.day_angle_deg = (23 * 3600 + 59 * 60 + 55) / seconds_per_degree;
    Transcripts.add_caption("before midnight", 0.0, 10.0, false);
    advance_clock(7.0); // 00:00:02
    ASSERT_LT(Global.day_angle_deg, 1.0);
    Transcripts.add_caption("after midnight", 0.0, 1.0, false);
    Transcripts.add_caption("later", 0.0, 20.0, false);
    ASSERT_EQ(Transcripts.lines().size(), 3u);
    // Past midnight the log counts on from 360.
    EXPECT_FLOAT_EQ(Transcripts.lines()[1].from_deg, static_cast<float>(360.0 + 2.0 / 240));
    EXPECT_NEAR(Transcripts.clock_angle_deg(), 360.0 + 2.0 / 240, 1e-9);

    advance_clock(2.0); // 00:00:04
    Transcripts.expire();
    // The second line ended at 00:00:03 but waits behind the front one, which runs until 00:00:05.
    EXPECT_EQ(Transcripts.lines().size(), 3u);

    advance_clock(2.0); // 00:00:06
    Transcripts.expire();
    ASSERT_EQ(Transcripts.lines().size(), 1u);
    // Both lines that ended by 00:00:05 go in one sweep; this one runs until 00:00:22.
    EXPECT_EQ(Transcripts.lines().front().text, "later");

    advance_clock(20.0); // 00:00:26
    Transcripts.expire();
    EXPECT_TRUE(Transcripts.lines().empty());
    EXPECT_EQ(Transcripts.next_check_deg(), 360.0f);

    // With the list empty the count starts again from the plain day angle.
    Transcripts.add_caption("next", 0.0, 1.0, false);
    // 26 s is the wrapped clock itself, with no 360 added.
    EXPECT_FLOAT_EQ(Transcripts.lines().front().from_deg, static_cast<float>(26.0 / 240));
    advance_clock(1.5);
    Transcripts.expire();
    EXPECT_TRUE(Transcripts.lines().empty());
}

TEST_F(TranscriptLogTest, CaptionFarInTheFutureStaysFinite) {
    // 3e38 still fits a float, whose largest value is about 3.4e38, but 3e38 x 1.2 does not, so
    // the end has to be worked out without overflowing on the way.
    Transcripts.load_captions("[1][3e38]forever");
    ASSERT_EQ(Transcripts.lines().size(), 1u);
    EXPECT_TRUE(std::isfinite(Transcripts.lines().front().to_deg));
    // 1e300 s is far beyond a float even in degrees, and the end is held at the largest float
    // instead of infinity.
    Transcripts.add_caption("beyond", 0.0, 1e300, false);
    EXPECT_EQ(Transcripts.lines().back().to_deg, std::numeric_limits<float>::max());
}

TEST_F(TranscriptLogTest, CaptionWithEqualStartAndEndIsNotAdded) {
    Transcripts.add_caption("nothing", 2.0, 2.0, false);
    EXPECT_TRUE(Transcripts.lines().empty());
    Transcripts.add_caption("!! RADIO-STOP !!", 0.0, 10.0, true);
    ASSERT_EQ(Transcripts.lines().size(), 1u);
    EXPECT_NEAR(seconds_after_start(Transcripts.lines()[0].from_deg), 0.0, 1e-3);
    // Near 150 neighbouring floats lie about 0.0000153 degrees, or 0.0037 s, apart. Rounding can
    // thus shift a point by up to 0.0018 s, which the 2e-3 allows for; the start angle itself is
    // exact.
    EXPECT_NEAR(seconds_after_start(Transcripts.lines()[0].to_deg), 10.0, 2e-3);
    EXPECT_TRUE(Transcripts.lines()[0].highlight);
}

TEST_F(TranscriptLogTest, TimedLinesOfACaptionFile) {
    Transcripts.load_captions("[10][50]Hi\n[60][90] There\n");
    ASSERT_EQ(Transcripts.lines().size(), 2u);
    const auto &hi = Transcripts.lines()[0];
    const auto &there = Transcripts.lines()[1];
    EXPECT_EQ(hi.text, "Hi");
    EXPECT_NEAR(seconds_after_start(hi.from_deg), 1.0, 2e-3);
    EXPECT_NEAR(seconds_after_start(hi.to_deg), 6.0, 2e-3);
    // A blank after the bracket belongs to the text.
    EXPECT_EQ(there.text, " There");
    EXPECT_NEAR(seconds_after_start(there.from_deg), 6.0, 2e-3);
    EXPECT_NEAR(seconds_after_start(there.to_deg), 10.8, 2e-3);
    EXPECT_FALSE(there.highlight);
}

TEST_F(TranscriptLogTest, TextWithoutTimesIsShownByItsLength) {
    Transcripts.load_captions("Hello");
    ASSERT_EQ(Transcripts.lines().size(), 1u);
    EXPECT_EQ(Transcripts.lines()[0].text, "Hello");
    EXPECT_NEAR(seconds_after_start(Transcripts.lines()[0].to_deg), 0.6, 2e-3);

    // What is left after the last whole line, one token after another.
    Transcripts.reset();
    Transcripts.load_captions("[0][10]One\nTwo\nThree");
    ASSERT_EQ(Transcripts.lines().size(), 3u);
    EXPECT_EQ(Transcripts.lines()[1].text, "Two");
    // Leftover tokens do not queue up in time: Three starts at 0 like the others and ends after 5
    // x 0.12 s.
    EXPECT_NEAR(seconds_after_start(Transcripts.lines()[2].to_deg), 0.6, 2e-3);
}

TEST_F(TranscriptLogTest, PolishLettersArePlainAndCaseIsKept) {
    Transcripts.load_captions("[0][10]Za\xbf\xf3\xb3\xe6 G\xea\x9cl\xb9 Ja\x9f\xf1");
    ASSERT_EQ(Transcripts.lines().size(), 1u);
    EXPECT_EQ(Transcripts.lines()[0].text, "Zazolc Gesla Jazn");
    Transcripts.load_captions("");
    // Loading adds to the log, and an empty text neither adds a line nor clears the old one.
    EXPECT_EQ(Transcripts.lines().size(), 1u);
}

} // namespace
