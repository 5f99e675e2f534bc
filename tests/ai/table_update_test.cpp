/*
 * Checks how TableUpdate turns the rows of a scan table into a speed to hold now, the next speed
 * with its distance, an acceleration and a result code. Tests fill the table through event_row and
 * track_row, call update() and compare both what it returns and what the driver keeps. The speed
 * limits are driver state that outlives an update, with -1 for none, so the order of updates
 * inside a test matters. The driver's order must be set before an event row is made, because the
 * row is built for that order.
 */
#include "ai/auto_driver.h"
#include "events/memcell_events.h"
#include "events/memcell_registry.h"
#include "tests/ai/driver_test_support.h"
#include "tests/ai/scan_test_support.h"
#include "tests/track/track_placement.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vk38::test {
namespace {

// What TableUpdate returns through its parameters, with its result code.
struct update_result {
    double speed_target;
    // Where next_speed has to be met, in metres. It stays at the 1000 passed in when no row asks
    // for a change.
    double distance;
    double next_speed;
    // In m/s², negative for braking. Unless a row changes it, it is the acceleration limit passed
    // in.
    double acceleration;
    // In these tests 2 goes with a speed signal that gives a speed, 5 with a shunting speed under
    // a shunting order, 11 with a stop that has a command to hand over, and 0 with none of these.
    int code;
};

// A rail driver running at a speed over rows made by hand, as the scan table
// holds them after a check. The update starts as the drive step calls it:
// the speed it would hold, the scan range, that speed again and the
// acceleration limit (0.85 m/s² for rail).
class TableUpdateTest : public DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        // The registry is shared by the whole process, so a cell left by another test could
        // otherwise be found by name here.
        memcell_registry.clear();
        TDynamicObject &v = vehicle("ve30-7");
        driver = std::make_unique<TAutoDriver>(true, &v, nullptr, true);
        driver->Orders[driver->OrderCursor] = order_code::obey_train;
        // The tail distances in the tests rest on these 100 m: the tail passes a point when the
        // point's row reaches -100.
        driver->ConsistLength = 100.0;
        // With this flag set, a stop with a pending command gives code 11 at any distance, so the
        // tests start from a moving consist.
        driver->DriveFlags &= ~drive_flags::stopped;
        running_at(80.0);
    }
    void TearDown() override {
        // The driver goes first, while the vehicle, the registry and the events and tracks its
        // rows point to still exist. As the first declared member it would otherwise be destroyed
        // after both vectors.
        driver.reset();
        memcell_registry.clear();
        DriverTest::TearDown();
    }

    void running_at(double kmh) { driver->OccupiedPhysics->SpeedKmh = kmh; }

    // The fixture owns the event. The returned pointer survives later calls, since a growing
    // vector moves the unique_ptrs and not the events they hold.
    basic_event *command(const std::string &command_text, double value1, double value2 = 0.0) {
        events.push_back(command_event("ev" + std::to_string(events.size()), command_text, value1, value2));
        return events.back().get();
    }
    // An event row, as the trace fills it for the present order.
    TScanPoint &event_row(basic_event *event, double distance) {
        driver->ScanTableAdd();
        TScanPoint &row = driver->ScanTable.back();
        row.SetFromEvent(event, distance, driver->Orders[driver->OrderCursor]);
        // A negative distance means the point lies behind the head. The flag is set only here, so
        // a test that moves a row later sets it by hand where it matters.
        if (distance < 0.0) {
            row.Flags |= scan_flags::passed;
        }
        // The reference leads into the driver's table. The tests stop using it once another row is
        // added or the table is cleared, and go through ScanTable[0] instead.
        return row;
    }
    TScanPoint &track_row(double limit, double length, double distance, std::uint32_t flags = 0x1,
                          int kind = track_kind::normal) {
        tracks.push_back(new_track("tr" + std::to_string(tracks.size()), kind));
        TTrack &track = *tracks.back();
        // A switch keeps a segment for each position. Only segment 0 gets a shape, and the switch
        // is then set to position 0, so the row is built over the shaped one.
        TSegment &segment = kind == track_kind::switch_ ? *track.SwitchExtension->Segments[0] : *track.Segment;
        // The segment's length is what decides when the tail has left the track, so it has to be
        // real even though no vehicle stands on it.
        segment.SetStraightShape(glm::dvec3(0.0), glm::dvec3(0.0, 0.0, length), 10.0, 0.0, 0.0);
        if (kind == track_kind::switch_) {
            track.SwitchToPosition(0, -1.0f, -1.0f);
        }
        track.TrackVelocity = limit;
        driver->ScanTableAdd();
        TScanPoint &row = driver->ScanTable.back();
        row.SetFromTrack(&track, distance, flags);
        if (distance < 0.0) {
            row.Flags |= scan_flags::passed;
        }
        return row;
    }

    update_result update(double wanted = 100.0) {
        // The fields are passed by reference and come back changed only where the update had
        // something to say, so 1000 and the wanted speed in a result mean that no row decided
        // them.
        update_result r{wanted, 1000.0, wanted, driver->AccelerationLimit, 0};
        r.code = driver->TableUpdate(r.speed_target, r.distance, r.next_speed, r.acceleration);
        return r;
    }

    std::unique_ptr<TAutoDriver> driver;
    std::vector<std::unique_ptr<putvalues_event>> events;
    std::vector<std::unique_ptr<TTrack>> tracks;
};

TEST_F(TableUpdateTest, AnEmptyTableOnlyAppliesTheLimitsInForce) {
    update_result r = update();
    EXPECT_DOUBLE_EQ(r.speed_target, 100.0);
    EXPECT_DOUBLE_EQ(r.distance, 1000.0);
    EXPECT_DOUBLE_EQ(r.next_speed, 100.0);
    EXPECT_DOUBLE_EQ(r.acceleration, 0.85);
    EXPECT_EQ(r.code, 0);
    // Without a signal row this is 10000, not the 1000 given as the scan range.
    EXPECT_DOUBLE_EQ(driver->DistanceToSignal, 10000.0);

    // Both limits are in force at once and the lower one wins: of 100, 50 and 70 the target is 50.
    driver->RoadSpeedLimit = 50.0;
    driver->SectionSpeedLimit = 70.0;
    EXPECT_DOUBLE_EQ(update().speed_target, 50.0);
}

TEST_F(TableUpdateTest, ASignalAheadGivesTheSpeedItsDistanceAndTheDecelerationToMeetIt) {
    basic_event *signal = command("SetVelocity", 40.0);
    event_row(signal, 500.0);
    // Both bits are set as if left by an earlier update. Neither a switch nor such an event is in
    // the table, so they must be gone afterwards.
    driver->DriveFlags |= drive_flags::switch_ahead | drive_flags::outside_station_met;
    const update_result r = update();
    EXPECT_DOUBLE_EQ(r.next_speed, 40.0);
    EXPECT_DOUBLE_EQ(r.distance, 500.0);
    // The factor 25.92 is 2 * 3.6², which lets speeds in km/h stand in v² = v0² + 2ad. From 80 to
    // 40 over 500 m this is -4800 / 12960 = -0.370.
    EXPECT_NEAR(r.acceleration, (1600.0 - 6400.0) / (25.92 * 500.0), 1e-12);
    EXPECT_NEAR(r.acceleration, -0.370, 0.001);
    EXPECT_EQ(r.code, 2);
    EXPECT_DOUBLE_EQ(r.speed_target, 100.0);
    // The update only reports this speed through code 2. Unlike a shunting speed, it is not
    // written into OrderedSpeed.
    EXPECT_DOUBLE_EQ(driver->OrderedSpeed, -1.0);
    EXPECT_EQ(driver->CommandEvent, signal);
    EXPECT_EQ(driver->NextSignalIndex, 0);
    EXPECT_EQ(driver->StopSignalIndex, 0);
    EXPECT_DOUBLE_EQ(driver->NextSignalSpeed, 40.0);
    EXPECT_DOUBLE_EQ(driver->DistanceToSignal, 500.0);
    EXPECT_EQ(driver->DriveFlags & (drive_flags::switch_ahead | drive_flags::outside_station_met |
                                    drive_flags::signal_ahead),
              drive_flags::signal_ahead)
        << "the update's own bits are cleared on entry";
}

TEST_F(TableUpdateTest, NearAStopTheBrakingValueIsBlendedTowardTheLimitBeyondTwiceTheBrakingDistance) {
    running_at(40.0);
    driver->BrakingDistance = 100.0;
    // The multiplier is asked from the driver, so the cases stay at fixed fractions of k whatever
    // value it has.
    const double k = driver->BrakingDistanceMultiplier(0.0f) * driver->BrakingDistance;
    // The cases divide by distances that are multiples of k, so a k of zero would make them
    // meaningless.
    ASSERT_GT(k, 0.0);
    // v = 0: a = -1600 / (25.92 d), blended with the limit 0.85 by (d - k) / k.
    const auto braking = [](double d) { return -1600.0 / (25.92 * d); };
    struct blend_case {
        double distance;
        double acceleration;
    };
    const blend_case cases[] = {
        {0.9 * k, braking(0.9 * k)},
        {k, braking(k)},
        {1.5 * k, 0.5 * braking(1.5 * k) + 0.5 * 0.85},
        {2.5 * k, 0.85},
    };
    // Were k 100 m, a stop at 150 m would need -1600 / 3888 = -0.412, and half of that with half
    // of 0.85 gives 0.219. At 2.5 k the weight would be 1.5, but it is capped at 1, which leaves
    // the plain limit.
    for (const blend_case &c : cases) {
        SCOPED_TRACE(c.distance);
        driver->ScanTableClear();
        event_row(command("SetVelocity", 0.0), c.distance);
        const update_result r = update();
        EXPECT_NEAR(r.acceleration, c.acceleration, 1e-12);
        EXPECT_DOUBLE_EQ(r.next_speed, 0.0);
        EXPECT_DOUBLE_EQ(r.distance, c.distance);
    }
}

TEST_F(TableUpdateTest, AStopEndsTheScanAtItsRow) {
    event_row(command("SetVelocity", 0.0), 300.0);
    event_row(command("SetVelocity", 20.0), 400.0);
    const update_result r = update();
    EXPECT_DOUBLE_EQ(r.next_speed, 0.0);
    EXPECT_DOUBLE_EQ(r.distance, 300.0);
    EXPECT_DOUBLE_EQ(driver->DistanceToSignal, 300.0) << "the signal beyond is not looked at";
    EXPECT_EQ(r.code, 0) << "a stop is no SetVelocity command to hand over";

    // Clearing the flags switches the row off without removing it, so the update now reaches the
    // second row.
    driver->ScanTable[0].Flags = 0;
    const update_result beyond = update();
    EXPECT_DOUBLE_EQ(beyond.next_speed, 20.0);
    EXPECT_DOUBLE_EQ(beyond.distance, 400.0);
}

TEST_F(TableUpdateTest, APassedSignalLimitsUntilNothingIsAheadOfATrain) {
    // The switch has no limit of its own (-1) and stands in row 0 only to keep something ahead of
    // the train, which is what keeps the passed signal's limit alive.
    track_row(-1.0, 30.0, 600.0, 0x1, track_kind::switch_);
    TScanPoint &passed = event_row(command("SetVelocity", 60.0), -50.0);
    const update_result r = update();
    EXPECT_DOUBLE_EQ(driver->SignalSpeedLimit, 60.0);
    EXPECT_DOUBLE_EQ(r.speed_target, 60.0);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(passed.Flags, 0u) << "its work done, the row is switched off";
    EXPECT_DOUBLE_EQ(driver->OrderedSpeed, -1.0);

    // The limit stays after the row is gone, while a switch lies ahead.
    EXPECT_DOUBLE_EQ(update().speed_target, 60.0);
    // With the switch row off as well, nothing lies ahead, so the same update drops the limit and
    // returns the full speed.
    driver->ScanTable[0].Flags = 0;
    EXPECT_DOUBLE_EQ(update().speed_target, 100.0);
    EXPECT_DOUBLE_EQ(driver->SignalSpeedLimit, -1.0);
}

// The counterpart of the test above: under a shunting order the 30 outlives the first update
// although the table never holds a row ahead.
TEST_F(TableUpdateTest, ShuntingKeepsAPassedSignalsLimitWithNothingAhead) {
    driver->Orders[driver->OrderCursor] = order_code::shunt;
    event_row(command("SetVelocity", 30.0), -5.0);
    EXPECT_DOUBLE_EQ(update().speed_target, 30.0);
    EXPECT_DOUBLE_EQ(update().speed_target, 30.0);
    EXPECT_DOUBLE_EQ(driver->SignalSpeedLimit, 30.0);
}

// The limit starts when the row goes negative and ends when the tail is past the section's end.
// For 200 m and a 100 m consist that is beyond -(200 + 100), so -300 still holds and -301
// releases. With a negative length only the row ends, once the tail is past its point, and the
// limit stays. A length of zero lifts the limit at once.
TEST_F(TableUpdateTest, ASectionLimitHoldsFromItsStartUntilTheTailLeavesTheSection) {
    struct section_step {
        double distance; // of the row when the update runs
        double limit;    // SectionSpeedLimit afterwards
        bool row_on;
    };
    struct section_case {
        const char *what;
        double length;
        std::vector<section_step> steps;
    };
    // A 100 m consist.
    const section_case cases[] = {
        {"200 m long", 200.0, {{50.0, -1.0, true}, {-1.0, 40.0, true}, {-300.0, 40.0, true}, {-301.0, -1.0, false}}},
        {"without an end", -200.0, {{-1.0, 40.0, true}, {-101.0, 40.0, false}}},
        {"of no length", 0.0, {{-1.0, -1.0, false}}},
    };
    for (const section_case &c : cases) {
        SCOPED_TRACE(c.what);
        // The limit is kept in the driver and not in the table, so clearing the rows alone would
        // carry it into the next case.
        driver->SectionSpeedLimit = -1.0;
        driver->ScanTableClear();
        TScanPoint &row = event_row(command("SectionVelocity", 40.0, c.length), 0.0);
        for (const section_step &step : c.steps) {
            SCOPED_TRACE(step.distance);
            row.Distance = step.distance;
            update();
            EXPECT_DOUBLE_EQ(driver->SectionSpeedLimit, step.limit);
            EXPECT_EQ((row.Flags & scan_flags::active) != 0, step.row_on);
        }
        driver->ScanTableClear();
        // Without any row the target shows what was really left behind: 40 for the section without
        // an end, the full 100 for the others.
        EXPECT_DOUBLE_EQ(update().speed_target, c.steps.back().limit < 0 ? 100.0 : 40.0);
    }
}

// Speeding up at the head would take the tail too fast through the slower section. The head is 20
// m past the point at first, so 40 stays; at -101 the whole 100 m consist is past it and 60
// applies.
TEST_F(TableUpdateTest, AHigherSectionLimitWaitsForTheTail) {
    driver->SectionSpeedLimit = 40.0;
    TScanPoint &row = event_row(command("SectionVelocity", 60.0, 500.0), -20.0);
    update();
    EXPECT_DOUBLE_EQ(driver->SectionSpeedLimit, 40.0);
    row.Distance = -101.0;
    update();
    EXPECT_DOUBLE_EQ(driver->SectionSpeedLimit, 60.0);
}

TEST_F(TableUpdateTest, ARoadLimitTakesEffectOnlyOnceThePointIsPassed) {
    TScanPoint &row = event_row(command("RoadVelocity", 30.0), 100.0);
    const update_result ahead = update();
    EXPECT_DOUBLE_EQ(driver->RoadSpeedLimit, -1.0);
    EXPECT_DOUBLE_EQ(ahead.next_speed, 30.0);
    EXPECT_DOUBLE_EQ(ahead.speed_target, 100.0);
    // The distance and the flag are changed together, which leaves the row as event_row would have
    // made it behind the head.
    row.Distance = -5.0;
    row.Flags |= scan_flags::passed;
    EXPECT_DOUBLE_EQ(update().speed_target, 30.0);
    EXPECT_DOUBLE_EQ(driver->RoadSpeedLimit, 30.0);
}

// The track is under the consist while its row is no further back than track length plus consist
// length, here 100 + 100, so -200 holds and -201 does not. The limit of 0.5 still applies at -900.
TEST_F(TableUpdateTest, ATrackLimitHoldsWhileItsTrackLiesUnderTheConsist) {
    struct track_case {
        double limit;
        double length;
        double distance;
        double speed_target;
    };
    const track_case cases[] = {
        {30.0, 100.0, -20.0, 30.0},   // the head is on it
        {30.0, 100.0, -200.0, 30.0},  // its end is at the tail
        {30.0, 100.0, -201.0, 100.0}, // the tail has left it
        {0.5, 100.0, -900.0, 0.5},    // a crawl holds regardless
        {30.0, 100.0, 0.0, 30.0},     // entered just now
    };
    for (const track_case &c : cases) {
        SCOPED_TRACE(c.distance);
        driver->ScanTableClear();
        track_row(c.limit, c.length, c.distance);
        const update_result r = update();
        EXPECT_DOUBLE_EQ(r.speed_target, c.speed_target);
        EXPECT_DOUBLE_EQ(r.next_speed, 100.0) << "a track under the consist is no change ahead";
        EXPECT_EQ(r.code, 0);
    }
}

TEST_F(TableUpdateTest, TheEndOfTheRouteIsAStopAheadAndNextSpeed0OncePassed) {
    track_row(60.0, 200.0, 0.0);
    // With flags 0x41 in place of 0x1 the row counts as a stop, although its track would allow 60.
    // The 60 in the target comes from the first row, which is under the head.
    TScanPoint &end = track_row(60.0, 200.0, 300.0, 0x41);
    const update_result r = update();
    EXPECT_DOUBLE_EQ(r.next_speed, 0.0);
    EXPECT_DOUBLE_EQ(r.distance, 300.0);
    // Only the sign is checked, because the exact value also depends on the braking distance,
    // which this test leaves alone.
    EXPECT_LT(r.acceleration, 0.0);
    EXPECT_DOUBLE_EQ(r.speed_target, 60.0);

    end.Distance = -1.0;
    end.Flags |= scan_flags::passed;
    const update_result overrun = update();
    EXPECT_DOUBLE_EQ(overrun.speed_target, 0.0);
    EXPECT_DOUBLE_EQ(overrun.next_speed, 0.0);
}

// A lower speed ahead normally changes only next_speed. At 25 m it becomes the speed to hold now,
// and at 35 m it does not yet.
TEST_F(TableUpdateTest, ARowCloserThanTheStoppingWindowLowersTheTarget) {
    event_row(command("SetVelocity", 20.0), 25.0);
    EXPECT_DOUBLE_EQ(update().speed_target, 20.0);
    driver->ScanTableClear();
    event_row(command("SetVelocity", 20.0), 35.0);
    EXPECT_DOUBLE_EQ(update().speed_target, 100.0);
}

// From 20 to 100 the row at 50 m would need 9600 / 1296 = 7.41 and the one at 300 m 1.23. Both
// exceed 0.85, so the limit stands and the farther distance is reported.
TEST_F(TableUpdateTest, WhileTheConsistMayAccelerateALaterRowOfTheSameSpeedMovesTheDistanceOn) {
    running_at(20.0);
    event_row(command("SetVelocity", 100.0), 50.0);
    event_row(command("SetVelocity", 100.0), 300.0);
    const update_result r = update();
    EXPECT_DOUBLE_EQ(r.next_speed, 100.0);
    EXPECT_DOUBLE_EQ(r.distance, 300.0);
    EXPECT_DOUBLE_EQ(r.acceleration, 0.85) << "neither row needs more than the limit";

    // A row that needs less acceleration than the present value limits it.
    driver->ScanTableClear();
    // From 20 to 60 over 200 m only 3200 / 5184 = 0.617 is needed, which is below 0.85 and so
    // replaces it.
    event_row(command("SetVelocity", 60.0), 200.0);
    const update_result slower = update();
    EXPECT_NEAR(slower.acceleration, (3600.0 - 400.0) / (25.92 * 200.0), 1e-12);
    EXPECT_DOUBLE_EQ(slower.distance, 200.0);
}

// The signal's first value is 0, a stop, and its second, 40, is the speed allowed for passing it.
// Permission needs both a standing consist and a free line, and the steps below add these one at a
// time.
TEST_F(TableUpdateTest, APermissiveSignalIsAStopUntilTheConsistStandsThereWithTheLineFree) {
    basic_event *signal = command("SetVelocity", 0.0, 40.0);
    TScanPoint &row = event_row(signal, 30.0);
    running_at(20.0);
    const update_result approaching = update();
    EXPECT_DOUBLE_EQ(approaching.next_speed, 0.0);
    EXPECT_DOUBLE_EQ(approaching.distance, 30.0);
    EXPECT_EQ(driver->PermissiveSignalEvent, nullptr);

    // Standing in front of it with a vehicle 500 m ahead: still a stop.
    running_at(0.0);
    driver->FrontVehicle->ScanDistance = 500.0;
    EXPECT_DOUBLE_EQ(update().next_speed, 0.0);
    EXPECT_EQ(driver->PermissiveSignalEvent, nullptr);

    // At 10000 the line counts as free, while the 500 above did not.
    driver->FrontVehicle->ScanDistance = 10000.0;
    const update_result allowed = update();
    EXPECT_EQ(driver->PermissiveSignalEvent, signal);
    EXPECT_NE(driver->DriveFlags & drive_flags::passing_stop_signal, 0u);
    EXPECT_DOUBLE_EQ(driver->PermissiveSpeedLimit, 40.0);
    EXPECT_DOUBLE_EQ(allowed.next_speed, 40.0);
    EXPECT_DOUBLE_EQ(allowed.speed_target, 40.0);

    // Passed, the permission stays until another speed command is passed.
    row.Distance = -10.0;
    row.Flags |= scan_flags::passed;
    running_at(15.0);
    EXPECT_DOUBLE_EQ(update().speed_target, 40.0);
    EXPECT_EQ(row.Flags, 0u);
    EXPECT_DOUBLE_EQ(update().speed_target, 40.0);
    // The passed 80 ends the permission, yet the target is 100: nothing lies ahead, so a train
    // does not keep that signal's limit either.
    event_row(command("SetVelocity", 80.0), -2.0);
    EXPECT_DOUBLE_EQ(update().speed_target, 100.0);
    EXPECT_DOUBLE_EQ(driver->PermissiveSpeedLimit, -1.0);
    EXPECT_EQ(driver->DriveFlags & drive_flags::passing_stop_signal, 0u);
}

TEST_F(TableUpdateTest, AShuntingStopDoesNotHoldATrainAndASpeedGivesCode5ToShunting) {
    TScanPoint &stop = event_row(command("ShuntVelocity", 0.0), 100.0);
    update_result r = update();
    EXPECT_DOUBLE_EQ(r.next_speed, 100.0);
    EXPECT_EQ(r.code, 0);
    stop.Distance = -5.0;
    stop.Flags |= scan_flags::passed;
    update();
    EXPECT_EQ(stop.Flags, 0u) << "dropped once passed";

    driver->ScanTableClear();
    driver->Orders[driver->OrderCursor] = order_code::shunt;
    event_row(command("ShuntVelocity", 0.0), 100.0);
    r = update();
    EXPECT_DOUBLE_EQ(r.next_speed, 0.0) << "a stop for shunting";

    driver->ScanTableClear();
    TScanPoint &go = event_row(command("ShuntVelocity", 25.0), 100.0);
    r = update();
    EXPECT_EQ(r.code, 5);
    EXPECT_DOUBLE_EQ(driver->OrderedSpeed, 25.0);
    EXPECT_DOUBLE_EQ(r.next_speed, 25.0);
    // A different value is put in so that the check below proves the passed row writes its 25
    // again before it is switched off. Here the negative distance is enough, without the passed
    // flag.
    driver->OrderedSpeed = 40.0;
    go.Distance = -1.0;
    update();
    EXPECT_DOUBLE_EQ(driver->OrderedSpeed, 25.0);
    EXPECT_EQ(go.Flags, 0u);
}

// One event has two meanings. A train ignores it as a stop but loses the limit of its last signal,
// while a shunting consist has to stop at it.
TEST_F(TableUpdateTest, OutsideStationStopsShuntingAndLiftsATrainsSignalLimit) {
    event_row(command("OutsideStation", 0.0), 200.0);
    driver->SignalSpeedLimit = 60.0;
    const update_result train = update();
    EXPECT_DOUBLE_EQ(train.next_speed, 100.0);
    EXPECT_DOUBLE_EQ(driver->SignalSpeedLimit, -1.0);

    driver->ScanTableClear();
    driver->Orders[driver->OrderCursor] = order_code::shunt;
    event_row(command("OutsideStation", 0.0), 200.0);
    const update_result shunting = update();
    EXPECT_DOUBLE_EQ(shunting.next_speed, 0.0);
    EXPECT_DOUBLE_EQ(shunting.distance, 200.0);
    EXPECT_NE(driver->DriveFlags & drive_flags::outside_station_met, 0u);
}

// The vehicle at 120 m stands before the signal at 150 m, so the signal's 60 cannot be used. The
// reported distance is still the row's, not the vehicle's.
TEST_F(TableUpdateTest, AVehicleAheadTurnsARowBeyondItIntoAStop) {
    driver->FrontVehicle->ScanDistance = 120.0;
    event_row(command("SetVelocity", 60.0), 150.0);
    const update_result r = update();
    EXPECT_DOUBLE_EQ(r.next_speed, 0.0);
    EXPECT_DOUBLE_EQ(r.distance, 150.0);
    EXPECT_EQ(r.code, 0) << "the command is not taken";
}

TEST_F(TableUpdateTest, AStopWithACommandToHandOverGivesCode11WithinTheStoppingWindow) {
    auto made = std::make_unique<TMemCell>(scene::node_header{0.0, -1.0, "c7", "memcell"});
    TMemCell *cell = made.get();
    // The registry takes ownership, so only the raw pointer is used afterwards. The cell has to be
    // registered before bind_targets, which starts from the name "c7" alone.
    memcell_registry.add(std::move(made), "c7");
    cell->ApplyValues("Change_direction", 1.0, 0.0,
                      TMemCell::text_part | TMemCell::value1_part | TMemCell::value2_part);
    getvalues_event get;
    get.name = "turn";
    get.targets.push_back({nullptr, "c7"});
    get.bind_targets();
    // The pending command is what sets this row apart from a plain stop, so the codes below mean
    // nothing without it.
    ASSERT_TRUE(get.source_command_pending());

    TScanPoint &row = event_row(&get, 200.0);
    EXPECT_DOUBLE_EQ(row.Speed, 0.0);
    update_result r = update();
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(driver->CommandEvent, &get);
    EXPECT_DOUBLE_EQ(r.next_speed, 0.0) << "the consist brakes to stand at it";

    // At 200 m and moving the command is held back. It is handed over either close to the point,
    // as here at 45 m, or at any distance once the consist has stopped, as in the step after.
    row.Distance = 45.0;
    EXPECT_EQ(update().code, 11);
    row.Distance = 200.0;
    driver->DriveFlags |= drive_flags::stopped;
    EXPECT_EQ(update().code, 11);

    // A point without a command to deliver is only a stop.
    TScanPoint &other = event_row(command("Change_direction", 1.0), 30.0);
    // The first row still has its command pending and would decide the result, so it is switched
    // off to leave the new row alone.
    driver->ScanTable[0].Flags = 0;
    r = update();
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(driver->CommandEvent, other.Event);
}

} // namespace
} // namespace vk38::test
