/*
 * Follows a sound file from disk to the device: decoding to 16-bit mono, finding the file for a
 * loosely written name, caching it under a handle, and reading its caption. Recordings come from
 * sox or libsndfile, so decoded samples can be compared with a known signal. Lookups go through
 * the global engine of the base fixture, and failures are judged by handle 0 together with the
 * text in errors.txt.
 */
#include "app/transcript_log.h"
#include "audio/sound_buffer.h"
#include "audio/sound_source.h"
#include "foundation/config.h"
#include "foundation/log.h"
#include "tests/audio/audio_test_support.h"

#include <AL/al.h>
#include <gmock/gmock.h>
#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace vk38::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

class SoundBufferTest : public AudioTest {
protected:
    std::string log_text() { return read_file("log.txt"); }
    std::string errors_text() { return read_file("errors.txt"); }
    void SetUp() override {
        AudioTest::SetUp();
        // Has to follow the base SetUp, which resets the settings and turns this off.
        Global.debug_log = 1; // the log file
    }
};

struct sox_case {
    const char *extension;
    double tolerance; // of a sample, relative to full scale
};
// 1 / 32767 is one step of a 16-bit sample, enough for the lossless formats; Vorbis is lossy and
// gets 5 % of full scale.
constexpr sox_case sox_formats[] = {{"wav", 1.0 / 32767}, {"flac", 1.0 / 32767}, {"ogg", 0.05}};

// Decoded samples of an independent encoder match the tone it was asked for.
TEST_F(SoundBufferTest, DecodesMonoFilesMadeBySox) {
    for (const sox_case &format : sox_formats) {
        SCOPED_TRACE(format.extension);
        const std::string file = std::string("tone.") + format.extension;
        ASSERT_TRUE(run_sox("-n -r 22050 -c 1 -b 16 " + file + " synth 0.25 sine 441 vol 0.5"));
        const decoded_sound sound = decode_sound_file(file);
        EXPECT_EQ(sound.rate_hz, 22050);
        EXPECT_EQ(sound.channels, 1);
        // 0.25 s at 22050 Hz is 5512.5 samples, so the exact count depends on rounding.
        ASSERT_NEAR(static_cast<double>(sound.samples.size()), 0.25 * 22050, 2.0);
        // 441 Hz at 22050 Hz: 50 samples a period.
        double worst = 0.0;
        // Leaves out 100 samples, two periods, at both ends, where a lossy encoder is least exact.
        for (std::size_t i = 100; i + 100 < sound.samples.size(); ++i) {
            const double expected = 0.5 * std::sin(2.0 * M_PI * 441.0 * static_cast<double>(i) / 22050.0);
            worst = std::max(worst, std::fabs(sound.samples[i] / 32767.0 - expected));
        }
        // The two extra steps leave room for rounding in the encoder and here, so wav and flac may
        // be off by 3 / 32767 in all.
        EXPECT_LT(worst, format.tolerance + 2.0 / 32767) << "largest difference";
    }
}

TEST_F(SoundBufferTest, MixesStereoFilesMadeBySoxDownToMono) {
    // Two mono tones, merged by sox into the two channels of one file.
    ASSERT_TRUE(run_sox("-n -r 22050 -c 1 -b 16 left.wav synth 0.25 sine 441 vol 0.5"));
    ASSERT_TRUE(run_sox("-n -r 22050 -c 1 -b 16 right.wav synth 0.25 sine 882 vol 0.3"));
    // The single tones pass through the same decoder, so their own rounding is in the expected
    // mean and only the mixing is compared.
    const decoded_sound left = decode_sound_file("left.wav");
    const decoded_sound right = decode_sound_file("right.wav");
    for (const sox_case &format : sox_formats) {
        SCOPED_TRACE(format.extension);
        const std::string both = std::string("both.") + format.extension;
        ASSERT_TRUE(run_sox("-M left.wav right.wav " + both));
        const decoded_sound mixed = decode_sound_file(both);
        EXPECT_EQ(mixed.channels, 2);
        ASSERT_EQ(mixed.samples.size(), left.samples.size());
        double worst = 0.0;
        for (std::size_t i = 100; i + 100 < mixed.samples.size(); ++i) {
            // The operands are promoted to int before the addition, so the sum of two loud samples
            // cannot overflow 16 bits.
            const double mean = (left.samples[i] + right.samples[i]) / 2.0;
            worst = std::max(worst, std::fabs(mixed.samples[i] - mean) / 32767.0);
        }
        EXPECT_LT(worst, format.tolerance + 1.0 / 32767);
    }
    // A channel and its inverse cancel.
    ASSERT_TRUE(run_sox("left.wav inverse.wav vol -1"));
    ASSERT_TRUE(run_sox("-M left.wav inverse.wav opposed.flac"));
    const decoded_sound opposed = decode_sound_file("opposed.flac");
    std::int32_t loudest = 0;
    for (std::int16_t sample : opposed.samples) {
        loudest = std::max(loudest, std::abs(static_cast<std::int32_t>(sample)));
    }
    // One step is allowed, as the two encoded channels may round differently.
    EXPECT_LE(loudest, 1);
}

TEST_F(SoundBufferTest, StereoFramesBecomeTheMeanOfTheirChannels) {
    // Seven stereo frames. The means 0, 1 and -1 give 0, 32767 and -32767; 1.5 and -1.5 are held
    // at the same ends instead of wrapping round. 0.25 * 32767 = 8191.75 rounds to 8192, and (0.5,
    // 0) has the same mean. The file has to hold floats, as a 16-bit one could not store 1.5.
    const std::vector<float> frames{1.0f,  -1.0f, 1.0f,  1.0f, -1.0f, -1.0f, 1.5f,
                                    1.5f,  -1.5f, -1.5f, 0.25f, 0.25f, 0.5f,  0.0f};
    write_sound_file(dir / "edges.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 8000, frames);
    const decoded_sound sound = decode_sound_file("edges.wav");
    EXPECT_EQ(sound.samples, (std::vector<std::int16_t>{0, 32767, -32767, 32767, -32767, 8192, 8192}));
    EXPECT_EQ(sound.rate_hz, 8000);
}

// libsndfile writes the formats as well; what it wrote decodes back.
TEST_F(SoundBufferTest, DecodesFilesWrittenByLibsndfile) {
    struct written {
        const char *name;
        int format;
        double tolerance;
    };
    const written files[] = {
        {"pcm.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2.0 / 32767},
        {"lossless.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2.0 / 32767},
        {"lossy.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 0.05},
    };
    std::vector<float> frames;
    for (int i = 0; i < 4000; ++i) {
        const float tone = 0.6f * static_cast<float>(std::sin(2.0 * M_PI * 300.0 * i / 16000.0));
        frames.push_back(tone);
        // The second channel has half the level of the first, so the mean is 0.75 of the first:
        // 0.6 and 0.3 give 0.45. A decoder that took one channel alone would be seen at once.
        frames.push_back(tone * 0.5f);
    }
    for (const written &file : files) {
        SCOPED_TRACE(file.name);
        write_sound_file(dir / file.name, file.format, 2, 16000, frames);
        const decoded_sound sound = decode_sound_file(file.name);
        ASSERT_EQ(sound.samples.size(), 4000u);
        double worst = 0.0;
        for (std::size_t i = 200; i < 3800; ++i) {
            // frames is interleaved, so 2 * i is the first channel of frame i.
            worst = std::max(worst, std::fabs(sound.samples[i] / 32767.0 - 0.75 * frames[2 * i]));
        }
        EXPECT_LT(worst, file.tolerance);
    }
}

TEST_F(SoundBufferTest, LoadingLogsTheFileAndWarnsAboutMixing) {
    // 200 floats are 100 stereo frames. Mixed to mono at 2 bytes a sample they fill 200 bytes on
    // the device; kept in stereo they would fill 400.
    write_sound_file(dir / "sounds/duo.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 8000, std::vector<float>(200, 0.1f));
    const sound_buffer_handle handle = AudioEngine.get_or_load_buffer("duo");
    ASSERT_NE(handle, 0u);
    const sound_buffer &buffer = AudioEngine.buffer(handle);
    EXPECT_EQ(buffer.file_name, "sounds/duo.wav");
    EXPECT_EQ(buffer.rate_hz, 8000);
    EXPECT_NE(buffer.device_buffer, sound_buffer::no_device_buffer);
    ALint size = 0;
    ALint channels = 0;
    alGetBufferi(buffer.device_buffer, AL_SIZE, &size);
    alGetBufferi(buffer.device_buffer, AL_CHANNELS, &channels);
    EXPECT_EQ(size, 200);
    EXPECT_EQ(channels, 1);
    EXPECT_THAT(log_text(), HasSubstr("sound: loading file: sounds/duo.wav\n"));
    EXPECT_THAT(log_text(), HasSubstr("sound: warning: mixing multichannel file to mono\n"));
}

TEST_F(SoundBufferTest, NamesResolveLooselyAndLoadOnce) {
    write_level_file(dir / "sounds/horn.wav", 0.1f, 0.05);
    write_level_file(dir / "sounds/horn.ogg", 0.1f, 0.05);
    // Case and extension of the request do not count: the name asks for a wav, yet the ogg wins
    // because it is tried first. The two requests below resolve to the same file and so get the
    // same handle.
    const sound_buffer_handle handle = AudioEngine.get_or_load_buffer("Horn.WAV");
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(AudioEngine.buffer(handle).file_name, "sounds/horn.ogg");
    EXPECT_EQ(AudioEngine.get_or_load_buffer("horn"), handle);
    EXPECT_EQ(AudioEngine.get_or_load_buffer("HORN.flac"), handle);
}

TEST_F(SoundBufferTest, FilesOnCaseInsensitiveNamesAreFound) {
    write_level_file(dir / "Sounds/Bells/Ding.WAV", 0.1f, 0.05);
    const sound_buffer_handle handle = AudioEngine.get_or_load_buffer("bells/ding");
    ASSERT_NE(handle, 0u);
    // The name is kept in lower case, whatever the spelling on disk.
    EXPECT_EQ(AudioEngine.buffer(handle).file_name, "sounds/bells/ding.wav");
}

TEST_F(SoundBufferTest, VehicleFolderComesFirstThenTheNameAsWrittenThenSounds) {
    write_level_file(dir / "sounds/horn.wav", 0.1f, 0.05);
    write_level_file(dir / "dynamic/ve30/horn.wav", 0.1f, 0.05);
    write_level_file(dir / "scenery/pond/frogs.wav", 0.1f, 0.05);
    write_level_file(dir / "sounds/scenery/pond/frogs.wav", 0.1f, 0.05);

    // The folder is put in front of the name as it stands, so it ends with a slash.
    Global.sound_path = "dynamic/ve30/";
    const sound_buffer_handle vehicle = AudioEngine.get_or_load_buffer("horn");
    Global.sound_path.clear();
    // The same name now gives another handle: the cache goes by the file found, not by the name
    // requested, so a vehicle's horn does not replace the common one.
    const sound_buffer_handle scenery = AudioEngine.get_or_load_buffer("horn");
    EXPECT_NE(vehicle, scenery);
    EXPECT_EQ(AudioEngine.buffer(vehicle).file_name, "dynamic/ve30/horn.wav");
    EXPECT_EQ(AudioEngine.buffer(scenery).file_name, "sounds/horn.wav");

    // This file exists under sounds/ too; the path as written is tried before that one.
    const sound_buffer_handle frogs = AudioEngine.get_or_load_buffer("scenery/pond/frogs");
    EXPECT_EQ(AudioEngine.buffer(frogs).file_name, "scenery/pond/frogs.wav");
}

TEST_F(SoundBufferTest, MissingNameIsReportedOnEveryRequest) {
    EXPECT_EQ(AudioEngine.get_or_load_buffer("Nowhere"), 0u);
    EXPECT_EQ(AudioEngine.get_or_load_buffer("Nowhere"), 0u);
    // Must match the engine's wording letter for letter, "do" included.
    const std::string line = "Bad file: failed do locate audio file \"Nowhere\"\n";
    const std::string errors = errors_text();
    const auto first = errors.find(line);
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(errors.find(line, first + 1), std::string::npos);
    // Handle 0 is a valid index, so a caller may look up a failed request and finds a buffer with
    // nothing on the device.
    EXPECT_EQ(AudioEngine.buffer(0).device_buffer, sound_buffer::no_device_buffer);
}

TEST_F(SoundBufferTest, UndecodableFilesGiveTheNullBufferAndAreReportedOnce) {
    write_file("sounds/noise.wav", "this is not a sound file at all");
    // The folder has a sound file's extension, so the extension alone must not be enough to accept
    // it.
    std::filesystem::create_directories(dir / "sounds/folder.ogg");
    EXPECT_EQ(AudioEngine.get_or_load_buffer("noise"), 0u);
    EXPECT_EQ(AudioEngine.get_or_load_buffer("noise"), 0u);
    // A folder is not a file.
    EXPECT_EQ(AudioEngine.get_or_load_buffer("folder"), 0u);
    const std::string errors = errors_text();
    const std::string line = "sound: sf_open failed (file \"sounds/noise.wav\")\n";
    const auto first = errors.find(line);
    ASSERT_NE(first, std::string::npos);
    // Unlike a missing name, a file that was found but could not be decoded is remembered: the
    // second request gives 0 again without a second report.
    EXPECT_EQ(errors.find(line, first + 1), std::string::npos);
    EXPECT_THAT(errors, HasSubstr("failed do locate audio file \"folder\""));
    EXPECT_EQ(AudioEngine.get_or_load_buffer("noise"), 0u);
    EXPECT_EQ(AudioEngine.voices().size(), 0u);
}

TEST_F(SoundBufferTest, TruncatedFileIsRefused) {
    // A sine, because flac packs a constant level into next to nothing and halving the file might
    // then not cut into the samples.
    std::vector<float> frames(20000);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        frames[i] = 0.5f * static_cast<float>(std::sin(static_cast<double>(i) * 0.05));
    }
    write_sound_file(dir / "sounds/cut.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, 16000, frames);
    const auto size = std::filesystem::file_size(dir / "sounds/cut.flac");
    std::filesystem::resize_file(dir / "sounds/cut.flac", size / 2);
    // Decoding directly throws, while the same file requested through the engine gives handle 0
    // and a line in the error log.
    EXPECT_THROW(decode_sound_file("sounds/cut.flac"), std::runtime_error);
    EXPECT_EQ(AudioEngine.get_or_load_buffer("cut"), 0u);
    EXPECT_THAT(errors_text(), HasSubstr("sound: incomplete file (file \"sounds/cut.flac\")"));
}

TEST_F(SoundBufferTest, CaptionFileInTheUsersLanguage) {
    Global.ui_language = "en";
    write_level_file(dir / "sounds/horn.wav", 0.1f, 0.05);
    write_file("sounds/horn-en.txt", "[0][20]Toot\n");
    write_file("sounds/horn-pl.txt", "[0][20]Tut\n");
    write_level_file(dir / "sounds/bell.wav", 0.1f, 0.05);
    const sound_buffer &horn = AudioEngine.buffer(AudioEngine.get_or_load_buffer("horn"));
    EXPECT_EQ(horn.caption, "[0][20]Toot\n");
    // Taken after horn has loaded, so the comparison covers bell alone: a sound without a caption
    // file is no error.
    const std::string before = errors_text();
    const sound_buffer &bell = AudioEngine.buffer(AudioEngine.get_or_load_buffer("bell"));
    EXPECT_EQ(bell.caption, "");
    EXPECT_EQ(errors_text(), before);
}

TEST_F(SoundBufferTest, PlayingABufferShowsItsCaption) {
    Global.ui_language = "en";
    Global.day_angle_deg = 90.0;
    write_level_file(dir / "sounds/call.wav", 0.1f, 0.05);
    write_file("sounds/call-en.txt", "[10][50]Hi\n[60][90]There\n");
    sound_source source(0, 0.0f);
    source.read_definition_text("call", 0, 0);
    EXPECT_TRUE(Transcripts.lines().empty());
    // Starting shows the captions at once, without a frame; reading the definition showed none.
    source.start(0);
    ASSERT_EQ(Transcripts.lines().size(), 2u);
    EXPECT_EQ(Transcripts.lines()[0].text, "Hi");
    // Caption marks are tenths of a second and times are angles of the day, where 86400 s / 360
    // degrees makes 240 s a degree. The mark 10 is 1 s, so the line starts 1 / 240 degree after
    // 90. The last end mark, 90, comes out at 10.8 s, later than the 9 s written.
    EXPECT_FLOAT_EQ(Transcripts.lines()[0].from_deg, static_cast<float>(90.0 + 1.0 / 240));
    EXPECT_FLOAT_EQ(Transcripts.lines()[1].to_deg, static_cast<float>(90.0 + 10.8 / 240));
}

TEST_F(SoundBufferTest, ReleaseAllKeepsOnlyTheNullBuffer) {
    write_level_file(dir / "sounds/horn.wav", 0.1f, 0.05);
    const sound_buffer_handle handle = AudioEngine.get_or_load_buffer("horn");
    const std::uint32_t device_buffer = AudioEngine.buffer(handle).device_buffer;
    ASSERT_EQ(alIsBuffer(device_buffer), AL_TRUE);
    // A second cache loads the same file into a device buffer of its own, which shows that
    // releasing it leaves the engine's buffer alone.
    sound_buffer_cache cache;
    const sound_buffer_handle own = cache.emplace("sounds/horn.wav");
    // Slot 0 holds the null buffer, so the first sound gets handle 1, and the size after the
    // release is 1, not 0.
    EXPECT_EQ(own, 1u);
    EXPECT_EQ(cache.find("sounds/horn"), own);
    const std::uint32_t own_buffer = cache.at(own).device_buffer;
    cache.release_all();
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_EQ(cache.find("sounds/horn"), 0u);
    EXPECT_EQ(alIsBuffer(own_buffer), AL_FALSE);
    EXPECT_EQ(alIsBuffer(device_buffer), AL_TRUE);
}

} // namespace
} // namespace vk38::test
