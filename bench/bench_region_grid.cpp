// The region grid: inserting one million triangles in shapes spread over a
// 20 km square, and one frame of the per-frame services (launchers, sounds,
// pantograph wire search) with 10,000 items near the camera. Heap allocations
// inside the timed frame are counted (expected 0).

#include <benchmark/benchmark.h>

#include "audio/sound_source.h"
#include "bench/allocation_counter.h"
#include "events/event_launcher.h"
#include "foundation/config.h"
#include "render/renderer.h"
#include "scene/region_grid.h"
#include "scene/scratch_data.h"
#include "track/track.h"
#include "track/traction.h"
#include "vehicle/dynamic_object.h"

#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int shapes_per_side = 100;      // 10,000 shapes
constexpr int quads_per_side = 7;         // 7 x 7 quads ...
constexpr double square_m = 20000.0;      // ... over a 20 km square
constexpr double shape_size_m = 150.0;

// 10,000 shapes of 98 triangles and 2 more each: one million triangles. Every
// tenth shape is near-only, so cells take their share of the merging.
std::vector<scene::mesh_node> make_shapes() {
    std::vector<scene::mesh_node> shapes;
    shapes.reserve(shapes_per_side * shapes_per_side);
    // 200 m between shape corners; with shapes 150 m wide, 50 m stays free between neighbours.
    const double spacing = square_m / shapes_per_side;
    for (int row = 0; row < shapes_per_side; ++row) {
        for (int column = 0; column < shapes_per_side; ++column) {
            scene::mesh_node shape;
            shape.material = 1 + (row + column) % 2;
            // The limit is stored squared, so 250 m becomes 62,500, and 1e300 lies beyond any
            // distance in the scene. As a row adds a multiple of 100 to the index, only the column
            // decides: columns 0, 10, 20 and so on are near-only in every row.
            shape.range_max_squared = (row * shapes_per_side + column) % 10 == 0 ? 250.0 * 250.0 : 1e300;
            const double x0 = -square_m / 2 + column * spacing;
            const double z0 = -square_m / 2 + row * spacing;
            const double step = shape_size_m / quads_per_side;
            const auto vertex = [&](int i, int j) {
                scene_vertex v;
                v.position = glm::dvec3(x0 + i * step, 0.1 * (i + j), z0 + j * step);
                v.normal = glm::vec3(0.0f, 1.0f, 0.0f);
                v.texture = glm::vec2(static_cast<float>(i), static_cast<float>(j));
                return v;
            };
            for (int i = 0; i < quads_per_side; ++i) {
                for (int j = 0; j < quads_per_side; ++j) {
                    // A quad is split along the diagonal from (i + 1, j) to (i, j + 1). Both
                    // halves list their corners in the same turning direction, so they face the
                    // same way.
                    shape.vertices.insert(shape.vertices.end(), {vertex(i, j), vertex(i + 1, j), vertex(i, j + 1)});
                    shape.vertices.insert(shape.vertices.end(),
                                          {vertex(i + 1, j), vertex(i + 1, j + 1), vertex(i, j + 1)});
                }
            }
            // Two more, so the total is exactly one million.
            shape.vertices.insert(shape.vertices.end(), {vertex(0, 0), vertex(2, 1), vertex(1, 2)});
            // That makes 98 + 2 = 100 triangles, or 300 vertices, a shape. They reuse the grid's
            // own corner positions, so the shape's extent does not grow.
            shape.vertices.insert(shape.vertices.end(), {vertex(3, 0), vertex(5, 1), vertex(4, 2)});
            shapes.push_back(std::move(shape));
        }
    }
    return shapes;
}

void BM_InsertMillionTriangles(benchmark::State &state) {
    Global.debug_log = 0;
    Global.create_switch_trackbeds = false;
    // Built once and kept as the master copy, because add_shape is handed each shape by move.
    const std::vector<scene::mesh_node> shapes = make_shapes();
    const scene::scratch_data scratch;
    std::size_t triangles = 0;
    for (const scene::mesh_node &shape : shapes) {
        triangles += shape.vertices.size() / 3;
    }
    for (auto _ : state) {
        state.PauseTiming();
        // A fresh copy for each pass, made with the clock stopped, so copying vertices does not
        // count as insertion.
        std::vector<scene::mesh_node> copies = shapes;
        auto grid = std::make_unique<scene::region_grid>();
        state.ResumeTiming();
        for (scene::mesh_node &shape : copies) {
            grid->add_shape(std::move(shape), scratch, true);
        }
        // Using a result of the filled grid keeps the compiler from dropping work as unused.
        benchmark::DoNotOptimize(grid->find_section(glm::dvec3(0.0)));
        state.PauseTiming();
        // Destroying the filled grid is left out of the measured time.
        grid.reset();
        state.ResumeTiming();
    }
    state.counters["triangles"] = static_cast<double>(triangles);
    state.counters["triangles_per_s"] =
        benchmark::Counter(static_cast<double>(triangles), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_InsertMillionTriangles)->Unit(benchmark::kMillisecond)->Iterations(3);

// 10,000 items within 1000 m of the camera: 2,500 each of launchers, scenery
// sounds, tracks and overhead wire pieces, and one vehicle with two pantographs
// under the wires.
struct service_scene {
    // The grid is handed plain pointers, while the vectors below own the items. Being declared
    // first, the grid is destroyed last, so the items must not be used through it once they are
    // gone.
    std::unique_ptr<scene::region_grid> grid = std::make_unique<scene::region_grid>();
    std::vector<std::unique_ptr<TEventLauncher>> launchers;
    std::vector<std::unique_ptr<sound_source>> sounds;
    std::vector<std::unique_ptr<TTrack>> tracks;
    std::vector<std::unique_ptr<TTraction>> wires;
    TDynamicObject vehicle;

    service_scene() {
        Global.debug_log = 0;
        // The items are scattered around this point, and it has to stay put during the run for
        // every frame to do the same work.
        Global.view_camera.position = glm::dvec3(100.0, 2.0, 100.0);
        // A fixed seed gives the same scene in every benchmark and every run of the same build.
        std::mt19937 random(7);
        // Up to 700 m along each axis puts the farthest corner about 990 m away, just inside the
        // 1000 m.
        std::uniform_real_distribution<double> around(-700.0, 700.0);
        scene::node_header header;
        header.name = "item";
        for (int i = 0; i < 2500; ++i) {
            const glm::dvec3 at(100.0 + around(random), 0.0, 100.0 + around(random));
            launchers.push_back(std::make_unique<TEventLauncher>(header));
            launchers.back()->area.centre = at;
            launchers.back()->Radius = 400.0;
            // The address stays valid while the vector grows, since growth moves the owning
            // pointers and not the launcher itself. Sounds, tracks and wires rely on the same.
            grid->insert_launcher(launchers.back().get());

            sounds.push_back(std::make_unique<sound_source>(0, 100.0f));
            // Each sound sits 3 m from its launcher in x, and each track 5 m from it in z, so the
            // three kinds are spread alike.
            sounds.back()->set_offset(static_cast<float>(at.x + 3.0), 1.0f, static_cast<float>(at.z));
            grid->insert_sound(sounds.back().get());

            tracks.push_back(std::make_unique<TTrack>(header));
            tracks.back()->area.centre = at + glm::dvec3(0.0, 0.0, 5.0);
            tracks.back()->area.radius = 25.0f;
            grid->insert_track(tracks.back().get());
        }
        // Wires along z every 5 m across 250 m, 50 m spans: 50 lines x 50 spans.
        for (int line = 0; line < 50; ++line) {
            for (int span = 0; span < 50; ++span) {
                // The lines lie at x = 0 to 245. In z the spans run from -1150 to 1350, centred on
                // the camera's 100, and each starts where the one before it ends.
                const double x = line * 5.0;
                const double z = -1150.0 + span * 50.0;
                wires.push_back(std::make_unique<TTraction>(header));
                TTraction &piece = *wires.back();
                piece.ContactPoint1 = glm::dvec3(x, 6.0, z);
                piece.ContactPoint2 = glm::dvec3(x, 6.0, z + 50.0);
                // Called once both end points are set, and before the piece goes into the grid.
                piece.UpdateSpan();
                // The midpoint: the first piece runs from z = -1150 to -1100, so its centre is at
                // z = -1125.
                piece.area.centre = (piece.ContactPoint1 + piece.ContactPoint2) * 0.5;
                grid->insert_traction(&piece);
            }
        }
        vehicle.Position = glm::dvec3(101.0, 1.0, 100.0);
        vehicle.Pantographs.resize(2);
        vehicle.Pantographs[0].HeadOffset = -4.0;
        vehicle.Pantographs[1].HeadOffset = 4.0;
        for (TPantographShape &entry : vehicle.Pantographs) {
            entry.BaseHeight = 3.5;
            entry.HalfHeadWidth = 0.5;
            entry.HornWidth = 0.4f;
            entry.Height = 1.0;
        }
    }

    void frame() {
        grid->check_launchers();
        grid->refresh_sounds();
        grid->find_pantograph_wire(&vehicle, 0);
        grid->find_pantograph_wire(&vehicle, 1);
    }
};

void BM_PerFrameServices(benchmark::State &state) {
    service_scene scene;
    // One untimed frame lets buffers reach their working size, so that allocations made on first
    // use are not counted.
    scene.frame();
    // Taken after the warm-up and directly before the loop, so building the scene is not counted
    // either.
    const long before = vk38::bench::allocations();
    for (auto _ : state) {
        scene.frame();
        benchmark::DoNotOptimize(scene.vehicle.Pantographs[0].Wire);
    }
    // Reported before the next counter is added, because adding a counter entry can itself
    // allocate.
    vk38::bench::report_allocations(state, before);
    state.counters["items"] = 10000;
}
BENCHMARK(BM_PerFrameServices)->Unit(benchmark::kMicrosecond);

void BM_LaunchersNearCamera(benchmark::State &state) {
    service_scene scene;
    // The same warm-up as for the whole frame, but with just the service measured here. This and
    // the two benchmarks after it split up the cost of frame().
    scene.grid->check_launchers();
    const long before = vk38::bench::allocations();
    for (auto _ : state) {
        scene.grid->check_launchers();
    }
    vk38::bench::report_allocations(state, before);
}
BENCHMARK(BM_LaunchersNearCamera)->Unit(benchmark::kMicrosecond);

void BM_SoundsNearCamera(benchmark::State &state) {
    service_scene scene;
    scene.grid->refresh_sounds();
    const long before = vk38::bench::allocations();
    for (auto _ : state) {
        scene.grid->refresh_sounds();
    }
    vk38::bench::report_allocations(state, before);
}
BENCHMARK(BM_SoundsNearCamera)->Unit(benchmark::kMicrosecond);

void BM_PantographWireSearch(benchmark::State &state) {
    service_scene scene;
    // Searches for pantograph 0 alone, whereas frame() searches for both, so its share of a frame
    // is about two of these.
    scene.grid->find_pantograph_wire(&scene.vehicle, 0);
    const long before = vk38::bench::allocations();
    for (auto _ : state) {
        scene.grid->find_pantograph_wire(&scene.vehicle, 0);
        // Reading the found wire keeps the search from being optimised away.
        benchmark::DoNotOptimize(scene.vehicle.Pantographs[0].Wire);
    }
    vk38::bench::report_allocations(state, before);
}
BENCHMARK(BM_PantographWireSearch)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
