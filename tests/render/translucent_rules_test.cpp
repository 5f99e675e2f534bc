/*
 * Checks the rules for drawing translucent things, all computed without GL: the order of cells,
 * the opacity and width of wires and lines, the walk over text glyphs, and the tilt of
 * precipitation. The looks and tilts are plain functions tested with worked numbers and with input
 * that is not finite. The glyph tests build a small sub-model tree and record, through the two
 * callbacks of walk_glyphs(), where the pen stood when a glyph was drawn.
 */
#include "render/translucent_rules.h"

#include "model/submodel.h"

#include <glm/ext/matrix_transform.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

scene::region_cell *cell_tag(std::uintptr_t n) {
    // Makes distinct pointers that serve as labels and must not be dereferenced. The factor of 16
    // keeps them aligned, and n from 1 up keeps them from being null.
    return reinterpret_cast<scene::region_cell *>(n * 16);
}

TEST(CellOrder, AscendingSoTheWalkFromTheBackIsFarToNear) {
    std::vector<std::pair<double, scene::region_cell *>> cells{
        {900.0, cell_tag(1)}, {25.0, cell_tag(2)}, {400.0, cell_tag(3)}, {1.0e6, cell_tag(4)}};
    gfx::sort_cells_by_distance(cells);
    // Sorted ascending the cells are 2, 3, 1, 4, so reading from the back gives 4, 1, 3, 2.
    const std::vector<scene::region_cell *> far_to_near{cells[3].second, cells[2].second, cells[1].second,
                                                        cells[0].second};
    EXPECT_EQ(far_to_near, (std::vector{cell_tag(4), cell_tag(1), cell_tag(3), cell_tag(2)}));
}

TEST(CellOrder, EqualDistancesMayComeInEitherOrder) {
    std::vector<std::pair<double, scene::region_cell *>> cells{
        {100.0, cell_tag(1)}, {4.0, cell_tag(2)}, {100.0, cell_tag(3)}};
    gfx::sort_cells_by_distance(cells);
    EXPECT_EQ(cells[0].second, cell_tag(2));
    // The sort need not be stable, so the test accepts both orders of the two cells at 100 but
    // fixes the nearer one in front.
    const bool either = (cells[1].second == cell_tag(1) && cells[2].second == cell_tag(3)) ||
                        (cells[1].second == cell_tag(3) && cells[2].second == cell_tag(1));
    EXPECT_TRUE(either);
    EXPECT_EQ(cells[1].first, 100.0);
    EXPECT_EQ(cells[2].first, 100.0);
}

TEST(LineLooks, WireAlphaFallsWithDistanceAndWidthStaysInItsBand) {
    struct wire_case {
        double distance_m;
        float radius_m;
        float thickness_m;
        float alpha;
        float width;
    };
    // Alpha is thickness * 20 / d, with d the distance less half the radius but at least half the
    // radius plus 1. In the second row 10 - 25 is negative, so d is 26. Alpha is not capped at 1,
    // as the 4 in the last row shows, while the width stays between 1 and 1.75.
    const wire_case cases[] = {
        {100.0, 50.0f, 0.01f, 0.01f * 20.0f / 75.0f, 1.0f}, // d = 100 - 25
        {10.0, 50.0f, 0.01f, 0.01f * 20.0f / 26.0f, 1.0f},  // near the centre d stays at r / 2 + 1
        {0.0, 0.0f, 0.01f, 0.2f, 1.0f},                     // a wire of no size at the camera: d = 1
        {1.0, 0.0f, 0.2f, 4.0f, 1.75f},                     // thick and near: widest
    };
    for (const wire_case &c : cases) {
        SCOPED_TRACE(c.distance_m);
        // The function takes the squared distance, so the table's metres are squared here.
        const gfx::line_look look = gfx::wire_look(c.distance_m * c.distance_m, c.radius_m, c.thickness_m);
        EXPECT_NEAR(look.alpha, c.alpha, 1e-6f);
        EXPECT_FLOAT_EQ(look.width, c.width);
    }
}

TEST(LineLooks, LinesNodeOfWidthZeroIsFullyOpaque) {
    // Zero is a special width: the line is opaque and one pixel wide even at 1000 m, where the
    // usual division would give an alpha of 0.
    const gfx::line_look none = gfx::lines_look(1.0e6, 30.0f, 0.0f);
    EXPECT_EQ(none.alpha, 1.0f);
    EXPECT_EQ(none.width, 1.0f);
    // Width 2 at 100 m with radius 20: d = 90, a = 20 / 90; width clamps up to 1.
    const gfx::line_look thin = gfx::lines_look(1.0e4, 20.0f, 2.0f);
    EXPECT_NEAR(thin.alpha, 20.0f / 90.0f, 1e-6f);
    EXPECT_FLOAT_EQ(thin.width, 1.0f);
    // Wide and near: up to 8 pixels, not the wires' 1.75.
    EXPECT_FLOAT_EQ(gfx::lines_look(1.0, 0.0f, 30.0f).width, 8.0f);
}

TEST(LineLooks, NoDistanceGivesNoNumberThatIsNotFinite) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A squared distance of -4 has no real root, so it stands beside the two NaN cases.
    for (const gfx::line_look look : {gfx::wire_look(nan, 10.0f, 0.01f), gfx::lines_look(nan, 10.0f, 2.0f),
                                      gfx::wire_look(-4.0, 0.0f, 0.01f)}) {
        EXPECT_TRUE(std::isfinite(look.alpha));
        EXPECT_TRUE(std::isfinite(look.width));
    }
}

// A text sub-model with glyph children, each moving the pen along x by its own advance.
class GlyphWalk : public ::testing::Test {
protected:
    TSubModel &add_glyph(const std::string &name, float advance) {
        auto glyph = std::make_unique<TSubModel>();
        glyph->name = name;
        if (advance != 0.0f) {
            // The sub-model reads its matrix through a plain pointer, and own_matrix keeps the
            // matrix alive. A glyph with no advance gets neither.
            glyph->own_matrix = std::make_unique<glm::mat4>(glm::translate(glm::mat4(1.0f), glm::vec3(advance, 0, 0)));
            glyph->matrix = glyph->own_matrix.get();
        }
        // Children form a chain: the first hangs on child and later ones on the next of the one
        // before, so the order of calls is the order of the chain.
        if (text.child == nullptr) {
            text.child = glyph.get();
        } else {
            TSubModel *last = text.child;
            while (last->next != nullptr) {
                last = last->next;
            }
            last->next = glyph.get();
        }
        // The vector owns the glyphs while the chain holds plain pointers. Moving the unique_ptr
        // or growing the vector leaves the sub-model where it is, so the chain and the returned
        // reference stay valid.
        glyphs.push_back(std::move(glyph));
        return *glyphs.back();
    }

    // (glyph name, pen x when it was drawn) for each glyph drawn.
    std::vector<std::pair<std::string, float>> walk(std::string_view characters) {
        std::vector<std::pair<std::string, float>> drawn;
        // The pen starts at the origin and changes only in the advance callback. For "12" the
        // first glyph is drawn at 0, the pen moves by 0.5, and the second is drawn at 0.5.
        glm::mat4 pen(1.0f);
        gfx::walk_glyphs(
            text, characters, [&](TSubModel &glyph) { drawn.emplace_back(glyph.name, pen[3].x); },
            [&](const glm::mat4 &advance) { pen = pen * advance; });
        return drawn;
    }

    TSubModel text;
    std::vector<std::unique_ptr<TSubModel>> glyphs;
};

TEST_F(GlyphWalk, EachCharacterDrawsItsGlyphAndMovesThePenByIt) {
    // Only the first character of a name selects the glyph; the rest is ignored.
    add_glyph("1_glyph", 0.5f);
    add_glyph("2_glyph", 0.75f);
    EXPECT_EQ(walk("12"), (std::vector<std::pair<std::string, float>>{{"1_glyph", 0.0f}, {"2_glyph", 0.5f}}));
    EXPECT_EQ(walk("21"), (std::vector<std::pair<std::string, float>>{{"2_glyph", 0.0f}, {"1_glyph", 0.75f}}));
    EXPECT_EQ(walk("121"),
              (std::vector<std::pair<std::string, float>>{{"1_glyph", 0.0f}, {"2_glyph", 0.5f}, {"1_glyph", 1.25f}}));
}

TEST_F(GlyphWalk, EmptyTextAndCharactersWithoutGlyphsDrawNothingAndLeaveThePen) {
    add_glyph("1", 0.5f);
    EXPECT_TRUE(walk("").empty());
    // Characters without a glyph neither draw nor move the pen, so the second "1" stands at 0.5,
    // right after the first.
    EXPECT_EQ(walk("x1?1"), (std::vector<std::pair<std::string, float>>{{"1", 0.0f}, {"1", 0.5f}}));
}

TEST_F(GlyphWalk, TableIsBuiltOnceByFirstCharacterTheLaterChildWinning) {
    add_glyph("7a", 0.5f);
    TSubModel &later = add_glyph("7b", 0.25f);
    add_glyph("", 0.0f); // a glyph without a name takes no code
    add_glyph("\xe9", 1.0f);
    // Both names begin with 7, and the later child replaces the earlier one in the table.
    EXPECT_EQ(walk("7"), (std::vector<std::pair<std::string, float>>{{"7b", 0.0f}}));
    ASSERT_NE(text.glyphs, nullptr);
    EXPECT_EQ((*text.glyphs)['7'], &later);
    EXPECT_EQ((*text.glyphs)[0xe9]->name, "\xe9"); // codes above 127 are bytes, not negative indexes
    EXPECT_EQ((*text.glyphs)[0], nullptr);
    // Kept in the sub-model: a glyph added afterwards is not looked at.
    add_glyph("8", 0.5f);
    // The table made by the first walk is used again, so the new glyph is in the chain but has no
    // entry.
    EXPECT_TRUE(walk("8").empty());
}

TEST_F(GlyphWalk, WithoutChildrenNoTableIsMade) {
    EXPECT_TRUE(walk("12").empty());
    EXPECT_EQ(text.glyphs, nullptr);
}

TEST(PrecipitationTilt, FreeCameraLeansFiveTimesTheMotionAtMost45Degrees) {
    // The motion has length 5, so the lean is 5 * 5 = 25 degrees. The speed of 99 must play no
    // part with a free camera. At length 30 the product of 150 is cut to 45.
    const gfx::tilt slow = gfx::motion_tilt(glm::dvec3(3.0, 0.0, 4.0), true, 99.0);
    EXPECT_NEAR(slow.angle_deg, 25.0f, 1e-5f);
    // m = -(3, 0, 4) / 5, axis (-n.z, 0, n.x)
    EXPECT_NEAR(slow.axis.x, 0.8f, 1e-6f);
    EXPECT_EQ(slow.axis.y, 0.0f);
    EXPECT_NEAR(slow.axis.z, -0.6f, 1e-6f);
    EXPECT_EQ(gfx::motion_tilt(glm::dvec3(30.0, 0.0, 0.0), true, 0.0).angle_deg, 45.0f);
}

TEST(PrecipitationTilt, InTheCabTheSpeedTimesAFifthDecides) {
    struct speed_case {
        double speed;
        float angle;
    };
    // Here the motion only gives the direction: the angle is a fifth of the speed without its
    // sign, so 20 and -20 both give 4, and 400 gives 80, cut to 45.
    for (const speed_case c : {speed_case{20.0, 4.0f}, speed_case{-20.0, 4.0f}, speed_case{400.0, 45.0f}}) {
        SCOPED_TRACE(c.speed);
        EXPECT_NEAR(gfx::motion_tilt(glm::dvec3(0.0, 0.0, 0.01), false, c.speed).angle_deg, c.angle, 1e-5f);
    }
    // Standing still, no motion: no lean and no axis of zero length.
    EXPECT_EQ(gfx::motion_tilt(glm::dvec3(0.0), false, 20.0).angle_deg, 0.0f);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A motion that is not a number counts as no motion, so it cannot spoil a matrix built from
    // the tilt.
    EXPECT_EQ(gfx::motion_tilt(glm::dvec3(nan, 0.0, 0.0), true, 0.0).angle_deg, 0.0f);
}

TEST(PrecipitationTilt, InTheCabHalfTheSummedRollAboutTheVehicleDirection) {
    const double roll = 0.02 + 0.03; // radians, both axles
    const gfx::tilt tilt = gfx::roll_tilt(roll, glm::dvec3(0.6, 0.1, 0.8));
    // The sum of 0.05 radians is 2.865 degrees, and half of it is 1.432.
    EXPECT_NEAR(tilt.angle_deg, 0.05 * 57.29577951308232 * 0.5, 1e-5);
    // The axis is the vehicle's direction with its y dropped; 0.6 and 0.8 already make a unit
    // vector, so they come back unchanged.
    EXPECT_FLOAT_EQ(tilt.axis.x, 0.6f);
    EXPECT_EQ(tilt.axis.y, 0.0f);
    EXPECT_FLOAT_EQ(tilt.axis.z, 0.8f);
    EXPECT_EQ(gfx::roll_tilt(0.0, glm::dvec3(0.0, 0.0, 1.0)).angle_deg, 0.0f);
    // An infinite roll gives no tilt, instead of being cut to some largest angle.
    EXPECT_EQ(gfx::roll_tilt(std::numeric_limits<double>::infinity(), glm::dvec3(0.0, 0.0, 1.0)).angle_deg, 0.0f);
}

} // namespace
