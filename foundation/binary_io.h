#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

// Little-endian readers and writers for the system's binary files; floating-point
// numbers in IEEE 754 form. A reader that meets the end of the stream returns 0
// (false, an empty or partial text) and leaves the stream's fail state set: callers
// test the stream after a block, not each value.
namespace binary_io {

std::uint16_t read_uint16(std::istream &input);
void write_uint16(std::ostream &output, std::uint16_t value);

std::int32_t read_int32(std::istream &input);
void write_int32(std::ostream &output, std::int32_t value);

std::uint32_t read_uint32(std::istream &input);
void write_uint32(std::ostream &output, std::uint32_t value);

float read_float32(std::istream &input);
void write_float32(std::ostream &output, float value);

double read_float64(std::istream &input);
void write_float64(std::ostream &output, double value);

// Stored as a uint16 written 0 or 1; true exactly when it reads 1.
bool read_bool(std::istream &input);
void write_bool(std::ostream &output, bool value);

// x, y, z as float64.
glm::dvec3 read_dvec3(std::istream &input);
void write_dvec3(std::ostream &output, const glm::dvec3 &value);

// Four float32 in order.
glm::vec4 read_vec4(std::istream &input);
void write_vec4(std::ostream &output, const glm::vec4 &value);

// The bytes followed by one NUL; reading stops at the NUL or the end of the stream,
// and a text that the end cut off before its NUL leaves the stream failed.
std::string read_cstring(std::istream &input);
void write_cstring(std::ostream &output, const std::string &value);

} // namespace binary_io
