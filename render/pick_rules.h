#pragma once

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <limits>
#include <vector>

// The picking and cursor arithmetic, apart from GL: the colour code, the
// cursor's pixel in an off-screen target and the point under it.
namespace gfx {

// Texels per side of the pick target.
constexpr int pick_target_size = 1024;
// A depth read that found nothing.
constexpr float no_depth = std::numeric_limits<float>::max();

// Item index i (from 1; 0 is nothing) as a colour of 24 bits, and back.
glm::vec3 pick_colour(std::uint32_t index);
std::uint32_t pick_index(std::uint8_t red, std::uint8_t green, std::uint8_t blue);

// The entry that a pick index names: null for 0 and for an index past the
// list (a colour left from an older list).
template <typename Item>
Item *picked_entry(const std::vector<Item *> &list, std::uint32_t index) {
    return index >= 1 && index <= list.size() ? list[index - 1] : nullptr;
}

// The pixel of a target of width x height (origin bottom left) under the
// cursor (window pixels, origin top left), clamped to the target; a
// non-finite cursor takes the first pixel.
glm::ivec2 cursor_pixel(const glm::dvec2 &cursor, int window_width, int window_height, int target_width,
                        int target_height);

// Whether a read depth names a point: the clear value 0 (the sky, under the
// reversed depth) and the no-read marker do not, nor anything outside 0..1.
bool depth_names_point(float depth);

// The camera-relative point at the pixel's centre (where its depth was
// sampled) and the depth, from inverse(projection x rotation part of the
// modelview); clip depth is 0..1 under zero-to-one clip control, else -1..1.
// False, the point untouched, where the inverse gives no finite point.
bool unproject_pixel(const glm::mat4 &inverse_view_projection, const glm::ivec2 &pixel, int width, int height,
                     float depth, bool zero_to_one_clip, glm::dvec3 &point);

} // namespace gfx
