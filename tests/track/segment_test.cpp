/*
 * Tests for shaping a cubic track piece and for the queries made on the shaped curve, along with
 * chord projection and the reading of segment records. Most cases shape a segment from end points,
 * controls, a step and two rolls, then check the length, step count and parameter table that this
 * yields. Distance and nearest-point queries follow, so a shape has to be set before them, except
 * where the empty state itself is tested. The global configuration and the log are shared by the
 * whole process, and the fixture resets both around its cases. Bad input is checked through log
 * lines as well as through finite results.
 */
#include "track/segment.h"

#include "foundation/config.h"
#include "foundation/log.h"
#include "foundation/parser.h"
#include "track/track.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include <cmath>
#include <limits>
#include <string>

namespace {

constexpr double pi = 3.14159265358979323846;

// Matches any part of a recent line, so callers may pass just the fixed beginning of a message.
// Lines stay until the log state is reset, which is why checks about one particular call reset it
// just before that call.
bool logged(const std::string &text) {
    for (const std::string &line : recent_log_lines()) {
        if (line.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// Both the configuration and the log outlive a test. Without the resets, a case that sets roll_fix
// or spline_fidelity would change the geometry of the cases run after it.
class Segment : public vk38::test::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        reset_global_config();
        reset_log_state();
    }
    // Undoes SetUp in reverse: the base class is set up first there and torn down last here.
    void TearDown() override {
        reset_global_config();
        reset_log_state();
        TempDirTest::TearDown();
    }
};

// A quarter circle of radius r about (r,0,0), from (0,0,0) heading +z to (r,0,r) heading +x.
void set_quarter_circle(TSegment &segment, double r, double step) {
    // The value is 4/3 * (sqrt(2) - 1). For r = 300 the controls lie about 165.7 m from their
    // ends, along the end headings, which gives the curve its +z start and +x finish.
    constexpr double k = 0.5522847498307936; // control distance of a cubic quarter circle, per unit radius
    segment.SetShape({0, 0, 0}, {0, 0, k * r}, {r - k * r, 0, r}, {r, 0, r}, step, 0.0, 0.0);
}

// Length along a polyline of the curve with many points, and the distance
// along it to the vertex nearest a given point.
struct fine_polyline {
    // Uses PointAt alone, so the reference does not depend on the arc length code it is compared
    // with. With 200000 samples, a quarter circle of radius 300 m has its points roughly 2.4 mm
    // apart.
    explicit fine_polyline(const TSegment &segment, int samples = 200000) {
        points.reserve(samples + 1);
        cumulative.reserve(samples + 1);
        double length = 0.0;
        points.push_back(segment.PointAt(0.0));
        cumulative.push_back(0.0);
        for (int i = 1; i <= samples; ++i) {
            points.push_back(segment.PointAt(static_cast<double>(i) / samples));
            // points and cumulative grow in step: cumulative[i] is the chord sum from the start to
            // points[i], and distance_to relies on the shared index.
            length += glm::length(points[i] - points[i - 1]);
            cumulative.push_back(length);
        }
    }
    double total() const { return cumulative.back(); }
    // Scans every vertex and returns the distance stored for the closest; on a tie the earlier one
    // stays. The answer is a vertex's distance, so it can be off by about half the sample spacing.
    double distance_to(const glm::dvec3 &p) const {
        std::size_t best = 0;
        double best_d = 1e300;
        for (std::size_t i = 0; i < points.size(); ++i) {
            const double d = glm::length(points[i] - p);
            if (d < best_d) {
                best_d = d;
                best = i;
            }
        }
        return cumulative[best];
    }
    std::vector<glm::dvec3> points;
    std::vector<double> cumulative;
};

TEST_F(Segment, NewSegmentIsEmpty) {
    TSegment segment(nullptr);
    // An unshaped segment is told apart by a length of -1, not 0, and it has no table entries at
    // all, not even the 0 and 1 of a one-step piece.
    EXPECT_EQ(segment.Length, -1.0);
    EXPECT_EQ(segment.StepCount, 0);
    EXPECT_TRUE(segment.ParameterTable.empty());
    EXPECT_EQ(segment.Owner, nullptr);
}

TEST_F(Segment, StraightPieceIsACubicWithEvenParameterTable) {
    TSegment segment(nullptr);
    ASSERT_TRUE(segment.SetStraightShape({0, 0, 0}, {0, 0, 30}, 10.0, 0.0, 0.0));
    // Controls at one and two thirds of the chord give the cubic a constant speed, so parameter
    // and distance are proportional. That is why the table below is expected at 1/3 and 2/3.
    EXPECT_NEAR(segment.Control1.z, 10.0, 1e-12);
    EXPECT_NEAR(segment.Control2.z, 20.0, 1e-12);
    EXPECT_NEAR(segment.Length, 30.0, 1e-9);
    ASSERT_EQ(segment.StepCount, 3);
    EXPECT_NEAR(segment.Step, 10.0, 1e-9);
    ASSERT_EQ(segment.ParameterTable.size(), 4u);
    EXPECT_EQ(segment.ParameterTable[0], 0.0);
    EXPECT_NEAR(segment.ParameterTable[1], 1.0 / 3.0, 1e-4);
    EXPECT_NEAR(segment.ParameterTable[2], 2.0 / 3.0, 1e-4);
    EXPECT_EQ(segment.ParameterTable[3], 1.0);
    const glm::dvec3 middle = segment.PointAt(0.5);
    EXPECT_NEAR(middle.x, 0.0, 1e-12);
    EXPECT_NEAR(middle.z, 15.0, 1e-12);
    // Power basis and Bezier form agree.
    EXPECT_EQ(segment.CoefA, 3.0 * (segment.Control1 - segment.Point1));
    // The derivative is three times the first control offset, 3 * 10 = 30, and on an evenly spaced
    // cubic it is the same at every t.
    EXPECT_NEAR(glm::length(segment.DerivativeAt(0.3) - glm::dvec3(0, 0, 30)), 0.0, 1e-9);
    // Both vectors run from an end to its own control. The second therefore points back along the
    // piece: 20 - 30 = -10.
    EXPECT_EQ(segment.StartVector(), glm::dvec3(0, 0, 10));
    EXPECT_EQ(segment.EndVector(), glm::dvec3(0, 0, -10));
}

TEST_F(Segment, ReshapingReplacesTheTable) {
    TSegment segment(nullptr);
    segment.SetStraightShape({0, 0, 0}, {0, 0, 30}, 10.0, 0.0, 0.0);
    segment.SetStraightShape({0, 0, 0}, {50, 0, 0}, 5.0, 0.0, 0.0);
    // 50 m in 5 m steps gives 10 steps and 11 entries. Had the new table been added to the old
    // one, there would be 4 + 11 = 15.
    EXPECT_EQ(segment.StepCount, 10);
    EXPECT_EQ(segment.ParameterTable.size(), 11u);
    EXPECT_NEAR(segment.Length, 50.0, 1e-9);
}

TEST_F(Segment, QuarterCircleMatchesAFinePolyline) {
    TSegment segment(nullptr);
    set_quarter_circle(segment, 300.0, 6.0);
    const fine_polyline reference(segment);
    // The curve is about 471 m long, so this comes to roughly 4.7 mm.
    const double tolerance = 0.001 * reference.total() / 100.0; // 1 mm per 100 m
    EXPECT_NEAR(segment.ArcLength(0.0, 1.0), reference.total(), tolerance);
    EXPECT_NEAR(segment.Length, reference.total(), tolerance);
    // Newton stops within 1 mm of the asked distance.
    for (double s : {0.0, 37.5, 100.0, 235.0, 400.0}) {
        glm::dvec3 position;
        segment_angles angles;
        segment.PoseAtDistance(s, position, angles);
        EXPECT_NEAR(reference.distance_to(position), s, 0.001 + tolerance) << "at " << s;
    }
    // Table entries sit at equal distances.
    for (std::size_t i = 0; i < segment.ParameterTable.size(); ++i) {
        // Step is the length divided by the whole number of steps, not the 6 m asked for: about
        // 471 / 6 rounds up to 79 steps of a little under 5.97 m. Comparing with multiples of 6
        // would drift away along the table.
        EXPECT_NEAR(segment.ArcLength(0.0, segment.ParameterTable[i]), i * segment.Step, 0.001 + tolerance);
    }
}

TEST_F(Segment, HeadingTurnsWithTheQuarterCircle) {
    TSegment segment(nullptr);
    set_quarter_circle(segment, 200.0, 4.0);
    glm::dvec3 position;
    segment_angles angles;
    segment.PoseAtDistance(0.0, position, angles);
    // Heading is 0 along +z and falls when turning towards +x. The curve is symmetric, so half its
    // length corresponds to half the turn, -pi/4.
    EXPECT_NEAR(angles.heading, 0.0, 1e-9);
    segment.PoseAtDistance(segment.Length / 2.0, position, angles);
    EXPECT_NEAR(angles.heading, -pi / 4.0, 1e-3);
    segment.PoseAtDistance(segment.Length, position, angles);
    EXPECT_NEAR(angles.heading, -pi / 2.0, 1e-4);
    EXPECT_NEAR(glm::length(position - glm::dvec3(200, 0, 200)), 0.0, 0.002);
}

TEST_F(Segment, ParameterAtDistanceEnds) {
    TSegment segment(nullptr);
    set_quarter_circle(segment, 100.0, 5.0);
    EXPECT_EQ(segment.ParameterAtDistance(0.0), 0.0);
    // Stopping within 1 mm leaves an error of about 0.001 / 166 = 6e-6 in t here, since the speed
    // at the end is about 166 m per unit of t.
    EXPECT_NEAR(segment.ParameterAtDistance(segment.Length), 1.0, 1e-4);
    // Not clamped beyond the ends.
    EXPECT_GT(segment.ParameterAtDistance(segment.Length + 10.0), 1.0);
    EXPECT_LT(segment.ParameterAtDistance(-10.0), 0.0);
}

// The far end of a straight from the origin, with the angles in radians expected at its middle.
struct pose_case {
    glm::dvec3 to;
    double pitch;
    double heading;
};

// Segment already derives from the gtest test class, so only the parameter interface is added.
// TestWithParam would bring in that base a second time.
class StraightPose : public Segment, public ::testing::WithParamInterface<pose_case> {};

TEST_P(StraightPose, AnglesFollowTheDirection) {
    TSegment segment(nullptr);
    segment.SetStraightShape({0, 0, 0}, GetParam().to, 10.0, 0.0, 0.0);
    glm::dvec3 position;
    segment_angles angles;
    segment.PoseAtDistance(segment.Length / 2.0, position, angles);
    // The 2 mm leaves room for the 1 mm at which the distance search may stop.
    EXPECT_NEAR(glm::length(position - GetParam().to / 2.0), 0.0, 0.002);
    EXPECT_NEAR(angles.pitch, GetParam().pitch, 1e-9);
    EXPECT_NEAR(angles.heading, GetParam().heading, 1e-9);
    EXPECT_EQ(angles.roll, 0.0);
}

INSTANTIATE_TEST_SUITE_P(Directions, StraightPose,
                         ::testing::Values(pose_case{{0, 0, 40}, 0.0, 0.0}, pose_case{{40, 0, 0}, 0.0, -pi / 2.0},
                                           pose_case{{-40, 0, 0}, 0.0, pi / 2.0},
                                           // atan2(dy, |d|): a 1:1 climb gives atan(1/sqrt(2))
                                           pose_case{{0, 30, 30}, std::atan2(1.0, std::sqrt(2.0)), 0.0}));

TEST_F(Segment, RollBlendsFromEndToEnd) {
    // With roll_fix on, the 4 degree end would be raised by about 5 cm, the piece would be longer
    // than 100 m, and 50 m would no longer be its exact middle.
    Global.roll_fix = false;
    TSegment segment(nullptr);
    segment.SetStraightShape({0, 0, 0}, {0, 0, 100}, 10.0, 0.0, 4.0);
    glm::dvec3 position;
    segment_angles angles;
    segment.PoseAtDistance(50.0, position, angles);
    // Rolls go in as degrees and come out as radians: halfway between 0 and 4 degrees is 2
    // degrees, about 0.0349.
    EXPECT_NEAR(angles.roll, 2.0 * pi / 180.0, 1e-6);
    EXPECT_EQ(segment.Roll2, static_cast<float>(4.0 * 0.017453292519943295));
}

TEST_F(Segment, ZeroLengthIsLoggedAndBecomesOneCentimetre) {
    TSegment segment(nullptr);
    segment.SetStraightShape({1, 2, 3}, {1.01, 2, 3}, 10.0, 0.0, 0.0);
    // The exact comparison matters: 1.01 - 1 is not exactly 0.01 in doubles, so this expects the
    // fixed replacement length and not the measured one.
    EXPECT_EQ(segment.Length, 0.01);
    EXPECT_EQ(segment.StepCount, 1);
    EXPECT_TRUE(logged("Bad track: zero length spline \"\" (location: 1.00, 2.00, 3.00)"));
}

TEST_F(Segment, CoincidentPointsGivePosesFromTheStoredLength) {
    TSegment segment(nullptr);
    segment.SetShape({5, 0, 5}, {5, 0, 5}, {5, 0, 5}, {5, 0, 5}, 10.0, 0.0, 0.0);
    EXPECT_EQ(segment.Length, 0.01);
    // There is no speed to divide by, so the parameter is the distance over the stored length:
    // 0.005 / 0.01 = 0.5. The next two ratios, 100 and -100, are clamped to 1 and 0, unlike on a
    // real curve, which runs on past its ends.
    EXPECT_EQ(segment.ParameterAtDistance(0.005), 0.5);
    EXPECT_EQ(segment.ParameterAtDistance(1.0), 1.0);
    EXPECT_EQ(segment.ParameterAtDistance(-1.0), 0.0);
    glm::dvec3 position;
    segment_angles angles;
    segment.PoseAtDistance(0.004, position, angles);
    EXPECT_EQ(position, glm::dvec3(5, 0, 5));
    EXPECT_TRUE(std::isfinite(angles.pitch) && std::isfinite(angles.heading) && std::isfinite(angles.roll));
    EXPECT_EQ(segment.NearestParameter({0, 0, 0}), 0.0);
}

TEST_F(Segment, ACuspEndsTheIterationWithoutNaN) {
    TSegment segment(nullptr);
    // Controls on the far end: the derivative vanishes at t = 0.
    segment.SetShape({0, 0, 0}, {0, 0, 0}, {0, 0, 20}, {0, 0, 20}, 5.0, 0.0, 0.0);
    // Here z = 20 * (3t^2 - 2t^3), with speed 120 * t * (1 - t), which is zero at both ends. A
    // Newton step taken there would divide by zero and spread a NaN through the table.
    EXPECT_NEAR(segment.Length, 20.0, 0.01);
    for (double t : segment.ParameterTable) {
        EXPECT_TRUE(std::isfinite(t));
    }
    EXPECT_TRUE(std::isfinite(segment.ParameterAtDistance(0.0005)));
}

TEST_F(Segment, NewtonWithoutConvergenceIsLoggedAndKeepsItsLastEstimate) {
    scene::node_header header;
    header.name = "cusp";
    TTrack track(header);
    TSegment segment(&track);
    // Both controls on the first end of a long piece: the speed grows as t
    // squared there, and Newton closes in on a 2 mm distance too slowly.
    segment.SetShape({0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 2000}, 5.0, 0.0, 0.0);
    // Building the table may itself log failures. Clearing them makes the expected line belong to
    // the single query below.
    reset_log_state();
    const double t = segment.ParameterAtDistance(0.002);
    EXPECT_TRUE(logged("Bad track: shape estimation failed for spline \"cusp\" (location: 0.00, 0.00, 0.00)"));
    // The last estimate, still near the start of the curve.
    EXPECT_GT(t, 0.0);
    // Since z = 2000 * t^3, the exact answer for 2 mm is t = 0.01. The bound of 0.05, where z is
    // already 25 cm, accepts an unfinished estimate but not one that has run away.
    EXPECT_LT(t, 0.05);
}

// Control points of a piece from the origin to z = 20, and the distance to look up on it.
struct cusp_case {
    glm::dvec3 control1;
    glm::dvec3 control2;
    double distance;
};

class CuspDistance : public Segment, public ::testing::WithParamInterface<cusp_case> {};

// A 20 m piece along +z whose speed vanishes at an end: a bare Newton step from
// the first guess lands many curve lengths away (t about 17 for 1 cm).
TEST_P(CuspDistance, StaysOnTheCurveAndConverges) {
    const cusp_case &c = GetParam();
    TSegment segment(nullptr);
    segment.SetShape({0, 0, 0}, c.control1, c.control2, {0, 0, 20}, 5.0, 0.0, 0.0);
    for (double t : segment.ParameterTable) {
        EXPECT_GE(t, 0.0);
        EXPECT_LE(t, 1.0);
    }
    // Drops whatever shaping logged, so the check for a failed estimation covers just this lookup.
    reset_log_state();
    const double t = segment.ParameterAtDistance(c.distance);
    EXPECT_GE(t, 0.0);
    EXPECT_LE(t, 1.0);
    // Measures the answer back along the curve: being within 0..1 is not enough, it must also lie
    // within 1 mm of the distance asked for.
    EXPECT_NEAR(segment.ArcLength(0.0, t), c.distance, 0.001);
    EXPECT_FALSE(logged("shape estimation failed"));
    glm::dvec3 position;
    segment_angles angles;
    segment.PoseAtDistance(c.distance, position, angles);
    EXPECT_NEAR(position.z, c.distance, 0.001);
}

// Both controls at the start give z = 20 * t^3, which stands still at t = 0; both at the far end
// stand still at t = 1; one at each end does so at both. On the first, 1 cm lies at t = (0.01 /
// 20)^(1/3), about 0.079.
INSTANTIATE_TEST_SUITE_P(Ends, CuspDistance,
                         ::testing::Values(cusp_case{{0, 0, 0}, {0, 0, 0}, 0.01}, cusp_case{{0, 0, 0}, {0, 0, 0}, 0.5},
                                           cusp_case{{0, 0, 0}, {0, 0, 0}, 19.99},
                                           cusp_case{{0, 0, 20}, {0, 0, 20}, 19.99},
                                           cusp_case{{0, 0, 20}, {0, 0, 20}, 0.01},
                                           cusp_case{{0, 0, 0}, {0, 0, 20}, 0.01}));

TEST_F(Segment, ACuspDistanceBeforeTheStartStaysNearTheStart) {
    TSegment segment(nullptr);
    segment.SetShape({0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 20}, 5.0, 0.0, 0.0);
    reset_log_state();
    // The cubic runs on backwards: 1 cm before the start lies at t = -(0.01 / 20)^(1/3).
    const double t = segment.ParameterAtDistance(-0.01);
    EXPECT_NEAR(t, -std::cbrt(0.01 / 20.0), 1e-3);
    EXPECT_FALSE(logged("shape estimation failed"));
    const double beyond = segment.ParameterAtDistance(20.01);
    EXPECT_GT(beyond, 1.0);
    // The exact value is the cube root of 20.01 / 20, about 1.00017, so the answer must pass the
    // end but stay close to it.
    EXPECT_LT(beyond, 1.01);
}

struct unusable_case {
    // Becomes the test name's suffix, so it must be unique and hold only letters, digits and
    // underscores.
    const char *label;
    glm::dvec3 point1;
    glm::dvec3 control1;
    glm::dvec3 control2;
    glm::dvec3 point2;
    glm::dvec3 kept; // where the curve collapses to
};

class UnusableShape : public Segment, public ::testing::WithParamInterface<unusable_case> {};

// Points that are not finite, or so far apart that lengths overflow, must not
// put an infinity or NaN into the curve: it becomes a point, logged like a
// zero-length piece.
TEST_P(UnusableShape, IsTreatedAsZeroLength) {
    const unusable_case &c = GetParam();
    scene::node_header header;
    header.name = "far";
    TTrack track(header);
    TSegment segment(&track);
    segment.SetShape(c.point1, c.control1, c.control2, c.point2, 10.0, 0.0, 0.0);
    EXPECT_EQ(segment.Length, 0.01);
    EXPECT_TRUE(logged("Bad track: zero length spline \"far\""));
    // Even a collapsed curve keeps the rule of one table entry more than steps, which code walking
    // the table from step to step depends on.
    ASSERT_EQ(segment.ParameterTable.size(), static_cast<std::size_t>(segment.StepCount) + 1);
    for (double t : segment.ParameterTable) {
        EXPECT_TRUE(std::isfinite(t));
    }
    // All four points have moved to the kept one, so the middle of the curve must equal it
    // exactly.
    EXPECT_EQ(segment.PointAt(0.5), c.kept);
    glm::dvec3 position;
    segment_angles angles;
    segment.PoseAtDistance(0.005, position, angles);
    EXPECT_EQ(position, c.kept);
    EXPECT_TRUE(std::isfinite(angles.pitch) && std::isfinite(angles.heading));
    EXPECT_TRUE(std::isfinite(segment.NearestParameter({0, 0, 0})));
}

constexpr double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

// The kept point is the first end if it is finite, otherwise the second, otherwise the origin. In
// the overflowing case each coordinate squared, 1.69e308, still fits a double, but the ends are
// 2.6e154 apart and that squared is about 6.8e308, beyond the largest double.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnusableShape,
    ::testing::Values(unusable_case{"infinite_end", {1, 2, 3}, {1, 2, 13}, {1, 2, 20}, {inf, 2, 30}, {1, 2, 3}},
                      unusable_case{"nan_start", {nan, 0, 0}, {0, 0, 10}, {0, 0, 20}, {4, 5, 6}, {4, 5, 6}},
                      unusable_case{"nan_control", {1, 0, 0}, {nan, 0, 10}, {0, 0, 20}, {0, 0, 30}, {1, 0, 0}},
                      // Finite, but their distance squared overflows.
                      unusable_case{"overflowing_ends",
                                    {-1.3e154, 0, 0},
                                    {-1.3e154, 0, 0},
                                    {1.3e154, 0, 0},
                                    {1.3e154, 0, 0},
                                    {-1.3e154, 0, 0}},
                      unusable_case{"nowhere", {inf, 0, 0}, {0, 0, 0}, {0, 0, 0}, {nan, 0, 0}, {0, 0, 0}}),
    [](const ::testing::TestParamInfo<unusable_case> &info) { return std::string(info.param.label); });

TEST_F(Segment, ALongMistypedCurveBuildsItsTableAtEqualDistances) {
    // A 50 m curve whose end was typed 100 km away.
    TSegment segment(nullptr);
    segment.SetShape({0, 0, 0}, {0, 0, 30}, {70, 0, 100}, {100000, 0, 100}, 10.0, 0.0, 0.0);
    ASSERT_EQ(segment.StepCount, static_cast<int>(std::ceil(segment.Length / 10.0)));
    EXPECT_FALSE(logged("shape estimation failed"));
    // Each entry lies within the 1 mm tolerance of its distance.
    double distance = 0.0;
    // Adds up the short pieces between neighbouring entries instead of measuring each from 0, and
    // compares the running sum, so small errors may not pile up over some ten thousand steps. The
    // last entry is left out because it is fixed at 1, not searched for.
    for (std::size_t i = 1; i + 1 < segment.ParameterTable.size(); ++i) {
        distance += segment.ArcLength(segment.ParameterTable[i - 1], segment.ParameterTable[i]);
        ASSERT_NEAR(distance, i * segment.Step, 0.001) << i;
    }
}

TEST_F(Segment, NonPositiveStepGivesOneStep) {
    TSegment segment(nullptr);
    segment.SetStraightShape({0, 0, 0}, {0, 0, 30}, 0.0, 0.0, 0.0);
    // A step of 0 cannot divide the length, so the whole piece becomes one step with just its two
    // end entries.
    EXPECT_EQ(segment.StepCount, 1);
    EXPECT_EQ(segment.ParameterTable.size(), 2u);
}

TEST_F(Segment, FirstEndCantRaisesPointControlAndOwnerBed) {
    TTrack track(scene::node_header{});
    // Read before shaping, because setting the shape changes the owner's bed height.
    const float bed = track.BedHeight;
    TSegment segment(&track);
    segment.SetStraightShape({0, 0, 0}, {0, 0, 30}, 10.0, 10.0, 0.0);
    // The raise is 0.75 times the sine of the roll, 0.75 * 0.1736 = 0.1302. The casts repeat the
    // float rounding of the expected value; a sine in doubles could differ by around 1e-8, far
    // more than EXPECT_DOUBLE_EQ allows.
    const double raise = std::abs(static_cast<float>(std::sin(static_cast<float>(10.0 * 0.017453292519943295)))) * 0.75f;
    EXPECT_NEAR(raise, 0.1302, 1e-4);
    EXPECT_DOUBLE_EQ(segment.Point1.y, raise);
    // The control rises by the same amount as its end, so the piece still leaves that end level.
    EXPECT_DOUBLE_EQ(segment.Control1.y, raise);
    EXPECT_EQ(segment.Control2.y, 0.0);
    EXPECT_EQ(segment.Point2.y, 0.0);
    EXPECT_FLOAT_EQ(track.BedRaise, static_cast<float>(raise));
    EXPECT_FLOAT_EQ(track.BedHeight, bed + static_cast<float>(raise));
}

TEST_F(Segment, SecondEndCantRaisesOnlyItsEnd) {
    TTrack track(scene::node_header{});
    TSegment segment(&track);
    segment.SetStraightShape({0, 0, 0}, {0, 0, 30}, 10.0, 0.0, -10.0);
    EXPECT_EQ(segment.Point1.y, 0.0);
    EXPECT_EQ(segment.Control1.y, 0.0);
    // A roll of -10 degrees raises the end just as +10 would, since the size of the sine counts
    // and not its sign.
    EXPECT_NEAR(segment.Point2.y, 0.1302, 1e-4);
    EXPECT_NEAR(segment.Control2.y, 0.1302, 1e-4);
    // The owner's bed follows the first end alone; a raise at the second leaves it as it was.
    EXPECT_EQ(track.BedRaise, 0.0f);
}

TEST_F(Segment, NoRaiseWithoutRollFix) {
    Global.roll_fix = false;
    TSegment segment(nullptr);
    segment.SetStraightShape({0, 0, 0}, {0, 0, 30}, 10.0, 10.0, 10.0);
    EXPECT_EQ(segment.Point1.y, 0.0);
    EXPECT_EQ(segment.Point2.y, 0.0);
}

struct switch_case {
    float fidelity;
    int steps;
};

class SwitchSteps : public Segment, public ::testing::WithParamInterface<switch_case> {};

// The asked step of 10 m would give 1, 4 and 20 steps for these lengths. On a switch the count
// must be the same for all three.
TEST_P(SwitchSteps, DependOnFidelityOnly) {
    Global.spline_fidelity = GetParam().fidelity;
    TTrack track(scene::node_header{});
    track.Kind = track_kind::switch_;
    for (double length : {5.0, 34.0, 200.0}) {
        TSegment segment(&track);
        segment.SetStraightShape({0, 0, 0}, {0, 0, length}, 10.0, 0.0, 0.0);
        EXPECT_EQ(segment.StepCount, GetParam().steps) << length;
        EXPECT_EQ(segment.ParameterTable.size(), static_cast<std::size_t>(GetParam().steps) + 1);
    }
}

// Steps are 6 times the fidelity, with the fidelity held to 1..4: 1.5 gives 9, 0.2 counts as 1 and
// gives 6, and 9 counts as 4 and gives 24.
INSTANTIATE_TEST_SUITE_P(Fidelity, SwitchSteps,
                         ::testing::Values(switch_case{1.0f, 6}, switch_case{1.5f, 9}, switch_case{4.0f, 24},
                                           switch_case{0.2f, 6}, switch_case{9.0f, 24}));

TEST_F(Segment, ErrorLinesNameTheOwner) {
    scene::node_header header;
    header.name = "tr_17";
    TTrack track(header);
    TSegment segment(&track);
    // Ends 2 cm apart still count as zero length, so the limit lies above the 1 cm that replaces
    // the length.
    segment.SetStraightShape({0, 0, 0}, {0, 0, 0.02}, 10.0, 0.0, 0.0);
    EXPECT_TRUE(logged("Bad track: zero length spline \"tr_17\" (location: 0.00, 0.00, 0.00)"));
}

struct chord_case {
    glm::dvec3 p;
    double expected;
};

class ChordParameter : public ::testing::TestWithParam<chord_case> {};

TEST_P(ChordParameter, ProjectsAndClamps) {
    // Only the part of the offset along the chord counts. For (2.5, 3, -7) the dot product is 25
    // and the squared chord length 100, giving 0.25 whatever the sideways distance.
    EXPECT_DOUBLE_EQ(chord_parameter({0, 0, 0}, {10, 0, 0}, GetParam().p), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ChordParameter,
                         ::testing::Values(chord_case{{-5, 0, 0}, 0.0}, chord_case{{0, 0, 0}, 0.0},
                                           chord_case{{2.5, 3, -7}, 0.25}, chord_case{{10, 1, 0}, 1.0},
                                           chord_case{{30, 0, 0}, 1.0}));

// The squared chord length is the divisor in the projection, so equal ends need an answer of their
// own, and that is the start.
TEST(ChordParameterDegenerate, ZeroChordGivesZero) {
    EXPECT_EQ(chord_parameter({1, 1, 1}, {1, 1, 1}, {4, 0, 0}), 0.0);
}

TEST_F(Segment, NearestParameterOnAStraight) {
    TSegment segment(nullptr);
    segment.SetStraightShape({0, 0, 0}, {0, 0, 30}, 10.0, 0.0, 0.0);
    // Points before the start or past the end give exactly 0 or 1, with no extrapolation, unlike
    // ParameterAtDistance.
    EXPECT_EQ(segment.NearestParameter({0, 0, -8}), 0.0);
    EXPECT_NEAR(segment.NearestParameter({4, 0, 15}), 0.5, 1e-3);
    EXPECT_EQ(segment.NearestParameter({0, 0, 45}), 1.0);
}

TEST_F(Segment, NearestParameterOfOneStepUsesTheChord) {
    TSegment segment(nullptr);
    segment.SetStraightShape({0, 0, 0}, {0, 0, 8}, 10.0, 0.0, 0.0);
    ASSERT_EQ(segment.StepCount, 1);
    // With a single step the chord spans the whole piece: the point lies 2 m along 8 m, and its 3
    // m to the side has no effect.
    EXPECT_DOUBLE_EQ(segment.NearestParameter({3, 0, 2}), 0.25);
}

TEST_F(Segment, NearestParameterOnACurveFindsTheClosestPoint) {
    TSegment segment(nullptr);
    set_quarter_circle(segment, 100.0, 5.0);
    // A point near the curve's middle, off to the outside.
    const double t = 0.37;
    const glm::dvec3 on_curve = segment.PointAt(t);
    // The circle's centre is (100, 0, 0), so this direction is square to the curve and on_curve
    // stays the closest point. A 5 m chord can be 0.025 rad off the tangent, which from 3 m away
    // shifts the projection by up to about 7.5 cm.
    const glm::dvec3 outward = glm::normalize(on_curve - glm::dvec3(100, 0, 0)) * 3.0;
    const double found = segment.NearestParameter(on_curve + outward);
    // Projection on a 5 m chord from 3 m outside: a few centimetres of slack.
    EXPECT_NEAR(glm::length(segment.PointAt(found) - on_curve), 0.0, 0.1);
    EXPECT_EQ(segment.NearestParameter({-10, 0, -10}), 0.0);
}

TEST_F(Segment, EmptySegmentNearestIsStart) {
    TSegment segment(nullptr);
    // There is no table to search before a shape is set, so the answer has to come without reading
    // an entry.
    EXPECT_EQ(segment.NearestParameter({5, 0, 5}), 0.0);
}

TEST(SegmentPoints, NewRecordIsZero) {
    // Declared const without an initialiser, which compiles only if the record initialises its own
    // members.
    const segment_points points;
    EXPECT_EQ(points.point1, glm::dvec3(0.0));
    EXPECT_EQ(points.control2, glm::dvec3(0.0));
    EXPECT_EQ(points.roll1, 0.0f);
    EXPECT_EQ(points.radius, 0.0f);
}

// The order is first end, its roll, both controls, second end, its roll, radius: 3 + 1 + 3 + 3 + 3
// + 1 + 1 = 15. The origin is added to the ends, as in -100 + 3 = -97, while the controls are
// stored as read.
TEST(SegmentPoints, ReadsFifteenNumbersShiftingOnlyTheEnds) {
    cParser parser("1 2 3 4.5 0 0 10 0 0 -10 11 12 13 -4.5 300 endtrack", cParser::buffer_TEXT);
    segment_points points;
    points.read(parser, {100, 0, -100});
    EXPECT_EQ(points.point1, glm::dvec3(101, 2, -97));
    EXPECT_EQ(points.roll1, 4.5f);
    EXPECT_EQ(points.control1, glm::dvec3(0, 0, 10));
    EXPECT_EQ(points.control2, glm::dvec3(0, 0, -10));
    EXPECT_EQ(points.point2, glm::dvec3(111, 12, -87));
    EXPECT_EQ(points.roll2, -4.5f);
    EXPECT_EQ(points.radius, 300.0f);
    // Nothing past the fifteenth number may be consumed, because the caller goes on reading from
    // there.
    EXPECT_EQ(parser.NextToken(), "endtrack");
}

TEST(SegmentPoints, CoordinatesBeyondTheWorldAreLimitedWithALogLine) {
    reset_log_state();
    // 1.3e154 m apart, end points make infinite lengths; the origin counts too.
    cParser parser("1.3e154 0 0 0  0 -2e7 0  0 0 0  -5e6 1 2 0 0", cParser::buffer_TEXT);
    segment_points points;
    points.read(parser, {-6e6, 0, 0});
    EXPECT_EQ(points.point1, glm::dvec3(1e7, 0, 0));
    EXPECT_EQ(points.control1, glm::dvec3(0, -1e7, 0));
    // Neither -5e6 nor the origin's -6e6 exceeds the limit alone; their sum, -1.1e7, does. The
    // limit therefore applies after the shift, and the log shows the summed value.
    EXPECT_EQ(points.point2, glm::dvec3(-1e7, 1, 2));
    EXPECT_TRUE(logged("Bad track: coordinate 1.3e+154 is beyond 10000000 m and is limited to it"));
    EXPECT_TRUE(logged("Bad track: coordinate -1.1e+07 is beyond"));
    // This case runs without the fixture, so it clears its own log lines for the tests that
    // follow.
    reset_log_state();
}

TEST(SegmentPoints, MissingNumbersReadAsZero) {
    // Input that ends early fills the remaining fields with zeros, so even the first end is
    // completed to (1, 2, 0).
    cParser parser("1 2", cParser::buffer_TEXT);
    segment_points points;
    points.read(parser, {0, 0, 0});
    EXPECT_EQ(points.point1, glm::dvec3(1, 2, 0));
    EXPECT_EQ(points.point2, glm::dvec3(0.0));
    EXPECT_EQ(points.radius, 0.0f);
}

} // namespace
