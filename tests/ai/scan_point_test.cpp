/*
 * Each test fills one TScanPoint from an event or a track, and most then check its flags, speed,
 * distance and location against worked values. SetFromEvent and SetFromTrack give a row its first
 * state. Refresh later reads the source again, and its result tells whether a switch ahead was
 * thrown. The tests therefore fill a row, change the cell, switch or limit behind it, and refresh.
 * Speeds of 0 or more are limits and -1 stands for no limit. A negative distance puts the point
 * behind the head, which changes what Refresh may still alter.
 */
#include "ai/auto_driver.h"
#include "ai/scan_point.h"
#include "events/memcell_events.h"
#include "events/memcell_registry.h"
#include "tests/ai/ai_test_support.h"
#include "tests/ai/scan_test_support.h"
#include "tests/track/track_placement.h"
#include "track/track.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace vk38::test {
namespace {

// Event rows of "putvalues" events and of a "getvalues" event reading the
// memory cell c1 (cells know commands that "putvalues" does not).
class scan_point_test : public AiTest {
protected:
    // The registry takes over the cell, so the raw pointer is kept for hold() and stays valid
    // until the registry is cleared. The event names its target c1 with a null pointer;
    // bind_targets() in hold() resolves it, so a test has to call hold() before it reads through
    // get.
    void SetUp() override {
        AiTest::SetUp();
        memcell_registry.clear();
        auto made = std::make_unique<TMemCell>(scene::node_header{0.0, -1.0, "c1", "memcell"});
        cell = made.get();
        // The same position as the events made by command_event in the table of cases, so one
        // expected Location fits both sources.
        cell->area.centre = glm::dvec3(2.0, 0.0, 640.0);
        memcell_registry.add(std::move(made), "c1");
        get.name = "get1";
        get.targets.push_back({nullptr, "c1"});
    }
    // The cell goes before the base fixture is taken down, and the registry outlives the test, so
    // a leftover c1 would still be there for the next one.
    void TearDown() override {
        memcell_registry.clear();
        AiTest::TearDown();
    }
    // Puts a command into the cell as if a signal had changed its aspect. All three parts are
    // named so that no text or value of the previous hold() remains. Rows already filled from get
    // see the new command at their next Refresh.
    void hold(const std::string &text, double value1, double value2) {
        cell->ApplyValues(text, value1, value2, TMemCell::text_part | TMemCell::value1_part | TMemCell::value2_part);
        get.bind_targets();
    }

    TMemCell *cell = nullptr;
    getvalues_event get;
};

// One command with what a row must make of it. The flags are hexadecimal sums: 0x4101 is active
// (0x1) plus event (0x100) plus the SetVelocity bit 0x4000. The two stop fields are results of
// SetFromEvent, the two signal fields those of IsSignalForOrder; they differ because a signal at
// 60 is a signal but no stop.
struct command_case {
    bool in_cell; // read through the cell, else a "putvalues" event
    std::string command;
    double value1;
    double value2;
    std::uint32_t flags;
    double speed;
    bool stop_for_shunt; // SetFromEvent under Shunt (32)
    bool stop_for_train; // SetFromEvent under Obey_train (64)
    bool signal_for_shunt;
    bool signal_for_train;
};

// Whether a command stops the vehicle depends on the order as well as on the speed. ShuntVelocity
// 0 stops under order 32 but not under 64, while SetVelocity 0 stops under both. Speed 0 alone is
// not enough either: PassengerStopPoint and the unknown commands give 0 and still return false.
// OutsideStation is the reverse case, with speed -1 and yet a stop for shunting.
TEST_F(scan_point_test, EventRowsTakeTheirSpeedAndBitsFromTheCommand) {
    const command_case cases[] = {
        {false, "SetVelocity", 60, 0, 0x4101, 60, false, false, true, true},
        {false, "SetVelocity", 0, 0, 0x4101, 0, true, true, true, true},
        // A stop signal that may be passed at 40: not a stop for anyone by its speed.
        {true, "SetVelocity", 0, 40, 0x4901, 40, false, false, true, true},
        {false, "ShuntVelocity", 0, 0, 0x301, 0, true, false, true, false},
        {true, "ShuntVelocity", 25, 0, 0x301, 25, false, false, true, false},
        // Whatever its speed, a stop for shunting only.
        {false, "OutsideStation", 40, 0, 0x2101, -1, true, false, true, false},
        {false, "RoadVelocity", 30, 0, 0x8101, 30, false, false, false, false},
        {false, "SectionVelocity", 40, -200, 0x20101, 40, false, false, false, false},
        {true, "SetProximityVelocity", 30, 100, 0x40101, -1, false, false, false, false},
        {false, "PassengerStopPoint:gk27 gorna", 150, 300, 0x501, 0, false, false, false, false},
        // No speed command: stand at the point.
        {true, "Change_direction", 1, 0, 0x101, 0, false, false, false, false},
        {false, "ve30_lights", 21, 0, 0x101, 0, false, false, false, false},
    };
    for (const command_case &c : cases) {
        SCOPED_TRACE(c.command + " " + std::to_string(c.value1) + " " + std::to_string(c.value2));
        // Made for the cell cases too, where it goes unused. It has to live through the whole pass
        // because the row keeps a bare pointer to its event.
        auto made = command_event("sig", c.command, c.value1, c.value2, glm::dvec3(2.0, 0.0, 640.0));
        if (c.in_cell) {
            hold(c.command, c.value1, c.value2);
        }
        basic_event *const event = c.in_cell ? static_cast<basic_event *>(&get) : made.get();
        TScanPoint row;
        row.Flags = scan_flags::shunt_speed | scan_flags::track; // dropped by the event fill
        EXPECT_EQ(row.SetFromEvent(event, 125.0, order_code::shunt), c.stop_for_shunt);
        EXPECT_EQ(row.Flags, c.flags);
        EXPECT_DOUBLE_EQ(row.Speed, c.speed);
        EXPECT_DOUBLE_EQ(row.Distance, 125.0);
        EXPECT_EQ(row.Event, event);
        EXPECT_EQ(row.Location, glm::dvec3(2.0, 0.0, 640.0));
        EXPECT_EQ(row.SetFromEvent(event, 125.0, order_code::obey_train), c.stop_for_train);
        // Change_direction is added to the train order to show that the train bit is tested as a
        // bit; a comparison with exactly 64 would fail here.
        EXPECT_EQ(row.SetFromEvent(event, 125.0, order_code::obey_train | order_code::change_direction),
                  c.stop_for_train);
        // An order of 64 or more without the train bit stops for nothing.
        EXPECT_FALSE(row.SetFromEvent(event, 125.0, 0x80u));
        EXPECT_EQ(row.IsSignalForOrder(order_code::shunt), c.signal_for_shunt);
        EXPECT_EQ(row.IsSignalForOrder(order_code::wait_for_orders), c.signal_for_shunt);
        EXPECT_EQ(row.IsSignalForOrder(order_code::obey_train), c.signal_for_train);
    }
}

// The value is negative on purpose: the sign has to survive, so the row may not clamp it or take
// its size only.
TEST_F(scan_point_test, TheSectionLengthIsTheCommandsSecondValue) {
    auto event = command_event("sv", "SectionVelocity", 40, -200);
    TScanPoint row;
    row.SetFromEvent(event.get(), 10.0, order_code::obey_train);
    EXPECT_DOUBLE_EQ(row.SectionLength, -200.0);
}

// The first value is 0 and the second 40, so the row takes 40 as its speed and sets 0x800 beside
// the signal bit, which gives 0x4901. After that the row is not filled again; the changes come
// through Refresh alone.
TEST_F(scan_point_test, ACellsPermissiveSignalIsNoStopForATrainAndItsChangesAreReadAhead) {
    hold("SetVelocity", 0, 40);
    ASSERT_TRUE(get.passive);
    TScanPoint row;
    EXPECT_FALSE(row.SetFromEvent(&get, 300.0, order_code::obey_train)) << "its speed is 40, not 0";
    EXPECT_EQ(row.Flags, 0x4901u);
    EXPECT_DOUBLE_EQ(row.Speed, 40.0);
    EXPECT_EQ(row.Location, glm::dvec3(2.0, 0.0, 640.0));

    // A signal ahead changes its command while it is in the table.
    hold("SetVelocity", 0, 0);
    // False although the signal went from 40 to stop: the result of Refresh reports thrown
    // switches, not changed commands.
    EXPECT_FALSE(row.Refresh());
    EXPECT_EQ(row.Flags, 0x4101u) << "a signal replaces the permissive bit";
    EXPECT_DOUBLE_EQ(row.Speed, 0.0);

    // Other commands add their bit to what is there.
    hold("ShuntVelocity", 20, 0);
    row.Refresh();
    hold("SetProximityVelocity", 30, 0);
    row.Refresh();
    // The bits of all three commands are now set together, but the speed belongs to the last one
    // read. SetProximityVelocity gives -1, so the 20 of ShuntVelocity is gone.
    EXPECT_EQ(row.Flags, 0x4101u | scan_flags::shunt_speed | scan_flags::proximity_speed);
    EXPECT_DOUBLE_EQ(row.Speed, -1.0);
}

// Refresh treats a point at -5 m as passed. The limit of 60 that was met there stays in force,
// although the cell now says 100. A passed 0 is the exception, since a vehicle standing just
// beyond a stop signal would otherwise not learn that it has cleared.
TEST_F(scan_point_test, APassedPointKeepsItsSpeedUnlessItWasAStop) {
    hold("SetVelocity", 60, 0);
    TScanPoint row;
    row.SetFromEvent(&get, -5.0, order_code::obey_train);
    hold("SetVelocity", 100, 0);
    row.Refresh();
    EXPECT_NE(row.Flags & scan_flags::passed, 0u);
    EXPECT_DOUBLE_EQ(row.Speed, 60.0);

    hold("SetVelocity", 0, 0);
    TScanPoint stop;
    stop.SetFromEvent(&get, -5.0, order_code::obey_train);
    hold("SetVelocity", 40, 0);
    stop.Refresh();
    EXPECT_DOUBLE_EQ(stop.Speed, 40.0) << "a passed stop is read again";
}

// Tracks made in code, one of each kind the rows tell apart.
class scan_point_track_test : public AiTest {
protected:
    // Builds a track with a known shape and limit; the tracks vector owns it, and growing the
    // vector does not move it. The shape starts at z = 100, not at the origin, so that an entry
    // position left at its default would show up as wrong.
    TTrack *track(int kind, int category = track_category::rail, double limit = 60.0) {
        tracks.push_back(new_track("tr" + std::to_string(tracks.size()), kind, category));
        TTrack *t = tracks.back().get();
        t->TrackVelocity = limit;
        if (t->Segment) {
            t->Segment->SetStraightShape(glm::dvec3(0, 0, 100), glm::dvec3(0, 0, 200), 10.0, 0.0, 0.0);
        }
        // A switch has one segment for each position, and both start at z = 100. They are shaped
        // before SwitchToPosition is called, and the limit is stored in the extension as well as
        // in the track.
        if (kind == track_kind::switch_) {
            t->SwitchExtension->Segments[0]->SetStraightShape(glm::dvec3(0, 0, 100), glm::dvec3(0, 0, 130), 5.0, 0, 0);
            t->SwitchExtension->Segments[1]->SetStraightShape(glm::dvec3(0, 0, 100), glm::dvec3(3, 0, 130), 5.0, 0, 0);
            // A switch's limit is its own.
            t->SwitchExtension->ExtensionVelocity = static_cast<float>(limit);
            t->SwitchToPosition(0, -1.0f, -1.0f);
        }
        return t;
    }

    std::vector<std::unique_ptr<TTrack>> tracks;
};

// The caller passes the active, reversed, end and curve bits, and SetFromTrack adds 0x2 for a
// track. A switch gets 0x8 as well, and 0x10 when it lies in position 1: 0x1 becomes 0xB or 0x1B.
// The reversed bit 0x4 moves the entry from z = 100 to z = 200. The end bit 0x40 replaces the
// limit of 60 by 0 on rail and 20 on road.
TEST_F(scan_point_track_test, TrackRowsTakeTheKindTheLimitAndTheEntryEnd) {
    struct track_case {
        const char *what;
        int kind;
        int category;
        int position; // of a switch
        std::uint32_t flags;
        std::uint32_t expected_flags;
        double expected_speed;
        double entry_z;
    };
    const track_case cases[] = {
        {"plain, along", track_kind::normal, track_category::rail, 0, 0x1, 0x3, 60, 100},
        {"plain, against", track_kind::normal, track_category::rail, 0, 0x5, 0x7, 60, 200},
        {"kept curve", track_kind::normal, track_category::rail, 0, 0x81, 0x83, 60, 100},
        {"end of a rail route", track_kind::normal, track_category::rail, 0, 0x41, 0x43, 0, 100},
        {"end of a road route", track_kind::normal, track_category::road, 0, 0x41, 0x43, 20, 100},
        {"range marker", track_kind::normal, track_category::rail, 0, 0x4, 0x6, 60, 200},
        {"switch in position 0", track_kind::switch_, track_category::rail, 0, 0x1, 0xB, 60, 100},
        {"switch in position 1", track_kind::switch_, track_category::rail, 1, 0x1, 0x1B, 60, 100},
    };
    for (const track_case &c : cases) {
        SCOPED_TRACE(c.what);
        TTrack *t = track(c.kind, c.category);
        if (c.kind == track_kind::switch_) {
            t->SwitchToPosition(c.position, -1.0f, -1.0f);
        }
        TScanPoint row;
        // Stale event bits from an earlier use of the row; the expected flags hold only if the
        // fill overwrites them.
        row.Flags = scan_flags::event | scan_flags::signal_speed; // replaced
        row.SetFromTrack(t, 42.0, c.flags);
        EXPECT_EQ(row.Flags, c.expected_flags);
        EXPECT_DOUBLE_EQ(row.Speed, c.expected_speed);
        EXPECT_DOUBLE_EQ(row.Distance, 42.0);
        EXPECT_EQ(row.Track, t);
        EXPECT_DOUBLE_EQ(row.Location.z, c.entry_z);
    }
}

// The result is the same 0x1B as for a switch in position 1. Refresh must return false, because a
// position that was only assumed may not be mistaken for a thrown switch.
TEST_F(scan_point_track_test, ANonPlainTrackWithoutSwitchDataCountsAsPosition1) {
    TTrack *tributary = track(track_kind::tributary);
    TScanPoint row;
    row.SetFromTrack(tributary, 0.0, 0x1);
    EXPECT_EQ(row.Flags, 0x1Bu);
    EXPECT_FALSE(row.Refresh());
}

TEST_F(scan_point_track_test, ABlockedTrackLimitsTo0AndANullTrackOnlyMovesTheRow) {
    TTrack *blocked = track(track_kind::normal);
    blocked->TrackDamage = track_damage_blocked;
    TScanPoint row;
    row.SetFromTrack(blocked, 5.0, 0x1);
    EXPECT_DOUBLE_EQ(row.Speed, 0.0);

    TScanPoint empty;
    // With no track there is nothing to read, so the flags stay 0 and the speed stays -1. Without
    // the active bit such a row counts as empty.
    empty.SetFromTrack(nullptr, 7.0, 0x1);
    EXPECT_DOUBLE_EQ(empty.Distance, 7.0);
    EXPECT_EQ(empty.Flags, 0u);
    EXPECT_DOUBLE_EQ(empty.Speed, -1.0);
}

// Refresh compares the position held in the flags with that of the switch and stores the new one.
// The first call after a throw therefore returns true and the following ones false. At -15 m the
// position is stored too, but the result is false, since the route ahead of the head does not
// depend on it.
TEST_F(scan_point_track_test, ASwitchThrownAheadIsReportedOnceAndOneBehindOnlyRecorded) {
    TTrack *sw = track(track_kind::switch_);
    TScanPoint ahead;
    ahead.SetFromTrack(sw, 300.0, 0x1);
    TScanPoint behind;
    behind.SetFromTrack(sw, -15.0, 0x1);

    sw->SwitchToPosition(1, -1.0f, -1.0f);
    EXPECT_TRUE(ahead.Refresh());
    EXPECT_NE(ahead.Flags & scan_flags::switch_position, 0u);
    EXPECT_FALSE(ahead.Refresh());
    EXPECT_FALSE(ahead.Refresh());

    EXPECT_FALSE(behind.Refresh());
    EXPECT_EQ(behind.Flags, 0x1Bu | scan_flags::passed) << "passed, in its new position";

    sw->SwitchToPosition(0, -1.0f, -1.0f);
    EXPECT_TRUE(ahead.Refresh()) << "thrown back";
}

// The route sits in the top four bits of the flags. Shifted by 28, route 2 is 0x20000000 and route
// -1 is 0xF0000000. Routes 0 and 1 keep the road's 50, and anything above gives 30.
TEST_F(scan_point_track_test, TurningThroughARoadCrossingSlowsTo30) {
    struct route_case {
        std::uint32_t route_bits;
        double speed;
    };
    // Route numbers are read unsigned: -1 (all four bits) counts as above 1.
    const route_case cases[] = {{0x0u, 50}, {0x1u, 50}, {0x2u, 30}, {0xFu, 30}, {0x8u, 30}};
    for (const route_case &c : cases) {
        SCOPED_TRACE(c.route_bits);
        TTrack *road = track(track_kind::crossing, track_category::road, 50.0);
        TScanPoint row;
        row.SetFromTrack(road, 10.0, 0x1);
        row.Flags |= c.route_bits << 28;
        row.Refresh();
        EXPECT_DOUBLE_EQ(row.Speed, c.speed);
    }
    TScanPoint rail;
    rail.SetFromTrack(track(track_kind::normal, track_category::rail, 80.0), 10.0, 0x1 | (2u << 28));
    rail.Refresh();
    EXPECT_DOUBLE_EQ(rail.Speed, 80.0) << "route numbers slow road vehicles only";
}

// Lowering the limit from 60 to 40 proves that Refresh really reads the track, since the plain row
// follows it. The end rows must hold 0 and 20 all the same. The loop runs twice so that a value
// lost only at the second refresh is caught too.
TEST_F(scan_point_track_test, TheEndOfARouteKeepsItsStopWhenRefreshed) {
    TTrack *rail = track(track_kind::normal, track_category::rail, 60.0);
    TTrack *road = track(track_kind::normal, track_category::road, 60.0);
    TScanPoint rail_end;
    rail_end.SetFromTrack(rail, 200.0, 0x41);
    TScanPoint road_end;
    road_end.SetFromTrack(road, 200.0, 0x45);
    TScanPoint plain;
    plain.SetFromTrack(rail, 100.0, 0x1);
    rail->TrackVelocity = 40.0;
    for (int i = 0; i < 2; ++i) {
        rail_end.Refresh();
        road_end.Refresh();
        plain.Refresh();
    }
    EXPECT_DOUBLE_EQ(rail_end.Speed, 0.0) << "a train brakes for the buffer stop ahead";
    EXPECT_DOUBLE_EQ(road_end.Speed, 20.0);
    EXPECT_DOUBLE_EQ(plain.Speed, 40.0) << "other track rows follow their track's limit";
}

TEST_F(scan_point_track_test, TheDebugLineShowsFlagsDistanceSpeedAndName) {
    TTrack *t = track(track_kind::normal);
    t->name = "gk27-4";
    TScanPoint row;
    row.SetFromTrack(t, 125.5, 0x1);
    EXPECT_EQ(row.Text(), "0x00000003    125.5    60   gk27-4");
    row.Speed = -1.0;
    EXPECT_EQ(row.Text(), "0x00000003    125.5     -   gk27-4");
    // Any negative speed other than -1 is printed as a number. Formatting -0.4 directly with no
    // decimals would give "-0", so this checks that the fraction is cut off first.
    row.Speed = -0.4;
    row.Distance = -3.04;
    EXPECT_EQ(row.Text(), "0x00000003     -3.0     0   gk27-4") << "the integer part, without a sign";
    // Too large for a 32-bit integer; the column grows instead of cutting the number.
    row.Speed = 1e12;
    EXPECT_EQ(row.Text(), "0x00000003     -3.0   1000000000000   gk27-4");
    // Only the active bit is missing, and that is enough to hide the track, distance and speed
    // still stored in the row.
    row.Flags = scan_flags::track;
    EXPECT_EQ(row.Text(), "Empty");

    auto event = command_event("sem-vk38", "SetVelocity", 40, 0);
    TScanPoint signal;
    signal.SetFromEvent(event.get(), 10.0, order_code::obey_train);
    EXPECT_EQ(signal.Text(), "0x00004101     10.0    40   sem-vk38");
    EXPECT_EQ(TScanPoint{}.Name(), "");
}

} // namespace
} // namespace vk38::test
