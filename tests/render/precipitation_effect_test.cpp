/*
 * Feeds the effect hand-made inputs and checks its mesh, its choice of texture, the scroll of that
 * texture and the offset that camera motion leaves behind. The fixture sets rain in the global
 * settings, calls init() once and then drives update() through step(), so a test starts at the
 * origin with no offset left. Expectations build on the steps before them, because the effect
 * remembers the last camera place, view and cab. The global settings are reset before and after
 * each test.
 */
#include "render/precipitation_effect.h"

#include "foundation/config.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

class PrecipitationTest : public vk38::test::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        reset_global_config();
        // Weather and overcast have to be set before init(), which picks the texture and the speed
        // from them.
        Global.weather = "rain:";
        Global.overcast = 1.2f;
        effect.init();
        // The first frame settles the free-fly and window-view records.
        step(0.01, glm::dvec3(0.0));
        step(1.0, glm::dvec3(0.0)); // lets the first frame's traces decay
    }
    void TearDown() override {
        reset_global_config();
        TempDirTest::TearDown();
    }

    // The inputs are kept between calls and only these four are written, so has_cab and cab_index
    // stay as a test last set them.
    void step(double dt, const glm::dvec3 &camera, bool free_fly = false, bool window_view = false) {
        inputs.dt = dt;
        inputs.camera_position = camera;
        inputs.free_fly = free_fly;
        inputs.window_view = window_view;
        effect.update(inputs);
    }

    precipitation_effect effect;
    precipitation_inputs inputs;
};

// The second row starts 19 vertices into a layer, so 76 is four rows of 19. An index of 304 or
// more would point past the last vertex.
TEST_F(PrecipitationTest, FourSpindlesOf76Vertices) {
    ASSERT_EQ(effect.vertices().size(), 304u * 3);
    EXPECT_EQ(effect.uvs().size(), 304u * 2);
    EXPECT_EQ(effect.indices().size(), 4u * 72 * 3);
    EXPECT_LT(*std::max_element(effect.indices().begin(), effect.indices().end()), 304);
    // Layer by layer, outermost first: top at +10 R, bottom at -10 R.
    const float radii[] = {25.0f, 10.0f, 5.0f, 1.0f};
    for (int layer = 0; layer < 4; ++layer) {
        const std::size_t first = static_cast<std::size_t>(layer) * 76;
        const std::size_t last = first + 75;
        EXPECT_NEAR(effect.vertices()[3 * first + 1], 10.0f * radii[layer], 1e-3f) << layer;
        EXPECT_NEAR(effect.vertices()[3 * last + 1], -10.0f * radii[layer], 1e-3f) << layer;
        // The widest rings lie at +5 R and -5 R, cos(30 degrees) R from the axis.
        const std::size_t ring1 = first + 19;
        // For the outermost layer, R = 25: the top is at y = 250, this vertex at y = 125 and 21.65
        // from the axis.
        EXPECT_NEAR(effect.vertices()[3 * ring1 + 1], 5.0f * radii[layer], 1e-3f);
        EXPECT_NEAR(std::hypot(effect.vertices()[3 * ring1], effect.vertices()[3 * ring1 + 2]),
                    radii[layer] * 0.8660254f, 1e-3f);
        EXPECT_NEAR(effect.uvs()[2 * first + 1], 1.0f, 1e-6f);
    }
    EXPECT_FLOAT_EQ(effect.base_speed(), 0.3f);
}

// SetUp has already called init(), so a second call that appended to the mesh would give 608
// vertices here.
TEST_F(PrecipitationTest, BuildingAgainReplacesTheMesh) {
    effect.init();
    EXPECT_EQ(effect.vertices().size(), 304u * 3);
    EXPECT_EQ(effect.indices().size(), 4u * 72 * 3);
    EXPECT_FLOAT_EQ(effect.base_speed(), 0.3f);
}

struct texture_case {
    const char *weather;
    float overcast;
    const char *texture;
    float speed;
};

// Weather picks the kind and overcast the strength: rain is light at 1.2 and medium at 1.35.
// Weather without precipitation still lets init() succeed, with an empty name, a factor of 1 and
// texture -1.
TEST_F(PrecipitationTest, TextureFollowsWeatherAndOvercast) {
    const texture_case cases[] = {
        {"rain:", 1.2f, "fx/rain_light", 2.0f},  {"rain:", 1.35f, "fx/rain_medium", 2.0f},
        {"snow:", 1.5f, "fx/snow_medium", 1.25f}, {"snow:", 1.1f, "fx/snow_light", 1.25f},
        {"cloudy:", 0.8f, "", 1.0f},
    };
    for (const texture_case &c : cases) {
        SCOPED_TRACE(c.weather);
        SCOPED_TRACE(c.overcast);
        // A new object for each case keeps the fixture's rain out of the result.
        precipitation_effect fresh;
        Global.weather = c.weather;
        Global.overcast = c.overcast;
        EXPECT_TRUE(fresh.init());
        EXPECT_EQ(fresh.texture_name(), c.texture);
        EXPECT_EQ(fresh.speed_factor(), c.speed);
        if (c.texture[0] == '\0') {
            EXPECT_EQ(fresh.texture(), -1);
        }
    }
}

// The rate is the base speed 0.3 times the rain factor 2.0. The 17 steps add 10.2 in all, more
// than one turn of 10, so the offset wraps wherever it started.
TEST_F(PrecipitationTest, RainScrollsAt0Point6PerSecondAndWraps) {
    const float start = effect.texture_offset();
    step(1.0, glm::dvec3(0.0));
    EXPECT_NEAR(effect.texture_offset() - start, 0.6f, 1e-5f);
    for (int i = 0; i < 16; ++i) {
        step(1.0, glm::dvec3(0.0));
    }
    const float expected = std::fmod(start + 17 * 0.6f, 10.0f);
    EXPECT_NEAR(effect.texture_offset(), expected, 1e-4f);
    EXPECT_LT(effect.texture_offset(), 10.0f);
    EXPECT_GE(effect.texture_offset(), 0.0f);
}

// In a 0.1 s step the old offset halves and three times the movement along x and z is added;
// height does not count. Moving 2 m gives 6, and standing still in the next frame leaves 3.
TEST_F(PrecipitationTest, CameraMotionBuildsADecayingOffset) {
    step(0.1, glm::dvec3(2.0, 7.0, -1.0));
    EXPECT_NEAR(effect.motion_offset().x, 2.0 * 3.0, 1e-9);
    EXPECT_EQ(effect.motion_offset().y, 0.0);
    EXPECT_NEAR(effect.motion_offset().z, -1.0 * 3.0, 1e-9);
    step(0.1, glm::dvec3(2.0, 7.0, -1.0));
    EXPECT_NEAR(effect.motion_offset().x, 3.0, 1e-9);
    // Below a thousandth it is zero.
    for (int i = 0; i < 20; ++i) {
        step(0.1, glm::dvec3(2.0, 7.0, -1.0));
    }
    EXPECT_EQ(effect.motion_offset(), glm::dvec3(0.0));
}

TEST_F(PrecipitationTest, AJumpOver100MetresIsNotMotion) {
    step(0.1, glm::dvec3(5.0, 0.0, 0.0));
    ASSERT_NEAR(effect.motion_offset().x, 15.0, 1e-9);
    // Neither axis moves 100 m by itself; the length of the whole move decides. The old offset
    // still halves, from 15 to 7.5.
    step(0.1, glm::dvec3(5.0 + 80.0, 0.0, 70.0)); // 106 m
    EXPECT_NEAR(effect.motion_offset().x, 7.5, 1e-9);
    EXPECT_EQ(effect.motion_offset().z, 0.0);
    // Motion from the new place counts again.
    step(0.1, glm::dvec3(85.0, 0.0, 71.0));
    EXPECT_NEAR(effect.motion_offset().z, 3.0, 1e-9);
}

// Entering free flight puts the offset aside and starts from zero, and 1 m of flight then gives 3.
// Leaving brings the 12 back and halves it to 6 in the same frame. The 50 m way back is not
// counted, although it is below the jump limit.
TEST_F(PrecipitationTest, FreeFlySavesAndRestoresTheOffset) {
    step(0.1, glm::dvec3(4.0, 0.0, 0.0));
    const glm::dvec3 saved = effect.motion_offset();
    ASSERT_NEAR(saved.x, 12.0, 1e-9);
    step(0.1, glm::dvec3(9.0, 0.0, 0.0), true);
    EXPECT_EQ(effect.motion_offset(), glm::dvec3(0.0));
    step(0.1, glm::dvec3(10.0, 0.0, 0.0), true);
    EXPECT_NEAR(effect.motion_offset().x, 3.0, 1e-9);
    step(0.1, glm::dvec3(-40.0, 0.0, 0.0), false); // back in the cab, far from where the flight ended
    EXPECT_NEAR(effect.motion_offset().x, saved.x * 0.5, 1e-9);
}

// The first two steps move the camera 3 m, which would give 9 as plain motion, but a change of
// view or cab in the same frame drops it. The third step changes only the place, so its 1 m gives
// 3.
TEST_F(PrecipitationTest, ViewAndCabChangesAreNotMotion) {
    step(0.1, glm::dvec3(3.0, 0.0, 0.0), false, true);
    EXPECT_EQ(effect.motion_offset(), glm::dvec3(0.0));
    inputs.has_cab = true;
    inputs.cab_index = 1;
    step(0.1, glm::dvec3(6.0, 0.0, 0.0), false, true);
    EXPECT_EQ(effect.motion_offset(), glm::dvec3(0.0));
    step(0.1, glm::dvec3(7.0, 0.0, 0.0), false, true);
    EXPECT_NEAR(effect.motion_offset().x, 3.0, 1e-9);
}

// With dt at 0 the offset is neither halved nor put aside for free flight, although the place and
// both flags change.
TEST_F(PrecipitationTest, PausedFrameChangesNothing) {
    step(0.1, glm::dvec3(4.0, 0.0, 2.0));
    const glm::dvec3 offset = effect.motion_offset();
    const float scroll = effect.texture_offset();
    step(0.0, glm::dvec3(50.0, 0.0, 50.0), true, true);
    EXPECT_EQ(effect.motion_offset(), offset);
    EXPECT_EQ(effect.texture_offset(), scroll);
}

} // namespace
