/*
 * Tests small helpers for text, number formatting and parsing, random draws, bit flags and clock
 * times. Many cases sit in tables of inputs and expected results that a loop walks through. The
 * random tests share a fixture that seeds the program's engine and a private copy alike, so the
 * copy predicts the draws and shows how many were taken. Number text is also checked under a
 * foreign global locale.
 */
#include "foundation/utilities.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <ctime>
#include <limits>
#include <locale>
#include <random>
#include <string>
#include <vector>

#include "foundation/config.h"
#include "foundation/parser.h"

namespace {

TEST(TextHelpers, CaseAndCharacterReplacementTouchOnlyAscii) {
    EXPECT_EQ(to_lower_copy("MiXeD 123 \xC5Z"), "mixed 123 \xC5z");
    EXPECT_EQ(to_upper_copy("MiXeD 123 \xE5z"), "MIXED 123 \xE5Z");
    EXPECT_EQ(replace_character("a_b_c", '_', ' '), "a b c");
    EXPECT_EQ(replace_character("", '_', ' '), "");
}

struct split_case {
    const char *text;
    std::vector<std::string> pieces;
};

// A delimiter ends a piece, so a closing one adds no empty piece after it: "a,," gives "a" and "",
// and a lone "," gives one empty piece. Empty text gives no pieces at all.
const split_case split_cases[] = {
    {",a,,b,", {"", "a", "", "b"}},
    {"", {}},
    {"abc", {"abc"}},
    {",", {""}},
    {",,", {"", ""}},
    {"a,b", {"a", "b"}},
    {"a,,", {"a", ""}},
};

TEST(TextHelpers, SplitsLikeReadingLinesWithTheDelimiter) {
    for (const auto &c : split_cases) {
        EXPECT_EQ(split_text(c.text, ','), c.pieces) << '"' << c.text << '"';
    }
}

TEST(TextHelpers, SplitIntoAppendsToTheList) {
    std::vector<std::string> pieces{"kept"};
    split_text_into("x:y", ':', pieces);
    EXPECT_EQ(pieces, (std::vector<std::string>{"kept", "x", "y"}));
}

TEST(TextHelpers, LocalTimeTextNamesTheCurrentYear) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    EXPECT_NE(local_time_text().find(std::to_string(local.tm_year + 1900)), std::string::npos);
}

struct parse_int_case {
    const char *text;
    int expected;
};

// Blanks and a sign may lead, and reading stops at the first character that is not a digit, so
// "3.9" gives 3. The fallback -1 covers text without a leading number and 99999999999, which does
// not fit an int.
const parse_int_case parse_int_cases[] = {
    {"42", 42},   {"  -7x", -7}, {"+3", 3},   {"3.9", 3},           {"12abc", 12},
    {"abc", -1},  {"", -1},      {"-", -1},   {"99999999999", -1},   {"x12", -1},
};

TEST(NumberText, ParseIntReadsTheLeadingIntegerOrGivesTheFallback) {
    for (const auto &c : parse_int_cases) {
        EXPECT_EQ(parse_int(c.text, -1), c.expected) << '"' << c.text << '"';
    }
}

TEST(NumberText, FormatsIntegers) {
    EXPECT_EQ(format_number(42), "42");
    EXPECT_EQ(format_number(-5), "-5");
    EXPECT_EQ(format_number(7, 3, 5), "    7");
    EXPECT_EQ(format_number(123456, 2, 3), "123456");
    EXPECT_EQ(format_number(4000000000u), "4000000000");
}

struct double_format_case {
    double value;
    int precision; // -1: default notation
    int width;     // 0: no padding
    const char *expected;
};

const double_format_case double_format_cases[] = {
    {3.14159, -1, 0, "3.14159"},
    {1234567.0, -1, 0, "1.23457e+06"},
    {0.1, -1, 0, "0.1"},
    {100.0, -1, 0, "100"},
    {0.0001, -1, 0, "0.0001"},
    {0.00001, -1, 0, "1e-05"},
    {3.14159, 2, 0, "3.14"},
    {3.14159, 2, 8, "    3.14"},
    {-0.5, 3, 0, "-0.500"},
    {12.0, 0, 0, "12"},
    {1e20, 1, 0, "100000000000000000000.0"},
    {-1.25, 1, 7, "   -1.2"},
};

TEST(NumberText, FormatsDoubles) {
    for (const auto &c : double_format_cases) {
        const std::string text = (c.precision < 0) ? format_number(c.value)
                                 : (c.width == 0)  ? format_number(c.value, c.precision)
                                                   : format_number(c.value, c.precision, c.width);
        EXPECT_EQ(text, c.expected) << c.value;
    }
}

TEST(NumberText, FormatsHexWithPrefixAndZeroPadding) {
    EXPECT_EQ(format_hex(255, 4), "0x00FF");
    EXPECT_EQ(format_hex(0xABC, 0), "0xABC");
    EXPECT_EQ(format_hex(16, 1), "0x10");
    EXPECT_EQ(format_hex(0, 2), "0x00");
    // Negative numbers show their 32-bit two's complement pattern, and the digit count of 2 does
    // not shorten it.
    EXPECT_EQ(format_hex(-1, 2), "0xFFFFFFFF");
}

TEST(NumberText, FormatsAndParsesThreeVectors) {
    EXPECT_EQ(format_xyz(glm::dvec3(1.0, -2.5, 1000.0)), "1.00, -2.50, 1000.00");

    cParser full("1.5 -2 3e1 next");
    EXPECT_EQ(parse_xyz(full), glm::dvec3(1.5, -2.0, 30.0));
    EXPECT_EQ(full.NextToken<std::string>(), "next");

    cParser short_input("4 5");
    EXPECT_EQ(parse_xyz(short_input), glm::dvec3(4.0, 5.0, 0.0));
}

// A global locale with a comma decimal point and digit grouping must not leak into
// data text.
struct comma_decimals : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

TEST(NumberText, IgnoresTheGlobalLocale) {
    // The locale takes ownership of the facet and deletes it with its last copy. With this facet a
    // stream would write 1234.5 as 1.234,5 and read "1.234" as 1234.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new comma_decimals));
    const std::string fixed = format_number(1234.5, 1);
    const std::string general = format_number(1234.5);
    const int parsed = parse_int("1.234", 0);
    std::locale::global(previous);
    EXPECT_EQ(fixed, "1234.5");
    EXPECT_EQ(general, "1234.5");
    EXPECT_EQ(parsed, 1);
}

TEST(Numbers, LargerAndSmallerPickTheFirstOnlyWhenStrictlyBeyond) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(larger_of(2.0, 1.0), 2.0);
    EXPECT_EQ(larger_of(1.0, 2.0), 2.0);
    EXPECT_EQ(smaller_of(2.0, 1.0), 1.0);
    // Comparisons with NaN are false, so the second argument is returned: 1.0 here, and the NaN
    // itself in the next line.
    EXPECT_EQ(larger_of(nan, 1.0), 1.0);
    EXPECT_TRUE(std::isnan(smaller_of(1.0, nan)));
}

class RandomDraws : public ::testing::Test {
protected:
    void SetUp() override {
        Global.random_engine.seed(20261221u);
        reference.seed(20261221u);
        DebugModeFlag = false;
    }
    void TearDown() override { DebugModeFlag = false; }

    std::mt19937 reference;
};

TEST_F(RandomDraws, RandomBetweenUsesTwoEngineOutputs) {
    // The two draws need separate statements because their order matters: the first output
    // supplies the low 32 bits and the second the high 32. Dividing by 2^64 scales the number into
    // the unit range.
    const double low = reference();
    const double high = reference();
    const double expected_u = (low + high * 4294967296.0) / 18446744073709551616.0;

    EXPECT_DOUBLE_EQ(random_between(0.0, 1.0), expected_u);
    // Equal next outputs show that exactly two values were drawn.
    EXPECT_EQ(Global.random_engine(), reference());
}

TEST_F(RandomDraws, RandomBetweenStaysInItsRange) {
    for (int i = 0; i < 1000; ++i) {
        const double value = random_between(-3.0, 5.0);
        ASSERT_GE(value, -3.0);
        ASSERT_LT(value, 5.0);
    }
    EXPECT_EQ(random_between(2.0, 2.0), 2.0);
}

TEST_F(RandomDraws, FailureCheckDrawsOnlyWhenTheLimitIsExceeded) {
    EXPECT_FALSE(random_failure_check(1.0, 1.0, 100.0));
    EXPECT_FALSE(random_failure_check(0.5, 1.0, 100.0));
    // Debug mode suppresses the failure although 2.0 exceeds the limit 1.0, and does so without a
    // draw.
    DebugModeFlag = true;
    EXPECT_FALSE(random_failure_check(2.0, 1.0, 100.0));
    DebugModeFlag = false;
    // Nothing was drawn so far.
    EXPECT_EQ(Global.random_engine(), reference());
}

TEST_F(RandomDraws, FailureCheckComparesTheRatioWithADraw) {
    // limit * factor / value >= 1 always beats a draw in [0, 1); 0 never does.
    for (int i = 0; i < 100; ++i) {
        EXPECT_TRUE(random_failure_check(2.0, 1.0, 2.0));
        EXPECT_FALSE(random_failure_check(2.0, 1.0, 0.0));
    }
    int failures = 0;
    for (int i = 0; i < 4000; ++i) {
        failures += random_failure_check(4.0, 1.0, 1.0) ? 1 : 0;
    }
    // The expected share is 1.0 x 1.0 / 4.0 = 0.25. Over 4000 draws its standard deviation is
    // about 0.007, so 0.03 leaves more than four of them, and the fixed seed repeats the same
    // sequence.
    EXPECT_NEAR(failures / 4000.0, 0.25, 0.03);
}

struct flag_case {
    int flags;
    int mask;
    bool changed;
    int after;
};

// A positive mask sets its bits, a negative one clears those of its absolute value. Clearing needs
// the whole mask present: 6 with -6 becomes 0, while 2 with -6 stays 2. INT_MIN has no positive
// counterpart and clears bit 31.
const flag_case change_cases[] = {
    {2, 6, true, 6},  {6, 6, false, 6}, {6, -6, true, 0}, {2, -6, false, 2},
    {5, 0, false, 5}, {0, 1, true, 1},  {-1, -1, true, -2},
    {INT_MIN, INT_MIN, true, 0},
};

TEST(FlagBits, ChangeSetsOrClearsWholeMasks) {
    for (const auto &c : change_cases) {
        int flags = c.flags;
        EXPECT_EQ(change_flag_bits(flags, c.mask), c.changed) << c.flags << " " << c.mask;
        EXPECT_EQ(flags, c.after) << c.flags << " " << c.mask;
    }
}

TEST(FlagBits, ClearNeedsEveryBitOfTheMask) {
    int flags = 7;
    EXPECT_TRUE(clear_flag_bits(flags, 5));
    EXPECT_EQ(flags, 2);
    EXPECT_FALSE(clear_flag_bits(flags, 6));
    EXPECT_EQ(flags, 2);
}

TEST(FlagBits, LowestSetBit) {
    const std::pair<int, int> cases[] = {{1, 0}, {8, 3}, {12, 2}, {-1, 0}, {INT_MIN, 31}, {0, -1}};
    for (const auto &[value, index] : cases) {
        EXPECT_EQ(lowest_set_bit(value), index) << value;
    }
}

struct clock_case {
    double hour1, minute1, hour2, minute2;
    double expected;
};

// Raw differences are folded by 1440 minutes: 23:50 to 0:10 is -1420, which becomes 20. Exactly
// half a day keeps its sign, and the negative hour gives 0.
const clock_case clock_cases[] = {
    {23, 50, 0, 10, 20}, {0, 10, 23, 50, -20}, {10, 0, 12, 30, 150},
    {5, 0, -1, 0, 0},    {0, 0, 12, 0, 720},   {12, 0, 0, 0, -720},
    {6, 15.5, 6, 15, -0.5},
};

TEST(ClockTime, MinutesDifferenceFoldsAroundMidnight) {
    for (const auto &c : clock_cases) {
        EXPECT_DOUBLE_EQ(clock_minutes_difference(c.hour1, c.minute1, c.hour2, c.minute2), c.expected)
            << c.hour1 << ":" << c.minute1 << " -> " << c.hour2 << ":" << c.minute2;
    }
}

} // namespace
