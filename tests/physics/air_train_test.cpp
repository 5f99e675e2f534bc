/*
 * Simulates a locomotive and five wagons in fixed time steps to check how air moves along the
 * brake pipe and how the brakes answer. The wagons start without air, so each test first charges
 * the train from the locomotive, then sets the driver's brake handle and steps the whole train.
 * The tests share the fixture's helpers for running time, charging and reading handle positions.
 * They cover filling, a service application with its release, and an emergency stop whose distance
 * must fall in a plausible range.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "foundation/config.h"
#include "foundation/log.h"
#include "physics/brakes/brake.h"
#include "physics/brakes/driver_handle.h"
#include "physics/brakes/reservoir.h"
#include "physics/vehicle_physics.h"
#include "tests/physics/motion_train.h"
#include "tests/physics/physics_state_test.h"

namespace {

// Seconds per simulation step; the times and step counts below depend on it.
constexpr double dt = 0.01;
constexpr int wagon_count = 5;

// The demo locomotive ready to depart with its compressor running, and five
// demo wagons with empty pipes and reservoirs, coupled with the brake pipe.
class AirTrainTest : public vk38::test::PhysicsStateTest {
protected:
    void SetUp() override {
        PhysicsStateTest::SetUp();
        Global.disabled_log_types = static_cast<unsigned>(log_category::general);
        std::vector<std::unique_ptr<TVehiclePhysics>> cars;
        auto engine = vk38::test::demo_vehicle("ve30", "VE30-424", 1, true);
        engine->MainSwitchClosed = true;
        engine->CompressorSwitch = true;
        // The locomotive must go in first: loco() reads index 0 and wagon(i) reads index 1 + i.
        cars.push_back(std::move(engine));
        for (int i = 0; i < wagon_count; ++i) {
            auto wagon = vk38::test::demo_vehicle("gk27", "GK27-10" + std::to_string(i), 0, false);
            wagon->Brake->SetInitialPressures(0.0, wagon->HiPPNominal, wagon->LoPP, 0.0, wagon->BrakeDelayMode);
            wagon->Brake->VentAllReservoirs();
            wagon->BrakePipe->SetPressure(0.0);
            // The pipe's own air and the vehicle's pressure reading are separate members, so both
            // are zeroed.
            wagon->PipePressure = 0.0;
            cars.push_back(std::move(wagon));
        }
        train = std::make_unique<vk38::test::motion_train>(std::move(cars), 0.0,
                                                           coupling::mechanical | coupling::brake_pipe);
        // The main switch holds only under the wire, from the first step on.
        train->supply.Voltage = 3000.0;
        loco().RunningSupply.Voltage = 3000.0;
    }

    TVehiclePhysics &loco() { return (*train)[0]; }
    TVehiclePhysics &wagon(int i) { return (*train)[1 + i]; }

    // The cast drops any fraction of a step; 1.0 s gives 100 steps.
    void run(double seconds) {
        for (int i = 0, n = static_cast<int>(seconds / dt); i < n; ++i)
            train->step(dt);
    }

    // The assertion stops at the first wagon not above 4.8 but leaves only this helper, so the
    // calling test continues after a failed charge.
    void charge() {
        run(600.0);
        for (int i = 0; i < wagon_count; ++i)
            ASSERT_GT(wagon(i).PipePressure, 4.8) << i;
    }

    // Translates a handle index into the value TrainBrakeLevel expects, so the tests don't depend
    // on the handle's own scale.
    double handle(int index) { return loco().TrainHandle->PositionValue(index); }

    std::unique_ptr<vk38::test::motion_train> train;
};

TEST_F(AirTrainTest, ChargedFromTheLocomotive) {
    // One second is short enough for the pipe to be still filling, so each wagon must read
    // strictly more than the one behind it. After a full charge the differences would be too small
    // to rely on.
    run(1.0);
    // The pressure arrives from the front.
    for (int i = 0; i + 1 < wagon_count; ++i)
        EXPECT_GT(wagon(i).PipePressure, wagon(i + 1).PipePressure) << i;
    charge();
    for (int i = 0; i < wagon_count; ++i) {
        EXPECT_NEAR(wagon(i).PipePressure, 5.0, 0.15) << i;
        EXPECT_GT(wagon(i).Brake->GetAuxReservoirPressure(), 4.7) << i;
        EXPECT_LT(wagon(i).BrakeCylinderPressure, 0.1) << i;
    }
    // The compressor kept the main reservoir within its governor band.
    EXPECT_GT(loco().MainReservoirPressure, loco().MinCP - 0.6);
    EXPECT_LT(loco().MainReservoirPressure, loco().MaxCP + 0.1);
}

TEST_F(AirTrainTest, ServiceApplicationTravelsAlongThePipeAndReleaseRecharges) {
    charge();
    // Each wagon is compared with its own charged pressure, because charge() only guarantees more
    // than 4.8 and the wagons need not be equal.
    std::vector<double> charged;
    for (int i = 0; i < wagon_count; ++i)
        charged.push_back(wagon(i).PipePressure);

    loco().TrainBrakeLevel = handle(6); // full service
    // -1 means no drop seen yet. It keeps the first time from being overwritten and makes the
    // later check fail for a wagon the drop never reached.
    std::vector<double> drop_time(wagon_count, -1.0);
    // 6000 steps of 0.01 s are 60 s, enough to time the drop and then check the settled brakes in
    // the same run.
    for (int step = 0; step < 6000; ++step) {
        train->step(dt);
        for (int i = 0; i < wagon_count; ++i)
            if (drop_time[i] < 0.0 && wagon(i).PipePressure < charged[i] - 0.1)
                drop_time[i] = step * dt;
    }
    for (int i = 0; i < wagon_count; ++i) {
        // Neighbours may cross the threshold in the same step, so equal times pass here; the check
        // after the loop still demands a real delay between the first and last wagon.
        ASSERT_GE(drop_time[i], 0.0) << i;
        if (i > 0)
            EXPECT_GE(drop_time[i], drop_time[i - 1]) << i;
        // Empty wagons brake at their tare pressure.
        EXPECT_GT(wagon(i).BrakeCylinderPressure, 0.8 * wagon(i).TareMaxBP) << i;
        EXPECT_LT(wagon(i).BrakeCylinderPressure, 1.05 * wagon(i).MaxBP) << i;
        EXPECT_LT(wagon(i).PipePressure, 3.9) << i;
    }
    EXPECT_GT(drop_time[wagon_count - 1], drop_time[0]);
    EXPECT_GT(loco().BrakeCylinderPressure, 0.8 * loco().MaxBP);

    loco().TrainBrakeLevel = handle(3); // running
    run(240.0);
    for (int i = 0; i < wagon_count; ++i) {
        EXPECT_GT(wagon(i).PipePressure, 4.8) << i;
        EXPECT_LT(wagon(i).BrakeCylinderPressure, 0.3) << i;
    }
    EXPECT_LT(loco().BrakeCylinderPressure, 0.3);
}

TEST_F(AirTrainTest, EmergencyStopFrom80KmhOnLevelTrack) {
    charge();
    for (auto &v : train->vehicles) {
        // Velocity is in m/s and SpeedKmh in km/h; both are set so that they agree from the first
        // step. Equal speeds also start the train without relative motion at the couplers.
        v->Velocity = 80.0 / 3.6;
        v->SpeedKmh = 80.0;
        v->PhysicsActive = true;
    }
    const double start = train->positions[0];
    loco().TrainBrakeLevel = handle(7);
    double seconds = 0.0;
    // The time limit ends the loop if the locomotive never stops; the later check on seconds tells
    // such a timeout from a real stop.
    while (loco().Velocity > 0.0 && seconds < 600.0) {
        train->step(dt);
        seconds += dt;
    }
    // Taken before the settling run, so movement during those 5 s doesn't count.
    const double distance = train->positions[0] - start;
    run(5.0); // the couplers settle; the stop rule holds every vehicle
    double mass = 0.0;
    double full_force = 0.0; // at the full pressure of each vehicle's stage, 80 km/h
    for (auto &v : train->vehicles) {
        mass += v->TotalMass;
        full_force += v->BrakeForceAtRatio(1.0, 80.0);
    }
    // The mean deceleration is v² / (2s): 22.2 m/s over 500 m would give about 0.49 m/s².
    std::cout << "emergency stop from 80 km/h: " << distance << " m in " << seconds << " s, train "
              << mass / 1000.0 << " t, full brake force at 80 km/h " << full_force / 1000.0
              << " kN, mean deceleration " << (80.0 / 3.6) * (80.0 / 3.6) / (2.0 * distance) << " m/s2\n";
    RecordProperty("emergency_stop_m", std::to_string(distance));
    EXPECT_LT(seconds, 600.0);
    for (auto &v : train->vehicles) {
        EXPECT_LT(std::abs(v->Velocity), 0.01);
        EXPECT_LT(v->PipePressure, 0.5);
    }
    // A goods train in G mode with about 100 % brake weight stops from 80 km/h
    // in some 400 to 800 m.
    EXPECT_GT(distance, 250.0);
    // Both limits are wider than the usual range, so modest changes of the model pass while brakes
    // that hardly work or bite at once fail.
    EXPECT_LT(distance, 1000.0);
}

} // namespace
