/*
 * Checks the projection matrices by their elements and by the depth they give to points at known
 * distances. With clip control, near maps to 1 and far to 0; without it, near maps to 1 and far to
 * -1. The frustum functions are compared with the plain GLM matrices, which keep standard depth,
 * and the shadow bias has to match whichever depth range is in use.
 */
#include "render/projection.h"

#include <glm/ext/matrix_clip_space.hpp>
#include <glm/gtc/constants.hpp>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// Depth after the perspective divide of a point straight ahead at distance d.
float depth_at(const glm::mat4 &projection, float distance) {
    const glm::vec4 clip = projection * glm::vec4(0.0f, 0.0f, -distance, 1.0f);
    return clip.z / clip.w;
}

// The far distance of 500 appears in no element, since this matrix has no far plane. Clip z is
// always 0.25 and w is the distance d, so depth is 0.25 / d: 1 at the near plane and 2.5e-8 at
// 1e7.
TEST(Projection, ReversedInfinitePerspectiveElements) {
    const float fov = glm::radians(60.0f);
    const glm::mat4 m = gfx::perspective_projection(fov, 1.5f, 0.25f, 500.0f, true);
    const float f = 1.0f / std::tan(fov / 2.0f);
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            float expected = 0.0f;
            if (column == 0 && row == 0) {
                expected = f / 1.5f;
            } else if (column == 1 && row == 1) {
                expected = f;
            } else if (column == 2 && row == 3) {
                expected = -1.0f;
            } else if (column == 3 && row == 2) {
                expected = 0.25f;
            }
            EXPECT_FLOAT_EQ(m[column][row], expected) << "[" << column << "][" << row << "]";
        }
    }
    EXPECT_FLOAT_EQ(depth_at(m, 0.25f), 1.0f);
    EXPECT_NEAR(depth_at(m, 1e7f), 0.0f, 1e-6f);
}

TEST(Projection, PerspectiveWithoutClipControlFlipsStandardDepth) {
    const glm::mat4 standard = glm::perspectiveRH_NO(1.0f, 1.25f, 0.5f, 800.0f);
    const glm::mat4 m = gfx::perspective_projection(1.0f, 1.25f, 0.5f, 800.0f, false);
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            // GLM indexes the column first, so row 2 across the four columns makes clip z.
            // Negating it turns the standard -1 to 1 into 1 to -1.
            EXPECT_FLOAT_EQ(m[column][row], row == 2 ? -standard[column][row] : standard[column][row]);
        }
    }
    EXPECT_NEAR(depth_at(m, 0.5f), 1.0f, 1e-5f);
    EXPECT_NEAR(depth_at(m, 800.0f), -1.0f, 1e-5f);
    EXPECT_EQ(gfx::perspective_frustum(1.0f, 1.25f, 0.5f, 800.0f), standard);
}

TEST(Projection, OrthoRemapsDepthBothWays) {
    struct row {
        bool clip;
        float at_near;
        float at_far;
    };
    for (const auto &r : {row{true, 1.0f, 0.0f}, row{false, 1.0f, -1.0f}}) {
        const glm::mat4 m = gfx::ortho_projection(-10, 30, -5, 15, 2, 102, r.clip);
        EXPECT_NEAR(depth_at(m, 2.0f), r.at_near, 1e-6f) << r.clip;
        EXPECT_NEAR(depth_at(m, 102.0f), r.at_far, 1e-6f) << r.clip;
        // Orthographic depth is linear, so 52, halfway between 2 and 102, gives 0.5 with clip
        // control and 0 without.
        EXPECT_NEAR(depth_at(m, 52.0f), (r.at_near + r.at_far) / 2.0f, 1e-6f) << r.clip;
        // x and y are the standard ones.
        const glm::vec4 corner = m * glm::vec4(30, -5, -50, 1);
        EXPECT_FLOAT_EQ(corner.x, 1.0f);
        EXPECT_FLOAT_EQ(corner.y, -1.0f);
    }
    EXPECT_EQ(gfx::ortho_frustum(-10, 30, -5, 15, 2, 102), glm::orthoRH_NO(-10.0f, 30.0f, -5.0f, 15.0f, 2.0f, 102.0f));
}

// Texture space runs from 0 to 1 on each axis. x and y are always halved and shifted by 0.5; z
// needs the same only when it starts at -1, and with clip control it has to pass unchanged.
TEST(Projection, ShadowMapBiasMapsClipSpaceToTextureSpace) {
    for (const bool clip : {true, false}) {
        const glm::mat4 bias = gfx::shadow_map_bias(clip);
        const float z_low = clip ? 0.0f : -1.0f;
        EXPECT_EQ(bias * glm::vec4(-1.0f, -1.0f, z_low, 1.0f), glm::vec4(0.0f, 0.0f, 0.0f, 1.0f)) << clip;
        EXPECT_EQ(bias * glm::vec4(1.0f, 1.0f, 1.0f, 1.0f), glm::vec4(1.0f, 1.0f, 1.0f, 1.0f)) << clip;
    }
}

} // namespace
