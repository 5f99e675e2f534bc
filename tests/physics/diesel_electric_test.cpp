#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "foundation/config.h"
#include "foundation/log.h"
#include "physics/brakes/driver_handle.h"
#include "physics/vehicle_physics.h"
#include "tests/physics/drive_run.h"
#include "tests/physics/physics_state_test.h"

namespace {

using vk38::test::drive_run;

// The diesel-electric demo locomotive with its engine started, brake handle
// at running and the reverser forward.
class DieselElectricTest : public vk38::test::DriveTest {
protected:
    void SetUp() override {
        DriveTest::SetUp();
        run = std::make_unique<drive_run>("ml47", "ML47-301");
        TVehiclePhysics &v = loco();
        v.TrainBrakeLevel = v.TrainHandle->PositionValue(3);
        ASSERT_TRUE(v.SetBattery(true));
        run->run(0.1);
        ASSERT_TRUE(v.SetMainSwitch(true, 0));
        ASSERT_TRUE(run->run_until(30.0, [&] { return v.MainSwitchClosed; }));
        run->run(10.0);
        ASSERT_TRUE(v.StepReverserForward());
    }

    TVehiclePhysics &loco() { return run->vehicle(); }

    void full_power() {
        while (loco().MainControllerStep < loco().MCPN)
            ASSERT_TRUE(loco().MainControllerUp(1));
    }

    std::unique_ptr<drive_run> run;
};

TEST_F(DieselElectricTest, IdlesAtTheFirstRowsSpeedWithOnlyTheIdleShareOfPower) {
    TVehiclePhysics &v = loco();
    EXPECT_NEAR(v.EngineRevs, v.FFListTable[0].Column1 / 60.0, 1e-6);
    const ListRow4 &top = v.FFListTable[v.MCPN];
    const double idle_share = v.EngineRevs * 60.0 / top.Column1 * 0.15 * top.Column2;
    EXPECT_NEAR(v.PowerOutput, idle_share, 1e-6);
    // The idle share does not pile up step after step while the reverser is off.
    ASSERT_TRUE(v.StepReverserBackward());
    run->run(5.0);
    EXPECT_NEAR(v.PowerOutput, idle_share, 1e-6);
}

struct shunt_change {
    int from;
    int to;
    double speed_kmh;
};

// Relay type 1 (the demo's): field shunting steps up above each row's up speed
// and back below its down speed.
TEST_F(DieselElectricTest, FieldShuntingStepsWithSpeedAndStaysWithinTheNotchLimits) {
    TVehiclePhysics &v = loco();
    ASSERT_EQ(v.RelayType, 1);
    full_power();
    std::vector<shunt_change> changes;
    double peak_current = 0.0;
    while (v.SpeedKmh < 90.0 && run->time < 400.0) {
        const int k = v.SecondControllerStep;
        run->run(drive_run::dt);
        if (v.SecondControllerStep != k)
            changes.push_back({k, v.SecondControllerStep, v.SpeedKmh});
        peak_current = std::max(peak_current, v.MotorCurrent);
        ASSERT_LE(v.MotorCurrent, v.FFListTable[v.MainControllerStep].Column4 + 1e-6);
        ASSERT_LE(v.PowerOutput, v.PWR + 200.0);
    }
    ASSERT_EQ(changes.size(), 2u);
    for (std::size_t i = 0; i < changes.size(); ++i) {
        EXPECT_EQ(changes[i].from, static_cast<int>(i));
        EXPECT_EQ(changes[i].to, static_cast<int>(i) + 1);
        const double up = v.ShuntThresholdTable[i].StepUpLevel;
        EXPECT_GT(changes[i].speed_kmh, up);
        EXPECT_LT(changes[i].speed_kmh, up + 0.5);
    }
    EXPECT_GT(peak_current, 1000.0);
    EXPECT_FALSE(v.OverloadTripped);

    // Idling back: the notch at 0 takes the field shunt to 0 at once, force 0.
    while (v.MainControllerStep > 0)
        ASSERT_TRUE(v.MainControllerDown(1));
    run->run(drive_run::dt);
    EXPECT_EQ(v.SecondControllerStep, 0);
    EXPECT_DOUBLE_EQ(v.TractionForce, 0.0);
}

// One step from a set state: (relay type, notch, shunt step, the thresholds
// of rows 0 and 1) -> the shunt step after the step.
struct relay_case {
    int relay_type;
    int notch;
    int shunt_step;
    double up0, down0, up1, down1;
    bool auto_relay;
    int expected;
};

TEST_F(DieselElectricTest, FieldShuntingFollowsTheRelayType) {
    TVehiclePhysics &v = loco();
    full_power();
    ASSERT_TRUE(run->run_until(200.0, [&] { return v.SpeedKmh > 30.0; }));
    run->run(0.5);
    const double I = v.MotorCurrent; // about this current at about this speed in the next step
    const double speed = v.SpeedKmh;
    ASSERT_GT(I, 500.0);
    const relay_case cases[] = {
        // type 0: up while the current is below up x power ratio, down above down x ratio
        {0, 8, 0, 1e9, 0.0, 1e9, 1e9, true, 1},
        {0, 8, 0, 0.0, 0.0, 1e9, 1e9, true, 0},
        {0, 8, 1, 0.0, 0.0, 0.0, 0.5 * I, true, 0},
        // type 1: by speed
        {1, 8, 0, speed - 5.0, 0.0, 1e9, 0.0, true, 1},
        {1, 8, 0, speed + 5.0, 0.0, 1e9, 0.0, true, 0},
        {1, 8, 1, 1e9, 0.0, 1e9, speed + 5.0, true, 0},
        // type 2: up by speed only while the power is short, down by current
        {2, 8, 0, speed + 5.0, 0.0, 1e9, 1e9, true, 0},
        {2, 8, 1, 1e9, 0.0, 1e9, 0.5 * I, true, 0},
        {2, 8, 1, 1e9, 0.0, 1e9, 2.0 * I, true, 1},
        // type 41: only at the top notch, by rim speed
        {41, 7, 0, speed - 5.0, 0.0, 1e9, 1e9, true, 0},
        // types 45 and 46 shunt only from notch 11 or 12 on, and never below notch 8
        {45, 8, 0, 1e9, 0.0, 1e9, 0.0, true, 0},
        {46, 8, 1, 1e9, 0.0, 1e9, 0.0, true, 1},
        {46, 7, 1, 1e9, 0.0, 1e9, 0.0, true, 0},
        // without the automatic relay the driver's step stays
        {1, 8, 1, 0.0, 0.0, 0.0, 1e9, false, 1},
        // the notch at 0 always takes it to 0
        {1, 0, 1, 0.0, 0.0, 0.0, 0.0, false, 0},
    };
    for (const relay_case &c : cases) {
        v.RelayType = c.relay_type;
        v.MainControllerStep = c.notch;
        v.SecondControllerStep = c.shunt_step;
        v.AutoRelayOn = c.auto_relay;
        v.ShuntThresholdTable[0] = {c.up0, c.down0};
        v.ShuntThresholdTable[1] = {c.up1, c.down1};
        v.ShuntThresholdTable[2] = {1e9, 0.0};
        v.ComputeForces(drive_run::dt, drive_run::dt);
        EXPECT_EQ(v.SecondControllerStep, c.expected)
            << "type " << c.relay_type << " notch " << c.notch << " from " << c.shunt_step;
    }
}

TEST_F(DieselElectricTest, ACurrentAboveTheNotchLimitScalesTheForceDown) {
    TVehiclePhysics &v = loco();
    ASSERT_TRUE(v.MainControllerUp(1));
    run->run(3.0);
    const double limit = v.FFListTable[1].Column4;
    const double free_current = v.MotorCurrent;
    const double free_force = v.TractionForce;
    ASSERT_GT(free_current, 0.0);
    ASSERT_LT(free_current, limit);

    v.FFListTable[1].Column4 = 0.5 * free_current;
    v.ComputeForces(drive_run::dt, drive_run::dt);
    EXPECT_DOUBLE_EQ(v.MotorCurrent, 0.5 * free_current);
    EXPECT_NEAR(v.TractionForce, 0.5 * free_force, 0.02 * free_force);
}

TEST_F(DieselElectricTest, AnOverloadTripsTheRelayAndTakesForceAndVoltage) {
    TVehiclePhysics &v = loco();
    full_power();
    run->run(5.0);
    v.OverloadCurrent = static_cast<int>(0.5 * v.MotorCurrent);
    run->run(drive_run::dt);
    EXPECT_TRUE(v.OverloadTripped);
    run->run(drive_run::dt);
    EXPECT_DOUBLE_EQ(v.TractionForce, 0.0);
    EXPECT_DOUBLE_EQ(v.MotorSupplyVoltage, 0.0);
}

TEST_F(DieselElectricTest, ABatteryLeftOffFallsToItsFlatLevelAndThenAlmostHolds) {
    TVehiclePhysics &v = loco();
    ASSERT_TRUE(v.SetMainSwitch(false, 0));
    ASSERT_TRUE(v.SetBattery(false));
    const double nominal = v.NominalLightVoltage;
    run->run(5.0);
    EXPECT_NEAR(v.LMaxVoltage, nominal / 1.22, 0.6);
    const double flat = v.LMaxVoltage;
    run->run(100.0);
    EXPECT_NEAR(flat - v.LMaxVoltage, 100.0 * 4e-6, 1e-6);
}

} // namespace
