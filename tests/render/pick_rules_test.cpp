/*
 * Checks the picking helpers on plain values, without a window or GL. They cover the steps from a
 * cursor position to a buffer pixel, from a pixel's colour to an index and a list entry, and from
 * its depth to a point in space. Index 0 and certain depth values mean that nothing was hit.
 */
#include "render/pick_rules.h"

#include "render/projection.h"

#include <glm/ext/matrix_transform.hpp>
#include <glm/matrix.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(PickCode, ColoursCarry24BitsAndReadBack) {
    for (std::uint32_t index : {0u, 1u, 255u, 256u, 65793u, 0xabcdefu, 0xffffffu}) {
        const glm::vec3 colour = gfx::pick_colour(index);
        // Rounds rather than truncates, since a product just below a whole number would otherwise
        // lose one.
        const auto byte = [](float c) { return static_cast<std::uint8_t>(std::lround(c * 255.0f)); };
        EXPECT_EQ(gfx::pick_index(byte(colour.r), byte(colour.g), byte(colour.b)), index);
    }
    // Red carries the highest byte and blue the lowest.
    EXPECT_EQ(gfx::pick_colour(0x010203u), glm::vec3(1.0f / 255.0f, 2.0f / 255.0f, 3.0f / 255.0f));
}

TEST(PickCode, AStaleOrEmptyIndexNamesNothing) {
    int a = 0;
    int b = 0;
    const std::vector<int *> list{&a, &b};
    EXPECT_EQ(gfx::picked_entry(list, 0), nullptr);
    // Entries count from 1, because 0 is kept for no hit; an index past the end gives null.
    EXPECT_EQ(gfx::picked_entry(list, 1), &a);
    EXPECT_EQ(gfx::picked_entry(list, 2), &b);
    EXPECT_EQ(gfx::picked_entry(list, 3), nullptr);
    EXPECT_EQ(gfx::picked_entry(std::vector<int *>{}, 1), nullptr);
}

TEST(CursorPixel, WindowToBufferWithTheRowsFlipped) {
    EXPECT_EQ(gfx::cursor_pixel({640.0, 360.0}, 1280, 720, 1920, 1080), glm::ivec2(960, 540));
    // The top window row maps to 720 x 1024 / 720 = 1024, one past the last row, so it is clamped
    // to 1023.
    EXPECT_EQ(gfx::cursor_pixel({0.0, 0.0}, 1280, 720, 1024, 1024), glm::ivec2(0, 1023));
    EXPECT_EQ(gfx::cursor_pixel({1279.0, 719.0}, 1280, 720, 1024, 1024), glm::ivec2(1023, 1));
}

TEST(CursorPixel, OutsideTheWindowClampsToTheBorder) {
    EXPECT_EQ(gfx::cursor_pixel({-50.0, 900.0}, 1280, 720, 1024, 1024), glm::ivec2(0, 0));
    EXPECT_EQ(gfx::cursor_pixel({5000.0, -300.0}, 1280, 720, 1024, 1024), glm::ivec2(1023, 1023));
    // A huge value, a NaN and an empty window must all be dealt with before the conversion to int,
    // which is undefined for values out of range.
    EXPECT_EQ(gfx::cursor_pixel({1e300, std::nan("")}, 0, 0, 1024, 1024), glm::ivec2(1023, 0));
}

TEST(CursorDepth, TheClearValueAndTheNoReadMarkerNameNoPoint) {
    // Depth is reversed: 0 is the far end and the clear value, while 1 is the near plane and still
    // names a point.
    EXPECT_FALSE(gfx::depth_names_point(0.0f));
    EXPECT_FALSE(gfx::depth_names_point(gfx::no_depth));
    EXPECT_FALSE(gfx::depth_names_point(std::nanf("")));
    EXPECT_TRUE(gfx::depth_names_point(0.25f));
    EXPECT_TRUE(gfx::depth_names_point(1.0f));
}

TEST(CursorDepth, UnprojectsThroughTheReversedProjection) {
    for (bool zero_to_one : {true, false}) {
        SCOPED_TRACE(zero_to_one);
        const glm::mat4 projection = gfx::perspective_projection(glm::radians(45.0f), 1.0f, 0.1f, 1000.0f, zero_to_one);
        const glm::mat4 view = glm::rotate(glm::mat4(1.0f), 0.3f, glm::vec3(0.0f, 1.0f, 0.0f));
        const glm::vec3 point(0.3f, -0.2f, -3.0f);
        const glm::vec3 eye = glm::vec3(view * glm::vec4(point, 1.0f));
        const glm::vec4 clip = projection * glm::vec4(eye, 1.0f);
        const glm::vec3 ndc = glm::vec3(clip) / clip.w;
        const int size = 1000;
        // Dropping the fraction moves the point by less than a pixel, about 0.0025 at this depth,
        // well within the 0.02 allowed below.
        const glm::ivec2 pixel(static_cast<int>((ndc.x + 1.0f) * 0.5f * size),
                               static_cast<int>((ndc.y + 1.0f) * 0.5f * size));
        // With a -1 to 1 clip range the depth buffer holds z x 0.5 + 0.5; with 0 to 1 it holds z
        // itself.
        const float depth = zero_to_one ? ndc.z : ndc.z * 0.5f + 0.5f;
        // Starts far from the expected point, so a result left unwritten would fail the checks.
        glm::dvec3 found(-7.0);
        ASSERT_TRUE(gfx::unproject_pixel(glm::inverse(projection * view), pixel, size, size, depth, zero_to_one, found));
        EXPECT_NEAR(found.x, point.x, 0.02);
        EXPECT_NEAR(found.y, point.y, 0.02);
        EXPECT_NEAR(found.z, point.z, 0.02);
    }
}

} // namespace
