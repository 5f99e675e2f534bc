/*
 * Checks how a sound definition, given as text or through a parser, turns into the buffers, table
 * bands, numbers and placement of a sound source, and how a source is written back as a scenery
 * node line. The fixture first writes short recordings, then a test feeds a definition to a fresh
 * source and compares its slots and table with handles the engine gives for the same names. Most
 * expectations need no rendering; the copy test steps a frame because it needs a source that is
 * really playing. Block definitions in braces and plain definitions take different routes, so both
 * are covered, along with malformed input.
 */
#include "audio/audio_hooks.h"
#include "audio/sound_source.h"
#include "foundation/config.h"
#include "foundation/log.h"
#include "foundation/parser.h"
#include "tests/audio/audio_test_support.h"

#include <gmock/gmock.h>

#include <sstream>
#include <string>
#include <vector>

namespace vk38::test {
namespace {

using ::testing::HasSubstr;

// Puts the named recordings on disk before a test body runs, so that a definition can resolve them
// and a zero buffer means a rejected or emptied slot rather than an absent file.
class SoundDefinitionTest : public AudioTest {
protected:
    void SetUp() override {
        // The base set-up comes first because the loop below writes beneath its directory.
        AudioTest::SetUp();
        for (const char *name : {"a", "b", "c", "horn", "idle", "run"}) {
            write_level_file(dir / "sounds" / (std::string(name) + ".wav"), 0.1f, 0.05);
        }
    }
    // Goes through the engine's own lookup by name, so a test can compare buffers without knowing
    // handle values. It relies on the same file giving the same handle each time.
    sound_buffer_handle handle(const std::string &name) { return AudioEngine.get_or_load_buffer(name); }
};

struct table_row {
    float fade_in_start;
    float band_end;
    std::int32_t key;
};

// One definition with the upper limit handed to the parser call and the rows expected in key
// order.
struct table_case {
    const char *text;
    int limit;
    std::vector<table_row> rows;
};

TEST_F(SoundDefinitionTest, TableBandsFollowKeysCrossfadeAndLimit) {
    // The last band ends at the limit and an earlier one at the next key. The crossfade moves a
    // fade-in start back by that percentage of the gap to the previous key: with keys 0, 40, 80
    // and 50 percent, entry 40 starts at 40 - 0.5 x 40 = 20 and entry 80 at 60. With 25 percent,
    // keys 10 and 20 give 20 - 2.5 = 17.5. The first entry has no predecessor and starts at its
    // key. A key above the limit, 150 against 100, gets an empty band at 150.
    const table_case cases[] = {
        // Sorted by key whatever the order of the items.
        {"{ sound80: c sound0: a sound40: b crossfade: 50 }", 100, {{0, 40, 0}, {20, 80, 40}, {60, 100, 80}}},
        {"{ sound0: a sound40: b sound80: c }", 100, {{0, 40, 0}, {40, 80, 40}, {80, 100, 80}}},
        {"{ sound0: a sound40: b crossfade: 100 }", 100, {{0, 40, 0}, {0, 100, 40}}},
        {"{ sound30: a }", 100, {{30, 100, 30}}},
        {"{ sound150: a }", 100, {{150, 150, 150}}},
        {"{ sound10: a sound20: b crossfade: 25 }", 50, {{10, 20, 10}, {17.5f, 50, 20}}},
    };
    for (const table_case &c : cases) {
        SCOPED_TRACE(c.text);
        sound_source source(0, 50.0f);
        cParser parser(c.text, cParser::buffer_TEXT);
        source.read_definition(parser, 0, 0, c.limit);
        // A wrong size has to end the test here, since the loop below indexes the table by the
        // expected row count.
        ASSERT_EQ(source.sound_table().size(), c.rows.size());
        for (std::size_t i = 0; i < c.rows.size(); ++i) {
            EXPECT_EQ(source.sound_table()[i].key, c.rows[i].key) << i;
            EXPECT_FLOAT_EQ(source.sound_table()[i].fade_in_start, c.rows[i].fade_in_start) << i;
            EXPECT_FLOAT_EQ(source.sound_table()[i].band_end, c.rows[i].band_end) << i;
            EXPECT_NE(source.sound_table()[i].buffer, 0u);
        }
        EXPECT_FALSE(source.table_silent());
        EXPECT_TRUE(source.uses_sound_table());
        EXPECT_FALSE(source.has_no_sounds());
    }
}

TEST_F(SoundDefinitionTest, TableEntriesTakeTheirFilesAndPitches) {
    sound_source source(2, 50.0f);
    // Two entries result although three pitch keys are named: pitch80 has no sound80 to attach to
    // and adds none.
    source.read_definition_text("{ pitch40: 1.5 sound0: idle sound40: run pitch40: 1.2 pitch0: 0 pitch80: 2 }", 0, 0);
    ASSERT_EQ(source.sound_table().size(), 2u);
    EXPECT_EQ(source.sound_table()[0].buffer, handle("idle"));
    EXPECT_EQ(source.sound_table()[1].buffer, handle("run"));
    // A pitch before its sound is lost, the later one holds, 0 gives the natural pitch.
    EXPECT_FLOAT_EQ(source.sound_table()[1].pitch, 1.2f);
    EXPECT_FLOAT_EQ(source.sound_table()[0].pitch, 1.0f);
}

TEST_F(SoundDefinitionTest, TableOfMissingFilesIsSilent) {
    sound_source source(0, 50.0f);
    source.read_definition_text("{ sound0: nothing sound50: nothing2 }", 0, 0);
    // Entries whose files are missing stay in the table with their keys, so silence has to be
    // asked for separately and cannot be read from the size.
    EXPECT_EQ(source.sound_table().size(), 2u);
    EXPECT_TRUE(source.table_silent());
    EXPECT_TRUE(source.has_no_sounds());
}

TEST_F(SoundDefinitionTest, CrossfadeIsClampedToAPercentage) {
    // The bounds are 0 and 100: 250 is stored as 100, -5 as 0, and 35 passes unchanged.
    const std::pair<const char *, int> cases[] = {
        {"{ crossfade: 250 }", 100}, {"{ crossfade: -5 }", 0}, {"{ crossfade: 35 }", 35}};
    for (const auto &[text, expected] : cases) {
        sound_source source(0, 50.0f);
        source.read_definition_text(text, 0, 0);
        EXPECT_EQ(source.crossfade(), expected) << text;
    }
}

TEST_F(SoundDefinitionTest, KeysWithoutDigitsAndUnknownKeysAreSkippedAlone) {
    sound_source source(0, 50.0f);
    // "sound:" has no digit: "a" after it is read as a key and skipped, then "soundmain:" reads.
    source.read_definition_text("{ sound: a pitch: 3 bogus: soundmain: horn }", 0, 0);
    EXPECT_TRUE(source.sound_table().empty());
    // This holds only if a rejected key does not swallow the token after it. Had "bogus:" taken a
    // value, "soundmain:" would have been lost and the main slot left empty.
    EXPECT_EQ(source.sound_slot_of(sound_ids::main).buffer, handle("horn"));
}

TEST_F(SoundDefinitionTest, TableKeyBeyondThe32BitRangeIsRefusedWithALogLine) {
    write_file("car.txt", "{\nsound99999999999: a\nsound10: b\n}\n");
    cParser parser("car.txt", cParser::buffer_FILE);
    sound_source source(0, 50.0f);
    source.read_definition(parser, 0, 0, 100);
    // Only the oversized key is dropped; reading goes on and the valid key 10 after it is stored.
    ASSERT_EQ(source.sound_table().size(), 1u);
    EXPECT_EQ(source.sound_table()[0].key, 10);
    EXPECT_EQ(source.sound_table()[0].buffer, handle("b"));
    EXPECT_THAT(read_file("errors.txt"),
                HasSubstr("Bad sound: table key sound99999999999: out of range (file \"car.txt\", line 2)"));
}

TEST_F(SoundDefinitionTest, BlockKeysFillTheirMembers) {
    // Constructed with placement 1, so that the engine placement expected below can only come from
    // the text.
    sound_source source(1, 50.0f);
    source.read_definition_text("{ soundmain: horn placement: engine offset: [1.5, -2, 3.25] range: 400 "
                                "frequencyfactor: 0.5 frequencyoffset: 10 amplitudefactor: 2 amplitudeoffset: -0.25 }",
                                0, 0);
    EXPECT_EQ(source.sound_slot_of(sound_ids::main).buffer, handle("horn"));
    EXPECT_EQ(source.placement(), sound_placement::engine);
    // Exact comparison is fine here, as 1.5, -2 and 3.25 are all representable in binary floating
    // point.
    EXPECT_EQ(source.offset(), glm::vec3(1.5f, -2.0f, 3.25f));
    EXPECT_FLOAT_EQ(source.audible_range(), 400.0f);
    EXPECT_FLOAT_EQ(source.frequency_factor, 0.5f);
    EXPECT_FLOAT_EQ(source.frequency_offset, 10.0f);
    EXPECT_FLOAT_EQ(source.amplitude_factor, 2.0f);
    EXPECT_FLOAT_EQ(source.amplitude_offset, -0.25f);
}

TEST_F(SoundDefinitionTest, PlacementWordsAndUnknownWord) {
    // Words match whatever their case. An unknown word leaves the placement given to the
    // constructor, which is 2, engine, in the loop below.
    const std::pair<const char *, sound_placement> cases[] = {
        {"internal", sound_placement::internal}, {"engine", sound_placement::engine},
        {"external", sound_placement::external}, {"general", sound_placement::general},
        {"Internal", sound_placement::internal}, {"outside", sound_placement::engine},
    };
    for (const auto &[word, expected] : cases) {
        sound_source source(2, 50.0f);
        source.read_definition_text(std::string("{ placement: ") + word + " }", 0, 0);
        EXPECT_EQ(source.placement(), expected) << word;
    }
}

TEST_F(SoundDefinitionTest, SoundSetAndDuplicatesOfTheMainSound) {
    sound_source set(0, 50.0f);
    // The three names separated by bars fill begin, main and end in that order, and the capital B
    // still finds the lower-case file.
    set.read_definition_text("{ soundset: a|B|c }", 0, 0);
    EXPECT_EQ(set.sound_slot_of(sound_ids::begin).buffer, handle("a"));
    EXPECT_EQ(set.sound_slot_of(sound_ids::main).buffer, handle("b"));
    EXPECT_EQ(set.sound_slot_of(sound_ids::end).buffer, handle("c"));

    // The same file as begin, main and end leaves only the main sound.
    sound_source same(0, 50.0f);
    // Extension and letter case do not make a different file: the three spellings resolve to one
    // buffer, which is what triggers the removal of begin and end.
    same.read_definition_text("{ soundbegin: horn soundmain: horn.wav soundend: Horn }", 0, 0);
    EXPECT_EQ(same.sound_slot_of(sound_ids::begin).buffer, 0u);
    EXPECT_EQ(same.sound_slot_of(sound_ids::main).buffer, handle("horn"));
    EXPECT_EQ(same.sound_slot_of(sound_ids::end).buffer, 0u);
}

TEST_F(SoundDefinitionTest, NameVariantPicksOneOfTheFiles) {
    sound_source source(0, 50.0f);
    source.read_definition_text("{ soundmain: [ a b ] }", 0, 0);
    // The choice is not fixed, so either file is accepted; a handle of neither, including 0,
    // fails.
    const sound_buffer_handle chosen = source.sound_slot_of(sound_ids::main).buffer;
    EXPECT_TRUE(chosen == handle("a") || chosen == handle("b")) << chosen;
}

TEST_F(SoundDefinitionTest, PlainFormsReadTheirFilesAndFlaggedNumbers) {
    // With these flags the numbers after the file are read in the order range, amplitude factor
    // and offset, frequency factor and offset.
    cParser parser("horn 150 0.5 0.1 1.2 -0.2 endsound", cParser::buffer_TEXT);
    sound_source one(3, 50.0f);
    one.read_definition(parser, 0, 0x07, 100);
    EXPECT_EQ(one.sound_slot_of(sound_ids::main).buffer, handle("horn"));
    EXPECT_FLOAT_EQ(one.audible_range(), 150.0f);
    EXPECT_FLOAT_EQ(one.amplitude_factor, 0.5f);
    EXPECT_FLOAT_EQ(one.amplitude_offset, 0.1f);
    EXPECT_FLOAT_EQ(one.frequency_factor, 1.2f);
    EXPECT_FLOAT_EQ(one.frequency_offset, -0.2f);
    // Nothing past the definition was taken, and the parser clears on fetch again.
    EXPECT_TRUE(parser.ClearOnFetch());
    // The closing word belongs to the caller, so it must still be the next token after the five
    // numbers.
    EXPECT_EQ(parser.NextToken(), "endsound");

    cParser three_files("a b c 400", cParser::buffer_TEXT);
    sound_source three(3, 50.0f);
    // The second argument 1 makes the plain form read begin, main and end files instead of one,
    // and the flag 0x01 adds only the range.
    three.read_definition(three_files, 1, 0x01, 100);
    EXPECT_EQ(three.sound_slot_of(sound_ids::begin).buffer, handle("a"));
    EXPECT_EQ(three.sound_slot_of(sound_ids::main).buffer, handle("b"));
    EXPECT_EQ(three.sound_slot_of(sound_ids::end).buffer, handle("c"));
    EXPECT_FLOAT_EQ(three.audible_range(), 400.0f);
}

TEST_F(SoundDefinitionTest, PlainFormKeepsAParserThatDoesNotClearOnFetch) {
    cParser parser("horn next", cParser::buffer_TEXT);
    // The reader must hand the parser back with the setting it found, so the off state is tested
    // as well as the on state checked above.
    parser.SetClearOnFetch(false);
    sound_source source(3, 50.0f);
    source.read_definition(parser, 0, 0, 100);
    EXPECT_FALSE(parser.ClearOnFetch());
    EXPECT_EQ(source.sound_slot_of(sound_ids::main).buffer, handle("horn"));
}

TEST_F(SoundDefinitionTest, BlockWithoutClosingBraceEndsAtTheEndOfTheInput) {
    sound_source source(0, 50.0f);
    // Input that runs out closes the block as a brace would: the table is still finished, and its
    // single band reaches the default limit of 100.
    source.read_definition_text("{ soundmain: horn sound20: a", 0, 0);
    EXPECT_EQ(source.sound_slot_of(sound_ids::main).buffer, handle("horn"));
    ASSERT_EQ(source.sound_table().size(), 1u);
    EXPECT_FLOAT_EQ(source.sound_table()[0].band_end, 100.0f);
    EXPECT_FALSE(source.uses_sound_table()); // a main sound takes precedence
}

TEST_F(SoundDefinitionTest, ExportWritesTheSceneryNodeLine) {
    sound_source source(3, 150.0f);
    source.read_definition_text("horn", 0, 0);
    source.set_offset(1.5f, 2.0f, -3.25f);
    source.name = "horn1";
    std::ostringstream out;
    source.write_definition(out);
    // The range comes second, then a 0, the name, the offset and the main file with its extension.
    EXPECT_EQ(out.str(), "node 150 0 horn1 sound 1.5 2 -3.25 horn.wav endsound\n");

    // Numbers in their shortest exact form; names that would not read back whole are quoted.
    sound_source other(3, 0.1f);
    other.read_definition_text("horn", 0, 0);
    other.set_offset(1234567.1f, 0.0f, 1e-3f);
    other.name = "Birds Pond";
    std::ostringstream quoted;
    other.write_definition(quoted);
    EXPECT_EQ(quoted.str(), "node 0.1 0 \"Birds Pond\" sound 1234567.1 0 0.001 horn.wav endsound\n");
}

TEST_F(SoundDefinitionTest, ExportKeepsTheFolderOfAFileOutsideSounds) {
    // This file lies outside the sounds folder, so its path has to survive in the exported line
    // for it to be found again.
    write_level_file(dir / "scenery/pond/frogs.wav", 0.1f, 0.05);
    sound_source source(3, 80.0f);
    source.read_definition_text("scenery/pond/frogs", 0, 0);
    source.name = "frogs";
    std::ostringstream out;
    source.write_definition(out);
    EXPECT_EQ(out.str(), "node 80 0 frogs sound 0 0 0 scenery/pond/frogs.wav endsound\n");
}

TEST_F(SoundDefinitionTest, SourceWithoutMainSoundIsNotExported) {
    sound_source table(3, 100.0f);
    table.read_definition_text("{ sound0: a }", 0, 0);
    sound_source missing(3, 100.0f);
    missing.read_definition_text("nothing_here", 0, 0);
    // Both sources write to one stream, so an empty result proves that neither the table-only
    // source nor the one with a missing file produced a line.
    std::ostringstream out;
    table.write_definition(out);
    missing.write_definition(out);
    EXPECT_EQ(out.str(), "");
    EXPECT_TRUE(missing.has_no_sounds());
}

TEST_F(SoundDefinitionTest, VolumeIsClampedToTwo) {
    sound_source source(0, 50.0f);
    // Not-a-number compares false with both bounds and would slip through a plain clamp, so it has
    // its own case and must become 0.
    const std::pair<float, float> cases[] = {{3.0f, 2.0f}, {-1.0f, 0.0f}, {0.7f, 0.7f}, {std::nanf(""), 0.0f}};
    for (const auto &[given, stored] : cases) {
        source.set_volume(given);
        EXPECT_FLOAT_EQ(source.volume(), stored) << given;
    }
}

TEST_F(SoundDefinitionTest, CopySoundSetTakesTheSoundsWithoutTheirPlayCounts) {
    sound_source speaker(1, 10.0f);
    speaker.read_definition_text("{ soundbegin: a soundmain: b sound10: c }", 0, 0);
    // The speaker has to be playing before the copy, otherwise zero play counts in the radio would
    // prove nothing.
    speaker.start(3);
    frame();
    ASSERT_TRUE(speaker.any_playing());

    sound_source radio(3, -1.0f);
    radio.name = "radio";
    radio.set_offset(1.0f, 2.0f, 3.0f);
    // Sounds and table come over, while the radio keeps its own name, offset, placement and range,
    // even the negative one.
    radio.copy_sound_set(speaker);
    EXPECT_EQ(radio.sound_slot_of(sound_ids::begin).buffer, handle("a"));
    EXPECT_EQ(radio.sound_slot_of(sound_ids::main).buffer, handle("b"));
    ASSERT_EQ(radio.sound_table().size(), 1u);
    EXPECT_EQ(radio.sound_table()[0].buffer, handle("c"));
    EXPECT_FALSE(radio.table_silent());
    EXPECT_FALSE(radio.any_playing());
    EXPECT_EQ(radio.sound_slot_of(sound_ids::begin).play_count, 0);
    EXPECT_EQ(radio.placement(), sound_placement::external);
    EXPECT_FLOAT_EQ(radio.audible_range(), -1.0f);
    EXPECT_EQ(radio.offset(), glm::vec3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(radio.name, "radio");

    // A plain copy takes the counts too.
    const sound_source copy(speaker);
    EXPECT_TRUE(copy.any_playing());
}

// Stands in for a vehicle turned so that its side axis points along -z and its forward axis along
// +x, which makes swapped axes show in the result.
sound_owner_pose pose_of(const TDynamicObject &) {
    sound_owner_pose pose;
    pose.position = {100.0, 5.0, -20.0};
    pose.side = {0.0, 0.0, -1.0};
    pose.up = {0.0, 1.0, 0.0};
    pose.direction = {1.0, 0.0, 0.0};
    return pose;
}

TEST_F(SoundDefinitionTest, WorldPositionFollowsTheOwnerAxes) {
    sound_source source(2, 50.0f);
    source.set_offset(1.0f, 2.0f, 3.0f);
    // Without an owner the offset itself is the world position.
    EXPECT_EQ(source.world_position(), glm::dvec3(1.0, 2.0, 3.0));

    source.owner = fake_vehicle(0);
    AudioHooks.owner_pose = pose_of;
    // The offset is applied along side, up and direction: x is 100 + 3, y is 5 + 2 and z is -20 -
    // 1.
    EXPECT_EQ(source.world_position(), glm::dvec3(103.0, 7.0, -21.0));
}

} // namespace
} // namespace vk38::test
