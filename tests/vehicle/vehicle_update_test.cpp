/*
 * Places vehicles on one straight test track and checks what stepping them leaves behind: supply
 * voltage, log lines, wheel angles, joint jolts, door travel, pipe pressure and pantograph
 * positions. The tests load vehicles through the base fixture, set physics fields by hand to
 * create a condition, step with frame, run or a direct Update or FastStep call, and read the
 * fields back. Log checks count matching lines, so they show both that a message appeared and that
 * it was not repeated.
 */
#include "tests/vehicle/vehicle_run_support.h"

#include "foundation/config.h"

#include <glm/gtc/constants.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace vk38::test {
namespace {

// Counts lines, not occurrences: a line that holds the text twice still counts once. The match is
// a plain substring, so a test can leave off the variable end of a message.
int lines_with(const std::string &text) {
    const auto lines = recent_log_lines();
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&text](const std::string &line) {
        return line.find(text) != std::string::npos;
    }));
}

// u1: 2 km along z with rail joints every 25 m.
class UpdateTest : public VehicleRunTest {
protected:
    // The base SetUp has to run before the track is made. SoundDistance is set before first_init
    // so that the track is registered with its joint spacing already in place.
    void SetUp() override {
        VehicleRunTest::SetUp();
        u1 = straight("u1", {0, 0, 0}, {0, 0, 2000});
        u1->SoundDistance = 25.0f;
        track_registry.first_init();
    }
    TTrack *u1 = nullptr;
};

// The collector voltage below stands for the pantographs' (the vehicle has none).
TEST_F(UpdateTest, ACollectorVehicleKeepsItsVoltageOverAGapOfUpTo02Seconds) {
    TDynamicObject &loco = *load("ve30-1", "ve30", u1, 500.0, "nobody", 20.0);
    TVehiclePhysics &v = *loco.Physics;
    v.BatteryOn = true;
    v.CollectorVoltage[0] = 3000.0;
    // Two steps of 0.01 s with voltage present, so the gap below starts from a supplied vehicle
    // and not from the initial state.
    frame(0.01, 2);
    EXPECT_EQ(loco.Supply.Voltage, 3000.0);
    v.CollectorVoltage[0] = 0.0;
    // Two frames of two 0.05 s steps make exactly 0.2 s without voltage, the longest gap that must
    // still keep the old value and log nothing.
    frame(0.05, 2);
    frame(0.05, 2);
    EXPECT_EQ(loco.Supply.Voltage, 3000.0) << "0.2 s without voltage";
    EXPECT_EQ(lines_with("Bad traction"), 0);

    for (int i = 0; i < 3; ++i) {
        // Without voltage the relays open the switch and, without air, the
        // pantograph drops within a step; hold both, and update the vehicle alone.
        v.FrontPantographRaised = true;
        v.MainSwitchClosed = true;
        // The gap grows from 0.2 s to 0.3, 0.4 and 0.5 s over the three updates. All of them are
        // past the limit, so the voltage reads 0 and a line is logged for each.
        ASSERT_TRUE(loco.Update(0.1, 0.1));
        EXPECT_EQ(loco.Supply.Voltage, 0.0);
    }
    EXPECT_EQ(lines_with("Bad traction: ve30-1 lost power for "), 3) << "on every update while it lasts";
    // 0.2 s bridged plus three times 0.1 s gives the 0.50. The text stops before the last
    // coordinate, which depends on how far the vehicle has rolled.
    EXPECT_TRUE(logged("Bad traction: ve30-1 lost power for 0.50 sec. at 0.00, 0.00, "));

    // Only the second collector gets voltage here; the first is still at 0 from the gap. One step
    // must be enough to restore the supply and clear the timer.
    v.CollectorVoltage[1] = 2900.0;
    frame(0.01, 1);
    EXPECT_EQ(loco.Supply.Voltage, 2900.0) << "the rear collector counts first";
    EXPECT_EQ(loco.NoSupplyTime, 0.0);
}

TEST_F(UpdateTest, AVehicleWithoutCollectorsGetsItsNominalVoltage) {
    TDynamicObject &wagon = *load("gk27-1", "gk27", u1, 500.0, "nobody", 20.0);
    wagon.Physics->Volt = 3000.0;
    frame();
    // 0.95 of the nominal voltage: 3000 x 0.95 = 2850.
    EXPECT_DOUBLE_EQ(wagon.Supply.Voltage, 2850.0);
    EXPECT_EQ(wagon.Supply.MaxCurrent, 7500.0);
    EXPECT_EQ(wagon.Supply.Resistivity, 0.3);
    EXPECT_EQ(wagon.TrackParams.SpeedLimit, -1.0);
    // The expected value is the float 0.15 widened to double. It differs from the double 0.15 by
    // more than this comparison tolerates, so the suffix must stay.
    EXPECT_DOUBLE_EQ(wagon.TrackParams.Friction, 0.15f);
}

// The cause code works as a one-shot message: an update logs it and sets it back to 0. The second
// frame for each code would add a second line if the code were not cleared.
TEST_F(UpdateTest, EachDerailmentReasonIsReportedOnce) {
    struct reason {
        int code;
        const char *line;
    };
    const reason reasons[] = {{1, "Bad driving: gk27-1 derailed due to end of track"},
                              {2, "Bad driving: gk27-1 derailed due to too high speed"},
                              {3, "Bad dynamic: gk27-1 derailed due to track width"},
                              {4, "Bad dynamic: gk27-1 derailed due to wrong track type"}};
    TDynamicObject &wagon = *load("gk27-1", "gk27", u1, 500.0, "nobody", 20.0);
    for (const reason &r : reasons) {
        wagon.Physics->DerailCause = r.code;
        frame();
        frame();
        EXPECT_EQ(lines_with(r.line), 1) << r.code;
        EXPECT_EQ(wagon.Physics->DerailCause, 0);
    }
}

TEST_F(UpdateTest, WheelsTurnWithTheRunAndBackwardAnglesAreNotWrapped) {
    TDynamicObject &loco = *load("ve30-1", "ve30", u1, 500.0, "nobody", 20.0);
    run(2.0);
    // Forward running keeps the angles within one turn, from 0 up to but not including 360.
    for (double angle : loco.WheelAngles) {
        EXPECT_GE(angle, 0.0);
        EXPECT_LT(angle, 360.0);
    }
    TDynamicObject &back = *load("ve30-2", "ve30", u1, 900.0, "nobody", 20.0, "", true);
    // Guards the rest of the test: with a positive velocity the angles would be wrapped and the
    // checks below would say nothing about backward running.
    ASSERT_LT(back.Physics->Velocity, 0.0);
    run(2.0);
    // About 5.5 m/s on wheels of 1 m for 2 s: some 700 degrees backward.
    EXPECT_LT(back.WheelAngles[0], -360.0);
    // An angle held within one turn could not get below -360, so passing this bound proves that
    // the backward angle accumulates.
    EXPECT_LT(back.WheelAngles[2], -360.0);
}

// The entries sit 12.5 m apart on joints 25 m apart, half a spacing, so they do not meet a joint
// in the same frame. A jolt read after a frame therefore belongs to the one entry that has just
// passed a joint.
TEST_F(UpdateTest, RailJointsAlternateTheSignOfTheirJolt) {
    TDynamicObject &wagon = *load("gk27-1", "gk27", u1, 500.0, "nobody", 36.0);
    wagon.WheelClatter.resize(2);
    wagon.WheelClatter[0].Offset = 0.0;
    wagon.WheelClatter[1].Offset = 12.5;
    int down = 0;
    int up = 0;
    frame(); // arms the entries for the track's spacing
    for (int i = 0; i < 200; ++i) {
        const std::array<double, 2> before{wagon.WheelClatter[0].NextJoint, wagon.WheelClatter[1].NextJoint};
        frame();
        for (int k = 0; k < 2; ++k) {
            // A NextJoint that rises by more than 1 marks a joint just passed and the entry set
            // for the following one. The jolt has to be read in that same frame, before a later
            // step replaces it.
            if (wagon.WheelClatter[k].NextJoint > before[k] + 1.0) {
                const double jolt = wagon.Physics->VerticalAcceleration;
                (k == 0 ? down : up) += 1;
                EXPECT_EQ(jolt < 0.0, k == 0) << "entry " << k << " jolt " << jolt;
            }
        }
    }
    // More than one joint for each entry shows that the sign belongs to the entry and does not
    // flip from joint to joint.
    EXPECT_GT(down, 1);
    EXPECT_GT(up, 1);
    EXPECT_EQ(wagon.LastJointSpacing, 25.0);
}

TEST_F(UpdateTest, DoorsOpenAtTheirSpeedAndCloseAfterTheDelay) {
    TDynamicObject &loco = *load("ve30-1", "ve30", u1, 500.0);
    TVehiclePhysics &v = *loco.Physics;
    v.BatteryOn = true;
    v.PhysicsActive = true;
    loco.CabBound = true; // keeps a resting vehicle updated
    v.LeftDoorsOpen = true;
    // 0.4 s at 1 m/s gives a shift of 0.4 m. The mirror on the same side folds by 0.4 in that
    // time, and the other side must not move at all.
    run(0.4);
    EXPECT_NEAR(loco.DoorShift[0], 0.4, 1e-6) << "1 m/s";
    EXPECT_EQ(loco.DoorShift[1], 0.0);
    EXPECT_NEAR(loco.MirrorFold[0], 0.4, 1e-6);
    EXPECT_EQ(loco.MirrorFold[1], 0.0);
    // After 1.4 s in total both movements have reached their ends: the door stops at DoorMaxShiftL
    // and the mirror at 1, without overshoot.
    run(1.0);
    EXPECT_DOUBLE_EQ(loco.DoorShift[0], v.DoorMaxShiftL);
    EXPECT_EQ(loco.MirrorFold[0], 1.0);
    v.LeftDoorsOpen = false;
    // Two seconds cover the closing delay as well as the travel back to 0. The timer is left above
    // 0, which shows that the delay was counted.
    run(2.0);
    EXPECT_EQ(loco.DoorShift[0], 0.0);
    EXPECT_GT(loco.DoorCloseTimer[0], 0.0f);
}

TEST_F(UpdateTest, TheMeanPipePressureFollowsTheBrakePipeByLength) {
    TDynamicObject &loco = *load("ve30-1", "ve30", u1, 500.0);
    TDynamicObject &first = *load("gk27-1", "gk27", u1, 483.5);
    TDynamicObject &second = *load("gk27-2", "gk27", u1, 469.5);
    loco.CoupleTo(&first, coupling::mechanical | coupling::brake_pipe);
    first.CoupleTo(&second, coupling::mechanical);
    loco.Physics->PipePressure = 5.0;
    first.Physics->PipePressure = 3.0;
    second.Physics->PipePressure = 0.0;
    // Weighted by length: (82.5 + 42) / 30.5 is about 4.08. A plain mean would give 4.0, and
    // counting the second wagon's 14 m at 0 would give about 2.80, so the tolerance tells these
    // cases apart.
    const double expected = (16.5 * 5.0 + 14.0 * 3.0) / 30.5;
    EXPECT_NEAR(loco.MeanConsistPipePressure(), expected, 1e-6) << "the wagon without a pipe joint is left out";
    // Asked from the wagon, the result is the same, so the walk covers the pipe-joined vehicles on
    // either side of the one it starts from.
    EXPECT_NEAR(first.MeanConsistPipePressure(), expected, 1e-6);
    EXPECT_FLOAT_EQ(second.MeanConsistPipePressure(), 0.0f);
}

TEST_F(UpdateTest, AStandingVehicleThatSleepsIsLeftAlone) {
    TDynamicObject &wagon = *load("gk27-1", "gk27", u1, 500.0);
    wagon.Physics->PhysicsActive = false;
    // Serves as a marker: a vehicle that is really stepped reports the cause and clears it, so a 2
    // that survives proves that the update returned early.
    wagon.Physics->DerailCause = 2;
    EXPECT_TRUE(wagon.Update(0.01, 0.04));
    EXPECT_EQ(wagon.Physics->DerailCause, 2) << "not stepped";
    EXPECT_TRUE(wagon.Update(0.01, 0.0)) << "no time";
    wagon.Physics->PhysicsActive = true;
    wagon.OnTrack = false;
    // Returning false is kept for a vehicle off the track; sleeping or having no time to step
    // still returns true.
    EXPECT_FALSE(wagon.Update(0.01, 0.04));
    EXPECT_FALSE(wagon.FastStep(0.01));
}

// No wire anywhere: with live wires off a raised pantograph rises to the
// assumed wire 1.4 m up and gives 0.95 of the nominal voltage from 1.2 m on.
TEST_F(UpdateTest, WithoutLiveWiresAPantographHighEnoughGivesTheNominalVoltage) {
    Global.live_traction = false;
    TDynamicObject &loco = *load("ve30-1", "ve30", u1, 500.0);
    fit_pantographs(loco, 4.3);
    TVehiclePhysics &v = *loco.Physics;
    v.Volt = 3000.0;
    v.BatteryOn = true;
    loco.CabBound = true;
    v.FrontPantographRaised = true;
    double height_at_voltage = 0.0;
    // Ends at the first frame with voltage, or after 500 frames if none comes. The pressure is
    // refilled before every frame because the pantograph needs air to rise.
    for (int i = 0; i < 500 && v.CollectorVoltage[0] == 0.0; ++i) {
        v.PantPressure = 5.0;
        frame();
        height_at_voltage = loco.Pantographs[0].Height;
    }
    EXPECT_DOUBLE_EQ(v.CollectorVoltage[0], 2850.0);
    EXPECT_GE(height_at_voltage, 1.2);
    EXPECT_LT(height_at_voltage, 1.3) << "the voltage comes as the head passes 1.2 m";
    run(10.0);
    EXPECT_NEAR(loco.Pantographs[0].Height, 1.4, 0.01) << "stops at the assumed wire";
    EXPECT_EQ(v.CollectorVoltage[1], 0.0) << "the rear one stays down";
    EXPECT_DOUBLE_EQ(loco.Pantographs[1].LowerArmAngle, loco.Pantographs[1].LowerArmRestAngle);
}

TEST_F(UpdateTest, ABrokenPantographFoldsAndGivesNoVoltage) {
    TDynamicObject &loco = *load("ve30-1", "ve30", u1, 500.0);
    fit_pantographs(loco, 4.3);
    TVehiclePhysics &v = *loco.Physics;
    loco.CabBound = true;
    v.FrontPantographRaised = true;
    v.CollectorVoltage[0] = 3000.0;
    TPantographShape &p = loco.Pantographs[0];
    p.LowerArmAngle = 0.6;
    // A height of -1 marks the pantograph as broken. It is still commanded up and starts with its
    // arm lifted and voltage on the collector, so the run must override all three.
    p.Height = -1.0;
    run(20.0);
    EXPECT_EQ(v.CollectorVoltage[0], 0.0);
    EXPECT_DOUBLE_EQ(p.LowerArmAngle, p.LowerArmRestAngle);
    EXPECT_DOUBLE_EQ(p.UpperArmAngle, glm::pi<double>());
    // Folding must not overwrite the mark, or the broken pantograph would count as whole again.
    EXPECT_EQ(p.Height, -1.0);
}

} // namespace
} // namespace vk38::test
