/*
 * Checks the diesel railcar's engine start, gearbox, clutch, cooling water and heater. The start
 * tests build a drive_run, switch the battery on, let a short time pass and then call
 * SetMainSwitch, which here only files a start request; the engine counts as running once
 * MainSwitchClosed turns true in a later step. The gear, clutch and temperature tests at the end
 * set fields directly and call single step methods, so no other part of the simulation moves the
 * values.
 */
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

using DieselRailcarTest = vk38::test::DriveTest;

struct gear_change {
    int from;
    int to;
    double speed_kmh;
};

// The demo railcar from its definition file: battery, start, idle, every
// notch, and ten minutes at full power along level track.
TEST_F(DieselRailcarTest, StartsIdlesNotchesUpShiftsAtItsTableSpeedsAndKeepsItsWaterBelowTheMaximum) {
    drive_run run("dk41", "DK41-101");
    TVehiclePhysics &v = run.vehicle();
    v.TrainBrakeLevel = v.TrainHandle->PositionValue(3);
    ASSERT_TRUE(v.SetBattery(true));
    run.run(0.1);
    ASSERT_TRUE(v.SetMainSwitch(true, 0));
    EXPECT_TRUE(v.EngineStartRequest);
    EXPECT_FALSE(v.MainSwitchClosed);

    // The oil pump primes the engine first; the engine runs once the pressure holds.
    ASSERT_TRUE(run.run_until(20.0, [&] { return v.MainSwitchClosed; }));
    EXPECT_GE(v.OilPressure, v.OilMinPressure);
    EXPECT_FALSE(v.EngineStartRequest);
    EXPECT_GT(v.EngineRevs, 0.3 * v.nmin);

    run.run(10.0);
    EXPECT_NEAR(v.EngineRevs, v.nmin, 0.05 * v.nmin);
    EXPECT_FALSE(v.EngineStarter);
    EXPECT_EQ(v.ShuntStep, 1); // neutral shifts into first once running
    EXPECT_DOUBLE_EQ(v.SpeedKmh, 0.0);

    ASSERT_TRUE(v.StepReverserForward());
    ASSERT_TRUE(v.MainControllerUp(1));
    run.run(10.0);
    EXPECT_GT(v.SpeedKmh, 1.0);
    EXPECT_GT(v.ConverterFill, 0.99);
    while (v.MainControllerStep < v.MCPN)
        ASSERT_TRUE(v.MainControllerUp(1));

    std::vector<gear_change> changes;
    double max_water = v.WaterTemperature;
    double min_water = v.WaterTemperature;
    const double start_water = v.WaterTemperature;
    bool clutch_closed_in_top_gear = false;
    for (double t = 0.0; t < 600.0; t += drive_run::dt) {
        const int gear = v.ShuntStep;
        // A run of one dt makes exactly one step, so comparing the gear before and after it
        // catches each change. The whole loop makes about 60000 steps.
        run.run(drive_run::dt);
        if (v.ShuntStep != gear)
            changes.push_back({gear, v.ShuntStep, v.SpeedKmh});
        // An exact comparison works here because ClutchStep ends by jumping onto its target
        // instead of only creeping towards it.
        if (v.ShuntStep == 4 && v.Clutch == 1.0)
            clutch_closed_in_top_gear = true;
        max_water = std::max<double>(max_water, v.WaterTemperature);
        min_water = std::min<double>(min_water, v.WaterTemperature);
        ASSERT_TRUE(v.MainSwitchClosed) << t;
    }

    // Exactly three changes mean 1 to 2, 2 to 3 and 3 to 4, with no shift back in between. For i =
    // 0 the speed is compared with row 1 of the table, the row of the gear being left.
    ASSERT_EQ(changes.size(), 3u);
    for (std::size_t i = 0; i < changes.size(); ++i) {
        const gear_change &c = changes[i];
        EXPECT_EQ(c.from, static_cast<int>(i) + 1);
        EXPECT_EQ(c.to, c.from + 1);
        // The shift is asked for above the table speed and waits for the clutch to open.
        const double table_speed = v.MotorParamTable[c.from].TorqueGain;
        EXPECT_GT(c.speed_kmh, table_speed) << c.from;
        EXPECT_LT(c.speed_kmh, table_speed + 6.0) << c.from;
    }
    EXPECT_TRUE(clutch_closed_in_top_gear);
    EXPECT_NEAR(v.SpeedKmh, 110.0, 3.0); // the governor holds the engine at its top speed
    EXPECT_GT(v.WaterTemperature, start_water + 5.0);
    EXPECT_GE(min_water, start_water - 0.1);
    EXPECT_LT(max_water, v.WaterMaxTemperature);
    EXPECT_FALSE(v.WaterTooHot);
    EXPECT_FALSE(v.TemperatureAlarm);
}

TEST_F(DieselRailcarTest, ManualFuelStartWithoutTheFuelPumpWithdrawsTheRequestAtOnce) {
    drive_run run("dk41", "DK41-102");
    TVehiclePhysics &v = run.vehicle();
    v.FuelStart = start_mode::Manual;
    ASSERT_TRUE(v.SetBattery(true));
    run.run(0.1);
    ASSERT_TRUE(v.SetMainSwitch(true, 0));
    // SetMainSwitch itself still succeeds; the missing fuel pump shows one step later, when the
    // request is gone.
    run.run(drive_run::dt);
    EXPECT_FALSE(v.EngineStartRequest);
    EXPECT_FALSE(v.EngineStarting);
    run.run(10.0);
    EXPECT_FALSE(v.MainSwitchClosed);

    // With its switch on the pump runs and the engine starts.
    v.FuelPumpSwitch = true;
    ASSERT_TRUE(v.SetMainSwitch(true, 0));
    EXPECT_TRUE(run.run_until(20.0, [&] { return v.MainSwitchClosed; }));
}

TEST_F(DieselRailcarTest, AFrozenEngineRaisesItsAlarmAndRefusesToStartUntilTheHeaterWarmsIt) {
    // Must be set before drive_run is built, because its constructor passes this value to
    // SetAllTemperatures.
    Global.air_temperature_c = -20.0f;
    drive_run run("dk41", "DK41-103");
    TVehiclePhysics &v = run.vehicle();
    ASSERT_TRUE(v.SetBattery(true));
    run.run(0.1);
    EXPECT_TRUE(v.WaterTooCold);
    EXPECT_TRUE(v.OilTooCold);
    EXPECT_TRUE(v.TemperatureAlarm);
    ASSERT_TRUE(v.SetMainSwitch(true, 0));
    run.run(0.1);
    EXPECT_FALSE(v.EngineStartRequest);

    // The pump goes on together with the heater, since a heater that runs without the pump is
    // damaged for good, as the next test shows.
    v.WaterPumpSwitch = true;
    v.WaterHeaterSwitch = true;
    EXPECT_TRUE(run.run_until(1200.0, [&] { return !v.TemperatureAlarm; }));
    EXPECT_TRUE(v.WaterHeaterRunning);
    EXPECT_FALSE(v.WaterHeaterDamaged);
    ASSERT_TRUE(v.SetMainSwitch(true, 0));
    EXPECT_TRUE(run.run_until(30.0, [&] { return v.MainSwitchClosed; }));
}

TEST_F(DieselRailcarTest, AHeaterRunWithoutTheWaterPumpIsDamagedForGood) {
    drive_run run("dk41", "DK41-104");
    TVehiclePhysics &v = run.vehicle();
    v.SetAllTemperatures(20.0);
    ASSERT_TRUE(v.SetBattery(true));
    v.WaterPumpSwitch = true;
    v.WaterHeaterSwitch = true;
    run.run(1.0);
    ASSERT_TRUE(v.WaterHeaterRunning);
    v.WaterPumpOffSwitch = true;
    run.run(1.0);
    EXPECT_TRUE(v.WaterHeaterDamaged);
    EXPECT_FALSE(v.WaterHeaterRunning);
    // The pump comes back and the heater's switch is still on, so it is the lasting damage that
    // keeps the heater off.
    v.WaterPumpOffSwitch = false;
    run.run(5.0);
    EXPECT_TRUE(v.WaterPumpRunning);
    EXPECT_FALSE(v.WaterHeaterRunning);
}

TEST_F(DieselRailcarTest, AnEngineAtRestWithoutItsStarterStopsAndStaysStopped) {
    drive_run run("dk41", "DK41-105");
    TVehiclePhysics &v = run.vehicle();
    ASSERT_TRUE(v.SetBattery(true));
    run.run(0.1);
    ASSERT_TRUE(v.SetMainSwitch(true, 0));
    // Waiting for the starter to let go matters: an engaged starter could turn the engine again
    // after the revs are forced to zero.
    ASSERT_TRUE(run.run_until(20.0, [&] { return v.MainSwitchClosed && !v.EngineStarter; }));
    v.EngineRevs = 0.0;
    run.run(drive_run::dt);
    EXPECT_FALSE(v.MainSwitchClosed);
    EXPECT_DOUBLE_EQ(v.EngineRevs, 0.0);
    run.run(5.0);
    EXPECT_DOUBLE_EQ(v.EngineRevs, 0.0);
    EXPECT_FALSE(v.MainSwitchClosed);
}

TEST_F(DieselRailcarTest, AnOpenClutchLetsAPendingUpShiftThroughAtOnceAndTheNotchSetsTheTarget) {
    drive_run run("dk41", "DK41-106");
    TVehiclePhysics &v = run.vehicle();
    // No simulation step is run: the fields describe a shift from second to third that waits for
    // the clutch, and 0.05 counts as open. One AutoGearStep call then moves the gear and clears
    // GearShift.
    v.MainSwitchClosed = true;
    v.ShuntStep = 2;
    v.GearShift = 1;
    v.Clutch = 0.05;
    v.MainControllerStep = 1; // clutch mode 3: half engaged below minVelfullengage
    v.SpeedKmh = 3.0;
    EXPECT_TRUE(v.AutoGearStep());
    EXPECT_EQ(v.ShuntStep, 3);
    EXPECT_EQ(v.GearShift, 0);
    EXPECT_DOUBLE_EQ(v.ClutchTarget, 0.5);

    // Above the table's down-shift speed nothing more happens.
    v.SpeedKmh = 50.0;
    EXPECT_FALSE(v.AutoGearStep());
    EXPECT_DOUBLE_EQ(v.ClutchTarget, 1.0);
}

TEST_F(DieselRailcarTest, TheClutchApproachesItsTargetAndJumpsTheLastStretch) {
    TVehiclePhysics v(0.0, "dk41", "DK41-107", 1);
    v.EngineType = engine_kind::DieselEngine;
    // Targets above 1 and NaN are refused. A false result can also mean that the target was
    // already set, as the repeated call shows.
    EXPECT_FALSE(v.SetClutchTarget(1.5));
    EXPECT_FALSE(v.SetClutchTarget(std::nan("")));
    ASSERT_TRUE(v.SetClutchTarget(1.0));
    EXPECT_FALSE(v.SetClutchTarget(1.0));
    int steps = 0;
    bool jumped = false;
    // ClutchStep returns true on the step that jumps to the target and false before and after it.
    // The limit of 10000 steps, or 100 s, keeps a clutch that never arrives from hanging the test.
    while (!jumped && steps < 10000) {
        jumped = v.ClutchStep(0.01);
        ++steps;
    }
    EXPECT_TRUE(jumped);
    EXPECT_DOUBLE_EQ(v.Clutch, 1.0);
    // 1 - exp(-EUS t) reaches 0.89 after about 4.4 s.
    EXPECT_NEAR(steps * 0.01, std::log(1.0 / 0.11) / v.EUS, 0.1);
    EXPECT_FALSE(v.ClutchStep(0.01));
}

TEST_F(DieselRailcarTest, SetAllTemperaturesHoldsUntilTheNextThermalStep) {
    TVehiclePhysics v(0.0, "dk41", "DK41-108", 1);
    v.SetAllTemperatures(-5.0);
    for (const float t : {v.AirTemperature, v.EngineTemperature, v.OilTemperature, v.WaterMeanTemperature,
                          v.WaterTemperature, v.AuxWaterMeanTemperature, v.AuxWaterTemperature,
                          v.WaterGaugeTemperature, v.AuxWaterGaugeTemperature})
        EXPECT_FLOAT_EQ(t, -5.0f);
    // The thermal step takes the air temperature from Global again, so the value set by hand is
    // gone after this call.
    v.EngineHeatStep(0.01);
    EXPECT_FLOAT_EQ(v.AirTemperature, Global.air_temperature_c);
}

} // namespace
