#pragma once

#include "render/geometry_bank.h"

#include <glm/vec3.hpp>

#include <span>
#include <vector>

class cParser;
class TTrack;

// The shape of one segment as read from a track definition.
struct segment_points {
    glm::dvec3 point1{0.0};   // world
    glm::dvec3 control1{0.0}; // offset from point1
    glm::dvec3 control2{0.0}; // offset from point2
    glm::dvec3 point2{0.0};   // world
    float roll1 = 0.0f;       // degrees
    float roll2 = 0.0f;       // degrees
    float radius = 0.0f;

    // Reads, in this order: point1 (3 numbers, plus origin), roll1, control1 (3),
    // control2 (3), point2 (3, plus origin), roll2, radius. Missing numbers read
    // as 0. A coordinate (end point with the origin, or control offset) beyond
    // max_coordinate_m either way is limited to it, with a log line.
    void read(cParser &parser, const glm::dvec3 &origin);

    // Far beyond any scenery, and small enough that sums and squares of
    // coordinates stay finite.
    static constexpr double max_coordinate_m = 1.0e7;
};

// Where a sweep stores edge points: one after another into the array, and
// nothing once it is full.
struct edge_point_cursor {
    std::span<glm::vec3> points;
    std::size_t next = 0; // entries written

    void put(const glm::vec3 &point) {
        if (next < points.size()) {
            points[next++] = point;
        }
    }
};

// Orientation of a pose along a segment, radians.
struct segment_angles {
    double roll = 0.0;
    double pitch = 0.0;
    double heading = 0.0;
};

// Parameter of the projection of p on the chord a..b, clamped to 0..1.
double chord_parameter(const glm::dvec3 &a, const glm::dvec3 &b, const glm::dvec3 &p);

// The centre line of a track piece or of one route through a switch: a cubic
// Bezier curve in world space with a roll at each end. Distances are arc lengths.
class TSegment {
public:
    explicit TSegment(TTrack *owner);

    // Absolute points; step in metres; rolls in degrees. Builds the
    // coefficients, the length and the parameter table.
    bool SetShape(const glm::dvec3 &point1, const glm::dvec3 &control1, const glm::dvec3 &control2,
                  const glm::dvec3 &point2, double step, double roll1_degrees, double roll2_degrees);
    // A straight piece: the control points at a third and two thirds of the chord.
    bool SetStraightShape(const glm::dvec3 &point1, const glm::dvec3 &point2, double step, double roll1_degrees,
                          double roll2_degrees);

    // t is not clamped.
    glm::dvec3 PointAt(double t) const;
    glm::dvec3 DerivativeAt(double t) const;
    // Not normalised; the end tangents within dt of either end.
    glm::dvec3 DirectionAt(double t, double dt) const;
    glm::dvec3 StartVector() const { return Control1 - Point1; }
    glm::dvec3 EndVector() const { return Control2 - Point2; }

    double ArcLength(double t0, double t1) const;
    // Not clamped: a distance off the curve gives a parameter outside 0..1. The
    // estimate stays in 0..1 for a distance on the curve, and beyond the end
    // passed, within one parameter range of the first guess, for one off it.
    double ParameterAtDistance(double s) const;
    void PoseAtDistance(double s, glm::dvec3 &position, segment_angles &angles) const;
    // The parameter (0..1) of the curve point nearest to a world point.
    double NearestParameter(const glm::dvec3 &point) const;

    // Sweeps a cross-section along steps first_step..last_step-1 (a last step of
    // 0 means StepCount) and appends two vertices per profile vertex and step,
    // a triangle strip. profile_count n > 0: one profile of n vertices; -n: two
    // profiles of n vertices, blended from the first to the last ring. Positions
    // are relative to origin. Edge points (two-profile form only, optional)
    // receive the position of profile vertex 0 at each step's start ring, and at
    // the end ring of the step that ends at StepCount. False, doing nothing,
    // without a shape.
    bool ExtrudeProfile(gfx::vertex_array &vertices, const glm::dvec3 &origin, std::span<const gfx::bank_vertex> profile,
                        int profile_count, float texture_length, int first_step, int last_step, float start_offset,
                        float end_offset, edge_point_cursor *edge_points, bool emit) const;

    glm::dvec3 Point1{0.0};
    glm::dvec3 Control1{0.0};
    glm::dvec3 Control2{0.0};
    glm::dvec3 Point2{0.0};
    float Roll1 = 0.0f; // radians
    float Roll2 = 0.0f; // radians
    double Length = -1.0; // metres; -1 until a shape is set
    std::vector<double> ParameterTable; // StepCount + 1 parameters at equal distance steps
    double Step = 0.0;                  // metres between table entries
    int StepCount = 0;
    glm::dvec3 CoefC{0.0};
    glm::dvec3 CoefB{0.0};
    glm::dvec3 CoefA{0.0};
    TTrack *Owner = nullptr; // not owned

private:
    // A shape that cannot be computed with (points not finite, or so far apart
    // that lengths overflow) becomes a point, the first end when it can.
    bool collapse_if_unusable();
    void build_parameter_table();

    // ArcLength(0, 1), integrated once per shape: every ParameterAtDistance starts from it.
    double ArcLengthTotal = 0.0;
};
