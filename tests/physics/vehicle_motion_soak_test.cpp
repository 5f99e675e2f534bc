/*
 * Drives a six-vehicle train through 300 simulated seconds of random disturbance and stops at the
 * first motion or coupler value that is NaN or infinite. One seeded generator decides which events
 * strike, which vehicle they hit and how long the sub-step is, so the order of the draws is part
 * of the scenario. Events write straight into vehicle, track and supply fields; then the train
 * steps once and state_is_finite inspects its vehicles. Two closing checks make sure that enough
 * steps ran and that something moved.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "foundation/config.h"
#include "foundation/log.h"
#include "physics/vehicle_physics.h"
#include "tests/physics/motion_train.h"
#include "tests/physics/physics_state_test.h"

namespace {

using vk38::test::motion_train;

using MotionSoakTest = vk38::test::PhysicsStateTest;

// Everything a step writes that a later step or another vehicle reads.
::testing::AssertionResult state_is_finite(const TVehiclePhysics &v, double position) {
    const double values[] = {v.Velocity,           v.SpeedKmh,          v.Acceleration,
                             v.AccelerationFromVelocity, v.LateralAcceleration, v.VerticalAcceleration,
                             v.Odometer,           v.DriveForce,        v.BrakeForce,
                             v.ResistanceForce,    v.TotalForce,        v.WheelRevs,
                             v.WheelFlatDepth,     v.MotorSupplyVoltage, v.AuxiliaryCurrent,
                             v.DerailSink,         v.DerailTilt,        v.MainSwitchTimer,
                             position};
    // The isfinite test rejects NaN as well as both infinities. A range check written as "value >
    // limit" would let NaN through, because that comparison is false for it.
    for (const double value : values)
        if (!std::isfinite(value))
            return ::testing::AssertionFailure() << v.Name << ": a motion value is " << value;
    for (const TCouplerData &c : v.Couplers) {
        for (const double value : {c.Gap, c.Deformation, c.CouplerForceN, c.LineCurrent, c.LineVoltage})
            if (!std::isfinite(value))
                return ::testing::AssertionFailure() << v.Name << ": a coupler value is " << value;
    }
    return ::testing::AssertionSuccess();
}

// Five simulated minutes of a six-vehicle train under changing track, random
// pushes, wheel spin, sand, supply and current, coupling and uncoupling, with
// sub-steps of changing length through both motion steps.
TEST_F(MotionSoakTest, RandomRunStaysFinite) {
    motion_train train(6, 0.0, coupling::mechanical | coupling::brake_pipe | coupling::power);
    // The fixed seed makes a failure repeatable with the same standard library. Adding, removing
    // or reordering a draw below shifts the later ones and produces a different run.
    std::mt19937 controls(20261226);
    const auto uniform = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(controls); };
    const auto chance = [&](double p) { return uniform(0.0, 1.0) < p; };
    const auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(controls); };

    double time = 0.0;
    long steps = 0;
    while (time < 300.0) {
        if (chance(0.01)) {
            train.shape.Gradient = uniform(-0.04, 0.04);
            train.shape.R = chance(0.5) ? 0.0 : uniform(-1200.0, 1200.0);
            train.shape.Cant = uniform(0.0, 0.15);
            train.track.Friction = uniform(0.02, 0.3);
            train.supply.Voltage = chance(0.3) ? 0.0 : uniform(2500.0, 3800.0);
            for (auto &v : train.vehicles)
                v->UpdateMassAndResistance();
        }
        TVehiclePhysics &v = train[pick(6)];
        if (chance(0.02))
            v.SandingOn = !v.SandingOn;
        if (chance(0.005))
            v.Velocity += uniform(-3.0, 3.0); // a shunting push
        if (chance(0.005))
            v.PendingShift = uniform(-0.02, 0.02);
        if (chance(0.005)) {
            v.WheelSlip = true; // the wheels spin up or lock
            v.WheelRevs = chance(0.5) ? 0.0 : uniform(0.0, 20.0);
        }
        if (chance(0.005)) {
            v.CollectorVoltage[0] = chance(0.5) ? 0.0 : uniform(0.0, 3800.0);
            v.TotalCurrent = uniform(-200.0, 800.0);
        }
        if (chance(0.002)) {
            // Picks 0 to 4, so the neighbour at i + 1 is at most the sixth vehicle. End 1 of
            // vehicle i meets end 0 of the next.
            const int i = pick(5);
            if (train[i].Couplers[1].CouplingBits != 0)
                train[i].Uncouple(1);
            else
                train[i].Couple(1, 0, train.vehicles[i + 1].get(), coupling::mechanical | coupling::brake_pipe, true);
        }
        if (chance(0.001))
            v.LoadAmount = static_cast<float>(uniform(0.0, 60.0));

        const double dt = uniform(0.002, 0.02);
        train.step(dt, chance(0.3));
        time += dt;
        ++steps;
        for (std::size_t i = 0; i < train.vehicles.size(); ++i)
            ASSERT_TRUE(state_is_finite(train[i], train.positions[i])) << "after " << time << " s";
    }
    // Sub-steps average 11 ms, so 300 s takes about 27,000 of them. A run made of the longest
    // steps would need just 15,000.
    EXPECT_GT(steps, 20000);
    // Guards against an empty success: a train that stood still throughout would also stay finite.
    double run = 0.0;
    for (auto &v : train.vehicles)
        run += v->Odometer;
    EXPECT_GT(run, 0.0);
}

} // namespace
