// Loading DDS and TGA textures against a plain read of the same bytes, measured
// in one run: a 2048 x 2048 DXT5 file with its whole mip chain, and 2048 x 2048
// TGA files stored 32-bit, 24-bit and run-length encoded.

#include "bench/bench_timing.h"
#include "foundation/config.h"
#include "model/texture_object.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Width and height of each picture. The DDS mip count of 12 is written as a literal and holds only
// for this value (2048 halved down to 1).
constexpr int side = 2048;

// Low byte first, as both formats need: 2048 (0x0800) goes out as 00 08.
void put_u16(std::string &out, unsigned value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>(value >> 8));
}

void put_u32(std::string &out, std::uint32_t value) {
    put_u16(out, value & 0xFFFF);
    put_u16(out, value >> 16);
}

// Builds the magic and the 124-byte header, then the mip levels from largest to smallest with no
// gap. The zero fills hold the later fields at their fixed offsets, so their lengths can't change.
std::string dds_file() {
    std::string out = "DDS ";
    put_u32(out, 124);
    put_u32(out, 0x1007);
    put_u32(out, side);
    put_u32(out, side);
    put_u32(out, 0);
    put_u32(out, 0);
    put_u32(out, 12);
    out.append(44, '\0');
    put_u32(out, 32);
    put_u32(out, 4);
    out += "DXT5";
    out.append(40, '\0');
    for (int w = side; w >= 1; w /= 2) {
        // DXT5 packs 4 x 4 pixels into 16 bytes. Rounding up leaves one block for widths 2 and 1;
        // width 2048 gives 512 x 512 blocks, 4 MiB.
        const std::size_t bytes = static_cast<std::size_t>((w + 3) / 4) * static_cast<std::size_t>((w + 3) / 4) * 16;
        for (std::size_t i = 0; i < bytes; ++i) {
            out.push_back(static_cast<char>(i * 7));
        }
    }
    return out;
}

// A photo-like picture: runs of 1 to 8 equal pixels.
std::string tga_file(int depth, bool rle) {
    std::string out;
    out.push_back(0);
    out.push_back(0);
    out.push_back(static_cast<char>(rle ? 10 : 2));
    out.append(9, '\0');
    put_u16(out, side);
    put_u16(out, side);
    out.push_back(static_cast<char>(depth));
    out.push_back(0);
    const int bytes = depth / 8;
    std::uint32_t seed = 12345;
    for (int written = 0; written < side * side;) {
        seed = seed * 1103515245u + 12345u;
        // The cap makes the last run end exactly at side * side. The fixed seed advances alike for
        // both encodings, so the plain and packed 24-bit files hold the same picture.
        const int run = std::min(1 + static_cast<int>((seed >> 16) % 8), side * side - written);
        if (rle) {
            // The high bit marks a run packet, the low seven bits hold its length less one: five
            // 24-bit pixels become 0x84 and one pixel, 4 bytes in place of 15.
            out.push_back(static_cast<char>(0x80 | (run - 1)));
        }
        for (int i = 0; i < (rle ? 1 : run); ++i) {
            for (int c = 0; c < bytes; ++c) {
                out.push_back(static_cast<char>(seed >> (8 * c)));
            }
        }
        written += run;
    }
    return out;
}

void load(benchmark::State &state, const std::string &name, const std::string &type) {
    const auto size = static_cast<std::int64_t>(std::filesystem::file_size(name + type));
    for (auto _ : state) {
        texture_object texture;
        texture.name = name;
        texture.type = type;
        texture.load_data();
        benchmark::DoNotOptimize(texture.data.data());
        if (texture.data_state != texture_data_state::good) {
            state.SkipWithError("the texture did not load");
        }
    }
    // Counts the bytes in the file, not the decoded pixels, so the rate compares with that of
    // plain_read.
    state.SetBytesProcessed(size * state.iterations());
}

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    Global.debug_log = 0;

    const std::filesystem::path dir = vk38::bench::scratch_folder("bench-textures");
    struct file {
        const char *label;
        std::string stem;
        const char *type;
        std::string bytes;
    };
    std::vector<file> files{
        {"dds_dxt5", "dxt5", ".dds", dds_file()},
        {"tga_32", "plain32", ".tga", tga_file(32, false)},
        {"tga_24", "plain24", ".tga", tga_file(24, false)},
        {"tga_24_rle", "packed24", ".tga", tga_file(24, true)},
    };
    // Stems become full paths before registration passes them on. Each stream closes at the end of
    // its pass, so the files are complete before a benchmark opens them.
    for (file &f : files) {
        f.stem = (dir / f.stem).string();
        std::ofstream out(f.stem + f.type, std::ios::binary);
        out.write(f.bytes.data(), static_cast<std::streamsize>(f.bytes.size()));
        f.bytes.clear();
    }
    for (const file &f : files) {
        benchmark::RegisterBenchmark((std::string("load_") + f.label).c_str(), load, f.stem, std::string(f.type))
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("plain_read_") + f.label).c_str(), vk38::bench::plain_read,
                                     f.stem + f.type)
            ->Unit(benchmark::kMillisecond);
    }

    vk38::bench::time_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    for (const file &f : files) {
        // The keys must match the registered names. A benchmark left out by a filter reads as 0
        // here, and the ratio then prints as 0 instead of dividing by zero.
        const double load_s = reporter.seconds[std::string("load_") + f.label];
        const double plain_s = reporter.seconds[std::string("plain_read_") + f.label];
        std::printf("%s: %.2f MB, load %.2f ms, plain read %.2f ms, load / plain read = %.2f\n", f.label,
                    std::filesystem::file_size(f.stem + f.type) / 1048576.0, load_s * 1e3, plain_s * 1e3,
                    plain_s > 0.0 ? load_s / plain_s : 0.0);
    }
    // Comes last because the report above still asks for the file sizes.
    std::filesystem::remove_all(dir);
    return 0;
}
