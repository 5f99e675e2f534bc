// Reading a 200,000-triangle model in text and in binary form, and the binary
// read against a plain read of the same bytes, measured in one run.

#include "bench/bench_timing.h"
#include "foundation/config.h"
#include "model/model3d.h"
#include "render/renderer.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Compares loading one large generated model from text, loading it from binary, and merely reading
// the binary file's bytes. main writes the text from make_text_model, loads it once and saves it
// as .e3d, so both forms hold the same model. read_model then times either form, chosen only by
// the name it is given, and the reporter hands the times back to main for the closing summary
// line. The files must stay in place until that line has read their sizes.
constexpr int grid_cells = 316; // 2 x 316 x 316 = 199,712 triangles
// 200000 - 199712 = 288 triangles make up the round total.
constexpr int extra_triangles = 200000 - 2 * grid_cells * grid_cells;

// A terrain-like sheet of triangles under one smoothing group (every corner
// shares its normal with up to six triangles), in four sub-models.
std::string make_text_model() {
    std::string text;
    text.reserve(40u * 1024u * 1024u);
    char line[256];
    // Depends on i and j alone, so triangles that meet at a corner agree on its height, even
    // across two parts: row 79 ends part 0 and starts part 1. For example, i = 1, j = 0 gives 0.25
    // * 7 = 1.75.
    const auto height = [](int i, int j) { return 0.25 * ((i * 7 + j * 13) % 11); };
    const int rows_per_part = grid_cells / 4;
    int triangles = 0;
    for (int part = 0; part < 4; ++part) {
        const int first_row = part * rows_per_part;
        const int last_row = part == 3 ? grid_cells : first_row + rows_per_part;
        // Has to be known before the triangles are written, since numverts precedes them. Parts 0
        // to 2 have 2 * 79 * 316 = 49928 triangles; the last has 288 more, 50216.
        const int count = 2 * (last_row - first_row) * grid_cells + (part == 3 ? extra_triangles : 0);
        text += "parent: none\ntype: mesh\nname: sheet" + std::to_string(part) +
                "\nanim: false\nambient: 200 200 200\ndiffuse: 200 200 200\nspecular: 0 0 0\nselfillum: false\n"
                "wire: false wirewidth: 1 opacity: 100 map: none\nmaxdistance: 5000 mindistance: 0\n"
                "transform: 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\nnumverts: " +
                std::to_string(3 * count) + "\n";
        const auto corner = [&](int i, int j) {
            std::snprintf(line, sizeof(line), " %d %d %.2f %.4f %.4f", i, j, height(i, j), i / 316.0, j / 316.0);
            text += line;
        };
        int written = 0;
        for (int i = first_row; i < last_row; ++i) {
            for (int j = 0; j < grid_cells; ++j) {
                text += "1";
                corner(i, j);
                corner(i + 1, j);
                corner(i + 1, j + 1);
                text += "\n1";
                corner(i, j);
                corner(i + 1, j + 1);
                corner(i, j + 1);
                text += "\n";
                written += 2;
            }
        }
        // Only the last part enters this loop, as the others have already reached count. The
        // extras lie beyond the sheet, whose i ends at 316, in rows of 100: k = 250 starts at
        // corner (450, 2). Their leading 2 keeps them out of the sheet's smoothing group.
        for (int k = 0; written < count; ++k, ++written) {
            text += "2";
            corner(400 + k % 100, k / 100);
            corner(401 + k % 100, k / 100);
            corner(400 + k % 100, k / 100 + 1);
            text += "\n";
        }
        triangles += written;
    }
    if (triangles != 200000) {
        std::fprintf(stderr, "generated %d triangles\n", triangles);
    }
    return text;
}

// Loads the model (name + ".e3d" when it exists, else name + ".t3d") once per
// iteration; the renderer's store is emptied outside the timing.
void read_model(benchmark::State &state, const std::string &name) {
    const std::string binary = name + ".e3d";
    // Without a binary file the size is 0, so the text benchmark reports no meaningful byte rate.
    const std::int64_t size = std::filesystem::exists(binary) ? std::filesystem::file_size(binary) : 0;
    for (auto _ : state) {
        TModel3d model;
        benchmark::DoNotOptimize(model.LoadFromFile(name, false));
        // Only the store reset is left out of the timing; the model itself is destroyed at the end
        // of the iteration, after the timer has resumed.
        state.PauseTiming();
        GfxRenderer.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(size * state.iterations());
}

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    Global.debug_log = 0;

    const std::filesystem::path dir = vk38::bench::scratch_folder("bench-models");
    // The text model gets a folder of its own because a load prefers name + ".e3d": with the
    // binary beside it, the text benchmark would read the binary instead.
    std::filesystem::create_directories(dir / "text");
    const std::string text_name = (dir / "text" / "sheet").string();
    const std::string binary_name = (dir / "sheet").string();
    {
        const std::string text = make_text_model();
        std::ofstream out(text_name + ".t3d", std::ios::binary);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    {
        TModel3d model;
        model.LoadFromFile(text_name, false);
        model.SaveToBinFile(binary_name + ".e3d");
        // Empties the store so that nothing from this set-up load remains for the first timed one.
        GfxRenderer.reset();
    }

    benchmark::RegisterBenchmark("text_model_read", read_model, text_name)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("binary_model_read", read_model, binary_name)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("plain_read", vk38::bench::plain_read, binary_name + ".e3d")->Unit(benchmark::kMillisecond);

    vk38::bench::time_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // These keys must match the names registered above.
    const double text_s = reporter.seconds["text_model_read"];
    const double binary_s = reporter.seconds["binary_model_read"];
    const double plain_s = reporter.seconds["plain_read"];
    std::printf("200000 triangles: text %.1f ms (%.1f MB), binary %.1f ms (%.1f MB), plain read %.2f ms, "
                "binary / plain read = %.2f\n",
                text_s * 1e3, std::filesystem::file_size(text_name + ".t3d") / 1048576.0, binary_s * 1e3,
                std::filesystem::file_size(binary_name + ".e3d") / 1048576.0, plain_s * 1e3,
                plain_s > 0.0 ? binary_s / plain_s : 0.0);
    std::filesystem::remove_all(dir);
    return 0;
}
