#pragma once

#include "audio/audio_engine.h"
#include "audio/sound_source.h"
#include "tests/support/test_support.h"

#include <filesystem>
#include <string>
#include <vector>

namespace vk38::test {

constexpr int loopback_rate_hz = 48000;

// Writes interleaved float frames with libsndfile in the given major format and subtype.
void write_sound_file(const std::filesystem::path &path, int format, int channels, int rate_hz,
                      const std::vector<float> &frames);
// A constant level (a mono "DC" recording), easy to recognise in rendered output.
void write_level_file(const std::filesystem::path &path, float level, double seconds, int rate_hz = 48000);
// Runs sox with the arguments; true when it succeeded.
bool run_sox(const std::string &arguments);

// Distinct stand-ins for vehicles: the sounds only compare and pass on owner pointers.
TDynamicObject *fake_vehicle(int index);

double mean_of(const std::vector<float> &samples);
double peak_of(const std::vector<float> &samples);

// Default settings, no hooks, an empty caption list, a camera at the origin and
// the global engine on OpenAL Soft's loopback device (mono float output).
class AudioTest : public TempDirTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // One frame as the driver mode runs it: the engine's step, then dt of rendered output.
    std::vector<float> frame(double dt = 0.02);
    std::vector<float> render(int frames);
    // The voices that the source steers, in the engine's order.
    static std::vector<const audio_voice *> voices_of(const sound_source &source);
};

} // namespace vk38::test
