// Cost of the audio engine's per-frame step with 256 voices among 2,000 sounds,
// most of them out of range, on OpenAL Soft's loopback device (nothing is mixed,
// so only the engine and the device calls it makes are timed). Heap allocations
// inside the timed loop are counted (expected 0).

#include <benchmark/benchmark.h>

#include "app/view_camera.h"
#include "audio/audio_engine.h"
#include "audio/sound_source.h"
#include "bench/allocation_counter.h"
#include "foundation/config.h"

#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int source_count = 2000;
constexpr int voice_count = 256;
constexpr int audible_count = 16;
constexpr float range_m = 50.0f; // starts within 250 m, cut off beyond 375 m
constexpr double dt = 0.02;

void write_hum(const fs::path &path) {
    fs::create_directories(path.parent_path());
    SF_INFO info{};
    info.samplerate = 22050;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE *file = sf_open(path.c_str(), SFM_WRITE, &info);
    std::vector<float> samples(22050);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = 0.3f * static_cast<float>(std::sin(0.05 * static_cast<double>(i)));
    }
    sf_writef_float(file, samples.data(), static_cast<sf_count_t>(samples.size()));
    sf_close(file);
}

// 2,000 looping sounds around the camera: 16 within their range, 240 more within
// reach of a start but beyond their range (faded out), the rest too far to start.
struct scene {
    fs::path folder;
    std::vector<std::unique_ptr<sound_source>> sources;

    scene() {
        folder = fs::temp_directory_path() / ("vk38-bench-audio-" + std::to_string(::getpid()));
        write_hum(folder / "sounds/hum.wav");
        fs::current_path(folder);
        Global.audio_max_sources = voice_count;
        Global.debug_log = 0;
        AudioEngine = audio_engine(audio_engine::loopback_device{48000});
        AudioEngine.ensure_device();
        Camera = view_camera{};
        Camera.type = view_camera::free;
        for (int i = 0; i < source_count; ++i) {
            const double distance = (i < audible_count)       ? 5.0 + i
                                    : (i < voice_count)       ? 60.0 + (i - audible_count) * 0.75
                                                              : 400.0 + (i - voice_count) * 2.5;
            const double angle = i * 2.399963; // golden angle: spread around the camera
            auto source = std::make_unique<sound_source>(3, range_m);
            source->read_definition_text("hum", 0, 0);
            source->set_offset(static_cast<float>(distance * std::cos(angle)), 0.0f,
                               static_cast<float>(distance * std::sin(angle)));
            sources.push_back(std::move(source));
        }
        start_all();
        for (int i = 0; i < 10; ++i) {
            step(i);
        }
    }
    ~scene() {
        sources.clear();
        AudioEngine = audio_engine{};
        std::error_code error;
        fs::current_path(fs::temp_directory_path(), error);
        fs::remove_all(folder, error);
    }
    void start_all() {
        for (auto &source : sources) {
            source->start(3);
        }
    }
    // The camera sways by a metre, so every voice gets new positions and fades.
    static void step(long frame) {
        Camera.position.x = std::sin(0.05 * static_cast<double>(frame));
        AudioEngine.tick(dt);
    }
};

void report(benchmark::State &state, long allocations_before) {
    const long made = vk38::bench::allocations() - allocations_before;
    state.counters["voices"] = static_cast<double>(AudioEngine.voices().size());
    state.counters["allocs_per_frame"] =
        benchmark::Counter(static_cast<double>(made), benchmark::Counter::kAvgIterations);
    if (AudioEngine.voices().size() != static_cast<std::size_t>(voice_count))
        state.SkipWithError("the scene does not hold 256 voices");
    if (made != 0)
        state.SkipWithError("the step allocated");
}

// The engine's step alone.
void BM_audio_tick_256_voices_2000_sources(benchmark::State &state) {
    scene world;
    long frame = 0;
    const long before = vk38::bench::allocations();
    for (auto _ : state) {
        scene::step(frame++);
    }
    report(state, before);
}
BENCHMARK(BM_audio_tick_256_voices_2000_sources)->Unit(benchmark::kMicrosecond);

// A frame as the owners drive it: every looping sound asks to play, then the step.
void BM_audio_frame_with_2000_starts(benchmark::State &state) {
    scene world;
    long frame = 0;
    const long before = vk38::bench::allocations();
    for (auto _ : state) {
        world.start_all();
        scene::step(frame++);
    }
    report(state, before);
}
BENCHMARK(BM_audio_frame_with_2000_starts)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
