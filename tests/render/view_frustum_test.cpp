#include "render/projection.h"
#include "render/render_pass.h"
#include "render/view_frustum.h"

#include <glm/ext/matrix_transform.hpp>
#include <glm/geometric.hpp>
#include <glm/gtc/constants.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// A camera at the origin looking down -z, 90 degrees wide, near 1, far 100.
view_frustum unit_frustum() {
    view_frustum frustum;
    frustum.calculate(gfx::perspective_frustum(glm::half_pi<float>(), 1.0f, 1.0f, 100.0f), glm::mat4(1.0f));
    return frustum;
}

TEST(ViewFrustum, PlanesAreUnitAndInOrder) {
    const view_frustum frustum = unit_frustum();
    for (const auto &plane : frustum.planes) {
        EXPECT_NEAR(glm::length(glm::vec3(plane)), 1.0f, 1e-6f);
    }
    const float s = std::sqrt(0.5f);
    const glm::vec4 expected[] = {{-s, 0, -s, 0}, {s, 0, -s, 0}, {0, s, -s, 0},
                                  {0, -s, -s, 0}, {0, 0, 1, 100}, {0, 0, -1, -1}};
    for (int i = 0; i < view_frustum::count; ++i) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_NEAR(frustum.planes[i][c], expected[i][c], 1e-4f * std::max(1.0f, std::abs(expected[i][c]))) << "plane " << i << " component " << c;
        }
    }
}

TEST(ViewFrustum, SphereTests) {
    const view_frustum frustum = unit_frustum();
    struct row {
        glm::vec3 centre;
        float radius;
        float expected;
    };
    const row rows[] = {
        {{0, 0, -10}, 1.0f, 10.0f},  // radius + 9 m beyond the near plane
        {{0, 0, -0.5f}, 1.0f, 0.5f}, // straddles the near plane
        {{0, 0, -102}, 2.0f, 0.0f},  // touches the far plane from outside
        {{0, 0, -102}, 2.5f, 103.5f}, // reaches into it
        {{0, 0, 0}, 1.0f, 0.0f},     // touches the near plane from outside
        {{50, 0, -10}, 1.0f, 0.0f},  // far to the right
        {{0, -50, -10}, 1.0f, 0.0f}, // far below
    };
    for (const auto &r : rows) {
        EXPECT_NEAR(frustum.sphere_inside(r.centre.x, r.centre.y, r.centre.z, r.radius), r.expected, 1e-4f)
            << r.centre.x << " " << r.centre.y << " " << r.centre.z << " r " << r.radius;
    }
}

TEST(ViewFrustum, DegenerateProjectionGivesNoNaN) {
    view_frustum frustum;
    frustum.calculate(glm::mat4(0.0f), glm::mat4(1.0f));
    for (const auto &plane : frustum.planes) {
        EXPECT_EQ(plane, glm::vec4(0.0f));
    }
}

TEST(RenderPass, CornersAreCameraRelativeAndIgnoreTranslation) {
    render_pass pass;
    const glm::mat4 projection = gfx::perspective_frustum(glm::half_pi<float>(), 2.0f, 1.0f, 10.0f);
    // A camera 1000 m east, turned 90 degrees to look down -x.
    const glm::mat4 view = glm::translate(glm::rotate(glm::mat4(1.0f), -glm::half_pi<float>(), glm::vec3(0, 1, 0)),
                                          glm::vec3(-1000, 0, 0));
    pass.update_frustum(projection, view);
    for (const auto &corner : pass.frustum_corners) {
        EXPECT_FLOAT_EQ(corner.w, 1.0f);
        // Near corners at x = -1, far corners at x = -10, relative to the camera.
        EXPECT_TRUE(std::abs(corner.x + 1.0f) < 1e-4f || std::abs(corner.x + 10.0f) < 1e-3f) << corner.x;
        EXPECT_NEAR(std::abs(corner.z), 2.0f * std::abs(corner.x), 1e-3f);
    }
    EXPECT_TRUE(pass.visible(glm::dvec3(995.0, 0.0, 0.0), 0.5f));
    EXPECT_FALSE(pass.visible(glm::dvec3(1005.0, 0.0, 0.0), 0.5f));
    EXPECT_FALSE(pass.visible(glm::dvec3(5.0, 0.0, 0.0), 0.5f));
}

} // namespace
