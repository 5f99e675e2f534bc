#include "render/renderer.h"

#include <gtest/gtest.h>

namespace {

// No GL is needed: the renderer's constructor makes no GL object.
TEST(TrackEnvironment, CodesSetTheSunFactorAndOthersLeaveIt) {
    scene_renderer renderer;
    struct row {
        int code;
        float factor;
    };
    // Each row starts from the factor the row before left.
    for (const auto &r : {row{2, 0.4f}, row{1, 0.4f}, row{3, 0.2f}, row{4, 0.2f}, row{0, 1.0f}, row{-1, 1.0f},
                          row{2, 0.4f}, row{1, 0.4f}}) {
        renderer.apply_track_environment(r.code);
        EXPECT_FLOAT_EQ(renderer.sun_light().factor, r.factor) << r.code;
    }
}

} // namespace
