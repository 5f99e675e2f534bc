/*
 * Checks how a square region is divided into lazily made 1 km sections of 4 by 4 cells, and how
 * scene items find their place in them. Tracks, wires, memory cells and model instances go in by
 * pointer and land in cells, while shapes and lines are transformed with the scratch data, cut
 * where needed, and merged into section or cell lists. Later tests build geometry from those
 * lists, which empties the vertex data and sorts the tracks, and then use the built flag to admit
 * moving tracks. Most expected numbers follow from the 1000 m section and 250 m cell sizes.
 */
#include "scene/region_grid.h"

#include "events/memory_cell.h"
#include "model/anim_model.h"
#include "scene/scratch_data.h"
#include "scene_test_support.h"

#include <glm/geometric.hpp>
#include "track/track.h"
#include "track/traction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace vk38::test {
namespace {

// GoogleTest makes a new fixture object for each test, so origins or a rotation set in one test
// don't reach the next.
class RegionGridTest : public RegionTest {
protected:
    // Left as constructed, it moves nothing: tests that don't touch it expect shapes at the
    // coordinates they were given.
    scene::scratch_data scratch;
};

struct containment_case {
    glm::dvec3 point;
    bool inside;
};

// No grid is needed here, because contains_point is called on the class and depends on the point
// alone.
class RegionContainment : public ::testing::TestWithParam<containment_case> {};

// The limits are exclusive: 249999.999 is inside and 250000 is not. Height plays no part in the
// row with y = 5000. A NaN coordinate must count as outside, which a test written as "reject if
// beyond the limit" would miss, since comparisons with NaN are false.
TEST_P(RegionContainment, BoundsThemselvesAreOutside) {
    EXPECT_EQ(scene::region_grid::contains_point(GetParam().point), GetParam().inside);
}

INSTANTIATE_TEST_SUITE_P(Points, RegionContainment,
                         ::testing::Values(containment_case{{0, 0, 0}, true},
                                           containment_case{{249999.999, 5000, -249999.999}, true},
                                           containment_case{{250000, 0, 0}, false},
                                           containment_case{{-250000, 0, 0}, false},
                                           containment_case{{0, 0, 250000}, false},
                                           containment_case{{0, 0, -250000.5}, false},
                                           containment_case{{std::nan(""), 0, 0}, false}));

// find_section only looks and returns null for a section not made yet, while section_for creates
// it. The order matters: the null check has to come before the first section_for call.
TEST_F(RegionGridTest, SectionsAreMadeOnFirstUseWithTheirCellCentres) {
    const glm::dvec3 point(0.5, 0.0, -0.5);
    EXPECT_EQ(grid->find_section(point), nullptr);
    scene::region_section &section = grid->section_for(point);
    EXPECT_EQ(grid->find_section(point), &section);
    // The table runs row by row along z. x = 0.5 falls in column 250 and z = -0.5 in row 249, so
    // the index is 249 * 500 + 250 = 124750.
    EXPECT_EQ(grid->section_at(249 * 500 + 250), &section);
    EXPECT_EQ(section.area.centre, glm::dvec3(500.0, 0.0, -500.0));
    // The starting radius reaches the corners of the square: 500 * sqrt(2) = 707.1068 for a
    // section, and likewise 125 * sqrt(2) = 176.7767 for a cell.
    EXPECT_FLOAT_EQ(section.area.radius, 707.1068f);
    scene::region_cell &cell = section.cell_for(point);
    // Cells are also stored row by row along z. This section spans z from -1000 to 0, so z = -0.5
    // is in the last row, 3, and x = 0.5 in column 0, giving cell 12.
    EXPECT_EQ(&cell, &section.cells[3 * 4 + 0]);
    EXPECT_EQ(cell.area.centre, glm::dvec3(125.0, 0.0, -125.0));
    EXPECT_FLOAT_EQ(cell.area.radius, 176.7767f);
    // Looking a cell up doesn't mark it used; inserting an item does.
    EXPECT_FALSE(cell.used);
    EXPECT_EQ(grid->section_for(glm::dvec3(500, 0, 500)).area.centre, glm::dvec3(500, 0, 500));
}

// section_for always yields a section, even for points contains_point rejects, so callers that
// must refuse such points have to check first. 249999.9 gives row and column 499, and -250000
// gives 0. A NaN x falls to column 0, while z = 0 keeps row 250.
TEST_F(RegionGridTest, PointsAtTheEdgesMapToTheOuterSections) {
    const struct {
        glm::dvec3 point;
        int index;
    } cases[] = {{{249999.9, 0, 249999.9}, 499 * 500 + 499},
                 {{-250000.0, 0, -250000.0}, 0},
                 // Beyond the region the indices are limited rather than out of the table.
                 {{1e300, 0, -1e300}, 499},
                 {{std::nan(""), 0, 0}, 250 * 500}};
    for (const auto &c : cases) {
        const scene::region_section *made = &grid->section_for(c.point);
        EXPECT_EQ(made, grid->section_at(c.index)) << c.index;
    }
    scene::region_section &section = grid->section_for(glm::dvec3(0.0));
    // Cell indices are limited in the same way: in the section covering 0 to 1000 on both axes, x
    // = 5000 becomes column 3 and z = -5000 becomes row 0, hence cell 3.
    EXPECT_EQ(&section.cell_for(glm::dvec3(5000, 0, -5000)), &section.cells[3]);
}

// The track's centre is 100 m from the cell centre at (125, 0, 125). Distance 100, track radius 60
// and a margin of 25 give the cell radius of 185.
TEST_F(RegionGridTest, TrackGrowsItsCellByItsRadiusAndTheExtraMargin) {
    TTrack track(header("t1"));
    track.area.centre = glm::dvec3(125.0 + 100.0, 0.0, 125.0);
    track.area.radius = 60.0f;
    grid->insert_track(&track);
    scene::region_section &section = grid->section_for(track.area.centre);
    scene::region_cell &cell = section.cell_for(track.area.centre);
    EXPECT_TRUE(cell.used);
    ASSERT_EQ(cell.tracks.size(), 1u);
    EXPECT_FLOAT_EQ(cell.area.radius, 185.0f);
    // The cell centre becomes the origin for the track's geometry.
    EXPECT_EQ(track.GeometryOrigin, cell.area.centre);
    // The growth carries on to the section: the cell centre is 530.33 m from the section centre,
    // and 530.33 + 185 = 715.33 exceeds the initial 707.1068, so the larger value wins.
    const double expected_section = glm::length(cell.area.centre - section.area.centre) + 185.0;
    EXPECT_FLOAT_EQ(section.area.radius, static_cast<float>(std::max(707.1068, expected_section)));
}

// Inserting a switch stores a pointer to its cell in the switch extension. The assertion on the
// extension stops the test before a null one would be dereferenced.
TEST_F(RegionGridTest, SwitchTrackKnowsItsCell) {
    TTrack track(header("sw1"));
    track.Kind = track_kind::switch_;
    track.CreateShape();
    track.area.centre = glm::dvec3(10, 0, 10);
    track.area.radius = 1.0f;
    grid->insert_track(&track);
    ASSERT_TRUE(track.SwitchExtension);
    EXPECT_EQ(track.SwitchExtension->ExtensionCell, &grid->section_for(track.area.centre).cell_for(track.area.centre));
}

// An item out of bounds creates no section and writes no log line, unlike shapes and lines, which
// are reported as a bad scenario.
TEST_F(RegionGridTest, ItemsOutsideTheRegionAreLeftOutSilently) {
    TMemCell memcell(header("m1"));
    memcell.area.centre = glm::dvec3(300000, 0, 0);
    grid->insert_memcell(&memcell);
    EXPECT_EQ(grid->find_section(memcell.area.centre), nullptr);
    EXPECT_TRUE(recent_log_lines().empty());
}

// A wire is listed under traction in the cell of its centre, and under traction_ends in each cell
// that holds one of its ends. Both ends of the first wire lie in cell 0, so it must appear there
// once. The second runs from x = 60 to x = 260 and so is in the end lists of cells 0 and 1, though
// its centre at x = 160 puts it in the traction list of cell 0 only.
TEST_F(RegionGridTest, WireEndsAreRegisteredOncePerCell) {
    TTraction near(header("w1"));
    near.ContactPoint1 = glm::dvec3(10, 6, 10);
    near.ContactPoint2 = glm::dvec3(60, 6, 10);
    near.area.centre = glm::dvec3(35, 6, 10);
    TTraction across(header("w2"));
    across.ContactPoint1 = glm::dvec3(60, 6, 10);
    across.ContactPoint2 = glm::dvec3(260, 6, 10);
    across.area.centre = glm::dvec3(160, 6, 10);
    grid->insert_traction(&near);
    grid->insert_traction(&across);
    scene::region_section &section = grid->section_for(glm::dvec3(10, 0, 10));
    const scene::region_cell &first = section.cell_for(glm::dvec3(10, 0, 10));
    const scene::region_cell &second = section.cell_for(glm::dvec3(260, 0, 10));
    EXPECT_EQ(first.traction_ends, (std::vector<TTraction *>{&near, &across}));
    EXPECT_EQ(second.traction_ends, (std::vector<TTraction *>{&across}));
    EXPECT_EQ(first.traction, (std::vector<TTraction *>{&near, &across}));
    EXPECT_EQ(near.WireOrigin, first.area.centre);
    // The cell grows to hold the longer wire's sphere (radius 100 m).
    EXPECT_GE(first.area.radius, static_cast<float>(glm::length(across.area.centre - first.area.centre) + 100.0));
}

struct pass_case {
    std::uint32_t flags;
    std::uint32_t mask;
    bool translucent;
    bool opaque;
};

class InstancePasses : public ::testing::TestWithParam<pass_case> {};

// The two passes are decided independently, so an instance can belong to both lists, one of them,
// or neither.
TEST_P(InstancePasses, FlagsAndSkinMaskChooseTheLists) {
    const pass_case &c = GetParam();
    EXPECT_EQ(scene::region_cell::in_translucent_pass(c.flags, c.mask), c.translucent);
    EXPECT_EQ(scene::region_cell::in_opaque_pass(c.flags, c.mask), c.opaque);
}

// The mask changes what a flag bit means. 0x10 selects opaque and 0x20 translucent when the mask
// holds them, while bit 0x01 is opaque outside the mask and translucent inside it. So 0x00200001
// is in both passes: byte 2 gives translucent and byte 0 gives opaque.
INSTANTIATE_TEST_SUITE_P(Flags, InstancePasses,
                         ::testing::Values(pass_case{0x00000000u, 0x30300030u, false, false},
                                           pass_case{0x00000010u, 0x30300030u, false, true},
                                           pass_case{0x00000020u, 0x30300030u, true, false},
                                           pass_case{0x00200001u, 0x30300030u, true, true},
                                           pass_case{0x1F000000u, 0x30300030u, false, true},
                                           pass_case{0x00001F20u, 0x30300030u, true, false},
                                           // Byte 1 is never a pass byte.
                                           pass_case{0x0000FF00u, 0x30300030u, false, false},
                                           // Without the skin bits in the mask, 0x10 selects no list.
                                           pass_case{0x00000010u, 0x00000000u, false, false},
                                           pass_case{0x00000001u, 0x00000000u, false, true},
                                           pass_case{0x00000001u, 0x0000000Fu, true, false}));

// Insertion marks the cell as used even when the instance enters neither list. Removal chooses its
// lists by the same pass bits, so those bits must not change between insertion and removal.
TEST_F(RegionGridTest, InstanceWithoutPassBitsIsInNeitherListAndRemovalLeavesRadii) {
    TAnimModel instance(header("house1"));
    instance.area.centre = glm::dvec3(-40, 0, 70);
    grid->insert_instance(&instance);
    scene::region_cell &cell = grid->section_for(instance.area.centre).cell_for(instance.area.centre);
    EXPECT_TRUE(cell.used);
    EXPECT_TRUE(cell.instances_opaque.empty());
    EXPECT_TRUE(cell.instances_translucent.empty());
    // The list is filled by hand, with a null and a duplicate, to show that removal leaves it
    // untouched.
    cell.instances_opaque = {&instance, nullptr, &instance};
    cell.remove_instance(&instance);
    // Without pass bits the removal looks in neither list.
    EXPECT_EQ(cell.instances_opaque.size(), 3u);

    TMemCell a(header("a")), b(header("b"));
    cell.add_memcell(&a);
    cell.add_memcell(&b);
    cell.add_memcell(&a);
    const float radius = cell.area.radius;
    // One removal must clear the item completely although it was added twice. The radius and the
    // used flag don't go back, so a cell's bounds may stay larger than its contents need.
    cell.remove_memcell(&a);
    EXPECT_EQ(cell.memcells, (std::vector<TMemCell *>{&b}));
    EXPECT_EQ(cell.area.radius, radius);
    EXPECT_TRUE(cell.used);
}

// These shapes lie in different cells, 0 and 15, yet share one section shape because they are
// stored at section level. Two triangles give six vertices, placed relative to the section centre.
TEST_F(RegionGridTest, FarShapesOfOneMaterialMergeIntoOneSectionShape) {
    grid->add_shape(shape({{100, 0, 100}, {110, 0, 100}, {100, 0, 110}}), scratch, true);
    grid->add_shape(shape({{1000 - 100, 0, 900}, {1000 - 90, 0, 900}, {1000 - 100, 0, 910}}), scratch, true);
    const scene::region_section *section = grid->find_section(glm::dvec3(500, 0, 500));
    ASSERT_NE(section, nullptr);
    ASSERT_EQ(section->shapes.size(), 1u);
    EXPECT_EQ(section->shapes[0].vertices.size(), 6u);
    EXPECT_EQ(section->shapes[0].origin, section->area.centre);
    for (const scene::region_cell &cell : section->cells) {
        EXPECT_TRUE(cell.shapes_opaque.empty());
    }
}

// A maximum range of 200 m, stored squared as 40000, keeps each shape in the cell of its centre
// and out of the section list. Its origin is then the cell centre.
TEST_F(RegionGridTest, NearOnlyShapesStayInTheirCells) {
    scene::mesh_node first = shape({{100, 0, 100}, {110, 0, 100}, {100, 0, 110}});
    scene::mesh_node second = shape({{900, 0, 900}, {910, 0, 900}, {900, 0, 910}});
    first.range_max_squared = second.range_max_squared = 200.0 * 200.0;
    grid->add_shape(first, scratch, true);
    grid->add_shape(second, scratch, true);
    const scene::region_section *section = grid->find_section(glm::dvec3(500, 0, 500));
    ASSERT_NE(section, nullptr);
    EXPECT_TRUE(section->shapes.empty());
    const scene::region_cell &a = section->cell_for(glm::dvec3(100, 0, 100));
    const scene::region_cell &b = section->cell_for(glm::dvec3(900, 0, 900));
    ASSERT_EQ(a.shapes_opaque.size(), 1u);
    ASSERT_EQ(b.shapes_opaque.size(), 1u);
    EXPECT_EQ(a.shapes_opaque[0].origin, a.area.centre);
    EXPECT_TRUE(a.used);
}

TEST_F(RegionGridTest, CellShapesMergeOnlyWhenCloseWithEqualRanges) {
    const auto small = [this](double x, double range_min_squared) {
        scene::mesh_node node = shape({{x, 0, 10}, {x + 2, 0, 10}, {x, 0, 12}});
        node.range_min_squared = range_min_squared;
        return node;
    };
    grid->add_shape(small(10, 25), scratch, true);
    grid->add_shape(small(30, 25), scratch, true);  // 20 m away: merged
    grid->add_shape(small(60, 25), scratch, true);  // 40 m from the merged centre: apart
    grid->add_shape(small(12, 100), scratch, true); // other range: apart
    scene::mesh_node glass = small(14, 25);
    glass.translucent = true;
    grid->add_shape(glass, scratch, true);
    const scene::region_cell &cell = grid->section_for(glm::dvec3(10, 0, 10)).cell_for(glm::dvec3(10, 0, 10));
    ASSERT_EQ(cell.shapes_opaque.size(), 3u);
    EXPECT_EQ(cell.shapes_opaque[0].vertices.size(), 6u);
    EXPECT_EQ(cell.shapes_translucent.size(), 1u);
}

// A triangle may stick out of its section by up to 200 m. Here the section allows x from -200 to
// 1200, so the vertex at 1250 forces a cut.
TEST_F(RegionGridTest, OneTriangleReachingBeyondTheMarginIsCutIntoFittingPieces) {
    // Centre (333, 0, 500) in section [0, 1000); one vertex 250 m past x = 1000.
    grid->add_shape(shape({{-125, 0, 250}, {1250, 0, 500}, {-125, 0, 750}}), scratch, true);
    int pieces = 0;
    std::size_t vertices = 0;
    for (int index = 0; index < 500 * 500; ++index) {
        const scene::region_section *section = grid->section_at(index);
        if (section == nullptr) {
            continue;
        }
        for (const scene::mesh_node &piece : section->shapes) {
            ++pieces;
            vertices += piece.vertices.size();
            // The left edge of the section that owns the piece, taken from the piece's centre: a
            // centre at x = 1083 gives 1000, so its vertices may span 800 to 2200.
            const double x0 = std::floor(piece.area.centre.x * 0.001) * 1000.0;
            for (std::size_t i = 0; i < piece.vertices.size(); ++i) {
                EXPECT_GE(piece.vertices[i].position.x, x0 - 200.0);
                EXPECT_LE(piece.vertices[i].position.x, x0 + 1200.0);
            }
            EXPECT_LT(std::abs(section->area.centre.x - piece.area.centre.x), 500.0 + 1e-9);
        }
    }
    // Three pieces: two in the first section, merged there, and one in the second.
    EXPECT_GE(pieces, 2);
    // Cutting and merging must keep whole triangles, so the vertex total stays a multiple of
    // three.
    EXPECT_EQ(vertices % 3, 0u);
    EXPECT_NE(grid->find_section(glm::dvec3(1100, 0, 500)), nullptr);
}

// Calls the split directly for a single cut. The input keeps U, the new point S and W, and the
// queue receives S, V and W, so together they cover the original triangle. The queued half can
// still be too large and need another cut.
TEST_F(RegionGridTest, SplitCutsAtTheEdgeThatCrossesTheBorderMost) {
    scene::mesh_node piece = shape({{-125, 0, 250}, {1250, 0, 500}, {-125, 0, 750}});
    // add_shape is bypassed here, so the centre that selects the section is set by hand.
    piece.area.centre = glm::dvec3(1000.0 / 3.0, 0.0, 500.0);
    piece.vertices[1].texture = glm::vec2(1.0f, 0.0f);
    std::deque<scene::mesh_node> queue;
    ASSERT_TRUE(scene::region_grid::split_shape_at_sections(piece, queue));
    ASSERT_EQ(queue.size(), 1u);
    // x = 1000 against e0 (U, V) scores (-1125)(250) like e1; e0 is tested first and wins.
    // S on e0 at t = 1125 / 1375.
    const double t = 1125.0 / 1375.0;
    // S lies on the border itself, not on the 1200 limit that triggered the cut. With t = 0.818, z
    // is 250 + 250 * 0.818 = 454.5, and the texture coordinate is interpolated by the same factor.
    EXPECT_NEAR(piece.vertices[1].position.x, 1000.0, 1e-9);
    EXPECT_NEAR(piece.vertices[1].position.z, 250.0 + 250.0 * t, 1e-9);
    EXPECT_NEAR(piece.vertices[1].texture.x, t, 1e-6);
    EXPECT_EQ(piece.vertices[0].position, glm::dvec3(-125, 0, 250));
    EXPECT_EQ(piece.vertices[2].position, glm::dvec3(-125, 0, 750));
    const scene::mesh_node &copy = queue.front();
    EXPECT_EQ(copy.vertices[0].position, piece.vertices[1].position);
    EXPECT_EQ(copy.vertices[1].position, glm::dvec3(1250, 0, 500));
    EXPECT_DOUBLE_EQ(copy.area.centre.x, (1000.0 + 1250.0 - 125.0) / 3.0);
}

// A false result means no cut was made and nothing was queued. The first shape fits, since exactly
// 1200 is still within the margin. The second has two triangles, and only single triangles are
// cut. The third has an infinite vertex, for which no usable cut point exists.
TEST_F(RegionGridTest, SplitLeavesFittingAndMultiTriangleShapesAlone) {
    std::deque<scene::mesh_node> queue;
    scene::mesh_node fits = shape({{-199, 0, 0}, {1199, 0, 0}, {0, 0, 1200}});
    fits.area.centre = glm::dvec3(333, 0, 400);
    EXPECT_FALSE(scene::region_grid::split_shape_at_sections(fits, queue));
    scene::mesh_node two = shape({{-125, 0, 250}, {1250, 0, 500}, {-125, 0, 750}, {0, 0, 0}, {1, 0, 0}, {0, 0, 1}});
    two.area.centre = glm::dvec3(333, 0, 400);
    EXPECT_FALSE(scene::region_grid::split_shape_at_sections(two, queue));
    scene::mesh_node broken = shape({{-125, 0, 250}, {std::numeric_limits<double>::infinity(), 0, 500}, {-125, 0, 750}});
    broken.area.centre = glm::dvec3(333, 0, 400);
    EXPECT_FALSE(scene::region_grid::split_shape_at_sections(broken, queue));
    EXPECT_TRUE(queue.empty());

    // Through add_shape, the oversized two-triangle shape is stored whole in the section of its
    // centre.
    grid->add_shape(shape({{-125, 0, 250}, {1250, 0, 500}, {-125, 0, 750}, {0, 0, 0}, {1, 0, 0}, {0, 0, 1}}),
                    scratch, true);
    const scene::region_section *section = grid->find_section(glm::dvec3(500, 0, 500));
    ASSERT_NE(section, nullptr);
    ASSERT_EQ(section->shapes.size(), 1u);
    EXPECT_EQ(section->shapes[0].vertices.size(), 6u);
}

// The infinite vertex makes the computed centre infinite as well, so the bounds check refuses the
// shape and logs it before a section is chosen.
TEST_F(RegionGridTest, ShapeWithNoNumberIsDroppedAsOutsideTheRegion) {
    grid->add_shape(shape({{0, 0, 0}, {std::numeric_limits<double>::infinity(), 0, 0}, {0, 0, 1}}), scratch, true);
    EXPECT_TRUE(logged("Bad scenario: shape node placed in location outside region bounds ("));
}

// The triangle covers about 115,200 square kilometres, so cutting it down to section size would
// yield a huge number of pieces. The cap bounds that work. The loop counts section shapes after
// merging, not triangles.
TEST_F(RegionGridTest, HugeTriangleIsCutIntoAtMostTheCappedNumberOfPieces) {
    grid->add_shape(shape({{-240000, 0, -240000}, {240000, 0, -240000}, {0, 0, 240000}}), scratch, true);
    std::size_t pieces = 0;
    for (int index = 0; index < 500 * 500; ++index) {
        if (const scene::region_section *section = grid->section_at(index)) {
            pieces += section->shapes.size();
        }
    }
    EXPECT_GT(pieces, 0u);
    EXPECT_LE(pieces, scene::region_grid::max_split_pieces);
}

// With the setting on, a shape using this bed material is dropped before any section is made, and
// without a log line. With it off, the same shape is accepted, which shows that the setting and
// not the geometry was the cause.
TEST_F(RegionGridTest, SwitchTrackBedsAreDroppedWhileTheSettingIsOn) {
    const material_handle bed = GfxRenderer.material_by_name("rails/bed-zwr41r500-v2", false);
    Global.create_switch_trackbeds = true;
    grid->add_shape(shape({{0, 0, 0}, {5, 0, 0}, {0, 0, 5}}, bed), scratch, true);
    EXPECT_EQ(grid->find_section(glm::dvec3(1, 0, 1)), nullptr);
    // The setting is global, so it is switched off again for the tests that follow. The check
    // above is an EXPECT, which lets the test reach this line even when it fails.
    Global.create_switch_trackbeds = false;
    grid->add_shape(shape({{0, 0, 0}, {5, 0, 0}, {0, 0, 5}}, bed), scratch, true);
    EXPECT_NE(grid->find_section(glm::dvec3(1, 0, 1)), nullptr);
    EXPECT_FALSE(logged("Bad"));
}

// Only the last origin counts: x ends at 100, not at the sum 1100. The order matters too. Vertex
// (20, 0, 0) rotates to (0, 0, -20) and moves to (100, 0, 80), whereas moving first would put z at
// -120. Normals are rotated but not moved.
TEST_F(RegionGridTest, ShapeIsRotatedThenMovedByTheScratchData) {
    scratch.rotation = glm::vec3(0.0f, 90.0f, 0.0f);
    scratch.origins = {glm::dvec3(1000, 0, 0), glm::dvec3(100, 0, 100)};
    scene::mesh_node node = shape({{10, 0, 0}, {20, 0, 0}, {10, 0, 10}});
    for (scene_vertex &v : node.vertices) {
        v.normal = glm::vec3(1, 0, 0);
    }
    grid->add_shape(node, scratch, true);
    const scene::region_section *section = grid->find_section(glm::dvec3(100, 0, 100));
    ASSERT_NE(section, nullptr);
    ASSERT_EQ(section->shapes.size(), 1u);
    const scene::mesh_node &placed = section->shapes[0];
    // About y by 90 degrees: x' = z, z' = -x.
    EXPECT_NEAR(placed.vertices[1].position.x, 100.0, 1e-5);
    EXPECT_NEAR(placed.vertices[1].position.z, 100.0 - 20.0, 1e-5);
    EXPECT_NEAR(placed.vertices[0].normal.z, -1.0f, 1e-6f);
    EXPECT_NEAR(placed.area.centre.x, 100.0 + 10.0 / 3.0, 1e-5);
}

// With the last argument false, the shape is taken as already placed: the origin is ignored, the
// given centre is trusted instead of recomputed, and the vertex at 1250 stays although it passes
// the margin.
TEST_F(RegionGridTest, UntransformedShapeKeepsItsCentreAndIsNotCut) {
    scene::mesh_node node = shape({{-125, 0, 250}, {1250, 0, 500}, {-125, 0, 750}});
    node.area.centre = glm::dvec3(10, 0, 10);
    scratch.origins = {glm::dvec3(5000, 0, 0)};
    grid->add_shape(node, scratch, false);
    const scene::region_section *section = grid->find_section(glm::dvec3(10, 0, 10));
    ASSERT_NE(section, nullptr);
    ASSERT_EQ(section->shapes.size(), 1u);
    EXPECT_EQ(section->shapes[0].area.centre, glm::dvec3(10, 0, 10));
    EXPECT_EQ(section->shapes[0].vertices[1].position, glm::dvec3(1250, 0, 500));
}

// After the move, the first two wires have centres at x = 102 and 108, 6 m apart, and merge. The
// result spans 100 to 110, hence centre 105 and radius 5. The third, centred at 142, is 37 m away
// and stays separate. The empty node adds nothing.
TEST_F(RegionGridTest, LinesAreMovedPlacedAndMergedWithinTenMetres) {
    const auto wire = [](double x) {
        scene::lines_node node;
        node.name = "w";
        node.vertices = {at(x, 5, 0), at(x + 4, 5, 0)};
        return node;
    };
    scratch.origins = {glm::dvec3(100, 0, 100)};
    grid->add_lines(wire(0), scratch);
    grid->add_lines(wire(6), scratch);
    grid->add_lines(wire(40), scratch);
    grid->add_lines(scene::lines_node{}, scratch);
    const scene::region_section *section = grid->find_section(glm::dvec3(100, 0, 100));
    ASSERT_NE(section, nullptr);
    const scene::region_cell &cell = section->cell_for(glm::dvec3(100, 0, 100));
    ASSERT_EQ(cell.lines.size(), 2u);
    EXPECT_EQ(cell.lines[0].vertices.size(), 4u);
    EXPECT_EQ(cell.lines[0].area.centre, glm::dvec3(105, 5, 100));
    EXPECT_FLOAT_EQ(cell.lines[0].area.radius, 5.0f);
    EXPECT_EQ(cell.lines[1].origin, cell.area.centre);
    // These lines lie well within the cell, so neither the cell nor the section grows beyond its
    // starting radius.
    EXPECT_FLOAT_EQ(cell.area.radius, scene::region_cell::initial_radius);
    EXPECT_FLOAT_EQ(section->area.radius, scene::region_section::initial_radius);
}

// The message gives the centre of the line, (400000 + 400002) / 2 = 400001, and leaves out the
// quoted name when it is empty.
TEST_F(RegionGridTest, LinesOutsideTheRegionAreReported) {
    scene::lines_node node;
    node.name = "far1";
    node.vertices = {at(400000, 0, 0), at(400002, 0, 0)};
    grid->add_lines(node, scratch);
    EXPECT_TRUE(logged("Bad scenario: lines node \"far1\" placed in location outside region bounds (400001.00, "
                       "0.00, 0.00)"));
    node.name.clear();
    grid->add_lines(node, scratch);
    EXPECT_TRUE(logged("Bad scenario: lines node placed in location outside region bounds ("));
    // Index limiting would have put this point in the outermost column, so the check confirms that
    // no section was made there by mistake.
    EXPECT_EQ(grid->find_section(glm::dvec3(249999, 0, 0)), nullptr);
}

// Tracks are ordered by Material1, then Material2, and equal pairs keep their insertion order. The
// input (2,1), (1,5), (1,2), (2,1), (1,2) therefore becomes tracks 2, 4, 1, 0, 3.
TEST_F(RegionGridTest, GeometryIsBuiltOnceAndTracksSortedStablyByMaterials) {
    grid->add_shape(shape({{100, 0, 100}, {110, 0, 100}, {100, 0, 110}}), scratch, true);
    scene::mesh_node near_only = shape({{10, 0, 10}, {12, 0, 10}, {10, 0, 12}});
    near_only.range_max_squared = 100.0;
    grid->add_shape(near_only, scratch, true);
    // Cells keep plain pointers, so each track lives in its own allocation and its address stays
    // the same while this vector grows.
    std::vector<std::unique_ptr<TTrack>> tracks;
    const std::pair<int, int> materials[] = {{2, 1}, {1, 5}, {1, 2}, {2, 1}, {1, 2}};
    for (const auto &[m1, m2] : materials) {
        tracks.push_back(std::make_unique<TTrack>(header("t")));
        tracks.back()->Material1 = m1;
        tracks.back()->Material2 = m2;
        tracks.back()->area.centre = glm::dvec3(20, 0, 20);
        tracks.back()->area.radius = 5.0f;
        grid->insert_track(tracks.back().get());
    }
    scene::region_section &section = grid->section_for(glm::dvec3(20, 0, 20));
    section.build_geometry();
    EXPECT_TRUE(section.geometry_built);
    EXPECT_TRUE(section.geometry_bank);
    ASSERT_EQ(section.shapes.size(), 1u);
    EXPECT_TRUE(section.shapes[0].geometry);
    // Once the renderer has the geometry the vertices are released, so anything that needs them
    // must run before the build.
    EXPECT_TRUE(section.shapes[0].vertices.empty());
    scene::region_cell &cell = section.cell_for(glm::dvec3(20, 0, 20));
    EXPECT_TRUE(cell.geometry_built);
    ASSERT_EQ(cell.shapes_opaque.size(), 1u);
    EXPECT_TRUE(cell.shapes_opaque[0].geometry);
    EXPECT_EQ(cell.tracks, (std::vector<TTrack *>{tracks[2].get(), tracks[4].get(), tracks[1].get(),
                                                    tracks[0].get(), tracks[3].get()}));
    EXPECT_FALSE(section.cells[15].geometry_built); // not used
    const gfx::geometry_handle bank = section.geometry_bank;
    // A second build must change nothing; the same bank handle shows that no new one was created.
    section.build_geometry();
    EXPECT_EQ(section.geometry_bank, bank);
}

// Before the cell's geometry is built, queue_animation returns true and leaves the chain empty.
// Afterwards it returns false and chains the track, and a later track doesn't replace the head.
TEST_F(RegionGridTest, MovingTracksWaitForTheCellsGeometryAndStepOncePerFrame) {
    TTrack first(header("sw1")), second(header("sw2"));
    scene::region_cell &cell = grid->section_for(glm::dvec3(0.0)).cell_for(glm::dvec3(0.0));
    EXPECT_TRUE(cell.queue_animation(&first));
    EXPECT_EQ(cell.animation_chain, nullptr);
    cell.geometry_built = true;
    EXPECT_FALSE(cell.queue_animation(&first));
    EXPECT_EQ(cell.animation_chain, &first);
    EXPECT_FALSE(cell.queue_animation(&second));
    EXPECT_EQ(cell.animation_chain, &first);
    // The stamp records the last frame stepped, and calling again with the same number leaves it
    // at 7.
    cell.step_animations(7);
    EXPECT_EQ(cell.animation_stamp, 7);
    cell.step_animations(7);
    EXPECT_EQ(cell.animation_stamp, 7);
}

// The bank belongs to the grid and is made even though neither section has any lines to put in it.
TEST_F(RegionGridTest, MapLinesGetABankAndAChunkPerSectionWithLines) {
    grid->section_for(glm::dvec3(0.0));
    grid->section_for(glm::dvec3(5000.0, 0, 0));
    grid->build_map_lines();
    EXPECT_TRUE(grid->map_lines_bank);
    // Without rail tracks there are no lines, and the renderer keeps no empty chunk.
    EXPECT_FALSE(grid->find_section(glm::dvec3(0.0))->map_lines);
}

} // namespace
} // namespace vk38::test
