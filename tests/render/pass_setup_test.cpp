/*
 * Feeds cameras, window sizes and sun directions to gfx::setup_pass and checks the numbers in the
 * resulting render_pass, without drawing anything. The fixture's inputs point at its two cameras,
 * so a test can change a camera or an input up to the moment it calls setup(). That helper starts
 * from a new pass each time; tests that need a prefilled pass, or need the debug camera ignored,
 * call gfx::setup_pass themselves. The later tests follow the shadow pass from light direction
 * through box size to texel snapping and coverage.
 */
#include "render/pass_setup.h"

#include "app/view_camera.h"
#include "foundation/config.h"
#include "render/projection.h"

#include <glm/ext/matrix_transform.hpp>
#include <glm/gtc/constants.hpp>
#include <glm/trigonometric.hpp>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// The rows of a view matrix: side, up and backward axes of the eye.
glm::vec3 view_row(const glm::mat4 &view, int row) {
    // glm indexes the column first, so a row takes one element from each of three columns. The
    // fourth column, the translation, is left out.
    return glm::vec3(view[0][row], view[1][row], view[2][row]);
}

void expect_near(const glm::vec3 &actual, const glm::vec3 &expected, float tolerance = 1e-5f) {
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(actual[i], expected[i], tolerance) << "component " << i;
    }
}

class PassSetup : public ::testing::Test {
protected:
    void SetUp() override {
        // The config is shared by the whole process, so it is reset both before and after each
        // test.
        reset_global_config();
        main.type = view_camera::free;
        main.position = {10.0, 2.0, 30.0};
        debug.type = view_camera::free;
        // Far from the main camera, so a pass's position shows which of the two was used.
        debug.position = {-400.0, 50.0, 0.0};
        inputs.scene_ready = true;
        inputs.main_camera = &main;
        inputs.debug_camera = &debug;
        inputs.window_width = 1280;
        inputs.window_height = 720;
        inputs.range_factor = 1.0f;
        inputs.sun_direction = glm::normalize(glm::vec3(0.3f, -0.8f, 0.2f));
    }
    void TearDown() override { reset_global_config(); }

    // The final false lets the debug camera take over when it is switched on.
    render_pass setup(int mode, float near_fraction = 0.0f, float range_multiplier = 1.0f) {
        render_pass pass;
        gfx::setup_pass(pass, mode, inputs, near_fraction, range_multiplier, false);
        return pass;
    }

    view_camera main;
    view_camera debug;
    gfx::pass_inputs inputs;
};

TEST_F(PassSetup, ZeroSizedWindowGivesAspectOne) {
    EXPECT_FLOAT_EQ(gfx::aspect_ratio(0, 0), 1.0f);
    // The results are those of a zero side taken as 1: 1600 / 1 here, and 1 / 1 for the empty
    // window above.
    EXPECT_FLOAT_EQ(gfx::aspect_ratio(1600, 0), 1600.0f);
    inputs.window_width = 0;
    inputs.window_height = 0;
    for (const bool clip : {true, false}) {
        inputs.zero_to_one_clip = clip;
        const render_pass pass = setup(rendermode::color);
        // Equal x and y scales mean an aspect of 1, whichever clip range is used.
        EXPECT_FLOAT_EQ(pass.projection[0][0], pass.projection[1][1]) << clip;
    }
}

TEST_F(PassSetup, BeforeTheSceneIsReadyOnlyTheModeChanges) {
    inputs.scene_ready = false;
    render_pass pass;
    // A marker value: it must survive the call, which shows that setup stopped after storing the
    // mode.
    pass.draw_range_m = 7.0f;
    gfx::setup_pass(pass, rendermode::shadows, inputs, 0.0f, 1.0f, false);
    EXPECT_EQ(pass.draw_mode, rendermode::shadows);
    EXPECT_EQ(pass.draw_range_m, 7.0f);
    EXPECT_EQ(pass.camera_position, glm::dvec3(0.0));
    EXPECT_EQ(pass.projection, glm::mat4(1.0f));
}

TEST_F(PassSetup, DrawRangesByMode) {
    struct row {
        int mode;
        bool occupied;
        float range;
    };
    // With a range factor of 1, colour and reflections get the full 2500 m, shadows and scenery
    // picking half of it. The cab passes use short ranges, and an occupied cab halves its shadow
    // range from 20 m to 10 m.
    const row rows[] = {{rendermode::color, false, 2500.0f},        {rendermode::shadows, false, 1250.0f},
                        {rendermode::cabshadows, true, 10.0f},      {rendermode::cabshadows, false, 20.0f},
                        {rendermode::reflections, false, 2500.0f},  {rendermode::pickcontrols, false, 50.0f},
                        {rendermode::pickscenery, false, 1250.0f}};
    for (const auto &r : rows) {
        inputs.cab_occupied = r.occupied;
        const render_pass pass = setup(r.mode);
        EXPECT_EQ(pass.draw_mode, r.mode);
        EXPECT_EQ(pass.draw_range_m, r.range) << r.mode;
    }
}

TEST_F(PassSetup, ColourNearAndFarPlanes) {
    inputs.range_factor = 2.0f;
    inputs.zoom = 2.0f;
    // At the origin the plane offsets are the near and far distances.
    main.position = glm::dvec3(0.0);
    const auto planes = [](const render_pass &pass) {
        const view_frustum &f = pass.frustum;
        // Plane normals point into the volume, so from the origin the near plane's w is minus its
        // distance and the far plane's w is plus its distance.
        return glm::vec2(-f.planes[view_frustum::near].w, f.planes[view_frustum::far].w);
    };
    const glm::vec2 plain = planes(setup(rendermode::color));
    EXPECT_NEAR(plain.x, 0.2f, 1e-3f);    // zoom x 0.1
    EXPECT_NEAR(plain.y, 5000.0f, 50.0f); // 2500 x factor, as float planes give it
    // The far plane is 2500 x 2 x 0.5 = 2500. A near fraction above 0 replaces zoom x 0.1, giving
    // 0.01 x 2500 = 25.
    const glm::vec2 scaled = planes(setup(rendermode::color, 0.01f, 0.5f));
    EXPECT_NEAR(scaled.x, 25.0f, 1e-2f);
    EXPECT_NEAR(scaled.y, 2500.0f, 25.0f);
    // The field of view narrows with the zoom: 45 / 2 degrees.
    const render_pass pass = setup(rendermode::color);
    EXPECT_NEAR(pass.projection[1][1], 1.0f / std::tan(glm::radians(22.5f) / 2.0f), 1e-4f);
}

TEST_F(PassSetup, ColourAndReflectionsFollowTheDebugCameraUnlessIgnored) {
    inputs.debug_camera_on = true;
    EXPECT_EQ(setup(rendermode::color).camera_position, debug.position);
    EXPECT_EQ(setup(rendermode::reflections).camera_position, debug.position);
    // Picking stays with the main camera even while the debug camera is on.
    EXPECT_EQ(setup(rendermode::pickscenery).camera_position, main.position);
    EXPECT_EQ(setup(rendermode::pickcontrols).camera_position, main.position);
    render_pass pass;
    gfx::setup_pass(pass, rendermode::color, inputs, 0.0f, 1.0f, true);
    EXPECT_EQ(pass.camera_position, main.position);
}

TEST_F(PassSetup, ReflectionFacesLookAlongTheAxes) {
    // The faces follow OpenGL's cube map order: +x, -x, +y, -y, +z, -z. The up vectors below match
    // that order, and the two y faces need a z axis as up because they look along y.
    const glm::vec3 directions[] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    const glm::vec3 ups[] = {{0, -1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}, {0, -1, 0}, {0, -1, 0}};
    for (int face = 0; face < 6; ++face) {
        inputs.environment_face = face;
        const render_pass pass = setup(rendermode::reflections);
        SCOPED_TRACE(face);
        // Row 2 of a view matrix points backward, so its negative is the viewing direction.
        expect_near(-view_row(pass.modelview, 2), directions[face]);
        expect_near(view_row(pass.modelview, 1), ups[face]);
        EXPECT_NEAR(pass.projection[0][0], 1.0f, 1e-6f); // 90 degrees, square
        EXPECT_NEAR(pass.projection[1][1], 1.0f, 1e-6f);
    }
}

TEST_F(PassSetup, SunOnTheHorizonStillCastsShadows) {
    inputs.sun_direction = {1.0f, 0.0f, 0.0f};
    // The light must fall at least a little downward: y is held at -0.2 or lower before
    // normalising, so a level sun gives about (0.98, -0.20, 0).
    const glm::vec3 light = glm::normalize(glm::vec3(1.0f, -0.2f, 0.0f));
    expect_near(gfx::shadow_light_direction(inputs.sun_direction), light);
    const render_pass shadows = setup(rendermode::shadows);
    expect_near(-view_row(shadows.modelview, 2), light);
    const render_pass cab = setup(rendermode::cabshadows);
    expect_near(-view_row(cab.modelview, 2), light);
    for (int i = 0; i < 3; ++i) {
        // The cab shadow camera stands one unit from the main camera, against the light.
        EXPECT_NEAR(cab.camera_position[i], main.position[i] - light[i], 1e-6);
    }
}

TEST_F(PassSetup, SunOverheadOrZeroGivesFiniteMatrices) {
    // Straight down is parallel to the usual up vector, and a zero vector cannot be normalised;
    // either could fill a matrix with NaN. Both must end as light pointing straight down.
    for (const glm::vec3 sun : {glm::vec3(0.0f, -1.0f, 0.0f), glm::vec3(0.0f)}) {
        inputs.sun_direction = sun;
        for (const int mode : {rendermode::shadows, rendermode::cabshadows}) {
            const render_pass pass = setup(mode);
            for (int c = 0; c < 4; ++c) {
                for (int r = 0; r < 4; ++r) {
                    ASSERT_TRUE(std::isfinite(pass.modelview[c][r]));
                    ASSERT_TRUE(std::isfinite(pass.projection[c][r]));
                }
            }
            expect_near(-view_row(pass.modelview, 2), glm::vec3(0, -1, 0));
        }
    }
}

TEST_F(PassSetup, ShadowReachFollowsZoomAndDrawRange) {
    inputs.sun_direction = {0.0f, -1.0f, 0.0f};
    inputs.shadow_range_m = 250.0f;
    struct row {
        float zoom;
        float factor;
        float far_m; // of the camera volume the shadow box covers
    };
    // min(range x max(zoom / 2, 1), 2500 x factor)
    for (const auto &r : {row{1.0f, 1.0f, 250.0f}, row{3.0f, 1.0f, 375.0f}, row{3.0f, 0.1f, 250.0f},
                          row{1.0f, 0.05f, 125.0f}}) {
        inputs.zoom = r.zoom;
        inputs.range_factor = r.factor;
        const render_pass pass = setup(rendermode::shadows);
        // The main camera looks down -z: its volume's box is centred half-way
        // between the near plane (zoom x 0.1) and the far plane.
        const double centre = -(r.zoom * 0.1 + r.far_m) / 2.0;
        EXPECT_NEAR(pass.camera_position.z, main.position.z + centre, 0.1) << r.zoom << " " << r.factor;
        EXPECT_NEAR(pass.camera_position.x, main.position.x, 1e-3);
    }
}

TEST_F(PassSetup, ShadowBoxMovesInWholeSteps) {
    main.position = {1234.56, 7.0, -5678.9};
    main.angle = {0.1, 0.7, 0.0};
    for (const float range : {250.0f, 30.0f}) {
        inputs.shadow_range_m = range;
        // The step is 50 m, or the shadow range itself when that is shorter: 50 for 250 and 30 for
        // 30.
        const float step = std::min(50.0f, range);
        const render_pass pass = setup(rendermode::shadows);
        // Texel snapping only shifts x and y, so the scales still show the box sides.
        const float width = 2.0f / pass.projection[0][0];
        const float height = 2.0f / pass.projection[1][1];
        // std::remainder gives the signed distance to the nearest multiple, so 149.999 yields
        // -0.001, where fmod would give 49.999 and fail.
        EXPECT_NEAR(std::remainder(width, step), 0.0f, 1e-2f) << width;
        EXPECT_NEAR(std::remainder(height, step), 0.0f, 1e-2f) << height;
    }
    struct row {
        float step;
        glm::vec3 min_in, max_in, min_out, max_out;
    };
    // Minimums round down and maximums round up: with step 50, -123 becomes -150 and 101 becomes
    // 150. Values already on a step stay put, and a step of 0 leaves the box alone.
    const row rows[] = {
        {50.0f, {-123.0f, 7.0f, -0.5f}, {49.0f, 50.0f, 101.0f}, {-150.0f, 0.0f, -50.0f}, {50.0f, 50.0f, 150.0f}},
        {25.0f, {-25.0f, 1.0f, 0.0f}, {0.0f, 24.0f, 26.0f}, {-25.0f, 0.0f, 0.0f}, {0.0f, 25.0f, 50.0f}},
        {0.0f, {-1.5f, 2.5f, 3.5f}, {4.5f, 5.5f, 6.5f}, {-1.5f, 2.5f, 3.5f}, {4.5f, 5.5f, 6.5f}},
    };
    for (const auto &r : rows) {
        glm::vec3 lo = r.min_in;
        glm::vec3 hi = r.max_in;
        gfx::snap_box_to_step(lo, hi, r.step);
        EXPECT_EQ(lo, r.min_out) << r.step;
        EXPECT_EQ(hi, r.max_out) << r.step;
    }
}

TEST_F(PassSetup, TexelSnappingPutsTheOriginOnAWholeTexel) {
    main.position = {1234.56, 7.0, -5678.9};
    inputs.shadow_map_size = 2048;
    for (const bool clip : {true, false}) {
        inputs.zero_to_one_clip = clip;
        // Small camera shifts must not move the world origin off the texel grid, or shadow edges
        // would shimmer as the camera moves.
        for (const double x : {0.0, 0.37, 11.2}) {
            main.position.x = 1234.56 + x;
            const render_pass pass = setup(rendermode::shadows);
            const glm::dvec4 origin =
                glm::dmat4(pass.projection) * glm::dmat4(pass.modelview) * glm::dvec4(0.0, 0.0, 0.0, 1.0);
            // Clip x runs from -1 to 1 over 2048 texels, so one unit is 1024 texels.
            const double tx = origin.x * 1024.0;
            const double ty = origin.y * 1024.0;
            EXPECT_NEAR(tx, std::round(tx), 0.02) << clip << " " << x;
            EXPECT_NEAR(ty, std::round(ty), 0.02) << clip << " " << x;
        }
    }
    // Sizes of 0 leave the projection as it is.
    const glm::mat4 projection = gfx::ortho_projection(-10, 10, -10, 10, 1, 100, true);
    const glm::dmat4 view = glm::translate(glm::dmat4(1.0), glm::dvec3(0.3, 0.1, 0.0));
    EXPECT_EQ(gfx::snap_to_texels(projection, view, 0), projection);
    // Unsnapped, the origin would lie 0.3 / 10 x 256 = 7.68 texels across and 2.56 up; snapping
    // must make both whole.
    const glm::mat4 snapped = gfx::snap_to_texels(projection, view, 512);
    const glm::dvec4 origin = glm::dmat4(snapped) * view * glm::dvec4(0, 0, 0, 1);
    EXPECT_NEAR(origin.x * 256.0, std::round(origin.x * 256.0), 1e-4);
    EXPECT_NEAR(origin.y * 256.0, std::round(origin.y * 256.0), 1e-4);
}

TEST_F(PassSetup, ShadowBoxHoldsWhatTheCameraSeesWithinTheShadowRange) {
    main.position = {-2345.5, 12.0, 876.25};
    main.angle = {-0.2, 2.4, 0.0};
    inputs.shadow_range_m = 250.0f;
    render_pass camera;
    // The multiplier 0.1 cuts the colour range from 2500 m to the 250 m shadow range, so these
    // corners bound what has to receive shadows.
    gfx::setup_pass(camera, rendermode::color, inputs, 0.0f, 250.0f / 2500.0f, true);
    const render_pass shadows = setup(rendermode::shadows);
    for (const auto &corner : camera.frustum_corners) {
        // Frustum corners are relative to the camera, so its position is added in double
        // precision.
        const glm::dvec3 world = camera.camera_position + glm::dvec3(corner);
        EXPECT_TRUE(shadows.visible(world, 0.5f)) << world.x << " " << world.y << " " << world.z;
    }
    // Three times as far as a far corner (index 7: x, y and depth all at +1) is outside.
    const glm::dvec3 beyond = camera.camera_position + 3.0 * glm::dvec3(camera.frustum_corners[7]);
    EXPECT_FALSE(shadows.visible(beyond, 0.5f));
}

} // namespace
