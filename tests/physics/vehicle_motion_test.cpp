/*
 * Checks the motion model of a single wagon against hand-worked numbers: forces, integration,
 * adhesion, derailment, resistance, load, and the timers and power line stepped beside them. The
 * fixture owns a freshly prepared wagon and the track, shape and supply passed to it. Tests either
 * write the forces themselves and integrate with motion_only, or call step, which runs
 * ComputeForces first and then the same integration. Others call one stage directly, such as
 * AdhesionStep or UpdateSystems, after setting the fields it reads. Expected values depend on dt,
 * so changing it means reworking step counts and tolerances.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <utility>

#include "foundation/config.h"
#include "foundation/log.h"
#include "physics/brakes/brake.h"
#include "physics/vehicle_physics.h"
#include "tests/physics/motion_train.h"
#include "tests/physics/physics_state_test.h"

namespace {

using vk38::test::set_up_wagon;

// Seconds per step. Loop counts below translate through it: 100 steps are one second.
constexpr double dt = 0.01;

class VehicleMotionTest : public vk38::test::PhysicsStateTest {
protected:
    void SetUp() override {
        // The base set-up comes first, so the wagon and track values below are applied on top of
        // whatever it prepares.
        PhysicsStateTest::SetUp();
        set_up_wagon(wagon);
        track.Width = 1.435;
        track.Friction = 0.15;
        track.Category = 1;
    }

    // ComputeForces, plus the brake force the brake step will deliver (that
    // step is built apart), then the full motion step.
    double step(TVehiclePhysics &v, double brake_force = 0.0) {
        v.ComputeForces(dt, dt);
        if (brake_force != 0.0) {
            v.ResistanceForce += brake_force;
            // The difference of the two comparisons is the sign of the velocity: 1, 0 or -1.
            // Resistance therefore opposes the motion, and at standstill it drops out of
            // TotalForce while ResistanceForce still holds the full amount for the motion step.
            v.TotalForce = v.DriveForce - v.ResistanceForce * ((v.Velocity > 0) - (v.Velocity < 0));
        }
        return motion_only(v);
    }
    double step() { return step(wagon); }

    double motion_only(TVehiclePhysics &v) {
        Vector3D rotation;
        // The vehicle's own location is passed back in and the rotation is zero, so the
        // integration runs without an outside change of position or attitude.
        return v.StepMotion(dt, dt, shape, track, supply, v.Location, rotation);
    }
    double motion_only() { return motion_only(wagon); }

    TVehiclePhysics wagon{0.0, "gk27", "gk27-1", 0};
    TrackShape shape;
    TrackParameters track;
    SupplyParameters supply;
};

TEST_F(VehicleMotionTest, FirstStepFromRestAveragesTheAccelerationWithZero) {
    const double force = 9000.0;
    wagon.DriveForce = force;
    wagon.TotalForce = force;
    const double distance = motion_only();
    // The new acceleration is averaged with the previous one, here zero, which halves it. With
    // force / mass = 0.4 the result is 0.2 m/s2, the speed 3 * 0.2 * 0.005 = 0.003 m/s and the
    // distance 3 * 0.003 * 0.005 = 0.000045 m. The 0.005 is dt / 2, and the factor 3 fits an
    // extrapolation (3 * new - old) * dt / 2 whose old value is zero.
    const double acceleration = force / (2.0 * wagon.TotalMass);
    EXPECT_DOUBLE_EQ(wagon.Acceleration, acceleration);
    EXPECT_DOUBLE_EQ(wagon.Velocity, 3.0 * acceleration * 0.005);
    EXPECT_DOUBLE_EQ(distance, 3.0 * wagon.Velocity * 0.005);
    EXPECT_DOUBLE_EQ(wagon.Odometer, distance / 1000.0);
    EXPECT_EQ(wagon.StepDistance, 0.0);
}

TEST_F(VehicleMotionTest, RollingDownAGradientFollowsTheAnalyticMotion) {
    // dv/dt = a - b v^2 from rest: v = sqrt(a/b) tanh(t sqrt(ab)),
    // x = ln(cosh(t sqrt(ab))) / b.
    shape.Gradient = 0.01;
    // Net driving acceleration: the gradient's share of gravity, 0.0981 m/s2 here, less the
    // constant part of the resistance. The part growing with the square of speed goes into b.
    const double a = 9.81 * shape.Gradient - wagon.RollingResistance / wagon.TotalMass;
    const double b = wagon.AirDragCoefficient / wagon.TotalMass;
    double travelled = 0.0;
    const int steps = 6000;
    for (int i = 0; i < steps; ++i)
        travelled += step();
    const double t = steps * dt;
    const double k = std::sqrt(a * b);
    const double v = std::sqrt(a / b) * std::tanh(t * k);
    // One percent leaves room for the step integration and for the first moments, when the higher
    // starting resistance applies instead of the rolling one assumed by the formula.
    EXPECT_NEAR(wagon.Velocity, v, 0.01 * v);
    EXPECT_NEAR(travelled, std::log(std::cosh(t * k)) / b, 0.01 * travelled);
    EXPECT_NEAR(wagon.Acceleration, a - b * v * v, 0.01 * (a - b * v * v));
    EXPECT_NEAR(wagon.Odometer, travelled / 1000.0, 1e-9);
}

TEST_F(VehicleMotionTest, StaticResistanceHoldsAStandingOrBrakedVehicle) {
    struct Case {
        double gradient;
        double brake_force; // N
        double start_speed; // m/s
        bool stands_still;
    };
    // The wagon weighs 22500 * 9.81 = 220725 N. A gradient of 0.002 pulls with about 441 N, less
    // than the starting resistance of 2.5 per mille, about 552 N. A gradient of 0.03 pulls with
    // about 6622 N, which overcomes that resistance but not the 20000 N brake.
    const Case cases[] = {
        {0.002, 0.0, 0.0, true},       // below the starting resistance
        {0.03, 20000.0, 0.0, true},    // braked on a steep gradient
        {-0.03, 20000.0, 0.0, true},   // the other way
        {0.0, 20000.0, 3.0, true},     // braking from speed: stops, never reverses
        {0.03, 0.0, 0.0, false},       // unbraked: rolls away
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.gradient);
        SCOPED_TRACE(c.brake_force);
        // The constructor takes km/h, while Velocity and the table are in m/s.
        TVehiclePhysics v(c.start_speed * 3.6, "gk27", "gk27-2", 0);
        set_up_wagon(v);
        shape.Gradient = c.gradient;
        double travelled = 0.0;
        bool reversed = false;
        for (int i = 0; i < 3000; ++i) {
            travelled += step(v, c.brake_force);
            reversed = reversed || v.Velocity < 0.0;
            // Checked on each step, because a wagon that crept forward and settled again would
            // still pass a check made after the loop.
            if (c.start_speed == 0.0 && c.stands_still) {
                ASSERT_EQ(v.Velocity, 0.0) << "step " << i;
            }
        }
        if (c.stands_still) {
            EXPECT_EQ(v.Velocity, 0.0);
            EXPECT_FALSE(reversed);
            if (c.start_speed == 0.0) {
                EXPECT_EQ(travelled, 0.0);
            }
        } else {
            EXPECT_GT(v.Velocity, 1.0);
        }
    }
}

TEST_F(VehicleMotionTest, AStandingVehicleRestsAfterFiveSecondsAndAMovingNeighbourWakesIt) {
    for (int i = 0; i < 499; ++i)
        wagon.ComputeForces(dt, dt);
    EXPECT_TRUE(wagon.PhysicsActive);
    // The second argument is the time that counts towards resting. After 499 steps the sum is 4.99
    // s, and this one takes it to 5.01 s. Overshooting the five seconds keeps the result
    // independent of rounding in the sum.
    wagon.ComputeForces(dt, 0.02);
    EXPECT_FALSE(wagon.PhysicsActive);

    // While resting the forces stay as they were.
    wagon.ResistanceForce = 1234.0;
    wagon.ComputeForces(dt, dt);
    EXPECT_EQ(wagon.ResistanceForce, 1234.0);
    EXPECT_FALSE(wagon.PhysicsActive);

    TVehiclePhysics neighbour(0.0, "gk27", "gk27-3", 0);
    set_up_wagon(neighbour);
    // Links the two vehicles with no coupling bits set. The link alone does not wake the wagon
    // while the neighbour stands; the neighbour's SpeedKmh does, even without a mechanical
    // coupling.
    wagon.Couple(1, 0, &neighbour, 0, false);
    wagon.ComputeForces(dt, dt);
    EXPECT_FALSE(wagon.PhysicsActive);
    neighbour.SpeedKmh = 0.5;
    wagon.ComputeForces(dt, dt);
    EXPECT_TRUE(wagon.PhysicsActive);
    // Waking restarts the rest timer. Had it kept its five seconds, the wagon would fall asleep
    // again straight away.
    EXPECT_LT(wagon.MainSwitchTimer, 0.02);

    // WakeUp reports whether it changed anything: false for a vehicle that is already active, true
    // for a resting one, whose timer it also clears.
    EXPECT_FALSE(wagon.WakeUp());
    wagon.PhysicsActive = false;
    wagon.MainSwitchTimer = 7.0;
    EXPECT_TRUE(wagon.WakeUp());
    EXPECT_TRUE(wagon.PhysicsActive);
    EXPECT_EQ(wagon.MainSwitchTimer, 0.0);
}

TEST_F(VehicleMotionTest, UnitsOfTypeEztAndVehiclesWithAnActiveCabNeverRest) {
    for (const auto &[type_bits, cab] : {std::pair{train_type::ezt, 0}, std::pair{0, 1}}) {
        TVehiclePhysics v(0.0, "gk27", "gk27-4", cab);
        set_up_wagon(v);
        v.VehicleTypeBits = type_bits;
        v.ActivatedCab = cab;
        // Ten seconds, twice the time after which the plain wagon rests.
        for (int i = 0; i < 1000; ++i)
            v.ComputeForces(dt, dt);
        EXPECT_TRUE(v.PhysicsActive) << type_bits << " " << cab;
    }
}

TEST_F(VehicleMotionTest, AdhesionFollowsRimSpeedSlipAndSand) {
    struct Case {
        double velocity;
        double revs_share; // of the rolling revolutions
        bool sanding;
        double expected;
    };
    // With f = 0.15, the rolling cases fit f * (28 + v) / (14 + v): 28 / 14 = 2 at standstill and
    // 38 / 24 at 10 m/s, giving 0.3 and 0.2375. Locked wheels at the same speed keep about 0.082,
    // roughly a third of the rolling value.
    const Case cases[] = {
        {0.0, 1.0, false, 0.3},                 // 2 f at standstill
        {0.0, 1.0, true, 0.375},                // sand: a quarter more
        {10.0, 1.0, false, 38.0 / 24.0 * 0.15}, // rolling at 10 m/s
        {10.0, 0.0, false, 0.3 * (1.0 - 9.75 / 10.08 * 0.75)}, // locked wheels sliding
    };
    for (const Case &c : cases) {
        wagon.Velocity = c.velocity;
        wagon.WheelRevs = c.revs_share * c.velocity / (wagon.D * std::numbers::pi);
        wagon.SandingOn = c.sanding;
        EXPECT_NEAR(wagon.AdhesionCoefficient(0.15), c.expected, 1e-12) << c.velocity << " " << c.revs_share;
    }
}

TEST_F(VehicleMotionTest, WheelSlipStartsAboveTheAdhesionLimitAndSandRaisesIt) {
    struct Case {
        double force_share; // of the unsanded limit
        bool sanding;
        bool slips;
    };
    // Sand lifts the limit by a quarter, so 1.1 times the dry limit slips without sand and holds
    // with it, while 1.3 exceeds both limits.
    const Case cases[] = {{0.9, false, false}, {1.1, false, true}, {1.1, true, false}, {1.3, true, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.force_share);
        SCOPED_TRACE(c.sanding);
        wagon.WheelSlip = false;
        wagon.SandingOn = c.sanding;
        wagon.Velocity = 10.0;
        wagon.SpeedKmh = 36.0;
        wagon.WheelRevs = wagon.WheelRevolutions();
        const double rolling = wagon.WheelRevs;
        // Sand is switched off just to measure the dry limit, then restored. Both limits must be
        // taken before AdhesionStep, since the coefficient depends on WheelRevs and a slipping
        // step changes them.
        wagon.SandingOn = false;
        const double limit = wagon.AdhesionCoefficient(0.15) * wagon.Weight;
        wagon.SandingOn = c.sanding;
        const double sanded_limit = wagon.AdhesionCoefficient(0.15) * wagon.Weight;
        wagon.DriveForce = c.force_share * limit;
        wagon.BrakeForce = 0.0;
        wagon.AdhesionStep(dt);
        EXPECT_EQ(wagon.WheelSlip, c.slips);
        if (c.slips) {
            EXPECT_GT(wagon.WheelRevs, rolling);
            // Once slipping, the drive passes on no more than the rails carry, so the excess force
            // is cut away.
            EXPECT_DOUBLE_EQ(wagon.DriveForce, sanded_limit);
        } else {
            EXPECT_EQ(wagon.WheelRevs, rolling);
            EXPECT_EQ(wagon.DriveForce, c.force_share * limit);
        }
    }
}

TEST_F(VehicleMotionTest, SpinningWheelsCatchUpOnceTheDriveIsTakenOff) {
    wagon.Velocity = 10.0;
    wagon.SpeedKmh = 36.0;
    wagon.WheelRevs = wagon.WheelRevolutions();
    wagon.DriveForce = 1.5 * wagon.AdhesionCoefficient(0.15) * wagon.Weight;
    for (int i = 0; i < 20; ++i) {
        // AdhesionStep cuts DriveForce to what the rails carry. Putting the full value back stands
        // for a motor that keeps pushing; otherwise the wheels would lose their surplus force
        // after one step.
        const double drive = wagon.DriveForce;
        wagon.AdhesionStep(dt);
        wagon.DriveForce = drive;
    }
    ASSERT_TRUE(wagon.WheelSlip);
    const double rim = wagon.D * std::numbers::pi;
    EXPECT_GT(wagon.WheelRevs * rim, wagon.Velocity + 0.1);
    int steps = 0;
    // The step cap turns a slip that never ends into a failed check instead of an endless loop.
    while (wagon.WheelSlip && steps < 1000) {
        wagon.DriveForce = 0.0;
        wagon.AdhesionStep(dt);
        ++steps;
    }
    EXPECT_FALSE(wagon.WheelSlip);
    // When slip ends, the revolutions are set to the exact rolling value rather than left near it.
    EXPECT_DOUBLE_EQ(wagon.WheelRevs, wagon.Velocity / rim);
}

TEST_F(VehicleMotionTest, BrakingAboveAdhesionLocksTheWheelsAndGrindsAFlat) {
    wagon.Velocity = 10.0;
    wagon.SpeedKmh = 36.0;
    wagon.WheelRevs = wagon.WheelRevolutions();
    const double limit = wagon.AdhesionCoefficient(0.15) * wagon.Weight;
    for (int i = 0; i < 50; ++i) {
        wagon.DriveForce = 0.0;
        // Renewed on each pass because AdhesionStep writes the limited force back into BrakeForce.
        wagon.BrakeForce = 2.0 * limit;
        wagon.AdhesionStep(dt);
    }
    EXPECT_TRUE(wagon.WheelSlip);
    EXPECT_EQ(wagon.WheelRevs, 0.0);
    EXPECT_GT(wagon.WheelFlatDepth, 0.0);
    // Sliding wheels carry less than rolling ones.
    EXPECT_DOUBLE_EQ(wagon.BrakeForce, wagon.AdhesionCoefficient(0.15) * wagon.Weight);
    // The limit was measured with rolling wheels, at a coefficient of 0.2375. Locked wheels reach
    // about 0.082, so the remaining brake force is near 35 percent of it.
    EXPECT_LT(wagon.BrakeForce, 0.5 * limit);
    EXPECT_EQ(wagon.DriveForce, 0.0);
}

TEST_F(VehicleMotionTest, WithoutWheelInertiaTheSlipIsNotIntegrated) {
    // The rotation formula divides by this inertia. With zero, WheelRotationStep hands the
    // revolutions back unchanged, and AdhesionStep leaves even twice the adhesion limit uncut.
    wagon.WheelsAIM = 0.0;
    wagon.Velocity = 10.0;
    wagon.SpeedKmh = 36.0;
    wagon.WheelRevs = wagon.WheelRevolutions();
    const double revs = wagon.WheelRevs;
    wagon.DriveForce = 2.0 * wagon.AdhesionCoefficient(0.15) * wagon.Weight;
    const double drive = wagon.DriveForce;
    wagon.AdhesionStep(dt);
    EXPECT_EQ(wagon.WheelRevs, revs);
    EXPECT_EQ(wagon.DriveForce, drive);
    EXPECT_EQ(wagon.WheelRotationStep(1000.0, dt, 2.0), 2.0);
}

TEST_F(VehicleMotionTest, WheelRotationStopsRatherThanTurnBackwards) {
    wagon.Velocity = 5.0;
    // Force times the wheel radius, D / 2, divided by the wheel inertia.
    const double spin = wagon.D * 1000.0 / (2.0 * wagon.WheelsAIM);
    EXPECT_DOUBLE_EQ(wagon.WheelRotationStep(1000.0, dt, 1.0), 1.0 + spin * dt);
    EXPECT_EQ(wagon.WheelRotationStep(-1000.0, dt, 0.0), 0.0);        // blocked wheels stay blocked
    EXPECT_EQ(wagon.WheelRotationStep(-1e7, dt, 1.0), 0.0);           // would cross zero
    EXPECT_GT(wagon.WheelRotationStep(1000.0, dt, 0.0), 0.0);         // a forward force turns them
}

TEST_F(VehicleMotionTest, MagneticTrackBrakeActsInEmergencyAtSpeed) {
    wagon.BM = 128 | 3;
    wagon.TBF = 50000.0;
    wagon.BrakeDelayMode = brake_delay_Mg;
    wagon.Velocity = 20.0;
    struct Case {
        double pipe;
        int mode;
        double speed;
        bool acts;
    };
    // The first case meets the conditions together; each following case breaks exactly one of
    // them: pipe pressure, brake mode or speed.
    for (const Case &c : {Case{2.0, brake_delay_Mg, 20.0, true}, Case{4.0, brake_delay_Mg, 20.0, false},
                          Case{2.0, brake_delay_P, 20.0, false}, Case{2.0, brake_delay_Mg, 12.0, false}}) {
        wagon.PipePressure = c.pipe;
        wagon.BrakeDelayMode = c.mode;
        wagon.Velocity = c.speed;
        wagon.ComputeForces(dt, dt);
        // MotionResistance is evaluated at the same velocity, so the difference between the two
        // sides is the track brake force alone.
        EXPECT_DOUBLE_EQ(wagon.ResistanceForce, wagon.MotionResistance() + (c.acts ? wagon.TBF : 0.0))
            << c.pipe << " " << c.mode << " " << c.speed;
    }
}

TEST_F(VehicleMotionTest, MotorSupplyVoltageByEngineKind) {
    // The three voltages differ on purpose, so the result shows which source was read: the supply,
    // end 0 or end 1.
    wagon.RunningSupply.Voltage = 3000.0;
    wagon.Couplers[0].LineVoltage = 2900.0;
    wagon.Couplers[1].LineVoltage = 3100.0;
    wagon.EngineType = engine_kind::ElectricSeriesMotor;
    wagon.MainSwitchClosed = true;
    wagon.ReverserPosition = -1;
    wagon.ComputeForces(dt, dt);
    // The series motor takes the supply voltage with the sign of the direction. With no active
    // cab, the reverser's -1 turns 3000 into -3000.
    EXPECT_EQ(wagon.MotorSupplyVoltage, -3000.0);
    wagon.ActivatedCab = 1;
    wagon.DriveDirection = 1;
    wagon.ComputeForces(dt, dt);
    EXPECT_EQ(wagon.MotorSupplyVoltage, 3000.0);
    wagon.EngineType = engine_kind::ElectricInductionMotor;
    wagon.ComputeForces(dt, dt);
    // The induction motor takes the higher of the two coupler line voltages here, not the 3000 of
    // the supply.
    EXPECT_EQ(wagon.MotorSupplyVoltage, 3100.0);
    wagon.EngineType = engine_kind::Dumb;
    wagon.ComputeForces(dt, dt);
    EXPECT_EQ(wagon.MotorSupplyVoltage, 0.0);
    // A vehicle of the Dumb kind reads a line voltage once that end has the power coupling;
    // without it the result was zero.
    wagon.Couplers[1].CouplingBits = coupling::mechanical | coupling::power;
    wagon.ComputeForces(dt, dt);
    EXPECT_EQ(wagon.MotorSupplyVoltage, 3100.0);
}

TEST_F(VehicleMotionTest, DerailmentCauses) {
    struct Case {
        const char *what;
        double radius;
        double velocity;
        double width;
        int track_category;
        int damage;
        int cause;
        bool radius_zeroed;
    };
    // Each random cause sits just above its limit, so it fires within a few steps.
    const double tipping_speed = std::sqrt(1.003 * 1.435 / 3.1 * 9.81 * 100.0);
    const Case cases[] = {
        {"broken track", 300.0, 20.0, 1.435, 1, 128, 1, true},
        {"overturned in a curve", 100.0, tipping_speed, 1.435, 1, 0, 2, true},
        {"gauge mismatch", 300.0, 5.0, 1.435 - 0.144, 1, 0, 3, true},
        {"road track", 300.0, 5.0, 1.435, 2, 0, 4, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TVehiclePhysics v(c.velocity * 3.6, "gk27", "gk27-5", 0);
        set_up_wagon(v);
        TrackShape curve;
        curve.R = c.radius;
        TrackParameters rails;
        rails.Width = c.width;
        rails.Category = c.track_category;
        rails.Damage = c.damage;
        int steps = 0;
        while ((v.DamageFlags & damage::derailed) == 0 && steps < 20) {
            Vector3D rotation;
            v.StepMotion(dt, dt, curve, rails, supply, v.Location, rotation);
            ++steps;
        }
        ASSERT_NE(v.DamageFlags & damage::derailed, 0);
        EXPECT_EQ(v.DerailCause, c.cause);
        EXPECT_EQ(v.StateChanged, 1);
        // The radius copy is cleared for the first three causes, but a derailment on road track
        // keeps it.
        EXPECT_EQ(v.RunningShape.R, c.radius_zeroed ? 0.0 : c.radius);
    }
}

TEST_F(VehicleMotionTest, ADerailedVehicleSkidsToAStopAndKeepsItsFirstCause) {
    wagon.Velocity = 20.0;
    wagon.SpeedKmh = 72.0;
    shape.R = 400.0;
    track.Damage = 128;
    track.Width = 1.0; // a further cause once derailed changes nothing
    motion_only();
    ASSERT_EQ(wagon.DerailCause, 1);
    // Cleared so that a second derailment report during the skid would show up below.
    wagon.StateChanged = 0;
    double travelled = 0.0;
    int steps = 0;
    while (wagon.Velocity != 0.0 && steps < 1000) {
        // This loop calls StepMotion without the code that keeps SpeedKmh in line with Velocity,
        // so the test does it by hand.
        wagon.SpeedKmh = std::abs(wagon.Velocity) * 3.6;
        travelled += motion_only();
        ++steps;
    }
    EXPECT_EQ(wagon.Velocity, 0.0);
    // The skid decelerates at 9.81 m/s2: from 20 m/s that is about 2.04 s and 20.4 m.
    EXPECT_NEAR(steps * dt, 20.0 / 9.81, 0.05);
    EXPECT_NEAR(travelled, 20.0 * 20.0 / (2 * 9.81), 0.5);
    EXPECT_EQ(wagon.DerailCause, 1);
    EXPECT_EQ(wagon.StateChanged, 0);
    EXPECT_EQ(wagon.DerailSink, -0.2);
    EXPECT_EQ(wagon.DerailTilt, 0.2);
    // The track copy stays as it was at the derailment.
    TrackShape other;
    other.R = -150.0;
    Vector3D rotation;
    wagon.StepMotion(dt, dt, other, track, supply, wagon.Location, rotation);
    EXPECT_EQ(wagon.RunningShape.R, 0.0);
    EXPECT_EQ(wagon.Velocity, 0.0);
}

TEST_F(VehicleMotionTest, NothingDerailsAtRandomInDebugMode) {
    DebugModeFlag = true;
    // Twenty percent above the speed that tips the wagon in a 100 m curve, with a gauge 0.235 m
    // too narrow as well. In debug mode neither derails it, whereas broken track still does.
    wagon.Velocity = std::sqrt(1.2 * 1.435 / 3.1 * 9.81 * 100.0);
    shape.R = 100.0;
    track.Width = 1.2;
    for (int i = 0; i < 200; ++i)
        motion_only();
    EXPECT_EQ(wagon.DamageFlags, 0);
    track.Damage = 128;
    motion_only();
    EXPECT_EQ(wagon.DerailCause, 1);
}

TEST_F(VehicleMotionTest, StepMotionCopiesTheTrackAndHandsBackTheRotation) {
    shape.R = 250.0;
    shape.Cant = 0.1;
    supply.Voltage = 3000.0;
    wagon.Velocity = 10.0;
    Vector3D location{5.0, 6.0, 7.0};
    Vector3D rotation{0.1, 0.2, 0.3};
    wagon.StepMotion(dt, dt, shape, track, supply, location, rotation);
    EXPECT_EQ(wagon.Location, location);
    EXPECT_EQ(wagon.RotationDelta, (Vector3D{0.1, 0.2, 0.3}));
    // The rotation is an in-out argument: the step takes it over into RotationDelta and zeroes the
    // caller's copy, so the same turn is not applied twice.
    EXPECT_EQ(rotation, Vector3D{});
    EXPECT_EQ(wagon.RunningShape.R, 250.0);
    EXPECT_EQ(wagon.RunningSupply.Voltage, 3000.0);
    // The cant share is 9.81 * 0.1 / 1.435, about 0.684, and the curve share 100 / 250 = 0.4,
    // together about 1.084 m/s2.
    EXPECT_NEAR(wagon.LateralAcceleration, 9.81 * 0.1 / 1.435 + wagon.Velocity * wagon.Velocity / 250.0, 1e-6);
}

TEST_F(VehicleMotionTest, QuickStepIntegratesAlikeWithoutTrackWork) {
    TVehiclePhysics full(0.0, "gk27", "gk27-6", 0);
    set_up_wagon(full);
    for (TVehiclePhysics *v : {&wagon, &full}) {
        v->DriveForce = 5000.0;
        v->TotalForce = 5000.0;
        v->VerticalAcceleration = 3.0;
    }
    track.Category = 2; // the quick step tests nothing
    Vector3D rotation{1.0, 0.0, 0.0};
    const double quick = wagon.StepMotionFast(dt, shape, track, wagon.Location, rotation);
    EXPECT_EQ(rotation, Vector3D{});
    TrackParameters rails = track;
    // The full step would derail the wagon on category 2, so it gets rails of category 1. The
    // quick step ignores the category, and the two runs stay comparable.
    rails.Category = 1;
    const double distance = full.StepMotion(dt, dt, shape, rails, supply, full.Location, rotation);
    EXPECT_EQ(quick, distance);
    EXPECT_EQ(wagon.Velocity, full.Velocity);
    EXPECT_EQ(wagon.DamageFlags, 0);
    EXPECT_EQ(wagon.VerticalAcceleration, 0.0);
    // The full step averages the old vertical acceleration with a new value of zero, 3.0 to 1.5,
    // while the quick step clears it at once.
    EXPECT_EQ(full.VerticalAcceleration, 1.5);
}

TEST_F(VehicleMotionTest, AVehicleDrivenByItsCrewMovesOnlyWithAnActiveCab) {
    wagon.EngineType = engine_kind::WheelsDriven;
    for (const int cab : {0, 1, -1}) {
        wagon.ActivatedCab = cab;
        wagon.Velocity = 1.0;
        wagon.Acceleration = 0.0;
        wagon.TotalForce = 0.0;
        const double before = wagon.Odometer;
        const double distance = motion_only();
        // The cab sign scales the returned distance: 0, 0.01 or -0.01 m. The odometer gains the
        // same 0.01 m in all three cases, even when the returned distance is zero or negative.
        EXPECT_DOUBLE_EQ(distance, cab * 1.0 * dt) << cab;
        EXPECT_DOUBLE_EQ(wagon.Odometer - before, dt / 1000.0);
    }
}

TEST_F(VehicleMotionTest, LoadMassByUnitAndKind) {
    struct Case {
        const char *unit;
        const char *cargo;
        float amount;
        double kg;
    };
    // Without a unit, the cargo name sets the mass of one piece: 80 kg per passenger, 100 per
    // luggage item, 1200 per car. Other cargo such as coal counts in tonnes. The unit "Tonns",
    // spelled exactly so, overrides the name: 3 passengers become 3000 kg.
    const Case cases[] = {
        {"", "passengers", 50.0f, 4000.0}, {"Tonns", "passengers", 3.0f, 3000.0}, {"", "luggage", 2.0f, 200.0},
        {"", "cars", 2.0f, 2400.0},        {"", "containers", 1.0f, 8000.0},      {"", "transformers", 1.0f, 50000.0},
        {"", "coal", 20.0f, 20000.0},      {"", "cars", 0.0f, 0.0},
    };
    wagon.Mred = 1500.0;
    for (const Case &c : cases) {
        wagon.LoadQ = c.unit;
        wagon.CargoName = c.cargo;
        wagon.LoadAmount = c.amount;
        EXPECT_DOUBLE_EQ(wagon.TotalMassWithLoad(), 22500.0 + 1500.0 + c.kg) << c.unit << " " << c.cargo;
    }
}

TEST_F(VehicleMotionTest, ResistanceGrowsInCurvesAndWithDamage) {
    struct Case {
        double radius;
        int damage;
        double rolling_per_mille;
        double starting_per_mille;
    };
    const double gauge = wagon.Tw;
    // At a radius of 500 m the curve adds Tw per mille of the weight, and the sign of the radius
    // does not matter. A damaged bearing adds 0.5 per mille rolling and 1 per mille starting.
    const Case cases[] = {
        {0.0, 0, 2.0, 2.5},
        {-500.0, 0, gauge + 2.0, gauge + 2.5},
        {0.001, 0, 2.0, 2.5}, // no curve a vehicle takes: counts as straight
        {0.0, damage::bearing, 2.5, 3.5},
    };
    for (const Case &c : cases) {
        wagon.RunningShape.R = c.radius;
        wagon.DamageFlags = c.damage;
        wagon.UpdateMassAndResistance();
        EXPECT_DOUBLE_EQ(wagon.Weight, 22500.0 * 9.81);
        EXPECT_NEAR(wagon.RollingResistance, c.rolling_per_mille * wagon.Weight * 0.001, 1e-9) << c.radius;
        EXPECT_NEAR(wagon.StartingResistance, c.starting_per_mille * wagon.Weight * 0.001, 1e-9) << c.radius;
    }
    const double f = 2.0 / 200.0 + 0.015;
    EXPECT_DOUBLE_EQ(wagon.AirDragCoefficient, 0.45 * 3.1 * 3.1 + wagon.Weight * f / 10000.0);
    wagon.Velocity = 10.0;
    EXPECT_DOUBLE_EQ(wagon.MotionResistance(), wagon.AirDragCoefficient * 100.0 + wagon.RollingResistance);
    // Near standstill the starting resistance replaces the rolling one in the sum.
    wagon.Velocity = 0.005;
    EXPECT_DOUBLE_EQ(wagon.MotionResistance(), wagon.AirDragCoefficient * 0.005 * 0.005 + wagon.StartingResistance);
}

TEST_F(VehicleMotionTest, SystemsStepReservoirTimersAndConverter) {
    wagon.Vv = 2.0;
    wagon.MainReservoirAir = 16.0;
    wagon.UpdateSystems(dt);
    EXPECT_EQ(wagon.MainReservoirPressure, 8.0);
    EXPECT_EQ(wagon.CommandTimer, 0.0);
    // A reservoir without volume reports zero pressure; dividing the air by Vv would not give a
    // finite value.
    wagon.Vv = 0.0;
    wagon.CompressorRunning = true;
    wagon.LoadingState = 1;
    wagon.UpdateSystems(dt);
    EXPECT_EQ(wagon.MainReservoirPressure, 0.0);
    EXPECT_FALSE(wagon.CompressorRunning);
    EXPECT_EQ(wagon.CommandTimer, dt);

    wagon.ConverterStart = start_mode::Automatic;
    wagon.ConverterStartDelay = 1.0f;
    wagon.UpdateSystems(dt); // main switch open: the start timer is loaded
    wagon.MainSwitchClosed = true;
    for (int i = 0; i < 50; ++i)
        wagon.UpdateSystems(dt);
    EXPECT_TRUE(wagon.ConverterSwitch);
    EXPECT_FALSE(wagon.ConverterRunning);
    // Together with the first 50 steps this makes 1.01 s, just past the one-second delay. The
    // extra step keeps rounding of the timer from deciding the result.
    for (int i = 0; i < 51; ++i)
        wagon.UpdateSystems(dt);
    EXPECT_TRUE(wagon.ConverterRunning);
    wagon.MainSwitchClosed = false;
    wagon.UpdateSystems(dt);
    EXPECT_FALSE(wagon.ConverterSwitch);
    EXPECT_FALSE(wagon.ConverterRunning);
    // Opening the main switch reloads the delay, so the next start waits the full second again.
    EXPECT_EQ(wagon.ConverterStartTimer, 1.0);
}

TEST_F(VehicleMotionTest, AntiSlipReleaseEndsAfterItsTime) {
    wagon.Brake = TBrake::Create(3.8, 0.2, 0.1, 40.0, 1, brake_delay_P, 0, 4, 1);
    for (const int asb : {0, 128}) {
        wagon.ASB = asb;
        wagon.Brake->SetAntiSlip(1);
        wagon.AntiSlipTimer = 0.5;
        wagon.UpdateSystems(dt);
        EXPECT_NE(wagon.Brake->StateFlags() & brake_state_antislip, 0);
        EXPECT_DOUBLE_EQ(wagon.AntiSlipTimer, 0.5 + dt);
        // Set by hand to jump close to the end: the step brings it to 0.86 s, which ends the
        // release, whereas 0.51 s did not. With ASB at 128 the release stays on past that time.
        wagon.AntiSlipTimer = 0.85;
        wagon.UpdateSystems(dt);
        EXPECT_EQ((wagon.Brake->StateFlags() & brake_state_antislip) != 0, asb == 128) << asb;
    }
}

TEST_F(VehicleMotionTest, AutomaticDoorsCountDownAndHoldWhileLoading) {
    wagon.CloseCtrl = 2;
    wagon.DoorStayOpen = 5.0;
    wagon.LeftDoorsOpen = true;
    wagon.LeftDoorsStayTimer = 5.0;
    wagon.RightDoorsStayTimer = 5.0;
    for (int i = 0; i < 100; ++i)
        wagon.StepAutoDoors(dt);
    EXPECT_NEAR(wagon.LeftDoorsStayTimer, 4.0, 1e-9);
    EXPECT_NEAR(wagon.RightDoorsStayTimer, 4.0, 1e-9);
    wagon.LoadingState = 1;
    wagon.StepAutoDoors(dt);
    // Loading refills the timer of the open left doors to DoorStayOpen, while the timer of the
    // closed right doors keeps running down.
    EXPECT_EQ(wagon.LeftDoorsStayTimer, 5.0);
    EXPECT_NEAR(wagon.RightDoorsStayTimer, 4.0 - dt, 1e-9);
    wagon.CloseCtrl = 0;
    wagon.StepAutoDoors(dt);
    EXPECT_EQ(wagon.LeftDoorsStayTimer, 5.0);
}

TEST_F(VehicleMotionTest, PowerLineFeedsAVehicleWithoutCollectorsThroughTheCoupler) {
    vk38::test::motion_train train(2, 0.0, coupling::mechanical | coupling::power);
    TVehiclePhysics &loco = train[0];
    TVehiclePhysics &car = train[1];
    loco.CollectorVoltage[0] = 3000.0;
    car.TotalCurrent = 100.0;
    // Several steps let voltage travel down the line and the car's current travel back to the
    // locomotive.
    for (int i = 0; i < 3; ++i)
        train.step(dt);
    EXPECT_NEAR(car.MotorSupplyVoltage, 3000.0, 10.0);
    EXPECT_EQ(car.Couplers[0].OwnCollectorFeeds, 0);
    EXPECT_EQ(loco.Couplers[1].OwnCollectorFeeds, 1);
    EXPECT_NEAR(loco.AuxiliaryCurrent, 100.0, 1.0);
    EXPECT_EQ(loco.Couplers[1].LineCurrent, 0.0);

    // The heating line carries power only while the train heating is on.
    loco.Couplers[1].CouplingBits = car.Couplers[0].CouplingBits = coupling::mechanical | coupling::power2;
    for (int i = 0; i < 3; ++i)
        train.step(dt);
    EXPECT_EQ(loco.AuxiliaryCurrent, 0.0);
    loco.TrainHeatingOn = car.TrainHeatingOn = true;
    for (int i = 0; i < 3; ++i)
        train.step(dt);
    EXPECT_NEAR(loco.AuxiliaryCurrent, 100.0, 1.0);
}

} // namespace
