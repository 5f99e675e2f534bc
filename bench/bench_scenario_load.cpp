// Loading the shipped demo scenery and one generated ten times its size (the
// same line repeated side by side, without trains) two ways: from the text
// with no region cache (the load then writes it), and again with the cache in
// place, which supplies the shapes instead of their text. Prints both times
// and their ratio.

#include <benchmark/benchmark.h>

#include "bench/bench_timing.h"

#include "foundation/config.h"
#include "render/renderer.h"
#include "scene/region_grid.h"
#include "simulation/item_tables.h"
#include "simulation/world_state.h"
#include "track/track_registry.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

struct scenery_folder {
    fs::path folder;
    fs::path previous;

    scenery_folder() : folder(vk38::bench::scratch_folder("scenario_load")), previous(fs::current_path()) {
        const fs::path data(VK38_DATA_DIR);
        fs::create_directories(folder / "scenery");
        for (const char *name : {"dynamic", "models", "textures"}) {
            fs::create_directory_symlink(data / name, folder / name);
        }
        fs::copy_file(data / "scenery" / "td.scn", folder / "scenery" / "td.scn");
        const std::string command = "python3 '" + std::string(VK38_SOURCE_DIR) + "/tools/make-demo-scenery' --scale 10 '" +
                                    (folder / "scenery" / "td10.scn").string() + "'";
        if (std::system(command.c_str()) != 0) {
            std::fprintf(stderr, "%s failed\n", command.c_str());
        }
        fs::current_path(folder);
    }
    ~scenery_folder() {
        fs::current_path(previous);
        fs::remove_all(folder);
    }
};

double seconds_to_load(const std::string &scenario) {
    simulation::reset_item_tables();
    GfxRenderer.reset();
    const auto start = std::chrono::steady_clock::now();
    simulation::World.load_scenario(scenario);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_LoadScenario(benchmark::State &state) {
    Global.debug_log = 0;
    simulation::install_item_lookups();
    const scenery_folder files;
    const std::string scenario = state.range(0) == 1 ? "td.scn" : "td10.scn";
    const fs::path cache = fs::path("scenery") / (state.range(0) == 1 ? "td.sbt" : "td10.sbt");
    double text_s = 0.0;
    double cache_s = 0.0;
    for (auto _ : state) {
        fs::remove(cache);
        text_s += seconds_to_load(scenario);
        cache_s += seconds_to_load(scenario);
    }
    const double tracks = static_cast<double>(track_registry.size());
    const double wires = static_cast<double>(simulation::Traction.size());
    simulation::reset_item_tables();
    GfxRenderer.reset();
    const double runs = static_cast<double>(state.iterations());
    state.counters["text_ms"] = 1000.0 * text_s / runs;
    state.counters["cache_ms"] = 1000.0 * cache_s / runs;
    state.counters["text_over_cache"] = cache_s > 0.0 ? text_s / cache_s : 0.0;
    state.counters["tracks"] = tracks;
    state.counters["wires"] = wires;
}
BENCHMARK(BM_LoadScenario)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
