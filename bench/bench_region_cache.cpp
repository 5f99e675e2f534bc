// Loading the shapes and lines of a large grid (about 200,000 triangles and
// 10,000 line pieces over a 16 km square) two ways in the same run: from the
// scenery text through the shape and line readers into the grid, and from the
// region cache written of that grid. Prints both times and their ratio.

#include <benchmark/benchmark.h>

#include "bench/bench_timing.h"

#include "foundation/config.h"
#include "foundation/parser.h"
#include "render/renderer.h"
#include "scene/basic_node.h"
#include "scene/lines_node.h"
#include "scene/mesh_node.h"
#include "scene/region_grid.h"
#include "scene/scratch_data.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace {

constexpr int shapes_per_side = 45;  // 2,025 shapes ...
constexpr int quads_per_side = 7;    // ... of 98 triangles
constexpr int lines_nodes = 500;     // of 20 line pieces each
constexpr double square_m = 16000.0;

// Fixed notation with three decimals, so millimetres survive. The longest coordinates here, such
// as -8000.000, fit the buffer easily.
std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof(text), "%.3f", value);
    return text;
}

std::string scenery_text() {
    std::string text;
    // 16000 / 45 is about 355.6 m between shape corners, and a shape is 150 m wide, so neighbours
    // never overlap.
    const double spacing = square_m / shapes_per_side;
    const double step = 150.0 / quads_per_side;
    for (int row = 0; row < shapes_per_side; ++row) {
        for (int column = 0; column < shapes_per_side; ++column) {
            // The grid is centred on the origin: column 0 starts at -8000 m and column 44 at about
            // 7644 m.
            const double x0 = -square_m / 2 + column * spacing;
            const double z0 = -square_m / 2 + row * spacing;
            // Names count up row by row, so row 1, column 2 is s47. The materials alternate like a
            // chessboard, so direct neighbours always differ.
            text += "node -1 0 s" + std::to_string(row * shapes_per_side + column) + " triangles " +
                    ((row + column) % 2 == 0 ? "grass" : "gravel") + "\n";
            // Writes a position, an upward normal, texture coordinates and the closing word.
            // Height rises by 0.1 m per step in either direction, so the far corner (7, 7) lies at
            // 1.4 m.
            const auto vertex = [&](int i, int j, const char *word) {
                text += number(x0 + i * step) + " " + number(0.1 * (i + j)) + " " + number(z0 + j * step) +
                        " 0 1 0 " + std::to_string(i) + " " + std::to_string(j) + " " + word + "\n";
            };
            for (int i = 0; i < quads_per_side; ++i) {
                for (int j = 0; j < quads_per_side; ++j) {
                    // Only the sixth vertex of the last quad may carry endtri. Each shape is thus
                    // one list of 7 x 7 x 6 = 294 vertices, closed exactly once.
                    const bool last = i + 1 == quads_per_side && j + 1 == quads_per_side;
                    vertex(i, j, "end");
                    vertex(i + 1, j, "end");
                    vertex(i, j + 1, "end");
                    vertex(i + 1, j, "end");
                    vertex(i + 1, j + 1, "end");
                    vertex(i, j + 1, last ? "endtri" : "end");
                }
            }
        }
    }
    for (int n = 0; n < lines_nodes; ++n) {
        // 25 nodes to a row, 640 m apart, in 20 rows 800 m apart. Node 26 is column 1 of row 1, so
        // it starts at x = -7360, z = -7200.
        const double x0 = -square_m / 2 + (n % 25) * 640.0;
        const double z0 = -square_m / 2 + (n / 25) * 800.0;
        text += "node -1 0 l" + std::to_string(n) + " lines 120 120 120 1\n";
        for (int i = 0; i < 20; ++i) {
            // Each piece covers 4 m of every 5 m in x and moves 1 m in z, which leaves gaps, so no
            // two pieces share an end point.
            text += number(x0 + i * 5.0) + " 1 " + number(z0) + " " + number(x0 + i * 5.0 + 4.0) + " 1 " +
                    number(z0 + 1.0) + "\n";
        }
        text += "endline\n";
    }
    return text;
}

// Each pass of the loop takes one node: the header reader gets as far as the kind, and the kind's
// own reader must consume everything up to its closing word, or the next token would not be
// "node". Any other token, and the end of the text, ends the loading.
void load_text(scene::region_grid &grid, const std::string &text) {
    cParser parser(text);
    const scene::scratch_data scratch;
    while (parser.NextToken() == "node") {
        const scene::node_header header = scene::read_node_header(parser);
        if (header.kind == "lines") {
            scene::lines_node lines;
            lines.read_definition(parser, header);
            grid.add_lines(std::move(lines), scratch);
        } else {
            // Whatever is not lines is read as a shape; scenery_text writes no third kind.
            scene::mesh_node shape;
            shape.read_definition(parser, header);
            grid.add_shape(std::move(shape), scratch, true);
        }
    }
}

void BM_LoadFromTextAndCache(benchmark::State &state) {
    Global.debug_log = 0;
    Global.create_switch_trackbeds = false;
    const std::filesystem::path folder = vk38::bench::scratch_folder("region_cache");
    // The path is kept as plain text, so the closing slash is added here. It has to be set before
    // the cache is written or read.
    Global.scenery_path = folder.string() + "/";
    const std::string text = scenery_text();
    {
        // This grid exists just to write the cache and is gone before the timing starts.
        scene::region_grid grid;
        load_text(grid, text);
        grid.write_cache("ve30.scn");
    }
    double text_s = 0.0;
    double cache_s = 0.0;
    for (auto _ : state) {
        using clock = std::chrono::steady_clock;
        // Both grids are made before the clock starts, so neither time includes their
        // construction.
        auto from_text = std::make_unique<scene::region_grid>();
        auto from_cache = std::make_unique<scene::region_grid>();
        const auto start = clock::now();
        load_text(*from_text, text);
        // One reading ends the text time and starts the cache time.
        const auto middle = clock::now();
        const bool read = from_cache->read_cache("ve30.scn");
        const auto end = clock::now();
        benchmark::DoNotOptimize(read);
        text_s += std::chrono::duration<double>(middle - start).count();
        cache_s += std::chrono::duration<double>(end - middle).count();
        // Freeing the grids is kept out of the library's own timing; text_s and cache_s are
        // already taken. The renderer is reset after both grids are gone, so each pass starts from
        // the same state.
        state.PauseTiming();
        from_text.reset();
        from_cache.reset();
        GfxRenderer.reset();
        state.ResumeTiming();
    }
    const double runs = static_cast<double>(state.iterations());
    // Mean per pass: 1.5 s over three passes gives 500 ms.
    state.counters["text_ms"] = 1000.0 * text_s / runs;
    state.counters["cache_ms"] = 1000.0 * cache_s / runs;
    state.counters["text_over_cache"] = cache_s > 0.0 ? text_s / cache_s : 0.0;
    state.counters["text_MB"] = static_cast<double>(text.size()) / 1e6;
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_LoadFromTextAndCache)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
