/*
 * Drives a driver's cab through its sound update and checks what a loopback audio engine then
 * plays. A test writes vehicle physics values or cab fields by hand, runs the cab's update
 * followed by the engine's step and a slice of output, and reads back volumes, pitches, live
 * voices and board pin writes. The audio engine, hooks, camera and feedback device are globals
 * shared by the whole process, so the fixture resets them before and after each test. Two derived
 * fixtures add the state needed for radio messages and for brake handle clicks.
 */
#include "tests/cab/cab_vehicle_support.h"

#include "app/view_camera.h"
#include "audio/audio_engine.h"
#include "audio/audio_hooks.h"
#include "foundation/config.h"
#include "input/cab_feedback_device.h"
#include "model/model_cache.h"
#include "physics/brakes/driver_handle.h"
#include "tests/audio/audio_test_support.h"
#include "tests/input/feedback_fakes.h"
#include "track/track.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace vk38::test {
namespace {

// The demo locomotive entered from a cab with its shipped appearance file and
// sounds, on OpenAL Soft's loopback device; cab sounds the demo leaves out get
// constant-level recordings. The feedback device is a PoKeys55 board in
// memory, where bit 0x4000 drives pin 15.
class CabSounds : public CabVehicleTest {
protected:
    // The order counts here: the loopback engine and the two recordings must be in place before
    // the cab is entered and its empty sounds are filled from "level". ASSERT macros leave just
    // this function, so a failure in a helper called from here would not stop it by itself.
    void SetUp() override {
        CabVehicleTest::SetUp();
        AudioHooks = {};
        Camera = view_camera{};
        Camera.type = view_camera::free;
        AudioEngine = audio_engine(audio_engine::loopback_device{loopback_rate_hz});
        ASSERT_TRUE(AudioEngine.ensure_device());
        write_level_file(dir / "sounds" / "level.wav", 0.3f, 0.5, loopback_rate_hz);
        write_level_file(dir / "sounds" / "blip.wav", 0.2f, 0.1, loopback_rate_hz);
        FeedbackDevice = cab_feedback_device{};
        FeedbackDevice.set_backends(hardware.backends());
        FeedbackDevice.set_mode(4, 0);
        FeedbackDevice.connect();
        // Connecting may write to the board, so the record is emptied here and again after the cab
        // is entered. Tests can then compare the whole list of pin writes with what they caused
        // themselves.
        hardware.board.pin_writes.clear();

        namespace fs = std::filesystem;
        // The vehicle's data is copied into the test's own folder next to the generated
        // recordings. With overwrite_existing the copy replaces files already there, where the
        // default would throw.
        fs::copy(source_dir() / "data" / "dynamic" / "velmora" / "ve30", dir / "dynamic" / "velmora" / "ve30",
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        loco = demo_train(1500.0, 0).front();
        ASSERT_NE(loco, nullptr);
        ASSERT_TRUE(cab->EnterVehicle(loco, false));
        // These eight must come from the shipped definition. Without this check the loop below
        // would quietly replace a lost definition with the level recording, and the tests would go
        // on passing.
        for (sound_source *s : {&cab->buzzerSound, &cab->slipAlarmSound, &cab->tachoClockSound,
                                &cab->radioStopSound, &cab->pneumaticSwitchSound, &cab->airSound,
                                &cab->localBrakeSound, &cab->runningNoise}) {
            ASSERT_FALSE(s->has_no_sounds()) << "the demo's cab gives it";
        }
        for (sound_source *s : cab_sounds()) {
            if (s->has_no_sounds()) {
                s->read_definition_text("level", 0, 0);
            }
        }
        hardware.board.pin_writes.clear();
    }
    // The cab goes first, so its sounds are destroyed while the engine and the feedback device
    // they worked with are still the ones from SetUp. The globals follow, then the base fixture.
    void TearDown() override {
        cab.reset();
        FeedbackDevice = cab_feedback_device{};
        AudioEngine = audio_engine{};
        AudioHooks = {};
        Camera = view_camera{};
        FreeFlyModeFlag = false;
        CabVehicleTest::TearDown();
        // The cab models came from this test's folder.
        TModelCache::reset();
    }

    // The pointers lead into the cab object itself, so they hold as long as this cab lives. A
    // sound source added to the cab has to be listed here too, or it stays empty when the demo
    // gives it nothing.
    std::vector<sound_source *> cab_sounds() {
        TDriverCab &c = *cab;
        return {&c.pneumaticSwitchSound, &c.airSound,        &c.airSound2,     &c.airSound3,
                &c.airSound4,            &c.airSound5,       &c.localBrakeSound, &c.localBrakeSound2,
                &c.fadeSound,            &c.runningNoise,    &c.huntingNoise,  &c.tachoClockSound,
                &c.buzzerSound,          &c.slipAlarmSound,  &c.radioStopSound, &c.radioSpeaker};
    }

    // The cab's update, then the engine's step and 20 ms of output.
    void update(double dt = 0.02) {
        cab->UpdateSounds(dt);
        AudioEngine.tick(dt);
        // The output length is fixed at 20 ms whatever dt is. An update(0.5) therefore moves fades
        // by half a second while the recordings advance by 20 ms, which lets the fade test take
        // long steps without running off the end of a sound.
        std::vector<float> samples(static_cast<std::size_t>(std::lround(0.02 * loopback_rate_hz)));
        EXPECT_TRUE(AudioEngine.render_loopback(samples.data(), static_cast<int>(samples.size())));
    }

    // A voice names its source by address, so a copy of a sound source has a count of its own, and
    // a source assigned over another at the same address is counted as the old one was.
    static int voices(const sound_source &s) {
        int count = 0;
        for (const audio_voice &voice : AudioEngine.voices()) {
            count += voice.controller == &s ? 1 : 0;
        }
        return count;
    }

    // The loopback device renders the voices still playing; stopped ones are gone after two steps.
    static void settle() {
        // Neither the cab's update nor the renderer runs here, so settling changes no cab state
        // and uses up no recording time.
        for (int i = 0; i < 2; ++i) {
            AudioEngine.tick(0.02);
        }
    }

    TVehiclePhysics &physics() { return *loco->Physics; }

    // The global feedback device works through backends taken from this member. TearDown replaces
    // that device before the fixture's members are destroyed, so it does not outlive them.
    fake_feedback_hardware hardware;
    TDynamicObject *loco = nullptr;
};

// Each value set here would start something with time running: brake pressure, an alarm bit, speed
// and a clockwork level above its threshold. With dt at 0 even the stored brake pressure keeps its
// starting -1, which stands for no reading yet.
TEST_F(CabSounds, NothingChangesWhilePaused) {
    physics().LocalBrakePressure = 3.0;
    physics().SecurityState = 1 | 8;
    physics().SpeedKmh = 80.0;
    cab->tachoClockLevel = 5.0f;
    for (int i = 0; i < 5; ++i) {
        update(0.0);
    }
    EXPECT_EQ(cab->localBrakeLast, -1.0f);
    EXPECT_TRUE(AudioEngine.voices().empty());
    EXPECT_TRUE(hardware.board.pin_writes.empty());
    EXPECT_EQ(cab->airLevel1, 0.0f);
}

// A pressure change needs an earlier reading, so entering a cab with the brake already applied
// must make no noise. The later steps then change the pressure by 1 bar each way and expect one
// sound for applying and the other for releasing.
TEST_F(CabSounds, TheFirstUpdateOnlyStoresTheLocalBrakePressure) {
    physics().LocalBrakePressure = 3.0; // bar
    update();
    EXPECT_FLOAT_EQ(cab->localBrakeLast, 0.3f) << "kept in MPa";
    EXPECT_EQ(cab->localBrakeRate, 0.0f);
    EXPECT_FALSE(cab->localBrakeSound.any_playing());
    EXPECT_FALSE(cab->localBrakeSound2.any_playing());

    // Applying: 0.1 MPa in 20 ms is 50 per second, a tenth of it after one update.
    cab->localBrakeSound2.amplitude_factor = 2.0f;
    cab->localBrakeSound2.amplitude_offset = 0.1f;
    physics().LocalBrakePressure = 4.0;
    update();
    EXPECT_NEAR(cab->localBrakeRate, 5.0f, 1e-4);
    // Volume is a twentieth of the rate, then the source's own factor and offset: 0.05 * 5 = 0.25,
    // times 2 is 0.5, plus 0.1 gives 0.6.
    EXPECT_NEAR(cab->localBrakeSound2.volume(), 0.05f * 5.0f * 2.0f + 0.1f, 1e-5);
    EXPECT_TRUE(cab->localBrakeSound2.any_playing());
    EXPECT_FALSE(cab->localBrakeSound.any_playing());

    // Releasing down to the cylinder's pressure.
    cab->localBrakeRate = 0.0f;
    cab->localBrakeSound.amplitude_factor = 1.0f;
    cab->localBrakeSound.amplitude_offset = 0.0f;
    physics().BrakeCylinderPressure = 2.0;
    physics().LocalBrakePressure = 3.0;
    update();
    EXPECT_NEAR(cab->localBrakeRate, -5.0f, 1e-4);
    // The rate was put back to 0 before this step, so the earlier +5 does not mix into the -5. The
    // volume takes the size of the rate without its sign: 0.05 * 5 = 0.25 with factor 1 and offset
    // 0.
    EXPECT_NEAR(cab->localBrakeSound.volume(), 0.25f, 1e-5);
    EXPECT_TRUE(cab->localBrakeSound.any_playing());
}

// Each step of 0.5 s takes 0.05 off: 0.32 falls to 0.27, 0.22, 0.17, 0.12 and 0.07 while still
// playing, and the sixth step reaches 0.02 and stops the sound.
TEST_F(CabSounds, TheLocalBrakeSoundsFadeByATenthASecondAndStopBelowFiveHundredths) {
    physics().LocalBrakePressure = 3.0;
    // The stored pressure is preset to the same 3 bar, in MPa, so the update sees neither a first
    // reading nor a change and nothing but the fade acts on the volumes.
    cab->localBrakeLast = 0.3f;
    for (sound_source *s : {&cab->localBrakeSound, &cab->localBrakeSound2}) {
        s->set_volume(0.32f);
        s->start(3);
    }
    for (int i = 1; i <= 5; ++i) {
        update(0.5);
        for (sound_source *s : {&cab->localBrakeSound, &cab->localBrakeSound2}) {
            EXPECT_NEAR(s->volume(), 0.32f - 0.05f * i, 1e-5) << i;
            EXPECT_TRUE(s->any_playing()) << i;
        }
    }
    update(0.5);
    settle();
    for (sound_source *s : {&cab->localBrakeSound, &cab->localBrakeSound2}) {
        EXPECT_NEAR(s->volume(), 0.02f, 1e-5);
        EXPECT_FALSE(s->any_playing());
        EXPECT_EQ(voices(*s), 0);
    }
    // A further step would take 0.02 to -0.03, so this shows the volume held at 0.
    update(0.5);
    EXPECT_EQ(cab->localBrakeSound.volume(), 0.0f) << "not below 0";
}

TEST_F(CabSounds, TheHandlesFlowLevelsGiveTheAirSoundVolumes) {
    ASSERT_EQ(physics().BrakeHandle, 2) << "the demo locomotive has an FV4a handle";
    ASSERT_TRUE(physics().TrainHandle);
    // The factor of 2 must leave no trace: a level of 0.2 is expected as volume 0.2, so these
    // volumes are set directly from the levels and not scaled by the source's amplitude.
    for (sound_source *s : {&cab->airSound, &cab->airSound2, &cab->airSound3, &cab->airSound4, &cab->airSound5}) {
        s->amplitude_factor = 2.0f;
    }
    struct row {
        std::array<double, 5> levels;
        std::array<double, 5> volumes; // 0: stopped
    };
    const row rows[] = {
        // level 0 is smoothed by 0.05 and counts a quarter, level 1 by 0.25.
        {{8.0, 1.0, 0.2, 0.0, 0.04}, {0.1, 0.25, 0.2, 0.0, 0.0}},
        {{2.0, 0.1, 0.0, 1.0, 0.5}, {0.0, 0.0, 0.0, 1.0, 0.5}},
        {{-8.0, -1.0, -0.2, 0.0, 0.0}, {0.0, 0.0, 0.0, 0.0, 0.0}},
    };
    // The first two levels are smoothed from one update to the next, so both go back to 0 and each
    // row starts from rest. Otherwise a row's result would depend on the rows before it.
    for (const row &r : rows) {
        cab->airLevel1 = 0.0f;
        cab->airLevel2 = 0.0f;
        physics().TrainHandle->FlowLevels = r.levels;
        update();
        const sound_source *sounds[] = {&cab->airSound, &cab->airSound2, &cab->airSound3, &cab->airSound4,
                                        &cab->airSound5};
        for (std::size_t i = 0; i < 5; ++i) {
            if (r.volumes[i] > 0.0) {
                EXPECT_NEAR(sounds[i]->volume(), r.volumes[i], 1e-5) << r.levels[0] << " sound " << i + 1;
                EXPECT_TRUE(sounds[i]->any_playing()) << r.levels[0] << " sound " << i + 1;
            } else {
                // A stopped source can still have a voice for a moment, so a pending stop counts
                // as stopped too. Settling after the row clears such voices before the next one.
                EXPECT_TRUE(!sounds[i]->any_playing() || sounds[i]->stop_requested())
                    << r.levels[0] << " sound " << i + 1;
            }
        }
        settle();
    }
}

// With this handle the flow levels are not used. The larger of the two valve flows drives the
// first sound and the smaller one the second, and the other three air sounds are not touched.
TEST_F(CabSounds, OtherHandlesTakeTheValveFlows) {
    physics().BrakeHandle = 0;
    cab->airSound.amplitude_factor = 1.0f;
    cab->airSound2.amplitude_factor = 1.0f;
    // The third sound is started by hand at a volume none of the rows would produce, so any write
    // or stop from this branch would show at the end.
    cab->airSound3.set_volume(0.7f);
    cab->airSound3.start(3);
    struct row {
        double train_flow, local_flow;
        double volume1, volume2; // 0: stopped
    };
    const row rows[] = {
        // Levels are a fifth of the flow from rest; sound 1 takes twice the larger,
        // sound 2 the smaller when it is negative.
        {0.5, 0.0, 0.2, 0.0},
        {0.0, -0.25, 0.0, 0.05},
        {0.1, -0.04, 0.0, 0.0}, // 0.04 and 0.008 are too quiet
        {-0.1, -0.5, 0.0, 0.1},
        {0.2, 0.3, 0.12, 0.0},
    };
    for (const row &r : rows) {
        cab->airLevel1 = 0.0f;
        cab->airLevel2 = 0.0f;
        physics().HandleFlow = r.train_flow;
        physics().LocalHandleFlow = r.local_flow;
        update();
        // For flows 0.2 and 0.3 the levels are 0.06 and 0.04: the first sound gets 2 * 0.06 =
        // 0.12, and the second stays off because 0.04 is positive. For 0.0 and -0.25 the smaller
        // level is -0.05, which plays at 0.05.
        EXPECT_NEAR(cab->airLevel1, std::max(r.train_flow, r.local_flow) / 5.0, 1e-6);
        EXPECT_NEAR(cab->airLevel2, std::min(r.train_flow, r.local_flow) / 5.0, 1e-6);
        const double volumes[] = {r.volume1, r.volume2};
        const sound_source *sounds[] = {&cab->airSound, &cab->airSound2};
        for (std::size_t i = 0; i < 2; ++i) {
            if (volumes[i] > 0.0) {
                EXPECT_NEAR(sounds[i]->volume(), volumes[i], 1e-5) << r.train_flow << " " << r.local_flow;
                EXPECT_TRUE(sounds[i]->any_playing());
            } else {
                EXPECT_TRUE(!sounds[i]->any_playing() || sounds[i]->stop_requested())
                    << r.train_flow << " " << r.local_flow << " sound " << i + 1;
            }
        }
        settle();
    }
    EXPECT_TRUE(cab->airSound3.any_playing()) << "sounds 3 to 5 are left as they are";
    EXPECT_FLOAT_EQ(cab->airSound3.volume(), 0.7f);
}

// The expected volume and pitch are worked out separately in the loop and compared with what the
// cab sets, for a plain recording and for a sound table. UpdateRunningNoise is called directly, so
// the table source does not have to belong to the cab.
TEST_F(CabSounds, RunningNoiseFollowsSpeedBrakingAndTrack) {
    TVehiclePhysics &p = physics();
    TDriverCab &c = *cab;
    sound_source table(1, -1.0f);
    table.read_definition_text("{ sound20: level sound200: level }", 0, 0);
    ASSERT_TRUE(table.uses_sound_table());
    ASSERT_FALSE(c.runningNoise.uses_sound_table());

    struct row {
        bool table;
        double kmh;
        double wheel_revs;
        double block_force; // N
        int axles, rigs;
        int quality; // -1: no track under the vehicle
    };
    const row rows[] = {
        {false, 10.0, 0.0, 0.0, 4, 2, 20},   {false, 60.0, 0.0, 0.0, 4, 2, 20},
        {false, 60.0, 5.0, 0.0, 4, 2, 20},   {false, 60.0, 5.0, 3000.0, 4, 2, 20},
        {false, 60.0, 5.0, 1e9, 4, 2, 20},   {false, 60.0, 5.0, 3000.0, 0, 0, 20},
        {false, 60.0, 5.0, 3000.0, 4, 1, 20}, {false, 60.0, 0.0, 0.0, 4, 2, 0},
        {false, 60.0, 0.0, 0.0, 4, 2, 10},   {false, 60.0, 0.0, 0.0, 4, 2, 40},
        {false, 60.0, 0.0, 0.0, 4, 2, -1},   {false, 1.0, 0.0, 0.0, 4, 2, 20},
        {true, 10.0, 0.0, 0.0, 4, 2, 20},    {true, 60.0, 5.0, 3000.0, 4, 2, 5},
        {true, 60.0, 5.0, 3000.0, 0, 0, 20}, {false, 60.0, 5.0, NAN, 4, 2, 20},
    };
    // The rows change the vehicle's track pointer and the track's quality, so both are kept here
    // and put back after the loop. A row with quality -1 takes the pointer away but leaves the
    // track itself alone.
    TTrack *const track = loco->CurrentTrack;
    const int track_quality = track->TrackQuality;
    for (const row &r : rows) {
        sound_source &s = r.table ? table : c.runningNoise;
        s.amplitude_factor = 0.01f;
        s.amplitude_offset = 0.05f;
        s.frequency_factor = 0.005f;
        s.frequency_offset = 0.5f;
        p.SpeedKmh = r.kmh;
        p.WheelRevs = r.wheel_revs;
        p.BrakeBlockForce = r.block_force;
        p.Axles = r.axles;
        p.NBpA = r.rigs;
        track->TrackQuality = r.quality >= 0 ? r.quality : track_quality;
        loco->CurrentTrack = r.quality >= 0 ? track : nullptr;

        // The same rule, written out.
        double volume = 0.01 * r.kmh + 0.05;
        // Braking adds noise just while the wheels turn, up to an eighth more. At 60 km/h on
        // quality 20 the volume is 0.65 * 1.2 = 0.78, and a block force at or above the full force
        // raises it to 0.78 * 1.125 = 0.8775.
        if (r.wheel_revs > 0.01) {
            // The two lower limits of 1 keep the division defined for a vehicle with no axles, and
            // for a full force of nearly nothing. A force that is not a number counts as no
            // braking, since it would otherwise spread into the volume.
            const double units = std::max(1, r.axles * (r.rigs < 2 ? 1 : r.rigs));
            const double full = std::max(1.0, p.BrakeForceAtRatio(1.0, r.kmh) / units);
            const double ratio = std::isnan(r.block_force) ? 0.0 : std::clamp(r.block_force / full, 0.0, 1.0);
            volume *= 1.0 + 0.125 * ratio;
        }
        // Quality 0 gives a factor of 0.8, 10 gives 1.0, and 20 or more gives 1.2, so quality 40
        // sounds like 20. Without a track the vehicle is treated as standing on quality 20.
        volume *= 0.8 + 0.4 * std::clamp((r.quality >= 0 ? r.quality : 20) / 20.0, 0.0, 1.0);
        // A plain recording also fades in up to 40 km/h. At 10 km/h that makes 0.15 * 1.2 * 0.25 =
        // 0.045, which is under 0.05 and silent, while the table at the same speed plays at 0.18.
        if (!r.table) {
            volume *= std::clamp(r.kmh / 40.0, 0.0, 1.0);
        }
        const double pitch = 0.005 * r.kmh * (r.table ? p.Vmax * 0.01 : 1.0) + 0.5;

        c.UpdateRunningNoise(s);
        const std::string which = (r.table ? "table " : "") + std::to_string(r.kmh) + " km/h, brake " +
                                  std::to_string(r.block_force) + ", rigs " + std::to_string(r.axles) + "x" +
                                  std::to_string(r.rigs) + ", quality " + std::to_string(r.quality);
        ASSERT_TRUE(std::isfinite(s.volume())) << which;
        if (volume > 0.05) {
            EXPECT_NEAR(s.volume(), volume, 1e-5) << which;
            EXPECT_NEAR(s.properties().pitch, pitch, 1e-5) << which;
            EXPECT_TRUE(s.any_playing()) << which;
        } else {
            EXPECT_TRUE(!s.any_playing() || s.stop_requested()) << which;
        }
        AudioEngine.tick(0.02);
    }
    loco->CurrentTrack = track;
    track->TrackQuality = track_quality;
}

// Three conditions silence the running noise in turn: looking out of the cab, the free-fly camera
// and a nearly standing vehicle. Each is lifted before the next where it matters, so a stop can be
// traced to one cause.
TEST_F(CabSounds, RunningAndHuntingNoiseStopOutsideTheCab) {
    TVehiclePhysics &p = physics();
    p.SpeedKmh = 80.0;
    for (sound_source *s : {&cab->runningNoise, &cab->huntingNoise}) {
        s->amplitude_factor = 0.01f;
        s->amplitude_offset = 0.0f;
    }
    // The last two numbers bound the speed range: 80 km/h lies half way from 40 to 120, so the
    // hunting noise gets half the running noise's volume.
    cab->huntingSpring = {1.0f, 1.0f, 40.0f, 120.0f};
    update();
    EXPECT_TRUE(cab->runningNoise.any_playing());
    EXPECT_FALSE(cab->huntingNoise.any_playing()) << "not audible yet";

    cab->huntingAudible = true;
    update();
    EXPECT_TRUE(cab->huntingNoise.any_playing());
    EXPECT_NEAR(cab->huntingNoise.volume(), cab->runningNoise.volume() * 0.5f, 1e-5) << "half way to full speed";

    // A static local can be used by the lambda without a capture, and it outlives the hook. It
    // keeps its value between runs in one process, so the test sets it back to false before it
    // ends.
    static bool looking_out = false;
    AudioHooks.looking_out = [] { return looking_out; };
    looking_out = true;
    update();
    settle();
    EXPECT_FALSE(cab->runningNoise.any_playing());
    EXPECT_FALSE(cab->huntingNoise.any_playing());
    looking_out = false;
    update();
    EXPECT_TRUE(cab->runningNoise.any_playing());
    FreeFlyModeFlag = true;
    update();
    settle();
    EXPECT_FALSE(cab->runningNoise.any_playing());
    FreeFlyModeFlag = false;
    // With no offset the volume starts from 0.01 * 0.4 = 0.004, far below the 0.05 needed to play.
    p.SpeedKmh = 0.4;
    update();
    settle();
    EXPECT_FALSE(cab->runningNoise.any_playing());
}

// The type word is compared as a whole and not tested for a bit: 0x101 and 0x300 both contain
// 0x100 and still stay silent.
TEST_F(CabSounds, TheSlipAlarmSoundsOnlyForTypeBitsExactly0x100) {
    physics().WheelSlip = true;
    physics().SpeedKmh = 10.0;
    struct row {
        int type_bits;
        bool sounds;
    };
    const row rows[] = {{0x100, true}, {0x101, false}, {0x300, false}, {0, false}, {0x200, false}, {1, false}};
    for (const row &r : rows) {
        physics().VehicleTypeBits = r.type_bits;
        update();
        EXPECT_EQ(cab->slipAlarmSound.any_playing(), r.sounds) << r.type_bits;
        // The sound is stopped by force so each row begins in silence. The silent rows then prove
        // that the alarm did not start, rather than that an earlier one ended.
        cab->slipAlarmSound.stop_playing(true);
        settle();
    }
    physics().VehicleTypeBits = 0x100;
    update();
    ASSERT_TRUE(cab->slipAlarmSound.any_playing());
    physics().SpeedKmh = 0.5;
    update();
    settle();
    EXPECT_FALSE(cab->slipAlarmSound.any_playing()) << "standing wheels do not slip";
}

// The board has to receive one write when the alarm begins and one when it ends, however many
// updates pass in between. Comparing the complete list of writes catches repeated and missing ones
// alike.
TEST_F(CabSounds, TheBuzzerSetsAndClearsItsFeedbackBitOnItsTransitionsOnly) {
    const std::pair<int, bool> on{15, true};
    const std::pair<int, bool> off{15, false};
    physics().SecurityState = 1;
    update();
    EXPECT_TRUE(hardware.board.pin_writes.empty());

    // Either alarm bit is enough, and both together still make a single write. Clearing them to 1
    // | 2 shows that other bits in the word do not keep the buzzer going.
    for (const int alarm : {8, 16, 8 | 16}) {
        physics().SecurityState = 1 | alarm;
        for (int i = 0; i < 3; ++i) {
            update();
        }
        EXPECT_TRUE(cab->buzzerSound.any_playing()) << alarm;
        EXPECT_EQ(hardware.board.pin_writes, (std::vector<std::pair<int, bool>>{on})) << alarm;
        physics().SecurityState = 1 | 2;
        for (int i = 0; i < 3; ++i) {
            update();
        }
        settle();
        EXPECT_FALSE(cab->buzzerSound.any_playing()) << alarm;
        EXPECT_EQ(hardware.board.pin_writes, (std::vector<std::pair<int, bool>>{on, off})) << alarm;
        hardware.board.pin_writes.clear();
    }

    // A negative word is no alarm, whatever its bits.
    physics().SecurityState = -8;
    // In two's complement -8 has both the 8 and the 16 bit set, so a test of the bits without a
    // look at the sign would sound the buzzer here.
    update();
    EXPECT_TRUE(hardware.board.pin_writes.empty());

    // A buzzer with nothing to play still takes its bit down with the alarm.
    cab->buzzerSound = sound_source(1, 7.5f);
    physics().SecurityState = 8;
    update();
    update();
    physics().SecurityState = 0;
    update();
    update();
    // With nothing to play, the source never reports itself as playing, so the bit has to follow
    // the alarm and not the sound. Two updates in each state show that the writes are not repeated
    // either.
    EXPECT_EQ(hardware.board.pin_writes, (std::vector<std::pair<int, bool>>{on, off}));
    EXPECT_EQ(FeedbackDevice.output_mask() & 0x4000u, 0u);
}

// The clock starts at level 3 and keeps going down to 1, so a level between them depends on what
// came before: 2.0 is silent on the way up and plays on the way down, and 2.5 is silent again
// after the drop to 0.99. The rows must stay in this order.
TEST_F(CabSounds, TheClockworkKeepsItsHysteresis) {
    cab->tachoSpeed = 80.0f;
    struct row {
        float level;
        bool playing;
    };
    const row rows[] = {{0.0f, false}, {2.0f, false}, {2.99f, false}, {3.0f, true}, {2.0f, true},
                        {1.0f, true},  {0.99f, false}, {2.5f, false}, {4.0f, true}};
    for (const row &r : rows) {
        cab->tachoClockLevel = r.level;
        update();
        settle();
        EXPECT_EQ(cab->tachoClockSound.any_playing(), r.playing) << r.level;
    }
    EXPECT_EQ(cab->tachoClockSound.properties().pitch, 1.0f) << "a plain recording keeps its pitch";
    // The new source takes the old one's address, and voices are matched by address, so the old
    // voice has to be gone before the assignment.
    cab->tachoClockSound.stop_playing(true);
    settle();
    cab->tachoClockSound = sound_source(1, 7.5f);
    cab->tachoClockSound.read_definition_text("{ sound0: level sound100: level }", 0, 0);
    ASSERT_TRUE(cab->tachoClockSound.uses_sound_table());
    // The level is still 4.0 from the last row, so this one update starts the table. Its pitch
    // comes from the speed: 80 gives 0.8.
    update();
    EXPECT_NEAR(cab->tachoClockSound.properties().pitch, 0.8f, 1e-6) << "a table follows the speed";
}

// The radio counts as powered when it is switched on and either the battery or the converter
// supplies it. The alarm bit stays set throughout, so each change in the sound comes from the
// power alone.
TEST_F(CabSounds, TheRadioStopAlarmNeedsThePoweredRadio) {
    TVehiclePhysics &p = physics();
    p.SecurityState = 1 | 128;
    p.RadioOn = false;
    p.BatteryOn = true;
    update();
    EXPECT_FALSE(cab->radioStopSound.any_playing());
    p.RadioOn = true;
    update();
    EXPECT_TRUE(cab->radioStopSound.any_playing());
    p.BatteryOn = false;
    p.ConverterRunning = false;
    update();
    settle();
    EXPECT_FALSE(cab->radioStopSound.any_playing());
    p.ConverterRunning = true;
    update();
    EXPECT_TRUE(cab->radioStopSound.any_playing());
}

// The radio is on, powered and tuned to channel 3, so a message queued on channel 3 is heard and
// one on another channel is muted.
class CabRadio : public CabSounds {
protected:
    void SetUp() override {
        CabSounds::SetUp();
        physics().RadioOn = true;
        physics().BatteryOn = true;
        cab->radioChannel = 3;
    }
    // A short message from a sound node at the position, heard within range metres.
    static sound_source message(const glm::dvec3 &at, float range) {
        // No owner is attached here, so the offset carries the world position itself.
        sound_source s(3, range);
        s.read_definition_text("blip", 0, 0);
        s.set_offset(static_cast<float>(at.x), static_cast<float>(at.y), static_cast<float>(at.z));
        return s;
    }
};

// The distance is taken in three dimensions: 300 m up and 400 m along make 500 m, just beyond a
// range of 499. A range of 0 or below sets no limit, so those messages are kept even from 90 km
// away.
TEST_F(CabRadio, AMessageBeyondAPositiveRangeIsDroppedAndOneWithoutRangeKept) {
    const glm::dvec3 at = loco->Position;
    struct row {
        glm::dvec3 from;
        float range;
        bool kept;
    };
    const row rows[] = {
        {at + glm::dvec3(0, 0, 400), 500.0f, true}, {at + glm::dvec3(0, 0, 600), 500.0f, false},
        {at + glm::dvec3(0, 300, 400), 499.0f, false}, {at + glm::dvec3(0, 0, 90000), 0.0f, true},
        {at + glm::dvec3(0, 0, 90000), -1.0f, true},
    };
    for (const row &r : rows) {
        cab->radioMessages.clear();
        const sound_source s = message(r.from, r.range);
        cab->QueueRadioMessage(s, 3);
        ASSERT_EQ(cab->radioMessages.size(), r.kept ? 1u : 0u) << r.range << " at " << r.from.z - at.z;
        if (r.kept) {
            const cab_radio_message &m = cab->radioMessages.front();
            EXPECT_EQ(m.channel, 3);
            EXPECT_EQ(m.sound->audible_range(), TDriverCab::radio_range_m) << "played from the cab's speaker";
            EXPECT_TRUE(m.sound->any_playing());
            EXPECT_EQ(m.sound->volume(), 1.0f);
        }
    }
}

// The message lasts 0.1 s and the four updates here use 80 ms of it. Further updates need a longer
// recording, or the message finishes and its voice is gone before the last checks.
TEST_F(CabRadio, AMessageOnAnotherChannelPlaysMutedUntilTheChannelTurnsToIt) {
    const sound_source s = message(loco->Position, 0.0f);
    cab->QueueRadioMessage(s, 2);
    ASSERT_EQ(cab->radioMessages.size(), 1u);
    // Holding a share keeps the sound readable even if the cab were to drop the message from its
    // queue.
    const std::shared_ptr<sound_source> m = cab->radioMessages.front().sound;
    EXPECT_EQ(m->volume(), 0.0f);
    update();
    EXPECT_EQ(m->volume(), 0.0f);
    EXPECT_EQ(voices(*m), 1) << "muted, it keeps its voice";
    cab->radioChannel = 2;
    update();
    EXPECT_EQ(m->volume(), 1.0f);
    EXPECT_EQ(cab->radioMessages.size(), 1u);

    // Switched off, every message is silent.
    physics().RadioOn = false;
    update();
    EXPECT_EQ(m->volume(), 0.0f);
    physics().RadioOn = true;
    update();
    EXPECT_EQ(m->volume(), 1.0f);
}

TEST_F(CabRadio, FinishedMessagesArePurgedInOrder) {
    const sound_source blip = message(loco->Position, 0.0f);
    cab->QueueRadioMessage(blip, 3);
    for (int i = 0; i < 3; ++i) {
        update();
    }
    sound_source longer(3, 0.0f);
    longer.read_definition_text("level", 0, 0);
    cab->QueueRadioMessage(longer, 1);
    cab->QueueRadioMessage(longer, 3);
    ASSERT_EQ(cab->radioMessages.size(), 3u);
    // A weak pointer watches the sound without owning it, so its expiry shows that the purge
    // released the last share.
    const std::weak_ptr<sound_source> gone = cab->radioMessages.front().sound;
    // The blip ends after 0.1 s, the other two 0.5 s after they began at 60 ms.
    for (int i = 0; i < 5; ++i) {
        update();
    }
    ASSERT_EQ(cab->radioMessages.size(), 2u);
    EXPECT_TRUE(gone.expired()) << "the last owner released it";
    EXPECT_EQ(cab->radioMessages[0].channel, 1);
    EXPECT_EQ(cab->radioMessages[1].channel, 3);
    // At this point 100 ms of the longer recordings have played, and 30 updates add 600 ms, well
    // past their 0.5 s. The one on channel 1 is muted the whole time and still finishes and is
    // removed.
    for (int i = 0; i < 30; ++i) {
        update();
    }
    EXPECT_TRUE(cab->radioMessages.empty());
}

// A cab that was never entered has no vehicle to measure the distance from, so queueing must
// return without adding anything.
TEST_F(CabRadio, WithoutAVehicleAMessageIsDropped) {
    TDriverCab unbound;
    const sound_source s = message(glm::dvec3(0.0), 0.0f);
    unbound.QueueRadioMessage(s, 1);
    EXPECT_TRUE(unbound.radioMessages.empty());
}

// The EP click rule on records set by hand: a multiple unit's valve family 5.
class CabBrakeHandle : public CabSounds {
protected:
    void SetUp() override {
        CabSounds::SetUp();
        TVehiclePhysics &p = physics();
        p.VehicleTypeBits = train_type::ezt;
        p.BrakeValveFamily = 5;
        p.BatteryOn = true;
        p.EPBrakeControl = true;
        p.ReverserPosition = 1;
        p.SetTrainBrakePosition(1.0);
        // The starting state has to meet the condition. Each false result in the tests is then due
        // to the single value changed there.
        ASSERT_TRUE(cab->EPBrakeSoundCondition());
    }
};

TEST_F(CabBrakeHandle, TheEPSoundConditionNeedsEachOfItsParts) {
    TVehiclePhysics &p = physics();
    // Saves the five values, makes one change, takes the result and puts the values back, so the
    // checks below do not build on each other. A value changed by a new check must be added to
    // this list.
    const auto with = [&](auto change) {
        const int type = p.VehicleTypeBits;
        const int family = p.BrakeValveFamily;
        const bool battery = p.BatteryOn;
        const bool fuse = p.EPBrakeControl;
        const int reverser = p.ReverserPosition;
        change();
        const bool result = cab->EPBrakeSoundCondition();
        p.VehicleTypeBits = type;
        p.BrakeValveFamily = family;
        p.BatteryOn = battery;
        p.EPBrakeControl = fuse;
        p.ReverserPosition = reverser;
        return result;
    };
    // The extra type bit alone breaks the condition, so having the multiple unit's bit among
    // others is not enough.
    EXPECT_FALSE(with([&] { p.VehicleTypeBits = train_type::ezt | train_type::et41; }));
    EXPECT_FALSE(with([&] { p.VehicleTypeBits = 0; }));
    EXPECT_FALSE(with([&] { p.BrakeValveFamily = 1; }));
    EXPECT_FALSE(with([&] { p.BatteryOn = false; }));
    EXPECT_FALSE(with([&] { p.EPBrakeControl = false; }));
    EXPECT_FALSE(with([&] { p.ReverserPosition = 0; }));
    EXPECT_TRUE(with([&] { p.ReverserPosition = -1; }));
}

// A move of 0.0099 is silent and one of 0.02 clicks, but distance is not the whole rule: 5 to 6, 0
// to 0.5 and 0.5 to 0.7 are silent as well, while 0.5 to 1.5 clicks. The condition from SetUp
// holds for all the rows.
TEST_F(CabBrakeHandle, AHandleMovedWithinOneHundredthDoesNotClick) {
    TVehiclePhysics &p = physics();
    struct row {
        double from, to;
        bool clicks;
    };
    const row rows[] = {
        {1.0, 1.004, false}, {1.0, 1.0099, false}, {1.0, 1.02, true}, {1.0, 2.0, true},
        {2.0, 1.0, true},    {4.5, 4.0, true},     {5.0, 6.0, false}, {0.0, 0.5, false},
        {0.5, 0.7, false},   {0.5, 1.5, true},     {-1.0, 0.0, true},  {3.0, 3.0, false},
    };
    for (const row &r : rows) {
        p.SetTrainBrakePosition(r.from);
        ASSERT_DOUBLE_EQ(p.TrainBrakeHandle, r.from) << "within the handle's range";
        // An old voice would be counted with the new one, so the sound is stopped and settled
        // before the handle moves.
        cab->pneumaticSwitchSound.stop_playing(true);
        settle();
        cab->MoveBrakeHandle(r.to);
        EXPECT_DOUBLE_EQ(p.TrainBrakeHandle, r.to);
        // The voices are counted with no engine step after the move, since a click takes its voice
        // at once. The position must arrive whether or not there is a click.
        EXPECT_EQ(voices(cab->pneumaticSwitchSound), r.clicks ? 1 : 0) << r.from << " -> " << r.to;
    }

    // A move of two whole positions from 1.0 would be a likely click, yet the neutral reverser
    // breaks the EP condition and keeps it silent.
    p.ReverserPosition = 0;
    p.SetTrainBrakePosition(1.0);
    cab->MoveBrakeHandle(3.0);
    EXPECT_EQ(voices(cab->pneumaticSwitchSound), 0) << "no click without the EP condition";
}

} // namespace
} // namespace vk38::test
