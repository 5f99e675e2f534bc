/*
 * Turns numbers into little-endian bytes and back through one pair of templates for unsigned
 * integers. Signed and floating-point values pass through them as bit patterns of the same width,
 * and booleans, vectors and strings are built on top. Fields carry no tags, so a reader has to
 * call the functions in the order the writer did.
 */
#include "foundation/binary_io.h"

#include <bit>
#include <istream>
#include <ostream>

namespace binary_io {

namespace {

// Little-endian bytes of an unsigned integer, independent of the host's order.
template <typename U>
U read_unsigned(std::istream &input) {
    unsigned char bytes[sizeof(U)];
    // A short read discards the partial bytes. The stream is then failed, so later reads give 0 as
    // well.
    if (!input.read(reinterpret_cast<char *>(bytes), sizeof(U))) {
        return 0;
    }
    U value = 0;
    for (std::size_t i = 0; i < sizeof(U); ++i) {
        // Bytes 34 12 (hex) give 0x34 | 0x12 << 8 = 0x1234. Widening to U before the shift matters
        // for 64 bits, where an int could not be shifted by 32 or more.
        value |= static_cast<U>(static_cast<U>(bytes[i]) << (8 * i));
    }
    return value;
}

template <typename U>
void write_unsigned(std::ostream &output, U value) {
    char bytes[sizeof(U)];
    for (std::size_t i = 0; i < sizeof(U); ++i) {
        // The lowest byte goes first on any host: 0x1234 is stored as 34 12.
        bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
    output.write(bytes, sizeof(U));
}

} // namespace

std::uint16_t read_uint16(std::istream &input) {
    return read_unsigned<std::uint16_t>(input);
}

void write_uint16(std::ostream &output, std::uint16_t value) {
    write_unsigned(output, value);
}

std::int32_t read_int32(std::istream &input) {
    // The bits are kept as they are: FF FF FF FF reads as -1.
    return static_cast<std::int32_t>(read_unsigned<std::uint32_t>(input));
}

void write_int32(std::ostream &output, std::int32_t value) {
    write_unsigned(output, static_cast<std::uint32_t>(value));
}

std::uint32_t read_uint32(std::istream &input) {
    return read_unsigned<std::uint32_t>(input);
}

void write_uint32(std::ostream &output, std::uint32_t value) {
    write_unsigned(output, value);
}

float read_float32(std::istream &input) {
    return std::bit_cast<float>(read_unsigned<std::uint32_t>(input));
}

void write_float32(std::ostream &output, float value) {
    // 1.0f has the bits 0x3F800000 and is stored as 00 00 80 3F.
    write_unsigned(output, std::bit_cast<std::uint32_t>(value));
}

double read_float64(std::istream &input) {
    return std::bit_cast<double>(read_unsigned<std::uint64_t>(input));
}

void write_float64(std::ostream &output, double value) {
    write_unsigned(output, std::bit_cast<std::uint64_t>(value));
}

bool read_bool(std::istream &input) {
    return read_uint16(input) == 1;
}

void write_bool(std::ostream &output, bool value) {
    write_uint16(output, value ? 1 : 0);
}

glm::dvec3 read_dvec3(std::istream &input) {
    glm::dvec3 value;
    // Separate statements fix the order x, y, z; as constructor arguments the reads could run in
    // any order.
    value.x = read_float64(input);
    value.y = read_float64(input);
    value.z = read_float64(input);
    return value;
}

void write_dvec3(std::ostream &output, const glm::dvec3 &value) {
    write_float64(output, value.x);
    write_float64(output, value.y);
    write_float64(output, value.z);
}

glm::vec4 read_vec4(std::istream &input) {
    glm::vec4 value;
    for (int i = 0; i < 4; ++i) {
        value[i] = read_float32(input);
    }
    return value;
}

void write_vec4(std::ostream &output, const glm::vec4 &value) {
    for (int i = 0; i < 4; ++i) {
        write_float32(output, value[i]);
    }
}

std::string read_cstring(std::istream &input) {
    std::string text;
    std::getline(input, text, '\0');
    // getline only fails when it took nothing; a text cut off by the end is short too.
    if (input.eof()) {
        input.setstate(std::ios::failbit);
    }
    return text;
}

void write_cstring(std::ostream &output, const std::string &value) {
    // A NUL inside the value is written too, and read_cstring would stop there, leaving the rest
    // for the next read.
    output.write(value.data(), static_cast<std::streamsize>(value.size()));
    output.put('\0');
}

} // namespace binary_io
