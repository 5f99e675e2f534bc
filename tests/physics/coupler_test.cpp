/*
 * Tests the coupler physics between neighbouring vehicles: gap geometry, buffer and coupling
 * forces, collision impulses, coupling, uncoupling, breaking and sounds. In a motion_train vehicle
 * 0 leads, and its end 1 faces end 0 of the vehicle behind. Some tests fix positions and speeds by
 * hand and call one coupler method, while others step the whole train and check what builds up
 * over time. Speeds and gaps have to be set before the call under test, since the forces and
 * collisions are worked out from them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "foundation/config.h"
#include "foundation/log.h"
#include "physics/vehicle_physics.h"
#include "tests/physics/motion_train.h"
#include "tests/physics/physics_state_test.h"

namespace {

using vk38::test::motion_train;

// Step length in seconds, so 100 steps simulate one second.
constexpr double dt = 0.01;

class CouplerTest : public vk38::test::PhysicsStateTest {
protected:
    // Sums signed momentum along the train, which only works while the vehicles face the same way.
    // With one turned round its term needs the opposite sign.
    static double momentum(motion_train &train) {
        double p = 0.0;
        for (auto &v : train.vehicles)
            p += v->TotalMass * v->Velocity;
        return p;
    }

    // Places the rear vehicle so that the faces are `gap` apart.
    static void set_gap(motion_train &train, double gap) {
        // Half of each length separates a centre from its face. Two 14 m vehicles with the leader
        // at 0 and a gap of 0.5 put the rear centre at -14.5.
        train[1].Location.x = train[0].Location.x - (train[0].L + train[1].L) * 0.5 - gap;
        // The train keeps its own position for each vehicle, so it has to follow Location. The
        // distances are then refreshed on both vehicles, because each coupler stores its own Gap.
        train.positions[1] = train[1].Location.x;
        for (auto &v : train.vehicles)
            v->UpdateCouplerDistances();
    }
};

TEST_F(CouplerTest, SignsAndGapOverTheHorizontalPlane) {
    EXPECT_EQ(SideSign(0), -1);
    EXPECT_EQ(SideSign(1), 1);
    // Only 0 and 1 are ends; 2 yields a neutral 0 instead of a direction.
    EXPECT_EQ(SideSign(2), 0);
    // Like ends give -1 because the two vehicles then face opposite ways; end 0 against end 1
    // gives 1.
    EXPECT_EQ(FacingSign(0, 0), -1);
    EXPECT_EQ(FacingSign(1, 1), -1);
    EXPECT_EQ(FacingSign(0, 1), 1);
    // The centres are 14.5 apart along x, less half of each length, 14, leaves 0.5. The third
    // coordinate, 9, is height and must not count. In the next check a 3-4-5 triangle gives 5 - 4
    // = 1.
    EXPECT_DOUBLE_EQ(CouplerGap({0, 0, 0}, {-14.5, 0, 9}, 14, 14), 0.5);
    EXPECT_DOUBLE_EQ(CouplerGap({0, 0, 0}, {3, 4, 0}, 6, 2), 1.0);
}

TEST_F(CouplerTest, BuffersPushOnlyInContactAndTheCouplingPullsOnlyWhenCoupled) {
    struct Case {
        const char *what;
        int bits;
        double gap;
        double front_shift; // PendingShift of the leading vehicle
        double rear_force;  // on the rear vehicle, + towards its front
    };
    // Expected stiffness of the buffers and of the coupling. Compressing by 0.05 gives -1750 on
    // the rear vehicle, while stretching by 0.02 gives 1100. In the last case a shift of 0.004
    // counts as a stretch of 0.04.
    const double kb = 35000.0;
    const double kc = 55000.0;
    const Case cases[] = {
        {"apart", 0, 0.5, 0.0, 0.0},
        {"touching", 0, 0.0, 0.0, 0.0},
        {"buffers compressed", 0, -0.05, 0.0, -0.05 * kb},
        {"coupled, stretched", 3, 0.02, 0.0, 0.02 * kc},
        {"coupled, the leader about to move on", 3, 0.0, 0.004, 0.04 * kc},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        motion_train train(2, 0.0, c.bits);
        set_gap(train, c.gap);
        train[0].PendingShift = c.front_shift;
        // Each vehicle works out the force at its own end, so the two results must be equal and
        // opposite or the pair would accelerate itself.
        const double on_front = train[0].CouplerForce(1, dt);
        const double on_rear = train[1].CouplerForce(0, dt);
        EXPECT_NEAR(on_rear, c.rear_force, 1e-6);
        EXPECT_NEAR(on_front, -c.rear_force, 1e-6);
        EXPECT_EQ(train[1].Couplers[0].CollisionPending, 0);
    }
}

TEST_F(CouplerTest, AVehicleRunningIntoAnotherIsHeldByTheBuffers) {
    motion_train train(2, 0.3, 0);
    train[1].Velocity = 1.0;
    const double before = momentum(train);
    // Starts above zero so that the later check for a negative gap passes only if the buffers
    // really touched.
    double closest = 1.0;
    for (int i = 0; i < 500; ++i) {
        train.step(dt);
        closest = std::min(closest, train[1].Couplers[0].Gap);
    }
    // Buffer travel of both vehicles, and what one step can add to it.
    EXPECT_GT(closest, -(0.105 + 0.105) - 0.02);
    EXPECT_LT(closest, 0.0);
    EXPECT_GT(train[0].Velocity, 0.3);
    // The vehicles are not coupled, so once the buffers have pushed them apart the rear one may
    // not be faster than the leader.
    EXPECT_LE(train[1].Velocity, train[0].Velocity);
    EXPECT_LE(momentum(train), before);
    // Bit 4 marks a buffer clash and bit 1 a hard one; this impact has to sound without being
    // hard.
    EXPECT_NE(train[0].Couplers[1].CouplerSounds & 4, 0);
    EXPECT_EQ(train[0].Couplers[1].CouplerSounds & 1, 0);
}

TEST_F(CouplerTest, MomentumIsConservedInACollisionWithoutDamping) {
    motion_train train(2, 0.3, 0);
    train[1].M = 40000.0;
    for (auto &v : train.vehicles) {
        // TotalMass must take in the new M before momentum is read. The resistances are zeroed
        // after this call so that the zeros are the last values written.
        v->UpdateMassAndResistance();
        v->RollingResistance = v->StartingResistance = v->AirDragCoefficient = 0.0;
        for (TCouplerData &c : v->Couplers)
            c.beta = 0.0;
    }
    train[1].Velocity = 1.5;
    const double before = momentum(train);
    bool collided = false;
    for (int i = 0; i < 1000; ++i) {
        train.step(dt);
        collided = collided || train[1].Couplers[0].CollisionPending != 0;
        // The tolerance is relative to the starting momentum, and checking each step shows exactly
        // where an error enters.
        ASSERT_NEAR(momentum(train), before, 1e-9 * before) << "step " << i;
    }
    // Without this the test could pass on buffer forces alone, never reaching the collision code.
    EXPECT_TRUE(collided);
    EXPECT_GT(train[0].Velocity, train[1].Velocity);
}

TEST_F(CouplerTest, CollisionImpulse) {
    struct Case {
        // beta is the share of the energy about the centre of mass that is lost, so speeds
        // relative to that centre shrink by sqrt(1 - beta). For 22 and 20 with beta 0.5 the centre
        // moves at 21 and each vehicle ends sqrt(0.5) away from it.
        double va, vb, ma, mb, beta;
        bool not_coupled;
        double va_after, vb_after;
    };
    const Case cases[] = {
        {2.0, 0.0, 1000.0, 1000.0, 0.0, true, 0.0, 2.0},              // equal masses swap
        {0.0, 2.0, 1000.0, 1000.0, 0.0, true, 0.0, 2.0},              // separating, free: nothing
        {0.0, 2.0, 1000.0, 1000.0, 0.0, false, 2.0, 0.0},             // separating, coupled: the coupling pulls
        // damping shrinks the motion about the centre of mass (1 m/s), keeping momentum
        {2.0, 0.0, 1000.0, 1000.0, 0.5, true, 1.0 - std::sqrt(0.5), 1.0 + std::sqrt(0.5)},
        {22.0, 20.0, 1000.0, 1000.0, 0.5, false, 21.0 - std::sqrt(0.5), 21.0 + std::sqrt(0.5)},
        {1.0, 0.0, 3000.0, 1000.0, 0.0, true, 0.5, 1.5},
        {2.0, 0.0, 0.0, 0.0, 0.0, true, 2.0, 0.0},                    // no mass: nothing
        {2.0, 0.0, 1000.0, 1000.0, 3.0, true, 1.0, 1.0},              // a loss above 1: they move on together
    };
    for (const Case &c : cases) {
        // The speeds are passed by reference and overwritten, hence the copies of the constant
        // case values.
        double va = c.va;
        double vb = c.vb;
        const double p = CollisionImpulse(va, vb, c.ma, c.mb, c.beta, c.not_coupled);
        EXPECT_NEAR(va, c.va_after, 1e-12) << c.va << " " << c.vb << " " << c.beta;
        EXPECT_NEAR(vb, c.vb_after, 1e-12) << c.va << " " << c.vb << " " << c.beta;
        // Guards the case with no mass, where dividing by the mass sum would give NaN or infinity.
        EXPECT_TRUE(std::isfinite(p));
        if (c.va_after == c.va && c.vb_after == c.vb) {
            EXPECT_EQ(p, 0.0);
        }
    }
    double va = 1.0, vb = 0.0;
    // The result is the difference of the new speeds times the first mass. The centre moves at
    // 0.75, so 1 becomes 0.5 and 0 becomes 1.5, giving 3000.
    EXPECT_DOUBLE_EQ(CollisionImpulse(va, vb, 3000.0, 1000.0, 0.0, true), (1.5 - 0.5) * 3000.0);
}

TEST_F(CouplerTest, ACollisionWithAVehicleFacingTheOtherWayConservesMomentum) {
    TVehiclePhysics a(0.0, "gk27", "gk27-a", 0), b(0.0, "gk27", "gk27-b", 0);
    vk38::test::set_up_wagon(a);
    vk38::test::set_up_wagon(b);
    b.M = 30000.0;
    b.UpdateMassAndResistance();
    a.Location = {0, 0, 0};
    b.Location = {14.0, 0, 0};
    // With 0 bits nothing is coupled, but the neighbour is still recorded. Both vehicles do this
    // for themselves, since a call that does not couple need not set the other side's pointer.
    b.Couple(0, 0, &a, 0, false);
    a.Couple(0, 0, &b, 0, false);
    for (TCouplerData *c : {&a.Couplers[0], &b.Couplers[0]})
        c->beta = 0.0;
    a.Velocity = 2.0;  // towards b
    b.Velocity = 1.0;  // towards a, along b's own front
    // b's speed is measured along its own front, which points back at a, so its share is
    // subtracted.
    const double before = a.TotalMass * a.Velocity - b.TotalMass * b.Velocity;
    a.CouplerCollision(0, dt);
    EXPECT_NEAR(a.TotalMass * a.Velocity - b.TotalMass * b.Velocity, before, 1e-9);
    EXPECT_LT(a.Velocity, 0.0); // the lighter vehicle bounces back
    // The impact changes Velocity at once and leaves nothing in Acceleration that a later step
    // could apply again.
    EXPECT_EQ(a.Acceleration, 0.0);
}

TEST_F(CouplerTest, ACollisionNeedsANeighbourAndATimeStep) {
    motion_train train(2, 0.0, 0);
    train[1].Velocity = 1.0;
    // Four calls that must do nothing: a zero step, a negative step, the free end 1 of the last
    // vehicle, and an end number out of range.
    train[1].CouplerCollision(0, 0.0);
    train[1].CouplerCollision(0, -dt);
    train[1].CouplerCollision(1, dt);
    train[1].CouplerCollision(5, dt);
    EXPECT_EQ(train[1].Velocity, 1.0);
    EXPECT_EQ(train[0].Velocity, 0.0);
    EXPECT_EQ(train[1].Acceleration, 0.0);
}

TEST_F(CouplerTest, AnAutomaticCouplerCouplesItselfWhenPushedBeyondTheBufferTravel) {
    struct Case {
        int type;
        double gap;
        bool pending;
        int bits;
    };
    const Case cases[] = {
        {coupler_kind::Automatic, -0.22, true, 39},
        {coupler_kind::Automatic, -0.1, false, 0},
        {coupler_kind::Screw, -0.22, true, 0},
    };
    for (const Case &c : cases) {
        motion_train train(2, 0.0, 0);
        for (auto &v : train.vehicles)
            for (TCouplerData &coupler : v->Couplers)
                coupler.CType = c.type;
        set_gap(train, c.gap);
        train[0].CouplerForce(1, dt);
        EXPECT_EQ(train[0].Couplers[1].CollisionPending != 0, c.pending) << c.type << " " << c.gap;
        EXPECT_EQ(train[0].Couplers[1].CouplingBits, c.bits) << c.type << " " << c.gap;
        EXPECT_EQ(train[0].Couplers[0].CouplingBits, 0);
        // CouplerForce couples only the end it was called for; the facing end follows when its own
        // vehicle computes its force.
        EXPECT_EQ(train[1].Couplers[0].CouplingBits, 0);
    }

    // Run together at walking pace: both faces couple and the pair stays together.
    motion_train train(2, 0.2, 0);
    for (auto &v : train.vehicles)
        for (TCouplerData &coupler : v->Couplers) {
            coupler.CType = coupler_kind::Automatic;
            // Shortens the travel to 0.04 for the pair, so that an impact at this speed can push
            // past it.
            coupler.DmaxB = 0.02;
        }
    train[1].Velocity = 1.5;
    for (int i = 0; i < 300; ++i)
        train.step(dt);
    EXPECT_EQ(train[0].Couplers[1].CouplingBits, 39);
    EXPECT_EQ(train[1].Couplers[0].CouplingBits, 39);
    // Another 20 seconds, so that a pair that coupled but drifts apart would be noticed.
    for (int i = 0; i < 2000; ++i) {
        train.step(dt);
        ASSERT_LT(train[1].Couplers[0].Gap, 0.3) << "step " << i;
    }
}

TEST_F(CouplerTest, CoupleChecksGapAndCouplerKinds) {
    struct Case {
        const char *what;
        double gap;
        int own_type, other_type, bits;
        bool forced, coupled;
    };
    const Case cases[] = {
        {"touching", 0.0, coupler_kind::Screw, coupler_kind::Screw, 3, false, true},
        {"too far", 0.02, coupler_kind::Screw, coupler_kind::Screw, 3, false, false},
        {"too far, forced", 0.02, coupler_kind::Screw, coupler_kind::Screw, 3, true, true},
        {"no coupler", 0.0, coupler_kind::none, coupler_kind::none, 3, false, false},
        {"kinds differ", 0.0, coupler_kind::Screw, coupler_kind::Automatic, 3, false, false},
        {"no bits", 0.0, coupler_kind::Screw, coupler_kind::Screw, 0, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        motion_train train(2, 0.0, 0);
        set_gap(train, c.gap);
        TVehiclePhysics &front = train[0];
        TVehiclePhysics &rear = train[1];
        front.Couplers[1].CType = c.own_type;
        rear.Couplers[0].CType = c.other_type;
        // Cleared first, so that the neighbour found afterwards can only come from the Couple
        // call, including when it refuses.
        front.Couplers[1].Neighbour = nullptr;
        EXPECT_EQ(front.Couple(1, 0, &rear, c.bits, c.forced), c.coupled);
        EXPECT_EQ(front.Couplers[1].Neighbour, &rear); // recorded either way
        EXPECT_NEAR(front.Couplers[1].Gap, c.gap, 1e-9);
        EXPECT_EQ(front.Couplers[1].CouplingBits, c.coupled ? c.bits : 0);
        EXPECT_EQ(rear.Couplers[0].CouplingBits, c.coupled ? c.bits : 0);
        EXPECT_EQ(rear.Couplers[0].NeighbourSide, 1);
        if (c.coupled) {
            EXPECT_EQ(rear.Couplers[0].Neighbour, &front);
            EXPECT_EQ(rear.Couplers[0].Gap, front.Couplers[1].Gap);
            // Only the vehicle that made the coupling carries the mark.
            EXPECT_EQ(front.Couplers[1].FirstCoupled, 1);
            EXPECT_EQ(rear.Couplers[0].FirstCoupled, 0);
            // Coupling more lines later leaves the first coupling where it was.
            EXPECT_TRUE(rear.Couple(0, 2, &front, 7, true));
            EXPECT_EQ(front.Couplers[1].FirstCoupled, 1);
            EXPECT_EQ(front.Couplers[1].CouplingBits, 7);
        }
    }
    motion_train train(2, 0.0, 0);
    // Forcing waives the distance check, not the need for a vehicle and valid ends. As second
    // argument 2 is accepted above, whereas 3 is refused, and so is 2 as the vehicle's own end.
    EXPECT_FALSE(train[0].Couple(1, 0, nullptr, 3, true));
    EXPECT_FALSE(train[0].Couple(1, 3, &train[1], 3, true));
    EXPECT_FALSE(train[0].Couple(2, 0, &train[1], 3, true));
}

TEST_F(CouplerTest, AScrewCouplerUnderTensionRefusesToUncouple) {
    struct Case {
        const char *what;
        int type;
        double gap;
        int bits;
        int damage;
        // Positive means the coupler is held, negative means these bits can be released, and 0
        // means nothing is coupled.
        int state;
        bool freed;
        int bits_after;
    };
    const Case cases[] = {
        {"screw, tight", coupler_kind::Screw, 0.1, 3, 0, 3, false, 1},
        {"screw, slack", coupler_kind::Screw, 0.3, 3, 0, -3, true, 0},
        {"screw, buffers compressed", coupler_kind::Screw, -0.05, 3, 0, -3, true, 0},
        {"automatic, tight", coupler_kind::Automatic, 0.1, 3, 0, -3, true, 0},
        {"screw, tight, broken", coupler_kind::Screw, 0.1, 3, damage::coupler_broken, -3, true, 0},
        {"screw, tight, no mechanical bit", coupler_kind::Screw, 0.1, 2, 0, -2, true, 0},
        {"recorded, not coupled", coupler_kind::Screw, 0.1, 0, 0, 0, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        motion_train train(2, 0.0, 0);
        TVehiclePhysics &front = train[0];
        TVehiclePhysics &rear = train[1];
        for (TCouplerData *coupler : {&front.Couplers[1], &rear.Couplers[0]})
            coupler->CType = c.type;
        if (c.bits != 0) {
            // Coupled while the faces touch and only then pulled to the wanted gap, since set_gap
            // leaves the bits alone.
            ASSERT_TRUE(front.Couple(1, 0, &rear, c.bits, true));
        }
        set_gap(train, c.gap);
        front.DamageFlags = c.damage;
        EXPECT_EQ(front.UncouplingState(1), c.state);
        EXPECT_EQ(front.Uncouple(1), c.freed);
        EXPECT_EQ(front.Couplers[1].CouplingBits, c.bits_after);
        EXPECT_EQ(rear.Couplers[0].CouplingBits, c.bits_after);
    }
    motion_train single(1, 0.0, 0);
    // With no neighbour at all Uncouple reports success, unlike the recorded but uncoupled
    // neighbour above, though both have state 0.
    EXPECT_EQ(single[0].UncouplingState(0), 0);
    EXPECT_TRUE(single[0].Uncouple(0));
}

TEST_F(CouplerTest, ASeededOverloadBreaksTheCouplerWithItsLogLine) {
    motion_train train(2, 0.0, coupling::mechanical | coupling::brake_pipe);
    TVehiclePhysics &front = train[0];
    TVehiclePhysics &rear = train[1];
    // The impulse of one jerk, and a coupler rated just below it: each jerk
    // then breaks it with a chance of about 2 %.
    double vr = -1.0, vf = 0.0;
    const double impulse_force =
        std::abs(CollisionImpulse(vr, vf, rear.TotalMass, front.TotalMass, 0.35, false) / dt);
    // Solved so that 5 * (FmaxC + 1) equals 0.999 of the jerk's force, which puts every jerk just
    // over the limit.
    front.Couplers[1].FmaxC = 0.999 * impulse_force / 5.0 - 1.0;

    // A collision changes the speeds, so each jerk restores them and the stretch; otherwise later
    // ones would be weaker than the force computed above.
    const auto jerk = [&] {
        front.Velocity = 0.0;
        rear.Velocity = -1.0;
        front.Couplers[1].Deformation = 0.3;
        front.CouplerCollision(1, dt);
    };
    Global.random_engine.seed(4711);
    int jerks = 0;
    // At about 2 % a break is expected after some 50 jerks. The cap only keeps a coupler that
    // never breaks from hanging the test.
    while (front.Couplers[1].CouplingBits != 0 && jerks < 5000) {
        jerk();
        ++jerks;
    }
    ASSERT_EQ(front.Couplers[1].CouplingBits, 0) << jerks;
    EXPECT_EQ(rear.Couplers[0].CouplingBits, 0);
    EXPECT_NE(front.DamageFlags & damage::coupler_broken, 0);
    EXPECT_EQ(front.StateChanged, 1);
    EXPECT_EQ(front.AlarmChain, 1);
    const auto lines = recent_log_lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Bad driving: gk27-0 broke a coupler"), 1);

    // The same seed breaks it after the same number of jerks.
    motion_train again(2, 0.0, coupling::mechanical | coupling::brake_pipe);
    again[0].Couplers[1].FmaxC = front.Couplers[1].FmaxC;
    // The random engine is global and the first run has advanced it, so it must be seeded again to
    // repeat the sequence.
    Global.random_engine.seed(4711);
    int again_jerks = 0;
    while (again[0].Couplers[1].CouplingBits != 0 && again_jerks < 5000) {
        again[0].Velocity = 0.0;
        again[1].Velocity = -1.0;
        again[0].Couplers[1].Deformation = 0.3;
        again[0].CouplerCollision(1, dt);
        ++again_jerks;
    }
    EXPECT_EQ(again_jerks, jerks);
}

TEST_F(CouplerTest, NoBreakInDebugModeOrUnderCompression) {
    // The first pass pulls the pair apart in debug mode, the second presses it together with debug
    // mode off. Each leaves just one reason for the coupler to hold.
    for (const bool debug : {true, false}) {
        DebugModeFlag = debug;
        motion_train train(2, 0.0, 3);
        TVehiclePhysics &front = train[0];
        TVehiclePhysics &rear = train[1];
        // A zero rating makes strength no obstacle to a break, and 2000 tries make a lucky escape
        // very unlikely.
        front.Couplers[1].FmaxC = 0.0;
        for (int i = 0; i < 2000; ++i) {
            front.Velocity = debug ? 0.0 : -1.0;
            rear.Velocity = debug ? -1.0 : 0.0;
            front.Couplers[1].Deformation = debug ? 0.3 : -0.3;
            front.CouplerCollision(1, dt);
        }
        EXPECT_EQ(front.Couplers[1].CouplingBits, 3) << debug;
        EXPECT_EQ(front.DamageFlags, 0) << debug;
    }
}

TEST_F(CouplerTest, CouplerSounds) {
    struct Case {
        const char *what;
        int bits;
        double gap;
        double front_speed, rear_speed;
        // Bit 4 is a buffer clash, 2 a stretching coupling, and 1 is added when it is hard.
        // Closing at 1 m/s stays soft and 6 m/s is hard; for the coupling a difference of 0.01 is
        // soft and 0.1 is hard.
        int sounds; // on the leading vehicle's rear coupler
    };
    const Case cases[] = {
        {"buffer clash", 0, -0.01, 0.0, 1.0, 4},
        {"hard clash", 0, -0.01, 0.0, 6.0, 4 | 1},
        {"buffers spring apart", 0, -0.01, 1.0, 0.0, 0},
        {"coupling stretches", 3, 0.01, 1.0, 0.99, 2},
        {"coupling jerks", 3, 0.01, 1.0, 0.9, 2 | 1},
        {"coupling stretches at a crawl", 3, 0.01, 0.2, 0.1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        motion_train train(2, 0.0, c.bits);
        set_gap(train, c.gap);
        train[0].Velocity = c.front_speed;
        // Set by hand because no step runs here. It separates the crawl at 0.72 km/h, which stays
        // silent, from the same 0.1 m/s difference at 3.6 km/h, which jerks.
        train[0].SpeedKmh = std::abs(c.front_speed) * 3.6;
        train[1].Velocity = c.rear_speed;
        train[0].CouplerForce(1, dt);
        EXPECT_EQ(train[0].Couplers[1].CouplerSounds, c.sounds);
    }
}

TEST_F(CouplerTest, UnlinkingClearsBothSidesOfEveryNeighbour) {
    motion_train train(3, 0.0, 3);
    // Has to happen before the vehicle is removed, because its neighbours hold plain pointers to
    // it.
    train[1].UnlinkNeighbours();
    for (const TCouplerData &c : train[1].Couplers) {
        EXPECT_EQ(c.Neighbour, nullptr);
        EXPECT_EQ(c.CouplingBits, 0);
    }
    EXPECT_EQ(train[0].Couplers[1].Neighbour, nullptr);
    EXPECT_EQ(train[0].Couplers[1].CouplingBits, 0);
    EXPECT_EQ(train[2].Couplers[0].Neighbour, nullptr);
    // Stepping the rest afterwards touches nothing that went away.
    train.vehicles.erase(train.vehicles.begin() + 1);
    // Positions are matched to vehicles by index, so the same entry must go from both lists.
    train.positions.erase(train.positions.begin() + 1);
    for (int i = 0; i < 10; ++i)
        train.step(dt);
}

} // namespace
