// First initialisation of a network of 10,000 tracks: 100 lines of 50 m
// pieces 100 m apart, every tenth piece a switch whose route 1 ends in a
// curve of its own, and a circuit per line. Each run joins the tracks read
// in as they are after loading: a fresh track table, grid and cell table.

#include <benchmark/benchmark.h>

#include "events/memcell_registry.h"
#include "foundation/config.h"
#include "scene/region_grid.h"
#include "simulation/region.h"
#include "track/isolated.h"
#include "track/rail_profile.h"
#include "tests/track/track_placement.h"
#include "track/track_registry.h"

#include <memory>
#include <string>

namespace {

constexpr int lines = 100;
constexpr int pieces_per_line = 100; // 10,000 tracks, switches and their curves included
constexpr double piece_m = 50.0;
constexpr double line_spacing_m = 100.0;

using vk38::test::new_track;

void place(std::unique_ptr<TTrack> track, scene::region_grid &grid) { vk38::test::place_track(std::move(track), grid); }

void build_network(scene::region_grid &grid) {
    for (int line = 0; line < lines; ++line) {
        const double x = -5000.0 + line * line_spacing_m;
        TIsolated *circuit = TIsolated::FindOrCreate("ic" + std::to_string(line));
        for (int piece = 0; piece < pieces_per_line; ++piece) {
            const std::string name = "l" + std::to_string(line) + "p" + std::to_string(piece);
            const glm::dvec3 start(x, 0.0, -2500.0 + piece * piece_m);
            const glm::dvec3 end = start + glm::dvec3(0.0, 0.0, piece_m);
            if (piece % 10 == 5) {
                auto points = new_track(name, track_kind::switch_);
                TSwitchExtension &ext = *points->SwitchExtension;
                ext.Segments[0]->SetStraightShape(start, end, 5.0, 0.0, 0.0);
                const glm::dvec3 side = end + glm::dvec3(4.0, 0.0, 0.0);
                ext.Segments[1]->SetShape(start, start + glm::dvec3(0, 0, 16), side - glm::dvec3(0, 0, 16), side, 5.0,
                                          0.0, 0.0);
                points->SwitchToPosition(0, -1.0f, -1.0f);
                points->Isolated = circuit;
                place(std::move(points), grid);
                continue;
            }
            auto track = new_track(name, track_kind::normal);
            if (piece % 10 == 6) {
                // The siding beyond the switch's route 1.
                const glm::dvec3 from = start + glm::dvec3(4.0, 0.0, 0.0);
                track->Segment->SetShape(from, from + glm::dvec3(0, 0, 16), end + glm::dvec3(20, 0, -16),
                                         end + glm::dvec3(20, 0, 0), 10.0, 0.0, 0.0);
            } else {
                track->Segment->SetStraightShape(start, end, 10.0, 0.0, 0.0);
            }
            track->Isolated = circuit;
            place(std::move(track), grid);
        }
    }
}

void BM_FirstInit10000Tracks(benchmark::State &state) {
    Global.debug_log = 0;
    rail_profile_store::ensure_default();
    double joined_ends = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        track_registry.clear();
        memcell_registry.clear();
        auto grid = std::make_unique<scene::region_grid>();
        simulation::Region = grid.get();
        build_network(*grid);
        state.ResumeTiming();
        track_registry.first_init();
        benchmark::DoNotOptimize(track_registry[0].Next);
        state.PauseTiming();
        joined_ends = 0.0;
        for (const std::unique_ptr<TTrack> &track : track_registry) {
            joined_ends += (track->Prev != nullptr) + (track->Next != nullptr);
        }
        simulation::Region = nullptr;
        track_registry.clear();
        grid.reset();
        state.ResumeTiming();
    }
    state.counters["tracks"] = static_cast<double>(lines * pieces_per_line);
    // Each join links two ends; a check that the run joined what it should.
    state.counters["joined_ends"] = joined_ends;
}
BENCHMARK(BM_FirstInit10000Tracks)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
