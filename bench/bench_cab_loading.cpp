// Cost of reading the demo locomotive's front cab section: the reset, the
// record, the head lines, every control, lamp and meter bound to the cab
// model, the sound placement and the initial states. The cab model is loaded
// once before timing, so each read finds it in the model cache. The baseline
// is tokenising the same appearance file alone with the same separators.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "bench/bench_timing.h"
#include "bench/demo_folder.h"
#include "cab/driver_cab.h"
#include "foundation/parser.h"
#include "physics/vehicle_physics.h"
#include "vehicle/dynamic_object.h"

namespace {

using vk38::bench::demo_folder;

constexpr const char *appearance_file = "dynamic/velmora/ve30/ve30.mmd";

void cab_section_read(benchmark::State &state) {
    auto loco = std::make_unique<TDynamicObject>();
    if (loco->LoadDefinition("ve30-1", "velmora/ve30", "none", "ve30", nullptr, 0.0, "headdriver", 0.0, "", 0.0f, "",
                             false, "") == 0.0) {
        state.SkipWithError("the demo locomotive did not load");
        return;
    }
    const auto cab = std::make_unique<TDriverCab>();
    cab->BindVehicle(loco.get());
    if (!cab->LoadCab(1, appearance_file)) {
        state.SkipWithError("the demo cab did not load");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(cab->LoadCab(1, appearance_file));
    }
    state.counters["record_meters"] = static_cast<double>(cab->cabs[1].gauges.size());
}

void tokenise(benchmark::State &state) {
    std::size_t tokens = 0;
    for (auto _ : state) {
        cParser parser(appearance_file, cParser::buffer_FILE);
        tokens = 0;
        while (!parser.NextToken(false, "\n\r\t ;").empty()) {
            ++tokens;
        }
        benchmark::DoNotOptimize(tokens);
    }
    state.counters["tokens"] = static_cast<double>(tokens);
}

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    const demo_folder folder;
    benchmark::RegisterBenchmark("cab_section_read", cab_section_read)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("tokenise", tokenise)->Unit(benchmark::kMicrosecond);
    vk38::bench::time_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double cab_s = reporter.seconds["cab_section_read"];
    const double tokens_s = reporter.seconds["tokenise"];
    std::printf("demo cab section: %.1f us, tokenising the file alone %.1f us, ratio %.2f\n", cab_s * 1e6,
                tokens_s * 1e6, tokens_s > 0.0 ? cab_s / tokens_s : 0.0);
    return 0;
}
