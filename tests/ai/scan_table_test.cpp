/*
 * Drives whole scans: a vehicle is placed on a small network, ScanTableCheck traces the route
 * ahead of it, and the rows are compared with distances worked out by hand. A later check first
 * applies ScanDistanceMoved and refreshes the rows, then drops what lies behind and continues the
 * trace, or traces afresh after a change of direction or a clear. The signal indices have to
 * follow their rows through all this. Tests therefore change the world between two checks and keep
 * using the same driver. The last tests call the compaction and the sort step directly.
 */
#include "ai/auto_driver.h"
#include "tests/ai/ai_test_support.h"
#include "tests/ai/scan_test_support.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace vk38::test {
namespace {

// Measured from the head. The track that reaches this distance is the last one traced, and the
// start of the next one becomes the inactive marker row.
constexpr double range = 1000.0;

// A line along +z: t1 0-200 m at 80, the curve t2 to 300 m at 80, t3 to 400 m
// at 40 with a 60 km/h signal at 380 m for trains heading +z and a 20 km/h one
// at 350 m for those heading -z, then the switch sw (30 m; straight on to t5
// at 100 up to 1000 m, t7 to 1200 m and t8 to 2000 m; diverging to t6 at 30,
// a siding that ends at 700 m).
class ScanLineTest : public ScanNetworkTest {
protected:
    // All tracks are placed before first_init(), and the traces then run from one to the next
    // where their ends meet. The two signals stand on the same track but in the lists of opposite
    // directions, so a trace may find only one of them.
    void SetUp() override {
        ScanNetworkTest::SetUp();
        t1 = limited(straight("t1", {0, 0, 0}, {0, 0, 200}), 80);
        t2 = limited(curve("t2", {0, 0, 200}, {1, 0, 300}), 80);
        t2->CurrentRadius = 800.0;
        t3 = limited(straight("t3", {1, 0, 300}, {1, 0, 400}), 40);
        sw = switch_at("sw", {1, 0, 400}, {1, 0, 430}, {4, 0, 430});
        t5 = limited(straight("t5", {1, 0, 430}, {1, 0, 1000}), 100);
        t7 = limited(straight("t7", {1, 0, 1000}, {1, 0, 1200}), 100);
        t8 = limited(straight("t8", {1, 0, 1200}, {1, 0, 2000}), 100);
        t6 = limited(straight("t6", {4, 0, 430}, {4, 0, 700}), 30);
        track_registry.first_init();
        sig1 = command_on(t3, true, "sig1", "SetVelocity", 60, 0, {1, 0, 380});
        back1 = command_on(t3, false, "back1", "SetVelocity", 20, 0, {1, 0, 350});
    }

    // The driver of a vehicle whose coupler 0 is 101 m into t1.
    TAutoDriver &driver_on_t1(double consist_length = 10.0) {
        return driver_for(*vehicle_at("ve30-1", t1, 100.0), consist_length);
    }

    // The diverging path is slanted, so it is a little longer than the 30 m straight one.
    // Distances beyond the switch are computed from it rather than written as numbers.
    static double diverging_length(const TTrack *track) { return track->SwitchExtension->Segments[1]->Length; }

    TTrack *t1 = nullptr, *t2 = nullptr, *t3 = nullptr, *sw = nullptr, *t5 = nullptr, *t6 = nullptr, *t7 = nullptr,
           *t8 = nullptr;
    basic_event *sig1 = nullptr;
    basic_event *back1 = nullptr;
};

// Not every track gets a row. t7 has the same limit of 100 as t5 and is straight, so it is traced
// without one. It runs from 899 to 1099 m and thus passes the range of 1000, which puts the marker
// at the start of t8. The switch has no limit of its own (-1) but needs its row to notice being
// thrown.
TEST_F(ScanLineTest, AFreshTraceRecordsLimitsTheCurveSignalsTheSwitchAndTheRangeMarker) {
    TAutoDriver &driver = driver_on_t1();
    driver.ScanTableCheck(range);
    ASSERT_EQ(driver.ScanDirection, 1);
    expect_rows(driver, {
                            {"t1", 0x3, -101, 80},
                            {"t2", 0x83, 99, 80}, // same limit, kept as a curve
                            {"t3", 0x3, 199, 40},
                            {"sig1", 0x4101, 279, 60}, // sorted behind its own track's row
                            {"sw", 0xB, 299, -1},
                            {"t5", 0x3, 329, 100},
                            {"t8", 0x2, 1099, 100}, // inactive: where a continuation resumes
                        });
    EXPECT_EQ(driver.NextSignalIndex, 3) << "followed its row through the sort";
    EXPECT_EQ(driver.StopSignalIndex, -1);
    // The trace remembers the last track it covered and the speed there, so that a continuation
    // can tell whether the next limit is a change.
    EXPECT_EQ(driver.ScanLastTrack, t7);
    EXPECT_DOUBLE_EQ(driver.ScanLastTrackSpeed, 100.0);
    EXPECT_FALSE(driver.ScanTableHasNoEvent(sig1));
    EXPECT_TRUE(driver.ScanTableHasNoEvent(back1)) << "listed for the other direction";
    EXPECT_TRUE(logged("Speed table for ve30-1 tracing through track t3"));
    EXPECT_TRUE(logged("Speed table for ve30-1 found new event, sig1"));
    EXPECT_TRUE(logged("(forward signal for sig1)"));
    EXPECT_EQ(driver.PlannedRouteThrough(sw), 0);
}

TEST_F(ScanLineTest, WithoutTheDebugBitTheTraceLogsNothing) {
    TAutoDriver &driver = driver_on_t1();
    Global.debug_log = 0;
    // Clears lines logged while the scene was built, so that the check below sees only those of
    // the scan.
    reset_log_state();
    driver.ScanTableCheck(range);
    EXPECT_EQ(driver.ScanTable.size(), 7u);
    EXPECT_TRUE(recent_log_lines().empty());
}

// The head moves from 101 to 251 m, so every row loses 150 m. t1 ends 51 m behind the head, beyond
// the 10 m consist, and goes. t2 began at -51 m but still ends ahead, so it stays and gains the
// passed bit: 0x83 becomes 0xA3. The marker at 1099 m comes to 949 m, within range, and turns into
// an active row.
TEST_F(ScanLineTest, MovingOnShiftsTheRowsAndContinuesTheTraceWithoutRepeatingEvents) {
    TAutoDriver &driver = driver_on_t1();
    driver.ScanTableCheck(range);
    driver.ScanDistanceMoved = 150.0;
    driver.ScanTableCheck(range);
    EXPECT_DOUBLE_EQ(driver.ScanDistanceMoved, 0.0);
    // t1 lies behind the tail now; the continuation entered t8, which ends the route.
    expect_rows(driver, {
                            {"t2", 0xA3, -51, 80},
                            {"t3", 0x3, 49, 40},
                            {"sig1", 0x4101, 129, 60},
                            {"sw", 0xB, 149, -1},
                            {"t5", 0x3, 179, 100},
                            {"t8", 0x3, 949, 100},
                            {"t8", 0x43, 1749, 0},
                        });
    EXPECT_EQ(driver.NextSignalIndex, 2) << "followed its row through the compaction";
    EXPECT_TRUE(logged("Speed table garbage collection for ve30-1 cut away 1 record"));
    EXPECT_TRUE(driver.ScanTableHasNoEvent(back1));

    // A passed event stays for a rail vehicle; the tracks behind the tail go.
    driver.ScanDistanceMoved = 200.0;
    driver.ScanTableCheck(range);
    EXPECT_EQ(driver.ScanTable.front().Name(), "sig1");
    // Another 200 m puts the head at 451 m and the tail at 441 m. t2, t3 and the switch, which
    // ends at 430 m, are cut. The signal, t5 and the two rows of t8 remain.
    EXPECT_EQ(driver.ScanTable.size(), 4u);
    EXPECT_TRUE(logged("Speed table garbage collection for ve30-1 cut away 3 records"));
}

// The stop at 799 m ends the trace before the range of 1000 does. The marker is then the track
// after the one holding the signal, at 899 m. StopSignalIndex and NextSignalIndex are separate:
// the first signal ahead is still sig1 in row 3, the stop is row 6.
TEST_F(ScanLineTest, AStopSignalEndsTheTraceUntilItClears) {
    basic_event *stop1 = command_on(t5, true, "stop1", "SetVelocity", 0, 0, {1, 0, 900});
    TAutoDriver &driver = driver_on_t1();
    driver.ScanTableCheck(range);
    expect_rows(driver, {
                            {"t1", 0x3, -101, 80},
                            {"t2", 0x83, 99, 80},
                            {"t3", 0x3, 199, 40},
                            {"sig1", 0x4101, 279, 60},
                            {"sw", 0xB, 299, -1},
                            {"t5", 0x3, 329, 100},
                            {"stop1", 0x4101, 799, 0},
                            {"t7", 0x2, 899, 100}, // the range ended at the stop signal
                        });
    EXPECT_EQ(driver.StopSignalIndex, 6);
    EXPECT_EQ(driver.NextSignalIndex, 3);
    EXPECT_TRUE(logged("(stop signal from stop1)"));

    // After 50 m t1 still reaches past the head, so no row is dropped and the count of 8 also
    // proves that none was added. The marker only shifts from 899 to 849 m.
    driver.ScanDistanceMoved = 50.0;
    driver.ScanTableCheck(range);
    EXPECT_EQ(driver.ScanTable.size(), 8u) << "nothing is traced beyond the stop";
    EXPECT_NEAR(driver.ScanTable.back().Distance, 849.0, 1.0);

    // Clears the signal at its source, without telling the driver. The check has to read the event
    // again and notice by itself that the stop is gone. Tracing resumes at t7, which now runs from
    // 849 to 1049 m, so the new marker is t8.
    static_cast<putvalues_event *>(stop1)->input_value1 = 40.0;
    driver.ScanTableCheck(range);
    EXPECT_DOUBLE_EQ(driver.ScanTable[6].Speed, 40.0);
    EXPECT_EQ(driver.ScanTable.back().Name(), "t8") << "cleared, the trace goes on";
    EXPECT_TRUE(driver.ScanTableHasNoEvent(back1));
}

// The rows up to the switch stay valid and keep their order; only those behind it described the
// old branch. They are removed and the trace restarts at the switch, now in position 1. The siding
// is 270 m long and ends within range, so the last row is an active end with speed 0 instead of a
// marker.
TEST_F(ScanLineTest, ASwitchThrown300MetresAheadCutsTheTableBackAndTracesTheNewBranch) {
    TAutoDriver &driver = driver_on_t1();
    driver.ScanTableCheck(range);
    ASSERT_NEAR(driver.ScanTable[4].Distance, 299.0, 1.0);
    sw->SwitchToPosition(1, -1.0f, -1.0f);
    driver.ScanTableCheck(range);
    const double siding = 299.0 + diverging_length(sw);
    expect_rows(driver, {
                            {"t1", 0x23, -101, 80},
                            {"t2", 0x83, 99, 80},
                            {"t3", 0x3, 199, 40},
                            {"sig1", 0x4101, 279, 60},
                            {"sw", 0x1B, 299, -1}, // its new position recorded
                            {"t6", 0x3, siding, 30},
                            {"t6", 0x43, siding + 270, 0}, // the siding's buffer stop
                        });
    EXPECT_TRUE(logged("Speed table for ve30-1 detected switch change at sw (generating fresh trace)"));
    EXPECT_EQ(driver.ScanLastTrack, t6);
    EXPECT_EQ(driver.ScanTable.back().Location, glm::dvec3(4, 0, 700));

    // Thrown back, the main line is traced again.
    sw->SwitchToPosition(0, -1.0f, -1.0f);
    driver.ScanTableCheck(range);
    ASSERT_EQ(driver.ScanTable.size(), 7u);
    EXPECT_EQ(driver.ScanTable[4].Flags, 0xBu);
    EXPECT_EQ(driver.ScanTable[5].Name(), "t5");
    EXPECT_EQ(driver.ScanTable[6].Name(), "t8");
    EXPECT_EQ(driver.ScanTable[6].Flags, 0x2u);
}

// The head is found by adding the consist length to the tail: 386 + 60 = 446 m. The switch at 400
// m is therefore 46 m behind the head, with the rear still to pass over it.
TEST_F(ScanLineTest, ASwitchThrownBehindTheHeadOnlyUpdatesItsRecordedPosition) {
    // A 60 m consist whose tail is at 386 m: the switch lies under it.
    TAutoDriver &driver = driver_for(*vehicle_at("ve30-1", t3, 95.0), 60.0);
    driver.ScanTableCheck(range);
    ASSERT_EQ(driver.ScanTable[2].Name(), "sw");
    EXPECT_NEAR(driver.ScanTable[2].Distance, -46.0, 1.0);
    // The rows ahead must survive untouched: the head has already taken the straight branch, so t5
    // remains its route even though the switch now points to the siding.
    const std::size_t rows = driver.ScanTable.size();
    sw->SwitchToPosition(1, -1.0f, -1.0f);
    reset_log_state();
    driver.ScanTableCheck(range);
    EXPECT_EQ(driver.ScanTable[2].Flags, 0xBu | scan_flags::switch_position | scan_flags::passed);
    EXPECT_EQ(driver.ScanTable.size(), rows);
    EXPECT_EQ(driver.ScanTable[3].Name(), "t5");
    EXPECT_FALSE(logged("detected switch change"));
}

// Distances count down from the head at z = 521, which is the tail at 531 less the 10 m consist.
// t5 is entered at z = 1000, hence -479, and the switch at z = 430, hence 91. t2 gets a plain row
// because its limit differs from the 40 before it; t1 repeats the 80 and is kept only for the end
// of the curve.
TEST_F(ScanLineTest, AReversedRouteRunsThroughTheSwitchFromItsEndAndReadsTheOtherList) {
    // Placed the other way round, the vehicle heads for t5's start: its
    // coupler 0 (1 m behind the axle) is the tail.
    TDynamicObject *vehicle = vehicle_at("ve30-1", t5, 100.0);
    vehicle->Orientation = 0;
    TAutoDriver &driver = driver_for(*vehicle);
    driver.ScanTableCheck(range);
    expect_rows(driver, {
                            {"t5", 0x7, -479, 100},
                            {"sw", 0xF, 91, -1},
                            {"t3", 0x7, 121, 40},
                            {"back1", 0x4101, 171, 20},
                            {"t2", 0x7, 221, 80},
                            {"t1", 0x87, 321, 80}, // straight, but entered from a curve
                            {"t1", 0x47, 521, 0},
                        });
    EXPECT_EQ(driver.ScanTable[1].Location, glm::dvec3(1, 0, 430)) << "entered at its end";
    EXPECT_EQ(driver.ScanTable.back().Location, glm::dvec3(0, 0, 0));
    EXPECT_TRUE(driver.ScanTableHasNoEvent(sig1));
    EXPECT_EQ(driver.NextSignalIndex, 3);
}

// ScanDirection records the direction the table was built for. When it differs from
// TravelDirection the old rows are worthless, so they are discarded. Direction 0 leaves the table
// empty, and the return to 1 is again a change that starts a full trace.
TEST_F(ScanLineTest, AChangeOfDirectionOrAClearMakesTheNextCheckTraceAfresh) {
    TAutoDriver &driver = driver_on_t1();
    driver.ScanTableCheck(range);
    driver.TravelDirection = 0;
    driver.ScanTableCheck(range);
    EXPECT_EQ(driver.ScanDirection, 0);
    EXPECT_TRUE(driver.ScanTable.empty()) << "a consist that does not move has no table";
    driver.TravelDirection = 1;
    driver.SignalSpeedLimit = 0.0;
    driver.ScanTableCheck(range);
    EXPECT_EQ(driver.ScanTable.size(), 7u);
    EXPECT_DOUBLE_EQ(driver.SignalSpeedLimit, -1.0) << "a fresh trace forgets a stop it passed";

    // Set by hand to show that a clear also drops the remembered signal, along with the last row
    // and last track that a continuation would start from.
    driver.PermissiveSignalEvent = sig1;
    driver.ScanTableClear();
    EXPECT_EQ(driver.ScanLastIndex, -1);
    EXPECT_EQ(driver.ScanLastTrack, nullptr);
    EXPECT_EQ(driver.PermissiveSignalEvent, nullptr);
    driver.ScanTableCheck(range);
    EXPECT_EQ(driver.ScanTable.size(), 7u);
}

// Without a rear vehicle there is no place to start from. The direction is recorded as 0, not as
// 1, and this is what makes the next check see a change and trace again once the vehicle is back.
TEST_F(ScanLineTest, AVehicleOffTheNetworkGivesNoTableAndTheNextCheckTriesAgain) {
    TAutoDriver &driver = driver_on_t1();
    TDynamicObject *rear = driver.RearVehicle;
    driver.RearVehicle = nullptr;
    driver.ScanTableCheck(range);
    EXPECT_EQ(driver.ScanDirection, 0);
    EXPECT_TRUE(driver.ScanTable.empty());
    driver.RearVehicle = rear;
    driver.ScanTableCheck(range);
    EXPECT_EQ(driver.ScanTable.size(), 7u);
}

// The head is 101 m into the first track, so that track ends 199 m ahead, beyond the range of 150.
// With no limit and no curve neither track has anything to tell, yet the marker is still needed
// for the continuation.
TEST_F(ScanNetworkTest, TracksWithoutLimitsOrCurvesGiveOnlyTheRangeMarker) {
    TTrack *a = straight("a", {0, 0, 0}, {0, 0, 300});
    straight("b", {0, 0, 300}, {0, 0, 3000});
    track_registry.first_init();
    TAutoDriver &driver = driver_for(*vehicle_at("ve30-1", a, 100.0));
    driver.ScanTableCheck(150.0);
    expect_rows(driver, {{"b", 0x2, 199, -1}});
}

// The head ends up 51 m into the bend, which still has about 49 m to go. A limited curve in the
// same place keeps its row, because its limit still applies; this one has only its curve bit to
// offer and is dropped at once.
TEST_F(ScanNetworkTest, APassedCurveWithoutALimitIsDropped) {
    TTrack *a = straight("a", {0, 0, 0}, {0, 0, 300});
    TTrack *bend = curve("bend", {0, 0, 300}, {2, 0, 400});
    bend->CurrentRadius = 500.0;
    straight("c", {2, 0, 400}, {2, 0, 600});
    straight("d", {2, 0, 600}, {2, 0, 3000});
    track_registry.first_init();
    TAutoDriver &driver = driver_for(*vehicle_at("ve30-1", a, 100.0));
    driver.ScanTableCheck(range);
    ASSERT_EQ(driver.ScanTable[0].Name(), "bend");
    EXPECT_EQ(driver.ScanTable[0].Flags, 0x83u);
    EXPECT_EQ(driver.ScanTable[1].Name(), "c") << "straight after a curve";
    EXPECT_EQ(driver.ScanTable[1].Flags, 0x83u);

    // Once the head has passed into the bend, a curve without a limit no longer matters.
    driver.ScanDistanceMoved = 250.0;
    driver.ScanTableCheck(range);
    EXPECT_EQ(driver.ScanTable[0].Name(), "c");
    EXPECT_TRUE(logged("cut away 1 record"));
}

// Both events belong to the list of a track that does not contain their position. The one at z =
// 320 is measured on into the next track: 320 - 101 = 219. The one at z = -40 cannot lie before
// the entry, so it takes the distance of the entry itself, -101.
TEST_F(ScanNetworkTest, AnEventIsFoundOnTheNeighbourWhenTheTrackEndsBeforeIt) {
    // The event's source lies 20 m into the next track, which lists it too late for the route.
    TTrack *a = limited(straight("a", {0, 0, 0}, {0, 0, 300}), 60);
    limited(straight("b", {0, 0, 300}, {0, 0, 3000}), 60);
    track_registry.first_init();
    command_on(a, true, "early", "SetVelocity", 50, 0, {0, 0, 320});
    command_on(a, true, "behind", "SetVelocity", 50, 0, {0, 0, -40});
    TAutoDriver &driver = driver_for(*vehicle_at("ve30-1", a, 100.0));
    driver.ScanTableCheck(range);
    const auto row_named = [&driver](const std::string &name) -> const TScanPoint & {
        for (const TScanPoint &row : driver.ScanTable) {
            if (row.Name() == name) {
                return row;
            }
        }
        ADD_FAILURE() << "no row " << name;
        return driver.ScanTable.front();
    };
    EXPECT_NEAR(row_named("early").Distance, 219.0, 1.0);
    EXPECT_NEAR(row_named("behind").Distance, -101.0, 1.0) << "an event behind the track's entry is placed there";
}

// Tracks without length add nothing to the distance, so the range alone would not end this trace;
// a limit on the number of tracks does. It closes the route with an active end row at speed 0, as
// at a buffer stop.
TEST_F(ScanNetworkTest, ALoopOfTracksWithoutLengthEndsTheRouteOnce) {
    TTrack *a = straight("a", {0, 0, 0}, {0, 0, 300});
    TTrack *z1 = straight("z1", {0, 0, 300}, {0, 0, 300});
    TTrack *z2 = straight("z2", {0, 0, 300}, {0, 0, 300});
    // Joined by hand, because all these ends lie at the same point and the order of the loop must
    // be exact: from the first track to z1, then round z2 and z1.
    a->JoinEndToStart(z1, 0);
    z1->JoinEndToStart(z2, 0);
    z2->JoinEndToStart(z1, 0);
    command_on(z1, true, "on-z1", "SetVelocity", 30, 0, {5, 0, 300});
    TAutoDriver &driver = driver_for(*vehicle_at("ve30-1", a, 100.0));
    driver.ScanTableCheck(range);
    ASSERT_GE(driver.ScanTable.size(), 2u);
    EXPECT_EQ(driver.ScanTable.front().Name(), "on-z1");
    EXPECT_NEAR(driver.ScanTable.front().Distance, 199.0, 1e-3) << "at the entry of a track without length";
    const TScanPoint &end = driver.ScanTable.back();
    EXPECT_EQ(end.Flags & (scan_flags::active | scan_flags::end_of_track), scan_flags::active | scan_flags::end_of_track);
    EXPECT_DOUBLE_EQ(end.Speed, 0.0);
    EXPECT_TRUE(logged("Bad track: the route ahead of ve30-1 runs through more than 10000 tracks"));

    // The end row must also stop later checks. Otherwise each of them would run through the loop
    // again, add rows and log the message once more.
    reset_log_state();
    const std::size_t rows = driver.ScanTable.size();
    driver.ScanTableCheck(range);
    EXPECT_EQ(driver.ScanTable.size(), rows) << "continuations add nothing";
    EXPECT_FALSE(logged("Bad track"));
}

using ScanTableRows = AiTest;

// A road crossing x1 at the origin with four roads at 50 km/h.
class ScanCrossingTest : public ScanNetworkTest {
protected:
    // The crossing is 20 m wide, from z = -10 to z = 10, and the car's head is 101 m into the 190
    // m of r1, so the crossing begins at 89 m. Route n uses Segments[|n| - 1], and a negative n
    // runs it backwards: -4 is segment 3, from end 0 to end 2.
    void SetUp() override {
        ScanNetworkTest::SetUp();
        r1 = road("r1", {0, 0, -200}, {0, 0, -10});
        x1 = crossing_at("x1", {0, 0, 0}, 10.0);
        TSwitchExtension &ext = *x1->SwitchExtension;
        // The turns: [2] end 1 to 2, [3] 2 to 0, [4] 0 to 3, [5] 3 to 1.
        ext.Segments[2]->SetStraightShape({0, 0, 10}, {-10, 0, 0}, 5.0, 0, 0);
        ext.Segments[3]->SetStraightShape({-10, 0, 0}, {0, 0, -10}, 5.0, 0, 0);
        ext.Segments[4]->SetStraightShape({0, 0, -10}, {10, 0, 0}, 5.0, 0, 0);
        ext.Segments[5]->SetStraightShape({10, 0, 0}, {0, 0, 10}, 5.0, 0, 0);
        r2 = road("r2", {0, 0, 10}, {0, 0, 200});
        r3 = road("r3", {10, 0, 0}, {200, 0, 0});
        r4 = road("r4", {-200, 0, 0}, {-10, 0, 0});
        track_registry.first_init();
        car = vehicle_at("gk27-auto", r1, 100.0);
        // The vehicle has to count as a road vehicle here, as its category decides how it is
        // driven over roads.
        car->Physics->Category = track_category::road;
    }

    TTrack *road(const std::string &name, const glm::dvec3 &from, const glm::dvec3 &to) {
        auto made = new_track(name, track_kind::normal, track_category::road);
        made->Segment->SetStraightShape(from, to, 10.0, 0.0, 0.0);
        made->TrackVelocity = 50.0;
        return place(std::move(made));
    }

    TTrack *r1 = nullptr, *x1 = nullptr, *r2 = nullptr, *r3 = nullptr, *r4 = nullptr;
    TDynamicObject *car = nullptr;
};

// Straight on is route 1, stored in the top four bits: 0x10000000 plus 0xB gives 0x1000000B. The
// straight path is 20 m, so r2 starts at 89 + 20 = 109 m, and its 190 m end at 299.
TEST_F(ScanCrossingTest, TheUsersCarGoesStraightOnWithoutAnArrowKey) {
    TAutoDriver &driver = driver_for(*car);
    driver.AIControlled = false;
    // A crossing keeps its row, which holds the route, also when its limit is the road's.
    for (double crossing_limit : {-1.0, 50.0}) {
        SCOPED_TRACE(crossing_limit);
        x1->TrackVelocity = crossing_limit;
        // A clear makes the second pass trace again with the changed limit; otherwise the rows of
        // the first pass would merely be refreshed.
        driver.ScanTableClear();
        driver.ScanTableCheck(range);
        expect_rows(driver, {
                                {"r1", 0x3, -101, 50},
                                {"x1", 0x1000000B, 89, crossing_limit},
                                {"r2", 0x3, 109, 50},
                                {"r2", 0x43, 299, 20}, // the end of a road: slow down
                            });
        EXPECT_EQ(driver.PlannedRouteThrough(x1), 1);
    }
}

// The driver picks a way at each fresh trace, so thirty traces are made and all three routes must
// turn up. If the choices are equally likely, the chance of missing one is about 3 * (2/3)^30, or
// 1.6 in 100000.
TEST_F(ScanCrossingTest, AnAIDriverTakesEachRoadAndFollowsItsRoute) {
    TAutoDriver &driver = driver_for(*car);
    // From the end of route 0 the choices 1, 2 and 3 are the routes 5, -4 and 1.
    const std::map<int, const TTrack *> reached{{5, r3}, {-4, r4}, {1, r2}};
    std::set<int> routes;
    for (int i = 0; i < 30; ++i) {
        driver.ScanTableClear();
        driver.ScanTableCheck(range);
        ASSERT_GE(driver.ScanTable.size(), 3u);
        const TScanPoint &crossing = driver.ScanTable[1];
        // Decodes the route with its sign, so 0xC in the top four bits reads as -4. The row's
        // reversed bit has to agree with that sign.
        const int route = crossing_route_of(crossing.Flags);
        ASSERT_EQ(reached.count(route), 1u) << route;
        routes.insert(route);
        EXPECT_EQ((crossing.Flags & scan_flags::reversed) != 0, route < 0);
        EXPECT_EQ(driver.ScanTable[2].Track, reached.at(route));
        EXPECT_EQ(driver.PlannedRouteThrough(x1), route);
        // Takes the length of the path just chosen: about 14.1 m for a turn and 20 m straight on.
        // The tolerance of 1 m is small enough to notice if the wrong path was measured.
        EXPECT_NEAR(driver.ScanTable[2].Distance, 89.0 + x1->Segment->Length, 1.0);
        // Route -4 runs r4 from its end.
        EXPECT_EQ((driver.ScanTable[2].Flags & scan_flags::reversed) != 0, route < 0);
    }
    EXPECT_EQ(routes.size(), 3u);
}

// Rows 1 and 2 lack the active bit and are removed; row 4 lacks it too but is last, and the trace
// continues from there. The old rows 0, 3 and 4 become 0, 1 and 2. An index moves with its row,
// from 3 to 1, and becomes -1 when its row is removed.
TEST_F(ScanTableRows, CompactionKeepsTheLastRowAndMovesTheSignalIndices) {
    TAutoDriver driver;
    for (int i = 0; i < 5; ++i) {
        driver.ScanTableAdd();
        driver.ScanTable.back().Distance = 100.0 * i;
        driver.ScanTable.back().Flags = scan_flags::active | scan_flags::event;
    }
    driver.ScanTable[1].Flags = 0;
    driver.ScanTable[2].Flags = scan_flags::event;
    driver.ScanTable[4].Flags = scan_flags::track; // the last row stays whatever it holds
    driver.NextSignalIndex = 3;
    driver.StopSignalIndex = 2;
    driver.ScanTableCompact();
    ASSERT_EQ(driver.ScanTable.size(), 3u);
    EXPECT_EQ(driver.ScanLastIndex, 2);
    EXPECT_EQ(driver.NextSignalIndex, 1);
    EXPECT_EQ(driver.StopSignalIndex, -1);
    EXPECT_DOUBLE_EQ(driver.ScanTable[1].Distance, 300.0);
    EXPECT_DOUBLE_EQ(driver.ScanTable[2].Distance, 400.0);
    // An index past the end gives an empty text, while an existing but inactive row gives "Empty".
    EXPECT_EQ(driver.ScanTableEntryText(5), "");
    EXPECT_EQ(driver.ScanTableEntryText(2), "Empty");
}

// Neighbours are swapped from the front, so 30 passes 20 and then 10 but is not compared with the
// last row. Sorting it as well would give 20, 10, 5, 30 and move the row from which the trace
// continues. Full order is reached only over several steps.
TEST_F(ScanTableRows, ASortStepIsOnePassThatLeavesTheLastRow) {
    TAutoDriver driver;
    for (double distance : {30.0, 20.0, 10.0, 5.0}) {
        driver.ScanTableAdd();
        driver.ScanTable.back().Distance = distance;
    }
    driver.NextSignalIndex = 0;
    driver.StopSignalIndex = 1;
    driver.ScanTableSortStep();
    std::vector<double> order;
    for (const TScanPoint &row : driver.ScanTable) {
        order.push_back(row.Distance);
    }
    EXPECT_EQ(order, (std::vector<double>{20.0, 10.0, 30.0, 5.0}));
    // The row at 30 moved from place 0 to 2 in two swaps, and the row at 20 from 1 to 0 in the
    // first. Both indices have to be adjusted at each swap, not once at the end.
    EXPECT_EQ(driver.NextSignalIndex, 2);
    EXPECT_EQ(driver.StopSignalIndex, 0);
}

} // namespace
} // namespace vk38::test
