/*
 * Tests how a driver's cab attaches to a vehicle and what follows from that. BindVehicle settles
 * which physics the driver sits in (occupied), which one is driven (controlled) and which other
 * powered unit goes with it (secondUnit). EnterVehicle and ChangeCab are checked for what they
 * leave changed even when they return false. Further tests cover the way from cab to world
 * coordinates, the storage and naming of the cab's controls, and the release of the cab when its
 * consist leaves the world.
 */
#include "tests/cab/cab_vehicle_support.h"

#include "ai/auto_driver.h"
#include "foundation/log.h"
#include "model/submodel.h"
#include "simulation/world_state.h"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

namespace vk38::test {
namespace {

using CabBinding = CabVehicleTest;

TEST_F(CabBinding, TheFixtureJoinsEachUnitForGoodAndTheUnitsOverTheirPoweredCars) {
    const auto units = two_units(1500.0);
    // Along the line the cars stand b1, a1, a2, b2. The second unit is turned round, so coupler 0
    // of both powered cars leads to their own trailer and coupler 1 to the other unit.
    const TVehiclePhysics &b1 = *units[0].trailer->Physics;
    const TVehiclePhysics &a1 = *units[0].powered->Physics;
    const TVehiclePhysics &a2 = *units[1].powered->Physics;
    const TVehiclePhysics &b2 = *units[1].trailer->Physics;
    EXPECT_EQ(b1.Couplers[1].Neighbour, &a1);
    // Inside a unit only the permanent bits are asked for, whatever else is set. The link between
    // the units is compared whole below, so an extra bit there fails.
    EXPECT_EQ(a1.Couplers[0].CouplingBits & coupling::permanent, coupling::permanent);
    EXPECT_EQ(a1.Couplers[1].Neighbour, &a2);
    EXPECT_EQ(a1.Couplers[1].CouplingBits, control_coupling);
    EXPECT_EQ(a2.Couplers[0].Neighbour, &b2);
    EXPECT_EQ(b2.Couplers[1].Neighbour, &a2);
    EXPECT_EQ(b1.VehicleTypeBits, train_type::ezt);
    // The binding tests rely on this split: the trailer has to count as unpowered and its partner
    // as powered.
    EXPECT_LT(b1.PWR, 1.0);
    EXPECT_GT(a1.PWR, 1.0);
}

TEST_F(CabBinding, TheDemoLocomotiveAndAWagonDriveTheirOwnPhysics) {
    const auto train = demo_train(1500.0, 2);
    for (TDynamicObject *vehicle : train) {
        // Each bind follows the last with no unbinding between, so it has to replace the pointers
        // of the previous vehicle itself.
        cab->BindVehicle(vehicle);
        EXPECT_EQ(cab->vehicle, vehicle);
        EXPECT_EQ(cab->controlled, vehicle->Physics.get()) << vehicle->Name;
        EXPECT_EQ(cab->occupied, vehicle->Physics.get()) << vehicle->Name;
        EXPECT_EQ(cab->secondUnit, nullptr) << vehicle->Name << ": wagons have no power";
    }
    // Null is valid input and unbinds; a pointer left over here would still lead to the last
    // wagon.
    cab->BindVehicle(nullptr);
    EXPECT_EQ(cab->vehicle, nullptr);
    EXPECT_EQ(cab->controlled, nullptr);
    EXPECT_EQ(cab->occupied, nullptr);
}

TEST_F(CabBinding, TheUnpoweredCarDrivesItsPoweredCarAndStaysOccupied) {
    const auto units = two_units(1500.0);
    const unit &first = units[0];
    const unit &second = units[1];

    cab->BindVehicle(first.trailer);
    // Here the two pointers part: the power is in one car, while the driver sits in the other.
    EXPECT_EQ(cab->controlled, first.powered->Physics.get());
    EXPECT_EQ(cab->occupied, first.trailer->Physics.get());
    EXPECT_EQ(cab->secondUnit, nullptr) << "a trailer has no power of its own";

    // Turned round, the second unit's trailer meets its powered car on coupler 1 too.
    cab->BindVehicle(second.trailer);
    EXPECT_EQ(cab->controlled, second.powered->Physics.get());
    EXPECT_EQ(cab->occupied, second.trailer->Physics.get());
}

TEST_F(CabBinding, APoweredCarFindsTheOtherUnitOverTheControlCoupling) {
    const auto units = two_units(1500.0);
    cab->BindVehicle(units[0].powered);
    EXPECT_EQ(cab->controlled, units[0].powered->Physics.get());
    EXPECT_EQ(cab->occupied, units[0].powered->Physics.get());
    EXPECT_EQ(cab->secondUnit, units[1].powered->Physics.get());

    // Alone, the unit has no second one; a stale one from before does not stay.
    cab->BindVehicle(ezt_unit("3", 300.0).powered);
    EXPECT_EQ(cab->secondUnit, nullptr);
}

// A trailer between two powered cars: p0 on its coupler 0, p1 on its coupler 1.
TEST_F(CabBinding, ATrailerTriesCoupler1BeforeCoupler0) {
    // Each car is set back by the lengths of those before it, which gives the order p0, trailer,
    // p1.
    TDynamicObject *p0 = load_test("ve38a-10", "ve38a", 1500.0);
    TDynamicObject *trailer = load_test("ve38b-10", "ve38b", 1500.0 - p0->Physics->L, "headdriver");
    TDynamicObject *p1 = load_test("ve38a-11", "ve38a", 1500.0 - p0->Physics->L - trailer->Physics->L);
    p0->CoupleTo(trailer, unit_coupling);
    trailer->CoupleTo(p1, unit_coupling);
    TVehiclePhysics &t = *trailer->Physics;
    // The expected results depend on which side each powered car is on, so the test stops here if
    // the sides are swapped.
    ASSERT_EQ(t.Couplers[0].Neighbour, p0->Physics.get());
    ASSERT_EQ(t.Couplers[1].Neighbour, p1->Physics.get());

    struct binding_case {
        const char *what;
        bool coupler0_permanent;
        bool coupler1_permanent;
        double p1_power;
        TVehiclePhysics *expected;
    };
    // Expecting &t means that the trailer falls back on its own physics. In the third row coupler
    // 1 is allowed but p1 has no power, and the result is &t although p0 would have served.
    const binding_case cases[] = {
        {"both sides allowed", true, true, 1600.0, p1->Physics.get()},
        {"only coupler 0", true, false, 1600.0, p0->Physics.get()},
        {"coupler 1 unpowered: coupler 0 is not tried", true, true, 0.0, &t},
        {"neither side", false, false, 1600.0, &t},
    };
    for (const binding_case &c : cases) {
        // 0xAF and 0x2F differ only in bit 0x80, so that bit alone switches a side on or off. The
        // cars stay coupled throughout; what changes is AllowedFlag.
        t.Couplers[0].AllowedFlag = c.coupler0_permanent ? 0xAF : 0x2F;
        t.Couplers[1].AllowedFlag = c.coupler1_permanent ? 0xAF : 0x2F;
        // Written in every case, so the zero power of one row does not carry over into the next.
        p1->Physics->PWR = c.p1_power;
        cab->BindVehicle(trailer);
        EXPECT_EQ(cab->controlled, c.expected) << c.what;
        EXPECT_EQ(cab->occupied, &t) << c.what;
    }
}

TEST_F(CabBinding, EnteringAVehicleWithoutADriverIsRefused) {
    const auto train = demo_train(1500.0, 1);
    TDynamicObject *wagon = train[1];
    ASSERT_FALSE(wagon->Driver);
    // Cleared first, so that the one line counted below comes from this call.
    reset_log_state();

    // The refusal comes before any binding, so the cab stays as it was, here unbound.
    EXPECT_FALSE(cab->EnterVehicle(wagon, false));
    EXPECT_EQ(log_lines_with("Bad config: can't take control of inactive vehicle \"gk27-101\""), 1);
    EXPECT_EQ(cab->vehicle, nullptr) << "nothing else changes";
    EXPECT_FALSE(wagon->CabBound);
}

TEST_F(CabBinding, EnteringBindsAndMarksTheVehicleBeforeItsAppearanceLoads) {
    const auto units = two_units(1500.0);
    TDynamicObject *trailer = units[0].trailer;
    ASSERT_TRUE(trailer->Driver);
    // Values other than zero, so that the zeros expected below prove a reset and not just an
    // untouched start.
    cab->viewerPosition = {1.0, 2.0, 3.0};
    cab->swayVelocity = {0.5, 0.5, 0.5};

    // There is no appearance file for the test unit, so the cab is not loaded.
    EXPECT_FALSE(cab->EnterVehicle(trailer, false));
    // Unlike the refusal of a vehicle without a driver, this false comes after the work has begun:
    // the vehicle stays bound and marked. A caller cannot take false to mean that nothing changed.
    EXPECT_EQ(cab->vehicle, trailer);
    EXPECT_EQ(cab->controlled, units[0].powered->Physics.get());
    EXPECT_TRUE(trailer->CabBound);
    EXPECT_DOUBLE_EQ(cab->headSpring.stiffness, 125.0);
    EXPECT_DOUBLE_EQ(cab->headSpring.damping, 0.002);
    EXPECT_DOUBLE_EQ(cab->headSpring.restLength, 0.01);
    EXPECT_EQ(cab->viewerPosition, glm::dvec3(0.0));
    EXPECT_EQ(cab->swayVelocity, glm::dvec3(0.0));
    EXPECT_EQ(cab->mechSpring, (std::array<double, 6>{0.2, 0.2, 0.1, 0.15, 0.05, 0.1}));
}

TEST_F(CabBinding, UnderTheAIAChangeOfCabOnlyMovesTheOccupiedIndexWithinItsRange) {
    const auto train = demo_train(1500.0, 1);
    TDynamicObject *loco = train[0];
    loco->Driver->AIControlled = true;
    TVehiclePhysics &physics = *loco->Physics;
    cab->BindVehicle(loco);

    struct step {
        int from;
        int direction;
        int to;
    };
    // The index stays within -1 to 1: 1 by 1 remains 1, while 0 by -1 gives -1. A direction of 2
    // or -2 is ignored and not cut down to a single step, so 0 stays 0.
    const step steps[] = {{1, 1, 1}, {1, -1, 0}, {0, -1, -1}, {-1, -1, -1}, {-1, 1, 0}, {0, 2, 0}, {0, -2, 0}};
    for (const step &s : steps) {
        physics.OccupiedCab = s.from;
        physics.ActivatedCab = 0;
        // The result is false even for a step that moved the index, such as 1 to 0; only
        // OccupiedCab tells whether it moved.
        EXPECT_FALSE(cab->ChangeCab(s.direction));
        EXPECT_EQ(physics.OccupiedCab, s.to) << s.from << " by " << s.direction;
        EXPECT_EQ(physics.ActivatedCab, 0) << "no cab is activated";
    }

    // A vehicle without a driver object is treated the same way.
    cab->BindVehicle(train[1]);
    train[1]->Physics->OccupiedCab = 0;
    EXPECT_FALSE(cab->ChangeCab(1));
    EXPECT_EQ(train[1]->Physics->OccupiedCab, 1);
}

TEST_F(CabBinding, AUsersChangeOfCabThatFailsActivatesTheOccupiedCabAgain) {
    const auto train = demo_train(1500.0, 1);
    TDynamicObject *loco = train[0];
    loco->Driver->AIControlled = false;
    TVehiclePhysics &physics = *loco->Physics;
    cab->BindVehicle(loco);

    // The demo has no appearance file, so the new cab does not load.
    physics.OccupiedCab = 0;
    // The index moves from 0 to 1 before loading fails, and it is not taken back. ActivatedCab has
    // to follow to 1, or the driver would sit in a cab that is not active.
    EXPECT_FALSE(cab->ChangeCab(1));
    EXPECT_EQ(physics.OccupiedCab, 1);
    EXPECT_EQ(physics.ActivatedCab, 1);

    // A change the physics refuses keeps the cab it had, active.
    EXPECT_FALSE(cab->ChangeCab(1));
    // 1 is already the end of the range, so this step is refused. The return value is the same
    // false as for the failed load above.
    EXPECT_EQ(physics.OccupiedCab, 1);
    EXPECT_EQ(physics.ActivatedCab, 1);
}

TEST_F(CabBinding, WindowAndViewerPositionsGoThroughTheVehiclesMatrix) {
    const auto train = demo_train(1500.0, 0);
    TDynamicObject *loco = train[0];
    cab->BindVehicle(loco);
    // Turned a quarter round about y and raised 2 m.
    loco->ModelMatrix = glm::rotate(glm::translate(glm::dmat4(1.0), glm::dvec3(0.0, 2.0, 0.0)),
                                    glm::radians(90.0), glm::dvec3(0.0, 1.0, 0.0));
    // Only the bounds that the results need are set, and they differ between sides and cabs so
    // that a mix-up shows.
    TCabRecord &front = cab->cabs[1];
    front.minX = -1.0;
    front.maxX = 1.2;
    front.minY = 1.3;
    front.maxZ = 7.0;
    TCabRecord &rear = cab->cabs[2];
    rear.minX = -1.1;
    rear.maxX = 1.0;
    rear.minY = 1.4;
    rear.minZ = -7.5;

    cab->currentCab = 0;
    // Cab 0 has no window position and gives plain zero without the matrix, which would have
    // raised the origin to (0, 2, 0).
    EXPECT_EQ(cab->WindowViewPosition(true), glm::dvec3(0.0));
    EXPECT_EQ(cab->WindowViewPosition(false), glm::dvec3(0.0));

    // The quarter turn takes (x, y, z) to (z, y + 2, -x).
    const auto near = [](const glm::dvec3 &a, const glm::dvec3 &b) { return glm::length(a - b) < 1e-9; };
    cab->currentCab = 1;
    // The point in the cab is maxX, minY + 1.5 and maxZ, so (1.2, 2.8, 7.0), which the matrix
    // takes to (7.0, 4.8, -1.2). Passing false takes minX instead.
    EXPECT_TRUE(near(cab->WindowViewPosition(true), {7.0, 4.8, -1.2}));
    EXPECT_TRUE(near(cab->WindowViewPosition(false), {7.0, 4.8, 1.0}));
    cab->currentCab = 2;
    // In the rear cab the sides swap, as it faces the other way: true now takes minX, and minZ
    // replaces maxZ. (-1.1, 2.9, -7.5) becomes (-7.5, 4.9, 1.1).
    EXPECT_TRUE(near(cab->WindowViewPosition(true), {-7.5, 4.9, 1.1}));
    EXPECT_TRUE(near(cab->WindowViewPosition(false), {-7.5, 4.9, -1.0}));

    cab->headPosition = {0.5, 1.0, 3.0};
    // The viewer's position has the vehicle's own position added after the matrix; the window
    // positions above do not.
    EXPECT_TRUE(near(cab->ViewerWorldPosition(), loco->Position + glm::dvec3(3.0, 3.0, -0.5)));
}

TEST(CabRecord, NewControlsNeverMoveAndAnIndexPastTheEndFails) {
    TCabRecord record;
    // An index of -1 adds a new control and returns a reference to it, which callers may keep
    // while more are added.
    TCabGauge &first = record.Gauge(-1);
    TCabButton &lamp = record.Button(-1);
    // A hundred more of each would make a container that moves its elements when growing do so,
    // and the addresses compared below would then differ.
    for (int i = 0; i < 100; ++i) {
        record.Gauge(-1);
        record.Button(-1);
    }
    EXPECT_EQ(&record.Gauge(0), &first);
    EXPECT_EQ(&record.Button(0), &lamp);
    EXPECT_EQ(record.gauges.size(), 101u);
    // With 101 gauges the last index is 100, so 101 is the first one past the end. The death is
    // checked only in builds without NDEBUG.
    EXPECT_DEBUG_DEATH(record.Gauge(101), "");
    EXPECT_DEBUG_DEATH(record.Button(101), "");
}

TEST(CabControlMap, NamesOnlyControlsAndKeepsTheFirstName) {
    TSubModel lever;
    TSubModel other;
    TCabGauge first;
    // Both gauges share one sub-model, and the map looks names up by sub-model, so the second Add
    // meets an entry that is already there and must leave it alone.
    first.subModel = &lever;
    TCabGauge second;
    second.subModel = &lever;
    TCabGauge unbound;

    TCabControlMap map;
    map.Add(first, "dirkey:");
    map.Add(second, "mainctrl:");
    map.Add(unbound, "scndctrl:");
    EXPECT_EQ(map.NameOf(&lever), "dirkey:");
    EXPECT_EQ(map.NameOf(&other), "");
    EXPECT_EQ(map.NameOf(nullptr), "") << "a control without a sub-model is not entered";
    map.Clear();
    EXPECT_EQ(map.NameOf(&lever), "");
}

TEST_F(CabBinding, AConsistLeavingTheWorldReleasesTheCabBoundToIt) {
    const auto train = demo_train(1500.0, 1);
    const unit other = ezt_unit("1", 500.0);
    TDriverCab &driven = create_driven_cab();
    EXPECT_EQ(&create_driven_cab(), &driven) << "there is only one";
    driven.BindVehicle(train[0]);
    // Set by hand because BindVehicle is called directly here, without EnterVehicle, which marks
    // the vehicle. The release needs a mark to clear.
    train[0]->CabBound = true;

    // Another consist leaving does not touch the cab.
    other.powered->OnTrack = false;
    // A car off the track goes only when a sweep is asked for, so the test raises this flag before
    // each drop_disabled call.
    vehicles_to_drop = true;
    EXPECT_TRUE(registry.drop_disabled());
    EXPECT_EQ(simulation::World.driven_cab, &driven);
    EXPECT_TRUE(train[0]->CabBound);

    // The wagon leaves the track, not the locomotive the cab is bound to. The cab is released all
    // the same, because the whole consist counts.
    train[1]->OnTrack = false;
    vehicles_to_drop = true;
    EXPECT_TRUE(registry.drop_disabled());
    EXPECT_EQ(simulation::World.driven_cab, nullptr);
    EXPECT_FALSE(train[0]->CabBound);
    release_driven_cab(); // nothing left to release
}

} // namespace
} // namespace vk38::test
