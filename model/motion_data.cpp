/*
 * Reads fields out of a motion buffer in place, without sorting the records. record_count has to
 * accept the buffer first: the other functions take a bare record pointer and cannot tell where
 * the buffer ends, and next_record relies on the count to stop.
 */
#include "model/motion_data.h"

#include "foundation/byte_cursor.h"
#include "model/instance_animation.h"

#include <cmath>
#include <cstring>
#include <span>

namespace vmd {

namespace {

constexpr std::size_t header_text_size = 30;
constexpr std::size_t count_offset = 50;

// The record's bytes from the frame number on (frame, position, rotation).
byte_cursor record_fields(const char *record) {
    // The cursor moves on as it is read, so frame, position and rotation have to be taken in that
    // order.
    return byte_cursor(std::span(reinterpret_cast<const std::uint8_t *>(record) + bone_name_size, 4 + 12 + 16));
}

double finite_or_zero(float value) { return std::isfinite(value) ? value : 0.0; }

} // namespace

int record_count(const std::vector<char> &buffer, std::string &error) {
    if (buffer.size() < header_size) {
        error = "it holds " + std::to_string(buffer.size()) + " bytes, fewer than its header's " +
                std::to_string(header_size);
        return -1;
    }
    const char *end = static_cast<const char *>(std::memchr(buffer.data(), 0, header_text_size));
    // Without a NUL in the 30 bytes the view covers the whole field and so fails the comparison
    // with the shorter text.
    const std::string_view header(buffer.data(), end != nullptr ? end - buffer.data() : header_text_size);
    if (header != header_text) {
        error = "it does not begin with \"" + std::string(header_text) + "\"";
        return -1;
    }
    byte_cursor count_field(std::span(reinterpret_cast<const std::uint8_t *>(buffer.data()) + count_offset, 4));
    std::int32_t count = 0;
    count_field.read_i32(count);
    // Whole records behind the header: 54 + 2 * 111 + 50 bytes make room for 2. The size check
    // above keeps the subtraction from wrapping round.
    const std::size_t room = (buffer.size() - header_size) / record_size;
    if (count < 0 || static_cast<std::size_t>(count) > room) {
        error = "it gives " + std::to_string(count) + " key frames but holds " + std::to_string(room);
        return -1;
    }
    return count;
}

std::string_view bone_name(const char *record) {
    const char *end = static_cast<const char *>(std::memchr(record, 0, bone_name_size));
    return {record, end != nullptr ? static_cast<std::size_t>(end - record) : bone_name_size};
}

std::uint32_t frame_number(const char *record) {
    byte_cursor fields = record_fields(record);
    std::uint32_t frame = 0;
    fields.read_u32(frame);
    return frame;
}

key_frame read_key_frame(const char *record) {
    byte_cursor fields = record_fields(record);
    key_frame key;
    float position[3] = {};
    float rotation[4] = {};
    fields.read_u32(key.frame);
    fields.read_f32_array(position, 3);
    fields.read_f32_array(rotation, 4);
    // The file and the model axes differ by an exchange of y and z.
    key.translation =
        glm::dvec3(finite_or_zero(position[0]), finite_or_zero(position[2]), finite_or_zero(position[1])) * 0.1;
    // Exchanging two axes mirrors space and reverses the sense of turning, so the vector part is
    // negated besides having y and z swapped.
    key.rotation = quaternion_normalize(glm::vec4(-rotation[0], -rotation[2], -rotation[1], rotation[3]));
    return key;
}

} // namespace vmd

const char *vmd_playback::next_record(const char *record) const {
    const auto index = static_cast<std::size_t>(record - records) / vmd::record_size;
    // With a count of 3, index 1 leads on and index 2 gives null.
    return index + 1 < static_cast<std::size_t>(count) ? record + vmd::record_size : nullptr;
}
