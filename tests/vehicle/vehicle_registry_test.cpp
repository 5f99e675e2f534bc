#include "tests/vehicle/vehicle_run_support.h"

#include "foundation/config.h"
#include "track/segment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vk38::test {
namespace {

// l1: 0..300 along z; e1: 60 m at x = 100 whose end has no direction (its
// control points lie on its end points), so no helper track can continue it.
class RegistryTest : public VehicleRunTest {
protected:
    void SetUp() override {
        VehicleRunTest::SetUp();
        l1 = straight("l1", {0, 0, 0}, {0, 0, 300});
        auto dead_end = new_track("e1", track_kind::normal);
        dead_end->Segment->SetShape({100, 0, 0}, {100, 0, 0}, {100, 0, 60}, {100, 0, 60}, 5.0, 0.0, 0.0);
        e1 = place(std::move(dead_end));
        track_registry.first_init();
    }

    // A locomotive and a wagon coupled behind it, the locomotive's leading end at distance.
    TDynamicObject *pair_at(const std::string &stem, TTrack *track, double distance, double velocity_kmh) {
        TDynamicObject *loco = load(stem + "-1", "ve30", track, distance, "nobody", velocity_kmh);
        TDynamicObject *wagon = load(stem + "-2", "gk27", track, distance - loco->Physics->L, "nobody", velocity_kmh);
        loco->CoupleTo(wagon, coupling::mechanical | coupling::brake_pipe);
        return loco;
    }

    TTrack *l1 = nullptr;
    TTrack *e1 = nullptr;
};

TEST_F(RegistryTest, AConsistRunningOffAFreeEndLeavesTheWorldAsAWhole) {
    TDynamicObject *loco = pair_at("ve30-7", e1, 50.0, 30.0);
    TDynamicObject *wagon = registry.find_by_name("ve30-7-2");
    TDynamicObject *other = pair_at("ve30-8", l1, 100.0, 0.0);
    loco->CabBound = true;
    ASSERT_TRUE(loco->OnTrack);
    for (int i = 0; i < 200 && loco->OnTrack; ++i) {
        frame();
    }
    EXPECT_FALSE(loco->OnTrack);
    EXPECT_FALSE(wagon->OnTrack) << "the coupled wagon leaves with it";
    EXPECT_EQ(loco->CurrentTrack, nullptr);
    EXPECT_EQ(wagon->CurrentTrack, nullptr);
    EXPECT_TRUE(e1->TrackVehicles.empty());
    EXPECT_FALSE(loco->CabBound) << "the cab lets go of it";
    EXPECT_TRUE(logged("ve30-7-1 at NULL track"));
    EXPECT_FALSE(vehicles_to_drop);
    EXPECT_TRUE(other->OnTrack);
    EXPECT_EQ(registry.size(), 4u) << "the vehicles stay in the table";
    EXPECT_FALSE(registry.drop_disabled()) << "nothing more to drop";

    // No longer stepped.
    const glm::dvec3 where = wagon->Position;
    frame();
    EXPECT_EQ(wagon->Position, where);
}

TEST_F(RegistryTest, AVehicleSetBeyondAFreeEndTakesItsConsistOutAtTheNextFrame) {
    // The locomotive's front axle lies past the end of e1 (60 m); the wagon stands on it.
    TDynamicObject *loco = pair_at("ve30-9", e1, 70.0, 0.0);
    TDynamicObject *wagon = registry.find_by_name("ve30-9-2");
    EXPECT_FALSE(loco->OnTrack);
    EXPECT_TRUE(wagon->OnTrack);
    EXPECT_TRUE(vehicles_to_drop);
    frame();
    EXPECT_FALSE(vehicles_to_drop);
    EXPECT_FALSE(wagon->OnTrack);
    EXPECT_EQ(loco->CurrentTrack, nullptr);
    EXPECT_EQ(wagon->CurrentTrack, nullptr);
    EXPECT_TRUE(e1->TrackVehicles.empty());
}

// The sub-steps gain distance that only the final step moves the vehicle by,
// so a rolling wagon covers the same way whatever the number of sub-steps.
TEST_F(RegistryTest, SubStepsAddTheirDistanceToTheFinalMove) {
    for (const int n : {1, 2, 4}) {
        TDynamicObject *wagon = load("gk27-" + std::to_string(n), "gk27", l1, 40.0 + 60.0 * n, "nobody", 36.0);
        ASSERT_NE(wagon, nullptr);
        const double start = wagon->Position.z;
        for (int i = 0; i < 40 / n; ++i) {
            frame(0.025, n);
            EXPECT_EQ(wagon->Physics->PendingShift, 0.0);
        }
        const double moved = wagon->Position.z - start;
        EXPECT_NEAR(moved, 10.0, 0.1) << n << " sub-steps";
        EXPECT_NEAR(moved, wagon->Physics->Velocity * 1.0, 0.1) << n;
        wagon->LeaveWorld();
    }
}

TEST_F(RegistryTest, VehicleNamesGoToTheCompanionWithAnEndMark) {
    load("ve30-1", "ve30", l1, 100.0, "headdriver");
    load("gk27-1", "gk27", l1, 83.5);
    registry.send_vehicle_names(false);
    EXPECT_EQ(messages, (std::vector<name_message>{{"ve30-1", 6}, {"gk27-1", 6}, {"none", 6}}));
    messages.clear();
    registry.send_vehicle_names(true);
    EXPECT_EQ(messages, (std::vector<name_message>{{"ve30-1", 6}, {"none", 6}}));
    EXPECT_EQ(registry.find_by_name("gk27-1")->Name, "gk27-1");
    EXPECT_EQ(registry.find_by_name("gk27-2"), nullptr);
}

// A run of five 50 m spans along l1, fed by "f1"; the grid is taken away so
// that only the walk along the run can find a wire.
class WireTracking : public RegistryTest {
protected:
    void SetUp() override {
        RegistryTest::SetUp();
        power_source("f1", 3000.0);
        for (int i = 0; i < 5; ++i) {
            spans.push_back(wire("w" + std::to_string(i), "f1", {0, 5.6, 50.0 * i}, {0, 5.6, 50.0 * (i + 1)}));
        }
        wires.first_init(*grid, sources);
        loco = load("ve30-1", "ve30", l1, 179.0);
        fit_pantographs(*loco, 4.3);
        loco->Physics->FrontPantographRaised = true;
    }

    std::vector<TTraction *> spans;
    TDynamicObject *loco = nullptr;
};

TEST_F(WireTracking, TheWalkFollowsTheRunToThePieceAboveTheHead) {
    // The front head at z = 174.75 (centre 170.75 + 4 m ahead) lies under w3.
    TPantographShape &p = loco->Pantographs[0];
    p.Wire = spans[1];
    simulation::Region = nullptr;
    vehicle_registry::track_pantograph_wires(*loco);
    EXPECT_EQ(p.Wire, spans[3]);
    EXPECT_NEAR(p.WireHeight, 5.6 - 4.3, 1e-9);
    EXPECT_EQ(loco->Pantographs[1].Wire, nullptr) << "not raised";
}

TEST_F(WireTracking, APieceWithAFreeEndGivesWayToTheGridSearchEveryFrame) {
    TPantographShape &p = loco->Pantographs[0];
    p.Wire = spans[0];
    vehicle_registry::track_pantograph_wires(*loco);
    EXPECT_EQ(p.Wire, spans[3]) << "found by the grid";
    EXPECT_NEAR(p.WireHeight, 1.3, 1e-9);

    p.Wire = spans[4];
    simulation::Region = nullptr;
    vehicle_registry::track_pantograph_wires(*loco);
    EXPECT_EQ(p.Wire, nullptr) << "given up, and no grid to search";
    EXPECT_EQ(p.WireHeight, std::numeric_limits<double>::max()) << "live wires: no wire is none";
}

TEST_F(WireTracking, WithoutLiveWiresARaisedHeadSeesAWire1Point4MetresUp) {
    Global.live_traction = false;
    loco->LeaveWorld();
    TDynamicObject *far = load("ve30-2", "ve30", l1, 290.0);
    fit_pantographs(*far, 4.3);
    far->Physics->FrontPantographRaised = true;
    far->Position.x = 50.0; // far beside every wire
    vehicle_registry::track_pantograph_wires(*far);
    EXPECT_EQ(far->Pantographs[0].Wire, nullptr);
    EXPECT_EQ(far->Pantographs[0].WireHeight, 1.4);
}

} // namespace
} // namespace vk38::test
