/*
 * Checks the sky dome's mesh and the colours it computes for a given sun direction. A test builds
 * a dome of 54 segments, sets the overcast if it matters, calls update with a sun direction and
 * reads the flat colour array or its averages. The order counts: colours are recomputed when the
 * sun direction changes, so an overcast set after update has no effect until then. Apart from the
 * mesh figures and the averages, the colour tests check relations such as bluer, redder or
 * brighter, not exact values.
 */
#include "render/sky_dome.h"

#include <gtest/gtest.h>

#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>

#include <algorithm>
#include <cmath>

namespace {

// Unit vector towards the sun with y up. Azimuth 0 points along -z and 90 along +x, so an
// elevation of 30 at azimuth 0 gives about (0, 0.5, -0.87).
glm::vec3 sun_at(float elevation_deg, float azimuth_deg = 0.0f) {
    const float el = glm::radians(elevation_deg);
    const float az = glm::radians(azimuth_deg);
    return glm::vec3(std::cos(el) * std::sin(az), std::sin(el), -std::cos(el) * std::cos(az));
}

glm::vec3 colour_of(const sky_dome &dome, std::size_t vertex) {
    const auto &c = dome.colours();
    return {c[3 * vertex], c[3 * vertex + 1], c[3 * vertex + 2]};
}

// Normalised so that dot products with the sun compare angles alone, whatever the distance of the
// vertex from the origin.
glm::vec3 direction_of(const sky_dome &dome, std::size_t vertex) {
    const auto &v = dome.vertices();
    return glm::normalize(glm::vec3(v[3 * vertex], v[3 * vertex + 1], v[3 * vertex + 2]));
}

// Spread of the channels relative to the largest: (0.2, 0.4, 0.8) gives 0.75. Black returns 0
// instead of dividing by zero.
float saturation(const glm::vec3 &c) {
    const float high = std::max({c.r, c.g, c.b});
    return high > 0.0f ? (high - std::min({c.r, c.g, c.b})) / high : 0.0f;
}

// 54 segments need 55 vertices per ring because the seam is stored twice, and 14 rings make 770.
// The 13 bands between rings hold 54 quads of two triangles each, 1404 in all. Before the first
// update the colours are a flat 0.75 and the average is still zero.
TEST(SkyDome, MeshHasFourteenRingsOf55Vertices) {
    const sky_dome dome(54);
    ASSERT_EQ(dome.vertices().size(), 770u * 3);
    EXPECT_EQ(dome.indices().size(), 1404u * 3);
    EXPECT_EQ(dome.colours().size(), 770u * 3);
    EXPECT_LT(*std::max_element(dome.indices().begin(), dome.indices().end()), 770);
    EXPECT_FLOAT_EQ(dome.vertices()[1], 0.9f);           // the first ring is the apex
    EXPECT_FLOAT_EQ(dome.vertices()[769 * 3 + 1], -0.1f); // the last lies below the horizon
    // The seam vertex repeats the first of its ring.
    EXPECT_NEAR(dome.vertices()[(13 * 55 + 54) * 3], dome.vertices()[13 * 55 * 3], 1e-6f);
    EXPECT_NEAR(dome.vertices()[(13 * 55 + 54) * 3 + 2], dome.vertices()[13 * 55 * 3 + 2], 1e-5f);
    EXPECT_EQ(colour_of(dome, 100), glm::vec3(0.75f));
    EXPECT_EQ(dome.average_colour(), glm::vec3(0.0f));
}

TEST(SkyDome, SameSunDirectionRecomputesNothing) {
    sky_dome dome(54);
    dome.update(sun_at(30.0f));
    EXPECT_EQ(dome.recompute_count(), 1);
    // A copy, because the dome's own array changes with the later update.
    const std::vector<float> first = dome.colours();
    dome.update(sun_at(30.0f));
    EXPECT_EQ(dome.recompute_count(), 1);
    dome.set_overcast(1.0f); // waits for the next change of the sun
    dome.update(sun_at(30.0f));
    EXPECT_EQ(dome.recompute_count(), 1);
    EXPECT_EQ(dome.colours(), first);
    // A thousandth of a degree already counts as a new direction, and this recompute also picks up
    // the waiting overcast.
    dome.update(sun_at(30.001f));
    EXPECT_EQ(dome.recompute_count(), 2);
    EXPECT_NE(dome.colours(), first);
}

TEST(SkyDome, OvercastIsLimitedAndScaled) {
    sky_dome dome(54);
    EXPECT_FLOAT_EQ(dome.overcast(), 0.0375f);
    // The input is clamped to 0..1 and then scaled by 0.75, so 2 is stored as 0.75, -1 as 0 and
    // 0.5 as 0.375.
    for (const auto &[given, stored] : {std::pair{2.0f, 0.75f}, std::pair{-1.0f, 0.0f}, std::pair{0.5f, 0.375f}}) {
        dome.set_overcast(given);
        EXPECT_FLOAT_EQ(dome.overcast(), stored) << given;
    }
}

TEST(SkyDome, HighSunTurnsEveryColourTowardsBlue) {
    for (const float elevation : {25.0f, 40.0f, 60.0f, 89.0f}) {
        sky_dome dome(54);
        dome.update(sun_at(elevation, 70.0f));
        // Checked per vertex, as an average could hide a single reddish one. The small tolerance
        // lets equal channels pass despite rounding.
        for (std::size_t i = 0; i < 770; ++i) {
            const glm::vec3 c = colour_of(dome, i);
            ASSERT_LE(c.r, c.g + 1e-6f) << elevation << " vertex " << i;
            ASSERT_LE(c.g, c.b + 1e-6f) << elevation << " vertex " << i;
        }
        EXPECT_GT(dome.average_colour().b, 0.2f) << elevation;
    }
}

TEST(SkyDome, NightSkyIsDarkBlueNeverBlack) {
    for (const float elevation : {-20.0f, -60.0f}) {
        sky_dome dome(54);
        dome.update(sun_at(elevation));
        for (std::size_t i = 0; i < 770; ++i) {
            const glm::vec3 c = colour_of(dome, i);
            ASSERT_GT(c.b, 0.005f) << elevation << " vertex " << i;
            ASSERT_LT(c.b, 0.35f) << elevation << " vertex " << i;
            ASSERT_LT(c.g, c.b) << i;
            ASSERT_LT(c.r, c.g) << i;
        }
        // The horizon is lighter than the zenith.
        EXPECT_GT(colour_of(dome, 769).b, colour_of(dome, 0).b) << elevation;
    }
}

TEST(SkyDome, ClearSkyIsBrightestAroundTheSun) {
    sky_dome dome(54);
    dome.set_overcast(0.0f);
    const glm::vec3 sun = sun_at(15.0f, 0.0f);
    dome.update(sun);
    // The vertex closest to the sun outshines the one opposite on its ring.
    std::size_t nearest = 0;
    for (std::size_t i = 0; i < 770; ++i) {
        if (glm::dot(direction_of(dome, i), sun) > glm::dot(direction_of(dome, nearest), sun)) {
            nearest = i;
        }
    }
    // Integer division finds the start of the ring: vertex 300 gives 300 / 55 * 55 = 275. Staying
    // on one ring keeps the height equal, so the brightness differs only through the angle to the
    // sun.
    const std::size_t ring = nearest / 55 * 55;
    std::size_t farthest = ring;
    for (std::size_t i = ring; i < ring + 55; ++i) {
        if (glm::dot(direction_of(dome, i), sun) < glm::dot(direction_of(dome, farthest), sun)) {
            farthest = i;
        }
    }
    const glm::vec3 bright = colour_of(dome, nearest);
    const glm::vec3 dim = colour_of(dome, farthest);
    EXPECT_GT(bright.r + bright.g + bright.b, 1.5f * (dim.r + dim.g + dim.b));
}

TEST(SkyDome, LowSunReddensTheHorizon) {
    sky_dome noon(54);
    noon.update(sun_at(55.0f));
    sky_dome dusk(54);
    dusk.update(sun_at(3.0f));
    // Ratio of red to blue, which ignores overall brightness; the lower bound avoids a division by
    // zero.
    const auto redness = [](const glm::vec3 &c) { return c.r / std::max(c.b, 1e-6f); };
    EXPECT_GT(redness(dusk.horizon_colour()), redness(noon.horizon_colour()));
}

TEST(SkyDome, OvercastDesaturatesAndEvensTheSky) {
    sky_dome clear(54);
    clear.set_overcast(0.0f);
    clear.update(sun_at(40.0f));
    sky_dome grey(54);
    grey.set_overcast(1.0f);
    grey.update(sun_at(40.0f));
    float clear_spread = 0.0f;
    float grey_spread = 0.0f;
    int lower = 0;
    for (std::size_t i = 0; i < 770; ++i) {
        const float s_clear = saturation(colour_of(clear, i));
        const float s_grey = saturation(colour_of(grey, i));
        // Nearly grey vertices are left out, as their saturation says little. Full overcast is
        // stored as 0.75, which leaves a quarter of the saturation: 0.6 becomes 0.15.
        if (s_clear > 0.05f) {
            // Chromaticity does not depend on luminance, so the saturation is exactly scaled.
            EXPECT_NEAR(s_grey, s_clear * 0.25f, 0.01f) << i;
            lower += s_grey < s_clear ? 1 : 0;
        }
        const glm::vec3 c = colour_of(clear, i);
        const glm::vec3 g = colour_of(grey, i);
        // The spread is the largest distance of a vertex's blue from the dome's average blue.
        clear_spread = std::max(clear_spread, std::abs(c.b - clear.average_colour().b));
        grey_spread = std::max(grey_spread, std::abs(g.b - grey.average_colour().b));
    }
    // Guards against the filter above skipping so many vertices that the comparison proves
    // nothing.
    EXPECT_GT(lower, 700);
    EXPECT_LT(saturation(grey.average_colour()), saturation(clear.average_colour()));
    EXPECT_LT(grey_spread, clear_spread);
}

// Both colours are plain means over vertices, so the doubled seam vertices count twice. The
// horizon takes the last 108, indices 662 to 769. Summing in double keeps rounding well under the
// tolerance.
TEST(SkyDome, AverageAndHorizonColoursSumTheirVertices) {
    sky_dome dome(54);
    dome.update(sun_at(20.0f, 130.0f));
    glm::dvec3 total(0.0);
    glm::dvec3 horizon(0.0);
    for (std::size_t i = 0; i < 770; ++i) {
        total += glm::dvec3(colour_of(dome, i));
        if (i >= 770 - 108) {
            horizon += glm::dvec3(colour_of(dome, i));
        }
    }
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(dome.average_colour()[k], total[k] / 770.0, 1e-4) << k;
        EXPECT_NEAR(dome.horizon_colour()[k], horizon[k] / 108.0, 1e-4) << k;
    }
}

} // namespace
