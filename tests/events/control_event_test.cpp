/*
 * Tests multiple events, conditional value updates and script events, from their text form through
 * binding to launch. The fixture supplies tracks, memory cells and recording child events; a test
 * builds an event from a scenario line, launches it directly or through the Events scheduler, and
 * reads the outcome from Launches, the log or the cell. Item tables and cells have to be in place
 * before an event is bound, since binding looks its targets up by name. Launches, the log and
 * LuaCalls are shared records, cleared before the part that counts them.
 */
#include "events/control_events.h"
#include "events/memcell_events.h"
#include "tests/events/event_test_support.h"
#include "track/track.h"
#include "vehicle/dynamic_object.h"

#include <algorithm>

namespace vk38::test {
namespace {

// Makes ApplyValues write the text and both numbers, so that no part of a cell is left over from
// an earlier case.
constexpr unsigned all_parts = TMemCell::text_part | TMemCell::value1_part | TMemCell::value2_part;

// Tracks t1 and t2, cells c1 and c2, and the recording events a, b and c that
// run inside the schedule call that dispatches them.
class ControlEventTest : public EventTest {
protected:
    // The track finder is installed before any event is bound; without it the names t1 and t2
    // would not resolve and the track conditions would be dropped.
    void SetUp() override {
        EventTest::SetUp();
        tracks.add("t1");
        tracks.add("t2");
        event_item_tables tables;
        tables.track = tracks.finder();
        set_event_item_tables(tables);
        c1 = add_cell("c1");
        c2 = add_cell("c2");
        for (const char *child : {"a", "b", "c"}) {
            add(child, 0.0, 0, true);
        }
    }

    // The cast is unchecked, so the key has to be one of the tracks added in SetUp.
    TTrack *track(const std::string &key) { return static_cast<TTrack *>(tracks.nodes[key].get()); }


    // Launches the event now and gives the names of the children that ran.
    static std::vector<std::string> run(basic_event *event) {
        // Clearing first limits the result to this launch. launch() is called directly, so the
        // event's own delay plays no part, and children with a delay are queued and don't appear
        // in the names. The order of the names is the order in which the children ran.
        Launches.clear();
        event->launch();
        std::vector<std::string> names;
        for (const launch_record &launch : Launches) {
            names.push_back(launch.name);
        }
        return names;
    }

    static std::size_t count_lines_starting(const std::string &start) {
        // The lines are kept in a local because begin and end must come from the same container.
        // rfind with position 0 matches only at the start of a line.
        const auto lines = log_lines();
        return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string &line) {
            return line.rfind(start, 0) == 0;
        }));
    }

    fake_table<TTrack> tracks;
    TMemCell *c1 = nullptr;
    TMemCell *c2 = nullptr;
    TDynamicObject vehicle1, vehicle2;
};

// One row of the condition table: the condition text, the event's targets joined by "|", the state
// of cell c1 and of the two tracks, and the expected outcome.
struct condition_case {
    const char *condition;
    const char *targets;
    const char *c1_text;
    double c1_value1;
    double c1_value2;
    bool t1_occupied;
    bool t2_occupied;
    bool passes;
    const char *log_line; // a line the test writes; empty for none
};

TEST_F(ControlEventTest, ConditionsDecideBetweenTheMainAndTheElseList) {
    // A star matches anything, and a star after text matches by prefix with case observed: "Sig*"
    // takes "Sig_red", "sig*" doesn't. Values compare exactly, so 4.5 fails against 5. Logged
    // lines put the cell's content first and the wanted values second. With several tracks, all
    // must be occupied, or all free, for the test to pass.
    const condition_case cases[] = {
        {"", "none", "", 0, 0, false, false, true, ""},
        {"memcompare go 5 7", "c1", "go", 5, 7, false, false, true,
         "Test: MemCompare - [go] [5.00] [7.00] == [go] [5.00] [7.00]"},
        {"memcompare go 5 7", "c1", "go", 5, 8, false, false, false,
         "Test: MemCompare - [go] [5.00] [8.00] != [go] [5.00] [7.00]"},
        {"memcompare * 5 *", "c1", "stop", 5, 99, false, false, true,
         "Test: MemCompare - [stop] [5.00] [99.00] == [*] [5.00] [*]"},
        {"memcompare * 5 *", "c1", "stop", 4.5, 99, false, false, false, ""},
        {"memcompare Sig* * *", "c1", "Sig_red", 0, 0, false, false, true, ""},
        {"memcompare sig* * *", "c1", "Sig_red", 0, 0, false, false, false, ""},
        // Every bound cell must match: c2 keeps its empty text.
        {"memcompare go * *", "c1|c2", "go", 0, 0, false, false, false,
         "Test: MemCompare - [] [0.00] [0.00] != [go] [*] [*]"},
        {"trackoccupied", "t1|t2", "", 0, 0, true, true, true, ""},
        {"trackoccupied", "t1|t2", "", 0, 0, true, false, false, ""},
        {"trackoccupied", "none", "", 0, 0, false, false, true, ""},
        {"trackfree", "t1|t2", "", 0, 0, false, false, true, ""},
        {"trackfree", "t1|t2", "", 0, 0, false, true, false, ""},
        // A target that is no track drops the track test.
        {"trackoccupied", "t1|nowhere", "", 0, 0, false, false, true, ""},
        {"trackoccupied trackfree", "t1", "", 0, 0, true, false, false, ""},
        {"propability 1", "none", "", 0, 0, false, false, true, ""},
        // The correct spelling is not a keyword: no test, the condition passes.
        {"probability 0", "none", "", 0, 0, false, false, true, ""},
    };
    for (const condition_case &test : cases) {
        SCOPED_TRACE(std::string(test.condition) + " on " + test.targets);
        // The name m is used again in each case, so the previous event is thrown out. That also
        // removes the children, which have to be added anew before the next event binds to them.
        Events.reset();
        for (const char *child : {"a", "b", "c"}) {
            add(child, 0.0, 0, true);
        }
        c1->ApplyValues(test.c1_text, test.c1_value1, test.c1_value2, all_parts);
        track("t1")->TrackVehicles.clear();
        track("t2")->TrackVehicles.clear();
        if (test.t1_occupied) {
            track("t1")->TrackVehicles.push_back(&vehicle1);
        }
        if (test.t2_occupied) {
            track("t2")->TrackVehicles.push_back(&vehicle2);
        }
        // The keyword is left out for an empty condition. The first memcompare case becomes "event
        // m multiple 0 c1 a b else c condition memcompare go 5 7 endevent".
        const std::string condition = *test.condition != '\0' ? std::string("condition ") + test.condition + " " : "";
        basic_event *event =
            add_bound_event(std::string("event m multiple 0 ") + test.targets + " a b else c " + condition + "endevent");
        // Reset after binding, so that only lines written by the launch are counted.
        reset_log_state();
        const std::vector<std::string> expected =
            test.passes ? std::vector<std::string>{"a", "b"} : std::vector<std::string>{"c"};
        EXPECT_EQ(run(event), expected);
        if (*test.log_line != '\0') {
            EXPECT_EQ(count_lines_starting(test.log_line), 1u);
        }
    }
}

TEST_F(ControlEventTest, ARandomDrawPassesAsOftenAsItsProbabilityAndLogsEachTest) {
    basic_event *quarter = add_bound_event("event m multiple 0 none a condition propability 0.25 endevent");
    reset_log_state();
    int passed = 0;
    constexpr int draws = 400;
    for (int i = 0; i < draws; ++i) {
        passed += static_cast<int>(run(quarter).size());
    }
    // 400 draws at 0.25 give 100 passes on average with a standard deviation of about 8.7. The
    // limits lie 30 away on both sides, wide enough that chance alone rarely breaks them. Each
    // passing launch adds 1, as the event has the single child a.
    EXPECT_GT(passed, 70);
    EXPECT_LT(passed, 130);
    // Keep the count within the recent log's reach: two lines per launch.
    reset_log_state();
    for (int i = 0; i < 10; ++i) {
        run(quarter);
    }
    EXPECT_EQ(count_lines_starting("Test: Random integer - ["), 10u);
    const auto lines = log_lines();
    const auto draw_line = std::find_if(lines.begin(), lines.end(), [](const std::string &line) {
        return line.rfind("Test: Random integer - [", 0) == 0;
    });
    ASSERT_NE(draw_line, lines.end());
    EXPECT_NE(draw_line->find("] / [0.250000]"), std::string::npos) << *draw_line;
    // Six decimals for the draw as well: "[0.xxxxxx]".
    EXPECT_EQ(draw_line->find(']'), std::string("Test: Random integer - [0.123456").size()) << *draw_line;

    // A probability of 0 must never pass, not even when the draw itself is 0 or close to it.
    basic_event *never = add_bound_event("event n multiple 0 none a condition propability 0 endevent");
    int never_passed = 0;
    for (int i = 0; i < 200; ++i) {
        never_passed += static_cast<int>(run(never).size());
    }
    EXPECT_EQ(never_passed, 0);
}

// The comparison is written first and would pass, since c1 holds "go". The draw nevertheless runs
// first and fails, so no comparison is logged. Writing the event out uses the same fixed order,
// not the order of the source text.
TEST_F(ControlEventTest, TheTestsStopAtTheFirstFailureInTheirFixedOrder) {
    c1->ApplyValues("go", 0.0, 0.0, all_parts);
    basic_event *event = add_bound_event("event m multiple 0 c1 a condition memcompare go * * propability 0 endevent");
    reset_log_state();
    EXPECT_TRUE(run(event).empty());
    EXPECT_EQ(count_lines_starting("Test: Random integer - ["), 1u);
    EXPECT_EQ(count_lines_starting("Test: MemCompare"), 0u) << "a failed draw ends the tests";
    EXPECT_EQ(written(*event), "event m multiple 0 c1 a condition propability 0 memcompare go * * endevent\n");
}

// The second "else" leads back to the main list, so a and c run when the condition holds. The
// child b, named between the two, runs in neither case and isn't written back. With no else part
// left, a failed condition launches nothing and logs no launch line.
TEST_F(ControlEventTest, TogglingElseTwiceLeavesOneListWithoutAnElsePart) {
    c1->ApplyValues("go", 0.0, 0.0, all_parts);
    basic_event *event = add_bound_event("event m multiple 0 c1 a else b else c condition memcompare go * * endevent");
    EXPECT_FALSE(dynamic_cast<multi_event &>(*event).else_toggle);
    EXPECT_EQ(run(event), (std::vector<std::string>{"a", "c"}));
    c1->ApplyValues("stop", 0.0, 0.0, all_parts);
    reset_log_state();
    EXPECT_TRUE(run(event).empty());
    EXPECT_EQ(count_lines_starting("Type: Multi-event"), 0u) << "a failed condition without else stays silent";
    EXPECT_EQ(written(*event), "event m multiple 0 c1 a c condition memcompare go * * endevent\n");
}

TEST_F(ControlEventTest, AMultipleEventQueuesItsChildrenUnderTheSchedulersRules) {
    // This child has a delay of 3 s and is listed twice. The first mention queues it and the
    // second finds it already queued, while a runs at once. The event m was launched directly, so
    // the queue holds just this one entry until the 4 s below run it.
    recording_event *later = add("later", 3.0);
    basic_event *event = add_bound_event("event m multiple 0 none later later a endevent");
    EXPECT_EQ(run(event), (std::vector<std::string>{"a"}));
    EXPECT_EQ(later->queued, 1) << "a child already queued is not queued twice";
    EXPECT_EQ(Events.queue_size(), 1u);
    Launches.clear();
    run_seconds(4);
    EXPECT_EQ(Launches.size(), 1u);
    EXPECT_EQ(Launches.back().name, "later");
}

TEST_F(ControlEventTest, AMultipleEventListingItselfRepeatsOnlyWithADelayOfFiveSecondsOrMore) {
    basic_event *every10 = add_bound_event("event m10 multiple 10 none m10 a endevent");
    basic_event *every2 = add_bound_event("event m2 multiple 2 none m2 b endevent");
    ASSERT_TRUE(Events.schedule(every10, nullptr, 0.0));
    ASSERT_TRUE(Events.schedule(every2, nullptr, 0.0));
    // In 35 s the first event runs at about 10, 20 and 30 s and is queued again for 40 s, which
    // explains three runs of a and the final queued count of 1. The second runs at about 2 s, but
    // its delay is below five seconds, so it isn't queued again and b stays at one run.
    run_seconds(35);
    std::vector<double> a_times;
    int b_runs = 0;
    for (const launch_record &launch : Launches) {
        if (launch.name == "a") {
            a_times.push_back(launch.time_s);
        }
        b_runs += launch.name == "b" ? 1 : 0;
    }
    ASSERT_EQ(a_times.size(), 3u);
    EXPECT_NEAR(a_times[1] - a_times[0], 10.0, 1.0);
    EXPECT_NEAR(a_times[2] - a_times[1], 10.0, 1.0);
    EXPECT_EQ(b_runs, 1);
    EXPECT_EQ(every10->queued, 1) << "still repeating";
}

// Binding clears the memcompare flag when no cell was found. With no test left the condition
// passes, so a runs.
TEST_F(ControlEventTest, MissingCellsDropTheComparisonSilentlyWhileOtherwiseTheyAreReported) {
    basic_event *compares = add_bound_event("event m multiple 0 c9 a condition memcompare go * * endevent");
    EXPECT_FALSE(compares->ignored);
    EXPECT_EQ(dynamic_cast<multi_event &>(*compares).condition.flags & event_condition::memcompare, 0);
    EXPECT_TRUE(error_lines().empty());
    EXPECT_EQ(run(compares), (std::vector<std::string>{"a"}));

    basic_event *plain = add_bound_event("event p multiple 0 c9 a nothere endevent");
    EXPECT_FALSE(plain->ignored) << "missing cells or children do not silence a multiple event";
    // The comparison event above reported nothing, so the log holds exactly these two lines, cells
    // before children. The child that was found still runs.
    EXPECT_EQ(error_lines(), (std::vector<std::string>{
                                 "Bad event: \"p\" (type: multiple) can't find memory cell \"c9\"",
                                 "Bad event: \"p\" (type: multiple) can't find event \"nothere\"",
                             }));
    EXPECT_EQ(run(plain), (std::vector<std::string>{"a"}));
}

// The "none_" at the start of the name marks the event as ignored. Scheduling it must have no
// effect: two seconds later its child hasn't run.
TEST_F(ControlEventTest, AMultipleEventNamedNoneStaysSilent) {
    basic_event *event = add_bound_event("event none_x multiple 0 none a endevent");
    EXPECT_TRUE(event->ignored);
    Events.schedule(event, nullptr, 0.0);
    run_seconds(2);
    EXPECT_TRUE(Launches.empty());
}

// The cell is both the target and the one compared. The condition is decided on the old text
// before anything is written: "go" fails and keeps 1 and 2, "stop" passes and is then replaced by
// "done" with 5 and 6.
TEST_F(ControlEventTest, AFailingConditionKeepsUpdateValuesFromWriting) {
    c1->ApplyValues("go", 1.0, 2.0, all_parts);
    basic_event *event = add_bound_event("event u updatevalues 0 c1 done 5 6 condition memcompare stop * * endevent");
    event->launch();
    EXPECT_EQ(c1->Text(), "go");
    EXPECT_DOUBLE_EQ(c1->Value1(), 1.0);
    c1->ApplyValues("stop", 1.0, 2.0, all_parts);
    event->launch();
    EXPECT_EQ(c1->Text(), "done");
    EXPECT_DOUBLE_EQ(c1->Value2(), 6.0);
}

struct lua_call {
    basic_event *event;
    TDynamicObject *activator;
};
// The handler below is a free function with no state of its own, so it records its calls here. The
// test clears the list at its start and end.
std::vector<lua_call> LuaCalls;

void record_lua_call(basic_event *event, TDynamicObject *activator) { LuaCalls.push_back({event, activator}); }

TEST_F(ControlEventTest, ALuaEventCallsItsHandlerWhenItRuns) {
    LuaCalls.clear();
    auto immediate = std::make_unique<lua_event>(&record_lua_call);
    immediate->name = "script_now";
    // The plain pointer is taken before the move, because Events owns the event afterwards and the
    // unique_ptr is empty.
    lua_event *now = immediate.get();
    ASSERT_TRUE(Events.add_event(std::move(immediate)));
    ASSERT_TRUE(Events.schedule(now, &vehicle1, 0.0));
    ASSERT_EQ(LuaCalls.size(), 1u) << "zero delays run inside the schedule call";
    EXPECT_EQ(LuaCalls[0].event, now);
    EXPECT_EQ(LuaCalls[0].activator, &vehicle1);

    auto delayed = std::make_unique<lua_event>(&record_lua_call);
    delayed->name = "script_later";
    delayed->delay = 2.0;
    lua_event *later = delayed.get();
    ASSERT_TRUE(Events.add_event(std::move(delayed)));
    ASSERT_TRUE(Events.schedule(later, nullptr, 0.0));
    // With a delay of 2 s the schedule call only queues the event; the handler is called during
    // the 3 s that follow, with the count going from 1 to 2.
    EXPECT_EQ(LuaCalls.size(), 1u);
    run_seconds(3);
    ASSERT_EQ(LuaCalls.size(), 2u);
    EXPECT_EQ(LuaCalls[1].event, later);

    // An event without a handler may still be launched: it writes its launch line and calls
    // nothing. It lives on the stack and is never handed to Events.
    lua_event silent(nullptr);
    silent.name = "script_none";
    reset_log_state();
    silent.launch();
    EXPECT_EQ(log_lines(), (std::vector<std::string>{"EVENT LAUNCHED: script_none"}));
    LuaCalls.clear();
}

} // namespace
} // namespace vk38::test
