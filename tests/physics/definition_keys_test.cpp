/*
 * Checks the text layer under the definition reader: finding a key in a line, converting its
 * value, and turning words into numeric codes. find_key_value cuts the raw value out of the line,
 * and get_key_value and parse_keyed_value convert such a value, falling back to a default text
 * when there is none. Their result tells whether the line gave a value, not whether it was a
 * sensible number. The word, axle and brake valve functions take the text alone, with no key.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "physics/brake_valve_names.h"
#include "physics/definition_keys.h"
#include "physics/definition_words.h"

namespace {

// One lookup: the key, the line searched and the expected raw value. An empty value stands both
// for a key that is absent and for one with nothing after the equals sign.
struct key_case {
    const char *key;
    const char *line;
    const char *value;
};

// The equals sign must follow the key directly, so M does not match Mred=4. Blanks after the sign
// are skipped and the next blank ends the value: "M=  7 x" gives 7. Case counts, and an empty key
// finds nothing.
constexpr key_case key_cases[] = {
    {"M", "Param. M=2 Vmax=120", "2"},
    {"Vmax", "Param. M=2 Vmax=120", "120"},
    {"M", "Param.M=2", ""},           // a key needs a blank before it
    {"M", "M=5", "5"},                // or the start of the line
    {"M", "Param. XM=1 M=3", "3"},
    {"M", "Param. Mred=4", ""},
    {"Mred", "Param. M=1 Mred=4", "4"},
    {"M", "Param. M=", ""},
    {"M", "Param. M=   ", ""},
    {"M", "Param. M=  7 x", "7"},
    {"M", "Param. M=1 M=2", "1"},     // first occurrence wins
    {"M", "Param.\tM=1", ""},         // a tab hides the key
    {"M", "Param. M=1\t2 x", "1\t2"}, // and belongs to a value
    {"m", "Param. M=1", ""},
    {"", "Param. =1", ""},
};

TEST(FindKeyValue, TakesTheValueOfAKeyAtThePairStart) {
    for (const key_case &c : key_cases) {
        EXPECT_EQ(find_key_value(c.key, c.line), c.value) << c.key << " in '" << c.line << "'";
    }
}

// Reading stops at the first character that cannot continue the number, so 2.7 gives 2 for an int
// and -3.5kg gives -3.5.
TEST(GetKeyValue, ReadsNumbersAsAStreamWould) {
    int i = -1;
    EXPECT_TRUE(get_key_value(i, "A", "x A=2.7", ""));
    EXPECT_EQ(i, 2);
    // Text with no number still returns true, because the key has a value; the target is
    // overwritten with 0.
    EXPECT_TRUE(get_key_value(i, "A", "x A=abc", ""));
    EXPECT_EQ(i, 0);
    EXPECT_TRUE(get_key_value(i, "A", "x A=+5", ""));
    EXPECT_EQ(i, 5);
    EXPECT_TRUE(get_key_value(i, "A", "x A=-12x", ""));
    EXPECT_EQ(i, -12);
    // Too large for an int, so the result is held at the largest int and does not wrap.
    EXPECT_TRUE(get_key_value(i, "A", "x A=99999999999", ""));
    EXPECT_EQ(i, std::numeric_limits<int>::max());

    long l = 0;
    EXPECT_TRUE(get_key_value(l, "A", "x A=123456", ""));
    EXPECT_EQ(l, 123456);

    double d = -1;
    EXPECT_TRUE(get_key_value(d, "A", "x A=1e3", ""));
    EXPECT_DOUBLE_EQ(d, 1000.0);
    EXPECT_TRUE(get_key_value(d, "A", "x A=.25", ""));
    EXPECT_DOUBLE_EQ(d, 0.25);
    EXPECT_TRUE(get_key_value(d, "A", "x A=-3.5kg", ""));
    EXPECT_DOUBLE_EQ(d, -3.5);
    // Overflow stops at the largest finite double with its sign kept, and underflow gives 0, so a
    // stored number stays finite.
    EXPECT_TRUE(get_key_value(d, "A", "x A=1e400", ""));
    EXPECT_EQ(d, std::numeric_limits<double>::max());
    EXPECT_TRUE(get_key_value(d, "A", "x A=-2e400", ""));
    EXPECT_EQ(d, -std::numeric_limits<double>::max());
    EXPECT_TRUE(get_key_value(d, "A", "x A=1e-400", ""));
    EXPECT_EQ(d, 0.0);
    // Reaches the same two limits with plain digits and no exponent, which also tries values of
    // over 400 characters.
    EXPECT_TRUE(get_key_value(d, "A", "x A=0." + std::string(400, '0') + "1", ""));
    EXPECT_EQ(d, 0.0);
    EXPECT_TRUE(get_key_value(d, "A", "x A=1" + std::string(400, '0'), ""));
    EXPECT_EQ(d, std::numeric_limits<double>::max());

    float f = -1;
    EXPECT_TRUE(get_key_value(f, "A", "x A=0.5", ""));
    EXPECT_FLOAT_EQ(f, 0.5f);
    // 1e39 fits a double but not a float (about 3.4e38 at most), so the limit has to be that of
    // the target type; likewise 1e-50 becomes 0.
    EXPECT_TRUE(get_key_value(f, "A", "x A=1e39", ""));
    EXPECT_EQ(f, std::numeric_limits<float>::max());
    EXPECT_TRUE(get_key_value(f, "A", "x A=1e-50", ""));
    EXPECT_EQ(f, 0.0f);
}

// An exponent mark followed by no digit makes the whole number 0, so 1e is not read as 1. Once the
// exponent has a digit, the rest is dropped: 1e5e is 100000 and 4e2.5 is 4e2 = 400.
TEST(GetKeyValue, AnExponentMarkWithoutDigitsSpoilsTheRealNumber) {
    const struct {
        const char *value;
        double real; // as a stream reads it
    } cases[] = {{"1e", 0}, {"1e+", 0}, {"2.5E-x", 0}, {"3ex", 0}, {"1e5e", 100000}, {"2e3", 2000}, {"4e2.5", 400}};
    for (const auto &c : cases) {
        const std::string line = std::string("x A=") + c.value;
        double d = 7;
        EXPECT_TRUE(get_key_value(d, "A", line, ""));
        EXPECT_EQ(d, c.real) << c.value;
        float f = 7;
        EXPECT_TRUE(get_key_value(f, "A", line, ""));
        EXPECT_EQ(f, static_cast<float>(c.real)) << c.value;
        int i = 7;
        get_key_value(i, "A", line, "");
        // Every case starts with a single digit followed by a point or a mark, so that digit is
        // the expected integer: 3 for 3ex.
        EXPECT_EQ(i, c.value[0] - '0') << c.value; // an integer stops before the mark
    }
    // read_number_text reports the failure and leaves its target alone, whereas get_key_value
    // stores 0 for the same text.
    float offset = 5;
    EXPECT_FALSE(read_number_text("1e", offset));
    EXPECT_EQ(offset, 5.0f);
}

// Starting from 7 shows that 0 is really written and the old value not just kept.
TEST(GetKeyValue, NonFiniteTextsStoreZero) {
    for (const char *text : {"inf", "-inf", "nan", "infinity", "NAN"}) {
        double d = 7;
        get_key_value(d, "A", std::string("x A=") + text, "");
        EXPECT_EQ(d, 0.0) << text;
        float f = 7;
        get_key_value(f, "A", std::string("x A=") + text, "");
        EXPECT_EQ(f, 0.0f) << text;
    }
}

// With an empty default the target stays untouched; otherwise the default is converted and stored.
// Both return false, and so does a key with an empty value, which is treated as absent.
TEST(GetKeyValue, AbsentKeyUsesTheDefaultOrKeepsTheValue) {
    double d = 4;
    EXPECT_FALSE(get_key_value(d, "A", "x B=1", ""));
    EXPECT_EQ(d, 4.0);
    EXPECT_FALSE(get_key_value(d, "A", "x B=1", "0.3"));
    EXPECT_DOUBLE_EQ(d, 0.3);
    EXPECT_FALSE(get_key_value(d, "A", "x A=", "9"));
    EXPECT_EQ(d, 9.0);
}

// The raw value may contain a tab, but the string conversion ends there, so ab\tcd gives ab.
TEST(GetKeyValue, TextStopsAtWhiteSpace) {
    std::string s = "old";
    EXPECT_TRUE(get_key_value(s, "A", "x A=ab\tcd e", ""));
    EXPECT_EQ(s, "ab");
    EXPECT_FALSE(get_key_value(s, "A", "x", "none"));
    EXPECT_EQ(s, "none");
}

TEST(ParseKeyedValue, OnlyYesInAnyCaseIsTrue) {
    const struct {
        const char *text;
        bool expected;
    } cases[] = {{"yes", true}, {"Yes", true}, {"YES", true}, {"1", false}, {"true", false}, {"no", false}};
    for (const auto &c : cases) {
        // Starts from the opposite of the expected result, so a call that writes nothing fails.
        bool b = !c.expected;
        EXPECT_TRUE(parse_keyed_value(b, "K", std::string("x K=") + c.text, ""));
        EXPECT_EQ(b, c.expected) << c.text;
    }
    // As with numbers, an absent key keeps the value unless a default is given.
    bool b = true;
    EXPECT_FALSE(parse_keyed_value(b, "K", "x", ""));
    EXPECT_TRUE(b);
    EXPECT_FALSE(parse_keyed_value(b, "K", "x", "no"));
    EXPECT_FALSE(b);
}

TEST(StartsWith, IsCaseSensitiveAndNeedsTheWholePrefix) {
    EXPECT_TRUE(starts_with("Param.", "Param. M=1"));
    EXPECT_TRUE(starts_with("Param.", "Param."));
    EXPECT_FALSE(starts_with("Param.", "param. M=1"));
    // The text may be shorter than the prefix; that is a plain mismatch.
    EXPECT_FALSE(starts_with("Param.", "Para"));
    EXPECT_TRUE(starts_with("", "x"));
}

// Capitals count as A=1 to Z=26, so Bo'Bo' is 2 + 2 = 4. Small letters and marks add nothing,
// which is why co-co gives 0.
TEST(AxleSums, CountLettersByAlphabetPositionAndDigitsByValue) {
    const struct {
        const char *arrangement;
        int letters;
        int digits;
    } cases[] = {
        {"Bo'Bo'", 4, 0}, {"BB", 4, 0}, {"1D", 4, 1}, {"2'2'", 0, 4}, {"0A0", 1, 0}, {"Z9", 26, 9}, {"", 0, 0},
        {"co-co", 0, 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(sum_axle_letters(c.arrangement), c.letters) << c.arrangement;
        EXPECT_EQ(sum_axle_digits(c.arrangement), c.digits) << c.arrangement;
    }
}

// Names that match no entry get 0 from these lookups, also when they differ just in case or have
// an extra letter. Two names may share a code, as DumbDE and DieselElectric do.
TEST(WordTables, MatchWholeWordsCaseSensitively) {
    EXPECT_EQ(engine_kind_from_name("ElectricSeriesMotor"), 3);
    EXPECT_EQ(engine_kind_from_name("DumbDE"), 7);
    EXPECT_EQ(engine_kind_from_name("DieselElectric"), 7);
    EXPECT_EQ(engine_kind_from_name("dieselengine"), 0);
    EXPECT_EQ(engine_kind_from_name("DieselEngineX"), 0);
    EXPECT_EQ(power_kind_from_name("SteamPower"), 4);
    EXPECT_EQ(power_kind_from_name(""), 0);
    EXPECT_EQ(power_supply_kind_from_name("CurrentCollector"), 5);
    EXPECT_EQ(power_supply_kind_from_name("Heater"), 7);
    EXPECT_EQ(power_supply_kind_from_name("accu"), 0);
    EXPECT_EQ(code_of(category_words, "airplane,"), 8);
    EXPECT_EQ(code_of(category_words, "airplane"), 0);
    EXPECT_EQ(code_of(compressor_power_words, "Elsewhere", 1), 1);
}

// A name containing ESt without an entry of its own gets type 19, as ESt3D and xxESt show, while
// ESt4 and EStED have their own codes. Other unknown names, the empty one and lower-case spellings
// get 29.
TEST(BrakeValveNames, GiveTypeCodesAndFamilies) {
    const struct {
        const char *name;
        int type;
        int family;
    } cases[] = {
        {"W", 1, 1},      {"W_Lu_XR", 4, 1}, {"K", 5, 0},      {"Hikp1", 14, 0},   {"KE", 15, 6},
        {"SW", 16, 0},    {"EStED", 17, 7},  {"NESt3", 18, 0}, {"ESt3", 19, 5},    {"LSt", 20, 7},
        {"ESt4", 21, 5},  {"ESt3AL2", 22, 5}, {"EP1", 23, 5},  {"EP2", 24, 5},     {"M483", 25, 0},
        {"CV1_L_TR", 26, 9}, {"CV1", 27, 9}, {"CV1_R", 28, 0}, {"ESt3D", 19, 5},   {"xxESt", 19, 5},
        {"est3", 29, 0},  {"", 29, 0},       {"w", 29, 0},
    };
    for (const auto &c : cases) {
        const int type = brake_valve_type_from_name(c.name);
        EXPECT_EQ(type, c.type) << c.name;
        // The family is looked up from the type code, not the name, so names that share a type
        // share a family. Similar names can still differ: CV1 is in family 9, CV1_R in 0.
        EXPECT_EQ(brake_valve_family(type), c.family) << c.name;
    }
}

} // namespace
