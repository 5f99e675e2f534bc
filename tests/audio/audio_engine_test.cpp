/*
 * Checks the audio engine against numbers worked out by hand: a test changes the camera, a setting
 * or a sound source, runs a frame, then reads the state back from OpenAL or measures the rendered
 * samples. Changes reach OpenAL at the next step that has time in it, so the order is change,
 * frame, read. AudioEngineTest works on the global loopback engine of its base fixture, while
 * AudioDevice opens an engine of its own through the back-end named in the environment.
 */
#include "app/view_camera.h"
#include "audio/audio_engine.h"
#include "audio/sound_source.h"
#include "foundation/config.h"
#include "foundation/log.h"
#include "tests/audio/audio_test_support.h"

#include <AL/al.h>
#include <gmock/gmock.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <string>

namespace vk38::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Adds two constant recordings of different levels, so rendered output can be told apart by its
// mean: 0.5 for hum, 0.25 for intro.
class AudioEngineTest : public AudioTest {
protected:
    void SetUp() override {
        AudioTest::SetUp();
        write_level_file(dir / "sounds/hum.wav", 0.5f, 0.5);
        write_level_file(dir / "sounds/intro.wav", 0.25f, 0.5);
    }

    // Gives the first voice the source steers, or null when it has none. It points into the
    // engine's list, so fetch it again after a step.
    static const audio_voice *voice_of(const sound_source &source) {
        const auto voices = voices_of(source);
        return voices.empty() ? nullptr : voices.front();
    }
    static float source_gain(const audio_voice &voice) {
        // A gain cannot be negative in OpenAL, so a failed query leaves -1 and the comparison
        // shows it.
        float gain = -1.0f;
        alGetSourcef(voice.source, AL_GAIN, &gain);
        return gain;
    }
    static glm::vec3 source_vector(const audio_voice &voice, ALenum what) {
        glm::vec3 value{-1.0f};
        alGetSource3f(voice.source, what, &value.x, &value.y, &value.z);
        return value;
    }
    static glm::vec3 listener_vector(ALenum what) {
        glm::vec3 value{-1.0f};
        alGetListener3f(what, &value.x, &value.y, &value.z);
        return value;
    }
};

TEST_F(AudioEngineTest, LoopbackDeviceOpensWithItsExtensions) {
    Global.debug_log = 1;
    // The engine from SetUp opened while debug_log was 0, so a fresh one must open with the log
    // on.
    AudioEngine = audio_engine(audio_engine::loopback_device{loopback_rate_hz});
    ASSERT_TRUE(AudioEngine.ensure_device());
    EXPECT_TRUE(AudioEngine.ensure_device());
    EXPECT_TRUE(AudioEngine.ready());
    EXPECT_EQ(alGetInteger(AL_DISTANCE_MODEL), AL_INVERSE_DISTANCE_CLAMPED);
    const std::string log = read_file("log.txt");
    EXPECT_THAT(log, HasSubstr("Audio Renderer: "));
    EXPECT_THAT(log, HasSubstr(" OpenAL Version: 1."));
    EXPECT_THAT(log, HasSubstr("Supported extensions: "));
    EXPECT_THAT(log, HasSubstr("ALC_SOFT_pause_device"));
    EXPECT_THAT(log, Not(HasSubstr("sound: warning: extension")));
}

TEST_F(AudioEngineTest, EngineThatFailedToOpenStepsQuietly) {
    audio_engine plain;
    Global.audio_renderer = "vk38 no such device";
    EXPECT_FALSE(plain.ensure_device());
    // Without a device there is no device error to report.
    plain.tick(0.02);
    plain.tick(0.0);
    EXPECT_THAT(read_file("errors.txt"), Not(HasSubstr("sound: al error")));
}

TEST_F(AudioEngineTest, DeviceErrorsAreReportedByNameOncePerStep) {
    // No source has this name, so OpenAL records an error. The first frame reads it, which also
    // clears it, and the second has nothing to add.
    alSourcePlay(987654u);
    frame();
    frame();
    const std::string errors = read_file("errors.txt");
    const auto first = errors.find("sound: al error: AL_INVALID_NAME\n");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(errors.find("sound: al error:", first + 1), std::string::npos);
}

TEST_F(AudioEngineTest, ListenerVelocityFollowsTheCameraAndIgnoresJumps) {
    struct step {
        glm::dvec3 camera;
        double dt;
        glm::vec3 velocity;
    };
    const float fastest = 69.444f;
    // Velocity is the move since the row before divided by the step's time: 5 m in 0.1 s is 50
    // m/s, -1 m in 0.5 s is -2 m/s. 30 m in 0.1 s would be 300 m/s and is cut to the limit; 1000 m
    // counts as a jump and gives zero.
    const step steps[] = {
        {{0.0, 0.0, 0.0}, 0.1, {0.0f, 0.0f, 0.0f}},
        {{5.0, 0.0, 0.0}, 0.1, {50.0f, 0.0f, 0.0f}},
        {{5.0, 0.0, 30.0}, 0.1, {0.0f, 0.0f, fastest}},
        {{5.0, 1000.0, 30.0}, 0.1, {0.0f, 0.0f, 0.0f}},
        {{5.0, 999.0, 30.0}, 0.5, {0.0f, -2.0f, 0.0f}},
    };
    for (const step &s : steps) {
        Camera.position = s.camera;
        frame(s.dt);
        const glm::vec3 sent = listener_vector(AL_VELOCITY);
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_NEAR(AudioEngine.listener_velocity()[axis], s.velocity[axis], 1e-3) << axis;
            EXPECT_NEAR(sent[axis], s.velocity[axis], 1e-3) << axis;
        }
    }
}

TEST_F(AudioEngineTest, ListenerFacesAlongTheCameraView) {
    Camera.type = view_camera::free;
    Camera.angle = {0.0, std::numbers::pi / 2, 0.0};
    frame();
    // OpenAL puts the view direction in elements 0 to 2 and the up vector in 3 to 5, so element 4
    // is up's y.
    float orientation[6]{};
    alGetListenerfv(AL_ORIENTATION, orientation);
    EXPECT_NEAR(orientation[0], -1.0f, 1e-6);
    EXPECT_NEAR(orientation[2], 0.0f, 1e-6);
    EXPECT_NEAR(orientation[4], 1.0f, 1e-6);

    // A cab camera looks at its look-at point.
    Camera.type = view_camera::cab;
    Camera.angle = glm::dvec3(0.0);
    Camera.position = {10.0, 2.0, 10.0};
    Camera.look_at = {10.0, 2.0, 0.0};
    frame();
    alGetListenerfv(AL_ORIENTATION, orientation);
    EXPECT_NEAR(orientation[0], 0.0f, 1e-6);
    EXPECT_NEAR(orientation[2], -1.0f, 1e-6);
    // A zero angle looks along -z too, so this second point is the one that proves the look-at
    // point decides: (20, 2, 10) - (10, 2, 10) normalises to (1, 0, 0).
    Camera.look_at = {20.0, 2.0, 10.0};
    frame();
    alGetListenerfv(AL_ORIENTATION, orientation);
    EXPECT_NEAR(orientation[0], 1.0f, 1e-6);
    EXPECT_NEAR(orientation[1], 0.0f, 1e-6);
    EXPECT_NEAR(orientation[4], 1.0f, 1e-6);
}

TEST_F(AudioEngineTest, ListenerGainIsTheVolumeLoweredWhilePaused) {
    float gain = 0.0f;
    Global.audio_volume = 1.25f;
    frame();
    alGetListenerf(AL_GAIN, &gain);
    EXPECT_FLOAT_EQ(gain, 1.25f);
    Global.pause_flags = 1;
    frame();
    alGetListenerf(AL_GAIN, &gain);
    // Pausing lowers the volume instead of muting it: 1.25 * 0.15 = 0.1875. Further down, a volume
    // of 7 is cut to 2.
    EXPECT_FLOAT_EQ(gain, 1.25f * 0.15f);
    Global.pause_flags = 0;
    Global.audio_volume = 7.0f;
    frame();
    alGetListenerf(AL_GAIN, &gain);
    EXPECT_FLOAT_EQ(gain, 2.0f);
}

TEST_F(AudioEngineTest, StepWithoutTimeChangesNothing) {
    sound_source hum(0, 100.0f);
    hum.read_definition_text("hum", 0, 0);
    Camera.position = {10.0, 0.0, 0.0};
    hum.start(3);
    frame(0.1);
    ASSERT_EQ(AudioEngine.voices().size(), 1u);
    const audio_voice voice = *voice_of(hum);
    const glm::vec3 listener = listener_vector(AL_VELOCITY);
    Camera.position = {40.0, 0.0, 0.0};
    hum.stop_playing();
    // The camera has moved 30 m and a stop is waiting; a step of zero time must leave both for
    // later.
    AudioEngine.tick(0.0);
    ASSERT_EQ(AudioEngine.voices().size(), 1u);
    EXPECT_EQ(voice_of(hum)->relative_position, voice.relative_position);
    EXPECT_TRUE(voice_of(hum)->playing);
    EXPECT_EQ(hum.sound_slot_of(sound_ids::main).play_count, 1);
    EXPECT_EQ(listener_vector(AL_VELOCITY), listener);
    EXPECT_EQ(AudioEngine.listener_velocity(), listener);
    // The next step with time goes on where the last one left off.
    frame(0.1);
    // The stop requested before the empty step takes effect now, and 30 m in 0.1 s, 300 m/s, is
    // cut to the limit.
    EXPECT_TRUE(AudioEngine.voices().empty());
    EXPECT_NEAR(AudioEngine.listener_velocity().x, 69.444f, 1e-3);
}

TEST_F(AudioEngineTest, GainFadesBeyondTheRangeAndTheVoiceStopsAtItsCutOff) {
    sound_source hum(0, 100.0f);
    hum.read_definition_text("hum", 0, 0);
    hum.start(3);
    frame();
    struct place {
        double distance_m;
        float gain; // < 0: the voice is gone
    };
    // Up to 100 m the gain is 1; beyond, it is 1 - (d * d - 100 * 100) / 5625, which reaches zero
    // at 125 m. At 110 m that is 1 - (12100 - 10000) / 5625, about 0.627. At 740 m the voice is
    // silent but alive, so it can be heard again at 60 m. By 760 m it is gone, so that row has to
    // come last.
    const place places[] = {{50.0, 1.0f},  {110.0, 1.0f - 2100.0f / 5625.0f},
                            {124.0, 1.0f - 5376.0f / 5625.0f}, {126.0, 0.0f},
                            {740.0, 0.0f}, {60.0, 1.0f},
                            {760.0, -1.0f}};
    for (const place &p : places) {
        SCOPED_TRACE(p.distance_m);
        Camera.position = {0.0, 0.0, p.distance_m};
        const std::vector<float> out = frame();
        if (p.gain < 0.0f) {
            // The frames up to here add up to 0.2 s, less than the 0.5 s recording, so distance
            // and not the end of the file stopped the voice.
            EXPECT_EQ(voice_of(hum), nullptr);
            EXPECT_FALSE(hum.any_playing());
            continue;
        }
        const audio_voice *voice = voice_of(hum);
        ASSERT_NE(voice, nullptr);
        EXPECT_NEAR(source_gain(*voice), p.gain, 1e-5);
        if (p.gain == 0.0f) {
            // Once the device's gain ramp from the last frame has run out.
            EXPECT_EQ(peak_of(frame()), 0.0);
        } else {
            EXPECT_GT(peak_of(out), 0.0);
        }
    }
}

TEST_F(AudioEngineTest, CutOffIsAtMost3000MetresAndAlways3000ForMultipartVoices) {
    // A range of 1000 m runs into the 3000 m limit. The multipart voice gets the same 3000 m,
    // although a plain voice with its range of 100 m is gone by 760 m.
    sound_source far(0, 1000.0f);
    far.read_definition_text("hum", 0, 0);
    sound_source intro(0, 100.0f);
    intro.read_definition_text("{ soundbegin: intro soundmain: hum }", 0, 0);
    far.start(3);
    intro.start(3);
    frame();
    ASSERT_TRUE(voice_of(intro)->multipart);
    Camera.position = {2900.0, 0.0, 0.0};
    frame();
    EXPECT_NE(voice_of(far), nullptr);
    EXPECT_NE(voice_of(intro), nullptr);
    Camera.position = {3100.0, 0.0, 0.0};
    frame();
    EXPECT_EQ(voice_of(far), nullptr);
    EXPECT_EQ(voice_of(intro), nullptr);
    EXPECT_FALSE(intro.any_playing());
}

TEST_F(AudioEngineTest, SoundCarriedWithTheListenerSitsAtItsOrigin) {
    // A negative range ties the sound to the listener: the 500 m offset does not count and the
    // position stays zero, while the velocity is the listener's own, 3 m and 4 m in 0.1 s, so 30
    // and 40 m/s.
    sound_source radio(0, -1.0f);
    radio.read_definition_text("hum", 0, 0);
    radio.set_offset(500.0f, 0.0f, 0.0f);
    radio.start(3);
    frame(0.1);
    Camera.position = {3.0, 0.0, 4.0};
    frame(0.1);
    const audio_voice *voice = voice_of(radio);
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(source_vector(*voice, AL_POSITION), glm::vec3(0.0f));
    const glm::vec3 velocity = source_vector(*voice, AL_VELOCITY);
    EXPECT_NEAR(velocity.x, 30.0f, 1e-4);
    EXPECT_NEAR(velocity.z, 40.0f, 1e-4);
    float reference = 0.0f;
    alGetSourcef(voice->source, AL_REFERENCE_DISTANCE, &reference);
    EXPECT_FLOAT_EQ(reference, 0.3125f);
}

TEST_F(AudioEngineTest, VoicesArePlacedRelativeToAFarAwayCamera) {
    Camera.position = {1.0e6 + 0.25, 12.5, -2.0e6};
    sound_source hum(0, 50.0f);
    hum.read_definition_text("hum", 0, 0);
    // Floats lie 0.0625 apart near 1.0e6 and 0.125 apart near 2.0e6, so these casts lose nothing.
    hum.set_offset(static_cast<float>(1.0e6 + 3.25), 12.5f, static_cast<float>(-2.0e6 + 4.0));
    hum.start(3);
    frame();
    frame();
    const audio_voice *voice = voice_of(hum);
    ASSERT_NE(voice, nullptr);
    // The offset is single precision: 1000003.25 holds exactly, so does the difference.
    EXPECT_EQ(source_vector(*voice, AL_POSITION), glm::vec3(3.0f, 0.0f, 4.0f));
    float reference = 0.0f;
    float roll_off = 0.0f;
    alGetSourcef(voice->source, AL_REFERENCE_DISTANCE, &reference);
    alGetSourcef(voice->source, AL_ROLLOFF_FACTOR, &roll_off);
    // The reference distance is a sixteenth of the range, here 3.125 m.
    EXPECT_FLOAT_EQ(reference, 50.0f / 16.0f);
    EXPECT_FLOAT_EQ(roll_off, 1.75f);
}

TEST_F(AudioEngineTest, MovingSourceGetsItsSpeedClamped) {
    sound_source hum(0, 0.0f);
    hum.read_definition_text("hum", 0, 0);
    hum.start(3);
    frame();
    hum.set_offset(1.0f, 0.0f, 0.0f);
    frame();
    hum.set_offset(2.0f, 0.0f, 0.0f);
    frame();
    EXPECT_NEAR(source_vector(*voice_of(hum), AL_VELOCITY).x, 50.0f, 1e-3);
    // The frame before moved the source 1 m in 0.02 s, 50 m/s. These 10 m would make 500 m/s and
    // are cut to the limit.
    hum.set_offset(12.0f, 0.0f, 0.0f);
    frame();
    EXPECT_NEAR(source_vector(*voice_of(hum), AL_VELOCITY).x, 69.444f, 1e-3);
}

TEST_F(AudioEngineTest, ClampSoundSpeed) {
    EXPECT_EQ(clamp_sound_speed({3.0f, 4.0f, 0.0f}), glm::vec3(3.0f, 4.0f, 0.0f));
    // The length is limited, not the axes one by one, so the direction survives: (300, 0, -400)
    // has length 500 and direction (0.6, 0, -0.8).
    const glm::vec3 fast = clamp_sound_speed({300.0f, 0.0f, -400.0f});
    EXPECT_NEAR(fast.x, 69.444f * 0.6f, 1e-3);
    EXPECT_NEAR(fast.z, -69.444f * 0.8f, 1e-3);
}

TEST_F(AudioEngineTest, SourcesReturnToThePoolAndAreReused) {
    {
        // The block ends this source's life while the engine runs on, which sends its OpenAL
        // source back to the pool for the second sound.
        sound_source first(0, 0.0f);
        first.read_definition_text("hum", 0, 0);
        first.start(3);
        frame();
        ASSERT_EQ(AudioEngine.sources_made(), 1);
    }
    // The destroyed source released its voice.
    EXPECT_TRUE(AudioEngine.voices().empty());
    sound_source second(0, 0.0f);
    second.read_definition_text("hum", 0, 0);
    second.start(3);
    frame();
    EXPECT_EQ(AudioEngine.sources_made(), 1);
    EXPECT_EQ(AudioEngine.voices().size(), 1u);
    EXPECT_NEAR(mean_of(frame()), 0.5, 1e-6);
}

} // namespace
} // namespace vk38::test

namespace {

// OpenAL Soft reads its back-end list once, at its first call in the process;
// ctest runs every test in a process of its own.
class AudioDevice : public vk38::test::TempDirTest {
protected:
    // Leaves the engine closed. AudioTest would open its loopback device here, and OpenAL Soft
    // would have read the back-end list before the test body could set ALSOFT_DRIVERS.
    void SetUp() override {
        TempDirTest::SetUp();
        reset_global_config();
        reset_log_state();
    }
    void TearDown() override {
        // The engine goes first, while the log state, the settings and the temporary directory are
        // still in place.
        engine.reset();
        reset_log_state();
        reset_global_config();
        TempDirTest::TearDown();
    }

    audio_engine engine;
};

TEST_F(AudioDevice, OpensTheNullDeviceOnceAndTicks) {
    ::setenv("ALSOFT_DRIVERS", "null", 1);
    ASSERT_TRUE(engine.ensure_device()) << read_file("errors.txt");
    EXPECT_TRUE(engine.ready());
    EXPECT_TRUE(engine.ensure_device());
    const std::string log = read_file("log.txt");
    EXPECT_EQ(log.find("Audio Renderer: "), log.rfind("Audio Renderer: ")) << "opened once";
    EXPECT_NE(log.find("Supported extensions: "), std::string::npos);
    engine.tick(0.0);
    engine.tick(0.02);
    EXPECT_FALSE(std::filesystem::exists("errors.txt")) << read_file("errors.txt");
}

TEST_F(AudioDevice, DeviceThatCannotOpenSaysSo) {
    ::setenv("ALSOFT_DRIVERS", "vk38-no-such-backend", 1);
    // The setenv call overwrites the null back-end that audio_test_support.cpp sets at program
    // start, which leaves OpenAL Soft no back-end to open.
    EXPECT_FALSE(engine.ensure_device());
    EXPECT_FALSE(engine.ready());
    EXPECT_NE(read_file("errors.txt").find("Failed to obtain audio device"), std::string::npos);
    engine.tick(0.02);
}

TEST_F(AudioDevice, NamedDeviceThatDoesNotExistSaysSo) {
    ::setenv("ALSOFT_DRIVERS", "null", 1);
    // The null back-end would open by default, so it is the name that makes this fail.
    Global.audio_renderer = "vk38 no such device";
    EXPECT_FALSE(engine.ensure_device());
    EXPECT_NE(read_file("errors.txt").find("Failed to obtain audio device"), std::string::npos);
}

} // namespace
