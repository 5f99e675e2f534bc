/*
 * Pins the byte layout of the binary_io writers by comparing their output with literal byte
 * strings, and checks what the readers give back, short input included. Writers run against a
 * fresh string stream through one small helper, while readers get streams built from the same kind
 * of literals. The round-trip test sends values of differing widths through a single stream, so
 * its reads must follow the order of its writes exactly. The last test stands apart and covers
 * compound addition of scene_vertex.
 */
#include "foundation/binary_io.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <string>

#include "foundation/scene_vertex.h"

namespace {

// Takes ints so that values such as 0xFE can stand in the braces without a narrowing error where
// char is signed. Zero bytes are kept, because push_back does not treat them as an end.
std::string bytes(std::initializer_list<int> values) {
    std::string text;
    for (int v : values) {
        text.push_back(static_cast<char>(v));
    }
    return text;
}

// The callable gets the stream by reference and makes its write calls on it; what comes back is
// exactly the bytes of that one callable.
template <typename Write>
std::string written(Write write) {
    std::ostringstream output;
    write(output);
    return output.str();
}

TEST(BinaryIo, IntegersAreLittleEndian) {
    EXPECT_EQ(written([](auto &o) { binary_io::write_uint32(o, 0x01020304u); }), bytes({4, 3, 2, 1}));
    EXPECT_EQ(written([](auto &o) { binary_io::write_uint16(o, 0xBEEF); }), bytes({0xEF, 0xBE}));
    // In two's complement -2 is 0xFFFFFFFE, so the lowest byte, 0xFE, comes first.
    EXPECT_EQ(written([](auto &o) { binary_io::write_int32(o, -2); }), bytes({0xFE, 0xFF, 0xFF, 0xFF}));

    // Ten bytes hold two four-byte values and one two-byte value. The reads use them up exactly,
    // which does not fail the stream.
    std::istringstream input(bytes({4, 3, 2, 1, 0xFE, 0xFF, 0xFF, 0xFF, 0xEF, 0xBE}));
    EXPECT_EQ(binary_io::read_uint32(input), 0x01020304u);
    EXPECT_EQ(binary_io::read_int32(input), -2);
    EXPECT_EQ(binary_io::read_uint16(input), 0xBEEF);
    EXPECT_TRUE(input);
}

TEST(BinaryIo, FloatsAreIeeeLittleEndian) {
    // 1.0f has the bits 0x3F800000 and -2.0 has 0xC000000000000000, so the bytes with sign and
    // exponent come last.
    EXPECT_EQ(written([](auto &o) { binary_io::write_float32(o, 1.0f); }), bytes({0, 0, 0x80, 0x3F}));
    EXPECT_EQ(written([](auto &o) { binary_io::write_float64(o, -2.0); }), bytes({0, 0, 0, 0, 0, 0, 0, 0xC0}));
}

// Each type written then read back must give the same bits, extremes included.
TEST(BinaryIo, EveryTypeRoundTrips) {
    const std::uint16_t u16s[] = {0, 1, 0x8000, 0xFFFF};
    const std::int32_t i32s[] = {0, -1, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()};
    const std::uint32_t u32s[] = {0, 0x80000000u, 0xFFFFFFFFu, 0x12345678u};
    // 1.5e-42f is subnormal, as is 5e-324 below, so flushing tiny values to zero would show up
    // here.
    const float f32s[] = {0.f, -0.f, 1.5e-42f, std::numeric_limits<float>::max(), -std::numeric_limits<float>::infinity()};
    const double f64s[] = {0.0, -0.0, 5e-324, std::numeric_limits<double>::max(), 0.1};
    const glm::dvec3 dvec(1.25, -1e300, 3.0);
    const glm::vec4 vec(0.5f, -0.25f, 1e30f, -7.f);
    // The last text has bytes above 0x7F and blanks, which a formatted read with >> would split. A
    // NUL inside a text could not round-trip, as it marks the end.
    const std::string texts[] = {"", "track01", "\xB9\x9C\xEA with blanks"};

    std::stringstream stream;
    for (auto v : u16s) binary_io::write_uint16(stream, v);
    for (auto v : i32s) binary_io::write_int32(stream, v);
    for (auto v : u32s) binary_io::write_uint32(stream, v);
    for (auto v : f32s) binary_io::write_float32(stream, v);
    for (auto v : f64s) binary_io::write_float64(stream, v);
    binary_io::write_bool(stream, true);
    binary_io::write_bool(stream, false);
    binary_io::write_dvec3(stream, dvec);
    binary_io::write_vec4(stream, vec);
    for (const auto &t : texts) binary_io::write_cstring(stream, t);
    binary_io::write_float32(stream, std::numeric_limits<float>::quiet_NaN());

    // Each bool takes two bytes, hence 2 * 2 for the pair, and each text takes its length plus one
    // NUL. The final 4 is the NaN; the sum is 173.
    const std::size_t expected_size = 4 * 2 + 4 * 4 + 4 * 4 + 5 * 4 + 5 * 8 + 2 * 2 + 24 + 16 +
                                      (0 + 1) + (7 + 1) + (std::string(texts[2]).size() + 1) + 4;
    EXPECT_EQ(stream.str().size(), expected_size);

    for (auto v : u16s) EXPECT_EQ(binary_io::read_uint16(stream), v);
    for (auto v : i32s) EXPECT_EQ(binary_io::read_int32(stream), v);
    for (auto v : u32s) EXPECT_EQ(binary_io::read_uint32(stream), v);
    for (auto v : f32s) {
        const float r = binary_io::read_float32(stream);
        EXPECT_EQ(r, v);
        // -0.f compares equal to 0.f, so the sign needs a check of its own.
        EXPECT_EQ(std::signbit(r), std::signbit(v));
    }
    for (auto v : f64s) {
        const double r = binary_io::read_float64(stream);
        EXPECT_EQ(r, v);
        EXPECT_EQ(std::signbit(r), std::signbit(v));
    }
    EXPECT_TRUE(binary_io::read_bool(stream));
    EXPECT_FALSE(binary_io::read_bool(stream));
    EXPECT_EQ(binary_io::read_dvec3(stream), dvec);
    EXPECT_EQ(binary_io::read_vec4(stream), vec);
    for (const auto &t : texts) EXPECT_EQ(binary_io::read_cstring(stream), t);
    // NaN is unequal even to itself, so it cannot go through the comparing loop above.
    EXPECT_TRUE(std::isnan(binary_io::read_float32(stream)));
    EXPECT_TRUE(stream);
    // Nothing may be left over, or a reader took fewer bytes than its writer put out.
    EXPECT_EQ(stream.peek(), std::char_traits<char>::eof());
}

TEST(BinaryIo, BoolIsTrueOnlyForOne) {
    // Read as two-byte little-endian numbers these are 1, 2, 256 and 0, and only 1 counts as true.
    std::istringstream input(bytes({1, 0, 2, 0, 0, 1, 0, 0}));
    EXPECT_TRUE(binary_io::read_bool(input));
    EXPECT_FALSE(binary_io::read_bool(input));
    EXPECT_FALSE(binary_io::read_bool(input));
    EXPECT_FALSE(binary_io::read_bool(input));
    EXPECT_EQ(written([](auto &o) { binary_io::write_bool(o, true); }), bytes({1, 0}));
}

TEST(BinaryIo, EmptyTextIsOneNul) {
    EXPECT_EQ(written([](auto &o) { binary_io::write_cstring(o, ""); }), bytes({0}));
}

TEST(BinaryIo, ShortReadsGiveZeroAndLeaveTheStreamFailed) {
    // Three of the four bytes are there, yet the result is 0 and not the partial value 0x030201.
    std::istringstream u32(bytes({1, 2, 3}));
    EXPECT_EQ(binary_io::read_uint32(u32), 0u);
    EXPECT_TRUE(u32.fail());

    std::istringstream f64(bytes({1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(binary_io::read_float64(f64), 0.0);
    EXPECT_TRUE(f64.fail());

    std::istringstream u16(bytes({9}));
    EXPECT_EQ(binary_io::read_uint16(u16), 0);
    EXPECT_TRUE(u16.fail());

    // Once failed, every later read gives 0 too, so a block can be checked once at its end.
    std::istringstream block(bytes({1, 0, 0, 0, 2}));
    // This read uses four of the five bytes. The next one finds a single byte, fails, and leaves
    // the stream failed for the read after it.
    EXPECT_EQ(binary_io::read_int32(block), 1);
    EXPECT_EQ(binary_io::read_int32(block), 0);
    EXPECT_EQ(binary_io::read_uint16(block), 0);
    EXPECT_TRUE(block.fail());
}

TEST(BinaryIo, TextWithoutNulEndsAtTheEndOfTheStreamAndFailsIt) {
    std::istringstream input("abc");
    EXPECT_EQ(binary_io::read_cstring(input), "abc");
    EXPECT_TRUE(input.eof());
    EXPECT_TRUE(input.fail());

    std::istringstream empty("");
    // A lone NUL gives the same empty text, so only the failed state tells missing text from empty
    // text.
    EXPECT_EQ(binary_io::read_cstring(empty), "");
    EXPECT_TRUE(empty.fail());

    // A NUL as the last byte ends the text completely.
    std::istringstream whole(bytes({'a', 'b', 0}));
    EXPECT_EQ(binary_io::read_cstring(whole), "ab");
    EXPECT_FALSE(whole.fail());
}

TEST(SceneVertex, AddsEveryComponent) {
    // The numbers and their sums are exact in binary, so plain equality is enough.
    scene_vertex a{{1.0, 2.0, 3.0}, {0.5f, 0.f, -1.f}, {0.25f, 1.f}};
    const scene_vertex b{{10.0, -2.0, 0.5}, {0.5f, 1.f, 1.f}, {0.75f, -1.f}};
    a += b;
    EXPECT_EQ(a.position, glm::dvec3(11.0, 0.0, 3.5));
    EXPECT_EQ(a.normal, glm::vec3(1.f, 1.f, 0.f));
    EXPECT_EQ(a.texture, glm::vec2(1.f, 0.f));
}

} // namespace
