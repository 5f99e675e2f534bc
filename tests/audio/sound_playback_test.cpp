/*
 * Plays sound sources through a loopback device and checks the rendered samples together with
 * voice lists and play counts. A test typically defines a source, calls start or stop on it, then
 * steps the engine with a frame, because many requests take effect only in that step. Since the
 * recordings hold constant levels, the mean of a frame is the sum of the playing levels times
 * their gains, which identifies the voices being heard. Camera position, hooks and global flags
 * supply the listening context and must be set before the frame that is to use them.
 */
#include "app/view_camera.h"
#include "audio/audio_hooks.h"
#include "audio/sound_source.h"
#include "foundation/config.h"
#include "tests/audio/audio_test_support.h"

#include <AL/al.h>

#include <algorithm>
#include <string>
#include <vector>

namespace vk38::test {
namespace {

// Each recording is a constant level, so the rendered output tells which play and how loud.
class SoundPlaybackTest : public AudioTest {
protected:
    // Lengths matter as much as levels: begin and end last 0.1 s and main 0.2 s, so a few frames
    // pass from one to the next, while the 0.5 s recordings outlast short checks.
    void SetUp() override {
        AudioTest::SetUp();
        write_level_file(dir / "sounds/begin.wav", 0.2f, 0.1);
        write_level_file(dir / "sounds/main.wav", 0.4f, 0.2);
        write_level_file(dir / "sounds/end.wav", 0.6f, 0.1);
        write_level_file(dir / "sounds/short.wav", 0.4f, 0.01);
        write_level_file(dir / "sounds/level1.wav", 0.1f, 0.5);
        write_level_file(dir / "sounds/level2.wav", 0.2f, 0.5);
        write_level_file(dir / "sounds/level4.wav", 0.4f, 0.5);
        write_level_file(dir / "sounds/step.wav", 0.3f, 0.5);
    }

    // A play count goes up when a sound is taken on and returns to 0 once it has ended or was
    // dropped, so it tells a finished sound from a silent one.
    static int count(const sound_source &source, sound_id id) { return source.sound_slot_of(id).play_count; }
};

// Far below 0.1, the smallest gap between two different recording levels, so a wrong recording
// cannot pass as the right one.
constexpr double level_tolerance = 1e-4;

TEST_F(SoundPlaybackTest, LoopWithBeginAndEndSounds) {
    sound_source source(0, 100.0f);
    source.read_definition_text("{ soundbegin: begin soundmain: main soundend: end }", 0, 0);
    // The owner asks for the loop every frame while it should sound.
    for (int i = 0; i < 4; ++i) {
        // Repeated starts must neither restart the begin sound nor add a voice; the count stays at
        // 1.
        source.start(3);
        EXPECT_NEAR(mean_of(frame()), 0.2, level_tolerance) << i;
        ASSERT_EQ(voices_of(source).size(), 1u);
        EXPECT_FALSE(voices_of(source)[0]->looping) << "the begin sound never loops";
        EXPECT_EQ(count(source, sound_ids::begin), 1);
        EXPECT_EQ(count(source, sound_ids::main), 0);
    }
    // The begin sound ends within frame 5 (pitch variation aside); after it the main sound loops
    // well past its own 0.2 s.
    for (int i = 0; i < 6; ++i) {
        source.start(3);
        frame();
    }
    // Thirty frames outlast the main recording, so a steady 0.4 shows that it repeats without a
    // gap.
    for (int i = 0; i < 30; ++i) {
        source.start(3);
        EXPECT_NEAR(mean_of(frame()), 0.4, level_tolerance) << i;
    }
    ASSERT_EQ(voices_of(source).size(), 1u);
    EXPECT_TRUE(voices_of(source)[0]->looping);
    EXPECT_EQ(count(source, sound_ids::begin), 0);
    EXPECT_EQ(count(source, sound_ids::main), 1);

    // A stop ends the loop at the next frame and starts the end sound at once.
    source.stop_playing();
    // The stop is only noted here. The next frame carries it out and clears the request.
    EXPECT_TRUE(source.stop_requested());
    EXPECT_NEAR(mean_of(frame()), 0.6, level_tolerance);
    EXPECT_FALSE(source.any_playing());
    EXPECT_FALSE(source.stop_requested());
    EXPECT_EQ(count(source, sound_ids::end), 1);
    for (int i = 0; i < 8; ++i) {
        frame();
    }
    // The peak is checked rather than the mean, because samples of opposite sign could cancel out
    // in a mean.
    EXPECT_EQ(peak_of(frame()), 0.0);
    EXPECT_TRUE(AudioEngine.voices().empty());
    EXPECT_EQ(count(source, sound_ids::end), 0);

    // The next start plays the begin sound again.
    source.start(3);
    EXPECT_NEAR(mean_of(frame()), 0.2, level_tolerance);
}

TEST_F(SoundPlaybackTest, OneShotsOverlapUnlessExclusiveOrLooping) {
    sound_source horn(0, 100.0f);
    horn.read_definition_text("level4", 0, 0);
    // Two plain starts before one frame give two voices of the same recording, 0.4 + 0.4 = 0.8.
    horn.start(0);
    horn.start(0);
    EXPECT_NEAR(mean_of(frame()), 0.8, level_tolerance);
    EXPECT_EQ(voices_of(horn).size(), 2u);
    EXPECT_EQ(count(horn, sound_ids::main), 2);
    // Flag 1 asks for looping and flag 2 for a single voice. While the two one-shots still play,
    // neither 2 alone nor both together may add a third.
    for (const std::uint32_t flags : {2u, 3u}) {
        horn.start(flags);
        frame();
        EXPECT_EQ(voices_of(horn).size(), 2u) << flags;
    }

    // With a begin sound a playing source takes no second voice either.
    sound_source intro(0, 100.0f);
    intro.read_definition_text("{ soundbegin: begin soundmain: main }", 0, 0);
    intro.start(0);
    frame();
    intro.start(0);
    frame();
    EXPECT_EQ(voices_of(intro).size(), 1u);
}

TEST_F(SoundPlaybackTest, OneShotEndsAndLeavesNoEndSound) {
    sound_source bell(0, 100.0f);
    bell.read_definition_text("{ soundmain: main soundend: end }", 0, 0);
    bell.start(0);
    for (int i = 0; i < 20; ++i) {
        frame();
    }
    EXPECT_TRUE(AudioEngine.voices().empty());
    EXPECT_FALSE(bell.any_playing());
    // The bell has already run out by itself, so the stop finds nothing playing and must not set
    // off the end sound.
    bell.stop_playing();
    EXPECT_EQ(peak_of(frame()), 0.0);
    EXPECT_TRUE(AudioEngine.voices().empty());
    EXPECT_EQ(count(bell, sound_ids::end), 0);
}

TEST_F(SoundPlaybackTest, MainSoundThatEndsWithinTheFrameOfItsBeginCountsOut) {
    sound_source click(0, 100.0f);
    click.read_definition_text("{ soundbegin: begin soundmain: short }", 0, 0);
    click.start(0);
    // Half of the 0.1 s begin sound is played here, which leaves the main sound queued behind it.
    frame(0.05);
    EXPECT_EQ(count(click, sound_ids::begin), 1);
    // Both the rest of the begin sound and the whole main sound end before the next step.
    render(24000);
    frame(0.05);
    EXPECT_EQ(count(click, sound_ids::begin), 0);
    EXPECT_EQ(count(click, sound_ids::main), 0);
    EXPECT_FALSE(click.any_playing());
    EXPECT_TRUE(AudioEngine.voices().empty());
    // A stop with nothing playing must not linger and spoil the following start, which plays the
    // begin sound from fresh.
    click.stop_playing();
    click.start(3);
    EXPECT_NEAR(mean_of(frame()), 0.2, level_tolerance);
}

TEST_F(SoundPlaybackTest, StartIsRefusedBeyondFiveRangesAndResumedLaterWithoutBegin) {
    sound_source loop(3, 1000.0f);
    loop.read_definition_text("{ soundbegin: begin soundmain: main }", 0, 0);
    // Five ranges would be 5000 m, but the cut-off is capped at 2750 m, so at 3000 m the start is
    // refused.
    Camera.position = {3000.0, 0.0, 0.0};
    // The 0x80 bit marks a start made by an event; the low bits are those of an ordinary single
    // loop. The flags are kept after the refusal so that the loop can resume.
    loop.start(0x83);
    EXPECT_EQ(peak_of(frame()), 0.0);
    EXPECT_TRUE(AudioEngine.voices().empty());
    EXPECT_FALSE(loop.begin_allowed());
    EXPECT_EQ(loop.play_flags(), 0x83u);
    EXPECT_EQ(loop.pitch_variation(), 0.0f) << "nothing was drawn yet";

    Camera.position = {100.0, 0.0, 0.0};
    loop.resume_event_loop();
    frame();
    // The refusal also used up the begin sound: the resumed loop goes straight into its main
    // sound.
    EXPECT_EQ(count(loop, sound_ids::begin), 0);
    EXPECT_EQ(count(loop, sound_ids::main), 1);
    // The variation is drawn at the first accepted start and stays within 2.5 percent either side
    // of 1.
    EXPECT_GE(loop.pitch_variation(), 0.975f);
    EXPECT_LE(loop.pitch_variation(), 1.025f);
    // Only a loop started by an event resumes.
    sound_source owned(3, 1000.0f);
    owned.read_definition_text("main", 0, 0);
    Camera.position = {3000.0, 0.0, 0.0};
    // Refused in the same way but without the 0x80 bit, so resuming leaves it silent; its owner is
    // expected to call start again.
    owned.start(3);
    Camera.position = {0.0, 0.0, 0.0};
    owned.resume_event_loop();
    frame();
    EXPECT_FALSE(owned.any_playing());
}

TEST_F(SoundPlaybackTest, StartDistanceIsFiveRangesUpTo2750Metres) {
    struct place {
        float range_m;
        double distance_m;
        bool starts;
    };
    // Pairs sit just inside and just outside the limit: 500 m for a range of 100 m, and the 2750 m
    // cap for 1000 m, where five ranges would allow 5000 m.
    const place places[] = {{100.0f, 499.0f, true}, {100.0f, 501.0f, false}, {1000.0f, 2740.0f, true},
                            {1000.0f, 2760.0f, false}, {0.0f, 5000.0f, true}};
    for (const place &p : places) {
        SCOPED_TRACE(p.distance_m);
        Camera.position = {0.0, p.distance_m, 0.0};
        sound_source source(3, p.range_m);
        source.read_definition_text("level4", 0, 0);
        source.start(3);
        frame();
        EXPECT_EQ(source.any_playing(), p.starts);
    }
    // With no range there is no cut-off and no distance fade either.
    sound_source everywhere(3, 0.0f);
    everywhere.read_definition_text("level4", 0, 0);
    everywhere.start(3);
    frame();
    EXPECT_NEAR(mean_of(frame()), 0.4, level_tolerance);
}

TEST_F(SoundPlaybackTest, CrossfadeWalkThroughASoundTable) {
    sound_source engine(0, 100.0f);
    // Half of each 40-wide gap is crossfade, so entry 1 fades in from 20 and entry 2 from 60,
    // while the older entry plays on up to the key of the next.
    engine.read_definition_text("{ sound0: step sound40: step sound80: step pitch80: 1.5 crossfade: 50 }", 0, 0);
    for (int step = 10; step <= 70; ++step) {
        const float selector = static_cast<float>(step) / 100.0f;
        const float x = selector * 100.0f;
        SCOPED_TRACE(x);
        engine.set_pitch_factor(selector);
        EXPECT_FLOAT_EQ(engine.table_position(), x);
        engine.start(3);
        frame();
        // Between 20 and 40, and again between 60 and 80, two entries sound together; elsewhere in
        // the walk only one does.
        const int expected0 = (x < 40.0f) ? 1 : 0;
        const int expected40 = (x >= 20.0f) ? 1 : 0;
        const int expected80 = (x >= 60.0f) ? 1 : 0;
        EXPECT_EQ(count(engine, sound_ids::table_entry(0)), expected0);
        EXPECT_EQ(count(engine, sound_ids::table_entry(1)), expected40);
        EXPECT_EQ(count(engine, sound_ids::table_entry(2)), expected80);
        EXPECT_EQ(voices_of(engine).size(), static_cast<std::size_t>(expected0 + expected40 + expected80));
        // The fading pair adds up to one recording's level, once the device has
        // ramped the gains of this step.
        EXPECT_NEAR(mean_of(render(480)), 0.3, level_tolerance);
    }
    // At 70 entry 40 glides from its own pitch toward entry 80's: 1 + 0.5 x 30/40.
    for (const audio_voice *voice : voices_of(engine)) {
        if (voice->sounds.front() == sound_ids::table_entry(1)) {
            float pitch = 0.0f;
            alGetSourcef(voice->source, AL_PITCH, &pitch);
            EXPECT_NEAR(pitch, engine.pitch_variation() * 1.375f, 1e-5);
        }
    }
}

TEST_F(SoundPlaybackTest, TableEntryParametersOnTheProperties) {
    sound_source engine(0, 100.0f);
    engine.read_definition_text("{ sound0: step sound40: step pitch40: 2 sound80: step crossfade: 50 }", 0, 0);
    struct row {
        float selector;
        std::size_t entry;
        float pitch;
        float gain;
    };
    // Pitches glide linearly from key to key and are given relative to the entry's own pitch. At
    // 30 the glide from 1 to 2 has reached 1.75: entry 0 gets 1.75, entry 1 gets 1.75 / 2 = 0.875.
    // At 70 it has come back to 1.25, which is 0.625 for entry 1 and 1.25 for entry 2.
    const row rows[] = {
        {0.10f, 0, 1.25f, 1.0f},  {0.30f, 0, 1.75f, 0.5f}, {0.30f, 1, 0.875f, 0.5f},
        {0.50f, 1, 0.875f, 1.0f}, {0.70f, 1, 0.625f, 0.5f}, {0.70f, 2, 1.25f, 0.5f},
        {0.90f, 2, 1.0f, 1.0f},
    };
    engine.set_volume(0.8f);
    for (const row &r : rows) {
        SCOPED_TRACE(r.selector);
        engine.set_pitch_factor(r.selector);
        engine.apply_table_entry(sound_ids::table_entry(r.entry));
        EXPECT_NEAR(engine.properties().pitch, r.pitch, 1e-6) << r.entry;
        EXPECT_NEAR(engine.properties().gain, 0.8f * r.gain, 1e-6) << r.entry;
        // Applying an entry has changed the gain, so the full 0.8 is put back for the next row.
        engine.set_volume(0.8f);
    }
    engine.apply_table_entry(sound_ids::main);
    EXPECT_FLOAT_EQ(engine.properties().pitch, 1.0f);
}

TEST_F(SoundPlaybackTest, TablePositionFromTheSelector) {
    sound_source engine(0, 100.0f);
    // The selector is scaled by 100. Up to 1.0 the position is held to 99 at most, so 0.995 gives
    // 99 and not 99.5; above 1.0 it scales on, 1.5 giving 150; negative values give 0.
    const std::pair<float, float> cases[] = {{0.5f, 50.0f}, {1.0f, 99.0f}, {0.995f, 99.0f},
                                             {1.5f, 150.0f}, {-0.3f, 0.0f}, {0.0f, 0.0f}};
    for (const auto &[selector, position] : cases) {
        engine.set_pitch_factor(selector);
        EXPECT_FLOAT_EQ(engine.table_position(), position) << selector;
    }
}

TEST_F(SoundPlaybackTest, OneShotTableWithBeginLoopsOnlyWithItsLoopFlag) {
    for (const std::uint32_t flags : {0u, 1u}) {
        SCOPED_TRACE(flags);
        sound_source engine(0, 100.0f);
        engine.read_definition_text("{ soundbegin: begin sound0: main }", 0, 0);
        engine.set_pitch_factor(0.1f);
        engine.start(flags);
        // Eight frames outlast the begin sound but not the table recording behind it. The twenty
        // after them outlast that too, so only a loop is still playing.
        for (int i = 0; i < 8; ++i) {
            frame();
        }
        ASSERT_EQ(voices_of(engine).size(), 1u);
        EXPECT_EQ(count(engine, sound_ids::begin), 0);
        EXPECT_EQ(count(engine, sound_ids::table_entry(0)), 1);
        EXPECT_EQ(voices_of(engine)[0]->looping, flags == 1u);
        for (int i = 0; i < 20; ++i) {
            frame();
        }
        EXPECT_EQ(engine.any_playing(), flags == 1u);
        // Ends the looping pass before its source goes out of scope.
        engine.stop_playing();
        frame();
    }
}

TEST_F(SoundPlaybackTest, TableStartWaitsForTheBeginSoundAndStopPlaysTheEnd) {
    sound_source engine(0, 100.0f);
    engine.read_definition_text("{ soundbegin: begin sound0: level4 sound50: level2 soundend: end }", 0, 0);
    // Position 20 lies in the band of the first entry, whose level 0.4 differs from both the begin
    // and the end sound.
    engine.set_pitch_factor(0.2f);
    for (int i = 0; i < 3; ++i) {
        engine.start(3);
        EXPECT_NEAR(mean_of(frame()), 0.2, level_tolerance);
        EXPECT_EQ(voices_of(engine).size(), 1u);
    }
    for (int i = 0; i < 10; ++i) {
        engine.start(3);
        frame();
    }
    EXPECT_NEAR(mean_of(frame()), 0.4, level_tolerance);
    EXPECT_TRUE(voices_of(engine)[0]->looping);
    // The table loop gives way to the end sound within one frame, with no leftover of 0.4 in the
    // mean.
    engine.stop_playing();
    EXPECT_NEAR(mean_of(frame()), 0.6, level_tolerance);
    EXPECT_FALSE(engine.any_playing());
    EXPECT_FALSE(engine.stop_requested());
}

TEST_F(SoundPlaybackTest, VoicesOfAVehicleOffTheTrackStopAtTheNextFrame) {
    // Static, so the hook lambda can read it without a capture. It is set again below because its
    // value outlives one run of the test.
    static bool on_track = true;
    on_track = true;
    AudioHooks.owner_pose = [](const TDynamicObject &) {
        sound_owner_pose pose;
        pose.on_track = on_track;
        return pose;
    };
    sound_source compressor(2, 100.0f);
    compressor.owner = fake_vehicle(1);
    compressor.read_definition_text("{ soundmain: main soundend: end }", 0, 0);
    compressor.start(3);
    frame();
    EXPECT_TRUE(compressor.any_playing());
    on_track = false;
    // Losing the track cuts the voice outright: an end sound is defined, yet nothing of its 0.6
    // level may be heard.
    EXPECT_EQ(peak_of(frame()), 0.0);
    EXPECT_FALSE(compressor.any_playing());
    EXPECT_TRUE(AudioEngine.voices().empty());
}

// One listening situation with the placement gain expected for each of the five sources, in the
// order they are created.
struct placement_case {
    const char *context;
    bool looking_out;
    bool free_fly;
    bool in_cab;
    float internal_own, engine_own, external_own, internal_other, general;
};

TEST_F(SoundPlaybackTest, PlacementGainFollowsTheListeningContext) {
    static TDynamicObject *cab_vehicle = nullptr;
    static bool looking_out = false;
    cab_vehicle = fake_vehicle(2);
    AudioHooks.driven_cab = [] { return driven_cab_state{cab_vehicle, 1}; };
    AudioHooks.looking_out = [] { return looking_out; };

    const char *names[] = {"level4", "level4", "level4", "level4", "level4"};
    // Internal, engine, external, internal and general. The fourth belongs to another vehicle, so
    // it stays at 0.25 even when its own kind is heard in full in the driven cab.
    const int placements[] = {1, 2, 3, 1, 0};
    std::vector<std::unique_ptr<sound_source>> sources;
    for (int i = 0; i < 5; ++i) {
        sources.push_back(std::make_unique<sound_source>(placements[i], 100.0f));
        sources.back()->read_definition_text(names[i], 0, 0);
        sources.back()->owner = (i == 3) ? fake_vehicle(3) : fake_vehicle(2);
    }
    const placement_case cases[] = {
        {"inside the cab", false, false, true, 1.0f, 0.25f, 0.25f, 0.25f, 1.0f},
        {"leaning out", true, false, true, 1.0f, 0.65f, 1.0f, 0.25f, 1.0f},
        {"free camera", false, true, true, 0.25f, 0.65f, 1.0f, 0.25f, 1.0f},
        {"no cab", false, false, false, 0.25f, 0.65f, 1.0f, 0.25f, 1.0f},
    };
    for (const placement_case &c : cases) {
        SCOPED_TRACE(c.context);
        looking_out = c.looking_out;
        FreeFlyModeFlag = c.free_fly;
        cab_vehicle = c.in_cab ? fake_vehicle(2) : nullptr;
        for (auto &source : sources) {
            // The loops from the previous case are still going; starting them again adds no
            // voices, so only the gains differ between cases.
            source->start(3);
        }
        frame();
        const float expected[] = {c.internal_own, c.engine_own, c.external_own, c.internal_other, c.general};
        for (int i = 0; i < 5; ++i) {
            EXPECT_FLOAT_EQ(sources[i]->properties().placement_gain, expected[i]) << i;
        }
        // The gain reaching the device is the volume times the placement gain.
        float sum = 0.0f;
        for (float gain : expected) {
            sum += gain;
        }
        // Inside the cab the gains add up to 2.75, so a mean of 1.1 is expected. It is taken from
        // a second frame, after the one that applied the new gains.
        EXPECT_NEAR(mean_of(frame()), 0.4 * sum, level_tolerance);
        // An unchanged context leaves the gains alone.
        EXPECT_FALSE(sources[0]->refresh_placement_gain());
    }
    // This flag is global and would otherwise carry over into later tests.
    FreeFlyModeFlag = false;
}

TEST_F(SoundPlaybackTest, PoolExhaustionWithASmallLimit) {
    // The limit is lowered before the engine is rebuilt, so the new engine works with two sources
    // from the start.
    Global.audio_max_sources = 2;
    AudioEngine = audio_engine(audio_engine::loopback_device{loopback_rate_hz});
    ASSERT_TRUE(AudioEngine.ensure_device());
    sound_source one(0, 10.0f);
    sound_source two(0, 10.0f);
    sound_source four(0, 10.0f);
    one.read_definition_text("level1", 0, 0);
    two.read_definition_text("level2", 0, 0);
    four.read_definition_text("level4", 0, 0);
    for (int i = 0; i < 3; ++i) {
        one.start(3);
        two.start(3);
        four.start(3);
        // The third voice gets no source, is counted out and dropped within the step.
        EXPECT_NEAR(mean_of(frame()), 0.3, level_tolerance);
        EXPECT_EQ(AudioEngine.voices().size(), 2u);
        EXPECT_EQ(count(four, sound_ids::main), 0);
        EXPECT_EQ(AudioEngine.sources_made(), 2);
    }
    // Once a voice is beyond its range (silent, fading), a new voice takes its source.
    one.set_offset(13.0f, 0.0f, 0.0f);
    frame();
    four.start(3);
    // The takeover happens inside start itself, before another frame. The output becomes 0.2 +
    // 0.4, and the number of sources made stays at 2 because one was reused.
    EXPECT_FALSE(one.any_playing());
    EXPECT_EQ(count(four, sound_ids::main), 1);
    EXPECT_NEAR(mean_of(frame()), 0.6, level_tolerance);
    EXPECT_EQ(AudioEngine.sources_made(), 2);
}

} // namespace
} // namespace vk38::test
