/*
 * Checks how events read from scenario text are tied to the objects their target names refer to,
 * and what happens when a name leads nowhere. The fixture installs lookup tables backed by fakes;
 * most tests then parse one event with bound(), which binds it at once, and inspect its targets,
 * its ignored flag, its kind's own fields and the error log. Memory cells and child events are not
 * in those tables but are registered through the base fixture. The tables must be installed before
 * an event is bound, since binding is when names are looked up.
 */
#include "events/control_events.h"
#include "events/memcell_events.h"
#include "events/scenery_events.h"
#include "model/instance_animation.h"
#include "tests/events/event_test_support.h"
#include "track/track.h"

namespace vk38::test {
namespace {

// Stand-ins for the item tables, with cells c1, c2, tracks t1, t2, power source
// ps1, instances m1, m2 (m1 has the sub-model "arm"), the wire w1 and the sound snd1.
class EventBindingTest : public EventTest {
protected:
    void SetUp() override {
        EventTest::SetUp();
        c1 = add_cell("c1");
        c2 = add_cell("c2");
        tracks.add("t1");
        tracks.add("t2");
        sources.add("ps1");
        instances.add("m1");
        instances.add("m2");
        wires.add("w1");
        event_item_tables tables;
        tables.track = tracks.finder();
        tables.power_source = sources.finder();
        tables.instance = instances.finder();
        tables.traction = wires.finder();
        // Any name but "snd1" gives null, which binding reports as a missing static sound.
        tables.sound = [this](const std::string &name) -> sound_source * {
            return name == "snd1" ? sound_stand_in() : nullptr;
        };
        // The lookup depends on both the instance and the sub-model name. Since m2 exists but has
        // no "arm", a test can tell a missing instance from a missing sub-model.
        tables.animation = [this](scene::basic_node *instance, const std::string &submodel) -> TSubModelAnimation * {
            return instance == instances.nodes["m1"].get() && submodel == "arm" ? animation_stand_in() : nullptr;
        };
        // Installed anew for each test, so a test that clears the tables does not affect the next
        // one.
        set_event_item_tables(tables);
    }

    // Opaque pointers: binding only stores them.
    sound_source *sound_stand_in() { return reinterpret_cast<sound_source *>(&sound_storage); }
    TSubModelAnimation *animation_stand_in() { return &arm_animation; }

    // Binds the event without handing it to Events. The caller owns it, and names such as "e" can
    // be used again and again without counting as duplicates.
    std::unique_ptr<basic_event> bound(const std::string &text) {
        auto event = read_event(text);
        event->bind_targets();
        return event;
    }

    TMemCell *c1 = nullptr;
    TMemCell *c2 = nullptr;
    fake_table<> sources, instances, wires;
    fake_table<TTrack> tracks;
    // Only its address matters: it gives sound_stand_in() a distinct non-null pointer to compare
    // with.
    int sound_storage = 0;
    TSubModelAnimation arm_animation;
};

// Binds one event per row and compares the complete error log, so an extra report fails the test
// just as a missing one does.
TEST_F(EventBindingTest, EveryKindReportsTheTargetsItCannotFind) {
    struct row {
        const char *section;
        const char *error; // empty: nothing reported
        bool ignored;
    };
    // One missing name is enough to have most kinds ignored: in the first row c1 is found, c9 is
    // not, and the event is ignored. A multiple differs, as it reports a missing cell or child
    // event but stays active, and with a memcompare condition it does not even report the cell.
    // The last three kinds accept an unknown name silently.
    const row rows[] = {
        {"event e updatevalues 0 c1|c9 a 1 2 endevent",
         "Bad event: \"e\" (type: updatevalues) can't find memory cell \"c9\"", true},
        {"event e addvalues 0 c9 a 1 2 endevent", "Bad event: \"e\" (type: addvalues) can't find memory cell \"c9\"",
         true},
        {"event e copyvalues 0 c9 c1 endevent", "Bad event: \"e\" (type: copyvalues) can't find memory cell \"c9\"",
         true},
        {"event e copyvalues 0 c1 c8 endevent", "Bad event: \"e\" (type: copyvalues) can't find memory cell \"c8\"",
         true},
        {"event e getvalues 0 c9 endevent", "Bad event: \"e\" (type: getvalues) can't find memory cell \"c9\"", true},
        {"event e whois 0 c9 endevent", "Bad event: \"e\" (type: whois) can't find memory cell \"c9\"", true},
        {"event e logvalues 0 c9 endevent", "Bad event: \"e\" (type: logvalues) can't find memory cell \"c9\"", true},
        {"event e multiple 0 c9 endevent", "Bad event: \"e\" (type: multiple) can't find memory cell \"c9\"", false},
        {"event e multiple 0 c9 condition memcompare x * * endevent", "", false},
        {"event e multiple 0 c1 gone endevent", "Bad event: \"e\" (type: multiple) can't find event \"gone\"", false},
        {"event e switch 0 t1|t9 1 endevent", "Bad event: \"e\" (type: switch) can't find track \"t9\"", true},
        {"event e trackvel 0 t9 40 endevent", "Bad event: \"e\" (type: trackvel) can't find track \"t9\"", true},
        {"event e voltage 0 ps9 3000 endevent", "Bad event: \"e\" (type: voltage) can't find power source \"ps9\"",
         true},
        {"event e lights 0 m9 1 endevent", "Bad event: \"e\" (type: lights) can't find model instance \"m9\"", true},
        {"event e animation 0 m9 rotate arm 0 90 0 1 endevent",
         "Bad event: \"e\" (type: animation) can't find model instance \"m9\"", true},
        {"event e animation 0 m2 rotate arm 0 90 0 1 endevent",
         "Bad event: \"e\" (type: animation) can't find submodel arm in model instance \"m2\"", true},
        {"event e visible 0 x9 0 endevent", "Bad event: \"e\" (type: visible) can't find item \"x9\"", true},
        {"event e sound 0 snd9 1 endevent", "Bad event: \"e\" (type: sound) can't find static sound \"snd9\"", true},
        {"event e putvalues 0 c9 0 0 0 x 1 2 endevent", "", false},
        {"event e friction 0 c9 1 endevent", "", false},
        {"event e message 0 c9 hello endevent", "", false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.section);
        // Both the log state and errors.txt are cleared, otherwise reports of earlier rows would
        // show up in the exact comparison below.
        reset_log_state();
        std::filesystem::remove("errors.txt");
        const auto event = bound(r.section);
        // An empty error text becomes an empty list, not a list with one empty string, so such
        // rows demand that nothing at all is reported.
        const std::vector<std::string> expected =
            *r.error != '\0' ? std::vector<std::string>{r.error} : std::vector<std::string>{};
        EXPECT_EQ(error_lines(), expected);
        EXPECT_EQ(event->ignored, r.ignored);
    }
}

TEST_F(EventBindingTest, FoundTargetsAreBoundInTextOrder) {
    const auto update = bound("event u updatevalues 0 c2|c1 a 1 2 endevent");
    // Stops the test here if a target is absent, because the next lines index the list.
    ASSERT_EQ(update->targets.size(), 2u);
    EXPECT_EQ(update->targets[0].item, c2);
    EXPECT_EQ(update->targets[1].item, c1);
    EXPECT_FALSE(update->ignored);

    // One visible event may mix item types: the three names are found among the instances, the
    // tracks and the wires in turn.
    const auto visible = bound("event v visible 0 m1|t1|w1 1 endevent");
    EXPECT_EQ(visible->targets[0].item, instances.nodes["m1"].get());
    EXPECT_EQ(visible->targets[1].item, tracks.nodes["t1"].get());
    EXPECT_EQ(visible->targets[2].item, wires.nodes["w1"].get());

    const auto sound = bound("event s sound 0 snd1 1 endevent");
    // A cast to a reference throws if the text was read as another kind of event, so it checks the
    // kind as well.
    EXPECT_EQ(dynamic_cast<const sound_event &>(*sound).sounds[0].sound, sound_stand_in());

    // Of several names, getvalues takes its input from the first, here c2, not c1.
    const auto get = bound("event g getvalues 0 c2|c1 endevent");
    EXPECT_EQ(dynamic_cast<const getvalues_event &>(*get).input_cell, c2);
    EXPECT_EQ(dynamic_cast<const getvalues_event &>(*get).input_cell_name, "c2");

    // For copyvalues the cell to read from is the second name; the first one is the target.
    const auto copy = bound("event c copyvalues 0 c1 c2 endevent");
    EXPECT_EQ(dynamic_cast<const copyvalues_event &>(*copy).input_cell, c2);
}

TEST_F(EventBindingTest, VisibleSearchesInstancesFirst) {
    // The name m1 now belongs to a track as well as to an instance, so the search order decides
    // which one is bound.
    tracks.add("m1");
    const auto visible = bound("event v visible 0 m1 1 endevent");
    EXPECT_EQ(visible->targets[0].item, instances.nodes["m1"].get());
}

TEST_F(EventBindingTest, AnimationBindsOneAnimationPerInstanceAndStopsAtAMissingSubmodel) {
    const auto one = bound("event a animation 0 m1 rotate arm 0 90 0 1 endevent");
    EXPECT_EQ(dynamic_cast<const animation_event &>(*one).animations,
              (std::vector<TSubModelAnimation *>{animation_stand_in()}));
    // m2 is found but has no "arm", and binding ends there. m1 would have matched, yet it comes
    // later in the text, so the list stays empty.
    const auto stopped = bound("event b animation 0 m2|m1 rotate arm 0 90 0 1 endevent");
    EXPECT_TRUE(dynamic_cast<const animation_event &>(*stopped).animations.empty());
    EXPECT_TRUE(stopped->ignored);
    const auto motion = bound("event c animation 0 m2 none.vmd arm 0 0 0 1 endevent");
    EXPECT_FALSE(motion->ignored) << "motion data needs no sub-model";
}

TEST_F(EventBindingTest, MultipleDropsItsCellComparisonForAMissingCell) {
    // c1 is found and c9 is not. One missing cell is enough to drop the comparison for the whole
    // event, but the event itself goes on.
    const auto event = bound("event m multiple 0 c1|c9 a condition memcompare x 1 * trackoccupied endevent");
    const auto &multi = dynamic_cast<const multi_event &>(*event);
    EXPECT_FALSE(event->ignored);
    EXPECT_EQ(multi.condition.flags, 0) << "the cell comparison goes, and c1 is no track for the track test";
    // The condition points at the event's own target list instead of holding a copy, so the
    // pointer is good only as long as the event exists.
    EXPECT_EQ(multi.condition.cells, &event->targets);

    // A missing cell does not make a multiple ignored, as shown above, so the flag seen here was
    // set before binding and binding must not clear it.
    auto quiet = read_event("event none_m multiple 0 c9 a endevent");
    quiet->bind_targets();
    EXPECT_TRUE(quiet->ignored) << "ignored before binding stays ignored";
}

TEST_F(EventBindingTest, MultipleBindsItsChildEvents) {
    recording_event *a = add("a");
    const auto event = bound("event m multiple 0 none a else b endevent");
    const auto &multi = dynamic_cast<const multi_event &>(*event);
    EXPECT_EQ(multi.children[0].event, a);
    // A child that is not found keeps its slot with a null event, so the indexes still follow the
    // order in the text.
    EXPECT_EQ(multi.children[1].event, nullptr);
    EXPECT_EQ(error_lines(), (std::vector<std::string>{"Bad event: \"m\" (type: multiple) can't find event \"b\""}));
}

TEST_F(EventBindingTest, TrackTestsBindTheTargetsAsTracks) {
    // A track test reads the targets as tracks while updatevalues needs them as cells. The two
    // bindings are separate: the condition gets both tracks although the event ends up ignored.
    const auto both = bound("event u updatevalues 0 t1|t2 * * * condition trackfree endevent");
    const auto &condition = dynamic_cast<const updatevalues_event &>(*both).condition;
    EXPECT_EQ(condition.flags, event_condition::tracks_free);
    ASSERT_EQ(condition.tracks.size(), 2u);
    // The cast brings the track pointer to the node type the fake table holds, so both sides are
    // compared as the same base class.
    EXPECT_EQ(static_cast<scene::basic_node *>(condition.tracks[1]), tracks.nodes["t2"].get());
    EXPECT_TRUE(both->ignored) << "t1 and t2 are no memory cells";

    // t1 is a track but c1 is not. The occupancy test is dropped as a whole instead of being kept
    // for t1, and the random draw, which needs no track, remains.
    const auto mixed = bound("event m multiple 0 t1|c1 a condition trackoccupied propability 0.5 endevent");
    EXPECT_EQ(dynamic_cast<const multi_event &>(*mixed).condition.flags, event_condition::random_draw)
        << "a target that is no track drops the track tests silently";
}

TEST_F(EventBindingTest, BoundTargetsAreWrittenWithTheItemsOwnNames) {
    // The cell is found as "alias" but its own name is "c1", which lets the test see which of the
    // two is written.
    add_cell("c1", "alias");
    const auto event = bound("event u updatevalues 0 alias|c9 a 1 2 endevent");
    // The bound target is written with the cell's name, while the unbound c9 falls back to the
    // name from the text.
    EXPECT_EQ(written(*event), "event u updatevalues 0 c1|c9 a 1 2 endevent\n");
    const auto copy = bound("event c copyvalues 0 c2 alias endevent");
    // The trailing 7 was not in the text that was read: the value used when it is left out is
    // written explicitly.
    EXPECT_EQ(written(*copy), "event c copyvalues 0 c2 c1 7 endevent\n");
    recording_event *a = add("a");
    a->name = "a";
    const auto multi = bound("event m multiple 0 none a endevent");
    EXPECT_EQ(written(*multi), "event m multiple 0 none a endevent\n");
}

TEST_F(EventBindingTest, TrackEventsMarkTheirTracks) {
    auto *plain = static_cast<TTrack *>(tracks.nodes["t1"].get());
    auto *marked = static_cast<TTrack *>(tracks.nodes["t2"].get());
    // A mark that a switch event does not set itself, so it can be seen whether such an event
    // changes it.
    marked->EventMarkers = 0x200;
    // The returned event is destroyed at the end of the statement; the marks stay because they are
    // kept in the tracks.
    bound("event s switch 0 t1|t2 1 endevent");
    EXPECT_EQ(plain->EventMarkers, 0x100u);
    EXPECT_EQ(marked->EventMarkers, 0x200u) << "a marked track keeps its mark";
    bound("event v trackvel 0 t1 40 endevent");
    // Unlike a switch event, trackvel adds its mark to one already there: 0x100 from the switch
    // event plus 0x200 gives 0x300.
    EXPECT_EQ(plain->EventMarkers, 0x300u);
}

TEST_F(EventBindingTest, SwitchEventForPositionZeroWithASecondBladeParameterSwitchesAtBinding) {
    auto *sw = static_cast<TTrack *>(tracks.add("sw1"));
    sw->Kind = track_kind::switch_;
    sw->CreateShape();
    // Starts at 1 so that a change to position 0 can be seen.
    sw->SwitchExtension->State = 1;
    bound("event a switch 0 sw1 0 endevent");
    EXPECT_EQ(sw->SwitchExtension->State, 1) << "without the second parameter it waits for its launch";
    // No launch takes place here. Binding alone moves the switch from 1 to 0 and stores the last
    // number, 0.25, as the overtravel.
    bound("event b switch 0 sw1 0 -1 0.25 endevent");
    EXPECT_EQ(sw->SwitchExtension->State, 0);
    EXPECT_FLOAT_EQ(sw->SwitchExtension->BladeOvertravel, 0.25f);
}

TEST_F(EventBindingTest, WithoutTablesEveryTargetIsMissing) {
    // The fake table still holds t1, but it can no longer be reached. A lookup that is not
    // installed counts as a name not found.
    reset_event_item_tables();
    const auto event = bound("event s switch 0 t1 1 endevent");
    EXPECT_TRUE(event->ignored);
    EXPECT_EQ(error_lines(), (std::vector<std::string>{"Bad event: \"s\" (type: switch) can't find track \"t1\""}));
}

// A failed binding must not end the pass: b is fine, and c after it is still bound and reported.
// The negative delay of c would have it queued during preparation, so the empty queue shows that
// the ignored flag is respected.
TEST_F(EventBindingTest, PreparingReportsEveryEventsMissingTargets) {
    for (auto &event : read_events("event a trackvel 0 t9 40 endevent\n"
                                   "event b lights 0 m1 1 endevent\n"
                                   "event c voltage -3 ps9 0 endevent\n")) {
        Events.add_event(std::move(event));
    }
    Events.prepare_events();
    EXPECT_EQ(error_lines(), (std::vector<std::string>{
                                 "Bad event: \"a\" (type: trackvel) can't find track \"t9\"",
                                 "Bad event: \"c\" (type: voltage) can't find power source \"ps9\"",
                             }));
    EXPECT_EQ(Events.queue_size(), 0u) << "an event ignored at binding is not queued";
}

} // namespace
} // namespace vk38::test
