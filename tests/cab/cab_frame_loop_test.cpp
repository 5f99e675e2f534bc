#include "tests/cab/cab_frame_loop.h"

#include "physics/vehicle_physics.h"
#include "vehicle/dynamic_object.h"

#include <gtest/gtest.h>

#include <string>

namespace vk38::test {
namespace {

// A straight 3 km line under a wire fed at both ends, and the user's
// locomotive with two wagons on a three-station timetable.
std::string fixture_scenario() {
    std::string text =
        "node -1 0 t1 track normal 0 1.435 0.25 25 20 0 flat vis none 4 none 0.2 5 1.1 0 0 0 0 0 0 0 0 0 0 0 "
        "0 3000 0 0 endtrack\n"
        "node -1 0 ps_a tractionpowersource 0 0 0 3000 0 0.2 5000 1 3 60 end\n";
    for (int i = 0; i < 30; ++i) {
        const std::string z0 = std::to_string(i * 100);
        const std::string z1 = std::to_string(i * 100 + 100);
        text += "node -1 0 w" + std::to_string(i) + " traction ps_a 3000 800 0.2 cu 0.012 0 0 5.6 " + z0 +
                " 0 5.6 " + z1 + " 0 7 " + z0 + " 0 7 " + z1 + " 0.5 10 2 0.2 vis endtraction\n";
    }
    text += "firstinit\n"
            "trainset ts3 t1 2000 0\n"
            "node -1 0 vk38-424 dynamic velmora/ve30 none ve30 -1 headdriver 3 0 enddynamic\n"
            "node -1 0 gk27-424a dynamic velmora/gk27 none gk27 -1 nobody 3 0 enddynamic\n"
            "node -1 0 gk27-424b dynamic velmora/gk27 none gk27 -1 nobody 0 0 enddynamic\n"
            "endtrainset\n";
    return text;
}

constexpr const char *three_stations =
    "______________________________________________________________________\n"
    "[ Rodzaj | ts3                                                        ]\n"
    "[________|____________________________________________________________]\n"
    "[        | Arvel                                                      ]\n"
    "[ Relacja | Brenno                                                    ]\n"
    "[ Wymagany | 75%                                                      ]\n"
    "[ Seria | ve30 320                                                    ]\n"
    "[______________|_____|_______________________________________|________]\n"
    "[  0.000 |  60 | Arvel                         1             |        ]\n"
    "[        |_____|                               2   6.10      |        ]\n"
    "[        |_____|                                             |        ]\n"
    "[  1.200 |  60 | Corvik                        1   6.14      |  3     ]\n"
    "[        |_____| ph                            2     15      |        ]\n"
    "[        |_____|                                             |        ]\n"
    "[  2.400 |  60 | Brenno                        1   6.20      |        ]\n"
    "[        |_____|                               2      |      |        ]\n"
    "[________|_____|_____________________________________________|________]\n";

class CabFrameLoopTest : public CabFrameLoop {};

TEST_F(CabFrameLoopTest, TheEnteredLocomotiveIsPoweredAndDrivenWhileMetersAndLampsFollow) {
    Global.human_ctrl_vehicle = "vk38-424";
    write_file("scenery/ts3.txt", three_stations);
    ASSERT_TRUE(load_text(fixture_scenario()));
    ASSERT_TRUE(enter("vk38-424"));
    const std::size_t errors_before = error_lines().size();

    TVehiclePhysics &loco = *cab->controlled;
    loco.SetBattery(true);
    loco.PantPressure = 5.0;
    loco.SetFrontPantograph(true, 2);
    for (int i = 0; i < 1200 && loco.CollectorVoltage[0] == 0.0; ++i) {
        frame(1.0 / 60.0);
    }
    ASSERT_GT(loco.CollectorVoltage[0], 2500.0) << "the raised head reached the wire";
    for (int i = 0; i < 30; ++i) {
        frame(1.0 / 60.0);
    }
    EXPECT_GT(cab->highVoltage, 1500.0f) << "the wire's voltage reaches the meter";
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
        if (loco.ResistorStep >= loco.MainControllerStep && loco.MainControllerStep < 12) {
            loco.MainControllerUp(1);
        }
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
