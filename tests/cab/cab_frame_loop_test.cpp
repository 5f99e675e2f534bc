/*
 * Drives the fixture's locomotive by calling its physics directly, with no posted commands, and
 * checks that the cab's meters and lamps follow. The stages build on each other: collector
 * voltage, main switch, released brakes, then reverser and controller. An ASSERT guards the stages
 * that later ones rest on, so a failure stops the test where it arose.
 */
#include "tests/cab/cab_frame_loop.h"

#include "physics/vehicle_physics.h"
#include "vehicle/dynamic_object.h"

#include <gtest/gtest.h>

#include <string>

namespace vk38::test {
namespace {

class CabFrameLoopTest : public CabFrameLoop {};

TEST_F(CabFrameLoopTest, TheEnteredLocomotiveIsPoweredAndDrivenWhileMetersAndLampsFollow) {
    ASSERT_TRUE(load_fixture());
    ASSERT_TRUE(enter("vk38-424"));
    const std::size_t errors_before = error_lines().size();

    TVehiclePhysics &loco = *cab->controlled;
    loco.SetBattery(true);
    loco.PantPressure = 5.0;
    loco.SetFrontPantograph(true, 2);
    // Waits at most 1200 frames, 20 s of simulated time, and stops at the first voltage on the
    // collector.
    for (int i = 0; i < 1200 && loco.CollectorVoltage[0] == 0.0; ++i) {
        frame(1.0 / 60.0);
    }
    ASSERT_GT(loco.CollectorVoltage[0], 2500.0) << "the raised head reached the wire";
    // Another half second of frames lets the cab's meter catch up with the collector.
    for (int i = 0; i < 30; ++i) {
        frame(1.0 / 60.0);
    }
    EXPECT_GT(cab->highVoltage, 1500.0f) << "the wire's voltage reaches the meter";
    // Puts the timer a second past the delay, so that the switch can close at once.
    loco.MainSwitchTimer = loco.SCDelay + 1.0;
    ASSERT_TRUE(loco.SetMainSwitch(true, 2));
    // The compressor fills the reservoir and the handle's running position the
    // pipe, so that the brakes let go.
    loco.SetCompressor(true, 2);
    loco.SetTrainBrakePosition(0.0);
    for (int i = 0; i < 7200 && (loco.PipePressure < 4.5 || loco.BrakeCylinderPressure > 0.1); ++i) {
        frame(1.0 / 60.0);
    }
    ASSERT_GE(loco.PipePressure, 4.5);
    ASSERT_TRUE(loco.StepReverserForward());
    ASSERT_TRUE(loco.SetAutoRelay(true));
    ASSERT_TRUE(loco.MainControllerUp(1));
    bool breaker_lit = false;
    float top_speed = 0.0f;
    for (int i = 0; i < 600; ++i) {
        frame(1.0 / 60.0);
        // The controller moves on only when the resistor steps have caught up with it, and stops
        // at step 12.
        if (loco.ResistorStep >= loco.MainControllerStep && loco.MainControllerStep < 12) {
            loco.MainControllerUp(1);
        }
        // Latched over the run: one frame with the lamp lit is enough.
        breaker_lit = breaker_lit || cab->button(cab_button::mainbreaker).state;
        top_speed = std::max(top_speed, cab->tachoSpeed);
        ASSERT_TRUE(std::isfinite(cab->tachoSpeed));
        ASSERT_TRUE(std::isfinite(cab->highVoltage));
    }
    EXPECT_TRUE(loco.MainSwitchClosed);
    EXPECT_TRUE(breaker_lit);
    EXPECT_TRUE(cab->button(cab_button::forward).state);
    EXPECT_GT(top_speed, 0.3f) << "the train moved off";
    EXPECT_NEAR(cab->tachoSpeed, loco.SpeedKmh, 0.5);
    EXPECT_GT(cab->motorCurrent[0] + cab->motorCurrent[1], 0.0f) << "the ammeters read the motors";
    EXPECT_GT(cab->consist.vehicleCount, 0);
    EXPECT_EQ(error_lines().size(), errors_before) << joined(error_lines());
}

} // namespace
} // namespace vk38::test
