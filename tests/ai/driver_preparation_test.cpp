#include "tests/ai/demo_consist_support.h"

#include <gtest/gtest.h>

namespace {

using vk38::test::DemoConsistTest;

class DriverPreparationTest : public DemoConsistTest {};

// A cold electric locomotive under the wire: the driver switches the battery
// on, raises the pantographs, closes the main switch, starts the compressor and
// sets the reverser, then shuts everything down again at standstill.
TEST_F(DriverPreparationTest, PreparesAColdElectricLocomotiveAndReleasesIt) {
    wire_voltage = 3000.0;
    TDynamicObject &loco = demo("ve30", "ve30-101");
    TAutoDriver &driver = driver_for(loco);
    TVehiclePhysics &p = *loco.Physics;
    driver.PrepareConsist();
    ASSERT_FALSE(p.BatteryOn);
    ASSERT_FALSE(p.MainSwitchClosed);

    EXPECT_FALSE(driver.PrepareEngine());
    EXPECT_TRUE(p.BatteryOn);
    EXPECT_TRUE(p.FrontPantographRaised);
    EXPECT_TRUE(p.RearPantographRaised);
    EXPECT_NE(driver.DriveFlags & drive_flags::engine_prepared, 0u);
    EXPECT_DOUBLE_EQ(driver.ControlInterval, 2.0);

    ASSERT_TRUE(run_until(900.0, [&] { return driver.PrepareEngine(); }))
        << "main reservoir " << p.MainReservoirPressure << " bar, main switch " << p.MainSwitchClosed;
    EXPECT_TRUE(driver.EngineReady);
    EXPECT_TRUE(p.MainSwitchClosed);
    EXPECT_TRUE(p.CompressorSwitch);
    EXPECT_TRUE(p.ConverterSwitch);
    EXPECT_GT(p.MainReservoirPressure, 4.5);
    EXPECT_EQ(p.ReverserPosition, 1);
    EXPECT_EQ(driver.TravelDirection, 1);
    EXPECT_EQ(driver.StopReason, 0);
    EXPECT_EQ(driver.ReleasedMark, 0);
    EXPECT_DOUBLE_EQ(driver.PrepareReverser(1), -1.0);

    ASSERT_TRUE(run_until(60.0, [&] { return driver.ReleaseEngine(); }));
    EXPECT_FALSE(driver.EngineReady);
    EXPECT_FALSE(p.MainSwitchClosed);
    EXPECT_FALSE(p.FrontPantographRaised);
    EXPECT_FALSE(p.RearPantographRaised);
    EXPECT_FALSE(p.CompressorSwitch);
    EXPECT_FALSE(p.BatteryOn);
    EXPECT_EQ(p.ReverserPosition, 0);
    EXPECT_DOUBLE_EQ(p.LocalBrakeLevel, 1.0);
    EXPECT_EQ(driver.StopReason, 1);
    EXPECT_EQ(driver.ReleasedMark, 4);
    EXPECT_EQ(driver.DriveFlags & drive_flags::engine_prepared, 0u);
    EXPECT_EQ(driver.Orders[driver.OrderCursor], order_code::wait_for_orders);
}

// Without voltage on the wire the main switch stays open and the driver keeps
// preparing.
TEST_F(DriverPreparationTest, AnElectricLocomotiveWithoutWireVoltageStaysUnprepared) {
    TDynamicObject &loco = demo("ve30", "ve30-102");
    TAutoDriver &driver = driver_for(loco);
    driver.PrepareConsist();
    EXPECT_FALSE(run_until(60.0, [&] { return driver.PrepareEngine(); }));
    EXPECT_FALSE(loco.Physics->MainSwitchClosed);
    EXPECT_TRUE(loco.Physics->FrontPantographRaised);
    EXPECT_FALSE(driver.EngineReady);
}

// A diesel railcar whose cooling water is below its minimum is not ready: the
// heater runs and the fuel pump stays off until the water is warm.
TEST_F(DriverPreparationTest, ADieselWithColdWaterWaitsForItsHeater) {
    TDynamicObject &railcar = demo("dk41", "dk41-201");
    TAutoDriver &driver = driver_for(railcar);
    TVehiclePhysics &p = *railcar.Physics;
    p.SetAllTemperatures(0.0);
    driver.PrepareConsist();
    EXPECT_FALSE(driver.CoolingControl());
    EXPECT_FALSE(driver.PrepareEngine());
    EXPECT_TRUE(p.WaterHeaterSwitch);
    EXPECT_TRUE(p.WaterHeaterBreaker);
    EXPECT_TRUE(p.BatteryOn);
    EXPECT_FALSE(driver.EngineReady);

    // Within five degrees over the minimum a running heater keeps heating.
    p.SetAllTemperatures(p.WaterMinTemperature + 2.0);
    p.WaterHeaterRunning = true;
    EXPECT_FALSE(driver.CoolingControl());
    p.SetAllTemperatures(60.0);
    EXPECT_TRUE(driver.CoolingControl());
    EXPECT_FALSE(p.WaterHeaterSwitch);
    EXPECT_FALSE(p.WaterHeaterBreaker);
}

// A diesel railcar is started by the driver like any locomotive.
TEST_F(DriverPreparationTest, PreparesAWarmDieselRailcar) {
    TDynamicObject &railcar = demo("dk41", "dk41-204");
    TAutoDriver &driver = driver_for(railcar);
    driver.PrepareConsist();
    ASSERT_TRUE(run_until(900.0, [&] { return driver.PrepareEngine(); }));
    EXPECT_TRUE(railcar.Physics->MainSwitchClosed);
    EXPECT_GT(railcar.Physics->EngineRevs, 0.0);
    EXPECT_EQ(railcar.Physics->ReverserPosition, 1);
}

// Released while moving, the driver brakes and reports not done; the order
// table is untouched until the consist stands.
TEST_F(DriverPreparationTest, ReleasingWhileMovingBrakesFirst) {
    TDynamicObject &loco = demo("ve30", "ve30-103");
    TAutoDriver &driver = driver_for(loco);
    driver.PrepareConsist();
    driver.OrderNext(order_code::release_engine);
    loco.Physics->Velocity = 10.0;
    loco.Physics->SpeedKmh = 36.0;
    const double local_before = loco.Physics->LocalBrakeLevel;
    EXPECT_FALSE(driver.ReleaseEngine());
    EXPECT_DOUBLE_EQ(driver.SpeedTarget, 0.0);
    EXPECT_LE(driver.AccelerationTarget, -1.25);
    EXPECT_DOUBLE_EQ(driver.ControlInterval, 0.1);
    EXPECT_GT(loco.Physics->LocalBrakeLevel, local_before);
    EXPECT_EQ(driver.Orders[driver.OrderCursor], order_code::release_engine);
    EXPECT_EQ(driver.ReleasedMark, 0);
}

// Doors the passengers open are never opened by the driver; doors that close
// by themselves are never closed by it.
TEST_F(DriverPreparationTest, DoorsFollowTheirControlKinds) {
    TDynamicObject &loco = demo("ve30", "ve30-104");
    TDynamicObject &railcar = demo("dk41", "dk41-202");
    TDynamicObject &unit = demo("ei52", "ei52-301");
    couple_in_line({&loco, &railcar, &unit}, coupling::mechanical | coupling::brake_pipe);
    TAutoDriver &driver = driver_for(loco);
    driver.PrepareConsist();
    ASSERT_EQ(driver.VehicleCount, 3);

    driver.OperateDoors(true, 3);
    EXPECT_TRUE(loco.Physics->LeftDoorsOpen);
    EXPECT_TRUE(loco.Physics->RightDoorsOpen);
    EXPECT_FALSE(railcar.Physics->LeftDoorsOpen);
    EXPECT_TRUE(railcar.Physics->BatteryOn);
    EXPECT_FALSE(unit.Physics->LeftDoorsOpen);
    EXPECT_TRUE(driver.AnyDoorOpen());
    // The passengers open the unit's doors; they close by themselves.
    unit.Physics->SetLeftDoors(true, 0);
    ASSERT_TRUE(unit.Physics->LeftDoorsOpen);

    driver.DriveFlags |= drive_flags::doors_to_close;
    driver.ActionDelay = 0.0;
    loco.Physics->DoorClosureWarning = false;
    driver.OperateDoors(false, 0);
    EXPECT_FALSE(loco.Physics->LeftDoorsOpen);
    EXPECT_FALSE(loco.Physics->RightDoorsOpen);
    EXPECT_TRUE(unit.Physics->LeftDoorsOpen);
    EXPECT_EQ(driver.DriveFlags & drive_flags::doors_to_close, 0u);
    EXPECT_LE(driver.ActionDelay, -2.0);
    EXPECT_GE(driver.ActionDelay, -3.5);
}

// A departure signal fitted: the first wish to close sounds it and waits.
TEST_F(DriverPreparationTest, TheDepartureSignalSoundsBeforeTheDoorsClose) {
    TDynamicObject &unit = demo("dk41", "dk41-203");
    TAutoDriver &driver = driver_for(unit);
    driver.PrepareConsist();
    unit.Physics->SetBattery(true);
    unit.Physics->CloseCtrl = 1;
    unit.Physics->SetLeftDoors(true, 0);
    driver.DriveFlags |= drive_flags::doors_to_close;
    driver.OperateDoors(false, 0);
    EXPECT_TRUE(unit.Physics->DepartureSignal);
    EXPECT_TRUE(unit.Physics->LeftDoorsOpen);
    EXPECT_LE(driver.ActionDelay, -1.5);
    EXPECT_GE(driver.ActionDelay, -2.5);
    driver.ActionDelay = 0.0;
    driver.OperateDoors(false, 0);
    EXPECT_FALSE(unit.Physics->LeftDoorsOpen);
    EXPECT_FALSE(driver.AnyDoorOpen());
}

} // namespace
