#include <gtest/gtest.h>

#include <cmath>

#include "foundation/config.h"
#include "foundation/log.h"
#include "physics/brakes/brake.h"
#include "physics/brakes/driver_handle.h"
#include "physics/vehicle_physics.h"
#include "tests/physics/drive_run.h"
#include "tests/physics/physics_state_test.h"

namespace {

using vk38::test::drive_run;

// The demo induction-motor car under a 3 kV wire, pantograph up, main switch
// closed, converter running, brake handle at running, reverser forward.
class InductionUnitTest : public vk38::test::DriveTest {
protected:
    void SetUp() override {
        DriveTest::SetUp();
        run = std::make_unique<drive_run>("ei52", "EI52-201", 3000.0);
        TVehiclePhysics &v = unit();
        v.TrainBrakeLevel = v.TrainHandle->PositionValue(3);
        ASSERT_TRUE(v.SetBattery(true));
        ASSERT_TRUE(v.SetFrontPantograph(true, 0));
        run->run(1.0);
        ASSERT_TRUE(v.SetMainSwitch(true, 0));
        ASSERT_TRUE(run->run_until(10.0, [&] { return v.ConverterRunning; }));
        ASSERT_TRUE(v.StepReverserForward());
        ASSERT_EQ(v.DriveDirection, 1);
    }

    TVehiclePhysics &unit() { return run->vehicle(); }

    std::unique_ptr<drive_run> run;
};

TEST_F(InductionUnitTest, AcceleratesThenBrakesElectricallyAndBlendsTheRestIntoThePneumaticBrake) {
    TVehiclePhysics &v = unit();
    while (v.MainControllerStep < v.MCPN)
        ASSERT_TRUE(v.MainControllerUp(1));
    ASSERT_TRUE(run->run_until(120.0, [&] { return v.SpeedKmh > 100.0; }));
    EXPECT_GT(v.TractionForce, 0.0);
    EXPECT_GT(v.TotalCurrent, 0.0);
    EXPECT_FALSE(v.DynamicBrakeActive);
    EXPECT_NEAR(v.DriveControlLevel, 1.0, 1e-6);

    while (v.MainControllerStep > 0)
        ASSERT_TRUE(v.MainControllerDown(1));
    v.TrainBrakeLevel = v.TrainHandle->PositionValue(6); // full service
    run->run(10.0);
    ASSERT_TRUE(v.DynamicBrakeActive);
    const double demand = v.Brake->BlendingDemand();
    EXPECT_GT(demand, 1.0);
    // At speed the motors brake and regenerate; the cylinders get only what is left.
    EXPECT_LT(v.TractionForce, -20000.0);
    EXPECT_LT(v.DriveControlLevel, -0.3);
    EXPECT_LT(v.TotalCurrent, 0.0);
    EXPECT_LT(v.BrakeCylinderPressure, 0.3 * demand);

    // Between Vh1 and Vh0 the electric brake fades out and the cylinders take the whole demand.
    ASSERT_TRUE(run->run_until(200.0, [&] { return v.SpeedKmh < v.Vh0(); }));
    run->run(3.0);
    EXPECT_NEAR(v.TractionForce, 0.0, 1.0);
    EXPECT_GT(v.BrakeCylinderPressure, 0.9 * v.Brake->BlendingDemand());
    EXPECT_TRUE(run->run_until(60.0, [&] { return v.SpeedKmh < 0.01; }));
}

// The ramp settles at the controller's share; with eimclf the realised force
// follows ln(4 l + 1) / ln 5 of the limit.
TEST_F(InductionUnitTest, TheRampSettlesAtTheSetpointAndTheForceFollowsTheLogCurve) {
    TVehiclePhysics &v = unit();
    v.MCPN = 4;
    ASSERT_TRUE(v.MainControllerUp(1));
    ASSERT_TRUE(v.MainControllerUp(1));
    run->run(2.0);
    EXPECT_NEAR(v.ForceSetpoint(), 0.5, 1e-12);
    EXPECT_NEAR(v.DriveControlLevel, 0.5, 1e-9);
    const double limit = v.SpeedForceLimit();
    ASSERT_GT(limit, 10.0);
    // RealizedForce is read back from the wheels, so compare the demand the force came from.
    EXPECT_NEAR(v.ForceDemand(), 0.5 * limit, 1e-6);
    const double expected_kn = limit * std::log(3.0) / std::log(5.0);
    EXPECT_NEAR(v.TractionForce / 1000.0, expected_kn, 0.02 * expected_kn);

    v.eimclf = false;
    run->run(0.5);
    EXPECT_NEAR(v.TractionForce / 1000.0, 0.5 * v.SpeedForceLimit(), 0.02 * v.SpeedForceLimit());
}

TEST_F(InductionUnitTest, ADoorOpenKeepsTheElectricBrakeActive) {
    TVehiclePhysics &v = unit();
    for (int i = 0; i < 100; ++i) {
        v.RightDoorsOpen = true;
        run->run(drive_run::dt);
        ASSERT_TRUE(v.DynamicBrakeActive) << i;
    }
    EXPECT_LE(v.DriveControlLevel, 0.0);
    v.RightDoorsOpen = false;
    run->run(drive_run::dt);
    EXPECT_FALSE(v.DynamicBrakeActive);
}

TEST_F(InductionUnitTest, WithTheMainSwitchOpenEveryDriveValueIsZero) {
    TVehiclePhysics &v = unit();
    ASSERT_TRUE(v.MainControllerUp(3));
    run->run(5.0);
    ASSERT_GT(v.TractionForce, 0.0);
    ASSERT_TRUE(v.SetMainSwitch(false, 0));
    run->run(drive_run::dt);
    EXPECT_DOUBLE_EQ(v.TractionForce, 0.0);
    EXPECT_DOUBLE_EQ(v.TotalCurrent, 0.0);
    EXPECT_DOUBLE_EQ(v.DriveControlLevel, 0.0);
    for (double value : v.InductionState)
        EXPECT_DOUBLE_EQ(value, 0.0);
}

TEST_F(InductionUnitTest, TooLowAWireVoltageOpensTheMainSwitch) {
    TVehiclePhysics &v = unit();
    run->train->supply.Voltage = 1500.0;
    v.RunningSupply.Voltage = 1500.0;
    run->run(0.1);
    EXPECT_FALSE(v.MainSwitchClosed);
}

TEST_F(InductionUnitTest, TheSpeedSelectorSetsTheSpeedAfterItsDelayAndTractionStopsThere) {
    TVehiclePhysics &v = unit();
    v.SecondControllerStep = 2; // 2 of 10: 32 km/h; the cab's selector moves with the controller
    run->run(1.0);
    EXPECT_EQ(v.ShuntStep, 0);
    run->run(1.5);
    EXPECT_EQ(v.ShuntStep, 32);
    while (v.MainControllerStep < v.MCPN)
        ASSERT_TRUE(v.MainControllerUp(1));
    run->run(60.0);
    EXPECT_NEAR(v.SpeedKmh, 32.0, 2.0);
}

TEST_F(InductionUnitTest, TheFrequencyTableIsInterpolatedOverTheStatorFrequency) {
    TVehiclePhysics &v = unit();
    ASSERT_TRUE(v.MainControllerUp(3));
    ASSERT_TRUE(run->run_until(60.0, [&] { return std::abs(v.StatorFrequency()) > 20.0; }));
    const double f = std::abs(v.StatorFrequency());
    ASSERT_LT(f, 40.0);
    // Rows 10 Hz -> 0.2 and 40 Hz -> 0.5 of the demo table.
    EXPECT_NEAR(v.FrequencyTableValue(), 0.2 + 0.3 * (f - 10.0) / 30.0, 1e-9);
}

} // namespace
