/*
 * Tests the event queue: which requests are accepted, when queued events run and in what order,
 * and how events sharing a name form a chain. Tests register recording events with add(), request
 * them through Events.schedule() and let simulated time pass; each launch leaves a record in
 * Launches, which is then compared. A request sets the launch time from the event's own delay, a
 * random part and an extra delay, and a later pass runs what has become due. The
 * join_duplicated_events setting decides how repeated names are treated, so it is set before the
 * events are added. Launcher binding and text export are covered at the end.
 */
#include "events/control_events.h"
#include "events/event_launcher.h"
#include "events/memcell_events.h"
#include "foundation/utilities.h"
#include "tests/events/event_test_support.h"
#include "vehicle/dynamic_object.h"

#include <algorithm>

namespace vk38::test {
namespace {

using EventSchedulerTest = EventTest;

// Reduces the records to names in launch order, for tests where neither time nor activator
// matters.
std::vector<std::string> launched_names() {
    std::vector<std::string> names;
    for (const launch_record &record : Launches) {
        names.push_back(record.name);
    }
    return names;
}

// The whole name must match, including case. A beginning such as "blk1:bus" or an empty name finds
// nothing, and a null event is refused.
TEST_F(EventSchedulerTest, EventsAreFoundByExactName) {
    recording_event *busy = add("blk1:busy");
    add("blk1:free");
    EXPECT_EQ(Events.event_by_name("blk1:busy"), busy);
    EXPECT_EQ(Events.event_by_name("blk1:bus"), nullptr);
    EXPECT_EQ(Events.event_by_name("BLK1:BUSY"), nullptr);
    EXPECT_EQ(Events.event_by_name(""), nullptr);
    EXPECT_FALSE(Events.add_event(nullptr));
}

TEST_F(EventSchedulerTest, DueEventsRunByLaunchTimeWithTiesInQueuingOrder) {
    recording_event *late = add("late", 5.0);
    recording_event *soon = add("soon", 1.0);
    recording_event *tie = add("tie", 1.0);
    recording_event *negative = add("negative", -2.0);
    // All are requested at time 0, which gives launch times 5, 1, 1 and 2. "soon" and "tie" are
    // equal, so only the order of requests decides between them.
    for (recording_event *event : {late, soon, tie, negative}) {
        EXPECT_TRUE(Events.schedule(event, nullptr, 0.0));
    }
    EXPECT_DOUBLE_EQ(negative->launch_time, 2.0) << "the own delay counts by its size";
    EXPECT_EQ(Events.queue_head(), soon);
    // Due means strictly before the present time: the 1 s events run in the frame that ends at 2 s.
    run_seconds(1);
    EXPECT_TRUE(Launches.empty());
    run_seconds(1);
    EXPECT_EQ(launched_names(), (std::vector<std::string>{"soon", "tie"}));
    run_seconds(4);
    EXPECT_EQ(launched_names(), (std::vector<std::string>{"soon", "tie", "negative", "late"}));
    // Its launch time is 5 s, but at 5 s it is not yet strictly in the past, so it runs one frame
    // later.
    EXPECT_DOUBLE_EQ(Launches.back().time_s, 6.0);
    // The mark must be cleared at launch, or the event would be refused from then on.
    EXPECT_EQ(late->queued, 0);
    EXPECT_EQ(Events.queue_size(), 0u);
}

TEST_F(EventSchedulerTest, ShorterDelayQueuedLaterRunsFirst) {
    recording_event *slow = add("slow", 3.0);
    recording_event *quick = add("quick", 1.0);
    Events.schedule(slow, nullptr, 0.0);
    Events.schedule(quick, nullptr, 0.0);
    run_seconds(5);
    EXPECT_EQ(launched_names(), (std::vector<std::string>{"quick", "slow"}));
}

TEST_F(EventSchedulerTest, ManyTiesKeepTheirQueuingOrder) {
    std::vector<std::string> expected;
    for (int i = 0; i < 200; ++i) {
        const std::string name = "tie" + std::to_string(i);
        // Interleave with later events so the heap has to reorder.
        Events.schedule(add(name, 2.0), nullptr, 0.0);
        // These are due from 3 s to 9 s. When the run below ends at 3 s even the earliest is not
        // yet due, so only the ties have been launched.
        Events.schedule(add("later" + std::to_string(i), 3.0 + (i % 7)), nullptr, 0.0);
        expected.push_back(name);
    }
    run_seconds(3);
    EXPECT_EQ(launched_names(), expected);
}

// Unlike the event's own delay, the extra one may bring the launch forward: 3 + 2 gives 5 s, 3 - 1
// gives 2 s, so the event requested second becomes the head.
TEST_F(EventSchedulerTest, ExtraDelayIsAddedWithItsSign) {
    recording_event *a = add("a", 3.0);
    recording_event *b = add("b", 3.0);
    Events.schedule(a, nullptr, 2.0);
    Events.schedule(b, nullptr, -1.0);
    EXPECT_DOUBLE_EQ(a->launch_time, 5.0);
    EXPECT_DOUBLE_EQ(b->launch_time, 2.0);
    EXPECT_EQ(Events.queue_head(), b);
}

TEST_F(EventSchedulerTest, RandomDelayDrawsFromTheSeededEngine) {
    // Moves the present time away from zero, so the expected values show that the delay is counted
    // from the moment of the request.
    run_seconds(10);
    std::vector<double> expected;
    Global.random_engine.seed(77);
    for (int i = 0; i < 20; ++i) {
        // Present time, own delay, then a random share of 4 s: each result lies from 11 up to, but
        // not including, 15.
        expected.push_back(10.0 + 1.0 + 4.0 * random_between(0.0, 1.0));
    }
    // The same seed is used again, so the requests must draw the same numbers in the same order,
    // one for each event.
    Global.random_engine.seed(77);
    for (int i = 0; i < 20; ++i) {
        recording_event *e = add("random" + std::to_string(i), 1.0);
        e->delay_random = 4.0;
        Events.schedule(e, nullptr, 0.0);
        EXPECT_DOUBLE_EQ(e->launch_time, expected[i]);
        EXPECT_GE(e->launch_time, 11.0);
        EXPECT_LT(e->launch_time, 15.0);
    }
    // Guards against a generator that always returns the same number, with which the comparisons
    // above would prove little.
    EXPECT_NE(expected.front(), expected.back());
    // No random delay, no draw.
    Global.random_engine.seed(77);
    Events.schedule(add("plain", 1.0), nullptr, 0.0);
    // The first draw after seeding still yields the first expected value, so the request before it
    // took nothing from the engine.
    EXPECT_DOUBLE_EQ(10.0 + 1.0 + 4.0 * random_between(0.0, 1.0), expected.front());
}

TEST_F(EventSchedulerTest, QueuedOrPassiveEventsAreRefusedSilently) {
    recording_event *e = add("once", 1.0);
    EXPECT_TRUE(Events.schedule(e, nullptr, 0.0));
    // At 1 s the event is still waiting, because its launch time of 1 s is not yet past.
    run_seconds(1);
    const std::size_t lines = log_lines().size();
    EXPECT_FALSE(Events.schedule(e, nullptr, 5.0));
    // The refused request must leave the first one as it was: the launch stays at 1 s instead of
    // moving to 7 s.
    EXPECT_DOUBLE_EQ(e->launch_time, 1.0);
    EXPECT_EQ(Events.queue_size(), 1u);
    recording_event *passive = add("passive");
    passive->passive = true;
    EXPECT_FALSE(Events.schedule(passive, nullptr, 0.0));
    EXPECT_EQ(passive->queued, 0);
    EXPECT_EQ(log_lines().size(), lines) << "a refusal writes nothing";
}

TEST_F(EventSchedulerTest, QueuingAndLaunchingAreLogged) {
    Events.schedule(add("logged", 0.5), nullptr, 0.0);
    EXPECT_EQ(log_lines().back(), "EVENT ADDED TO QUEUE: logged");
    run_seconds(1);
    EXPECT_EQ(log_lines().back(), "EVENT LAUNCHED: logged");
}

// A true result means that the request was not refused, not that the event was queued.
TEST_F(EventSchedulerTest, IgnoredEventIsAcceptedButNotQueued) {
    recording_event *e = add("quiet");
    e->ignored = true;
    EXPECT_TRUE(Events.schedule(e, nullptr, 0.0));
    EXPECT_EQ(e->queued, 0);
    EXPECT_EQ(Events.queue_head(), nullptr);
}

TEST_F(EventSchedulerTest, EventIgnoredWhileQueuedLeavesTheQueueUnmarked) {
    recording_event *e = add("silenced", 1.0);
    Events.schedule(e, nullptr, 0.0);
    // The event is already in the queue at this point, so the flag can only take effect when it
    // becomes due. It is then removed without running, and its mark is cleared.
    e->ignored = true;
    run_seconds(3);
    EXPECT_TRUE(Launches.empty());
    EXPECT_EQ(e->queued, 0);
    e->ignored = false;
    EXPECT_TRUE(Events.schedule(e, nullptr, 0.0)) << "the event can be queued again";
    run_seconds(2);
    EXPECT_EQ(launched_names(), (std::vector<std::string>{"silenced"}));
}

TEST_F(EventSchedulerTest, ChainRunsInOnePassWithTheSameActivator) {
    Global.join_duplicated_events = true;
    recording_event *first = add("signal", 2.0, 1);
    // The 9 s delays must play no part: successors run in the same pass as their head, right after
    // it.
    add("signal", 9.0, 2);
    add("signal", 9.0, 3);
    recording_event *other = add("other", 2.0);
    TDynamicObject vehicle;
    vehicle.Name = "ve30-1";
    Events.schedule(first, &vehicle, 0.0);
    EXPECT_EQ(log_lines().back(), "EVENT ADDED TO QUEUE by ve30-1: signal");
    // Has the same launch time as the chain's head but was requested later, so it shows whether
    // the successors run before the next event in the queue.
    Events.schedule(other, nullptr, 0.0);
    run_seconds(3);
    ASSERT_EQ(Launches.size(), 4u);
    for (int i = 0; i < 3; ++i) {
        // Each successor gets the head's activator, and all three share the time of the pass: due
        // at 2 s, run at 3 s.
        EXPECT_EQ(Launches[i], (launch_record{"signal", i + 1, &vehicle, 3.0}));
    }
    EXPECT_EQ(Launches[3].name, "other") << "the chain keeps the head's place";
    EXPECT_EQ(Events.queue_size(), 0u);
    const auto lines = log_lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "EVENT LAUNCHED by ve30-1: signal"), 3);
}

TEST_F(EventSchedulerTest, ChainSuccessorAlreadyQueuedIsNotQueuedTwice) {
    Global.join_duplicated_events = true;
    recording_event *first = add("pair", 1.0, 1);
    recording_event *second = add("pair", 5.0, 2);
    // The successor is queued on its own for 5 s before the head is requested.
    Events.schedule(second, nullptr, 0.0);
    Events.schedule(first, nullptr, 0.0);
    run_seconds(2);
    // Only the head has run. The successor keeps its own place in the queue and runs at 6 s, once,
    // instead of twice.
    EXPECT_EQ(Launches.size(), 1u);
    EXPECT_EQ(second->queued, 1);
    run_seconds(4);
    ASSERT_EQ(Launches.size(), 2u);
    EXPECT_EQ(Launches[1].tag, 2);
    EXPECT_DOUBLE_EQ(Launches[1].time_s, 6.0);
}

TEST_F(EventSchedulerTest, SkippedHeadStillHandsOnToItsChain) {
    Global.join_duplicated_events = true;
    recording_event *first = add("skip", 1.0, 1);
    add("skip", 1.0, 2);
    Events.schedule(first, nullptr, 0.0);
    // Set after queuing, so the head is still taken from the queue when due. It does not run
    // itself, but its successor does.
    first->ignored = true;
    run_seconds(2);
    ASSERT_EQ(Launches.size(), 1u);
    EXPECT_EQ(Launches[0].tag, 2);
    EXPECT_EQ(first->queued, 0);
}

TEST_F(EventSchedulerTest, DuplicatesJoinTheChainWhenTheSettingIsOn) {
    Global.join_duplicated_events = true;
    recording_event *first = add("gate", 1.0, 1);
    // Built by hand instead of with add(), because the flag has to be set before the event joins
    // the chain.
    auto passive = std::make_unique<recording_event>("gate", 2);
    passive->passive = true;
    recording_event *second = passive.get();
    ASSERT_TRUE(Events.add_event(std::move(passive)));
    EXPECT_FALSE(second->passive) << "a chained event is run, not read";
    ASSERT_TRUE(Events.add_event(std::make_unique<recording_event>("gate", 3)));
    // The name goes on finding the first event; the others are reached only through
    // next_same_name.
    EXPECT_EQ(Events.event_by_name("gate"), first);
    EXPECT_EQ(first->next_same_name, second);
    EXPECT_FALSE(first->ignored);
    EXPECT_TRUE(error_lines().empty());
    Events.schedule(first, nullptr, 0.0);
    run_seconds(2);
    std::vector<int> tags;
    for (const launch_record &record : Launches) {
        tags.push_back(record.tag);
    }
    EXPECT_EQ(tags, (std::vector<int>{1, 2, 3}));
}

TEST_F(EventSchedulerTest, DuplicatesAreReportedAndSilenceTheNameWhenTheSettingIsOff) {
    recording_event *first = add("gate", 1.0, 1);
    recording_event *second = add("gate", 1.0, 2);
    EXPECT_EQ(error_lines(), (std::vector<std::string>{"Bad scenario: duplicate event name \"gate\""}));
    EXPECT_TRUE(first->ignored);
    EXPECT_EQ(first->next_same_name, second);
    // The first event is ignored and so never enters the queue. The request is accepted but starts
    // nothing, not even the second event, although the two are linked.
    EXPECT_TRUE(Events.schedule(first, nullptr, 0.0));
    EXPECT_TRUE(Events.schedule(second, nullptr, 0.0));
    run_seconds(3);
    EXPECT_EQ(launched_names(), (std::vector<std::string>{"gate"})) << "only a direct request of the second runs";
    EXPECT_EQ(Launches[0].tag, 2);
}

TEST_F(EventSchedulerTest, GeneratedRepeatsAreDroppedAndUniqueOnesKept) {
    // For these names a repeat is refused with no error and no link, and the first event stays
    // alone. This goes for names starting with "#" or "lineinfo:" and for names ending in
    // "_warning" or "_shp".
    for (const std::string name : {"#x", "lineinfo:x", "a_warning", "a_shp"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(Events.add_event(std::make_unique<recording_event>(name, 1)));
        EXPECT_FALSE(Events.add_event(std::make_unique<recording_event>(name, 2)));
        EXPECT_EQ(Events.event_by_name(name)->next_same_name, nullptr);
    }
    // The suffix alone is no generated name.
    for (const std::string name : {"_warning", "_shp"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(Events.add_event(std::make_unique<recording_event>(name, 1)));
        EXPECT_TRUE(Events.add_event(std::make_unique<recording_event>(name, 2)));
    }
    // One report for each of the two bare suffixes; the four refused repeats above added none.
    EXPECT_TRUE(error_lines().size() == 2u);
}

TEST_F(EventSchedulerTest, OnstartEventsAreQueuedWhenAddedAndTheirChainFollows) {
    Global.join_duplicated_events = true;
    recording_event *first = add("yard_onstart_lights", 0.0, 1);
    EXPECT_EQ(first->queued, 1) << "queued before any binding";
    EXPECT_EQ(first->binds, 0);
    recording_event *second = add("yard_onstart_lights", 0.0, 2);
    EXPECT_EQ(second->queued, 0) << "a repeat is never queued when added";
    // The name has the start marker as well, but an event that is already ignored is not queued on
    // being added.
    auto silenced = std::make_unique<recording_event>("none_onstart2", 4);
    silenced->ignored = true;
    Events.add_event(std::move(silenced));
    EXPECT_EQ(Events.queue_size(), 1u);
    run_seconds(1);
    std::vector<int> tags;
    for (const launch_record &record : Launches) {
        tags.push_back(record.tag);
    }
    // Only the first was queued; the second ran as its successor in the chain.
    EXPECT_EQ(tags, (std::vector<int>{1, 2}));
}

// The launch is complete when schedule() returns. The event never carries the queued mark, so a
// second request is accepted immediately.
TEST_F(EventSchedulerTest, ImmediateEventRunsInsideTheRequest) {
    recording_event *e = add("now", 0.0, 1, true);
    TDynamicObject vehicle;
    EXPECT_TRUE(Events.schedule(e, &vehicle, 0.0));
    ASSERT_EQ(Launches.size(), 1u);
    EXPECT_EQ(Launches[0].activator, &vehicle);
    EXPECT_EQ(e->queued, 0);
    EXPECT_EQ(Events.queue_head(), nullptr);
    EXPECT_TRUE(Events.schedule(e, nullptr, 0.0)) << "never queued, so never refused";
    EXPECT_EQ(Launches.size(), 2u);
}

TEST_F(EventSchedulerTest, ImmediateEventHandsTheQueueToTheNextFreeEventOfItsChain) {
    Global.join_duplicated_events = true;
    recording_event *head = add("chain", 0.0, 1, true);
    recording_event *busy = add("chain", 1.0, 2);
    recording_event *passive = add("chain", 1.0, 3);
    recording_event *next = add("chain", 2.0, 4);
    Events.schedule(busy, nullptr, 0.0);
    // Set after adding, because joining a chain clears the flag.
    passive->passive = true;
    TDynamicObject vehicle;
    // The head runs at once. The search then passes over the event already queued and the passive
    // one and queues the fourth.
    EXPECT_TRUE(Events.schedule(head, &vehicle, 0.0));
    EXPECT_EQ(Launches.size(), 1u);
    EXPECT_EQ(next->queued, 1);
    EXPECT_EQ(next->activator, &vehicle);
    // In contrast to successors of a queued head, this one is queued with its own delay of 2 s.
    EXPECT_DOUBLE_EQ(next->launch_time, 2.0);
    EXPECT_EQ(Events.queue_size(), 2u);
}

// Being ignored stops the event's own run, not the handover: the successor is queued all the same.
TEST_F(EventSchedulerTest, IgnoredImmediateEventStillHandsOnToItsChain) {
    Global.join_duplicated_events = true;
    recording_event *head = add("chain", 0.0, 1, true);
    recording_event *next = add("chain", 1.0, 2);
    head->ignored = true;
    EXPECT_TRUE(Events.schedule(head, nullptr, 0.0));
    EXPECT_TRUE(Launches.empty());
    EXPECT_EQ(next->queued, 1);
}

// A kind that can run at once does so only with neither a fixed nor a random delay. With
// updatevalues_event it also depends on the constructor argument: built with false, it goes
// through the queue even at zero delay.
TEST_F(EventSchedulerTest, KindsThatRunImmediately) {
    lua_event lua(nullptr);
    EXPECT_TRUE(lua.runs_immediately());
    lua.delay_random = 1.0;
    EXPECT_FALSE(lua.runs_immediately());
    lua.delay_random = 0.0;
    lua.delay = 0.5;
    EXPECT_FALSE(lua.runs_immediately());

    updatevalues_event add(true);
    EXPECT_TRUE(add.runs_immediately());
    add.delay = 1.0;
    EXPECT_FALSE(add.runs_immediately());
    updatevalues_event update(false);
    EXPECT_FALSE(update.runs_immediately());
}

TEST_F(EventSchedulerTest, ZeroDelayLuaEventRunsWithoutTheQueue) {
    auto lua = std::make_unique<lua_event>(nullptr);
    lua->name = "script_hook";
    lua_event *raw = lua.get();
    Events.add_event(std::move(lua));
    EXPECT_TRUE(Events.schedule(raw, nullptr, 0.0));
    EXPECT_EQ(raw->queued, 0);
    EXPECT_EQ(log_lines().back(), "EVENT LAUNCHED: script_hook");
}

TEST_F(EventSchedulerTest, NothingBecomesDueWhilePaused) {
    Events.schedule(add("waiting", 1.0), nullptr, 0.0);
    // The frames pass while simulation time stands still, and launch times are measured against
    // simulation time.
    run_seconds(10, true);
    EXPECT_TRUE(Launches.empty());
    EXPECT_DOUBLE_EQ(frame_timer::simulation_time(), 0.0);
    run_seconds(2);
    EXPECT_EQ(Launches.size(), 1u);
}

TEST_F(EventSchedulerTest, EventMayQueueItselfWhileItRuns) {
    recording_event *e = add("again", 1.0);
    e->requeue = true;
    Events.schedule(e, nullptr, 0.0);
    run_seconds(2);
    // The request made during the run is accepted, which requires the queued mark to be cleared
    // before the event runs. Running at 2 s with a delay of 1 s gives 3 s.
    EXPECT_TRUE(e->requeue_result);
    EXPECT_EQ(e->queued, 1);
    EXPECT_DOUBLE_EQ(e->launch_time, 3.0);
    run_seconds(2);
    EXPECT_EQ(Launches.size(), 2u);
}

TEST_F(EventSchedulerTest, EventQueuedAlreadyDueDuringAPassWaitsForTheNextPass) {
    recording_event *e = add("eager", 0.0);
    e->requeue = true;
    // Requested while running at 1 s, the event gets launch time 1 + 0 - 10 = -9 s and is already
    // due when it enters the queue.
    e->requeue_extra_s = -10.0;
    Events.schedule(e, nullptr, 0.0);
    run_fake_frame(1000);
    // Calls the pass directly, twice at the same simulation time, so that each launch can be
    // assigned to one pass.
    Events.run_due();
    EXPECT_EQ(Launches.size(), 1u) << "a pass does not loop on an event that queues itself early";
    Events.run_due();
    EXPECT_EQ(Launches.size(), 2u);
}

TEST_F(EventSchedulerTest, PreparingBindsEveryEventAndQueuesNegativeDelays) {
    Global.join_duplicated_events = true;
    recording_event *start = add("start", -5.0);
    recording_event *later = add("later", 5.0);
    // A repeat is not queued when added, but preparation looks at each event for itself: this one
    // is queued for its negative delay while the head of its name is not.
    recording_event *repeat = add("later", -1.0);
    Events.prepare_events();
    EXPECT_EQ(start->binds, 1);
    EXPECT_EQ(later->binds, 1);
    EXPECT_EQ(repeat->binds, 1);
    EXPECT_EQ(start->queued, 1);
    EXPECT_EQ(later->queued, 0);
    EXPECT_EQ(repeat->queued, 1);
    // Ends at 5 s, when "start" is due but not yet past. The "later" launched here is the repeat,
    // due at 1 s.
    run_seconds(5);
    EXPECT_EQ(launched_names(), (std::vector<std::string>{"later"}));
    run_seconds(1);
    ASSERT_EQ(Launches.size(), 2u);
    EXPECT_EQ(Launches[1].name, "start");
    EXPECT_DOUBLE_EQ(Launches[1].time_s, 6.0) << "5 s after the start, due at the next frame";
}

TEST_F(EventSchedulerTest, LaunchersAreBoundToTheirEventsAndCells) {
    TMemCell *c1 = add_cell("c1");
    recording_event *go = add("go");

    auto make = [](const std::string &name) {
        return std::make_unique<TEventLauncher>(scene::node_header{0.0, -1.0, name, "eventlauncher"});
    };
    auto bound = make("l1");
    bound->Event1Name = "go";
    // The cell is looked up only if at least one comparison bit is set.
    bound->ConditionFlags = 0x2;
    bound->MemCellName = "c1";
    auto missing = make("l2");
    missing->Event1Name = "gone";
    missing->Event2Name = "lost";
    missing->ConditionFlags = 0x1;
    missing->MemCellName = "c9";
    auto unconditioned = make("l3");
    // "none" means that there is no event, so nothing is looked up or reported, unlike the unknown
    // names of l2.
    unconditioned->Event1Name = "none";
    unconditioned->MemCellName = "c9"; // no comparison part: not looked up
    auto none_cell = make("l4");
    none_cell->Event1Name = "go";
    none_cell->ConditionFlags = 0x4;
    // Although a comparison is asked for, a cell called "none" is not reported as missing.
    none_cell->MemCellName = "none";
    // Kept before the moves below, which hand the launchers to Events.
    TEventLauncher *l1 = bound.get();
    TEventLauncher *l2 = missing.get();
    EXPECT_TRUE(Events.add_launcher(std::move(bound)));
    EXPECT_TRUE(Events.add_launcher(std::move(missing)));
    EXPECT_TRUE(Events.add_launcher(std::move(unconditioned)));
    EXPECT_TRUE(Events.add_launcher(std::move(none_cell)));
    EXPECT_FALSE(Events.add_launcher(make("l1"))) << "a taken name";
    EXPECT_EQ(Events.launcher_by_name("l1"), l1);

    Events.bind_launchers();
    EXPECT_EQ(l1->Event1, go);
    EXPECT_EQ(l1->MemCell, c1);
    EXPECT_EQ(l2->Event1, nullptr);
    // For one launcher the cell is reported before the events, and a missing item does not keep
    // the others from being looked up.
    EXPECT_EQ(error_lines(), (std::vector<std::string>{
                                 "Bad scenario: event launcher \"l2\" can't find memcell \"c9\"",
                                 "Bad scenario: event launcher \"l2\" can't find event \"gone\"",
                                 "Bad scenario: event launcher \"l2\" can't find event \"lost\"",
                             }));
}

TEST_F(EventSchedulerTest, ExportLeavesGroupedEventsToTheirGroups) {
    add("loose", 2.5, 7);
    // Belongs to a group, so the list of loose events must leave it out.
    add("grouped", 1.0, 8)->group = 3;
    recording_event *random = add("random", 0.0, 9);
    random->delay_random = 3.0;
    // Targets that are not bound to an item are written with the names they were given, joined by
    // "|".
    random->targets = {{nullptr, "sig1"}, {nullptr, "sig2"}};
    std::ostringstream out;
    Events.write_definitions(out);
    // An event without targets gets "none" in their place, and the random delay is written only
    // where there is one. The launcher heading appears even when no launchers follow.
    EXPECT_EQ(out.str(), "// events\n"
                         "event loose recording 2.5 none 7 endevent\n"
                         "event random recording 0 sig1|sig2 9 randomdelay 3 endevent\n"
                         "// event launchers\n");
}

} // namespace
} // namespace vk38::test
