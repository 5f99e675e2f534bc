#include "app/view_camera.h"
#include "foundation/config.h"

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include <numbers>

namespace vk38::test {
namespace {

glm::dvec3 to_view(const view_camera &camera, const glm::dvec3 &world) {
    glm::dmat4 view(1.0);
    EXPECT_TRUE(camera.compose_view_matrix(view));
    return glm::dvec3(view * glm::dvec4(world, 1.0));
}

void expect_near(const glm::dvec3 &actual, const glm::dvec3 &expected) {
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_NEAR(actual[axis], expected[axis], 1e-9) << axis;
    }
}

class ViewCameraTest : public ::testing::Test {
protected:
    void TearDown() override { reset_global_config(); }
};

TEST_F(ViewCameraTest, FreeCameraViewTurnsByItsAnglesAboutItsPosition) {
    view_camera camera;
    camera.init({10.0, 2.0, -5.0}, {0.0, std::numbers::pi / 2, 0.0}, view_camera::free);
    // Yaw pi/2 faces -x: a point 3 m that way lies straight ahead.
    expect_near(to_view(camera, {7.0, 2.0, -5.0}), {0.0, 0.0, -3.0});
    camera.angle = {std::numbers::pi / 2, 0.0, 0.0};
    // Pitched up by pi/2: the point above is ahead.
    expect_near(to_view(camera, {10.0, 6.0, -5.0}), {0.0, 0.0, -4.0});
}

TEST_F(ViewCameraTest, CabCameraLooksAtItsPointUnlessTheDebugCameraIsOn) {
    view_camera camera;
    camera.look_at = {4.0, 0.0, 0.0};
    camera.init({0.0, 0.0, 0.0}, glm::dvec3(0.0), view_camera::cab);
    EXPECT_EQ(camera.look_at, glm::dvec3(4.0, 0.0, 0.0));
    EXPECT_EQ(camera.up, glm::dvec3(0.0, 1.0, 0.0));
    expect_near(to_view(camera, {4.0, 0.0, 0.0}), {0.0, 0.0, -4.0});
    DebugCameraFlag = true;
    expect_near(to_view(camera, {4.0, 0.0, 0.0}), {4.0, 0.0, 0.0});
}

TEST_F(ViewCameraTest, InitResetAndCopy) {
    view_camera camera;
    camera.velocity = {1.0, 2.0, 3.0};
    camera.rotation_offsets = {0.1, 0.2, 0.0};
    camera.init({1.0, 2.0, 3.0}, {0.5, 0.25, 0.125}, view_camera::free);
    EXPECT_EQ(camera.velocity, glm::dvec3(0.0));
    EXPECT_EQ(camera.rotation_offsets, glm::dvec3(0.1, 0.2, 0.0));
    view_camera copy;
    copy.copy_from(camera);
    EXPECT_EQ(copy.position, camera.position);
    EXPECT_EQ(copy.type, view_camera::free);
    camera.reset();
    EXPECT_EQ(camera.angle, glm::dvec3(0.0));
    EXPECT_EQ(camera.rotation_offsets, glm::dvec3(0.0));
    EXPECT_EQ(copy.angle, glm::dvec3(0.5, 0.25, 0.125));
}

} // namespace
} // namespace vk38::test
