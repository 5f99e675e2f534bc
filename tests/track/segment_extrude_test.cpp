#include "track/segment.h"

#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include <array>
#include <cmath>

namespace {

gfx::bank_vertex profile_vertex(float x, float y, float nx, float ny, float u) {
    gfx::bank_vertex v;
    v.position = glm::vec3(x, y, 0.0f);
    v.normal = glm::vec3(nx, ny, 0.0f);
    v.texture = glm::vec2(u, 0.0f);
    return v;
}

// Three points across: left, centre, right of the line; the centre is raised.
const gfx::vertex_array three_points{profile_vertex(-1.0f, 0.0f, 0.0f, 1.0f, 0.0f),
                                     profile_vertex(0.0f, 0.5f, 0.0f, 1.0f, 0.5f),
                                     profile_vertex(1.0f, 0.0f, 1.0f, 0.0f, 1.0f)};

// A straight along +z, 30 m in 3 steps; its side vector is (-1, 0, 0).
TSegment straight_along_z(const glm::dvec3 &start = {0, 0, 0}) {
    TSegment segment(nullptr);
    segment.SetStraightShape(start, start + glm::dvec3(0, 0, 30), 10.0, 0.0, 0.0);
    return segment;
}

TEST(Extrude, RefusesASegmentWithoutShape) {
    TSegment segment(nullptr);
    gfx::vertex_array out;
    EXPECT_FALSE(segment.ExtrudeProfile(out, {0, 0, 0}, three_points, 3, 4.0f, 0, 0, 0.0f, 0.0f, nullptr, true));
    EXPECT_TRUE(out.empty());
}

struct count_case {
    int profile_count;
    int first_step;
    int last_step;
    std::size_t vertices;
};

class ExtrudeCounts : public ::testing::TestWithParam<count_case> {};

TEST_P(ExtrudeCounts, TwoVerticesPerProfileVertexAndStep) {
    const TSegment segment = straight_along_z();
    const count_case &c = GetParam();
    gfx::vertex_array out(5); // appended to, never replaced
    const gfx::vertex_array six{three_points[0], three_points[1], three_points[2],
                                three_points[0], three_points[1], three_points[2]};
    ASSERT_TRUE(segment.ExtrudeProfile(out, {0, 0, 0}, six, c.profile_count, 4.0f, c.first_step, c.last_step, 0.0f,
                                       0.0f, nullptr, true));
    EXPECT_EQ(out.size(), 5 + c.vertices);
}

INSTANTIATE_TEST_SUITE_P(Cases, ExtrudeCounts,
                         ::testing::Values(count_case{3, 0, 0, 3 * 2 * 3}, count_case{-3, 0, 0, 3 * 2 * 3},
                                           count_case{2, 0, 0, 3 * 2 * 2}, count_case{3, 1, 0, 2 * 2 * 3},
                                           count_case{3, 0, 2, 2 * 2 * 3}, count_case{3, 2, 2, 0},
                                           // more vertices asked for than handed in: only those there
                                           count_case{9, 0, 0, 3 * 2 * 6}, count_case{-9, 0, 0, 3 * 2 * 3}));

TEST(Extrude, RingsSitOnTheSideVectorRelativeToTheOrigin) {
    const TSegment segment = straight_along_z({100, 10, 200});
    gfx::vertex_array out;
    segment.ExtrudeProfile(out, {100, 10, 200}, three_points, 3, 5.0f, 0, 0, 0.0f, 0.0f, nullptr, true);
    ASSERT_EQ(out.size(), 18u);
    // Step 0: vertex 0 at the start ring, then at the end ring, then vertex 1...
    const std::array<glm::vec3, 6> expected{glm::vec3(1, 0, 0),   glm::vec3(1, 0, 10),  glm::vec3(0, 0.5f, 0),
                                            glm::vec3(0, 0.5f, 10), glm::vec3(-1, 0, 0), glm::vec3(-1, 0, 10)};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(glm::length(out[i].position - expected[i]), 0.0f, 1e-4f) << i;
    }
    // The last step ends at the far end.
    EXPECT_NEAR(out[17].position.z, 30.0f, 1e-4f);
    // Normal x follows the side vector.
    EXPECT_NEAR(out[4].normal.x, -1.0f, 1e-6f);
    EXPECT_EQ(out[0].normal, glm::vec3(0, 1, 0));
    EXPECT_EQ(out[0].tangent, glm::vec4(0.0f));
    // u from the profile, v falls by step / texture length from 1.
    EXPECT_EQ(out[2].texture.x, 0.5f);
    EXPECT_FLOAT_EQ(out[0].texture.y, 1.0f);
    EXPECT_FLOAT_EQ(out[1].texture.y, -1.0f);
    // The next step starts from v wrapped back above 0.
    EXPECT_FLOAT_EQ(out[6].texture.y, 0.0f);
    EXPECT_FLOAT_EQ(out[7].texture.y, -2.0f);
}

TEST(Extrude, RingsFollowACurveAtTheTableEntries) {
    TSegment segment(nullptr);
    segment.SetShape({0, 0, 0}, {0, 0, 55.23}, {44.77, 0, 100}, {100, 0, 100}, 5.0, 0.0, 0.0);
    const glm::dvec3 origin(50, 0, 50);
    const gfx::vertex_array centre{profile_vertex(0.0f, 0.0f, 0.0f, 1.0f, 0.0f)};
    gfx::vertex_array out;
    segment.ExtrudeProfile(out, origin, centre, 1, 4.0f, 0, 0, 0.0f, 0.0f, nullptr, true);
    ASSERT_EQ(out.size(), 2u * segment.StepCount);
    for (int j = 0; j < segment.StepCount; ++j) {
        const glm::vec3 start(segment.PointAt(static_cast<float>(segment.ParameterTable[j])) - origin);
        const glm::vec3 end(segment.PointAt(static_cast<float>(segment.ParameterTable[j + 1])) - origin);
        EXPECT_NEAR(glm::length(out[2 * j].position - start), 0.0f, 1e-4f) << j;
        EXPECT_NEAR(glm::length(out[2 * j + 1].position - end), 0.0f, 1e-4f) << j;
    }
}

TEST(Extrude, OffsetsAndProfilesBlendFromFirstToLastRing) {
    const TSegment segment = straight_along_z();
    // First profile: a point 1 m out; second: 3 m out and 1 m up.
    const gfx::vertex_array two{profile_vertex(1.0f, 0.0f, 0.0f, 1.0f, 0.0f),
                                profile_vertex(3.0f, 1.0f, 0.0f, 1.0f, 1.0f)};
    gfx::vertex_array out;
    segment.ExtrudeProfile(out, {0, 0, 0}, two, -1, 4.0f, 0, 0, 0.5f, 1.0f, nullptr, true);
    ASSERT_EQ(out.size(), 6u);
    // Ring weights 0, 1/3 | 1/3, 2/3 | 2/3, 1; x = (1 - 0.5) w0 + (3 - 1) w1, to side -x.
    const std::array<float, 6> x{0.5f, 1.0f, 1.0f, 1.5f, 1.5f, 2.0f};
    const std::array<float, 6> y{0.0f, 1.0f / 3, 1.0f / 3, 2.0f / 3, 2.0f / 3, 1.0f};
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_NEAR(out[i].position.x, -x[i], 1e-5f) << i;
        EXPECT_NEAR(out[i].position.y, y[i], 1e-5f) << i;
        EXPECT_NEAR(out[i].texture.x, y[i], 1e-5f) << i;
    }
}

TEST(Extrude, OneProfileKeepsItsUExactly) {
    // Blending 0.1 with itself at the weights 2/3 and 1/3 rounds to 0.099999994.
    const TSegment segment = straight_along_z();
    const gfx::vertex_array one{profile_vertex(1.0f, 0.0f, 0.0f, 1.0f, 0.1f)};
    gfx::vertex_array out;
    segment.ExtrudeProfile(out, {0, 0, 0}, one, 1, 4.0f, 0, 0, 0.0f, 0.0f, nullptr, true);
    ASSERT_EQ(out.size(), 6u);
    for (const gfx::bank_vertex &v : out) {
        EXPECT_EQ(v.texture.x, 0.1f);
    }
}

struct partial_case {
    int first_step;
    int last_step;
    std::array<float, 4> z;  // start ring, end ring of the first step, then of the last
    std::array<float, 4> w1; // weight of the second profile at those rings
    std::array<float, 4> v;
    std::size_t edge_points;
};

class PartialSweep : public ::testing::TestWithParam<partial_case> {};

// Two profiles over part of a 40 m straight in 10 m steps: the blend runs over
// the sub-range, the distance starts at the first step, and the last step ends
// at the last step's distance.
TEST_P(PartialSweep, BlendsAndMeasuresOverItsOwnSteps) {
    const partial_case &c = GetParam();
    TSegment segment(nullptr);
    segment.SetStraightShape({0, 0, 0}, {0, 0, 40}, 10.0, 0.0, 0.0);
    ASSERT_EQ(segment.StepCount, 4);
    // First profile 1 m out with u 0, second 3 m out and 1 m up with u 1.
    const gfx::vertex_array two{profile_vertex(1.0f, 0.0f, 0.0f, 1.0f, 0.0f),
                                profile_vertex(3.0f, 1.0f, 0.0f, 1.0f, 1.0f)};
    std::array<glm::vec3, 8> points{};
    edge_point_cursor cursor{points};
    gfx::vertex_array out;
    ASSERT_TRUE(segment.ExtrudeProfile(out, {0, 0, 0}, two, -1, 4.0f, c.first_step, c.last_step, 0.0f, 0.0f,
                                       &cursor, true));
    ASSERT_EQ(out.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(out[i].position.z, c.z[i], 1e-4f) << i;
        EXPECT_NEAR(out[i].position.x, -(1.0f + 2.0f * c.w1[i]), 1e-5f) << i;
        EXPECT_NEAR(out[i].position.y, c.w1[i], 1e-5f) << i;
        EXPECT_NEAR(out[i].texture.x, c.w1[i], 1e-6f) << i;
        EXPECT_FLOAT_EQ(out[i].texture.y, c.v[i]) << i;
    }
    EXPECT_EQ(cursor.next, c.edge_points);
}

// v: 1 at the start, 10 m / 4 m = 2.5 repeats per step, wrapped into 0..1 at each step's start.
INSTANTIATE_TEST_SUITE_P(Ranges, PartialSweep,
                         ::testing::Values(partial_case{1, 3, {10, 20, 20, 30}, {0, 0.5f, 0.5f, 1}, {1, -1.5f, 0.5f, -2},
                                                        2},
                                           partial_case{2, 0, {20, 30, 30, 40}, {0, 0.5f, 0.5f, 1}, {1, -1.5f, 0.5f, -2},
                                                        3}));

struct wrap_case {
    float texture_length;
};

class TextureWrap : public ::testing::TestWithParam<wrap_case> {};

// Once v is far below 0, adding 1 no longer changes it: wrapping must not count.
TEST_P(TextureWrap, EndsWithEveryStepStartingInsideOneRepeat) {
    const TSegment segment = straight_along_z();
    gfx::vertex_array out;
    segment.ExtrudeProfile(out, {0, 0, 0}, three_points, 3, GetParam().texture_length, 0, 0, 0.0f, 0.0f, nullptr,
                           true);
    ASSERT_EQ(out.size(), 18u);
    for (std::size_t i = 0; i < out.size(); ++i) {
        EXPECT_TRUE(std::isfinite(out[i].texture.y)) << i;
        if (i % 2 == 0) {
            EXPECT_GE(out[i].texture.y, 0.0f) << i;
            EXPECT_LE(out[i].texture.y, 1.0f) << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Lengths, TextureWrap,
                         ::testing::Values(wrap_case{1e-7f}, wrap_case{1e-30f},
                                           // so short that a step's fall overflows the float range
                                           wrap_case{1e-45f}));

// Two profiles of one vertex each, both 2 m out: the edge points run along x = -2.
const gfx::vertex_array edge_profiles{profile_vertex(2.0f, 0.0f, 0.0f, 1.0f, 0.0f),
                                      profile_vertex(2.0f, 0.0f, 0.0f, 1.0f, 1.0f)};

TEST(Extrude, EdgePointsWithoutEmitting) {
    const TSegment segment = straight_along_z();
    std::array<glm::vec3, 8> points{};
    points.fill(glm::vec3(99.0f));
    edge_point_cursor cursor{points};
    gfx::vertex_array out;
    ASSERT_TRUE(segment.ExtrudeProfile(out, {0, 0, 0}, edge_profiles, -1, 4.0f, 0, 0, 0.0f, 0.0f, &cursor, false));
    EXPECT_TRUE(out.empty());
    // One point per ring start, and the far end because the sweep reaches StepCount.
    ASSERT_EQ(cursor.next, 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(glm::length(points[i] - glm::vec3(-2.0f, 0.0f, 10.0f * i)), 0.0f, 1e-4f) << i;
    }
    EXPECT_EQ(points[4], glm::vec3(99.0f));
}

TEST(Extrude, EdgePointsStopShortOfTheEndWhenTheSweepDoes) {
    const TSegment segment = straight_along_z();
    std::array<glm::vec3, 8> points{};
    edge_point_cursor cursor{points};
    gfx::vertex_array out;
    segment.ExtrudeProfile(out, {0, 0, 0}, edge_profiles, -1, 4.0f, 0, 2, 0.0f, 0.0f, &cursor, true);
    EXPECT_EQ(cursor.next, 2u);
}

TEST(Extrude, EdgePointsNeverRunPastTheirArray) {
    const TSegment segment = straight_along_z();
    // Room for 2 of the 4 points the sweep yields; the guard entry must stay untouched.
    std::array<glm::vec3, 3> points{};
    points.fill(glm::vec3(99.0f));
    edge_point_cursor cursor{std::span(points).first(2)};
    gfx::vertex_array out;
    ASSERT_TRUE(segment.ExtrudeProfile(out, {0, 0, 0}, edge_profiles, -1, 4.0f, 0, 0, 0.0f, 0.0f, &cursor, false));
    EXPECT_EQ(cursor.next, 2u);
    EXPECT_NEAR(points[1].z, 10.0f, 1e-4f);
    EXPECT_EQ(points[2], glm::vec3(99.0f));
}

TEST(Extrude, OneProfileNeverWritesEdgePoints) {
    const TSegment segment = straight_along_z();
    std::array<glm::vec3, 8> points{};
    edge_point_cursor cursor{points};
    gfx::vertex_array out;
    segment.ExtrudeProfile(out, {0, 0, 0}, three_points, 3, 4.0f, 0, 0, 0.0f, 0.0f, &cursor, true);
    EXPECT_EQ(cursor.next, 0u);
    segment.ExtrudeProfile(out, {0, 0, 0}, three_points, -1, 4.0f, 0, 0, 0.0f, 0.0f, nullptr, true);
}

TEST(Extrude, VerticalSegmentFallsBackToAUnitSide) {
    TSegment segment(nullptr);
    segment.SetStraightShape({0, 0, 0}, {0, 20, 0}, 10.0, 0.0, 0.0);
    gfx::vertex_array out;
    segment.ExtrudeProfile(out, {0, 0, 0}, three_points, 3, 4.0f, 0, 0, 0.0f, 0.0f, nullptr, true);
    ASSERT_FALSE(out.empty());
    for (const gfx::bank_vertex &v : out) {
        EXPECT_TRUE(std::isfinite(v.position.x) && std::isfinite(v.position.y) && std::isfinite(v.position.z));
        EXPECT_TRUE(std::isfinite(v.normal.x) && std::isfinite(v.normal.y));
    }
}

TEST(Extrude, NoSideAtAllBecomesPlusX) {
    // A loop straight up and back down: every direction is vertical and the ends meet.
    TSegment segment(nullptr);
    segment.SetShape({0, 0, 0}, {0, 5, 0}, {0, 5, 0}, {0, 0, 0}, 1.0, 0.0, 0.0);
    gfx::vertex_array out;
    const gfx::vertex_array one{profile_vertex(1.0f, 0.0f, 1.0f, 0.0f, 0.0f)};
    segment.ExtrudeProfile(out, {0, 0, 0}, one, 1, 4.0f, 0, 0, 0.0f, 0.0f, nullptr, true);
    ASSERT_FALSE(out.empty());
    for (const gfx::bank_vertex &v : out) {
        EXPECT_FLOAT_EQ(v.position.x, 1.0f);
        EXPECT_EQ(v.normal, glm::vec3(1, 0, 0));
    }
}

TEST(Extrude, ZeroTextureLengthKeepsVFinite) {
    const TSegment segment = straight_along_z();
    gfx::vertex_array out;
    segment.ExtrudeProfile(out, {0, 0, 0}, three_points, 3, 0.0f, 0, 0, 0.0f, 0.0f, nullptr, true);
    for (const gfx::bank_vertex &v : out) {
        EXPECT_TRUE(std::isfinite(v.texture.y));
    }
}

} // namespace
