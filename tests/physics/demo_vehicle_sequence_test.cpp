/*
 * Takes demo vehicles through a whole trip and checks their state after each phase. The
 * parameterised test acts as the driver through the vehicle's own controls, while drive_run
 * advances time in 0.01 s steps and keeps the clock. Each phase builds on the one before, so a
 * failed ASSERT ends the trip, while a failed EXPECT lets it go on and report more. The wagon test
 * has no driver and steps a motion_train directly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "foundation/config.h"
#include "foundation/log.h"
#include "physics/brakes/driver_handle.h"
#include "physics/vehicle_physics.h"
#include "tests/physics/drive_run.h"
#include "tests/physics/physics_state_test.h"

namespace {

using vk38::test::drive_run;

struct demo_case {
    const char *type;
    // Zero stands for a vehicle that runs without a wire; the test then leaves the pantograph
    // alone.
    double wire_voltage;
    double target_kmh;
};

class DemoVehicleSequenceTest : public vk38::test::DriveTest, public ::testing::WithParamInterface<demo_case> {};

// Each powered demo vehicle, from its definition file alone: prepare (battery,
// pantograph, brake handle at running), start (main switch or engine), accelerate
// to the target speed, brake at full service, stop, shut down.
TEST_P(DemoVehicleSequenceTest, PrepareStartAccelerateBrakeStop) {
    const demo_case &c = GetParam();
    drive_run run(c.type, std::string(c.type) + "-101", c.wire_voltage);
    TVehiclePhysics &v = run.vehicle();
    const bool diesel = v.EngineType == engine_kind::DieselEngine || v.EngineType == engine_kind::DieselElectric;

    v.TrainBrakeLevel = v.TrainHandle->PositionValue(3);
    ASSERT_TRUE(v.SetBattery(true));
    if (c.wire_voltage > 0.0)
        ASSERT_TRUE(v.SetFrontPantograph(true, 0));
    run.run(1.0);

    ASSERT_TRUE(v.SetMainSwitch(true, 0));
    ASSERT_TRUE(run.run_until(30.0, [&] { return v.MainSwitchClosed; }));
    run.run(5.0);
    if (diesel)
        EXPECT_GT(v.EngineRevs, 0.0);
    EXPECT_LT(v.BrakeCylinderPressure, 0.1);

    ASSERT_TRUE(v.StepReverserForward());
    v.SetAutoRelay(true);
    // The driver notches up one position whenever the series relay has caught up.
    const bool series = v.EngineType == engine_kind::ElectricSeriesMotor;
    // The condition also drives: run_until calls it before each 0.01 s step, so the controller
    // moves up at most one notch per step. With a series motor at notch 3 and ResistorStep 2 it
    // waits; at ResistorStep 3 it goes on to notch 4.
    const bool reached = run.run_until(400.0, [&] {
        if (v.MainControllerStep < v.MCPN && (!series || v.ResistorStep >= v.MainControllerStep))
            v.MainControllerUp(1);
        return v.SpeedKmh >= c.target_kmh;
    });
    ASSERT_TRUE(reached) << v.SpeedKmh << " km/h after " << run.time << " s";
    EXPECT_TRUE(v.MainSwitchClosed);
    EXPECT_FALSE(v.OverloadTripped);

    while (v.MainControllerStep > 0)
        ASSERT_TRUE(v.MainControllerDown(1));
    v.TrainBrakeLevel = v.TrainHandle->PositionValue(6);
    const double braking_from = v.Odometer;
    ASSERT_TRUE(run.run_until(200.0, [&] { return v.SpeedKmh < 0.01; }));
    // Odometer counts kilometres, hence the factor 1000. From 80 km/h, or 22.2 m/s, stopping
    // within 1500 m takes a mean deceleration of at least about 0.16 m/s².
    const double distance_m = (v.Odometer - braking_from) * 1000.0;
    EXPECT_GT(distance_m, 20.0);
    EXPECT_LT(distance_m, 1500.0);
    run.run(5.0);
    EXPECT_LT(v.SpeedKmh, 0.01);
    EXPECT_GT(v.BrakeCylinderPressure, 1.0);

    ASSERT_TRUE(v.StepReverserBackward());
    ASSERT_TRUE(v.SetMainSwitch(false, 0));
    run.run(30.0);
    EXPECT_FALSE(v.MainSwitchClosed);
    if (diesel)
        EXPECT_LT(v.EngineRevs, 0.01);
    EXPECT_DOUBLE_EQ(v.TractionForce, 0.0);
}

INSTANTIATE_TEST_SUITE_P(EachPoweredDemoVehicle, DemoVehicleSequenceTest,
                         ::testing::Values(demo_case{"ve30", 3000.0, 40.0}, demo_case{"ei52", 3000.0, 80.0},
                                           demo_case{"dk41", 0.0, 60.0}, demo_case{"ml47", 0.0, 60.0}),
                         [](const ::testing::TestParamInfo<demo_case> &info) { return std::string(info.param.type); });

// The wagon has no drive: it starts rolling at 40 km/h and the alarm chain,
// venting its brake pipe, stops it.
TEST_F(DemoVehicleSequenceTest, TheWagonRollsAndItsAlarmChainStopsIt) {
    // TEST_F gives this test no parameter, so GetParam must not be called here.
    auto wagon = vk38::test::demo_vehicle("gk27", "GK27-301", 0, true);
    // Velocity is in m/s: 40 km/h is about 11.1.
    wagon->Velocity = 40.0 / 3.6;
    std::vector<std::unique_ptr<TVehiclePhysics>> cars;
    cars.push_back(std::move(wagon));
    vk38::test::motion_train train(std::move(cars), 0.0, 0);
    TVehiclePhysics &v = train[0];
    for (int i = 0; i < 100; ++i)
        train.step(drive_run::dt);
    EXPECT_GT(v.SpeedKmh, 39.0);
    EXPECT_LT(v.BrakeCylinderPressure, 0.1);
    ASSERT_TRUE(v.SetAlarmChain(true));
    // At most 20000 steps, or 200 s; a wagon that never stops ends the loop too and then fails the
    // speed check.
    for (int i = 0; i < 20000 && v.SpeedKmh > 0.01; ++i)
        train.step(drive_run::dt);
    EXPECT_LT(v.SpeedKmh, 0.01);
    EXPECT_GT(v.BrakeCylinderPressure, 1.0);
}

} // namespace
