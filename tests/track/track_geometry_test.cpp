#include "tests/track/track_network_support.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vk38::test {
namespace {

constexpr float tolerance = 1e-5f;
// The built-in profile: 12 rail and 12 blade vertices, rail foot 0.18 m below the top.
constexpr int n = 12;

class TrackGeometry : public TrackNetworkTest {
protected:
    void SetUp() override {
        TrackNetworkTest::SetUp();
        rail_profile_store::ensure_default();
        bank = GfxRenderer.new_geometry_bank();
    }

    // A texture of that name makes the material a texture material.
    material_handle material(const std::string &name, float texture_length = -1.0f) {
        write_textures({name});
        const material_handle handle = GfxRenderer.material_by_name(name, true);
        GfxRenderer.material_record(handle).texture_length = texture_length;
        return handle;
    }

    static const gfx::vertex_array &chunk(gfx::geometry_handle handle) { return GfxRenderer.geometry_vertices(handle); }

    // A rail straight along +z from the world origin: its side vector is -x.
    TTrack *rail_straight(double length, double step, float roll1 = 0.0f, float roll2 = 0.0f) {
        auto track = new_track("gk27", track_kind::normal);
        track->Segment->SetStraightShape({0, 0, 0}, {0, 0, length}, step, roll1, roll2);
        track->Material1 = material("rail_gk27");
        track->Material2 = material("bed_gk27", 5.0f);
        return at_world_origin(place(std::move(track)));
    }

    // The grid gives a placed track its cell's centre as the origin; these
    // tests read positions in world terms.
    static TTrack *at_world_origin(TTrack *track) {
        track->GeometryOrigin = glm::dvec3(0.0);
        return track;
    }

    gfx::geometry_handle bank;
};

// Vertex 2i of a sweep is profile vertex i at the first ring of the first step.
void expect_xy(const gfx::bank_vertex &v, float x, float y) {
    EXPECT_NEAR(v.position.x, x, tolerance);
    EXPECT_NEAR(v.position.y, y, tolerance);
    EXPECT_EQ(v.position.z, 0.0f);
}

const gfx::bank_vertex &first_ring(const gfx::vertex_array &vertices, int i) {
    return vertices.at(static_cast<std::size_t>(2 * i));
}

TEST_F(TrackGeometry, StraightRailHasItsHeadTopsAtZeroAndTheBallastCentreBelow) {
    TTrack *track = rail_straight(10.0, 10.0);
    track->BuildGeometry(bank);
    ASSERT_EQ(track->Geometry1.size(), 2u);
    ASSERT_EQ(track->Geometry2.size(), 1u);
    const gfx::vertex_array &side_a = chunk(track->Geometry1[0]);
    const gfx::vertex_array &side_b = chunk(track->Geometry1[1]);
    ASSERT_EQ(side_a.size(), 2u * n);
    ASSERT_EQ(side_b.size(), 2u * n);
    // Profile vertices 5 and 6 are the head top (x 0.052 and 0.02, y 0); side B
    // keeps them mirrored at n-1-i.
    for (const auto &[index, x] : {std::pair{5, 0.052f}, std::pair{6, 0.02f}}) {
        EXPECT_NEAR(first_ring(side_a, index).position.x, -(0.7175f + x), tolerance);
        EXPECT_NEAR(first_ring(side_a, index).position.y, 0.0f, tolerance);
        EXPECT_NEAR(first_ring(side_b, n - 1 - index).position.x, 0.7175f + x, tolerance);
        EXPECT_NEAR(first_ring(side_b, n - 1 - index).position.y, 0.0f, tolerance);
    }
    // The end ring sits 10 m along.
    EXPECT_NEAR(side_a[11].position.z, 10.0f, tolerance);

    const gfx::vertex_array &ballast = chunk(track->Geometry2[0]);
    ASSERT_EQ(ballast.size(), 10u);
    EXPECT_NEAR(first_ring(ballast, 2).position.x, 0.0f, tolerance);
    EXPECT_NEAR(first_ring(ballast, 2).position.y, 0.01f - 0.18f, tolerance);
    // Outer foot: bed width 0.9 + half gauge + slope 0.9, bed height 0.6 below the rail foot.
    EXPECT_NEAR(first_ring(ballast, 0).position.x, -2.5175f, tolerance);
    EXPECT_NEAR(first_ring(ballast, 0).position.y, -0.78f, tolerance);
    EXPECT_NEAR(first_ring(ballast, 4).position.x, 2.5175f, tolerance);
}

TEST_F(TrackGeometry, TextureCoordinatesFollowTheBedWidthsAndTheTextureLengths) {
    TTrack *track = rail_straight(10.0, 10.0);
    track->BuildGeometry(bank);
    const gfx::vertex_array &ballast = chunk(track->Geometry2[0]);
    // Bed texture 5 m: s = 1.6175, slope h = hypot(0.9, 0.6).
    const float s = 1.6175f;
    const float h = std::hypot(0.9f, 0.6f);
    const float expected_u[] = {0.5f - (s + h) / 5.0f, 0.5f - s / 5.0f, 0.5f, 0.5f + s / 5.0f, 0.5f + (s + h) / 5.0f};
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(first_ring(ballast, i).texture.x, expected_u[i], tolerance) << i;
    }
    // v falls by the length over the texture length: 10 / 5 on the bed, 10 / 4 on the rails.
    EXPECT_NEAR(ballast[0].texture.y, 1.0f, tolerance);
    EXPECT_NEAR(ballast[1].texture.y, -1.0f, tolerance);
    const gfx::vertex_array &rail = chunk(track->Geometry1[0]);
    EXPECT_NEAR(rail[1].texture.y, -1.5f, tolerance);
    EXPECT_NEAR(first_ring(rail, 5).texture.x, 0.45f, tolerance);
    // The slope normal (e/h, c/h) points outward along the side vector.
    EXPECT_NEAR(first_ring(ballast, 0).normal.x, -0.6f / h, tolerance);
    EXPECT_NEAR(first_ring(ballast, 0).normal.y, 0.9f / h, tolerance);
}

TEST_F(TrackGeometry, BedTextureLengthOfFourGivesFixedCoordinatesAndNormals) {
    TTrack *track = rail_straight(10.0, 10.0);
    GfxRenderer.material_record(track->Material2).texture_length = 4.0f;
    track->BuildGeometry(bank);
    const gfx::vertex_array &ballast = chunk(track->Geometry2[0]);
    const float expected_u[] = {0.0f, 0.33f, 0.5f, 0.67f, 1.0f};
    for (int i = 0; i < 5; ++i) {
        EXPECT_FLOAT_EQ(first_ring(ballast, i).texture.x, expected_u[i]) << i;
    }
    EXPECT_NEAR(first_ring(ballast, 0).normal.x, -0.258819f, tolerance);
    EXPECT_NEAR(first_ring(ballast, 0).normal.y, 0.965926f, tolerance);
    EXPECT_NEAR(first_ring(ballast, 2).normal.y, 1.0f, tolerance);
}

TEST_F(TrackGeometry, RollUsesBothEndsOfItsOwnDimensions) {
    // 10 m in 5 m steps with 2 degrees of roll at both ends.
    TTrack *track = rail_straight(10.0, 5.0, 2.0f, 2.0f);
    track->GeometryFlags = 1;
    gfx::vertex_array ballast;
    track->BuildBallastProfile(ballast, nullptr, nullptr);
    ASSERT_EQ(ballast.size(), 10u);
    const float r = 2.0f * 3.14159265f / 180.0f;
    const float s = 1.6175f;
    for (int end : {0, 5}) {
        EXPECT_NEAR(ballast[end + 1].position.x, s * std::cos(r), tolerance);
        EXPECT_NEAR(ballast[end + 1].position.y, -s * std::sin(r) - 0.18f, tolerance);
        EXPECT_NEAR(ballast[end + 3].position.y, s * std::sin(r) - 0.18f, tolerance);
        EXPECT_NEAR(ballast[end].position.x, 2.5175f, tolerance);
    }
    gfx::vertex_array side_a, side_b;
    track->BuildRailProfiles(side_a, side_b);
    EXPECT_EQ(side_a.size(), 2u * n);
    EXPECT_EQ(side_b.size(), 2u * n);

    track->BuildGeometry(bank);
    // Two steps, two rings, five (ballast) and n (rail) vertices blended between the ends.
    EXPECT_EQ(chunk(track->Geometry2[0]).size(), 2u * 2 * 5);
    EXPECT_EQ(chunk(track->Geometry1[0]).size(), 2u * 2 * n);
    EXPECT_EQ(chunk(track->Geometry1[1]).size(), 2u * 2 * n);
}

TEST_F(TrackGeometry, TurnedTableRewritesItsChunksInPlace) {
    TTrack *table = at_world_origin(turntable_at("gk32", {0, 0, 0}, 10.0));
    table->Material1 = material("rail_gk32");
    table->Material2 = material("bed_gk32", 5.0f);
    table->BuildGeometry(bank);
    ASSERT_EQ(table->Geometry1.size(), 2u);
    ASSERT_EQ(table->Geometry2.size(), 1u);
    const gfx::vertex_array &ballast = chunk(table->Geometry2[0]);
    const std::size_t size = ballast.size();
    // Along z the outer foot lies across x; a quarter turn puts it across z.
    EXPECT_NEAR(std::fabs(first_ring(ballast, 0).position.x), 2.5175f, tolerance);
    table->Segment->SetStraightShape({-10, 0, 0}, {10, 0, 0}, 10.0, 0.0, 0.0);
    table->BuildGeometry(gfx::geometry_handle{});
    EXPECT_EQ(table->Geometry1.size(), 2u);
    EXPECT_EQ(table->Geometry2.size(), 1u);
    EXPECT_EQ(ballast.size(), size);
    EXPECT_NEAR(first_ring(ballast, 0).position.x, -10.0f, tolerance);
    EXPECT_NEAR(std::fabs(first_ring(ballast, 0).position.z), 2.5175f, tolerance);
    EXPECT_NEAR(std::fabs(first_ring(chunk(table->Geometry1[0]), 5).position.z), 0.7695f, tolerance);
}

// Straight on along +z in position 0, to +x in position 1.
class SwitchGeometry : public TrackGeometry {
protected:
    TTrack *built_switch() {
        TTrack *points = at_world_origin(switch_at("ve30", {0, 0, 0}, {0, 0, 30}, {3, 0, 30}));
        points->Material1 = material("rail_ve30");
        points->Material2 = material("rail_ve30");
        track_registry.first_init();
        points->BuildGeometry(bank);
        cell_of(*points).geometry_built = true;
        return points;
    }
};

TEST_F(SwitchGeometry, BuildsThreeChunksPerRouteAtFidelityOne) {
    TTrack *points = built_switch();
    // Fidelity 1: 6 steps, blade over B = ceil(3.9) = 4 steps, H = 2 of them on the blade profile.
    ASSERT_EQ(points->SwitchExtension->Segments[0]->StepCount, 6);
    for (const auto *chunks : {&points->Geometry1, &points->Geometry2}) {
        ASSERT_EQ(chunks->size(), 3u);
        EXPECT_EQ(chunk((*chunks)[0]).size(), 4u * 2 * n); // 2 blade steps + 2 rail steps
        EXPECT_EQ(chunk((*chunks)[1]).size(), 2u * 2 * n); // steps 4 and 5
        EXPECT_EQ(chunk((*chunks)[2]).size(), 6u * 2 * n); // the other rail, all steps
    }
    // No own bed material and no normal neighbour with one: an empty bed.
    EXPECT_FALSE(points->SwitchExtension->TrackbedGeometry);
    EXPECT_EQ(points->SwitchExtension->TrackbedMaterial, 0u);
}

TEST_F(SwitchGeometry, BorrowsItsBedFromANormalNeighbourAndInterleavesBothRoutes) {
    TTrack *before = straight("gk27", {0, 0, -10}, {0, 0, 0});
    before->Material2 = material("bed_gk27", 5.0f);
    TTrack *points = switch_at("ve30", {0, 0, 0}, {0, 0, 30}, {3, 0, 30});
    points->Material1 = material("rail_ve30");
    track_registry.first_init();
    ASSERT_EQ(points->Prev, before);
    points->BuildGeometry(bank);
    EXPECT_EQ(points->SwitchExtension->TrackbedMaterial, before->Material2);
    const gfx::vertex_array &bed = chunk(points->SwitchExtension->TrackbedGeometry);
    // 6 steps, 10 vertices of route 0 then 10 of route 1 each.
    ASSERT_EQ(bed.size(), 6u * 20);
    // Not diverging: route 0's side B edge (vertices 6, 7) and route 1's side A edge (2, 3) sink 0.025.
    EXPECT_NEAR(bed[6].position.y, -0.18f - 0.025f, tolerance);
    EXPECT_NEAR(bed[2].position.y, -0.18f, tolerance);
    EXPECT_NEAR(bed[10 + 2].position.y, -0.18f - 0.025f, tolerance);
    EXPECT_NEAR(bed[10 + 6].position.y, -0.18f, tolerance);
    // Without Material2 only route 0 is built.
    EXPECT_EQ(points->Geometry1.size(), 3u);
    EXPECT_TRUE(points->Geometry2.empty());
}

TEST_F(SwitchGeometry, BladesAreRewrittenInPlaceAfterSwitching) {
    TTrack *points = built_switch();
    TSwitchExtension &ext = *points->SwitchExtension;
    const gfx::vertex_array &route0 = chunk(points->Geometry1[0]);
    const gfx::vertex_array &route1 = chunk(points->Geometry2[0]);
    // Route 0's blade is on side B: blade vertex 0 (x 0.01) is stored at n-1, the
    // side vector is -x. Route 1's is on side A, pulled in by 0.1 - (-0.05).
    const float blade_x = 0.7175f + 0.01f;
    EXPECT_NEAR(first_ring(route0, n - 1).position.x, blade_x, tolerance);
    EXPECT_NEAR(first_ring(route1, 0).position.x, -(blade_x - 0.15f), tolerance);
    const std::size_t sizes[] = {route0.size(), route1.size()};

    ASSERT_TRUE(points->SwitchToPosition(1, -1.0f, -1.0f));
    for (int frame = 0; frame < 10 && cell_of(*points).animation_chain != nullptr; ++frame) {
        draw_frame(cell_of(*points), 500);
    }
    ASSERT_NEAR(ext.BladeOffset2, 0.15f, 1e-6);
    ASSERT_NEAR(ext.BladeOffset1, 0.1f, 1e-6);
    // Route 0's blade now lies against its rail, 0.15 in; route 1's has opened.
    EXPECT_NEAR(first_ring(route0, n - 1).position.x, blade_x - 0.15f, tolerance);
    EXPECT_NEAR(first_ring(route1, 0).position.x, -blade_x, tolerance);
    // At the last ring of the blade steps (H = 2) the blade has become the rail
    // profile (its vertex 0, x 0.111) and the shift has halved.
    EXPECT_NEAR(route0[static_cast<std::size_t>(2 * n) * 1 + 2 * (n - 1) + 1].position.x, 0.7175f + 0.111f - 0.075f,
                tolerance);
    EXPECT_EQ(route0.size(), sizes[0]);
    EXPECT_EQ(route1.size(), sizes[1]);
    // The chunks behind the blades stay as they were built.
    EXPECT_EQ(points->Geometry1.size(), 3u);
}

TEST_F(TrackGeometry, MapLinesTakeTheEndsOfRailTracksOnly) {
    TTrack *rail = rail_straight(10.0, 10.0);
    auto road = new_track("gk28", track_kind::normal, track_category::road);
    road->Segment->SetStraightShape({5, 0, 0}, {5, 0, 10}, 10.0, 0, 0);
    gfx::vertex_array lines;
    rail->AddMapLines(lines);
    road->AddMapLines(lines);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].position, glm::vec3(0, 0, 10));
    EXPECT_EQ(lines[1].normal, glm::vec3(0.0f));
}

TEST_F(TrackGeometry, BedMaterialIsBorrowedAcrossASwitchAndALoopEnds) {
    TTrack *points = switch_at("ve30", {0, 0, 0}, {0, 0, 30}, {3, 0, 30});
    TTrack *after = straight("gk27", {0, 0, 30}, {0, 0, 40});
    TTrack *before = straight("gk28", {0, 0, -10}, {0, 0, 0});
    track_registry.first_init();
    // Nobody has a bed: the asks end without an answer.
    EXPECT_EQ(after->BedMaterialFor(nullptr), 0u);
    before->Material2 = material("bed_gk28");
    // after asks the switch, which asks its route's previous track.
    EXPECT_EQ(after->BedMaterialFor(nullptr), before->Material2);
    EXPECT_EQ(points->SwitchExtension->TrackbedMaterial, before->Material2);
    EXPECT_EQ(after->Material2, before->Material2);
}

// Roads and rivers along +z, 6 m wide (a = 3).
class RoadGeometry : public TrackGeometry {
protected:
    TTrack *way(int category, float bed_height, float bed_width, float bed_slope) {
        auto track = new_track("gk29", track_kind::normal, category);
        track->Segment->SetStraightShape({0, 0, 0}, {0, 0, 10}, 10.0, 0, 0);
        track->TrackWidth = 6.0f;
        track->BedHeight = bed_height;
        track->BedWidth = bed_width;
        track->BedSlope = bed_slope;
        track->Material1 = material("surface_gk29");
        track->Material2 = material("side_gk29");
        return at_world_origin(place(std::move(track)));
    }
};

TEST_F(RoadGeometry, RoadHasATwoVertexSurfaceAndThreeVertexShoulders) {
    TTrack *road = way(track_category::road, 0.6f, 0.9f, 0.9f);
    gfx::vertex_array surface, side_a, side_b;
    road->BuildRoadProfile(surface, false);
    ASSERT_EQ(surface.size(), 2u);
    EXPECT_EQ(surface[0].position, glm::vec3(3, 0, 0));
    EXPECT_EQ(surface[1].position, glm::vec3(-3, 0, 0));
    EXPECT_FLOAT_EQ(surface[0].texture.x, 0.5f - 3.0f / 4.0f);
    road->BuildSideProfiles(side_a, side_b, surface, false);
    ASSERT_EQ(side_a.size(), 3u);
    ASSERT_EQ(side_b.size(), 3u);
    expect_xy(side_a[0], 4.8f, -0.6f);
    EXPECT_EQ(side_a[0].normal, glm::vec3(1, 0, 0));
    expect_xy(side_a[1], 3.9f, 0.0f);
    expect_xy(side_a[2], 3.0f, 0.0f);
    expect_xy(side_b[0], -3.0f, 0.0f);
    expect_xy(side_b[1], -3.9f, 0.0f);
    expect_xy(side_b[2], -4.8f, -0.6f);
    EXPECT_EQ(side_b[2].texture.x, 0.0f);

    road->BuildGeometry(bank);
    ASSERT_EQ(road->Geometry1.size(), 1u);
    ASSERT_EQ(road->Geometry2.size(), 2u);
    EXPECT_EQ(chunk(road->Geometry1[0]).size(), 4u);
    EXPECT_NEAR(chunk(road->Geometry2[0])[0].position.x, -4.8f, tolerance);
}

TEST_F(RoadGeometry, RoadBelowGroundSkipsASideWithoutWidth) {
    struct side_case {
        float bed_width;
        float bed_slope;
        std::size_t chunks;
    };
    for (const side_case &c : {side_case{0.9f, 0.0f, 1}, side_case{0.0f, 0.9f, 1}, side_case{0.0f, 0.0f, 0},
                               side_case{0.9f, 0.9f, 2}}) {
        TTrack *road = way(track_category::road, -1.0f, c.bed_width, c.bed_slope);
        road->BuildGeometry(bank);
        EXPECT_EQ(road->Geometry2.size(), c.chunks) << c.bed_width << " " << c.bed_slope;
    }
}

TEST_F(RoadGeometry, RiverBanksRiseOnlyWhereWiderThanTheWaterEdge) {
    // Depth 3: the water's edge is 0.8 m; side A (0.5 m) stays at water level, side B (2 m) rises.
    TTrack *river = way(track_category::river, -3.0f, 2.0f, 0.5f);
    gfx::vertex_array surface, side_a, side_b;
    river->BuildRoadProfile(surface, false);
    river->BuildSideProfiles(side_a, side_b, surface, false);
    ASSERT_EQ(side_a.size(), 3u);
    EXPECT_NEAR(side_a[0].position.x, 3.5f, tolerance);
    EXPECT_NEAR(side_a[0].position.y, 0.0f, tolerance);
    EXPECT_NEAR(side_a[1].position.x, 3.8f, tolerance);
    EXPECT_NEAR(side_a[0].texture.x, 0.5f / 4.0f + 0.515625f, tolerance);
    EXPECT_NEAR(side_a[2].texture.x, 0.515625f - 0.8f / 2.56f, tolerance);
    EXPECT_EQ(side_a[2].normal, glm::vec3(-1, 0, 0));
    EXPECT_NEAR(side_b[1].position.x, -3.8f, tolerance);
    EXPECT_NEAR(side_b[1].position.y, 3.0f, tolerance);
    EXPECT_NEAR(side_b[2].position.x, -5.0f, tolerance);
    EXPECT_NEAR(side_b[2].position.y, 3.0f, tolerance);
    EXPECT_NEAR(side_b[2].texture.x, 0.484375f - 2.0f / 4.0f, tolerance);

    // A river builds both sides whatever their widths.
    TTrack *narrow = way(track_category::river, -3.0f, 0.0f, 0.0f);
    narrow->BuildGeometry(bank);
    EXPECT_EQ(narrow->Geometry1.size(), 1u);
    EXPECT_EQ(narrow->Geometry2.size(), 2u);
}

// A crossing of zero width whose four boundary routes run round a 10 m square
// about the world origin, two steps each; its geometry origin is elsewhere.
class CrossingGeometry : public TrackGeometry {
protected:
    TTrack *square_crossing(bool side_material) {
        auto track = new_track("gk30", track_kind::crossing, track_category::road);
        TSwitchExtension &ext = *track->SwitchExtension;
        ext.Segments[0]->SetStraightShape({0, 0, -5}, {0, 0, 5}, 5.0, 0, 0);
        ext.Segments[1]->SetStraightShape({-5, 0, 0}, {5, 0, 0}, 5.0, 0, 0);
        const glm::dvec3 corners[] = {{5, 0, -5}, {5, 0, 5}, {-5, 0, 5}, {-5, 0, -5}};
        for (std::size_t i = 0; i < 4; ++i) {
            ext.Segments[i + 2]->SetStraightShape(corners[i], corners[(i + 1) % 4], 5.0, 0, 0);
        }
        track->TrackWidth = 0.0f;
        track->Material1 = material("surface_gk30");
        track->Material2 = side_material ? material("kerb_gk30") : 0;
        TTrack *placed = place(std::move(track));
        placed->GeometryOrigin = {1, 0, 2};
        return placed;
    }
};

TEST_F(CrossingGeometry, FanRunsFromTheCentreRoundTheCollectedRim) {
    TTrack *crossing = square_crossing(true);
    crossing->BuildGeometry(bank);
    const TSwitchExtension &ext = *crossing->SwitchExtension;
    // Two steps per route: 3 points each, 4 routes.
    ASSERT_EQ(ext.CrossingPoints.size(), 12u);
    EXPECT_TRUE(ext.CrossingPointsReady);
    EXPECT_EQ(crossing->Geometry2.size(), 4u);
    EXPECT_EQ(ext.CrossingPoints[0], glm::vec3(4, 0, -7));
    EXPECT_EQ(ext.CrossingPoints[1], glm::vec3(4, 0, -2));
    EXPECT_EQ(ext.CrossingPoints[11], glm::vec3(4, 0, -7));
    ASSERT_EQ(crossing->Geometry1.size(), 1u);
    const gfx::vertex_array &fan = chunk(crossing->Geometry1[0]);
    ASSERT_EQ(fan.size(), 14u);
    EXPECT_EQ(fan[0].position, glm::vec3(-1, 0, -2));
    EXPECT_EQ(fan[0].texture, glm::vec2(0.5f, 0.5f));
    EXPECT_EQ(fan[1].position, ext.CrossingPoints[0]);
    EXPECT_EQ(fan[2].position, ext.CrossingPoints[11]);
    EXPECT_EQ(fan[3].position, ext.CrossingPoints[10]);
    EXPECT_EQ(fan[13].position, ext.CrossingPoints[0]);
    // Corner (5, -5) with a 4 m texture, route 0 along +z.
    EXPECT_NEAR(fan[1].texture.x, 5.0f / 4.0f + 0.5f, tolerance);
    EXPECT_NEAR(fan[1].texture.y, -5.0f / 4.0f + 0.5f, tolerance);
    EXPECT_EQ(fan[1].normal, glm::vec3(0, 1, 0));
    // fan[9] is point 4, the middle of the second route, (0, 5) in the world.
    EXPECT_NEAR(fan[9].texture.x, 0.5f, tolerance);
    EXPECT_NEAR(fan[9].texture.y, 5.0f / 4.0f + 0.5f, tolerance);
}

TEST_F(CrossingGeometry, RimIsCollectedWithoutASideMaterial) {
    TTrack *crossing = square_crossing(false);
    crossing->BuildGeometry(bank);
    const TSwitchExtension &ext = *crossing->SwitchExtension;
    EXPECT_TRUE(crossing->Geometry2.empty());
    ASSERT_EQ(ext.CrossingPoints.size(), 12u);
    EXPECT_EQ(ext.CrossingPoints[6], glm::vec3(-6, 0, 3));
    EXPECT_EQ(chunk(crossing->Geometry1[0]).size(), 14u);
}

} // namespace
} // namespace vk38::test
