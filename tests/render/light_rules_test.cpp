/*
 * Checks how a light block is filled from a sun and a list of vehicle lights, and how fog range
 * and density are derived. A test sets lights and inputs on the fixture, calls fill, then reads
 * the block or the returned result. Entry 0 holds the sun, so vehicle lights start at entry 1 and
 * the expected count includes it. Filling sorts the light list in place, so an index into it may
 * name another lamp afterwards.
 */
#include "render/light_rules.h"

#include "vehicle/vehicle_light_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

vehicle_light lamp_at(double z, float intensity) {
    vehicle_light light;
    light.Location = {0.0, 0.0, z};
    light.Direction = {0.0f, 0.0f, 1.0f};
    light.Intensity = intensity;
    return light;
}

class LightBlock : public ::testing::Test {
protected:
    // Slots are rebuilt on every call, while lights, inputs and block carry over from an earlier
    // fill in the same test.
    gfx::light_result fill(std::size_t slot_count, float previous_range = 1234.0f) {
        slots.assign(slot_count, render_light{});
        return gfx::fill_light_block(block, lights, slots, inputs, previous_range);
    }

    std::vector<vehicle_light> lights;
    std::vector<render_light> slots;
    gfx::light_inputs inputs{};
    gl::light_block block{};
};

TEST_F(LightBlock, NoVehicleLightsLeavesTheSunAlone) {
    inputs.sun.direction = {0.0f, -1.0f, 0.0f};
    inputs.sun.diffuse = {0.5f, 0.5f, 0.5f, 1.0f};
    inputs.sun.ambient = {0.2f, 0.2f, 0.2f, 1.0f};
    inputs.sun.factor = 1.0f;
    fill(8);
    EXPECT_EQ(block.lights_count, 1u);
    EXPECT_EQ(block.lights[0].type, static_cast<std::uint32_t>(gl::light_type::directional));
    EXPECT_EQ(block.lights[0].dir, glm::vec3(0.0f, -1.0f, 0.0f));
    EXPECT_EQ(block.lights[0].color, glm::vec3(0.5f));
    EXPECT_EQ(block.ambient, glm::vec3(0.2f));
}

TEST_F(LightBlock, TenLitLightsFillSevenEntriesInSortOrder) {
    // Lamps go in from 500 down to 50, so ascending entries prove the sort. Eight slots are
    // offered, but the sun takes one of the eight counted entries.
    for (int i = 10; i >= 1; --i) {
        lights.push_back(lamp_at(i * 50.0, 0.5f));
    }
    fill(8);
    EXPECT_EQ(block.lights_count, 8u);
    for (unsigned entry = 1; entry < 8; ++entry) {
        EXPECT_FLOAT_EQ(block.lights[entry].pos.z, entry * 50.0f) << entry;
        EXPECT_EQ(block.lights[entry].type, static_cast<std::uint32_t>(gl::light_type::spot));
        EXPECT_FLOAT_EQ(block.lights[entry].in_cutoff, 0.997f);
        EXPECT_FLOAT_EQ(block.lights[entry].out_cutoff, 0.99f);
    }
    EXPECT_FLOAT_EQ(lights.front().Location.z, 50.0) << "the list is sorted in place";
}

TEST_F(LightBlock, ThreeSlotsTakeThreeLights) {
    for (int i = 1; i <= 6; ++i) {
        lights.push_back(lamp_at(i * 10.0, 1.0f));
    }
    fill(3);
    EXPECT_EQ(block.lights_count, 4u);
}

TEST_F(LightBlock, ALightBeyondReachGivesItsSlotToTheNext) {
    lights = {lamp_at(1001.0, 0.9f), lamp_at(500.0, 0.1f)};
    // Ordered by key: 1001^2 x 0.1 ~ 100200 before 500^2 x 0.9 = 225000.
    fill(1);
    EXPECT_EQ(block.lights_count, 2u);
    EXPECT_FLOAT_EQ(block.lights[1].pos.z, 500.0f);
}

TEST_F(LightBlock, OffAndNotANumberIntensitiesComeLastAndEndTheWalk) {
    // By distance and intensity alone, the dark lamp at 10 (key 100) would beat the lit one at 900
    // (key 648000), so being lit has to be compared first.
    lights = {lamp_at(10.0, 0.0f), lamp_at(20.0, std::nanf("")), lamp_at(900.0, 0.2f), lamp_at(30.0, 0.0f)};
    fill(8);
    EXPECT_EQ(block.lights_count, 2u);
    EXPECT_DOUBLE_EQ(lights.front().Location.z, 900.0);
    // The order stays strict and weak for any mix: sorting twice changes nothing.
    const auto sorted = lights;
    std::sort(lights.begin(), lights.end(), gfx::light_order{});
    EXPECT_DOUBLE_EQ(lights.front().Location.z, sorted.front().Location.z);
    // std::sort requires a comparator that is false for an element against itself, here one of the
    // unlit lamps.
    EXPECT_FALSE(gfx::light_order{}(lights[1], lights[1]));
}

TEST_F(LightBlock, BrightLightsLeadAndAmbientDimsTheColour) {
    // The keys are 100 x 0.5 = 50 and 640000 x (1 - 2) = -640000. Ambient is subtracted per
    // channel, and 0.2 - 0.3 is held at 0.
    lights = {lamp_at(10.0, 0.5f), lamp_at(800.0, 2.0f)};
    lights[0].Colour = {1.0f, 0.5f, 0.2f};
    inputs.ambient_level = 0.3;
    fill(8);
    EXPECT_FLOAT_EQ(block.lights[1].pos.z, 800.0f) << "intensity above 1 makes the key negative";
    EXPECT_NEAR(block.lights[2].color.r, 0.7f, 1e-6f);
    EXPECT_NEAR(block.lights[2].color.g, 0.2f, 1e-6f);
    EXPECT_FLOAT_EQ(block.lights[2].color.b, 0.0f);
}

TEST_F(LightBlock, FogRangeFromFogEndAndOvercast) {
    inputs.fog_end_m = 2000.0;
    // Overcast 0.4 leaves the full range, while 1.0 halves it.
    inputs.overcast = 0.4f;
    gfx::light_result result = fill(8);
    EXPECT_FLOAT_EQ(result.fog_range_m, 2000.0f);
    EXPECT_FLOAT_EQ(result.fog_density, 1.0f / 2000.0f);
    inputs.overcast = 1.0f;
    result = fill(8);
    EXPECT_FLOAT_EQ(result.fog_range_m, 1000.0f);
    inputs.fog_end_m = 0.0;
    result = fill(8, 777.0f);
    EXPECT_FLOAT_EQ(result.fog_density, 0.0f);
    EXPECT_FLOAT_EQ(result.fog_range_m, 777.0f) << "the range keeps its last value";
    inputs.fog_end_m = 2000.0;
    inputs.overcast = std::nanf("");
    EXPECT_FLOAT_EQ(fill(8).fog_range_m, 2000.0f);
}

TEST(LampFog, FollowsTheFogEndAndNeverSwitchesFogOnWithoutIt) {
    // The values fit twice the first argument, capped at the fog end: 4000 is cut to 3000, 2000
    // stays.
    EXPECT_FLOAT_EQ(gfx::lamp_fog_density(2000.0f, 3000.0), 1.0f / 3000.0f);
    EXPECT_FLOAT_EQ(gfx::lamp_fog_density(1000.0f, 3000.0), 1.0f / 2000.0f);
    EXPECT_FLOAT_EQ(gfx::lamp_fog_density(1000.0f, 0.0), 0.0f);
}

} // namespace
