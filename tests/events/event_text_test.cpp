/*
 * Checks the text form of events by sending "event" sections through the reader and the writer and
 * comparing the text, the parsed fields and the reported messages. Most tests go through
 * read_event or read_events, which create each event from its name and kind and then let it read
 * the rest of its section; written gives the text back. Tests that need file names and line
 * numbers in messages drive a cParser over a file themselves, in the same order. The fixture
 * resets the settings, logs and scheduler around each test, so expected log and error lines come
 * from that test alone.
 */
#include "events/control_events.h"
#include "events/memcell_events.h"
#include "events/scenery_events.h"
#include "tests/events/event_test_support.h"

#include <cmath>

namespace vk38::test {
namespace {

using EventTextTest = EventTest;

// One event of every kind the reader knows, written the loose ways scenery
// files use (capitals, "," in target lists, ";" as a separator, conditions in
// any order), and the text the writer gives for them.
constexpr const char *every_kind =
    "event Cell_Set updatevalues 0 C1|c2 \"Wait for orders\" 5 * condition memcompare * 5 * trackfree propability 0.5 endevent\n"
    "event cell_add addvalues 0 c1 x 2 * endevent\n"
    "event cell_copy copyvalues 1.5 c2 c1 2 endevent\n"
    "event cell_get getvalues 0 c1 endevent\n"
    "event stop_put putvalues 0 none 10 0.5 -20 SetVelocity 40 none endevent\n"
    "event who whois 0 c3 16 endevent\n"
    "event log_all logvalues 0 none endevent\n"
    "event junction multiple 0 none cell_set cell_add else stop_put condition propability 1 endevent\n"
    "event sw1_plus switch 0 sw1 1 0.5 2 endevent\n"
    "event slow trackvel 0 t1,t2 40 randomdelay 2.5 endevent\n"
    "event bell sound 0 snd1 1 2 endevent\n"
    "event gate_up animation 0 gate1 rotate Arm 0 85 0 10 endevent\n"
    "event lamps lights 0 mast1 1 -1 0.5 endevent\n"
    "event feed voltage 0 ps1 3000 endevent\n"
    "event hide visible 0 tree1 no endevent\n"
    "event wet friction 0 none 0.75 endevent\n"
    "event note message -2 none Stop; at the signal endevent\n"
    "event \"Yard Exit\" trackvel 0 none 20 endevent\n";

// Differs from the loose text where the writer settles on one form: bare names come back in lower
// case, "," between targets becomes "|", "no" becomes 0, and the conditions are put in a fixed
// order. "Stop; at the signal" is split by the ";", joined again with single spaces and quoted.
// Sections keep their order, and each ends in "endevent" and a line break, because the tests
// compare the whole string.
constexpr const char *every_kind_written =
    "event cell_set updatevalues 0 c1|c2 \"Wait for orders\" 5 * condition trackfree propability 0.5 memcompare * 5 * endevent\n"
    "event cell_add addvalues 0 c1 x 2 * endevent\n"
    "event cell_copy copyvalues 1.5 c2 c1 2 endevent\n"
    "event cell_get getvalues 0 c1 endevent\n"
    "event stop_put putvalues 0 none 10 0.5 -20 \"SetVelocity\" 40 none endevent\n"
    "event who whois 0 c3 16 endevent\n"
    "event log_all logvalues 0 none endevent\n"
    "event junction multiple 0 none cell_set cell_add else stop_put condition propability 1 endevent\n"
    "event sw1_plus switch 0 sw1 1 0.5 2 endevent\n"
    "event slow trackvel 0 t1|t2 40 randomdelay 2.5 endevent\n"
    "event bell sound 0 snd1 1 2 endevent\n"
    "event gate_up animation 0 gate1 rotate arm 0 85 0 10 endevent\n"
    "event lamps lights 0 mast1 1 -1 0.5 endevent\n"
    "event feed voltage 0 ps1 3000 endevent\n"
    "event hide visible 0 tree1 0 endevent\n"
    "event wet friction 0 none 0.75 endevent\n"
    "event note message -2 none \"stop at the signal\" endevent\n"
    "event \"Yard Exit\" trackvel 0 none 20 endevent\n";

// Puts all events into one stream in their given order and adds nothing between them, as each
// event ends its own line. The result can therefore be compared directly with every_kind_written.
std::string written_all(const std::vector<std::unique_ptr<basic_event>> &events) {
    std::ostringstream out;
    for (const auto &event : events) {
        event->write_definition(out);
    }
    return out.str();
}

// Reads the loose text, writes it, then reads and writes that result again. The second pass must
// change nothing, so written text is a stable form that can be saved any number of times.
TEST_F(EventTextTest, EveryKindReadsWritesAndReadsAgainToTheSameText) {
    const auto events = read_events(every_kind);
    // A fatal check, since a section that was skipped or swallowed would shift the rest and make
    // the long text comparison hard to read.
    ASSERT_EQ(events.size(), 18u);
    const std::string first = written_all(events);
    EXPECT_EQ(first, every_kind_written);
    EXPECT_EQ(written_all(read_events(first)), first);
}

TEST_F(EventTextTest, ExportThroughTheSchedulerReadsBackWhole) {
    // The vector returned by read_events lives until the loop ends, so each event can be moved out
    // of it into the scheduler, which then owns it.
    for (auto &event : read_events(every_kind)) {
        Events.add_event(std::move(event));
    }
    std::ostringstream out;
    Events.write_definitions(out);
    // Events must come out in the order they were added. Nothing follows the second heading
    // because the test adds no launchers.
    EXPECT_EQ(out.str(), std::string("// events\n") + every_kind_written + "// event launchers\n");
    EXPECT_EQ(written_all(read_events(out.str())), every_kind_written) << "the comment lines are skipped";
}

// The indices follow the order of the sections in every_kind, so a new section put in the middle
// shifts all later ones. Each dynamic_cast to a reference also checks the kind, as it throws
// std::bad_cast when the event is of another class.
TEST_F(EventTextTest, EveryKindGetsItsParameters) {
    const auto events = read_events(every_kind);
    ASSERT_EQ(events.size(), 18u);

    const auto &set = dynamic_cast<const updatevalues_event &>(*events[0]);
    EXPECT_EQ(set.kind_name(), "updatevalues");
    // The section gives a text, 5 and "*". The star leaves the second value's flag unset, so only
    // two of the three parts count as given.
    EXPECT_EQ(set.input_flags, input_event::text_given | input_event::value1_given);
    EXPECT_EQ(set.input_text, "Wait for orders");
    EXPECT_DOUBLE_EQ(set.input_value1, 5.0);
    // "memcompare * 5 *" contributes only the flag for the first value, because stars mark parts
    // that are not compared. The track and probability conditions each add a flag of their own.
    EXPECT_EQ(set.condition.flags, event_condition::tracks_free | event_condition::random_draw |
                                       event_condition::compare_value1);
    EXPECT_FLOAT_EQ(set.condition.probability, 0.5f);

    const auto &add = dynamic_cast<const updatevalues_event &>(*events[1]);
    // "addvalues" shares its class with "updatevalues" and differs by add_flag, which is kept in
    // the same field as the flags for the given parts.
    EXPECT_EQ(add.input_flags, input_event::add_flag | input_event::text_given | input_event::value1_given);

    const auto &copy = dynamic_cast<const copyvalues_event &>(*events[2]);
    // In "c2 c1 2" the target cell comes first, then the cell copied from, then the number that
    // goes straight into input_flags.
    EXPECT_EQ(copy.input_cell_name, "c1");
    EXPECT_EQ(copy.input_flags, 2);
    EXPECT_DOUBLE_EQ(copy.delay, 1.5);

    const auto &put = dynamic_cast<const putvalues_event &>(*events[4]);
    // The coordinates stay as written because read_events starts with scratch data that holds no
    // origin.
    EXPECT_EQ(put.input_location, glm::dvec3(10.0, 0.5, -20.0));
    EXPECT_EQ(put.source_text(), "SetVelocity");
    EXPECT_EQ(put.source_command(), command_codes::set_velocity);
    EXPECT_TRUE(put.passive);
    EXPECT_DOUBLE_EQ(put.source_value(1), 40.0);
    // "none" in place of the second value works like a star does elsewhere: its flag stays unset.
    EXPECT_EQ(put.input_flags, input_event::text_given | input_event::value1_given);

    EXPECT_EQ(dynamic_cast<const whois_event &>(*events[5]).input_flags, 16);

    const auto &junction = dynamic_cast<const multi_event &>(*events[7]);
    // "else" is a switch and not a child. It leaves three children, with the two before it in the
    // main list and stop_put outside it, and else_toggle stays true after an odd number of "else"
    // words.
    ASSERT_EQ(junction.children.size(), 3u);
    EXPECT_TRUE(junction.children[1].main_list);
    EXPECT_FALSE(junction.children[2].main_list);
    EXPECT_EQ(junction.children[2].name, "stop_put");
    EXPECT_TRUE(junction.else_toggle);

    const auto &sw = dynamic_cast<const switch_event &>(*events[8]);
    EXPECT_EQ(sw.position, 1);
    EXPECT_FLOAT_EQ(sw.blade_param1, 0.5f);
    EXPECT_FLOAT_EQ(sw.blade_param2, 2.0f);

    const auto &slow = dynamic_cast<const track_event &>(*events[9]);
    EXPECT_FLOAT_EQ(slow.velocity, 40.0f);
    EXPECT_DOUBLE_EQ(slow.delay_random, 2.5);

    const auto &bell = dynamic_cast<const sound_event &>(*events[10]);
    EXPECT_TRUE(bell.targets.empty()) << "sounds keep their own list";
    ASSERT_EQ(bell.sounds.size(), 1u);
    EXPECT_EQ(bell.sounds[0].name, "snd1");
    EXPECT_EQ(bell.mode, 1);
    EXPECT_EQ(bell.channel, 2);

    const auto &gate = dynamic_cast<const animation_event &>(*events[11]);
    EXPECT_EQ(gate.mode, animation_event::mode_rotate);
    EXPECT_EQ(gate.submodel_name, "arm");
    // Of the four numbers 0 85 0 10, the first three are the offset and the last is the speed.
    EXPECT_EQ(gate.offset, glm::dvec3(0.0, 85.0, 0.0));
    EXPECT_DOUBLE_EQ(gate.speed, 10.0);

    const auto &lamps = dynamic_cast<const lights_event &>(*events[12]);
    EXPECT_FLOAT_EQ(lamps.states[1], -1.0f);
    // Three states are given, so the fourth is still NaN. NaN marks a state that was not given,
    // which -1 could not do because it is a usable state, as the second lamp shows. NaN equals
    // nothing, itself included, so it has to be tested with isnan.
    EXPECT_TRUE(std::isnan(lamps.states[3]));

    EXPECT_FLOAT_EQ(dynamic_cast<const voltage_event &>(*events[13]).voltage, 3000.0f);
    EXPECT_FALSE(dynamic_cast<const visible_event &>(*events[14]).visible);
    EXPECT_FLOAT_EQ(dynamic_cast<const friction_event &>(*events[15]).friction, 0.75f);
    EXPECT_EQ(dynamic_cast<const message_event &>(*events[16]).text, "stop at the signal");
    EXPECT_DOUBLE_EQ(events[16]->delay, -2.0);
    // A quoted name keeps its capitals and its space, while the bare Cell_Set in the first section
    // is read as cell_set.
    EXPECT_EQ(events[17]->name, "Yard Exit");
}

TEST_F(EventTextTest, TargetListsSplitAtBarsAndCommas) {
    const auto event = read_event("event A_B trackvel 0 t1|t2,T3 40 endevent");
    EXPECT_EQ(event->name, "a_b");
    ASSERT_EQ(event->targets.size(), 3u);
    EXPECT_EQ(event->targets[2].name, "t3");
    EXPECT_FLOAT_EQ(dynamic_cast<const track_event &>(*event).velocity, 40.0f);
    // Empty pieces and "none" are dropped wherever they stand in the list, and a "," at its end
    // adds no target, so only t1 is left.
    EXPECT_TRUE(read_event("event x trackvel 0 none|t1||none, 40 endevent")->targets.size() == 1u);
}

// Words after the parameters are passed over until "endevent", but "randomdelay" is still picked
// out from among them with its number. The writer then gives the delay without the extra words.
TEST_F(EventTextTest, RandomDelayIsReadAmongTheTrailingTokens) {
    const auto event = read_event("event x trackvel 0 none 40 extra words randomdelay 2.5 more endevent");
    EXPECT_TRUE(event->targets.empty());
    EXPECT_DOUBLE_EQ(event->delay_random, 2.5);
    EXPECT_EQ(written(*event), "event x trackvel 0 none 40 randomdelay 2.5 endevent\n");
}

// A name starting with "none_" marks the event as ignored, but its section is still read up to
// "endevent". Otherwise the leftover tokens would get in the way of the event that follows.
TEST_F(EventTextTest, NoneNameIsReadInFullAndIgnored) {
    const auto events = read_events("event none_x switch 0 sw1 1 endevent event y friction 0 none 1 endevent");
    ASSERT_EQ(events.size(), 2u);
    EXPECT_TRUE(events[0]->ignored);
    EXPECT_EQ(events[1]->name, "y");
    EXPECT_FALSE(events[1]->ignored);
}

// Ten states are given for eight places. The ninth and tenth are dropped and reported one by one,
// so the same error line appears twice.
TEST_F(EventTextTest, LightsKeepEightStatesAndReportTheRest) {
    const auto many = read_event("event l lights 0 m1 1 2 3 4 5 6 7 8 9 10 endevent");
    EXPECT_EQ(written(*many), "event l lights 0 m1 1 2 3 4 5 6 7 8 endevent\n");
    const std::string line = "Bad event: \"l\" (type: lights) with more than 8 parameters";
    EXPECT_EQ(error_lines(), (std::vector<std::string>{line, line}));
    const auto few = read_event("event l3 lights 0 m1 1 0 1 endevent");
    // Only the states that were given are written, without filling up to eight.
    EXPECT_EQ(written(*few), "event l3 lights 0 m1 1 0 1 endevent\n");
}

TEST_F(EventTextTest, UpdateValuesWithStarsGivesOnlyThoseParts) {
    const auto event = read_event("event u updatevalues 0 c1 * 5 * endevent");
    const auto &update = dynamic_cast<const updatevalues_event &>(*event);
    EXPECT_EQ(update.input_flags, input_event::value1_given);
    EXPECT_EQ(written(*event), "event u updatevalues 0 c1 * 5 * endevent\n");
    // Tokens between the third value and "condition" are passed over, so stray words do not hide
    // the condition.
    const auto skipped = read_event("event v updatevalues 0 c1 a b c stray tokens condition trackoccupied endevent");
    EXPECT_EQ(dynamic_cast<const updatevalues_event &>(*skipped).condition.flags, event_condition::tracks_occupied);
}

TEST_F(EventTextTest, SwitchWritesTheBladeParametersThatAreSet) {
    struct row {
        const char *parameters;
        const char *written;
    };
    // -1 stands for a blade parameter that is not set, and unset ones at the end are left out. In
    // "0 -1 0" the first is unset but the second is not, so -1 must be written to hold its place;
    // without it the 0 would be read back as the first parameter. Each written part ends in a
    // space, as the writer puts one after each value.
    const row rows[] = {
        {"1 0.5 2", "1 0.5 2 "},
        {"1 -1 -1", "1 "},
        {"0", "0 "},
        {"0 -1 0", "0 -1 0 "},
        {"1 3", "1 3 "},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.parameters);
        const auto event = read_event(std::string("event s switch 0 sw1 ") + r.parameters + " endevent");
        EXPECT_EQ(written(*event), std::string("event s switch 0 sw1 ") + r.written + "endevent\n");
    }
}

// A missing optional value must not take the word "randomdelay" in its place. The value keeps its
// default, 0 for a sound's channel and 7 for the flags of copyvalues and whois, and the delay is
// still read.
TEST_F(EventTextTest, OptionalValuesStopAtRandomDelay) {
    const auto sound = read_event("event s sound 0 a|b -1 randomdelay 4 endevent");
    EXPECT_EQ(dynamic_cast<const sound_event &>(*sound).channel, 0);
    EXPECT_DOUBLE_EQ(sound->delay_random, 4.0);
    EXPECT_EQ(written(*sound), "event s sound 0 a|b -1 randomdelay 4 endevent\n");
    const auto copy = read_event("event c copyvalues 0 c2 c1 randomdelay 1 endevent");
    EXPECT_EQ(dynamic_cast<const copyvalues_event &>(*copy).input_flags, 7);
    EXPECT_DOUBLE_EQ(copy->delay_random, 1.0);
    const auto who = read_event("event w whois 0 c1 endevent");
    EXPECT_EQ(dynamic_cast<const whois_event &>(*who).input_flags, 7);
}

// create_event_from_parser logs the kind and returns null, and read_events then skips to
// "endevent". Only y is left in the result.
TEST_F(EventTextTest, UnrecognisedKindIsLoggedAndTheNextSectionReads) {
    const auto events = read_events("event x blink 0 none endevent event y friction 0 none 1 endevent");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]->name, "y");
    const auto lines = log_lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "Bad event: unrecognized type \"blink\" specified for event \"x\"."),
              lines.end());
    EXPECT_TRUE(error_lines().empty()) << "the normal log only";
}

TEST_F(EventTextTest, MessagesFromFilesNameTheFileAndLine) {
    write_file("scenery/events.scn", "// signals\nevent x blink 0 none endevent\n"
                                     "event l lights 0 m1\n 1 2 3 4 5 6 7 8 9 endevent\n");
    cParser parser("scenery/events.scn", cParser::buffer_FILE);
    scene::scratch_data scratch;
    parser.ExpectToken("event");
    EXPECT_EQ(create_event_from_parser(parser, scratch), nullptr);
    EXPECT_EQ(log_lines().back(), "Bad event: unrecognized type \"blink\" specified for event \"x\". "
                                  "(file \"scenery/events.scn\", line 2)");
    // Creating the event took only its name and kind, so "0 none endevent" is still to be passed
    // before the next section.
    parser.SkipToken(3);
    parser.ExpectToken("event");
    auto lights = create_event_from_parser(parser, scratch);
    ASSERT_TRUE(lights);
    lights->read_definition(parser, scratch);
    EXPECT_EQ(error_lines(), (std::vector<std::string>{"Bad event: \"l\" (type: lights) with more than 8 "
                                                       "parameters (file \"scenery/events.scn\", line 4)"}));
}

TEST_F(EventTextTest, SectionCutShortIsReportedAndKeepsTheDefaults) {
    // The file ends right after the switch position, with no "endevent". The position must be kept
    // although read_definition returns false.
    write_file("cut.scn", "event s switch 0 sw1\n1");
    cParser parser("cut.scn", cParser::buffer_FILE);
    scene::scratch_data scratch;
    parser.ExpectToken("event");
    auto event = create_event_from_parser(parser, scratch);
    ASSERT_TRUE(event);
    EXPECT_FALSE(event->read_definition(parser, scratch));
    EXPECT_EQ(dynamic_cast<const switch_event &>(*event).position, 1);
    EXPECT_EQ(error_lines(), (std::vector<std::string>{"Bad event: \"s\" ends before \"endevent\" (file \"cut.scn\", line 2)"}));

    // read_event does not look at the result of read_definition, so a section that is cut short
    // still gives an event whose defaults can be checked.
    const auto sw = read_event("event s switch 0 sw1");
    EXPECT_EQ(dynamic_cast<const switch_event &>(*sw).position, 0);
    EXPECT_FLOAT_EQ(dynamic_cast<const switch_event &>(*sw).blade_param1, -1.0f);
    const auto put = read_event("event p putvalues 0 none 1 2");
    // Coordinates that were not reached stay 0, so "1 2" gives (1, 2, 0).
    EXPECT_EQ(dynamic_cast<const putvalues_event &>(*put).input_location, glm::dvec3(1.0, 2.0, 0.0));
    EXPECT_EQ(dynamic_cast<const putvalues_event &>(*put).input_flags, 0);
    const auto anim = read_event("event a animation 0 m1 translate arm 1");
    EXPECT_EQ(dynamic_cast<const animation_event &>(*anim).offset, glm::dvec3(1.0, 0.0, 0.0));
}

// Each section but the last ends before its parameters are complete. "endevent", in any capitals,
// must end the section even where a value is expected; a reader that took it as a value would run
// on into the next event and return fewer than seven.
TEST_F(EventTextTest, MissingParametersDoNotSwallowTheNextSection) {
    const auto events = read_events("event s switch 0 sw1 endevent\n"
                                    "event u updatevalues 0 c1 EndEvent\n"
                                    "event c copyvalues 0 c1 endevent\n"
                                    "event a animation 0 m1 rotate endevent\n"
                                    "event p putvalues 0 none 1 endevent\n"
                                    "event m multiple 0 c1 a condition memcompare endevent\n"
                                    "event f friction 0 none 2 endevent\n");
    ASSERT_EQ(events.size(), 7u);
    // "memcompare" with no operands after it sets no compare flag, so the event is left without
    // conditions.
    EXPECT_EQ(dynamic_cast<const multi_event &>(*events[5]).condition.flags, 0);
    EXPECT_EQ(dynamic_cast<const switch_event &>(*events[0]).position, 0);
    EXPECT_EQ(dynamic_cast<const updatevalues_event &>(*events[1]).input_flags, 0);
    EXPECT_EQ(dynamic_cast<const copyvalues_event &>(*events[2]).input_cell_name, "");
    EXPECT_EQ(dynamic_cast<const animation_event &>(*events[3]).submodel_name, "");
    EXPECT_EQ(dynamic_cast<const putvalues_event &>(*events[4]).input_text, "");
    EXPECT_FLOAT_EQ(dynamic_cast<const friction_event &>(*events[6]).friction, 2.0f);
}

TEST_F(EventTextTest, PutValuesLocationTakesTheScenarioOrigin) {
    scene::scratch_data scratch;
    scratch.origins = {glm::dvec3(1000.0, 0.0, 0.0), glm::dvec3(1500.0, 10.0, -200.0)};
    const auto event = read_event("event p putvalues 0 none 10 1 20 ShuntVelocity 25 none endevent", scratch);
    const auto &put = dynamic_cast<const putvalues_event &>(*event);
    // Only the last origin in the list is added: 1500 + 10, 10 + 1 and -200 + 20. The first one,
    // at 1000, must not be added on top.
    EXPECT_EQ(put.source_location(), glm::dvec3(1510.0, 11.0, -180.0));
    EXPECT_EQ(put.source_command(), command_codes::shunt_velocity);
    // The location is written with the origin already added, so the text is to be read back with
    // no origin in force, or the offset would be added twice.
    EXPECT_EQ(written(*event), "event p putvalues 0 none 1510 11 -180 \"ShuntVelocity\" 25 none endevent\n");
}

TEST_F(EventTextTest, PutValuesCommandsAreClassified) {
    struct row {
        const char *text;
        command_code code;
        const char *stored;
    };
    // Commands are matched in full and by exact capitals, so "setvelocity" and
    // "SetProximityVelocity" count as other. A passenger stop is known by its prefix; its stored
    // text loses everything from "#" on, and its two non-ASCII bytes become plain "l" and "e". The
    // remaining texts are stored unchanged.
    const row rows[] = {
        {"SetVelocity", command_codes::set_velocity, "SetVelocity"},
        {"RoadVelocity", command_codes::road_velocity, "RoadVelocity"},
        {"SectionVelocity", command_codes::section_velocity, "SectionVelocity"},
        {"ShuntVelocity", command_codes::shunt_velocity, "ShuntVelocity"},
        {"OutsideStation", command_codes::outside_station, "OutsideStation"},
        {"PassengerStopPoint:Dolna\xb3\xea#track 2", command_codes::passenger_stop_point,
         "PassengerStopPoint:Dolnale"},
        {"setvelocity", command_codes::other, "setvelocity"},
        {"SetProximityVelocity", command_codes::other, "SetProximityVelocity"},
        {"Wait_for_orders", command_codes::other, "Wait_for_orders"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.text);
        const auto event = read_event(std::string("event p putvalues 0 none 0 0 0 \"") + r.text + "\" 1 2 endevent");
        EXPECT_EQ(event->source_command(), r.code);
        EXPECT_EQ(event->source_text(), r.stored);
        // Recognised commands make the event passive, and a text that is no known command leaves
        // it active.
        EXPECT_EQ(event->passive, r.code != command_codes::other);
        EXPECT_DOUBLE_EQ(event->source_value(1), 1.0);
        EXPECT_DOUBLE_EQ(event->source_value(2), 2.0);
    }
}

TEST_F(EventTextTest, MultipleEventListsAndLinksToNoneEvents) {
    const auto event = read_event("event m multiple 0 c1 a none_b else c else d randomdelay 1 endevent");
    const auto &multi = dynamic_cast<const multi_event &>(*event);
    // The link to none_b is dropped with a log line, which leaves a, c and d. The first "else"
    // puts c outside the main list and the second switches back, so d is in the main list again
    // and else_toggle ends false.
    ASSERT_EQ(multi.children.size(), 3u);
    EXPECT_TRUE(multi.children[0].main_list);
    EXPECT_FALSE(multi.children[1].main_list);
    EXPECT_TRUE(multi.children[2].main_list);
    EXPECT_FALSE(multi.else_toggle);
    EXPECT_DOUBLE_EQ(event->delay_random, 1.0);
    const auto lines = log_lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Multi-event \"m\" ignored link to event \"none_b\""),
              lines.end());
    EXPECT_EQ(written(*event), "event m multiple 0 c1 a d randomdelay 1 endevent\n");
}

// "probability" is not a condition word here. It is passed over along with its 0.9, the value from
// "propability" stays 0.25, and the trackfree after it is still read.
TEST_F(EventTextTest, ConditionsAreWrittenInAFixedOrder) {
    const auto event = read_event("event m multiple 0 t1|t2 a condition memcompare Busy * 2 propability 0.25 "
                                  "trackoccupied probability 0.9 trackfree endevent");
    const auto &condition = dynamic_cast<const multi_event &>(*event).condition;
    EXPECT_EQ(condition.text, "Busy");
    // 0x3f covers all six condition flags. The star in "memcompare Busy * 2" leaves out just the
    // one for the first value.
    EXPECT_EQ(condition.flags, 0x3f & ~event_condition::compare_value1);
    EXPECT_EQ(written(*event), "event m multiple 0 t1|t2 a condition trackoccupied trackfree propability 0.25 "
                               "memcompare \"Busy\" * 2 endevent\n");
}

TEST_F(EventTextTest, AnimationModeWords) {
    // The length is given because the data holds a zero byte, at which a plain C string would end.
    // The 29 bytes are 25 characters, the zero, two more bytes and the literal's own closing zero.
    // The file is put under "models", while the event names it relative to that folder.
    write_file("models/gates/arm.vmd", std::string("Vocaloid Motion Data 0002\0\x01\x02", 29));
    const auto motion = read_event("event a animation 0 m1 gates/arm.vmd arm 1 2 3 4 endevent");
    const auto &anim = dynamic_cast<const animation_event &>(*motion);
    EXPECT_EQ(anim.mode, animation_event::mode_motion);
    EXPECT_EQ(anim.motion_data.size(), 29u);
    EXPECT_EQ(written(*motion), "event a animation 0 m1 gates/arm.vmd arm 1 2 3 4 endevent\n");

    // A motion file that can't be read does not reject the event; it only leaves motion_data
    // empty. The next case does the same with a folder that bears a motion file's name.
    const auto missing = read_event("event b animation 0 m1 gone.vmd arm 1 2 3 4 endevent");
    EXPECT_TRUE(dynamic_cast<const animation_event &>(*missing).motion_data.empty());
    std::filesystem::create_directories(dir / "models" / "folder.vmd");
    const auto folder = read_event("event c animation 0 m1 folder.vmd arm 1 2 3 4 endevent");
    EXPECT_TRUE(dynamic_cast<const animation_event &>(*folder).motion_data.empty());

    const auto digital = read_event("event d animation 0 m1 digital clock 0 0 0 1 endevent");
    EXPECT_EQ(dynamic_cast<const animation_event &>(*digital).mode, animation_event::mode_digital);
    EXPECT_EQ(written(*digital), "event d animation 0 m1 digital clock 0 0 0 1 endevent\n");

    // An unknown mode word drops the parameters after it as well. The writer puts "none" there,
    // and that text must read back to the same event.
    const auto unknown = read_event("event e animation 0 m1 wobble arm 1 2 3 4 endevent");
    EXPECT_EQ(dynamic_cast<const animation_event &>(*unknown).mode, animation_event::mode_none);
    EXPECT_EQ(dynamic_cast<const animation_event &>(*unknown).submodel_name, "");
    EXPECT_EQ(written(*unknown), "event e animation 0 m1 none endevent\n");
    EXPECT_EQ(written(*read_event(written(*unknown))), written(*unknown));
}

TEST_F(EventTextTest, TextsWithSeparatorsCapitalsOrCommentMarksAreQuoted) {
    struct row {
        const char *text;
        const char *written;
    };
    const row rows[] = {
        {"plain", "plain"},
        {"two words", "\"two words\""},
        {"a;b", "\"a;b\""},
        {"Capital", "\"Capital\""},
        {"http://x", "\"http://x\""},
        {"a/*b", "\"a/*b\""},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.text);
        const auto event = read_event(std::string("event u updatevalues 0 c1 \"") + r.text + "\" * * endevent");
        const std::string text = written(*event);
        EXPECT_EQ(text, std::string("event u updatevalues 0 c1 ") + r.written + " * * endevent\n");
        // Both sides of this check come from the reader, so the next one compares with the row's
        // own text and would catch a loss that both readings share.
        EXPECT_EQ(read_event(text)->source_text(), event->source_text());
        EXPECT_EQ(dynamic_cast<const updatevalues_event &>(*read_event(text)).input_text, r.text);
    }
}

// The quotes go around the list and not around single names, and the list is split at "|" after
// they are taken off. Inside them "Cell A" keeps its space and its capitals.
TEST_F(EventTextTest, TargetListNeedingQuotesIsQuotedWhole) {
    const auto event = read_event("event u updatevalues 0 \"Cell A|c2\" * 1 * endevent");
    ASSERT_EQ(event->targets.size(), 2u);
    EXPECT_EQ(event->targets[0].name, "Cell A");
    const std::string text = written(*event);
    EXPECT_EQ(text, "event u updatevalues 0 \"Cell A|c2\" * 1 * endevent\n");
    EXPECT_EQ(written(*read_event(text)), text);
}

// Six significant digits, the usual stream precision, would turn 1234567.125 into 1.23457e+06 and
// move the location. Very small numbers may be written with an exponent, which the reader accepts.
TEST_F(EventTextTest, NumbersAreWrittenInTheirShortestExactForm) {
    const auto event = read_event("event f friction 0.1234567 none 0.1 randomdelay 123456.789 endevent");
    EXPECT_EQ(written(*event), "event f friction 0.1234567 none 0.1 randomdelay 123456.789 endevent\n");
    const auto put = read_event("event p putvalues 0 none 1234567.125 0 -0.000001 x 1e-7 none endevent");
    const std::string text = written(*put);
    EXPECT_EQ(text, "event p putvalues 0 none 1234567.125 0 -1e-06 x 1e-07 none endevent\n");
    // Compared without a tolerance, because the written digits must give back exactly the same
    // numbers.
    EXPECT_EQ(read_event(text)->source_location(), put->source_location());
}

TEST_F(EventTextTest, VisibleReadsTheBooleanWords) {
    // Of these words only "true", "yes" and "1" mean visible. Others read as false, even "on".
    for (const auto &[word, visible] : std::vector<std::pair<std::string, bool>>{
             {"true", true}, {"yes", true}, {"1", true}, {"0", false}, {"false", false}, {"on", false}}) {
        SCOPED_TRACE(word);
        EXPECT_EQ(dynamic_cast<const visible_event &>(*read_event("event v visible 0 n1 " + word + " endevent")).visible,
                  visible);
    }
}

TEST_F(EventTextTest, LuaEventsAreWrittenWithTheirKindName) {
    // The event is built directly with a null argument, which is enough for writing, since only
    // its name, kind, delay and empty target list appear in the text.
    lua_event lua(nullptr);
    lua.name = "script_ev";
    EXPECT_EQ(written(lua), "event script_ev lua 0 none endevent\n");
    EXPECT_TRUE(read_events(written(lua)).empty()) << "the reader does not know the kind";
}

} // namespace
} // namespace vk38::test
