/*
 * Checks the map view's zoom, offset, turn and drag, mostly by building a matrix and seeing where
 * world points land on the image. With no turn, a world position is scaled by the zoom, shifted by
 * the offset and mirrored in x, so the centred point is minus the offset divided by the zoom. In
 * the following modes, matrix also writes the offset when it has something to follow, so tests
 * read the offset after that call. Zooming and dragging change the same offset.
 */
#include "render/map_framing.h"

#include <glm/gtc/constants.hpp>
#include <glm/vec4.hpp>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Where the map shows a world point: map x and z, -1 to 1 across the image.
glm::vec2 on_map(const glm::mat4 &matrix, const glm::dvec3 &point) {
    // The w of 1 lets the matrix's translation act on the point. The result's y is dropped because
    // the image is spanned by x and z.
    const glm::vec4 mapped = matrix * glm::vec4(glm::vec3(point), 1.0f);
    return {mapped.x, mapped.z};
}

// At the starting zoom of 0.001, the tolerance of 1e-5 stands for one centimetre in the world.
void expect_near(glm::vec2 actual, glm::vec2 expected, const char *what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-5f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-5f) << what;
}

TEST(MapFraming, PlusTwiceFromTheStartQuartersTheSpanAndKeepsTheCentre) {
    map::framing framing;
    framing.offset = {0.3f, -0.2f};
    const map::follow_inputs manual;
    // Solves for the world point at the image centre: offset (0.3, -0.2) at zoom 0.001 gives
    // (-300, 200). It must be taken before zooming, since both zoom and offset change.
    const glm::vec2 centre_before = glm::vec2(-0.3f, 0.2f) / framing.zoom;
    const glm::mat4 before = framing.matrix(manual);
    framing.zoom_in();
    framing.zoom_in();
    EXPECT_FLOAT_EQ(framing.zoom, 0.004f);
    // The offset is in image units, so it has to grow with the zoom, 0.3 x 4 = 1.2; otherwise the
    // centre would drift.
    EXPECT_FLOAT_EQ(framing.offset.x, 1.2f);
    EXPECT_FLOAT_EQ(framing.offset.y, -0.8f);
    const glm::mat4 after = framing.matrix(manual);
    // The world point at the image centre stays there; one 100 m away moves four times as far.
    const glm::dvec3 centre(centre_before.x, 0.0, centre_before.y);
    expect_near(on_map(before, centre), {0.0f, 0.0f}, "centre before");
    expect_near(on_map(after, centre), {0.0f, 0.0f}, "centre after");
    const glm::dvec3 aside = centre + glm::dvec3(0.0, 0.0, 100.0);
    expect_near(on_map(after, aside), on_map(before, aside) * 4.0f, "a point aside");
}

TEST(MapFraming, ZoomStaysWithinItsLimitsSoTheOffsetNeverBecomesNaN) {
    map::framing framing;
    framing.offset = {0.5f, 0.25f};
    // Far more steps than the range needs. Without a lower limit, repeated shrinking could
    // underflow the zoom to zero, and rescaling the offset by a ratio of zooms would then give 0 /
    // 0.
    for (int i = 0; i < 200; ++i) {
        framing.zoom_out();
    }
    EXPECT_FLOAT_EQ(framing.zoom, map::min_zoom);
    EXPECT_TRUE(std::isfinite(framing.offset.x) && std::isfinite(framing.offset.y));
    for (int i = 0; i < 200; ++i) {
        framing.zoom_in();
    }
    EXPECT_FLOAT_EQ(framing.zoom, map::max_zoom);
    EXPECT_TRUE(std::isfinite(framing.offset.x) && std::isfinite(framing.offset.y));
}

TEST(MapFraming, TheWorldIsSeenFromAboveWithXMirrored) {
    map::framing framing;
    const glm::mat4 m = framing.matrix({});
    expect_near(on_map(m, {100.0, 0.0, 0.0}), {-0.1f, 0.0f}, "east");
    expect_near(on_map(m, {0.0, 0.0, 100.0}), {0.0f, 0.1f}, "north");
    expect_near(on_map(m, {0.0, 50.0, 0.0}), {0.0f, 0.0f}, "height does not move a point on the map");
}

TEST(MapFraming, VehicleModeWithoutADrivenVehicleKeepsTheOffsetAndDoesNotTurn) {
    map::framing framing;
    framing.offset = {0.4f, -0.1f};
    map::follow_inputs inputs;
    inputs.mode = map::vehicle;
    // The camera is placed far away and turned, so falling back to it by mistake would show in
    // both the offset and the matrix. The vehicle is left unset.
    inputs.camera = {glm::dvec3(5000.0, 0.0, 7000.0), 1.0, true};
    const glm::mat4 m = framing.matrix(inputs);
    EXPECT_FLOAT_EQ(framing.offset.x, 0.4f);
    EXPECT_FLOAT_EQ(framing.offset.y, -0.1f);
    map::framing manual;
    manual.offset = {0.4f, -0.1f};
    const glm::mat4 expected = manual.matrix({});
    // glm matrices are indexed by column first, then row.
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            EXPECT_FLOAT_EQ(m[c][r], expected[c][r]) << c << "," << r;
        }
    }
}

// Each case projects the vehicle and a point 100 m ahead of it. At zoom 0.001 that point must land
// 0.1 above the centre, whatever the heading. For the reversed case the direction is east but
// forward is west, so the turn has to use the flipped direction.
TEST(MapFraming, VehicleModeCentresTheVehicleWithItsForwardUp) {
    struct follow_case {
        const char *name;
        glm::dvec3 direction;
        bool backwards;
    };
    const follow_case cases[] = {
        {"facing north", {0.0, 0.0, 1.0}, false},
        {"facing east", {1.0, 0.0, 0.0}, false},
        {"facing west, placed reversed", {1.0, 0.0, 0.0}, true},
        {"facing south-west", {-std::sqrt(0.5), 0.0, -std::sqrt(0.5)}, false},
    };
    for (const follow_case &c : cases) {
        SCOPED_TRACE(c.name);
        map::framing framing;
        map::follow_inputs inputs;
        inputs.mode = map::vehicle;
        const glm::dvec3 position(1200.0, 3.0, -800.0);
        inputs.vehicle = map::vehicle_pose{position, c.direction, c.backwards};
        const glm::mat4 m = framing.matrix(inputs);
        expect_near(on_map(m, position), {0.0f, 0.0f}, "the vehicle at the centre");
        const glm::dvec3 forward = c.backwards ? -c.direction : c.direction;
        const glm::vec2 ahead = on_map(m, position + forward * 100.0);
        expect_near(ahead, {0.0f, 0.1f}, "100 m ahead is straight up");
    }
}

// Heading is the turn that brings forward to the top of the map: 0 for north and minus a quarter
// turn for east. Adding or subtracting half a turn for a reversed vehicle is equally right, hence
// the comparison by cosine and sine.
TEST(MapFraming, HeadingOfAVehicleFacingBackwardsIsTurnedHalfWay) {
    const map::vehicle_pose east{glm::dvec3(0.0), glm::dvec3(1.0, 0.0, 0.0), false};
    map::vehicle_pose reversed = east;
    reversed.faces_backwards = true;
    // Angles compared as directions: -3 pi / 2 and pi / 2 turn alike.
    const auto expect_turn = [](float heading, float expected) {
        EXPECT_NEAR(std::cos(heading), std::cos(expected), 1e-6f);
        EXPECT_NEAR(std::sin(heading), std::sin(expected), 1e-6f);
    };
    expect_turn(map::vehicle_heading(east), -glm::half_pi<float>());
    expect_turn(map::vehicle_heading(reversed), glm::half_pi<float>());
    expect_turn(map::vehicle_heading({glm::dvec3(0.0), glm::dvec3(0.0, 0.0, 1.0), false}), 0.0f);
}

// A free camera turns the map by pi minus its yaw and ignores the vehicle's heading. A cab
// camera's yaw is relative to the vehicle, so it is subtracted from the heading, or from 0 when
// there is no vehicle.
TEST(MapFraming, CamModeFollowsTheCamera) {
    struct cam_case {
        const char *name;
        bool free;
        bool vehicle;
        double yaw;
        float angle; // the map's turn
    };
    const float pi = glm::pi<float>();
    const cam_case cases[] = {
        {"free camera", true, true, 0.5, pi - 0.5f},
        {"cab camera in a vehicle facing east", false, true, 0.5, -glm::half_pi<float>() - 0.5f},
        {"cab camera without a vehicle", false, false, 0.25, -0.25f},
    };
    for (const cam_case &c : cases) {
        SCOPED_TRACE(c.name);
        map::framing framing;
        map::follow_inputs inputs;
        inputs.mode = map::cam;
        inputs.camera = {glm::dvec3(-300.0, 10.0, 450.0), c.yaw, c.free};
        if (c.vehicle) {
            // The vehicle stands far from the camera, so centring on it instead would fail the
            // offset check.
            inputs.vehicle = map::vehicle_pose{glm::dvec3(9000.0, 0.0, 9000.0), glm::dvec3(1.0, 0.0, 0.0), false};
        }
        const glm::mat4 m = framing.matrix(inputs);
        // The offset is minus the camera position times the zoom: 300 x 0.001 = 0.3 and -450 x
        // 0.001 = -0.45.
        expect_near(framing.offset, glm::vec2(0.3f, -0.45f), "offset on the camera");
        expect_near(on_map(m, inputs.camera.position), {0.0f, 0.0f}, "the camera at the centre");
        // A point north of the camera lands where the turn by the angle puts it (x mirrored).
        const glm::vec2 north = on_map(m, inputs.camera.position + glm::dvec3(0.0, 0.0, 100.0));
        // For the cab camera without a vehicle, the angle -0.25 puts north at about (0.025,
        // 0.097), slightly right of straight up.
        expect_near(north, {-0.1f * std::sin(c.angle), 0.1f * std::cos(c.angle)}, "north");
    }
}

TEST(MapFraming, OnlyManualModeFollowsADrag) {
    for (int mode : {map::manual, map::cam, map::vehicle}) {
        SCOPED_TRACE(mode);
        map::framing framing;
        framing.offset = {0.1f, 0.2f};
        // The image spans two units, so 50 of 500 pixels is 0.2 and -20 of 400 is -0.1. Both are
        // subtracted from the offset: x because the map is mirrored, y because a negative drag
        // raises the map's z.
        framing.drag(mode, {50.0f, -20.0f}, {500.0f, 400.0f});
        if (mode == map::manual) {
            EXPECT_FLOAT_EQ(framing.offset.x, 0.1f - 0.2f);
            EXPECT_FLOAT_EQ(framing.offset.y, 0.2f + 0.1f);
        } else {
            EXPECT_FLOAT_EQ(framing.offset.x, 0.1f);
            EXPECT_FLOAT_EQ(framing.offset.y, 0.2f);
        }
    }
}

TEST(MapFraming, AnEmptyImageTakesNoDrag) {
    map::framing framing;
    // One zero side is enough to drop the whole drag, including the valid axis; dividing by the
    // width would otherwise spoil the offset.
    framing.drag(map::manual, {5.0f, 5.0f}, {0.0f, 300.0f});
    EXPECT_EQ(framing.offset, glm::vec2(0.0f));
}

TEST(MapFraming, ImageCoordinatesShowTheDrawnCornerUpright) {
    struct uv_case {
        int width, height;
        glm::vec2 uv0, uv1;
    };
    // The image fills one corner of a 1024 square, so each coordinate is its side divided by 1024:
    // 384 / 1024 = 0.375 and 512 / 1024 = 0.5. The first corner has the larger v, which flips the
    // picture upright. These fractions are exact in binary, so plain equality works.
    const uv_case cases[] = {
        {1024, 1024, {0.0f, 1.0f}, {1.0f, 0.0f}},
        {256, 1024, {0.0f, 1.0f}, {0.25f, 0.0f}},
        {512, 384, {0.0f, 0.375f}, {0.5f, 0.0f}},
    };
    for (const uv_case &c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        const map::image_coordinates uv = map::image_uv(c.width, c.height, 1024);
        EXPECT_EQ(uv.uv0, c.uv0);
        EXPECT_EQ(uv.uv1, c.uv1);
    }
}

} // namespace
