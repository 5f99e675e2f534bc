#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "foundation/config.h"
#include "foundation/log.h"
#include "physics/brakes/driver_handle.h"
#include "physics/vehicle_physics.h"
#include "tests/physics/drive_run.h"
#include "tests/physics/physics_state_test.h"

namespace {

using vk38::test::drive_run;

class DieselElectricTest : public vk38::test::PhysicsStateTest {
protected:
    void SetUp() override {
        PhysicsStateTest::SetUp();
        Global.disabled_log_types = static_cast<unsigned>(log_category::general);
    }
};

TEST_F(DieselElectricTest, Explore) {
    drive_run run("ml47", "ML47-301");
    TVehiclePhysics &v = run.vehicle();
    ASSERT_TRUE(v.SetBattery(true));
    run.run(0.1);
    ASSERT_TRUE(v.SetMainSwitch(true, 0));
    auto show = [&](const char *what) {
        std::printf("%s t=%.1f ms=%d req=%d fuel=%d p=%.2f revs=%.2f conv=%d v=%.1f F=%.0f I=%.0f U=%.0f P=%.0f shunt=%d tc=%d ol=%d Tw=%.1f Ta=%.1f bat=%.1f\n", what, run.time,
                    v.MainSwitchClosed, v.EngineStartRequest, v.FuelPumpRunning, v.OilPressure, v.EngineRevs, v.ConverterRunning,
                    v.SpeedKmh, v.TractionForce, v.MotorCurrent, v.MotorSupplyVoltage, v.PowerOutput, v.SecondControllerStep, v.TractionCircuitClosed, v.OverloadTripped, v.WaterTemperature, v.AuxWaterTemperature, v.LMaxVoltage);
    };
    for (int i = 0; i < 5; ++i) { run.run(3.0); show("start"); }
    ASSERT_TRUE(v.StepReverserForward());
    v.TrainBrakeLevel = v.TrainHandle->PositionValue(3);
    ASSERT_TRUE(v.MainControllerUp(1));
    for (int i = 0; i < 5; ++i) { run.run(2.0); show("n1"); }
    while (v.MainControllerStep < v.MCPN) v.MainControllerUp(1);
    for (int i = 0; i < 40; ++i) { run.run(5.0); show("full"); }
}

} // namespace
