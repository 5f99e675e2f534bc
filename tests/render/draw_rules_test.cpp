/*
 * Checks the drawing rules with hand-worked numbers and no window or GL context: which sub-models
 * a pass visits, whether an item lies in its distance range, and which moon cell and lamp glow
 * come out. The rules are chained as a caller would chain them. A skins word becomes a pass mask,
 * and gate_open() tests a sub-model's flags against that mask and one gate; likewise
 * squared_draw_distance() feeds in_range().
 */
#include "render/draw_rules.h"
#include "render/material_skins.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// A null skin counts as the word 0x30300030. The translucent mask is the word itself, and the
// opaque mask is the word exclusive-ored with 0x0f0f000f, so 0x20200020 gives 0x2f2f002f.
TEST(PassMasks, DefaultSkinsWordAndTheOpaqueExclusiveOr) {
    EXPECT_EQ(gfx::opaque_pass_mask(nullptr), 0x3f3f003fu);
    EXPECT_EQ(gfx::translucent_pass_mask(nullptr), 0x30300030u);
    const material_skins translucent_skin{0x20200020u, {}};
    EXPECT_EQ(gfx::opaque_pass_mask(&translucent_skin), 0x2f2f002fu);
    EXPECT_EQ(gfx::translucent_pass_mask(&translucent_skin), 0x20200020u);
}

TEST(PassMasks, EachByteOpensOnlyItsOwnStep) {
    const std::uint32_t mask = gfx::opaque_pass_mask(nullptr);
    struct gate_case {
        std::uint32_t flags;
        bool model, own, children, siblings;
    };
    const gate_case cases[] = {
        {0x00000010u, true, true, false, false},  // opaque geometry of its own
        {0x00100000u, true, false, true, false},  // opaque geometry below
        {0x10000000u, true, false, false, true},  // opaque geometry in later siblings
        {0x00001000u, false, false, false, false}, // byte 1 takes part in no test
        {0x20202020u, false, false, false, false}, // translucent only
    };
    // A flag has to pass both the mask and the gate. 0x20202020 shares 0x20200020 with the default
    // mask 0x3f3f003f, so it is the opaque gates that turn it away, while 0x00001000 already fails
    // at the mask, whose byte 1 is zero.
    for (const gate_case &c : cases) {
        SCOPED_TRACE(c.flags);
        EXPECT_EQ(gfx::gate_open(c.flags, mask, gfx::opaque_gates.model), c.model);
        EXPECT_EQ(gfx::gate_open(c.flags, mask, gfx::opaque_gates.own), c.own);
        EXPECT_EQ(gfx::gate_open(c.flags, mask, gfx::opaque_gates.children), c.children);
        EXPECT_EQ(gfx::gate_open(c.flags, mask, gfx::opaque_gates.siblings), c.siblings);
    }
    // A skin that is itself translucent keeps an opaque-only sub-model out of the translucent pass.
    const material_skins skin{0x20200020u, {}};
    EXPECT_FALSE(gfx::gate_open(0x10u, gfx::translucent_pass_mask(&skin), gfx::translucent_gates.own));
    EXPECT_TRUE(gfx::gate_open(0x20u, gfx::translucent_pass_mask(&skin), gfx::translucent_gates.own));
}

// Because only the minimum is inclusive, two ranges that meet at 2500 (30² + 40²) neither overlap
// nor leave a gap. NaN fails every comparison and so is out of range.
TEST(RangeTest, TheMaximumIsStrictAndTheMinimumIsNot) {
    const double d = gfx::squared_draw_distance({30.0, 0.0, 40.0}, 1.0f, 1.0f);
    EXPECT_DOUBLE_EQ(d, 2500.0);
    EXPECT_FALSE(gfx::in_range(d, 0.0, 2500.0));
    EXPECT_TRUE(gfx::in_range(d, 2500.0, 2500.1));
    EXPECT_FALSE(gfx::in_range(std::nan(""), 0.0, std::numeric_limits<double>::max()));
}

// The zoom divides the distance and so acts squared, 40000 / 2², whereas the range factor divides
// the squared distance directly, 40000 / 4. The limit 22500 is 150².
TEST(RangeTest, ZoomAndRangeFactorScaleTheDistance) {
    const glm::dvec3 offset{0.0, 0.0, 200.0};
    EXPECT_DOUBLE_EQ(gfx::squared_draw_distance(offset, 2.0f, 1.0f), 10000.0); // a quarter of 40000
    EXPECT_DOUBLE_EQ(gfx::squared_draw_distance(offset, 1.0f, 4.0f), 10000.0);
    // An item with a 150 m range shows at 200 m only under the zoom.
    EXPECT_FALSE(gfx::in_range(gfx::squared_draw_distance(offset, 1.0f, 1.0f), 0.0, 22500.0));
    EXPECT_TRUE(gfx::in_range(gfx::squared_draw_distance(offset, 2.0f, 1.0f), 0.0, 22500.0));
    // Zero or NaN factors count as 1 rather than making every distance infinite.
    EXPECT_DOUBLE_EQ(gfx::squared_draw_distance(offset, 0.0f, std::nanf("")), 40000.0);
}

// The cells run along x first, then y steps down from 1. A boundary belongs to the later cell:
// 1.84566 is already the second, and 27.68493 is back at the first.
TEST(MoonAtlas, PhaseDaysPickTheirCell) {
    struct phase_case {
        float days;
        glm::vec2 cell;
    };
    const phase_case cases[] = {
        {0.0f, {0.0f, 1.0f}},         {1.84566f, {0.333f, 1.0f}},  {7.0f, {0.667f, 1.0f}},
        {12.0f, {0.0f, 0.667f}},      {14.77f, {0.333f, 0.667f}},  {20.0f, {0.667f, 0.667f}},
        {23.0f, {0.0f, 0.333f}},      {27.0f, {0.333f, 0.333f}},   {27.68493f, {0.0f, 1.0f}},
        {29.5f, {0.0f, 1.0f}},        {std::nanf(""), {0.0f, 1.0f}},
    };
    for (const phase_case &c : cases) {
        SCOPED_TRACE(c.days);
        EXPECT_EQ(gfx::moon_atlas_cell(c.days), c.cell);
    }
}

TEST(LampGlow, DistanceFactorsAndCone) {
    const gfx::lamp_distance near = gfx::lamp_distance_factors(0.0f, 10000.0f);
    EXPECT_FLOAT_EQ(near.t, 0.0f);
    EXPECT_FLOAT_EQ(near.f, 1.0f);
    // t is 9000 / 10000; an infinite range makes that quotient 0, so such a lamp is never dimmed
    // by distance.
    const gfx::lamp_distance far = gfx::lamp_distance_factors(9000.0f, 10000.0f);
    EXPECT_FLOAT_EQ(far.t, 0.9f);
    EXPECT_FLOAT_EQ(far.f, 0.5f);
    const gfx::lamp_distance unlimited =
        gfx::lamp_distance_factors(9000.0f, std::numeric_limits<float>::infinity());
    EXPECT_FLOAT_EQ(unlimited.t, 0.0f);
    EXPECT_FLOAT_EQ(unlimited.f, 1.0f);

    // The level is (0.95 - 0.9) / (1.0 - 0.9) = 0.5, capped at 1 where the next case would reach
    // 2. Equal cut-offs leave no span to divide by and must still give 1.
    EXPECT_FLOAT_EQ(gfx::lamp_cone_level(0.95f, 0.9f, 1.0f), 0.5f);
    EXPECT_FLOAT_EQ(gfx::lamp_cone_level(1.0f, 0.9f, 0.95f), 1.0f);
    EXPECT_FLOAT_EQ(gfx::lamp_cone_level(0.95f, 0.9f, 0.9f), 1.0f);
}

} // namespace
