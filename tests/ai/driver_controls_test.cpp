/*
 * Drives the automatic driver's brake and traction steps on demo vehicles and reads the outcome
 * from each vehicle's Physics. A test first scans the consist with PrepareConsist, or builds the
 * driver by hand for the road vehicle, then sets the demand, delay or grip fields that the step
 * methods consult. Each step method returns whether it acted, so the checks pair that result with
 * the lever, handle or controller position. Where the engine must really run, PrepareEngine is
 * repeated under simulated time before any traction is asked for.
 */
#include "tests/ai/demo_consist_support.h"

#include "physics/brakes/driver_handle.h"

#include <gtest/gtest.h>

namespace {

using vk38::test::DemoConsistTest;

constexpr int train_bits = coupling::mechanical | coupling::brake_pipe;

class DriverControlsTest : public DemoConsistTest {};

// A single locomotive with a pneumatic brake brakes with its local brake, by
// more steps the harder it is to brake, and releases it the same way.
TEST_F(DriverControlsTest, ASingleLocomotiveBrakesWithItsLocalBrake) {
    TDynamicObject &loco = demo("ve30", "ve30-601");
    TAutoDriver &driver = driver_for(loco);
    driver.PrepareConsist();
    driver.AccelerationTarget = -0.6;
    const double handle = loco.Physics->TrainBrakeHandle;
    ASSERT_TRUE(driver.ApplyBrakeStep());
    // With a demand of -0.6 one step takes the lever from 0.0 to 0.2; the release step takes the
    // same 0.2 back, and a further release returns false because nothing is left to release.
    EXPECT_NEAR(loco.Physics->LocalBrakeLevel, 0.2, 1e-9);
    // The handle must stay where PrepareConsist left it, which shows that the local brake did the
    // work.
    EXPECT_DOUBLE_EQ(loco.Physics->TrainBrakeHandle, handle);
    ASSERT_TRUE(driver.ReleaseBrakeStep());
    EXPECT_NEAR(loco.Physics->LocalBrakeLevel, 0.0, 1e-9);
    EXPECT_FALSE(driver.ReleaseBrakeStep());
}

// A hauled train uses the train brake; from one short of the handle's last
// position it goes on only for a hard braking demand.
TEST_F(DriverControlsTest, AHauledTrainEntersTheLastHandlePositionOnlyForHardBraking) {
    TDynamicObject &loco = demo("ve30", "ve30-602");
    TDynamicObject &wagon = demo("gk27", "gk27-602", 0);
    couple_in_line({&loco, &wagon}, train_bits);
    TAutoDriver &driver = driver_for(loco);
    driver.PrepareConsist();
    TVehiclePhysics &p = *loco.Physics;

    driver.BrakeDecelAtSpeed = 0.1;
    driver.BrakeStepDecelAtSpeed = 0.05;
    p.SetTrainBrakePosition(0.0);
    driver.AccelerationTarget = -0.8;
    EXPECT_TRUE(driver.ApplyBrakeStep());
    EXPECT_GT(p.TrainBrakeHandle, 0.0);
    EXPECT_DOUBLE_EQ(p.LocalBrakeLevel, 0.0);

    // One short of the last position, a demand of -1.2 is refused and -1.6 is accepted, so the
    // limit for the last position lies between the two.
    p.SetTrainBrakePosition(p.BCPN - 1);
    const double before = p.TrainBrakeHandle;
    driver.AccelerationTarget = -1.2;
    EXPECT_FALSE(driver.ApplyBrakeStep());
    EXPECT_DOUBLE_EQ(p.TrainBrakeHandle, before);
    driver.AccelerationTarget = -1.6;
    driver.ApplyBrakeStep();
    EXPECT_GT(p.TrainBrakeHandle, before);
}

// Traction never rises while the doors' wait runs or the wheels slip.
TEST_F(DriverControlsTest, TractionWaitsForTheDelayAndForGrip) {
    TDynamicObject &loco = demo("ml47", "ml47-603");
    TAutoDriver &driver = driver_for(loco);
    driver.PrepareConsist();
    TVehiclePhysics &p = *loco.Physics;
    // This test skips PrepareEngine, so the battery, the reverser and the released brakes are set
    // by hand; otherwise a refusal could come from them.
    p.SetBattery(true);
    p.StepReverserForward();
    driver.BrakesReleased = true;

    driver.ActionDelay = -1.0;
    EXPECT_FALSE(driver.IncreaseTraction());
    EXPECT_EQ(p.MainControllerStep, 0);

    // The delay is lifted before the slip is set, so each refusal has a single cause.
    driver.ActionDelay = 0.0;
    p.WheelSlip = true;
    EXPECT_FALSE(driver.IncreaseTraction());
    EXPECT_EQ(p.MainControllerStep, 0);

    p.WheelSlip = false;
    EXPECT_TRUE(driver.IncreaseTraction());
    EXPECT_EQ(p.MainControllerStep, 1);
    EXPECT_TRUE(driver.IncreaseTraction());
    EXPECT_EQ(p.MainControllerStep, 2);
    // One call with true takes the controller from 2 straight to 0.
    EXPECT_TRUE(driver.ReduceTraction(true));
    EXPECT_EQ(p.MainControllerStep, 0);
}

// Each demo vehicle's traction rises from standstill with its own controls and
// comes back to zero.
TEST_F(DriverControlsTest, EachDriveTakesTractionUpAndBackToZero) {
    struct drive {
        const char *type;
        double wire;
    };
    for (const drive &d : {drive{"ve30", 3000.0}, drive{"ei52", 3000.0}, drive{"ml47", 0.0}}) {
        // Each pass starts from an empty vehicle list, and the references v and driver last for
        // that pass alone.
        vehicles.clear();
        wire_voltage = d.wire;
        TDynamicObject &v = demo(d.type, std::string(d.type) + "-604");
        TAutoDriver &driver = driver_for(v);
        driver.PrepareConsist();
        ASSERT_TRUE(run_until(900.0, [&] { return driver.PrepareEngine(); }))
            << d.type << ": main switch " << v.Physics->MainSwitchClosed << ", main reservoir "
            << v.Physics->MainReservoirPressure << " bar";
        driver.BrakesReleased = true;
        // A negative mode leaves traction allowed; 0 or more would hold an electric drive at step
        // 0.
        driver.OverheadMode = -1.0;
        driver.SpeedTarget = 40.0;
        driver.SmoothedVoltage = d.wire;
        bool rose = false;
        // Up to 20 tries with 0.5 of simulated time after each give a drive 10.0 in all to leave
        // step 0.
        for (int i = 0; i < 20 && !rose; ++i) {
            driver.IncreaseTraction();
            run(0.5);
            rose = v.Physics->MainControllerStep > 0;
        }
        EXPECT_TRUE(rose) << d.type;
        // The bound of 50 turns a controller that sticks above zero into a failed check instead of
        // an endless loop.
        for (int i = 0; i < 50 && v.Physics->MainControllerStep > 0; ++i) {
            driver.ReduceTraction(true);
        }
        EXPECT_EQ(v.Physics->MainControllerStep, 0) << d.type;
    }
}

TEST_F(DriverControlsTest, TheNextStepSpeedIsFiniteForASeriesMotorLocomotive) {
    wire_voltage = 3000.0;
    TDynamicObject &loco = demo("ve30", "ve30-605");
    TAutoDriver &driver = driver_for(loco);
    driver.PrepareConsist();
    run(1.0);
    for (const bool main_step : {true, false}) {
        const double speed = driver.NextStepSpeed(main_step);
        // Infinity would pass the check against 0.0, so finiteness is tested separately for both
        // kinds of step.
        EXPECT_TRUE(std::isfinite(speed));
        EXPECT_GE(speed, 0.0);
    }
}

// An "Overhead" command with a mode of 0 or more keeps an electric locomotive's
// traction off.
TEST_F(DriverControlsTest, AnOverheadCommandKeepsTheSeriesMotorsOff) {
    wire_voltage = 3000.0;
    TDynamicObject &loco = demo("ve30", "ve30-606");
    TAutoDriver &driver = driver_for(loco);
    driver.PrepareConsist();
    ASSERT_TRUE(run_until(900.0, [&] { return driver.PrepareEngine(); }));
    driver.BrakesReleased = true;
    driver.SmoothedVoltage = wire_voltage;
    ASSERT_TRUE(driver.HandleCommand("Overhead", 0.0, 0.0, nullptr, 0));
    EXPECT_FALSE(driver.IncreaseTraction());
    EXPECT_EQ(loco.Physics->MainControllerStep, 0);
    // The second number is the mode: -1.0 lifts the ban that 0.0 imposed, and the same call to
    // IncreaseTraction now reaches step 1.
    ASSERT_TRUE(driver.HandleCommand("Overhead", 3000.0, -1.0, nullptr, 0));
    EXPECT_TRUE(driver.IncreaseTraction());
    EXPECT_EQ(loco.Physics->MainControllerStep, 1);
}

// A road vehicle's controller needs an active cab: the driver activates it first.
TEST_F(DriverControlsTest, ARoadVehicleGetsItsCabActivatedBeforeTheController) {
    TDynamicObject &car = vehicle("vk38-road-1", 2);
    car.Physics->EngineType = engine_kind::WheelsDriven;
    car.Physics->MCPN = 6;
    car.Physics->OccupiedCab = 1;
    car.Physics->ActivatedCab = 0;
    TAutoDriver driver(true, &car, nullptr, true);
    // The call reports false, yet the cab has gone from 0 to 1: activation happens even when the
    // controller does not move.
    EXPECT_FALSE(driver.ReduceTraction(true));
    EXPECT_EQ(car.Physics->ActivatedCab, 1);
    // Deactivating the cab again makes IncreaseTraction prove that it activates the cab by itself.
    car.Physics->ActivatedCab = 0;
    EXPECT_TRUE(driver.IncreaseTraction());
    EXPECT_EQ(car.Physics->ActivatedCab, 1);
}

} // namespace
