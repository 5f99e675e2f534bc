/*
 * Runs a locomotive and its wagons through 10 ms steps and checks how the traction circuit reacts
 * to the driver's controls. The fixture loads the vehicles, raises the pantograph and closes the
 * main switch, so a test begins ready to take the first notch. From there a test changes a control
 * or the wire voltage, steps the whole train and reads the locomotive's fields back. Order matters
 * throughout: relay, circuit and switch act only after a delay, so simulated time must pass
 * between a command and its check.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <iostream>
#include <memory>
#include <vector>

#include "foundation/config.h"
#include "foundation/log.h"
#include "physics/vehicle_physics.h"
#include "tests/physics/motion_train.h"
#include "tests/physics/physics_state_test.h"

namespace {

constexpr double dt = 0.01;

// The demo series-motor locomotive under a 3 kV wire with five demo wagons,
// pantograph up, cab active, reverser forward and the main switch closed.
class SeriesDriveTest : public vk38::test::PhysicsStateTest {
protected:
    void SetUp() override {
        PhysicsStateTest::SetUp();
        // Must follow the base SetUp, which puts the global settings back to their defaults and
        // would undo this.
        Global.disabled_log_types = static_cast<unsigned>(log_category::general);
        std::vector<std::unique_ptr<TVehiclePhysics>> cars;
        // The locomotive goes in first, because loco() takes index 0 and the train lays out
        // vehicle 0 as the leader.
        cars.push_back(vk38::test::demo_vehicle("ve30", "VE30-424", 0, true));
        for (int i = 0; i < 5; ++i)
            cars.push_back(vk38::test::demo_vehicle("gk27", "GK27-20" + std::to_string(i), 0, true));
        train = std::make_unique<vk38::test::motion_train>(std::move(cars), 0.0,
                                                           coupling::mechanical | coupling::brake_pipe);
        train->supply.Voltage = 3000.0;
        TVehiclePhysics &v = loco();
        // StepMotion receives the train's supply in each step; the locomotive's own copy is filled
        // here as well, so it holds a voltage before the first step.
        v.RunningSupply.Voltage = 3000.0;
        // The vehicle was built for cab 0, so the occupied cab has to be named before ActivateCab.
        // A fatal failure in SetUp keeps the test body from running.
        v.OccupiedCab = 1;
        ASSERT_TRUE(v.ActivateCab());
        EXPECT_TRUE(v.SetFrontPantograph(true, 0));
        run(1.0); // the main switch closes only after its delay
        ASSERT_TRUE(v.SetMainSwitch(true, 0));
        ASSERT_TRUE(v.StepReverserForward());
        ASSERT_EQ(v.DriveDirection, 1);
    }

    TVehiclePhysics &loco() { return (*train)[0]; }

    void run(double seconds) {
        // Rounding protects against a quotient just under a whole number losing a step: 0.05 s
        // gives 5 steps, 1 s gives 100.
        for (int i = 0, n = static_cast<int>(std::lround(seconds / dt)); i < n; ++i)
            train->step(dt);
    }

    // The circuit closes only at the first position, after its delay.
    void close_circuit() {
        ASSERT_TRUE(loco().MainControllerUp(1));
        // Allows 2 s for the delay and stops at the step that closes the circuit, while the relay
        // is still at its first position.
        for (int i = 0; i < 200 && !loco().TractionCircuitClosed; ++i)
            train->step(dt);
        ASSERT_TRUE(loco().TractionCircuitClosed);
        ASSERT_EQ(loco().ResistorStep, 1);
    }

    std::unique_ptr<vk38::test::motion_train> train;
};

TEST_F(SeriesDriveTest, AcceleratesToSixtyUnderTheAutomaticRelayOneStepPerDelay) {
    TVehiclePhysics &v = loco();
    ASSERT_TRUE(v.SetAutoRelay(true));
    // The setter reports a change, so switching on what is already on returns false.
    EXPECT_FALSE(v.SetAutoRelay(true));

    // The driver notches up whenever the relay has caught up with the controller.
    double time = 0.0;
    // A negative time marks that no relay step has been seen, so the first one yields no interval.
    double last_step_time = -1.0;
    double shortest_interval = 1e9;
    int previous_step = v.ResistorStep;
    double peak_current = 0.0;
    while (v.SpeedKmh < 60.0 && time < 600.0) {
        // Notching up only once the relay has arrived keeps the controller at most one position
        // ahead.
        if (v.ResistorStep >= v.MainControllerStep && v.MainControllerStep < v.MCPN)
            ASSERT_TRUE(v.MainControllerUp(1)) << v.MainControllerStep;
        train->step(dt);
        time += dt;
        peak_current = std::max(peak_current, std::abs(v.MotorCurrent));
        ASSERT_FALSE(v.OverloadTripped) << time;
        if (v.ResistorStep != previous_step) {
            // The relay may step forward or back, but by one position at most within a single dt.
            EXPECT_EQ(std::abs(v.ResistorStep - previous_step), 1) << time;
            // The positions without resistors are passed at once; the others wait.
            if (last_step_time >= 0.0 && v.RListTable[v.MainControllerStep].Resistance > 0.0)
                shortest_interval = std::min(shortest_interval, time - last_step_time);
            last_step_time = time;
            previous_step = v.ResistorStep;
        }
    }
    std::cout << "time to 60 km/h: " << time << " s, controller " << v.MainControllerStep << ", relay "
              << v.ResistorStep << ", peak motor current " << peak_current << " A\n";
    EXPECT_GE(v.SpeedKmh, 60.0);
    EXPECT_LT(time, 600.0);
    // The small margin absorbs the rounding error of a time summed from many dt.
    EXPECT_GT(shortest_interval, v.SCDelay - 1e-9);
    EXPECT_TRUE(v.TractionCircuitClosed);
    EXPECT_GT(v.MotorCurrent, 0.0);
    EXPECT_GT(v.TractionForce, 0.0);
    EXPECT_GT(v.TotalCurrent, 0.0);
    EXPECT_GT(v.PowerOutput, 0.0);
    EXPECT_GT(v.VentilatorRevs, 0.0);
    EXPECT_EQ(v.CurrentReadout(0), std::floor(std::abs(v.TotalCurrent)));
    // The wagons moved with it.
    EXPECT_NEAR((*train)[5].Velocity, v.Velocity, 0.5);
}

TEST_F(SeriesDriveTest, WithoutTheAutomaticRelayFollowsTheControllerOneStepPerDelay) {
    TVehiclePhysics &v = loco();
    ASSERT_FALSE(v.AutoRelayOn);
    close_circuit();
    // Seven more notches with no time between them put the controller at 8 while the relay is
    // still at 1, so its own delay sets the pace from here.
    for (int i = 0; i < 7; ++i)
        ASSERT_TRUE(v.MainControllerUp(1));
    double time = 0.0;
    std::vector<double> step_times;
    int previous = v.ResistorStep;
    while (v.ResistorStep < 8 && time < 30.0 && !v.OverloadTripped) {
        train->step(dt);
        time += dt;
        if (v.ResistorStep != previous) {
            step_times.push_back(time);
            previous = v.ResistorStep;
        }
    }
    ASSERT_GE(step_times.size(), 3u);
    // Starts at the second change, since the first has no predecessor. With dt 0.01 the accepted
    // interval runs from SCDelay - 0.005 to SCDelay + 0.025 s.
    for (std::size_t i = 1; i < step_times.size(); ++i)
        EXPECT_NEAR(step_times[i] - step_times[i - 1], v.SCDelay + dt, 1.5 * dt) << i;
}

TEST_F(SeriesDriveTest, OvercurrentTripsTheOverloadRelayUntilReset) {
    TVehiclePhysics &v = loco();
    // Straight to the last resistive series position: the relay runs down the
    // resistors with no current check and the current rises past the limit.
    close_circuit();
    // With the notch from close_circuit this makes position 13.
    for (int i = 0; i < 12; ++i)
        ASSERT_TRUE(v.MainControllerUp(1));
    double time = 0.0;
    double peak = 0.0;
    while (!v.OverloadTripped && time < 60.0) {
        train->step(dt);
        time += dt;
        peak = std::max(peak, std::abs(v.MotorCurrent));
    }
    ASSERT_TRUE(v.OverloadTripped);
    EXPECT_GT(peak, v.OverloadCurrent);
    EXPECT_EQ(v.StateChanged, 1);
    // Two more steps let the trip reach the circuit, the current and the force before they are
    // checked.
    train->step(dt);
    train->step(dt);
    EXPECT_FALSE(v.TractionCircuitClosed);
    EXPECT_EQ(v.MotorCurrent, 0.0);
    EXPECT_EQ(v.TractionForce, 0.0);
    EXPECT_TRUE(v.OverloadRelayTripped());

    // Reset only with the controller at 0.
    EXPECT_FALSE(v.ResetOverloadRelay());
    EXPECT_TRUE(v.OverloadTripped);
    // A fast move runs down through the resistive positions.
    EXPECT_TRUE(v.MainControllerDown(20));
    EXPECT_EQ(v.MainControllerStep, 0);
    EXPECT_TRUE(v.ResetOverloadRelay());
    EXPECT_FALSE(v.OverloadTripped);
    // A second reset finds nothing tripped and so reports false.
    EXPECT_FALSE(v.ResetOverloadRelay());
}

TEST_F(SeriesDriveTest, DynamicBrakeGivesNegativeMotorCurrent) {
    TVehiclePhysics &v = loco();
    ASSERT_TRUE(v.SetAutoRelay(true));
    for (int i = 0; i < 60000 && v.SpeedKmh < 40.0; ++i) {
        // Stops notching at 14, and the loop gives up after 60000 steps, which is 600 s.
        if (v.ResistorStep >= v.MainControllerStep && v.MainControllerStep < 14)
            v.MainControllerUp(1);
        train->step(dt);
    }
    while (v.MainControllerStep > 0)
        ASSERT_TRUE(v.MainControllerDown(1));
    run(1.0);
    EXPECT_EQ(v.MotorCurrent, 0.0);
    EXPECT_FALSE(v.SetDynamicBrakeSwitch(true)); // a passive brake has no switch
    // The same locomotive as a type with a switched dynamic brake.
    v.VehicleTypeBits = train_type::et42;
    v.DynamicBrake = 2;
    ASSERT_TRUE(v.SetDynamicBrakeSwitch(true));
    EXPECT_TRUE(v.DynamicBrakeActive);
    // With the brake switched on, the first controller notch closes the circuit for braking
    // instead of pulling.
    ASSERT_TRUE(v.MainControllerUp(1));
    run(1.0);
    EXPECT_TRUE(v.TractionCircuitClosed);
    EXPECT_LT(v.MotorCurrent, 0.0);
    // The total keeps the sign of the motor current and is twice its size: -100 A per motor
    // reading gives -200 A.
    EXPECT_DOUBLE_EQ(v.TotalCurrent, 2.0 * v.MotorCurrent);
    EXPECT_LT(v.TractionForce, 0.0);
    const double speed = v.SpeedKmh;
    run(5.0);
    EXPECT_LT(v.SpeedKmh, speed);
    // Released with the secondary controller at controller 0.
    ASSERT_TRUE(v.MainControllerDown(1));
    // The move is used up as the release, so the secondary controller itself stays at 0.
    EXPECT_TRUE(v.SecondControllerUp(1));
    EXPECT_FALSE(v.DynamicBrakeActive);
    EXPECT_EQ(v.SecondControllerStep, 0);
}

TEST_F(SeriesDriveTest, UnderVoltageOpensTheMainSwitch) {
    TVehiclePhysics &v = loco();
    ASSERT_TRUE(v.MainSwitchClosed);
    // Cleared so that the 1 checked below can come only from the switch opening.
    v.StateChanged = 0;
    train->supply.Voltage = 1500.0;
    run(0.05);
    EXPECT_FALSE(v.MainSwitchClosed);
    EXPECT_FALSE(v.UnderVoltageRelayOk);
    EXPECT_EQ(v.StateChanged, 1);
    // Waiting out the switch delay leaves the low voltage as the reason for the refusal.
    run(1.0);
    EXPECT_FALSE(v.SetMainSwitch(true, 0));
    train->supply.Voltage = 3000.0;
    run(1.0);
    EXPECT_TRUE(v.SetMainSwitch(true, 0));
}

} // namespace
