#include "tests/vehicle/vehicle_run_support.h"

#include "ai/auto_driver.h"
#include "physics/brakes/driver_handle.h"
#include "track/segment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>

namespace vk38::test {
namespace {

// t1 runs 0..400 along z under a wire fed by "f1", in circuit "ic1"; at
// z = 400 the switch s1 (thrown) leads to d1 at x = 10, in circuit "ic2",
// up to z = 1400; c1 continues straight on. The demo locomotive with two
// wagons stands on t1 facing +z.
class TrainRun : public VehicleRunTest {
protected:
    void SetUp() override {
        VehicleRunTest::SetUp();
        t1 = straight("t1", {0, 0, 0}, {0, 0, 400});
        s1 = switch_at("s1", {0, 0, 400}, {0, 0, 450}, {10, 0, 450});
        c1 = straight("c1", {0, 0, 450}, {0, 0, 500});
        d1 = straight("d1", {10, 0, 450}, {10, 0, 1400});
        t1->Isolated = TIsolated::FindOrCreate("ic1");
        d1->Isolated = TIsolated::FindOrCreate("ic2");
        track_registry.first_init();
        s1->SwitchToPosition(1, -1.0f, -1.0f);

        feed = power_source("f1", 3000.0);
        for (int i = 0; i < 9; ++i) {
            wire("w" + std::to_string(i), "f1", {0, 5.6, -50.0 + 50.0 * i}, {0, 5.6, 50.0 * i});
        }
        wires.first_init(*grid, sources);

        // A scenario may start a train rolling; its brakes then start released.
        // A train of the scenario: its driver waits for the timetable, so the test drives.
        loco = load("ve30-424", "ve30", t1, 200.0, "headdriver", 5.0, "", false, "rt1");
        ASSERT_NE(loco, nullptr);
        ASSERT_NE(loco->Driver, nullptr);
        // The test's hands are on the controls: the driver does not drive the consist.
        loco->Driver->DriveFlags &= ~drive_flags::drives_consist;
        double offset = 200.0 - loco->Physics->L;
        TDynamicObject *previous = loco;
        for (int i = 0; i < 2; ++i) {
            TDynamicObject *wagon = load("gk27-10" + std::to_string(i), "gk27", t1, offset, "nobody", 5.0);
            ASSERT_NE(wagon, nullptr);
            offset -= wagon->Physics->L;
            previous->CoupleTo(wagon, coupling::mechanical | coupling::brake_pipe);
            previous = wagon;
        }
        fit_pantographs(*loco, loco->Physics->H);
    }

    TTrack *t1 = nullptr;
    TTrack *s1 = nullptr;
    TTrack *c1 = nullptr;
    TTrack *d1 = nullptr;
    TTractionPowerSource *feed = nullptr;
    TDynamicObject *loco = nullptr;
};

TEST_F(TrainRun, DrawsCurrentAcceleratesRunsThroughTheSwitchAndBrakesToAStop) {
    TVehiclePhysics &v = *loco->Physics;
    ASSERT_EQ(registry.size(), 3u);
    EXPECT_EQ(loco->CurrentTrack, t1);
    EXPECT_EQ(t1->Isolated->Occupancy, 6) << "both axles of three vehicles";

    v.OccupiedCab = 1;
    ASSERT_TRUE(v.ActivateCab());
    ASSERT_TRUE(v.SetBattery(true));
    v.PantPressure = 5.0;
    ASSERT_TRUE(v.SetFrontPantograph(true, 0));
    for (int i = 0; i < 500 && v.CollectorVoltage[0] == 0.0; ++i) {
        frame();
    }
    ASSERT_GT(v.CollectorVoltage[0], 2500.0) << "the raised head reached the wire";
    EXPECT_NEAR(loco->Pantographs[0].Height, loco->Pantographs[0].WireHeight, 0.01);
    EXPECT_NE(loco->Pantographs[0].Wire, nullptr);
    EXPECT_EQ(loco->Pantographs[1].Wire, nullptr) << "the rear pantograph stays down";
    run(1.0);
    ASSERT_TRUE(v.SetMainSwitch(true, 0));
    ASSERT_TRUE(v.StepReverserForward());
    ASSERT_TRUE(v.SetAutoRelay(true));
    // The traction circuit closes at the first position, after its delay.
    ASSERT_TRUE(v.MainControllerUp(1));
    for (int i = 0; i < 200 && !v.TractionCircuitClosed; ++i) {
        frame();
    }
    ASSERT_TRUE(v.TractionCircuitClosed);

    double peak_load = 0.0;
    double seconds = 0.0;
    while (v.SpeedKmh < 30.0 && seconds < 120.0) {
        frame();
        seconds += 0.04;
        peak_load = std::max(peak_load, feed->TotalCurrent);
        if (v.ResistorStep >= v.MainControllerStep && v.MainControllerStep < 12) {
            v.MainControllerUp(1);
        }
    }
    std::cout << "ve30 with two gk27: 30 km/h after " << seconds << " s, peak source current " << peak_load
              << " A\n";
    EXPECT_GE(v.SpeedKmh, 30.0) << "after " << seconds << " s";
    EXPECT_GT(v.Velocity, 0.0);
    EXPECT_GT(peak_load, 100.0) << "the source carries the locomotive's current";
    EXPECT_GT(v.TotalCurrent, 0.0);
    EXPECT_GT(loco->Position.z, 200.0);

    // Coasting from here on: the wire ends with t1.
    v.MainControllerDown(20);
    v.SetMainSwitch(false, 0);
    v.SetFrontPantograph(false, 0);
    for (int i = 0; i < 5000 && (loco->Axles[1].Track != d1 || registry[2].Axles[1].Track != d1); ++i) {
        frame();
    }
    for (const auto &vehicle : registry) {
        EXPECT_EQ(vehicle->Axles[0].Track, d1) << vehicle->Name;
        EXPECT_EQ(vehicle->Axles[1].Track, d1) << vehicle->Name;
        EXPECT_EQ(vehicle->CurrentTrack, d1) << vehicle->Name;
        EXPECT_NEAR(vehicle->Position.x, 10.0, 0.01) << vehicle->Name << " took the diverging route";
    }
    EXPECT_EQ(t1->Isolated->Occupancy, 0);
    EXPECT_EQ(d1->Isolated->Occupancy, 6);
    EXPECT_GT(v.SpeedKmh, 5.0);

    v.SetTrainBrakePosition(v.TrainHandle->PositionValue(6));
    seconds = 0.0;
    while (std::abs(v.Velocity) > 0.0 && seconds < 300.0) {
        frame();
        seconds += 0.04;
    }
    run(5.0);
    for (const auto &vehicle : registry) {
        EXPECT_LT(std::abs(vehicle->Physics->Velocity), 0.01) << vehicle->Name;
        EXPECT_TRUE(vehicle->OnTrack) << vehicle->Name;
    }
    EXPECT_EQ(loco->CurrentTrack, d1);
    EXPECT_FALSE(logged("Bad traction"));
    EXPECT_FALSE(logged("derailed"));
}

} // namespace
} // namespace vk38::test
