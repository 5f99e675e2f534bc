// Cost of a pose along a track curve (what every axle pays per step), of
// building the curves of a large scenery and one long piece, and of a switch
// blade's rebuild while it moves (expected to allocate nothing).

#include "allocation_counter.h"
#include "render/renderer.h"
#include "track/segment.h"

#include <benchmark/benchmark.h>
#include <glm/geometric.hpp>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr int scenery_curve_count = 10000;

// Control points of a circular arc of the given radius and angle, starting at
// the origin heading +z and turning towards +x.
struct arc_shape {
    glm::dvec3 p1, c1, c2, p2;
};

arc_shape arc(double radius, double angle) {
    const double k = 4.0 / 3.0 * std::tan(angle / 4.0) * radius;
    const glm::dvec3 centre(radius, 0.0, 0.0);
    const glm::dvec3 p2 = centre + glm::dvec3(-radius * std::cos(angle), 0.0, radius * std::sin(angle));
    const glm::dvec3 heading2(std::sin(angle), 0.0, std::cos(angle));
    return {glm::dvec3(0.0), glm::dvec3(0.0, 0.0, k), p2 - heading2 * k, p2};
}

// A mix like a scenery's: straights and curves of 150 to 1500 m radius, 20 to 200 m long.
std::vector<arc_shape> scenery_shapes() {
    std::vector<arc_shape> shapes;
    shapes.reserve(scenery_curve_count);
    std::uint32_t seed = 2024;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<double>(seed >> 8) / static_cast<double>(1u << 24);
    };
    for (int i = 0; i < scenery_curve_count; ++i) {
        const double length = 20.0 + 180.0 * next();
        if (i % 3 == 0) {
            shapes.push_back({glm::dvec3(0.0), glm::dvec3(0, 0, length / 3), glm::dvec3(0, 0, 2 * length / 3),
                              glm::dvec3(0, 0, length)});
        } else {
            const double radius = 150.0 + 1350.0 * next();
            shapes.push_back(arc(radius, length / radius));
        }
    }
    return shapes;
}

// The reader's step at fidelity 1 for a curve given without radius: clamp(0.1 chord, 2, 10).
double step_for(const arc_shape &shape) {
    const double chord = glm::length(shape.p2 - shape.p1);
    return std::fmin(std::fmax(0.1 * chord, 2.0), 10.0);
}

void BM_PoseAtDistance(benchmark::State &state) {
    TSegment segment(nullptr);
    const arc_shape shape = arc(300.0, 0.5);
    segment.SetShape(shape.p1, shape.c1, shape.c2, shape.p2, 6.0, 0.0, 0.0);
    double s = 0.0;
    glm::dvec3 position;
    segment_angles angles;
    for (auto _ : state) {
        segment.PoseAtDistance(s, position, angles);
        benchmark::DoNotOptimize(position);
        benchmark::DoNotOptimize(angles);
        s += 0.37;
        if (s > segment.Length) {
            s -= segment.Length;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PoseAtDistance);

void BM_Build10000TrackCurves(benchmark::State &state) {
    const std::vector<arc_shape> shapes = scenery_shapes();
    std::vector<TSegment> segments(shapes.size(), TSegment(nullptr));
    for (auto _ : state) {
        for (std::size_t i = 0; i < shapes.size(); ++i) {
            const arc_shape &shape = shapes[i];
            segments[i].SetShape(shape.p1, shape.c1, shape.c2, shape.p2, step_for(shape), 0.0, 0.0);
        }
        benchmark::DoNotOptimize(segments.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(shapes.size()));
}
BENCHMARK(BM_Build10000TrackCurves)->Unit(benchmark::kMillisecond);

// One long piece: building must stay in proportion to its length.
void BM_Build10kmStraight(benchmark::State &state) {
    TSegment segment(nullptr);
    for (auto _ : state) {
        segment.SetStraightShape(glm::dvec3(0.0), glm::dvec3(0.0, 0.0, 10000.0), 10.0, 0.0, 0.0);
        benchmark::DoNotOptimize(segment.ParameterTable.data());
    }
}
BENCHMARK(BM_Build10kmStraight)->Unit(benchmark::kMillisecond);

// A 10 km arc of 5 km radius, as a mistyped end point can make of a plain curve.
void BM_Build10kmCurve(benchmark::State &state) {
    TSegment segment(nullptr);
    const arc_shape shape = arc(5000.0, 2.0);
    for (auto _ : state) {
        segment.SetShape(shape.p1, shape.c1, shape.c2, shape.p2, 10.0, 0.0, 0.0);
        benchmark::DoNotOptimize(segment.ParameterTable.data());
    }
}
BENCHMARK(BM_Build10kmCurve)->Unit(benchmark::kMillisecond);

// A 50 m curve whose end point was typed 1000 km away.
void BM_BuildMistypedCurve(benchmark::State &state) {
    TSegment segment(nullptr);
    for (auto _ : state) {
        segment.SetShape(glm::dvec3(0.0), glm::dvec3(0.0, 0.0, 30.0), glm::dvec3(70.0, 0.0, 100.0),
                         glm::dvec3(1.0e6, 0.0, 100.0), 10.0, 0.0, 0.0);
        benchmark::DoNotOptimize(segment.ParameterTable.data());
    }
}
BENCHMARK(BM_BuildMistypedCurve)->Unit(benchmark::kMillisecond);

// A moving blade each frame: half a switch route swept with a two-profile
// blade into a kept list, written over its chunk.
void BM_BladeRebuild(benchmark::State &state) {
    TSegment route(nullptr);
    const arc_shape shape = arc(300.0, 34.0 / 300.0);
    route.SetShape(shape.p1, shape.c1, shape.c2, shape.p2, 10.0, 0.0, 0.0);
    gfx::vertex_array blade(12);
    for (std::size_t i = 0; i < blade.size(); ++i) {
        blade[i].position = glm::vec3(0.7f + 0.01f * static_cast<float>(i % 6), 0.01f * static_cast<float>(i), 0.0f);
        blade[i].normal = glm::vec3(0.0f, 1.0f, 0.0f);
        blade[i].texture = glm::vec2(static_cast<float>(i % 6) / 6.0f, 0.0f);
    }
    scene_renderer renderer;
    gfx::vertex_array vertices;
    route.ExtrudeProfile(vertices, shape.p1, blade, -6, 4.0f, 0, 5, 0.0f, 0.0f, nullptr, true);
    const gfx::geometry_handle chunk =
        renderer.add_geometry(vertices, renderer.new_geometry_bank(), gfx::primitive::triangle_strip);
    float offset = 0.0f;
    // Warm up the kept list and the tangent scratch.
    renderer.overwrite_geometry(vertices, chunk, 0, gfx::primitive::triangle_strip);
    const long before = vk38::bench::allocations();
    for (auto _ : state) {
        offset = offset > 0.1f ? 0.0f : offset + 0.001f;
        vertices.clear();
        route.ExtrudeProfile(vertices, shape.p1, blade, -6, 4.0f, 0, 5, offset, offset / 2.0f, nullptr, true);
        renderer.overwrite_geometry(vertices, chunk, 0, gfx::primitive::triangle_strip);
    }
    const long made = vk38::bench::allocations() - before;
    state.counters["allocs_per_rebuild"] =
        benchmark::Counter(static_cast<double>(made), benchmark::Counter::kAvgIterations);
    if (made != 0) {
        state.SkipWithError("the rebuild allocated");
    }
}
BENCHMARK(BM_BladeRebuild);

} // namespace

BENCHMARK_MAIN();
