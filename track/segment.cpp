#include "track/segment.h"

#include "foundation/config.h"
#include "foundation/log.h"
#include "foundation/numeric.h"
#include "foundation/parser.h"
#include "foundation/utilities.h"
#include "foundation/utilities.h"
#include "track/track.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double degrees_to_radians = 0.017453292519943295;
// Height gained at a canted end, metres per unit of |sin(roll)|.
constexpr float roll_raise_per_sine = 0.75f;
// Samples per metre of chord for the sampled length.
constexpr double length_samples_per_metre = 20.0;
constexpr double newton_tolerance = 0.001; // metres
constexpr int newton_corrections = 10;
// The table's search keeps a bracket and halves it where Newton cannot help,
// so it may take a few more steps than the free-standing look-up.
constexpr int table_corrections = 40;
constexpr int romberg_rows = 5;
// Bounds on the work of one shape: full density up to 50 km of chord for the
// sampled length and 1000 km of 10 m steps for the table; a longer piece,
// which only a mistyped coordinate makes, gets sparser samples and steps.
constexpr double max_length_samples = 1.0e6;
constexpr double max_step_count = 1.0e5;

std::string owner_name(const TTrack *owner) { return owner != nullptr ? owner->name : std::string(); }

bool owner_is_switch(const TTrack *owner) { return owner != nullptr && owner->Kind == track_kind::switch_; }

void log_bad_spline(const char *what, const TTrack *owner, const glm::dvec3 &point) {
    write_error_log(std::string("Bad track: ") + what + " \"" + owner_name(owner) + "\" (location: " + format_xyz(point) +
                        ")",
                    log_category::general);
}

} // namespace

void segment_points::read(cParser &parser, const glm::dvec3 &origin) {
    const auto read_float = [&parser]() {
        float value = 0.0f;
        parser.FetchTokens(1, true, "\n\r\t ;");
        parser >> value;
        return value;
    };
    const auto limited = [&parser](glm::dvec3 point) {
        for (int axis = 0; axis < 3; ++axis) {
            if (std::abs(point[axis]) > max_coordinate_m) {
                write_error_log("Bad track: coordinate " + format_shortest(point[axis]) + " is beyond " +
                                    format_number(max_coordinate_m, 0) + " m and is limited to it" +
                                    file_line_suffix(parser.CurrentFileName(), parser.CurrentLineNumber()),
                                log_category::general);
                point[axis] = std::copysign(max_coordinate_m, point[axis]);
            }
        }
        return point;
    };
    point1 = limited(parse_xyz(parser) + origin);
    roll1 = read_float();
    control1 = limited(parse_xyz(parser));
    control2 = limited(parse_xyz(parser));
    point2 = limited(parse_xyz(parser) + origin);
    roll2 = read_float();
    radius = read_float();
}

double chord_parameter(const glm::dvec3 &a, const glm::dvec3 &b, const glm::dvec3 &p) {
    const glm::dvec3 d = b - a;
    const double e = glm::dot(p - a, d);
    if (e <= 0.0) {
        return 0.0;
    }
    const double chord_squared = glm::dot(d, d);
    if (e >= chord_squared) {
        return 1.0;
    }
    return e / chord_squared;
}

TSegment::TSegment(TTrack *owner) : Owner(owner) {}

bool TSegment::SetShape(const glm::dvec3 &point1, const glm::dvec3 &control1, const glm::dvec3 &control2,
                        const glm::dvec3 &point2, double step, double roll1_degrees, double roll2_degrees) {
    Point1 = point1;
    Control1 = control1;
    Control2 = control2;
    Point2 = point2;
    Roll1 = static_cast<float>(roll1_degrees * degrees_to_radians);
    Roll2 = static_cast<float>(roll2_degrees * degrees_to_radians);

    // A canted end is lifted so that the lower rail keeps its height; only the
    // first end's lift goes into the owner's bed.
    if (Global.roll_fix) {
        if (Roll1 != 0.0f) {
            const float raise = std::abs(static_cast<float>(std::sin(Roll1))) * roll_raise_per_sine;
            Point1.y += raise;
            Control1.y += raise;
            if (Owner != nullptr) {
                Owner->RaiseBed(raise);
            }
        }
        if (Roll2 != 0.0f) {
            const float raise = std::abs(static_cast<float>(std::sin(Roll2))) * roll_raise_per_sine;
            Point2.y += raise;
            Control2.y += raise;
        }
    }

    CoefA = 3.0 * (Control1 - Point1);
    CoefB = 3.0 * (Control2 - Control1) - CoefA;
    CoefC = (Point2 - Point1) - CoefA - CoefB;
    ArcLengthTotal = ArcLength(0.0, 1.0);
    const bool collapsed = collapse_if_unusable();

    const double chord = glm::length(Point2 - Point1);
    const int samples = static_cast<int>(std::min(chord * length_samples_per_metre, max_length_samples));
    Length = 0.0;
    glm::dvec3 previous = Point1;
    for (int i = 1; i <= samples; ++i) {
        const glm::dvec3 current = PointAt(static_cast<double>(i) / samples);
        Length += glm::length(current - previous);
        previous = current;
    }
    if (collapsed || !(Length > 0.0) || !std::isfinite(Length)) {
        log_bad_spline("zero length spline", Owner, Point1);
        // Keeps every later division by the length finite.
        Length = 0.01;
    }

    if (owner_is_switch(Owner)) {
        // A fidelity that is no number counts as 1, as in the track reader's steps.
        const float fidelity = std::isnan(Global.spline_fidelity) ? 1.0f : Global.spline_fidelity;
        StepCount = static_cast<int>(clamp_value(fidelity, 1.0f, 4.0f) * 6.0);
    } else if (step > 0.0 && std::isfinite(step)) {
        StepCount = static_cast<int>(std::min(std::ceil(Length / step), max_step_count));
    } else {
        // A step of 0 is outside the contract; one step keeps the table defined.
        StepCount = 1;
    }
    StepCount = std::max(StepCount, 1);
    Step = Length / StepCount;
    build_parameter_table();
    return true;
}

bool TSegment::collapse_if_unusable() {
    const auto finite = [](const glm::dvec3 &v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); };
    if (finite(Point1) && finite(Control1) && finite(Control2) && finite(Point2) && finite(CoefA) && finite(CoefB) &&
        finite(CoefC) && std::isfinite(ArcLengthTotal) && std::isfinite(glm::length(Point2 - Point1))) {
        return false;
    }
    const glm::dvec3 kept = finite(Point1) ? Point1 : (finite(Point2) ? Point2 : glm::dvec3(0.0));
    Point1 = Control1 = Control2 = Point2 = kept;
    CoefA = CoefB = CoefC = glm::dvec3(0.0);
    ArcLengthTotal = 0.0;
    return true;
}

void TSegment::build_parameter_table() {
    ParameterTable.assign(static_cast<std::size_t>(StepCount) + 1, 0.0);
    ParameterTable.back() = 1.0;
    if (!(ArcLengthTotal > 0.0)) {
        for (int i = 1; i < StepCount; ++i) {
            ParameterTable[static_cast<std::size_t>(i)] = ParameterAtDistance(i * Step);
        }
        return;
    }
    // Each entry is searched from the one before, integrating only the stretch
    // between them: an entry costs the same however long the curve is, and the
    // distance reached is carried on exactly, so errors do not add up.
    double t_before = 0.0;
    double reached_before = 0.0;
    double increment = Step / ArcLengthTotal;
    bool failed = false;
    for (int i = 1; i < StepCount; ++i) {
        const double target = i * Step;
        double lowest = t_before;
        // Past the integrated length the answer lies beyond the end, as for ParameterAtDistance.
        double highest = target < ArcLengthTotal ? 1.0 : std::max(t_before, 1.0) + 1.0;
        double t = t_before + increment * (target - reached_before) / Step;
        if (!(t > lowest && t < highest)) {
            t = (lowest + highest) / 2.0;
        }
        double reached = reached_before;
        bool converged = false;
        for (int k = 0; k <= table_corrections; ++k) {
            reached = reached_before + ArcLength(t_before, t);
            const double error = reached - target;
            if (std::abs(error) < newton_tolerance) {
                converged = true;
                break;
            }
            if (k == table_corrections) {
                break;
            }
            // The distance grows with t: the answer lies on the far side of t from the error.
            if (error > 0.0) {
                highest = t;
            } else {
                lowest = t;
            }
            const double speed = glm::length(DerivativeAt(t));
            const double next = speed > 0.0 ? t - error / speed : lowest - 1.0;
            t = next > lowest && next < highest ? next : (lowest + highest) / 2.0;
        }
        failed = failed || !converged;
        ParameterTable[static_cast<std::size_t>(i)] = t;
        increment = t - t_before;
        t_before = t;
        reached_before = reached;
    }
    if (failed) {
        log_bad_spline("shape estimation failed for spline", Owner, Point1);
    }
}

bool TSegment::SetStraightShape(const glm::dvec3 &point1, const glm::dvec3 &point2, double step, double roll1_degrees,
                                double roll2_degrees) {
    const glm::dvec3 third = (point2 - point1) / 3.0;
    return SetShape(point1, point1 + third, point2 - third, point2, step, roll1_degrees, roll2_degrees);
}

glm::dvec3 TSegment::PointAt(double t) const { return Point1 + ((CoefC * t + CoefB) * t + CoefA) * t; }

glm::dvec3 TSegment::DerivativeAt(double t) const {
    const double u = 1.0 - t;
    return 3.0 * (u * u * (Control1 - Point1) + 2.0 * t * u * (Control2 - Control1) + t * t * (Point2 - Control2));
}

glm::dvec3 TSegment::DirectionAt(double t, double dt) const {
    if (t - dt <= 0.0) {
        return Control1 - Point1;
    }
    if (t + dt >= 1.0) {
        return Point2 - Control2;
    }
    return PointAt(t + dt) - PointAt(t - dt);
}

double TSegment::ArcLength(double t0, double t1) const {
    const auto speed = [this](double t) { return glm::length(DerivativeAt(t)); };
    // Romberg with a fixed number of rows: the finest row uses 16 intervals.
    double rows[romberg_rows][romberg_rows];
    double h = t1 - t0;
    rows[0][0] = (speed(t0) + speed(t1)) * h / 2.0;
    int midpoints = 1;
    for (int k = 1; k < romberg_rows; ++k) {
        double sum = 0.0;
        for (int j = 1; j <= midpoints; ++j) {
            sum += speed(t0 + (j - 0.5) * h);
        }
        rows[k][0] = (rows[k - 1][0] + h * sum) / 2.0;
        double factor = 4.0;
        for (int j = 1; j <= k; ++j) {
            rows[k][j] = (factor * rows[k][j - 1] - rows[k - 1][j - 1]) / (factor - 1.0);
            factor *= 4.0;
        }
        h /= 2.0;
        midpoints *= 2;
    }
    return rows[romberg_rows - 1][romberg_rows - 1];
}

double TSegment::ParameterAtDistance(double s) const {
    const double total = ArcLengthTotal;
    if (!(total > 0.0)) {
        // A curve with all its points together has no arc length to invert.
        return Length > 0.0 ? clamp_value(s / Length, 0.0, 1.0) : 0.0;
    }
    double t = s / total;
    // Where the answer lies: on the curve for a distance on it, else beyond the
    // end it passes, by at most one parameter range more than the first guess.
    // Near a cusp the speed is tiny and a bare Newton step would throw the
    // estimate far off the curve; a step leaving the range goes halfway to its
    // bound instead, never onto it, since the speed may vanish there.
    double lowest = 0.0;
    double highest = 1.0;
    if (s < 0.0) {
        lowest = t - 1.0;
        highest = 0.0;
    } else if (s > total) {
        lowest = 1.0;
        highest = t + 1.0;
    }
    for (int i = 0; i < newton_corrections; ++i) {
        const double error = ArcLength(0.0, t) - s;
        if (std::abs(error) < newton_tolerance) {
            return t;
        }
        const double speed = glm::length(DerivativeAt(t));
        if (!(speed > 0.0)) {
            // A cusp: no slope to correct along.
            return t;
        }
        const double next = t - error / speed;
        if (next < lowest) {
            t = (t + lowest) / 2.0;
        } else if (next > highest) {
            t = (t + highest) / 2.0;
        } else {
            t = next;
        }
    }
    log_bad_spline("shape estimation failed for spline", Owner, Point1);
    return t;
}

void TSegment::PoseAtDistance(double s, glm::dvec3 &position, segment_angles &angles) const {
    const double t = ParameterAtDistance(s);
    position = PointAt(t);
    const glm::dvec3 d = DerivativeAt(t);
    angles.roll = Roll1 * (1.0 - t) + Roll2 * t;
    angles.pitch = std::atan2(d.y, glm::length(d));
    angles.heading = -std::atan2(d.x, d.z);
}

double TSegment::NearestParameter(const glm::dvec3 &point) const {
    if (StepCount == 1 || ParameterTable.size() < 2) {
        return chord_parameter(Point1, Point2, point);
    }
    double best_distance = std::numeric_limits<double>::max();
    double best = 0.0;
    for (std::size_t i = 0; i + 1 < ParameterTable.size(); ++i) {
        const double t0 = ParameterTable[i];
        const double t1 = ParameterTable[i + 1];
        const double u = clamp_value(t0 + chord_parameter(PointAt(t0), PointAt(t1), point) * (t1 - t0), 0.0, 1.0);
        const glm::dvec3 offset = point - PointAt(u);
        const double distance = glm::dot(offset, offset);
        // Strictly smaller, so the earliest step wins a tie.
        if (distance < best_distance) {
            best_distance = distance;
            best = u;
        }
    }
    return best;
}
