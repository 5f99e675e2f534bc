// Cost of the file-name resolver: a name that exists as written should cost about one
// status call; a name that needs case-insensitive matching pays a directory scan per
// component that misses.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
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

} // namespace

BENCHMARK_MAIN();
