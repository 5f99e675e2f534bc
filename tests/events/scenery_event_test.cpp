/*
 * Runs scenery events from their text form to their effect on models, tracks, switches, wires and
 * power sources. SetUp builds those items and installs look-up tables that lead to them;
 * add_bound_event then parses an event and resolves its names through the tables, and
 * launch_log_lines launches it and returns what it logged. The checks keep binding and launching
 * apart, because some effects, such as track markers and completion events, already appear at
 * binding. Animations also share a global update list, which has to be emptied around each test.
 */
#include "events/scenery_events.h"
#include "model/anim_model.h"
#include "model/instance_animation.h"
#include "model/submodel.h"
#include "tests/events/event_test_support.h"
#include "track/traction.h"
#include "track/traction_power_source.h"
#include "track/track.h"

#include <cmath>
#include <map>

namespace vk38::test {
namespace {

// point1 roll1 control1 control2 point2 roll2 radius
const std::string straight_30 = "0 0 0 0  0 0 0  0 0 0  0 0 30 0 0 ";
// Both paths start at the origin and run 30 along z, but this one ends 3 to the side and gives a
// radius of 300 where the straight one gives 0. The trailing space matters, because the callers
// append the next word directly.
const std::string diverging_30 = "0 0 0 0  0 0 10  -1 0 -10  -3 0 30 0 300 ";

// Model instances m1 and m2 with the sub-models "door" (both) and "flap" (m1
// only), the plain track p1, the switches w1 and w2 read from text, and the
// wire piece k1.
class SceneryEventTest : public EventTest {
protected:
    void SetUp() override {
        EventTest::SetUp();
        // The list head is a static pointer to animations owned by a fixture object. Each test has
        // its own fixture, so a head left over from another test would point to destroyed
        // animations.
        TSubModelAnimation::global_update_list = nullptr;
        for (const char *instance : {"m1", "m2"}) {
            instances.add(instance);
            add_submodel(instance, "door");
        }
        // With this sub-model on m1 alone, an event over m1|m2 succeeds on the first instance and
        // fails on the second, which exercises a binding that breaks off halfway.
        add_submodel("m1", "flap");
        // The tracks are parsed rather than added as bare nodes, because the tests need a real
        // velocity limit and, for the switches, the segments and blade data that ReadDefinition
        // sets up.
        tracks.nodes["p1"] = read_track("p1", "normal 30 1.435 0.15 -1 20 0 flat unvis " + straight_30 +
                                                  "velocity 60 endtrack");
        for (const char *name : {"w1", "w2"}) {
            // A switch takes two paths in a row. The straight one comes first and belongs to state
            // 0; the diverging one becomes segment 1, which the switch test expects after a throw.
            tracks.nodes[name] = read_track(name, "switch 30 1.435 0.15 -1 20 0 flat unvis " + straight_30 +
                                                      diverging_30 + "endtrack");
        }
        traction.add("k1");
        for (const char *name : {"ps1", "ps2"}) {
            auto source = std::make_unique<TTractionPowerSource>(scene::node_header{0.0, -1.0, name, "tractionpowersource"});
            // Of these figures, the voltage test relies on 3000, the nominal voltage it expects
            // before any event has run.
            cParser parser("0 0 0 3000 0 0.2 2000 1 3 60 end");
            EXPECT_TRUE(source->ReadDefinition(parser));
            power_sources.nodes[name] = std::move(source);
        }
        event_item_tables tables;
        tables.power_source = power_sources.finder();
        tables.instance = instances.finder();
        tables.track = tracks.finder();
        tables.traction = traction.finder();
        // What the instances' own look-up does: one animation per sub-model, made on first use.
        tables.animation = [this](scene::basic_node *instance, const std::string &submodel) -> TSubModelAnimation * {
            auto &slot = submodels[instance->name];
            // An unknown instance gets an empty slot from the line above, so it ends in the same
            // null result as an unknown sub-model. Binding turns that null into an error and an
            // ignored event.
            const auto found = slot.find(submodel);
            if (found == slot.end()) {
                return nullptr;
            }
            // Created on first use and returned again afterwards, so two events on the same door
            // share one animation. Map elements do not move when others are inserted, which keeps
            // the pointers held by bound events valid.
            TSubModelAnimation &animation = animations[instance->name][submodel];
            animation.SubModel = found->second.get();
            return &animation;
        };
        set_event_item_tables(tables);
    }

    // The head is cleared while the animations still exist; they are destroyed with the fixture,
    // after this method returns.
    void TearDown() override {
        TSubModelAnimation::global_update_list = nullptr;
        EventTest::TearDown();
    }

    static std::unique_ptr<scene::basic_node> read_track(const std::string &name, const std::string &body) {
        auto track = std::make_unique<TTrack>(scene::node_header{0.0, -1.0, name, "track"});
        cParser parser(body);
        EXPECT_TRUE(track->ReadDefinition(parser, glm::dvec3(0.0))) << body;
        return track;
    }

    void add_submodel(const std::string &instance, const std::string &name) {
        auto submodel = std::make_unique<TSubModel>();
        submodel->name = name;
        submodels[instance][name] = std::move(submodel);
    }

    // Neither this cast nor the one below is checked, so the key must be one that SetUp stored
    // with the matching type.
    TAnimModel *instance(const std::string &key) { return static_cast<TAnimModel *>(instances.nodes[key].get()); }
    TTrack *track(const std::string &key) { return static_cast<TTrack *>(tracks.nodes[key].get()); }



    fake_table<TAnimModel> instances;
    fake_table<TTrack> tracks;
    fake_table<TTraction> traction;
    fake_table<TTractionPowerSource> power_sources;
    std::map<std::string, std::map<std::string, std::unique_ptr<TSubModel>>> submodels;
    // Members are destroyed in reverse order of declaration, so the animations go before the
    // sub-models they point to.
    std::map<std::string, std::map<std::string, TSubModelAnimation>> animations;
};

TEST_F(SceneryEventTest, LightsSetTheGivenStatesUpToTheFirstUnsetOneAndKeepMinusOne) {
    for (const char *key : {"m1", "m2"}) {
        // The value 0.5 appears nowhere in the event, so a light that still holds it was certainly
        // not written. From "1 -1 0", light 0 becomes 1, light 1 keeps 0.5, light 2 becomes 0, and
        // the rest stay at 0.5.
        instance(key)->LightStates.fill(0.5f);
    }
    basic_event *event = add_bound_event("event l lights 0 m1|m2 1 -1 0 endevent");
    EXPECT_TRUE(launch_log_lines(event).empty()) << "lights log nothing";
    for (const char *key : {"m1", "m2"}) {
        const auto &states = instance(key)->LightStates;
        EXPECT_FLOAT_EQ(states[0], 1.0f) << key;
        EXPECT_FLOAT_EQ(states[1], 0.5f) << key;
        EXPECT_FLOAT_EQ(states[2], 0.0f) << key;
        for (std::size_t i = 3; i < states.size(); ++i) {
            EXPECT_FLOAT_EQ(states[i], 0.5f) << key << " light " << i;
        }
    }
}

TEST_F(SceneryEventTest, AnAnimationEventMovesOneAnimationPerInstanceAndReportsThroughItsDoneEvent) {
    // Exists before the event is bound, since binding looks for a completion event named after the
    // instance and sub-model. Only m2 has one, which gives the two animations different paths
    // later on.
    recording_event *done = add("m2.door:done");
    basic_event *event = add_bound_event("event a animation 0 m1|m2 rotate door 0 90 0 45 endevent");
    ASSERT_FALSE(event->ignored);
    auto &bound_animations = dynamic_cast<animation_event &>(*event).animations;
    ASSERT_EQ(bound_animations.size(), 2u);
    TSubModelAnimation &first = animations["m1"]["door"];
    TSubModelAnimation &second = animations["m2"]["door"];
    EXPECT_EQ(bound_animations[0], &first);
    EXPECT_EQ(bound_animations[1], &second);
    EXPECT_EQ(first.CompletionEvent, nullptr) << "m1.door:done does not exist";
    EXPECT_EQ(second.CompletionEvent, done);
    EXPECT_NE(submodels["m1"]["door"]->flags & submodel_flag::animated, 0u);

    EXPECT_EQ(launch_log_lines(event), (std::vector<std::string>{"Type: Animation"}));
    for (const TSubModelAnimation *animation : {&first, &second}) {
        EXPECT_EQ(animation->RotationTarget, glm::dvec3(0.0, 90.0, 0.0));
        EXPECT_DOUBLE_EQ(animation->RotationSpeed, 45.0);
    }
    // Only an animation that reports its arrival joins the global update list.
    EXPECT_EQ(first.Flags, TSubModelAnimation::rotating);
    // An animation with a completion event must be advanced even when nothing else updates it, so
    // the launch puts it on the global list; the first one, with nothing to report, stays off.
    EXPECT_EQ(second.Flags, TSubModelAnimation::rotating | TSubModelAnimation::on_update_list);
    EXPECT_EQ(TSubModelAnimation::global_update_list, &second);

    // An existing completion event is kept; a translation sets its own target.
    recording_event *other_done = add("m1.door:done");
    // The first animation had no completion event until now, so this second binding picks up the
    // newly added one.
    basic_event *slide = add_bound_event("event s animation 0 m1 translate door 0.5 0 0 2 endevent");
    EXPECT_EQ(first.CompletionEvent, other_done);
    launch_log_lines(slide);
    EXPECT_EQ(first.TranslationTarget, glm::dvec3(0.5, 0.0, 0.0));
    EXPECT_DOUBLE_EQ(first.TranslationSpeed, 2.0);
    // Nothing has advanced the animation since the first launch, so the rotation is still in
    // progress and the translation is added to it. Having a completion event now, it joins the
    // list at the head, ahead of the second animation.
    EXPECT_EQ(first.Flags, TSubModelAnimation::rotating | TSubModelAnimation::translating |
                               TSubModelAnimation::on_update_list);
    EXPECT_EQ(TSubModelAnimation::global_update_list, &first);
    EXPECT_EQ(first.NextOnUpdateList, &second);
}

TEST_F(SceneryEventTest, AnAnimationWithoutTheSubModelStopsBindingAndUnknownModesMoveNothing) {
    basic_event *event = add_bound_event("event a animation 0 m1|m2 rotate flap 0 90 0 45 endevent");
    EXPECT_TRUE(event->ignored);
    EXPECT_EQ(dynamic_cast<animation_event &>(*event).animations.size(), 1u) << "m1 bound before m2 failed";
    EXPECT_EQ(error_lines(), (std::vector<std::string>{
                                 "Bad event: \"a\" (type: animation) can't find submodel flap in model instance \"m2\"",
                             }));

    // Both events bind without error and log as usual, but neither mode sets a target or a flag.
    // The unknown mode is even accepted with no parameters after it.
    basic_event *digital = add_bound_event("event d animation 0 m1 digital door 0 90 0 45 endevent");
    basic_event *unknown = add_bound_event("event u animation 0 m1 wobble endevent");
    for (basic_event *still : {digital, unknown}) {
        EXPECT_EQ(launch_log_lines(still), (std::vector<std::string>{"Type: Animation"}));
    }
    EXPECT_EQ(animations["m1"]["door"].Flags, 0u);
}

TEST_F(SceneryEventTest, ASwitchEventThrowsItsSwitchesAndMarksThem) {
    basic_event *event = add_bound_event("event s switch 0 w1|w2 1 endevent");
    for (const char *key : {"w1", "w2"}) {
        // The marker is set by binding alone, while the switch state still waits for the launch.
        EXPECT_EQ(track(key)->EventMarkers, 0x100u) << key;
        EXPECT_EQ(track(key)->SwitchExtension->State, 0) << key;
    }
    EXPECT_TRUE(launch_log_lines(event).empty());
    for (const char *key : {"w1", "w2"}) {
        EXPECT_EQ(track(key)->SwitchExtension->State, 1) << key;
        EXPECT_EQ(track(key)->Segment, track(key)->SwitchExtension->Segments[1]) << key;
    }

    // Position 0 with a second blade parameter switches already at binding.
    basic_event *back = add_bound_event("event b switch 0 w1 0 0.3 0 endevent");
    EXPECT_EQ(track("w1")->SwitchExtension->State, 0);
    EXPECT_FLOAT_EQ(track("w1")->SwitchExtension->BladeSpeed, 0.3f);
    EXPECT_FLOAT_EQ(track("w1")->SwitchExtension->BladeOvertravel, 0.0f);
    EXPECT_EQ(track("w2")->SwitchExtension->State, 1);
    launch_log_lines(back);
    EXPECT_EQ(track("w1")->SwitchExtension->State, 0);
}

TEST_F(SceneryEventTest, ATrackVelocityEventSetsTheLimitOfItsTracks) {
    // A bit set in advance shows that binding adds its own marker instead of overwriting: 0x100
    // combined with 0x200 gives 0x300.
    track("p1")->EventMarkers = 0x100;
    basic_event *stop = add_bound_event("event v trackvel 0 p1 0 endevent");
    EXPECT_EQ(track("p1")->EventMarkers, 0x300u);
    EXPECT_EQ(launch_log_lines(stop), (std::vector<std::string>{"Type: TrackVel - [0.00]"}));
    EXPECT_DOUBLE_EQ(track("p1")->VelocityLimit(), 0.0);

    // Debug mode adds a second log line with the limit actually in force. The flag is global, so
    // it is put back below to keep later tests' logs unchanged.
    DebugModeFlag = true;
    basic_event *slow = add_bound_event("event w trackvel 0 p1 40 endevent");
    EXPECT_EQ(launch_log_lines(slow), (std::vector<std::string>{"Type: TrackVel - [40.00]", "actual track velocity for p1 [40.00]"}));
    DebugModeFlag = false;
    EXPECT_DOUBLE_EQ(track("p1")->VelocityLimit(), 40.0);
}

TEST_F(SceneryEventTest, AVoltageEventSetsTheNominalVoltageOfItsPowerSources) {
    auto *first = static_cast<TTractionPowerSource *>(power_sources.nodes["ps1"].get());
    auto *second = static_cast<TTractionPowerSource *>(power_sources.nodes["ps2"].get());
    ASSERT_DOUBLE_EQ(first->NominalVoltage, 3000.0);
    basic_event *cut = add_bound_event("event v voltage 0 ps1|ps2 0 endevent");
    basic_event *restore = add_bound_event("event r voltage 0 ps1 3300 endevent");
    EXPECT_EQ(launch_log_lines(cut), (std::vector<std::string>{"Type: Voltage [0.00]"}));
    EXPECT_DOUBLE_EQ(first->NominalVoltage, 0.0);
    EXPECT_DOUBLE_EQ(second->NominalVoltage, 0.0);
    // The load is requested between two ticks, so the source has gone through a full step with
    // demand but no voltage before its current is checked.
    first->Tick(0.1);
    first->CurrentFor(10.0);
    first->Tick(0.1);
    EXPECT_DOUBLE_EQ(first->CurrentFor(10.0), 0.0) << "a source without voltage drives no current";
    launch_log_lines(restore);
    EXPECT_DOUBLE_EQ(first->NominalVoltage, 3300.0);
    EXPECT_DOUBLE_EQ(second->NominalVoltage, 0.0);
    // The restored voltage drives current at once, with no tick in between.
    EXPECT_GT(first->CurrentFor(10.0), 0.0);
}

TEST_F(SceneryEventTest, AVisibleEventShowsOrHidesModelsTracksAndWires) {
    // One name list mixes three kinds of item, so each name has to be found in whichever table
    // holds it. Both events are bound before either launches, and a single launch changes all
    // three items.
    basic_event *hide = add_bound_event("event h visible 0 p1|m1|k1 0 endevent");
    basic_event *show = add_bound_event("event s visible 0 p1|m1|k1 1 endevent");
    ASSERT_FALSE(hide->ignored);
    scene::basic_node *items[] = {track("p1"), instance("m1"), traction.nodes["k1"].get()};
    EXPECT_TRUE(launch_log_lines(hide).empty());
    for (const scene::basic_node *item : items) {
        EXPECT_FALSE(item->visible) << item->name;
    }
    launch_log_lines(show);
    for (const scene::basic_node *item : items) {
        EXPECT_TRUE(item->visible) << item->name;
    }
    basic_event *missing = add_bound_event("event x visible 0 nowhere 0 endevent");
    EXPECT_TRUE(missing->ignored);
    EXPECT_EQ(error_lines().back(), "Bad event: \"x\" (type: visible) can't find item \"nowhere\"");
}

TEST_F(SceneryEventTest, AFrictionEventSetsTheGlobalFrictionFactor) {
    // The word none fills the place of the target list, because this event acts on a global
    // setting and not on a scenery item.
    basic_event *event = add_bound_event("event f friction 0 none 0.6 endevent");
    EXPECT_EQ(launch_log_lines(event), (std::vector<std::string>{"Type: Friction"}));
    EXPECT_FLOAT_EQ(Global.friction_factor, 0.6f);
}

} // namespace
} // namespace vk38::test
