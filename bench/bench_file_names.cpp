// Cost of the file-name resolver: a name that exists as written should cost about one
// status call; a name that needs case-insensitive matching scans each folder that
// misses once, and afterwards pays one status call per such folder to check that
// its listing still holds.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/file_names.h"

namespace fs = std::filesystem;

namespace {

// A small tree like a scenery folder: 3 levels, 60 entries beside each one looked up.
class scenery_tree {
public:
    scenery_tree() {
        root_ = fs::temp_directory_path() / ("vk38_bench_files_" + std::to_string(::getpid()));
        fs::create_directories(root_ / "Scenery" / "Models");
        for (int i = 0; i < 60; ++i) {
            fs::create_directories(root_ / ("Other" + std::to_string(i)));
            fs::create_directories(root_ / "Scenery" / ("Set" + std::to_string(i)));
            std::ofstream(root_ / "Scenery" / "Models" / ("Item" + std::to_string(i) + ".e3d")) << "x";
        }
        std::ofstream(root_ / "Scenery" / "Models" / "Car.T3D") << "x";
        // As an installed scenery: not changed in the last seconds, so listings settle.
        const auto installed = fs::file_time_type::clock::now() - std::chrono::hours(1);
        for (const auto &entry : fs::recursive_directory_iterator(root_)) {
            if (entry.is_directory()) {
                fs::last_write_time(entry.path(), installed);
            }
        }
        fs::last_write_time(root_, installed);
        exact_ = (root_ / "Scenery" / "Models" / "Car.T3D").string();
        mixed_ = (root_ / "scenery" / "MODELS" / "car.t3d").string();
    }
    ~scenery_tree() {
        std::error_code error;
        fs::remove_all(root_, error);
    }

    const std::string &exact() const { return exact_; }
    const std::string &mixed() const { return mixed_; }

private:
    fs::path root_;
    std::string exact_;
    std::string mixed_;
};

const scenery_tree &tree() {
    static const scenery_tree instance;
    return instance;
}

void BM_stat_baseline(benchmark::State &state) {
    const std::string &name = tree().exact();
    struct stat info {};
    for (auto _ : state) {
        benchmark::DoNotOptimize(::stat(name.c_str(), &info));
    }
}
BENCHMARK(BM_stat_baseline);

void BM_resolve_as_written(benchmark::State &state) {
    const std::string &name = tree().exact();
    for (auto _ : state) {
        benchmark::DoNotOptimize(resolve_file_name(name));
    }
}
BENCHMARK(BM_resolve_as_written);

void BM_resolve_mixed_case(benchmark::State &state) {
    const std::string &name = tree().mixed();
    if (resolve_file_name(name) != tree().exact()) {
        state.SkipWithError("mixed-case name did not resolve");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(resolve_file_name(name));
    }
}
BENCHMARK(BM_resolve_mixed_case);

// The first look-up of a name: every folder that misses is scanned.
void BM_resolve_mixed_case_first_scan(benchmark::State &state) {
    const std::string &name = tree().mixed();
    for (auto _ : state) {
        clear_directory_cache();
        benchmark::DoNotOptimize(resolve_file_name(name));
    }
}
BENCHMARK(BM_resolve_mixed_case_first_scan);

// Keeps each benchmark's time per iteration (the median when repeated) for the ratios.
class time_reporter : public benchmark::ConsoleReporter {
public:
    // Colours only on a terminal, as the default reporter does.
    time_reporter() : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

    void ReportRuns(const std::vector<Run> &runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            const std::string &name = run.run_name.function_name;
            if (run.run_type == Run::RT_Iteration && !from_median_.count(name)) {
                times[name] = run.GetAdjustedRealTime();
            } else if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                times[name] = run.GetAdjustedRealTime();
                from_median_[name] = true;
            }
        }
    }
    std::map<std::string, double> times;

private:
    std::map<std::string, bool> from_median_;
};

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    time_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const double baseline = reporter.times["BM_stat_baseline"];
    if (baseline > 0.0) {
        for (const char *name :
             {"BM_resolve_as_written", "BM_resolve_mixed_case", "BM_resolve_mixed_case_first_scan"}) {
            if (reporter.times.count(name) != 0) {
                std::printf("%s / one status call: %.2f\n", name, reporter.times[name] / baseline);
            }
        }
    }
    return 0;
}
