#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "foundation/config.h"
#include "foundation/log.h"
#include "physics/brakes/brake.h"
#include "physics/brakes/driver_handle.h"
#include "physics/vehicle_physics.h"
#include "tests/physics/drive_run.h"
#include "tests/physics/physics_state_test.h"

namespace {

using vk38::test::drive_run;

class InductionUnitTest : public vk38::test::PhysicsStateTest {
protected:
    void SetUp() override {
        PhysicsStateTest::SetUp();
        Global.disabled_log_types = static_cast<unsigned>(log_category::general);
    }
};

TEST_F(InductionUnitTest, Explore) {
    drive_run run("ei52", "EI52-201", 3000.0);
    TVehiclePhysics &v = run.vehicle();
    ASSERT_TRUE(v.SetBattery(true));
    EXPECT_TRUE(v.SetFrontPantograph(true, 0));
    run.run(1.0);
    EXPECT_TRUE(v.SetMainSwitch(true, 0));
    auto show = [&](const char *what) {
        std::printf("%s t=%.1f ms=%d conv=%d v=%.1f F=%.0f dcl=%.3f fs=%.3f sfl=%.1f rf=%.1f dba=%d bc=%.2f pp=%.2f bd=%.2f I=%.0f Itot=%.0f P=%.0f vadd=%.3f U=%.0f\n", what, run.time,
                    v.MainSwitchClosed, v.ConverterRunning, v.SpeedKmh, v.TractionForce, v.DriveControlLevel, v.ForceSetpoint(), v.SpeedForceLimit(), v.RealizedForce(), v.DynamicBrakeActive,
                    v.BrakeCylinderPressure, v.PipePressure, v.Brake ? v.Brake->BlendingDemand() : -1.0, v.MotorCurrent, v.TotalCurrent, v.PowerOutput, v.Vadd, v.MotorSupplyVoltage);
    };
    run.run(3.0); show("ready");
    ASSERT_TRUE(v.StepReverserForward());
    v.MainControllerUp(2);
    for (int i = 0; i < 6; ++i) { run.run(1.0); show("n2"); }
    while (v.MainControllerStep < v.MCPN) v.MainControllerUp(1);
    for (int i = 0; i < 12; ++i) { run.run(5.0); show("full"); }
    while (v.MainControllerStep > 0) v.MainControllerDown(1);
    v.TrainBrakeLevel = v.TrainHandle->PositionValue(6); std::printf("mr=%f comp=%d sw=%d\n", v.MainReservoirPressure, v.CompressorRunning, v.CompressorSwitch);
    std::printf("handle %f level %f\n", v.TrainBrakeHandle, v.TrainBrakeLevel);
    for (int i = 0; i < 40; ++i) { run.run(2.0); show("brake"); }
}

} // namespace
