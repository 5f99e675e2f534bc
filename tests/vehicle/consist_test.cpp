/*
 * Checks how vehicles on a track find, join and leave one another. A scan records a neighbour on
 * both vehicles, coupling sets bits on the two facing couplers, and walks along a consist follow
 * those links. With Orientation 1, coupler 0 faces increasing z and coupler 1 the other way. A
 * scan or CoupleTo has to come first, since AddCoupling works on a recorded neighbour.
 */
#include "tests/vehicle/vehicle_network_support.h"

#include <glm/geometric.hpp>

namespace vk38::test {
namespace {

// Two straight tracks, a (0..100) and b (100..300), along z.
class Consist : public VehicleNetworkTest {
protected:
    void SetUp() override {
        VehicleNetworkTest::SetUp();
        a = straight("a", {0, 0, 0}, {0, 0, 100});
        b = straight("b", {0, 0, 100}, {0, 0, 300});
        // The tracks meet at z = 100, and first_init runs once both exist; the tests that look
        // from a into b need that joint.
        track_registry.first_init();
    }

    // Four vehicles of 10 m, 5 mm apart; vehicle 3's coupler toward
    // vehicle 4 is of another type.
    void four_in_a_row() {
        // Centres fall at 24, 34.005, 44.01 and 54.015, so coupler 0 of row[i] faces coupler 1 of
        // row[i + 1] across the gap.
        for (int i = 0; i < 4; ++i) {
            row[i] = vehicle_at("ve30-" + std::to_string(i + 1), a, 24.0 + 10.005 * i);
        }
        row[3]->Physics->Couplers[1].CType = coupler_kind::Automatic;
        for (int i = 0; i < 3; ++i) {
            row[i]->ScanObjects(1, 300.0);
        }
    }

    TTrack *a = nullptr;
    TTrack *b = nullptr;
    TDynamicObject *row[4] = {};
};

TEST_F(Consist, ANewVehicleStandsAloneFacingForward) {
    TDynamicObject v;
    EXPECT_EQ(v.Orientation, 1);
    EXPECT_EQ(v.Neighbours[0], nullptr);
    // A real coupler number is 0 or 1, so 2 stands for no link.
    EXPECT_EQ(v.NeighbourCoupler[0], 2);
    EXPECT_EQ(v.NeighbourCoupler[1], 2);
    EXPECT_DOUBLE_EQ(v.ScanDistance, 10000.0);
    EXPECT_TRUE(v.OnTrack);
    EXPECT_EQ(v.Destination, "none");
    EXPECT_EQ(v.Horns[0].audible_range(), 1000.0f);
    EXPECT_EQ(v.CouplerSounds[1].Sounds[5].placement(), sound_placement::external);
}

TEST_F(Consist, CouplingAddsOneBitPerCallUntilEverythingBothAllowIsJoined) {
    four_in_a_row();
    TDynamicObject &first = *row[0];
    ASSERT_EQ(first.Neighbours[0], row[1]);
    EXPECT_EQ(first.NeighbourCoupler[0], 1);
    EXPECT_EQ(row[1]->Neighbours[1], &first) << "the scan links both ways";
    EXPECT_NEAR(first.ScanDistance, 0.005, 1e-6) << "the coupler gap when near";

    // The bits come in the order 0x01, 0x02, 0x20, 0x04, 0x10, 0x40, which is not numeric order:
    // 0x03 is followed by 0x23. The seventh call finds nothing left to add and leaves 0x77.
    const int expected[] = {0x1, 0x3, 0x23, 0x27, 0x37, 0x77, 0x77};
    for (int bits : expected) {
        first.AddCoupling(0);
        EXPECT_EQ(first.Physics->Couplers[0].CouplingBits, bits);
        EXPECT_EQ(row[1]->Physics->Couplers[1].CouplingBits, bits);
    }

    // The third vehicle's coupler allows only the mechanical and brake bits.
    row[2]->Physics->Couplers[1].AllowedFlag = 0x3;
    // Restricting one side is enough, because a bit must be allowed by both couplers.
    for (int call = 0; call < 6; ++call) {
        row[1]->AddCoupling(0);
    }
    EXPECT_EQ(row[1]->Physics->Couplers[0].CouplingBits, 0x3);

    // Different coupler types: nothing joins, and the refusal is logged.
    row[2]->AddCoupling(0);
    EXPECT_EQ(row[2]->Physics->Couplers[0].CouplingBits, 0);
    EXPECT_TRUE(logged("Mechanical coupling failed."));

    // end is input and output: the walk leaves by coupler 0 and reports the outer end of the last
    // vehicle. It stops at row[2], which has no mechanical bit toward row[3].
    int end = 0;
    EXPECT_EQ(first.FindLastVehicle(end, coupling::mechanical), row[2]);
    EXPECT_EQ(end, 0);
    EXPECT_EQ(first.NextVehicle(), nullptr) << "walked forward out of the rear coupler";
    EXPECT_EQ(row[1]->NextVehicle(), &first);
    EXPECT_EQ(row[1]->PrevVehicle(), row[2]);
    EXPECT_EQ(first.LastVehicle(0, 0), row[3]) << "a mask of 0 follows scan links too";
}

TEST_F(Consist, NothingToCoupleWithoutARecordedNeighbour) {
    TDynamicObject &v = *vehicle_at("ve30-1", a, 50.0);
    v.AddCoupling(0);
    v.AddCoupling(1);
    EXPECT_EQ(v.Physics->Couplers[0].CouplingBits, 0);
    EXPECT_EQ(v.Physics->Couplers[1].CouplingBits, 0);
}

TEST_F(Consist, UncouplingRefusesATightScrewCouplerAndAPermanentCoupling) {
    four_in_a_row();
    row[0]->AddCoupling(0);
    row[0]->AddCoupling(0);
    EXPECT_EQ(row[0]->Uncouple(0), 0x3) << "a tight screw coupler stays";
    EXPECT_EQ(row[0]->Physics->Couplers[0].CouplingBits, 0x3);

    // CoupleTo joins coupler 1 of row[2] to coupler 0 of row[1] in one step; 0x81 is the
    // mechanical bit 0x01 plus the permanent bit 0x80.
    row[2]->CoupleTo(row[1], coupling::mechanical | coupling::permanent);
    EXPECT_EQ(row[1]->Uncouple(0), 0x81);

    // Buffers pressed together: the coupler comes off the hook.
    TAutoDriver &driver = drive(*row[1], 1);
    row[0]->ControllingDriver = &driver;
    // Moving 50 mm closes the 5 mm gap and presses the buffers by 45 mm. The coupler distances
    // have to be recomputed before Uncouple, which would otherwise judge by the old gap.
    row[0]->MoveAlongTrack(0.05);
    row[0]->Physics->UpdateCouplerDistances();
    EXPECT_EQ(row[0]->Uncouple(0), 0);
    EXPECT_EQ(row[0]->Physics->Couplers[0].CouplingBits, 0);
    EXPECT_EQ(row[0]->ControllingDriver, nullptr);
    EXPECT_EQ(row[0]->Neighbours[0], row[1]) << "still linked, no longer coupled";
}

TEST_F(Consist, CoupleToJoinsTheWalkingCouplersOfATrainsetAtOnce) {
    TDynamicObject &front = *vehicle_at("ve30-1", b, 50.0);
    TDynamicObject &back = *vehicle_at("ve30-2", b, 20.0);
    // Turned round, back shows its coupler 1 to front, so both sides of the joint are coupler 1.
    back.Orientation = 0;
    front.CoupleTo(&back, coupling::mechanical | coupling::brake_pipe);
    EXPECT_EQ(front.Neighbours[1], &back);
    EXPECT_EQ(front.NeighbourCoupler[1], 1);
    EXPECT_EQ(back.Neighbours[1], &front);
    EXPECT_EQ(front.Physics->Couplers[1].CouplingBits, 0x3);
    EXPECT_EQ(back.Physics->Couplers[1].CouplingBits, 0x3);
    EXPECT_EQ(front.Physics->Couplers[1].FirstCoupled, 0);
    EXPECT_EQ(back.Physics->Couplers[1].FirstCoupled, 1);
    EXPECT_EQ(front.NextVehicle(), &back);
    EXPECT_EQ(back.PrevVehicle(), &front);
    // StepToNeighbour turns end into the far coupler of the vehicle reached: back is entered by 1
    // and left by 0. An unset coupler number 2 gives 1 - 2 = -1, so test the returned pointer
    // before using end as an index.
    int end = 1;
    EXPECT_EQ(front.StepToNeighbour(end), &back);
    EXPECT_EQ(end, 0);
    end = 0;
    EXPECT_EQ(front.StepToNeighbour(end), nullptr) << "no vehicle there, end still changes";
    EXPECT_EQ(end, -1);
}

TEST_F(Consist, ARingOfLinksEndsTheWalkWithNull) {
    TDynamicObject &x = *vehicle_at("ve30-1", b, 50.0);
    TDynamicObject &y = *vehicle_at("ve30-2", b, 150.0);
    // Leaving x by coupler 0 enters y by 1, and leaving y by 0 enters x by 1 again, so a walk
    // without a loop guard would never end.
    x.Neighbours = {&y, &y};
    x.NeighbourCoupler = {1, 0};
    y.Neighbours = {&x, &x};
    y.NeighbourCoupler = {1, 0};
    int end = 0;
    EXPECT_EQ(x.FindLastVehicle(end, 0), nullptr);
    x.Neighbours = {nullptr, nullptr};
    x.NeighbourCoupler = {2, 2};
    y.Neighbours = {nullptr, nullptr};
    y.NeighbourCoupler = {2, 2};
}

TEST_F(Consist, AScanAcrossTwoTracksDropsAStaleVirtualLink) {
    TDynamicObject &scanner = *vehicle_at("ve30-1", a, 95.0);
    TDynamicObject &first = *vehicle_at("ve30-2", b, 30.0);
    scanner.ScanObjects(1, 300.0);
    ASSERT_EQ(scanner.Neighbours[0], &first);
    EXPECT_EQ(first.Neighbours[1], &scanner);
    // The scanner's front is at z = 100 and the rear of first at 130 - 5 = 125, a gap of 25 m.
    EXPECT_NEAR(scanner.ScanDistance, first.Position.z - 5.0 - (scanner.Position.z + 5.0), 1e-6);

    // The first one leaves; another stops nearer.
    first.MoveAlongTrack(100.0);
    // first now stands at z = 230, still within the 300 m range, so its link goes because second,
    // at z = 140, is nearer.
    TDynamicObject &second = *vehicle_at("ve30-3", b, 40.0);
    scanner.Physics->UpdateCouplerDistances();
    scanner.ScanObjects(1, 300.0);
    EXPECT_EQ(scanner.Neighbours[0], &second);
    EXPECT_EQ(second.Neighbours[1], &scanner);
    EXPECT_EQ(first.Neighbours[1], nullptr) << "the stale link is dropped on both sides";
    EXPECT_EQ(first.NeighbourCoupler[1], 2);
    EXPECT_EQ(first.Physics->Couplers[1].Neighbour, nullptr);

    TDynamicObject &far = *vehicle_at("ve30-4", a, 30.0);
    far.ScanObjects(-1, 20.0);
    EXPECT_EQ(far.Neighbours[1], nullptr);
    EXPECT_DOUBLE_EQ(far.ScanDistance, 10000.0) << "nothing behind, the track's start is free";
}

TEST_F(Consist, TheVehicleEndNearTheCameraIsFoundAcrossTracks) {
    TDynamicObject &here = *vehicle_at("ve30-1", a, 95.0);
    TDynamicObject &there = *vehicle_at("ve30-2", b, 40.0);
    int mode = 0;
    // The point lies 1 m beside the rear end of there, and mode changes from 0 to 1. It is set
    // again before the later calls because the call writes to it.
    EXPECT_EQ(here.FindVehicleNearCamera(a, 1, 500.0, mode, there.RearEnd + glm::dvec3(1, 0, 0)), &there);
    EXPECT_EQ(mode, 1);
    mode = -2;
    EXPECT_EQ(here.FindVehicleNearCamera(a, 1, 500.0, mode, there.Position), &there);
    mode = 0;
    EXPECT_EQ(here.FindVehicleNearCamera(a, 1, 1.0, mode, there.RearEnd), nullptr) << "beyond the range";
}

TEST_F(Consist, PoweredUnitMemberOfAMultipleUnitLooksAtCouplerOneFirst) {
    TDynamicObject &car = *vehicle_at("ve30-2", b, 50.0);
    TDynamicObject &motor = *vehicle_at("ve30-1", b, 60.0);
    TDynamicObject &trailer = *vehicle_at("ve30-3", b, 40.0);
    car.Physics->VehicleTypeBits = train_type::ezt;
    for (TCouplerData &coupler : car.Physics->Couplers) {
        coupler.AllowedFlag |= coupling::permanent;
    }
    motor.Physics->PWR = 500.0;
    // Index 1 is the trailer, which has not been given power here. Because it is looked at first,
    // the search ends at car itself and does not reach the motor on index 0.
    car.Neighbours = {&motor, &trailer};
    EXPECT_EQ(car.PoweredUnitMember(), &car) << "the unpowered car behind decides";
    car.Neighbours = {&motor, nullptr};
    EXPECT_EQ(car.PoweredUnitMember(), &motor);
    car.Neighbours = {nullptr, nullptr};
}

// Records whether the vehicle's physics still existed when it went.
class witness_driver : public TAutoDriver {
public:
    explicit witness_driver(bool &physics_seen) : seen(physics_seen) {}
    // Runs before the base destructor and reads through Vehicle, so the vehicle's Physics must
    // outlive its Driver.
    ~witness_driver() override { seen = Vehicle != nullptr && Vehicle->Physics != nullptr; }
    bool &seen;
};

TEST_F(Consist, TheDriverMovesByOwnershipAndGoesBeforeThePhysics) {
    // Declared outside the block because the driver writes to it when the vehicles are destroyed
    // at the block's end.
    bool physics_seen = false;
    {
        TDynamicObject from;
        TDynamicObject to;
        from.Physics = std::make_unique<TVehiclePhysics>(0.0, "ve30", "ve30-1", 1);
        to.Physics = std::make_unique<TVehiclePhysics>(0.0, "ve30", "ve30-2", 1);
        from.Driver = std::make_unique<witness_driver>(physics_seen);
        TAutoDriver *driver = from.Driver.get();
        driver->Vehicle = &from;
        from.SwapDriverWith(to);
        EXPECT_EQ(to.Driver.get(), driver);
        EXPECT_EQ(from.Driver, nullptr);
        EXPECT_EQ(driver->Vehicle, &to);
    }
    EXPECT_TRUE(physics_seen);
}

TEST_F(Consist, AVehicleLeavingTheWorldIsUnlinkedFromNeighboursTracksAndCircuits) {
    // Set before the vehicles are placed so that they are counted: two units of occupancy each, 4
    // together and 2 after one leaves.
    a->Isolated = TIsolated::FindOrCreate("ic3");
    TDynamicObject &stays = *vehicle_at("ve30-1", a, 24.0);
    TDynamicObject &goes = *vehicle_at("ve30-2", a, 34.0);
    stays.ScanObjects(1, 300.0);
    stays.AddCoupling(0);
    ASSERT_EQ(a->Isolated->Occupancy, 4);
    goes.LeaveWorld();
    EXPECT_EQ(stays.Neighbours[0], nullptr);
    EXPECT_EQ(stays.NeighbourCoupler[0], 2);
    EXPECT_EQ(stays.Physics->Couplers[0].Neighbour, nullptr);
    EXPECT_EQ(stays.Physics->Couplers[0].CouplingBits, 0);
    EXPECT_FALSE(a->HasVehicle(&goes));
    EXPECT_EQ(a->Isolated->Occupancy, 2);
    EXPECT_FALSE(goes.OnTrack);
}

} // namespace
} // namespace vk38::test
