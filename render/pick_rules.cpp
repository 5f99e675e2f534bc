/*
 * Turns item indices into colours and back, and carries a cursor position to a target pixel and
 * from there, with the depth read at it, to a point in space. The functions share no state. Pixel
 * rows count from the bottom throughout, so the result of cursor_pixel can go straight into
 * unproject_pixel.
 */
#include "render/pick_rules.h"

#include <glm/vec4.hpp>

#include <algorithm>
#include <cmath>

namespace gfx {

// Only the low 24 bits survive: 0x010203 becomes 1/255, 2/255, 3/255, while 0x1000000 comes out
// black and reads back as 0.
glm::vec3 pick_colour(std::uint32_t index) {
    return glm::vec3(static_cast<float>((index >> 16) & 255u) / 255.0f,
                     static_cast<float>((index >> 8) & 255u) / 255.0f, static_cast<float>(index & 255u) / 255.0f);
}

std::uint32_t pick_index(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    return (static_cast<std::uint32_t>(red) << 16) + (static_cast<std::uint32_t>(green) << 8) + blue;
}

namespace {

// Clamped as a double first, so the cast to int stays in range.
int clamped_coordinate(double value, int size) {
    if (!std::isfinite(value)) {
        return 0;
    }
    return static_cast<int>(std::clamp(value, 0.0, static_cast<double>(std::max(size, 1) - 1)));
}

} // namespace

glm::ivec2 cursor_pixel(const glm::dvec2 &cursor, int window_width, int window_height, int target_width,
                        int target_height) {
    const double width = std::max(window_width, 1);
    const double height = std::max(window_height, 1);
    // In an 800 x 600 window with a 1024 x 1024 target, the cursor (400, 0) gives x 512 and y
    // 1024, which the clamp lowers to 1023.
    return {clamped_coordinate(cursor.x * target_width / width, target_width),
            clamped_coordinate((window_height - cursor.y) * target_height / height, target_height)};
}

bool depth_names_point(float depth) {
    return depth > 0.0f && depth <= 1.0f;
}

bool unproject_pixel(const glm::mat4 &inverse_view_projection, const glm::ivec2 &pixel, int width, int height,
                     float depth, bool zero_to_one_clip, glm::dvec3 &point) {
    const glm::dvec4 ndc((pixel.x + 0.5) / std::max(width, 1) * 2.0 - 1.0,
                         (pixel.y + 0.5) / std::max(height, 1) * 2.0 - 1.0,
                         zero_to_one_clip ? static_cast<double>(depth) : depth * 2.0 - 1.0, 1.0);
    const glm::dvec4 clip = glm::dmat4(inverse_view_projection) * ndc;
    // A zero w gives infinity or NaN here, so the result is checked before point is written.
    const glm::dvec3 result = glm::dvec3(clip) / clip.w;
    if (clip.w == 0.0 || !std::isfinite(result.x) || !std::isfinite(result.y) || !std::isfinite(result.z)) {
        return false;
    }
    point = result;
    return true;
}

} // namespace gfx
