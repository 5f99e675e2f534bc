// The overhead line's set-up after loading: first_init over 20,000 spans in 25
// lines of one section each: a run of 500 spans of 50 m with a feeding point
// every 50 spans, and 4.5 m beside its middle a run of 300 spans with none,
// which borrows its feed at both ends. The pieces and the grid are rebuilt
// outside the timing for each iteration.

#include <benchmark/benchmark.h>

#include "foundation/config.h"
#include "scene/region_grid.h"
#include "simulation/traction_registry.h"

#include <memory>
#include <string>

namespace {

constexpr int lines = 25;
constexpr int main_spans = 500;
constexpr int siding_spans = 300;
constexpr int siding_start = 100; // main span beside the siding's first
constexpr int feed_every = 50;
constexpr double span_m = 50.0;
constexpr double line_spacing_m = 100.0;
constexpr double track_spacing_m = 4.5;

scene::node_header header(const std::string &name) {
    scene::node_header h;
    h.name = name;
    h.kind = "traction";
    return h;
}

// The scenery as the loader leaves it: every piece read, in its table and the grid.
struct scenery {
    scenery() {
        for (int line = 0; line < lines; ++line) {
            const std::string section_name = "s" + std::to_string(line);
            auto section = std::make_unique<TTractionPowerSource>(header(section_name));
            section->Section = true;
            sources.add(std::move(section), section_name);
            const double z = -lines * line_spacing_m / 2 + line * line_spacing_m;
            for (int i = 0; i < main_spans; ++i) {
                std::string source = section_name;
                if (i % feed_every == feed_every / 2) {
                    source = "f" + std::to_string(line) + "_" + std::to_string(i);
                    auto feed = std::make_unique<TTractionPowerSource>(header(source));
                    feed->SetSupply(3000.0, 4000.0);
                    sources.add(std::move(feed), source);
                }
                add_span("m" + std::to_string(line) + "_" + std::to_string(i), source, i, z);
            }
            for (int i = 0; i < siding_spans; ++i) {
                add_span("s" + std::to_string(line) + "_" + std::to_string(i), section_name, siding_start + i,
                         z + track_spacing_m);
            }
        }
    }

    void add_span(const std::string &name, const std::string &source, int slot, double z) {
        auto piece = std::make_unique<TTraction>(header(name));
        const glm::dvec3 from(-main_spans * span_m / 2 + slot * span_m, 5.6, z);
        const glm::dvec3 to = from + glm::dvec3(span_m, 0.0, 0.0);
        piece->ContactPoint1 = from;
        piece->ContactPoint2 = to;
        piece->CarrierPoint1 = from + glm::dvec3(0, 1.4, 0);
        piece->CarrierPoint2 = to + glm::dvec3(0, 1.4, 0);
        piece->UpdateSpan();
        piece->area.centre = (from + to) * 0.5;
        piece->WireResistance = 0.000075f;
        piece->NominalVoltage = 3000.0f;
        piece->PowerSourceName = source;
        grid.insert_traction(piece.get());
        pieces.add(std::move(piece), name);
    }

    scene::region_grid grid;
    power_source_registry sources;
    traction_registry pieces;
};

void BM_FirstInit20000Spans(benchmark::State &state) {
    Global.debug_log = 0;
    int fed_ends = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto world = std::make_unique<scenery>();
        state.ResumeTiming();
        world->pieces.first_init(world->grid, world->sources);
        state.PauseTiming();
        fed_ends = 0;
        for (const auto &piece : world->pieces) {
            fed_ends += (piece->FeedSources[0] != nullptr) + (piece->FeedSources[1] != nullptr);
        }
        world.reset();
        state.ResumeTiming();
    }
    state.counters["spans"] = lines * (main_spans + siding_spans);
    state.counters["fed_ends"] = fed_ends;
}
BENCHMARK(BM_FirstInit20000Spans)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

BENCHMARK_MAIN();
