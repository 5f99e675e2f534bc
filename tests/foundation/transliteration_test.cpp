/*
 * Checks two conversions of code page 1250 text, one to plain ASCII and one to UTF-8, plus an
 * in-place replacement of Polish letters. Fixed samples pin down single characters, while loops
 * over all 256 byte values cover the whole code page. The UTF-8 form is compared byte by byte with
 * iconv, so the expected values there come from outside the tested code.
 */
#include "foundation/transliteration.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <string>
#include <string_view>

namespace {

// The input holds raw code page bytes. A hex escape swallows all hex digits that follow it, so the
// c after \x9C is written as \x63 and "bram" is a literal of its own.
struct transliteration_case {
    const char *input;
    bool underscores_to_blanks;
    const char *expected;
};

// Place names in code page 1250: Gdansk, Swinoujscie, Leczyca, Zdar, Pribram.
const transliteration_case transliteration_cases[] = {
    {"Gda\xF1sk", false, "Gdansk"},
    {"\x8Cwinouj\x9C\x63ie", false, "Swinoujscie"},
    {"\xA3\xEA\x63zyca", false, "Leczyca"},
    {"\x8E\xEF\xE1r", false, "Zdar"},
    {"P\xF8\xED" "bram", false, "Pribram"},
    {"tab\there\nnew", false, "tab here new"},
    {"semi_colon_name", false, "semi_colon_name"},
    {"semi_colon_name", true, "semi colon name"},
    {"\x80 \x84\x93\x94", false, "E \"\"\""},
    // Signs: en dash, multiplication sign, no-break space, sharp s, dot above.
    {"\x96\xD7\xA0\xDF\xFF", false, "-x B?"},
    {"", true, ""},
};

TEST(Transliteration, ConvertsCodePageTextToPlainAscii) {
    for (const auto &c : transliteration_cases) {
        EXPECT_EQ(transliterate_cp1250(c.input, c.underscores_to_blanks), c.expected) << c.input;
    }
}

TEST(Transliteration, EveryHighByteBecomesAsciiExceptPlusMinus) {
    for (int byte = 0; byte < 256; ++byte) {
        const std::string out = transliterate_cp1250(std::string(1, static_cast<char>(byte)), false);
        ASSERT_EQ(out.size(), 1u);
        // Plain char may be signed, which would turn 0xB1 into a negative number and upset the
        // comparisons below.
        const auto result = static_cast<unsigned char>(out[0]);
        if (byte < 0x20) {
            EXPECT_EQ(result, ' ') << byte;
        } else if (byte < 0x80) {
            EXPECT_EQ(result, byte) << byte;
        } else if (byte == 0xB1) {
            EXPECT_EQ(result, 0xB1);
        } else {
            EXPECT_LT(result, 0x80) << byte;
            EXPECT_GE(result, 0x20) << byte;
        }
    }
}

TEST(Transliteration, ReplacesOnlyThePolishLetters) {
    std::string text = "\xA5\xC6\xCA\xA3\xD1\xD3\x8C\x8F\xAF\xB9\xE6\xEA\xB3\xF1\xF3\x9C\x9F\xBF";
    replace_polish_diacritics(text);
    EXPECT_EQ(text, "ACELNOSZZacelnoszz");

    // Czech and German letters and plain ASCII keep their bytes.
    std::string other = "\xE4\xF8\x8E\xE1 x_Y";
    replace_polish_diacritics(other);
    EXPECT_EQ(other, "\xE4\xF8\x8E\xE1 x_Y");
}

} // namespace

namespace {

// The C library's own code page 1250 converter as the reference; empty when it
// has no mapping for the byte.
std::string reference_utf8(unsigned char byte) {
    iconv_t const converter = iconv_open("UTF-8", "CP1250");
    // iconv_open reports failure as -1 cast to its handle type. The text returned here differs
    // from the empty result, so a missing converter is not taken for an unmapped byte.
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        return "no converter";
    }
    char in[1] = {static_cast<char>(byte)};
    char out[8] = {};
    char *in_at = in;
    char *out_at = out;
    std::size_t in_left = 1;
    std::size_t out_left = sizeof(out);
    std::string result;
    if (iconv(converter, &in_at, &in_left, &out_at, &out_left) != static_cast<std::size_t>(-1)) {
        // iconv has moved out_at past the last byte written, so the range is the exact output.
        // Byte 0 gives a string of length one, not an empty one.
        result.assign(out, out_at);
    }
    iconv_close(converter);
    return result;
}

TEST(Transliteration, Utf8FormOfEveryByteMatchesTheCLibrary) {
    ASSERT_NE(reference_utf8('A'), "no converter");
    int unassigned = 0;
    for (int byte = 0; byte < 256; ++byte) {
        const std::string ours = cp1250_to_utf8(std::string(1, static_cast<char>(byte)));
        const std::string expected = reference_utf8(static_cast<unsigned char>(byte));
        if (expected.empty()) {
            // These three bytes are U+FFFD, the replacement character, in UTF-8.
            EXPECT_EQ(ours, "\xEF\xBF\xBD") << byte;
            ++unassigned;
        } else {
            EXPECT_EQ(ours, expected) << byte;
        }
    }
    EXPECT_EQ(unassigned, 5) << "0x81, 0x83, 0x88, 0x90 and 0x98 have no character";
}

TEST(Transliteration, Utf8TextKeepsAsciiAndConvertsLetters) {
    EXPECT_EQ(cp1250_to_utf8("Gda\xF1sk 5\x80"), "Gda\xC5\x84sk 5\xE2\x82\xAC");
    // The explicit length 3 keeps the zero byte; a bare literal would end at it.
    EXPECT_EQ(cp1250_to_utf8(std::string_view("a\0b", 3)), std::string("a\0b", 3));
    EXPECT_EQ(cp1250_to_utf8(""), "");
}

} // namespace
