#pragma once

#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace vk38::bench {

// The baseline of the file readers: reads the file in 64 KiB pieces and looks at
// every byte once.
void plain_read(benchmark::State &state, const std::string &path);

// A new folder for the benchmark's files below the temporary folder, named after
// the benchmark and the process; the caller removes it.
std::filesystem::path scratch_folder(const std::string &benchmark_name);

// Keeps each benchmark's real time per iteration, in seconds, so that ratios can
// be printed after the table.
class time_reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override;
    std::map<std::string, double> seconds;
};

} // namespace vk38::bench
