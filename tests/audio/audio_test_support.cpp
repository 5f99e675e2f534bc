/*
 * Gives the audio tests their files, measurements and fixture. The file helpers write recordings
 * with libsndfile or sox, mean_of and peak_of sum up rendered samples, and AudioTest puts the
 * global engine, camera, hooks and captions into a known state around a test. Within a test,
 * frame() steps the engine and then renders the same span of time.
 */
#include "tests/audio/audio_test_support.h"

#include "app/transcript_log.h"
#include "app/view_camera.h"
#include "audio/audio_hooks.h"
#include "foundation/config.h"
#include "foundation/log.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>

namespace vk38::test {

namespace {

// Before OpenAL Soft first starts: a default device in these tests is its null
// back-end, never the machine's sound card.
[[maybe_unused]] const bool null_back_end = [] { return ::setenv("ALSOFT_DRIVERS", "null", 1) == 0; }();

} // namespace

void write_sound_file(const std::filesystem::path &path, int format, int channels, int rate_hz,
                      const std::vector<float> &frames) {
    std::filesystem::create_directories(path.parent_path());
    SF_INFO info{};
    info.samplerate = rate_hz;
    info.channels = channels;
    info.format = format;
    SNDFILE *file = sf_open(path.c_str(), SFM_WRITE, &info);
    // A fatal assertion leaves just this function; the calling test runs on with the failure
    // recorded.
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr) << " " << path;
    // Whole frames: 14 floats in two channels make 7, and an incomplete last frame would be
    // dropped.
    const sf_count_t count = static_cast<sf_count_t>(frames.size()) / channels;
    EXPECT_EQ(sf_writef_float(file, frames.data(), count), count);
    sf_close(file);
}

void write_level_file(const std::filesystem::path &path, float level, double seconds, int rate_hz) {
    const auto count = static_cast<std::size_t>(seconds * rate_hz);
    write_sound_file(path, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, rate_hz, std::vector<float>(count, level));
}

bool run_sox(const std::string &arguments) {
    return std::system(("sox " + arguments + " 2>/dev/null").c_str()) == 0;
}

// Index 0 to 7. The storage is static, so an index gives the same address on each call, but no
// vehicle is built there and the pointer must not be dereferenced.
TDynamicObject *fake_vehicle(int index) {
    alignas(16) static unsigned char storage[8][16];
    return reinterpret_cast<TDynamicObject *>(storage[index]);
}

double mean_of(const std::vector<float> &samples) {
    if (samples.empty()) {
        return 0.0;
    }
    return std::accumulate(samples.begin(), samples.end(), 0.0) / static_cast<double>(samples.size());
}

double peak_of(const std::vector<float> &samples) {
    double peak = 0.0;
    for (float sample : samples) {
        peak = std::max(peak, static_cast<double>(std::fabs(sample)));
    }
    return peak;
}

void AudioTest::SetUp() {
    TempDirTest::SetUp();
    reset_global_config();
    reset_log_state();
    Global.debug_log = 0;
    Global.audio_volume = 1.0f;
    AudioHooks = {};
    Transcripts.reset();
    Camera = view_camera{};
    Camera.type = view_camera::free;
    // Opens last, after the settings, log, hooks and camera are reset. If it fails, GoogleTest
    // skips the test body.
    AudioEngine = audio_engine(audio_engine::loopback_device{loopback_rate_hz});
    ASSERT_TRUE(AudioEngine.ensure_device());
}

void AudioTest::TearDown() {
    // The engine is replaced first, while the hooks, settings and temporary directory it worked
    // with remain.
    AudioEngine = audio_engine{};
    AudioHooks = {};
    Transcripts.reset();
    Camera = view_camera{};
    reset_log_state();
    reset_global_config();
    TempDirTest::TearDown();
}

std::vector<float> AudioTest::frame(double dt) {
    AudioEngine.tick(dt);
    // Rounded, not truncated: 0.02 s gives 960 samples, 0.1 s gives 4800.
    return render(static_cast<int>(std::lround(dt * loopback_rate_hz)));
}

std::vector<float> AudioTest::render(int frames) {
    std::vector<float> samples(static_cast<std::size_t>(frames));
    EXPECT_TRUE(AudioEngine.render_loopback(samples.data(), frames));
    return samples;
}

std::vector<const audio_voice *> AudioTest::voices_of(const sound_source &source) {
    std::vector<const audio_voice *> found;
    for (const audio_voice &voice : AudioEngine.voices()) {
        if (voice.controller == &source) {
            found.push_back(&voice);
        }
    }
    return found;
}

} // namespace vk38::test
