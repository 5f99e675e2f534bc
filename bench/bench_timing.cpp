/*
 * Supplies the read baseline, the working folder and the record of times from which a benchmark
 * program prints its ratios: the console table comes out as usual, and the map filled alongside it
 * is read by benchmark name after the run.
 */
#include "bench/bench_timing.h"

#include <cstdint>
#include <fstream>
#include <unistd.h>

namespace vk38::bench {

void plain_read(benchmark::State &state, const std::string &path) {
    std::vector<char> buffer(64 * 1024);
    std::int64_t total = 0;
    for (auto _ : state) {
        std::ifstream in(path, std::ios::binary);
        std::uint32_t sum = 0;
        // The short last piece makes read fail but leaves gcount above 0, so it is still summed:
        // 150000 bytes arrive as 65536, 65536 and 18928.
        while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
            const auto got = static_cast<std::size_t>(in.gcount());
            for (std::size_t i = 0; i < got; ++i) {
                sum += static_cast<unsigned char>(buffer[i]);
            }
            total += static_cast<std::int64_t>(got);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(total);
}

std::filesystem::path scratch_folder(const std::string &benchmark_name) {
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("vk38-" + benchmark_name + "-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return dir;
}

void time_reporter::ReportRuns(const std::vector<Run> &runs) {
    ConsoleReporter::ReportRuns(runs);
    for (const auto &run : runs) {
        // Skips aggregates such as the mean; with repetitions, the last one's time stands.
        if (run.run_type == Run::RT_Iteration) {
            // GetAdjustedRealTime is in the benchmark's own unit.
            seconds[run.run_name.function_name] =
                run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        }
    }
}

} // namespace vk38::bench
