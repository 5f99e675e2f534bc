/*
 * Drives sound events against real sound sources on a loopback device and judges them by the
 * rendered level as well as by their flags and log lines. SetUp writes two short recordings, loads
 * them as s1 and s2, and installs tables through which events find a sound or hand it to the
 * radio. Each call of frame renders the next piece of audio, so starts and stops become measurable
 * only after frames have passed. The events keep raw pointers to the sounds and must be dropped
 * before them.
 */
#include "audio/sound_source.h"
#include "events/event_targets.h"
#include "events/scenery_events.h"
#include "foundation/log.h"
#include "tests/audio/audio_test_support.h"
#include "tests/events/event_test_support.h"

#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vk38::test {
namespace {

// Two calls are equal when they name the same sound object, compared by address, and the same
// channel. The defaulted comparison lets whole vectors of calls be compared.
struct radio_call {
    sound_source *sound;
    int channel;
    bool operator==(const radio_call &) const = default;
};

// Scenery sounds s1 and s2 (a constant level each) on OpenAL Soft's loopback
// device, found by sound events through the sound table; radio messages go to
// a recording stand-in of the simulation's radio.
class SoundEventTest : public AudioTest {
protected:
    void SetUp() override {
        AudioTest::SetUp();
        Events.reset();
        reset_event_item_tables();
        // The two levels differ, so the output tells which sound is playing: 0.25 is the bell, 0.5
        // the horn and 0.75 both. The files must exist before the definitions below are read, as
        // those refer to them by bare name.
        write_level_file(dir / "sounds/bell.wav", 0.25f, 0.3);
        write_level_file(dir / "sounds/horn.wav", 0.5f, 0.3);
        sounds["s1"] = std::make_unique<sound_source>(0, 100.0f);
        sounds["s1"]->read_definition_text("bell", 0, 0);
        sounds["s2"] = std::make_unique<sound_source>(0, 100.0f);
        sounds["s2"]->read_definition_text("horn", 0, 0);
        event_item_tables tables;
        tables.sound = [this](const std::string &key) -> sound_source * {
            const auto found = sounds.find(key);
            return found != sounds.end() ? found->second.get() : nullptr;
        };
        tables.play_radio_sound = [this](sound_source *sound, int channel) { radio.push_back({sound, channel}); };
        set_event_item_tables(tables);
    }
    void TearDown() override {
        // Events and tables go first because they refer to the sounds, and the sounds go before
        // the base class closes the audio they play on.
        Events.reset();
        reset_event_item_tables();
        sounds.clear();
        AudioTest::TearDown();
    }

    // Yields null if the text produced another kind of event, so callers must pass a sound event.
    static sound_event *bound(const std::string &text) {
        return dynamic_cast<sound_event *>(add_bound_event(text));
    }

    std::map<std::string, std::unique_ptr<sound_source>> sounds;
    std::vector<radio_call> radio;
};

constexpr double level_tolerance = 1e-4;

TEST_F(SoundEventTest, LoopAndStopStartAndEndTheSoundsAsEventLoops) {
    sound_event *loop = bound("event l sound 0 s1|s2 -1 endevent");
    sound_event *stop = bound("event s sound 0 s1|s2 0 endevent");
    ASSERT_FALSE(loop->ignored);
    EXPECT_EQ(launch_log_lines(loop), (std::vector<std::string>{"Type: Sound - [loop]"}));
    for (const char *key : {"s1", "s2"}) {
        // A loop sets 0x83 where a single play sets 0x82; the extra lowest bit marks the looping.
        EXPECT_EQ(sounds[key]->play_flags(), 0x83u) << key;
    }
    // Both loops sound together, well past the recordings' 0.3 s.
    for (int i = 0; i < 30; ++i) {
        EXPECT_NEAR(mean_of(frame()), 0.75, level_tolerance) << i;
    }
    ASSERT_EQ(voices_of(*sounds["s1"]).size(), 1u);
    EXPECT_TRUE(voices_of(*sounds["s1"])[0]->looping);

    EXPECT_EQ(launch_log_lines(stop), (std::vector<std::string>{"Type: Sound - [stop]"}));
    // The stop is not required to be instant: two frames may pass before silence is measured. The
    // peak is used because a mean near 0 could also come from samples that cancel out.
    frame();
    frame();
    EXPECT_NEAR(peak_of(frame()), 0.0, level_tolerance);
    EXPECT_FALSE(sounds["s1"]->any_playing());
    EXPECT_FALSE(sounds["s2"]->any_playing());
}

TEST_F(SoundEventTest, PlayStartsOneExclusiveShotOrARadioMessageOnItsChannel) {
    sound_event *play = bound("event p sound 0 s1 1 endevent");
    EXPECT_EQ(launch_log_lines(play), (std::vector<std::string>{"Type: Sound - [play]"}));
    EXPECT_EQ(sounds["s1"]->play_flags(), 0x82u);
    launch_log_lines(play);
    EXPECT_NEAR(mean_of(frame()), 0.25, level_tolerance) << "exclusive: the second play adds no voice";
    EXPECT_EQ(voices_of(*sounds["s1"]).size(), 1u);
    // Twenty frames outlast the 0.3 s recording, after which the finished voice must have been
    // removed.
    for (int i = 0; i < 20; ++i) {
        frame();
    }
    EXPECT_TRUE(voices_of(*sounds["s1"]).empty()) << "a shot ends with its recording";

    // The optional last number is a radio channel. With it, the event passes the sound and channel
    // 2 to the radio callback and starts no voice of its own.
    sound_event *radio_play = bound("event r sound 0 s2 1 2 endevent");
    EXPECT_EQ(launch_log_lines(radio_play), (std::vector<std::string>{"Type: Sound - [play] [channel 2]"}));
    EXPECT_EQ(radio, (std::vector<radio_call>{{sounds["s2"].get(), 2}}));
    EXPECT_TRUE(voices_of(*sounds["s2"]).empty()) << "a radio message does not play the scenery sound";
}

TEST_F(SoundEventTest, AnUnknownModeLogsStopAndChangesNothing) {
    sound_event *loop = bound("event l sound 0 s1 -1 endevent");
    sound_event *other = bound("event o sound 0 s1 2 endevent");
    launch_log_lines(loop);
    frame();
    EXPECT_EQ(launch_log_lines(other), (std::vector<std::string>{"Type: Sound - [stop]"}));
    // The log line reads the same as for a real stop, so the level is what tells them apart: it
    // stays at 0.25 for five more frames, as the loop keeps running.
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(mean_of(frame()), 0.25, level_tolerance) << i;
    }
    EXPECT_TRUE(radio.empty());
}

TEST_F(SoundEventTest, AMissingSoundIsReportedAndSilencesTheEvent) {
    sound_event *event = bound("event m sound 0 s1|nowhere 1 endevent");
    EXPECT_TRUE(event->ignored);
    // A failed look-up does not shift the list: the sound that was found keeps its entry, and the
    // missing one stays in its own place as null.
    EXPECT_EQ(event->sounds[0].sound, sounds["s1"].get());
    EXPECT_EQ(event->sounds[1].sound, nullptr);
    std::ifstream errors("errors.txt");
    const std::string text((std::istreambuf_iterator<char>(errors)), std::istreambuf_iterator<char>());
    // Searches the whole file for the message with its line end, so other errors logged before or
    // after it do not matter.
    EXPECT_NE(text.find("Bad event: \"m\" (type: sound) can't find static sound \"nowhere\"\n"), std::string::npos)
        << text;
}

} // namespace
} // namespace vk38::test
