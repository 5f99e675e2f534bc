/*
 * Launches memory cell events parsed from text and checks three results: the contents of the
 * cells, the commands received by recording drivers, and the log lines after the last launch. Most
 * tests launch directly through run(), while those about delay, queueing or passive events go
 * through Events.schedule and let time pass. The fixture links cell c1 to track t1 and its
 * vehicles, so a command written to c1 travels on to the drivers there; c2 and c3 lie on no track
 * and show the cell change alone. The last test builds its own cells and events from text.
 */
#include "events/memcell_events.h"
#include "events/memcell_registry.h"
#include "physics/vehicle_physics.h"
#include "tests/events/event_test_support.h"
#include "track/track.h"
#include "vehicle/dynamic_object.h"

#include <gmock/gmock.h>

#include <algorithm>

namespace vk38::test {
namespace {

using ::testing::ElementsAre;
using ::testing::EndsWith;

// With this mask ApplyValues replaces the whole contents of a cell, which gives a test a known
// starting point.
constexpr unsigned all_parts = TMemCell::text_part | TMemCell::value1_part | TMemCell::value2_part;

// Cells c1 (on track t1, at 100 0 200), c2 and c3; t1 holds three vehicles:
// one with a driver, one without, one with another driver.
class MemcellEventTest : public EventTest {
protected:
    // The track, its finder and c1's TrackName are all in place before first_init, so that c1 is
    // linked to t1 by the time an event writes to it. The vehicles can join the track afterwards.
    void SetUp() override {
        EventTest::SetUp();
        tracks.add("t1");
        event_item_tables tables;
        tables.track = tracks.finder();
        set_event_item_tables(tables);
        c1 = add_cell("c1");
        c1->TrackName = "t1";
        c1->area.centre = glm::dvec3(100.0, 0.0, 200.0);
        // The second value is not zero so that an update leaving that part alone can be told from
        // one that clears it.
        c1->ApplyValues("start", 0.0, 7.0, all_parts);
        c2 = add_cell("c2");
        c3 = add_cell("c3");
        memcell_registry.first_init();
        first.Name = "ve30-1";
        second.Name = "ve30-2";
        third.Name = "ve30-3";
        track()->TrackVehicles = {&first, &second, &third};
    }

    TTrack *track() { return static_cast<TTrack *>(tracks.nodes["t1"].get()); }


    // Launches the event now, as the scheduler does, with that activator.
    static void run(basic_event *event, TDynamicObject *activator = nullptr) {
        // Set on every run, even to null, so that the vehicle of an earlier launch does not stay
        // behind. Launching directly also passes by the queue and the passive check that schedule
        // makes.
        event->activator = activator;
        event->launch();
    }

    // The log lines after the launch line of the last launch.
    static std::vector<std::string> lines_after_launch() {
        const auto lines = log_lines();
        auto launch = lines.end();
        // Goes through to the end without stopping, so the last launch wins. The result is empty
        // both when nothing was launched and when the launch logged nothing more.
        for (auto it = lines.begin(); it != lines.end(); ++it) {
            if (it->rfind("EVENT LAUNCHED", 0) == 0) {
                launch = it;
            }
        }
        return launch == lines.end() ? std::vector<std::string>{} : std::vector<std::string>(launch + 1, lines.end());
    }

    // Failures are reported at the lines in here, so each carries the cell's name to tell which
    // call it came from.
    static void expect_cell(const TMemCell *cell, const std::string &text, double value1, double value2) {
        EXPECT_EQ(cell->Text(), text) << cell->name;
        EXPECT_DOUBLE_EQ(cell->Value1(), value1) << cell->name;
        EXPECT_DOUBLE_EQ(cell->Value2(), value2) << cell->name;
    }

    fake_table<TTrack> tracks;
    TMemCell *c1 = nullptr;
    TMemCell *c2 = nullptr;
    TMemCell *c3 = nullptr;
    // A recording driver owned by the vehicle.
    static recording_driver &seat_driver(TDynamicObject &vehicle) {
        // Replaces any driver the vehicle had. The returned reference is good only while the
        // vehicle keeps this driver.
        vehicle.Driver = std::make_unique<recording_driver>();
        return static_cast<recording_driver &>(*vehicle.Driver);
    }

    // Must be declared before the two references below: members are initialised in declaration
    // order, and those initialisers put drivers into first and third. The second vehicle is left
    // without one.
    TDynamicObject first, second, third;
    recording_driver &first_driver = seat_driver(first);
    recording_driver &third_driver = seat_driver(third);
};

// An asterisk leaves a part as it was and is logged as X. So c1 goes from start, 0, 7 to
// SetVelocity, 60, 7, and the drivers receive the 7 that the event itself never mentions.
TEST_F(MemcellEventTest, UpdateValuesWritesTheGivenPartsAndHandsTheCommandToTheDriversOnTheTrack) {
    basic_event *update = add_bound_event("event u updatevalues 0 c1|c2 SetVelocity 60 * endevent");
    run(update);
    EXPECT_EQ(lines_after_launch(),
              (std::vector<std::string>{"Type: UpdateValues & Track command - [SetVelocity] [60.00] [X]"}));
    expect_cell(c1, "SetVelocity", 60.0, 7.0);
    expect_cell(c2, "SetVelocity", 60.0, 0.0);
    const std::vector<driver_command> handed{
        {"handle", "SetVelocity", 60.0, 7.0, glm::dvec3(100.0, 0.0, 200.0), command_stop_reason}};
    EXPECT_EQ(first_driver.commands, handed) << "the cell's whole contents at the cell's location";
    EXPECT_EQ(third_driver.commands, handed) << "the vehicle without a driver is passed over";

    // Here only the first value is given, so c2 keeps the text from the first update. The log
    // still says "Track command" although no driver is reached.
    basic_event *value_only = add_bound_event("event v updatevalues 0 c2 * 5 * endevent");
    run(value_only);
    expect_cell(c2, "SetVelocity", 5.0, 0.0);
    EXPECT_EQ(lines_after_launch(), (std::vector<std::string>{"Type: UpdateValues & Track command - [X] [5.00] [X]"}));
    EXPECT_EQ(first_driver.commands.size(), 1u) << "c2 lies on no track";
}

// An event that runs immediately is carried out inside schedule and never enters the queue, so a
// second request is not turned down as a duplicate. Text is appended and numbers are summed: "x"
// twice gives "xx", 2 + 2 gives 4.
TEST_F(MemcellEventTest, AddValuesWithoutDelayAddsOnEveryRequest) {
    basic_event *add_event = add_bound_event("event a addvalues 0 c2 x 2 * endevent");
    ASSERT_TRUE(add_event->runs_immediately());
    EXPECT_TRUE(Events.schedule(add_event, nullptr, 0.0));
    EXPECT_TRUE(Events.schedule(add_event, nullptr, 0.0));
    expect_cell(c2, "xx", 4.0, 0.0);
    EXPECT_EQ(Events.queue_size(), 0u);
    EXPECT_EQ(log_lines().back(), "Type: AddValues & Track command - [x] [2.00] [X]");

    // With a delay the second request is refused while the first waits, so the values grow once,
    // from 4 to 5 and from 0 to 1. Had both counted, they would be 6 and 2.
    basic_event *later = add_bound_event("event b addvalues 1 c2 * 1 1 endevent");
    EXPECT_FALSE(later->runs_immediately());
    EXPECT_TRUE(Events.schedule(later, nullptr, 0.0));
    EXPECT_FALSE(Events.schedule(later, nullptr, 0.0)) << "a delayed one is queued once";
    run_seconds(2);
    expect_cell(c2, "xx", 5.0, 1.0);
}

TEST_F(MemcellEventTest, CopyValuesCopiesTheMaskedPartsOfItsSource) {
    c3->ApplyValues("ShuntVelocity", 40.0, 20.0, all_parts);
    // Mask 2 selects the first value alone; the text and second value of c2 stay as they were, and
    // the log shows them as X.
    basic_event *value1 = add_bound_event("event c copyvalues 0 c2 c3 2 endevent");
    run(value1);
    expect_cell(c2, "", 40.0, 0.0);
    EXPECT_EQ(lines_after_launch(), (std::vector<std::string>{"Type: CopyValues - [X] [40.00] [X]"}));

    // 23 is 16 + 7: the 7 selects all three parts and the 16 makes the copy add to the target. The
    // first value becomes 40 + 40 = 80, the second 0 + 20 = 20.
    basic_event *adding = add_bound_event("event d copyvalues 0 c2 c3 23 endevent");
    run(adding);
    expect_cell(c2, "ShuntVelocity", 80.0, 20.0);

    // Without a mask every part is copied and replaces the old one. As c1 lies on t1, the copied
    // command also goes to the drivers there, at the location of c1 and not of the source.
    basic_event *whole = add_bound_event("event e copyvalues 0 c1 c3 endevent");
    run(whole);
    expect_cell(c1, "ShuntVelocity", 40.0, 20.0);
    EXPECT_EQ(lines_after_launch(), (std::vector<std::string>{"Type: CopyValues - [ShuntVelocity] [40.00] [20.00]"}));
    EXPECT_EQ(first_driver.commands, (std::vector<driver_command>{{"handle", "ShuntVelocity", 40.0, 20.0,
                                                                    glm::dvec3(100.0, 0.0, 200.0), 8}}));
    EXPECT_EQ(third_driver.commands.size(), 1u);
}

TEST_F(MemcellEventTest, GetValuesOfASpeedCommandIsPassiveAndReadThroughItsSource) {
    c1->ApplyValues("SetVelocity", 60.0, 40.0, all_parts);
    c2->ApplyValues("Change_direction", 1.0, 0.0, all_parts);
    c2->area.centre = glm::dvec3(5.0, 1.0, -7.0);
    // The speed command sits in c1, the second target, yet it is enough to make the whole event
    // passive: schedule then returns false and queues nothing.
    basic_event *get = add_bound_event("event g getvalues 0 c2|c1 endevent");
    EXPECT_TRUE(get->passive) << "one of its cells holds a speed command";
    const std::size_t lines_before = log_lines().size();
    EXPECT_FALSE(Events.schedule(get, &first, 0.0));
    EXPECT_EQ(log_lines().size(), lines_before) << "nothing is logged";

    // The first target is the source.
    EXPECT_EQ(get->source_text(), "Change_direction");
    EXPECT_EQ(get->source_command(), command_codes::change_direction);
    EXPECT_DOUBLE_EQ(get->source_value(1), 1.0);
    EXPECT_DOUBLE_EQ(get->source_value(2), 0.0);
    EXPECT_DOUBLE_EQ(get->source_value(3), 1.0);
    EXPECT_EQ(get->source_location(), glm::dvec3(5.0, 1.0, -7.0));
    EXPECT_TRUE(get->source_command_pending());

    recording_event *sent = add("c2:sent");
    // This event is to be queued when the command is first sent, while it is still pending.
    // Sending clears the pending state, so a second send hands over the command but does not queue
    // the event again.
    c2->SetSentEvent(sent);
    recording_driver driver;
    get->send_command_to_driver(&driver);
    // Sent this way the command carries no location, whereas launching the event passes the centre
    // of the source cell.
    EXPECT_EQ(driver.commands,
              (std::vector<driver_command>{{"handle", "Change_direction", 1.0, 0.0, std::nullopt, 8}}));
    EXPECT_FALSE(get->source_command_pending());
    EXPECT_EQ(sent->queued, 1);
    get->send_command_to_driver(&driver);
    EXPECT_EQ(sent->queued, 1) << "queued once";
    EXPECT_EQ(driver.commands.size(), 2u) << "the command itself goes every time";
}

TEST_F(MemcellEventTest, GetValuesHandsItsSourceCellsCommandToTheActivatorsDriver) {
    c2->ApplyValues("Wait_for_orders", 30.0, 0.0, all_parts);
    c2->area.centre = glm::dvec3(1.0, 2.0, 3.0);
    basic_event *get = add_bound_event("event g getvalues 0 c2|c3 endevent");
    EXPECT_FALSE(get->passive);
    EXPECT_TRUE(Events.schedule(get, &third, 0.0));
    // Unlike an addvalues event without delay, this one goes through the queue even with delay 0,
    // so time has to pass before the driver has the command.
    run_seconds(1);
    EXPECT_EQ(third_driver.commands,
              (std::vector<driver_command>{{"handle", "Wait_for_orders", 30.0, 0.0, glm::dvec3(1.0, 2.0, 3.0), 8}}));
    EXPECT_TRUE(c2->CommandPending()) << "running the event does not mark the command sent";

    // The extra line appears only with an activator, even one without a driver. Just its ending is
    // compared, since the start is not fixed.
    Global.multiplayer = 1;
    run(get, &second);
    EXPECT_THAT(lines_after_launch(), ElementsAre("Type: GetValues", EndsWith(" 2 g sent")))
        << "the companion program is told";
    run(get);
    EXPECT_EQ(lines_after_launch(), (std::vector<std::string>{"Type: GetValues"}));
    // Neither of the last two launches reached a driver: the second vehicle has none and the other
    // launch had no activator.
    EXPECT_EQ(third_driver.commands.size(), 1u);
    EXPECT_TRUE(first_driver.commands.empty());
}

TEST_F(MemcellEventTest, PutValuesOffersItsCommandInThePhysicsAxisOrder) {
    basic_event *speed = add_bound_event("event s putvalues 0 none 10 2 -30 SetVelocity 40 none endevent");
    // A speed command makes the event passive, so it is refused by schedule, while Wait_for_orders
    // below is queued and run.
    EXPECT_TRUE(speed->passive);
    EXPECT_FALSE(Events.schedule(speed, &first, 0.0));

    basic_event *wait = add_bound_event("event w putvalues 0 none 10 2 -30 Wait_for_orders 5 none endevent");
    EXPECT_FALSE(wait->passive);
    EXPECT_TRUE(Events.schedule(wait, &first, 0.0));
    run_seconds(1);
    EXPECT_EQ(lines_after_launch(), (std::vector<std::string>{"Type: PutValues - [Wait_for_orders] [5.00] [0.00]"}));
    // The driver gets the location with x negated and y and z swapped: (10, 2, -30) arrives as
    // (-10, -30, 2).
    EXPECT_EQ(first_driver.commands, (std::vector<driver_command>{{"offer", "Wait_for_orders", 5.0, 0.0,
                                                                    glm::dvec3(-10.0, -30.0, 2.0), 8}}));
    EXPECT_EQ(wait->source_location(), glm::dvec3(10.0, 2.0, -30.0)) << "the stored location is not turned";
}

TEST_F(MemcellEventTest, PutValuesGivesTheCommandToTheVehiclesPhysicsWithoutADriver) {
    second.Physics = std::make_unique<TVehiclePhysics>(0.0, "gk27", "ve30-2", 1);
    TVehiclePhysics &physics = *second.Physics;
    // Set beforehand to a value that would show if the event overwrote the mask.
    physics.PendingMask = 3;
    basic_event *load = add_bound_event("event l putvalues 0 none 1 2 3 Load=coal 12 4 endevent");
    run(load, &second);
    EXPECT_EQ(physics.PendingCommand, "Load=coal");
    EXPECT_EQ(physics.LastCommand, "Load=coal");
    EXPECT_DOUBLE_EQ(physics.PendingValue1, 12.0);
    EXPECT_DOUBLE_EQ(physics.PendingValue2, 4.0);
    // The same turn of the axes as for a driver: (1, 2, 3) becomes (-1, 3, 2).
    EXPECT_EQ(physics.PendingLocation, Vector3D(-1.0, 3.0, 2.0));
    EXPECT_EQ(physics.PendingMask, 3) << "the mask stays";

    run(load);
    EXPECT_EQ(lines_after_launch(), (std::vector<std::string>{"Type: PutValues - [Load=coal] [12.00] [4.00]"}))
        << "without an activator only the line";
    // With a driver present the command goes to that driver.
    run(load, &third);
    EXPECT_EQ(third_driver.commands.size(), 1u);
}

// The low three bits of the mask choose which parts are written; 8 and 16 choose what is reported.
// 31 (16 + 8 + 7) gives name, brake level and obstacle distance, 15 (8 + 7) the load, 23 (16 + 7)
// destination, direction and power, and 7 alone the timetable.
TEST_F(MemcellEventTest, WhoIsWritesWhatItsMaskSelectsAboutTheActivator) {
    // Handed to each row's vehicle and taken back after it.
    auto physics_owner = std::make_unique<TVehiclePhysics>(0.0, "gk27", "ve30-1", 1);
    // The reference stays valid while ownership moves from row to row, because moving a unique_ptr
    // does not move the object it owns.
    TVehiclePhysics &physics = *physics_owner;
    physics.Name = "ve30-1";
    physics.CargoName = "coal";
    physics.LoadAmount = 12.5f;
    physics.MaxLoad = 40.0f;
    physics.PWR = 1200.0;
    auto own_owner = std::make_unique<recording_driver>();
    recording_driver &own = *own_owner;
    recording_driver controlling;
    own.MaxCylinderPressure = 0.35;
    own.obstacle_m = 250.0;
    own.timetable = "gk27-424";
    own.station_count = 5;
    own.station_index = 2;
    own.stops_here = true;
    controlling.MaxCylinderPressure = 0.5;
    controlling.obstacle_m = 80.0;

    // Decides whose figures are reported: the vehicle's own driver if it drives the consist,
    // otherwise the controlling driver. With neither, brake level and distance are -1, and a
    // timetable query writes nothing.
    enum class drivers { flagged, unflagged_with_controller, none };
    struct row {
        const char *mask;
        drivers setup;
        // An orientation of 0 is reported as direction -1, and 1 as 1.
        int orientation;
        bool written;
        const char *text;
        double value1;
        double value2;
        const char *line; // empty: none
    };
    const row rows[] = {
        {"31", drivers::flagged, 1, true, "ve30-1", 0.35, 250.0,
         "Type: WhoIs (31) - [name: ve30-1], [consist brake level: 0.35], [obstacle distance: 250.00 m]"},
        {"31", drivers::unflagged_with_controller, 1, true, "ve30-1", 0.5, 80.0,
         "Type: WhoIs (31) - [name: ve30-1], [consist brake level: 0.50], [obstacle distance: 80.00 m]"},
        {"31", drivers::none, 1, true, "ve30-1", -1.0, -1.0,
         "Type: WhoIs (31) - [name: ve30-1], [consist brake level: -1.00], [obstacle distance: -1.00 m]"},
        {"15", drivers::none, 1, true, "coal", 12.5, 40.0,
         "Type: WhoIs (15) - [load type: coal], [current load: 12.50], [max load: 40.00]"},
        {"23", drivers::none, 0, true, "Dolna", -1.0, 1200.0,
         "Type: WhoIs (23) - [destination: Dolna], [direction: -1], [engine power: 1200.00]"},
        {"23", drivers::none, 1, true, "Dolna", 1.0, 1200.0,
         "Type: WhoIs (23) - [destination: Dolna], [direction: 1], [engine power: 1200.00]"},
        // A mask of selectors alone writes every part, as its line tells.
        {"16", drivers::none, 0, true, "Dolna", -1.0, 1200.0,
         "Type: WhoIs (16) - [destination: Dolna], [direction: -1], [engine power: 1200.00]"},
        {"7", drivers::flagged, 1, true, "gk27-424", 3.0, 1.0, "Train detected: gk27-424"},
        {"7", drivers::unflagged_with_controller, 1, false, "", 0.0, 0.0, ""},
        {"7", drivers::none, 1, false, "", 0.0, 0.0, ""},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(std::string(r.mask) + " " + std::to_string(static_cast<int>(r.setup)));
        TDynamicObject vehicle;
        vehicle.Physics = std::move(physics_owner);
        vehicle.Destination = "Dolna";
        vehicle.Orientation = r.orientation;
        own.DriveFlags = r.setup == drivers::flagged ? drive_flags::drives_consist : 0x182;
        // If the row has no driver, own_owner keeps the object for a later row.
        if (r.setup != drivers::none) {
            vehicle.Driver = std::move(own_owner);
        }
        vehicle.ControllingDriver = r.setup == drivers::unflagged_with_controller ? &controlling : nullptr;
        // Cleared for each row, so that values left by the row before cannot pass for a fresh
        // write, and rows that write nothing can be checked for it.
        c2->ApplyValues("", 0.0, 0.0, all_parts);
        c3->ApplyValues("", 0.0, 0.0, all_parts);
        // The row's index, from 0 to 9, gives each event its own name. The subtraction works only
        // because r is a reference into the array.
        basic_event *who = add_bound_event("event w" + std::to_string(&r - rows) + " whois 0 c2|c3 " + r.mask + " endevent");
        run(who, &vehicle);
        for (const TMemCell *cell : {c2, c3}) {
            if (r.written) {
                expect_cell(cell, r.text, r.value1, r.value2);
            } else {
                expect_cell(cell, "", 0.0, 0.0);
            }
        }
        // The event logs one line for each target, so two cells give the same line twice.
        const std::vector<std::string> line_per_cell(2, r.line);
        EXPECT_EQ(lines_after_launch(), *r.line != '\0' ? line_per_cell : std::vector<std::string>{});
        // Must happen before the vehicle goes out of scope at the end of the loop body, which
        // would destroy the physics and driver that the next row needs.
        physics_owner = std::move(vehicle.Physics);
        if (vehicle.Driver) {
            // The vehicle holds the driver by its base type, so it is released and cast back to
            // fit own_owner.
            own_owner.reset(static_cast<recording_driver *>(vehicle.Driver.release()));
        }
    }
}

TEST_F(MemcellEventTest, WhoIsWritesOnlyTheMaskedPartsAndNothingWithoutAVehicle) {
    TDynamicObject vehicle;
    vehicle.Orientation = 0;
    c2->ApplyValues("keep", 5.0, 6.0, all_parts);
    // 18 is 16 + 2: the destination report, with only the first value written. The cell keeps its
    // text and its 6, although the log line tells all three parts.
    basic_event *who = add_bound_event("event w whois 0 c2 18 endevent");
    run(who);
    EXPECT_TRUE(lines_after_launch().empty());
    expect_cell(c2, "keep", 5.0, 6.0);
    run(who, &vehicle);
    expect_cell(c2, "keep", -1.0, 6.0);
    EXPECT_EQ(lines_after_launch(),
              (std::vector<std::string>{"Type: WhoIs (18) - [destination: none], [direction: -1], [engine power: 0.00]"}))
        << "a vehicle without physics reports no power";
}

TEST_F(MemcellEventTest, LogValuesLogsItsCellsOrEveryCell) {
    c2->ApplyValues("Go ahead", 1.0, 2.5, all_parts);
    basic_event *some = add_bound_event("event l logvalues 0 c2|c3 endevent");
    run(some);
    EXPECT_EQ(lines_after_launch(), (std::vector<std::string>{"Memcell \"c2\": [Go ahead] [1.00] [2.50]",
                                                              "Memcell \"c3\": [] [0.00] [0.00]"}));
    // With none as the target the event goes through the whole registry, so c1 appears too.
    basic_event *every = add_bound_event("event m logvalues 0 none endevent");
    run(every);
    EXPECT_EQ(lines_after_launch(), (std::vector<std::string>{"Memcell \"c1\": [start] [0.00] [7.00]",
                                                              "Memcell \"c2\": [Go ahead] [1.00] [2.50]",
                                                              "Memcell \"c3\": [] [0.00] [0.00]"}));
}

TEST_F(MemcellEventTest, ASignalBuiltFromCellsAndEventsRunsFromText) {
    // A block signal: a vehicle entering the block copies the "stop" command
    // into the signal cell, which the driver standing on the track gets.
    memcell_registry.clear();
    // The registry was just emptied of the fixture's cells, so from here on cells are looked up by
    // name and not through c1, c2 or c3.
    for (auto &event : read_events("event blk_busy copyvalues 0.5 sig1 stop\n"
                                   "endevent\n"
                                   "event blk_log logvalues 0 sig1 endevent\n")) {
        ASSERT_TRUE(Events.add_event(std::move(event)));
    }
    cParser cells("node -1 0 sig1 memcell 100 0 200 SetVelocity 60 60 t1 endmemcell\n"
                  "node -1 0 stop memcell 0 0 0 SetVelocity 0 0 none endmemcell\n");
    while (cells.ExpectToken("node")) {
        auto cell = std::make_unique<TMemCell>(scene::read_node_header(cells));
        cell->ReadDefinition(cells);
        // Copied first, because the move may empty the pointer before the second argument is read.
        const std::string cell_name = cell->name;
        memcell_registry.add(std::move(cell), cell_name);
    }
    // Events name their cells, and these were read after the events, so binding has to wait until
    // both are registered.
    Events.prepare_events();
    memcell_registry.first_init();
    ASSERT_TRUE(error_lines().empty());

    // Scheduled first but delayed by 0.5, so blk_log, which has no delay, still sees 60 and 60 in
    // the signal cell.
    Events.schedule(Events.event_by_name("blk_busy"), &second, 0.0);
    Events.schedule(Events.event_by_name("blk_log"), nullptr, 0.0);
    run_seconds(1);
    const TMemCell *signal = memcell_registry.find("sig1");
    expect_cell(signal, "SetVelocity", 0.0, 0.0);
    // The activator has no driver. The stop command reaches the first vehicle because sig1 lies on
    // t1, where that vehicle stands.
    EXPECT_EQ(first_driver.commands,
              (std::vector<driver_command>{{"handle", "SetVelocity", 0.0, 0.0, glm::dvec3(100.0, 0.0, 200.0), 8}}));
    const auto lines = log_lines();
    const auto logged = std::find(lines.begin(), lines.end(), "Memcell \"sig1\": [SetVelocity] [60.00] [60.00]");
    const auto copied = std::find(lines.begin(), lines.end(), "Type: CopyValues - [SetVelocity] [0.00] [0.00]");
    // A missing log line would make the left side end() and fail here, but a missing copy line
    // would pass, which is why the next check is needed.
    EXPECT_LT(logged, copied) << "the event without delay ran first";
    EXPECT_NE(copied, lines.end());
    // More time brings no second command: the copy ran once and does not repeat.
    run_seconds(1);
    EXPECT_EQ(first_driver.commands.size(), 1u);
}

} // namespace
} // namespace vk38::test
