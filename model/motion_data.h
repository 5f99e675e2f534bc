#pragma once

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

// Key-frame motion data in the VMD format, little-endian, held in memory:
//   offset 0   30 bytes   header text "Vocaloid Motion Data 0002", NUL-padded
//          30  20 bytes   model name (not used)
//          50  int32      key-frame count
//          54  count records of 111 bytes:
//                0  15 bytes  bone name, NUL-padded (a name of 15 bytes has no NUL)
//               15  uint32    frame number
//               19  3 float32 position x, y, z
//               31  4 float32 rotation quaternion x, y, z, w
//               47  64 bytes  interpolation parameters (not used)
// The records must be grouped by bone name, each group in ascending frame
// order; they are not sorted here.
namespace vmd {

constexpr std::size_t header_size = 54;
constexpr std::size_t record_size = 111;
constexpr std::size_t bone_name_size = 15;
constexpr std::string_view header_text = "Vocaloid Motion Data 0002";

// One record converted into the system's axes: (x, z, y) / 10 for the
// position, (-x, -z, -y, w) normalised for the rotation.
struct key_frame {
    std::uint32_t frame = 0;
    glm::dvec3 translation{0.0};
    glm::vec4 rotation{0.0f, 0.0f, 0.0f, 1.0f};
};

// The number of records when the header is valid and they all lie in the
// buffer; otherwise -1, and the reason in error.
int record_count(const std::vector<char> &buffer, std::string &error);
// The bone name of a record, up to its first NUL within the 15 bytes.
std::string_view bone_name(const char *record);
std::uint32_t frame_number(const char *record);
key_frame read_key_frame(const char *record);

} // namespace vmd

// The playback of one motion buffer by a scenery model instance, which owns it.
// The buffer belongs to the caller, which keeps it alive while it plays.
struct vmd_playback {
    const char *records = nullptr;            // first key-frame record
    const std::vector<char> *buffer = nullptr; // the whole motion data
    double speed = 0.0;      // frames per second
    double time = 0.0;       // frames since the start
    double last_frame = 0.0; // largest frame number of all records
    int count = 0;           // records, all within the buffer
    // Simulation time of the last step: an instance drawn in several passes
    // of one frame steps once.
    double stepped_at = std::numeric_limits<double>::quiet_NaN();

    // The record after this one, or null after the last.
    const char *next_record(const char *record) const;
};
