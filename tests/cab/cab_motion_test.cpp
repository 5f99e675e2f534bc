/*
 * Steps TDriverCab::UpdateViewerMotion on a demo locomotive and checks where viewer and head end
 * up, how the sway builds and dies away, and which cab record bounds the walk. The tests write
 * speed and accelerations straight into the vehicle's physics, so what a step sees is exactly what
 * the test set. Randomness comes from the shared Global.random_engine: the fixture seeds it, and
 * the number of outputs a step consumes tells which branches ran. The head spring is also checked
 * alone, without a vehicle.
 */
#include "tests/cab/cab_vehicle_support.h"

#include "ai/auto_driver.h"
#include "foundation/config.h"
#include "model/model_cache.h"

#include <gtest/gtest.h>

#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>

#include <cmath>
#include <filesystem>
#include <random>

namespace vk38::test {
namespace {

TEST(SpringDamper, PullsBackBeyondItsRestLengthOnly) {
    TSpringDamper spring;
    spring.SetCoefficients(125.0, 0.002);
    EXPECT_EQ(spring.restLength, 0.01) << "the coefficients leave the rest length";
    EXPECT_EQ(spring.stiffness, 125.0);
    EXPECT_EQ(spring.damping, 0.002);

    struct row {
        glm::dvec3 a, b;
        glm::dvec3 expected;
    };
    // All pulled rows are 0.5 apart, so one number serves them: 0.49 of stretch times 125 is
    // 61.25, plus 0.002 * 0.5 of damping, which makes 61.251 toward the second point. The row with
    // parts 0.3 and 0.4 splits it by 0.6 and 0.8.
    const double pull = -((0.5 - 0.01) * 125.0 + 0.002 * 0.5);
    const row rows[] = {
        {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
        {{0.005, 0, 0}, {0, 0, 0}, {0, 0, 0}},
        {{0, 0.01, 0}, {0, 0, 0}, {0, 0, 0}}, // at the rest length itself
        {{0.5, 0, 0}, {0, 0, 0}, {pull, 0, 0}},
        {{1.0, 2.0, 0.3}, {1.0, 2.0, 0.8}, {0, 0, -pull}},
        {{0.3, 0.4, 0}, {0, 0, 0}, {0.6 * pull, 0.8 * pull, 0}},
    };
    for (const row &r : rows) {
        const glm::dvec3 f = spring.ComputeForce(r.a, r.b);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(f[i], r.expected[i], 1e-12) << r.a.x << " " << r.a.y << " " << r.a.z << " [" << i << "]";
        }
    }
}

// The demo locomotive bound to a cab as entering it leaves it, with the
// shared engine seeded; the test sets the physics' motion state by hand.
class CabMotion : public CabVehicleTest {
protected:
    // The seeding follows the base set-up, so every test starts from the same random sequence. If
    // no locomotive comes back, the fatal assertion ends the set-up before bind uses the pointer,
    // and the test body does not run.
    void SetUp() override {
        CabVehicleTest::SetUp();
        Global.random_engine.seed(55);
        loco = demo_train(1500.0, 0).front();
        ASSERT_NE(loco, nullptr);
        bind(*cab);
    }
    void TearDown() override {
        // The flag is global and would otherwise let the viewer of the next test walk out of its
        // box.
        DebugModeFlag = false;
        CabVehicleTest::TearDown();
        // A cab model loaded here came from this test's folder.
        TModelCache::reset();
    }

    // Also used for second cabs made inside a test, so that they answer the ride like the
    // fixture's own. The hunting spring is left at its default on purpose: the hunting tests set
    // it themselves.
    void bind(TDriverCab &c) {
        c.BindVehicle(loco);
        c.headSpring.SetCoefficients(125.0, 0.002);
        c.mechSpring = {0.2, 0.2, 0.1, 0.15, 0.05, 0.1};
    }

    TVehiclePhysics &physics() { return *loco->Physics; }

    // Accelerations left out are set to zero, not kept, so ride(20.0) also ends the forces of an
    // earlier call.
    void ride(double kmh, double lateral = 0.0, double vertical = 0.0, double longitudinal = 0.0) {
        physics().SpeedKmh = kmh;
        physics().LateralAcceleration = lateral;
        physics().VerticalAcceleration = vertical;
        physics().AccelerationFromVelocity = longitudinal;
    }

    // A box of 3 x 2 x 3 m: x -1.5..1.5, floor 1 m, z 3..6.
    static void set_box(TCabRecord &record) {
        record.minX = -1.5;
        record.minY = 1.0;
        record.minZ = 3.0;
        record.maxX = 1.5;
        record.maxY = 3.0;
        record.maxZ = 6.0;
        record.defined = true;
    }

    // Outputs of the shared engine one step takes; each draw takes two.
    int outputs_of_step(TDriverCab &c, double dt = 0.02) {
        // The engine is copied before the step and the copy is then advanced one output at a time
        // until both states match. Zero means that the step drew nothing; the limit of 16 keeps an
        // unexpected count from looping on.
        std::mt19937 before = Global.random_engine;
        c.UpdateViewerMotion(dt);
        for (int n = 0; n <= 16; ++n) {
            if (before == Global.random_engine) {
                return n;
            }
            before.discard(1);
        }
        ADD_FAILURE() << "more draws than a step makes";
        return -1;
    }

    // The share of steps with a kick: a kick takes three draws beside the test.
    double kick_rate(double kmh, int steps) {
        ride(kmh);
        int kicks = 0;
        for (int i = 0; i < steps; ++i) {
            // Two outputs make one draw, so 2 outputs are a lone kick test and 8 are the test plus
            // the three draws of a kick. A failed count of -1 divides to 0 and is reported by the
            // next line too.
            const int draws = outputs_of_step(*cab) / 2;
            EXPECT_TRUE(draws == 1 || draws == 4) << draws;
            kicks += draws == 4 ? 1 : 0;
        }
        return static_cast<double>(kicks) / steps;
    }

    TDynamicObject *loco = nullptr;
};

TEST_F(CabMotion, ARecordNeverLoadedHoldsTheHeadOnItsCrossedBounds) {
    struct row {
        glm::dvec3 standing;
        double y;
    };
    // The x and z of the three rows all collapse to one point, but y keeps a real range: 0.2 is
    // raised to 1.5, 9.0 is lowered to 2.8 and 2.0 passes unchanged.
    const row rows[] = {
        {{3.0, 0.2, 5.0}, 1.5},
        {{-3.0, 9.0, -7.0}, 2.8},
        {{0.0, 2.0, 0.0}, 2.0},
    };
    for (const row &r : rows) {
        // The reset clears what the previous row left in head and sway but does not move the
        // viewer, so the standing place has to be written separately.
        cab->ResetViewerMotion();
        cab->viewerPosition = r.standing;
        cab->UpdateViewerMotion(0.02);
        for (const glm::dvec3 &p : {cab->headPosition, cab->viewerPosition}) {
            EXPECT_EQ(p.x, 0.0);
            EXPECT_NEAR(p.y, r.y, 1e-9);
            EXPECT_EQ(p.z, -1.0) << "the upper bound wins where the bounds cross";
        }
    }
}

TEST_F(CabMotion, InDebugModeTheViewerWalksOutOfTheBox) {
    DebugModeFlag = true;
    cab->viewerPosition = {3.0, 0.2, 5.0};
    cab->viewerVelocity = {1.0, 0.0, 0.0};
    cab->UpdateViewerMotion(0.5);
    // The velocity is still integrated: 3.0 + 1.0 * 0.5 gives 3.5, and neither that nor the low y
    // of 0.2 is clamped.
    EXPECT_EQ(cab->viewerPosition, glm::dvec3(3.5, 0.2, 5.0));
    EXPECT_EQ(cab->headPosition, glm::dvec3(3.5, 0.2, 5.0));

    // The bounds return with the first step after the flag is cleared, wherever the viewer has
    // walked to meanwhile.
    DebugModeFlag = false;
    cab->UpdateViewerMotion(0.5);
    EXPECT_EQ(cab->viewerPosition, glm::dvec3(0.0, 1.5, -1.0));
}

TEST_F(CabMotion, AtStandstillTheRideNeitherShakesNorKicks) {
    // All three accelerations are set, so zero sway below shows that the speed gates them, not
    // that there was nothing to apply.
    ride(0.0, 2.0, 3.0, 1.0);
    cab->viewerPosition = {0.0, 2.0, 0.0};
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(outputs_of_step(*cab), 2) << "the kick test alone";
    }
    EXPECT_EQ(cab->swayOffset, glm::dvec3(0.0));
    EXPECT_EQ(cab->swayVelocity, glm::dvec3(0.0));
}

TEST_F(CabMotion, RideForcesSwayTheHeadWithTheirSign) {
    // At 10 km/h no kick can come, so the lateral acceleration is the only source of sway and the
    // other two axes can be compared with exact zero.
    ride(10.0, 2.0, 0.0, 0.0);
    for (int i = 0; i < 20; ++i) {
        cab->UpdateViewerMotion(0.02);
    }
    EXPECT_LT(cab->swayOffset.x, -0.001) << "the head leans to the outside of the curve";
    EXPECT_EQ(cab->swayOffset.y, 0.0);
    EXPECT_EQ(cab->swayOffset.z, 0.0);
    EXPECT_NEAR(cab->headPosition.x, 0.0, 1e-12) << "the never-loaded box holds x at 0";
}

TEST_F(CabMotion, KicksComeAboveTwentyFiveKilometresAnHourAtTheirRate) {
    EXPECT_EQ(kick_rate(10.0, 500), 0.0);
    EXPECT_EQ(kick_rate(25.0, 500), 0.0);
    // (h - 25) / h, within five standard deviations of 4000 steps.
    for (const double kmh : {50.0, 100.0, 150.0}) {
        const double expected = (kmh - 25.0) / kmh;
        // The standard deviation of a share p over n steps is sqrt(p(1 - p) / n). At 50 km/h p is
        // 0.5, which allows about 0.04 either way.
        const double tolerance = 5.0 * std::sqrt(expected * (1.0 - expected) / 4000.0);
        EXPECT_NEAR(kick_rate(kmh, 4000), expected, tolerance) << kmh;
    }
    const double at_150 = 125.0 / 150.0;
    // Without the cap the rate at 250 km/h would be 225 / 250 = 0.9, well outside the 0.03 or so
    // allowed around 0.833.
    EXPECT_NEAR(kick_rate(250.0, 4000), at_150, 5.0 * std::sqrt(at_150 * (1.0 - at_150) / 4000.0))
        << "faster speeds kick as at 150 km/h";
}

TEST_F(CabMotion, AboveOneHundredFiftyTheRideActsAsAtOneHundredFifty) {
    auto sway_after = [&](double kmh) {
        TDriverCab other;
        bind(other);
        // Each run gets a new cab and the same seed, so the kicks fall on the same steps with the
        // same strength. Only then can the sways be compared for exact equality.
        Global.random_engine.seed(7);
        ride(kmh, 1.5, 0.8, -0.6);
        for (int i = 0; i < 200; ++i) {
            other.UpdateViewerMotion(0.02);
        }
        return other.swayOffset;
    };
    const glm::dvec3 at_150 = sway_after(150.0);
    EXPECT_GT(glm::length(at_150), 0.0);
    EXPECT_EQ(sway_after(220.0), at_150);
    EXPECT_EQ(sway_after(400.0), at_150);
    EXPECT_NE(sway_after(120.0), at_150);
}

TEST_F(CabMotion, TheDefaultHuntingSpringGivesNoSway) {
    physics().TruckHunting = true;
    ride(120.0);
    for (int i = 0; i < 100; ++i) {
        cab->UpdateViewerMotion(0.02);
    }
    EXPECT_EQ(cab->huntingPhase, 0.0f);
    EXPECT_FALSE(cab->huntingAudible);

    // Without kicks the sway comes from the hunting alone.
    TDriverCab hunting;
    bind(hunting);
    hunting.huntingSpring = {1.0f, 1.0f, 60.0f, 100.0f};
    ride(20.0);
    for (int i = 0; i < 100; ++i) {
        hunting.UpdateViewerMotion(0.02);
    }
    EXPECT_FALSE(hunting.huntingAudible) << "below the onset speed";
    EXPECT_NE(hunting.huntingPhase, 0.0f) << "the phase turns at any speed";
    EXPECT_EQ(hunting.swayOffset, glm::dvec3(0.0));
    // 24 km/h lies above the new onset of 10 but still below the 25 at which kicks begin, so any
    // sway found here is the hunting's.
    ride(24.0);
    hunting.huntingSpring = {1.0f, 1.0f, 10.0f, 30.0f};
    for (int i = 0; i < 100; ++i) {
        hunting.UpdateViewerMotion(0.02);
    }
    EXPECT_TRUE(hunting.huntingAudible);
    EXPECT_NE(hunting.swayOffset.x, 0.0);
    EXPECT_GE(hunting.huntingPhase, 0.0f);
    EXPECT_LT(hunting.huntingPhase, 360.0f);

    // Without its flag the vehicle does not hunt: phase and sound state stay.
    physics().TruckHunting = false;
    const float phase = hunting.huntingPhase;
    hunting.UpdateViewerMotion(0.02);
    EXPECT_EQ(hunting.huntingPhase, phase);
    EXPECT_TRUE(hunting.huntingAudible);
}

TEST_F(CabMotion, AHuntingSpringWithoutAFadeSwitchesAtItsOnsetSpeed) {
    physics().TruckHunting = true;
    cab->huntingSpring = {1.0f, 1.0f, 20.0f, 20.0f};
    ride(19.0);
    cab->UpdateViewerMotion(0.02);
    EXPECT_FALSE(cab->huntingAudible);
    ride(20.0);
    cab->UpdateViewerMotion(0.02);
    EXPECT_TRUE(cab->huntingAudible);
    // The upper speed now lies below the onset, so the span between them is negative. The sway
    // must still come out finite and not zero.
    cab->huntingSpring = {1.0f, 1.0f, 20.0f, 5.0f};
    ride(21.0);
    for (int i = 0; i < 50; ++i) {
        cab->UpdateViewerMotion(0.02);
    }
    EXPECT_TRUE(std::isfinite(cab->swayOffset.x));
    EXPECT_NE(cab->swayOffset.x, 0.0);
}

TEST_F(CabMotion, AStandingViewerLosesTheSwayAndGetsNoNewShake) {
    // Cab index -1 is kept in record 2; the other indices name their record directly.
    const int record = physics().OccupiedCab == -1 ? 2 : physics().OccupiedCab;
    set_box(cab->cabs[static_cast<std::size_t>(record)]);
    // At y 4.0 the viewer is above the box top of 3.0 and is not pulled down to it.
    cab->viewerPosition = {0.5, 4.0, 4.0};
    cab->swayOffset = {0.1, 0.1, -0.1};
    cab->swayVelocity = {0.0, 0.4, 0.0};
    ride(100.0, 3.0, 2.0, 1.0);
    for (int i = 1; i <= 50; ++i) {
        EXPECT_EQ(outputs_of_step(*cab), 0) << "no kick test";
        // Each step keeps 98 percent of the offset and half of the velocity, and the velocity no
        // longer feeds the offset. The head shows the vertical sway five times enlarged: after one
        // step 0.098 is left and the head is at 4.49.
        const double left = 0.1 * std::pow(0.98, i);
        EXPECT_NEAR(cab->swayOffset.x, left, 1e-12);
        EXPECT_NEAR(cab->swayOffset.z, -left, 1e-12);
        EXPECT_NEAR(cab->headPosition.y, 4.0 + 5.0 * left, 1e-12);
        EXPECT_NEAR(cab->swayVelocity.y, 0.4 * std::pow(0.5, i), 1e-12);
    }
    EXPECT_EQ(cab->viewerPosition, glm::dvec3(0.5, 4.0, 4.0));

    cab->ResetViewerMotion();
    EXPECT_EQ(cab->viewerPosition, glm::dvec3(0.5, 4.0, 4.0)) << "the reset keeps the standing place";
    EXPECT_EQ(cab->headPosition, glm::dvec3(0.0));
    EXPECT_EQ(cab->swayOffset, glm::dvec3(0.0));
    EXPECT_EQ(cab->swayVelocity, glm::dvec3(0.0));
    EXPECT_EQ(cab->viewerVelocity, glm::dvec3(0.0));
}

TEST_F(CabMotion, TheBoxOfTheOccupiedCabHoldsTheWalkingViewer) {
    for (TCabRecord &record : cab->cabs) {
        set_box(record);
    }
    cab->viewerPosition = {0.0, 2.0, 4.5};
    // In 200 steps of 0.02 s the viewer would reach x 4.0 and z 0.5. The clamp stores the bound
    // itself, so exact comparison works.
    cab->viewerVelocity = {1.0, 0.0, -1.0};
    for (int i = 0; i < 200; ++i) {
        cab->UpdateViewerMotion(0.02);
    }
    EXPECT_EQ(cab->viewerPosition.x, 1.5);
    EXPECT_EQ(cab->viewerPosition.z, 3.0);
    EXPECT_EQ(cab->currentCab, physics().OccupiedCab == -1 ? 2 : physics().OccupiedCab);
}

TEST_F(CabMotion, TheBoxFollowsTheCabTheAIMovedTheDriverTo) {
    ASSERT_TRUE(loco->Driver);
    loco->Driver->AIControlled = true;
    // Only record 2 gets a box. Had another record been used, its crossed bounds would have moved
    // the viewer to x 0 and z -1.
    set_box(cab->cabs[2]);
    cab->viewerPosition = {1.0, 2.0, 4.0};
    physics().OccupiedCab = -1;
    cab->UpdateViewerMotion(0.02);
    EXPECT_EQ(cab->currentCab, 2);
    EXPECT_EQ(cab->viewerPosition, glm::dvec3(1.0, 2.0, 4.0)) << "inside the box of cab 2";
    struct row {
        int occupied;
        int record;
    };
    // An index outside the known cabs, here 7, falls back to record 0.
    for (const row r : {row{1, 1}, row{0, 0}, row{-1, 2}, row{7, 0}}) {
        physics().OccupiedCab = r.occupied;
        cab->UpdateViewerMotion(0.02);
        EXPECT_EQ(cab->currentCab, r.record) << r.occupied;
    }
}

TEST_F(CabMotion, ACabChangeByTheAIReloadsTheCabOnce) {
    namespace fs = std::filesystem;
    // The cab definitions are read from the test's own folder, so the vehicle's data has to be
    // there before EnterVehicle.
    fs::copy(source_dir() / "data" / "dynamic" / "velmora" / "ve30", dir / "dynamic" / "velmora" / "ve30",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    ASSERT_TRUE(loco->Driver);
    physics().OccupiedCab = 1;
    ASSERT_TRUE(cab->EnterVehicle(loco, false));
    loco->Driver->AIControlled = false;
    cab->UpdateViewerMotion(0.02);
    EXPECT_EQ(cab->currentCab, 1);
    EXPECT_FALSE(cab->cabs[2].defined);

    // The AI takes the driver to the rear cab: its definition is read.
    loco->Driver->AIControlled = true;
    physics().OccupiedCab = -1;
    cab->UpdateViewerMotion(0.02);
    EXPECT_EQ(cab->currentCab, 2);
    EXPECT_TRUE(cab->cabs[2].defined);
    EXPECT_NEAR(cab->driverAngle.x, glm::radians(180.0f), 1e-5);
    EXPECT_NEAR(cab->viewerPosition.z, -7.2, 1e-9) << "the driver stands at cab 2's position";

    // Once: later steps in the same cab read nothing.
    cab->driverAngle = {0.5f, 0.25f};
    for (int i = 0; i < 10; ++i) {
        cab->UpdateViewerMotion(0.02);
    }
    EXPECT_EQ(cab->driverAngle, glm::vec2(0.5f, 0.25f));

    // Under the user's own control the cab follows the index without a load.
    loco->Driver->AIControlled = false;
    physics().OccupiedCab = 1;
    cab->UpdateViewerMotion(0.02);
    EXPECT_EQ(cab->currentCab, 1);
    EXPECT_EQ(cab->driverAngle, glm::vec2(0.5f, 0.25f));
}

} // namespace
} // namespace vk38::test
