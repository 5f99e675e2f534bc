#include "tests/vehicle/vehicle_run_support.h"

#include "app/view_camera.h"
#include "audio/audio_engine.h"
#include "audio/audio_hooks.h"
#include "foundation/config.h"
#include "model/model_cache.h"
#include "tests/audio/audio_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace vk38::test {
namespace {

// The demo locomotive with its appearance file and sounds on OpenAL Soft's
// loopback device; the test scripts its physics state frame by frame. Sounds
// the appearance file leaves out get constant-level recordings of their own.
class VehicleSounds : public VehicleRunTest {
protected:
    void SetUp() override {
        VehicleRunTest::SetUp();
        namespace fs = std::filesystem;
        fs::copy(source_dir() / "data" / "dynamic" / "velmora" / "ve30", dir / "dynamic" / "velmora" / "ve30",
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        fs::copy(source_dir() / "data" / "sounds", dir / "sounds");
        write_level_file(dir / "sounds" / "level.wav", 0.3f, 0.2);
        TModelCache::reset();
        AudioHooks = {};
        Camera = view_camera{};
        AudioEngine = audio_engine(audio_engine::loopback_device{loopback_rate_hz});
        ASSERT_TRUE(AudioEngine.ensure_device());
        t1 = straight("t1", {0, 0, 0}, {0, 0, 500});
        track_registry.first_init();
        loco = load("ve30-1", "ve30", t1, 250.0);
        ASSERT_NE(loco, nullptr);
        ASSERT_FALSE(loco->BogieSounds.empty()) << "the appearance file gives the running noise";
        for (sound_source *s : {&loco->BrakeCylinderInc, &loco->BrakeCylinderDec, &loco->StartJolt}) {
            ASSERT_TRUE(s->has_no_sounds());
            s->read_definition_text("level", 0, 0);
            s->owner = loco;
        }
    }
    void TearDown() override {
        VehicleRunTest::TearDown();
        AudioEngine = audio_engine{};
        AudioHooks = {};
        FreeFlyModeFlag = false;
        TModelCache::reset();
    }

    // One frame of sound: the vehicle's update, the engine's step, 20 ms of output.
    std::vector<float> sound_frame() {
        loco->UpdateSounds();
        AudioEngine.tick(0.02);
        std::vector<float> samples(static_cast<std::size_t>(0.02 * loopback_rate_hz));
        EXPECT_TRUE(AudioEngine.render_loopback(samples.data(), static_cast<int>(samples.size())));
        return samples;
    }
    void sound_frames(int count) {
        for (int i = 0; i < count; ++i) {
            sound_frame();
        }
    }

    // Voices now started for the source (a one-shot counts until it ends).
    static int voices(const sound_source &s) {
        int count = 0;
        for (const audio_voice &voice : AudioEngine.voices()) {
            count += voice.controller == &s ? 1 : 0;
        }
        return count;
    }

    void set_speed(double kmh, double acceleration = 0.0) {
        loco->Physics->SpeedKmh = std::abs(kmh);
        loco->Physics->Velocity = kmh / 3.6;
        loco->Physics->Acceleration = acceleration;
    }

    TTrack *t1 = nullptr;
    TDynamicObject *loco = nullptr;
};

TEST_F(VehicleSounds, AScriptedDriveStartsAndStopsTheSoundsOfEachState) {
    TVehiclePhysics &p = *loco->Physics;
    // Standing, everything off: silence, and no cylinder step on the first update.
    p.BrakeCylinderPressure = 2.0;
    sound_frames(3);
    EXPECT_EQ(voices(loco->BrakeCylinderInc), 0) << "nothing to compare the first pressure with";
    EXPECT_TRUE(AudioEngine.voices().empty());

    // The compressor and the converter follow their switches.
    p.CompressorRunning = true;
    p.ConverterRunning = true;
    sound_frame();
    EXPECT_TRUE(loco->Compressor.any_playing());
    EXPECT_TRUE(loco->Converter.any_playing());
    EXPECT_GT(peak_of(sound_frame()), 0.0) << "heard on the loopback device";
    p.CompressorRunning = false;
    sound_frames(2);
    EXPECT_FALSE(loco->Compressor.any_playing());
    EXPECT_TRUE(loco->Converter.any_playing());

    // Closing the main switch clicks the line breaker once.
    p.MainSwitchClosed = true;
    sound_frame();
    EXPECT_EQ(voices(loco->PowertrainSounds.LineBreakerClose), 1);
    sound_frame();
    EXPECT_LE(voices(loco->PowertrainSounds.LineBreakerClose), 1) << "not started again";

    // The high horn while its bit is set.
    p.WarningSignal = 2;
    sound_frame();
    EXPECT_TRUE(loco->Horns[1].any_playing());
    EXPECT_FALSE(loco->Horns[0].any_playing());
    p.WarningSignal = 0;
    sound_frames(2);
    EXPECT_FALSE(loco->Horns[1].any_playing());

    // Pulling away: one start jolt, the motors rise with their level, the running noise sounds.
    set_speed(5.0, 0.4);
    p.EngineRevs = 10.0;
    p.WheelRevs = 2.0;
    p.MotorTorque = 200.0;
    p.TotalCurrent = 300.0;
    sound_frame();
    EXPECT_EQ(voices(loco->StartJolt), 1);
    sound_frames(10);
    EXPECT_LE(voices(loco->StartJolt), 1) << "once per start";
    EXPECT_TRUE(loco->PowertrainSounds.TractionMotors.front().any_playing());
    for (const sound_source &noise : loco->BogieSounds) {
        EXPECT_FALSE(noise.any_playing()) << "too quiet at 5 km/h";
    }
    set_speed(20.0);
    sound_frame();
    for (const sound_source &noise : loco->BogieSounds) {
        EXPECT_TRUE(noise.any_playing()) << "no user cab in this consist";
    }

    // Braking from 4/15 to 5/15 of the maximum pressure steps up once; releasing steps down once.
    const double step = p.MaxBP / 15.0;
    p.BrakeCylinderPressure = 4.5 * step;
    sound_frames(20);
    const int before = voices(loco->BrakeCylinderInc);
    p.BrakeCylinderPressure = 5.2 * step;
    sound_frame();
    EXPECT_EQ(voices(loco->BrakeCylinderInc), before + 1);
    sound_frame();
    EXPECT_EQ(voices(loco->BrakeCylinderInc), before + 1) << "no step without a change";
    p.BrakeCylinderPressure = 4.5 * step;
    sound_frame();
    EXPECT_EQ(voices(loco->BrakeCylinderDec), 1);

    // Releasing fully: the release hiss follows the falling pressure.
    p.BrakeCylinderPressure = 0.0;
    sound_frames(3);
    EXPECT_GT(loco->ReleaseRate, 0.0f);

    // Opening the main switch silences the motors at once.
    p.MainSwitchClosed = false;
    sound_frame();
    EXPECT_EQ(voices(loco->PowertrainSounds.LineBreakerOpen), 1);
    sound_frame();
    EXPECT_FALSE(loco->PowertrainSounds.TractionMotors.front().any_playing());
    p.MainSwitchClosed = true;

    // Stopping: the running noise and the motors fall silent.
    set_speed(0.0);
    p.EngineRevs = 0.0;
    p.WheelRevs = 0.0;
    sound_frames(30);
    for (const sound_source &noise : loco->BogieSounds) {
        EXPECT_FALSE(noise.any_playing());
    }
    EXPECT_FALSE(loco->PowertrainSounds.TractionMotors.front().any_playing());
}

TEST_F(VehicleSounds, TheUsersOwnTrainHearsItsRunningNoiseOnlyFromOutside) {
    static const TDynamicObject *cab = nullptr;
    static bool outside = false;
    cab = loco;
    outside = false;
    AudioHooks.driven_cab = [] { return driven_cab_state{cab, 1}; };
    AudioHooks.outside_view = [] { return outside; };
    set_speed(40.0);
    sound_frames(2);
    for (const sound_source &noise : loco->BogieSounds) {
        EXPECT_FALSE(noise.any_playing()) << "from the cab";
    }
    outside = true;
    sound_frames(2);
    for (const sound_source &noise : loco->BogieSounds) {
        EXPECT_TRUE(noise.any_playing()) << "outside view";
    }
    outside = false;
    FreeFlyModeFlag = true;
    sound_frames(2);
    for (const sound_source &noise : loco->BogieSounds) {
        EXPECT_TRUE(noise.any_playing()) << "free camera";
    }
}

TEST_F(VehicleSounds, CoastingBackwardsAtConstantSpeedGivesNoStartJolt) {
    set_speed(-8.0, 0.0);
    sound_frames(5);
    EXPECT_EQ(voices(loco->StartJolt), 0);
    // Accelerating backwards is pulling away too.
    loco->Physics->Acceleration = -0.3;
    sound_frame();
    EXPECT_EQ(voices(loco->StartJolt), 1);
}

TEST_F(VehicleSounds, NothingChangesWhilePaused) {
    loco->Physics->CompressorRunning = true;
    Global.pause_flags = 1;
    sound_frames(2);
    EXPECT_FALSE(loco->Compressor.any_playing());
    Global.pause_flags = 0;
    sound_frame();
    EXPECT_TRUE(loco->Compressor.any_playing());
}

} // namespace
} // namespace vk38::test
