// Tokeniser throughput against a plain read of the same bytes, measured in one run.

#include "foundation/config.h"
#include "foundation/parser.h"
#include "bench/allocation_counter.h"
#include "bench/bench_timing.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <new>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <unistd.h>
#include <vector>


namespace {

// Compares the parser's token rate with the rate of reading the same file plainly. main writes
// generated scenery text to a temporary file, registers the plain read and two forms of tokenise,
// and makes a separate untimed pass that counts allocations. tokenise reports the bytes it
// processed, from which the library derives bytes_per_second; rate_reporter picks that counter up
// by benchmark name, and main turns the stored rates into ratios after the run.
constexpr std::size_t text_size_bytes = 24u * 1024u * 1024u;

// Scenery-like text: node headers, track bodies full of numbers, models, quoted
// names, line and block comments.
std::string make_scenery_text() {
    // A fixed seed makes the text identical in every run, so results can be compared.
    std::uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        // Drops the low 8 bits, the least random ones of such a generator, and leaves a 24-bit
        // value.
        return seed >> 8;
    };
    std::string text;
    // The loop checks the size only between items, so the last item may run past the limit; the
    // extra 4096 bytes hold it without a reallocation.
    text.reserve(text_size_bytes + 4096);
    char number_text[32];
    auto number = [&](int scale) {
        // Works in hundredths: a scale of 200 draws 0 to 19999 and subtracts 10000. A value of
        // -1234 is printed as -12.34, with abs keeping a second minus sign out of the decimals.
        auto const value = static_cast<int>(next() % static_cast<std::uint32_t>(scale * 100)) - scale * 50;
        std::snprintf(number_text, sizeof(number_text), " %d.%02d", value / 100, std::abs(value % 100));
        text.append(number_text);
    };
    auto id = [&](unsigned item) { text.append(std::to_string(item)); };
    for (unsigned item = 0; text.size() < text_size_bytes; ++item) {
        if (item % 10 == 0) {
            text.append("// section ");
            id(item);
            text.append(" of the demo line\n");
        }
        if (item % 7 == 0)
            text.append("/* generated block\n   of scenery items */\n");
        // Two items of three are tracks and the third is a tree model. Item 70, for example, gets
        // both comments above and then a track, as 70 % 3 is 1.
        if (item % 3 != 2) {
            text.append("node -1 0 track_");
            id(item);
            text.append(" track normal");
            number(200);
            text.append(" 1.435 25 20 5 2.5 0 1.5 vis\n\t\"Rail ");
            id(item);
            text.append("\" rail_screw_used1 4.0 tpbps-new2 0.2 0.5 1.1\n\t");
            number(5000);
            number(20);
            number(5000);
            text.append(" 0.0\n\t0 0 0 0 0 0\n\t");
            number(5000);
            number(20);
            number(5000);
            text.append(" 0.0");
            number(900);
            text.append("\n\tvelocity 80; event0 ev_in_");
            id(item);
            text.append(" endtrack\n");
        } else {
            text.append("node 100 0 tree_");
            id(item);
            text.append(" model");
            number(5000);
            number(20);
            number(5000);
            number(360);
            text.append(" models/trees/tree");
            // Item numbers here leave 2 when divided by 3, so item % 9 gives only 2, 5 or 8 and
            // the models repeat.
            id(item % 9);
            text.append(".t3d none endmodel\n");
        }
    }
    return text;
}

// Token is std::string (the ordinary extraction, a copy) or std::string_view (a
// view into the parser's storage).
template <typename Token>
void tokenise(benchmark::State &state, const std::string &path) {
    std::int64_t total = 0;
    // Declared outside the loops so that a std::string keeps its capacity from token to token. A
    // view is used only before the next fetch and while its parser is alive.
    Token token;
    for (auto _ : state) {
        // A new parser for each iteration reads the file from the start, so opening it is part of
        // the measured time.
        cParser parser(path, cParser::buffer_FILE);
        std::size_t tokens = 0;
        while (parser.FetchTokens(1, true, cParser::default_separators)) {
            parser >> token;
            benchmark::DoNotOptimize(token);
            ++tokens;
        }
        benchmark::DoNotOptimize(tokens);
        total += static_cast<std::int64_t>(std::filesystem::file_size(path));
    }
    state.SetBytesProcessed(total);
}

// Keeps the rate of each run so the ratio can be printed after the table.
class rate_reporter : public benchmark::ConsoleReporter {
public:
    // Prints the table as usual, then stores one rate per benchmark. Single runs overwrite each
    // other until a median arrives: repetitions of 95, 90 and 100 leave 100, which the median then
    // replaces with 95.
    void ReportRuns(const std::vector<Run> &runs) override {
        ConsoleReporter::ReportRuns(runs);
        // With repetitions the median stands for the benchmark, otherwise its one run.
        for (auto const &run : runs) {
            auto const rate = run.counters.find("bytes_per_second");
            // Runs that set no byte count have no such counter and are passed over.
            if (rate == run.counters.end())
                continue;
            if (run.run_type == Run::RT_Iteration && medians.count(run.run_name.function_name) == 0)
                rates[run.run_name.function_name] = rate->second.value;
            else if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                rates[run.run_name.function_name] = rate->second.value;
                medians.insert(run.run_name.function_name);
            }
        }
    }
    std::map<std::string, double> rates;
    // Names whose rate is already a median, which later single runs must not overwrite.
    std::set<std::string> medians;
};

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    Global.debug_log = 0;

    // The process id keeps runs made at the same time from sharing a file.
    auto const path =
        (std::filesystem::temp_directory_path() / ("vk38-bench-parser-" + std::to_string(::getpid()) + ".scn"))
            .string();
    {
        // The inner block closes the stream, so the whole text is written out before anything
        // reads it.
        auto const text = make_scenery_text();
        std::ofstream out(path, std::ios::binary);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
    }

    benchmark::RegisterBenchmark("plain_read", vk38::bench::plain_read, path)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("cParser_tokenise", tokenise<std::string>, path)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("cParser_tokenise_view", tokenise<std::string_view>, path)
        ->Unit(benchmark::kMillisecond);

    // One pass outside the timing: allocations in the token loop once it has
    // warmed up (the parser's and the caller's storage grown to their sizes).
    constexpr std::size_t warm_up_tokens = 10000;
    std::size_t tokens = 0;
    std::size_t loop_allocations = 0;
    {
        cParser parser(path, cParser::buffer_FILE);
        std::string token;
        std::size_t before = 0;
        while (parser.FetchTokens(1, true, cParser::default_separators)) {
            parser >> token;
            // The count is taken once, at token 10000. A shorter text would leave before at 0, and
            // the result would then include every allocation since program start.
            if (++tokens == warm_up_tokens)
                before = vk38::bench::allocations();
        }
        loop_allocations = vk38::bench::allocations() - before;
    }

    rate_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // A benchmark left out by a filter has no entry, so the look-up yields 0 and the check below
    // skips its line.
    auto const read_rate = reporter.rates["plain_read"];
    auto const megabytes = static_cast<double>(std::filesystem::file_size(path)) / (1024.0 * 1024.0);
    std::filesystem::remove(path);
    for (auto const &[name, form] : {std::pair{"cParser_tokenise", "string"}, std::pair{"cParser_tokenise_view", "view"}}) {
        auto const parse_rate = reporter.rates[name];
        if (read_rate > 0.0 && parse_rate > 0.0) {
            // The ratio tells how many times slower parsing is: 800 MB/s read against 100 MB/s
            // parsed prints 8.00.
            std::printf("text %.1f MB: plain read %.1f MB/s, cParser (%s extraction) %.1f MB/s, plain read / cParser = %.2f\n",
                        megabytes, read_rate / (1024.0 * 1024.0), form, parse_rate / (1024.0 * 1024.0),
                        read_rate / parse_rate);
        }
    }
    std::printf("%zu tokens, %zu allocations in the token loop after its first %zu tokens\n", tokens, loop_allocations,
                warm_up_tokens);
    return 0;
}
