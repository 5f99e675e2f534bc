/*
 * Drives whole trains with the AI driver over small sceneries built as text, and checks when,
 * where and how fast they ran. Text builders turn tracks, signals, stop points and timetables into
 * a scenario; the fixture loads it, starts the simulated clock and steps clock, world and events
 * in fixed 40 ms frames. After each frame a watcher samples the driver and keeps the start time,
 * the stops and the worst overspeed, which the tests compare with the timetable afterwards. The
 * order matters: timetable files first, then the load and the start time, then the watcher, which
 * looks its vehicle up by name, then the frames. Positions are z coordinates in metres, and
 * kilometres in the timetables are the same z divided by 1000.
 */
#include "tests/simulation/scenario_test_support.h"
#include "tests/foundation/fake_frame_counter.h"
#include "tests/ai/consist_limit_support.h"

#include "ai/auto_driver.h"
#include "ai/timetable.h"
#include "events/basic_event.h"
#include "events/launcher_inputs.h"
#include "physics/vehicle_physics.h"
#include "simulation/simulation_time.h"
#include "track/track.h"
#include "track/track_registry.h"

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

namespace vk38::test {
namespace {

// Three decimals in plain notation, so 40.0 / 3 becomes "13.333" in scenery text. Values too long
// for the buffer would be cut short, which the few-kilometre lines here stay far from.
std::string num(double v) {
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "%.3f", v);
    return buffer;
}

// A straight track along +z at x, with its limit and extra body text.
std::string straight(const std::string &name, double x, double z0, double z1, double limit,
                     const std::string &body = "") {
    // The length field is z1 - z0, so z1 must be the larger end. The body lands between the
    // velocity and endtrack without a separator of its own, which is why callers start it with a
    // space.
    return "node -1 0 " + name + " track normal " + num(z1 - z0) + " 1.435 0.25 25 20 0 flat vis none 4 none 0.2 5 1.1\n  " +
           num(x) + " 0 " + num(z0) + " 0 0 0 0 0 0 0 " + num(x) + " 0 " + num(z1) + " 0 0\n  velocity " +
           num(limit) + body + " endtrack\n";
}

// A signal: a cell holding the speed, its reader on the track and the events that set it.
std::string signal(const std::string &name, double z, const std::string &track) {
    // The cell starts with speed 0, so a signal stands at stop until its _go event runs. Defining
    // one is not enough: a track has to list the _read event, or no train passing over it gets the
    // values.
    return "node -1 0 " + name + " memcell 2.5 0 " + num(z) + " SetVelocity 0 0 " + track + " endmemcell\n" +
           "event " + name + "_go updatevalues 0 " + name + " SetVelocity 100 100 endevent\n" + "event " + name +
           "_stop updatevalues 0 " + name + " SetVelocity 0 0 endevent\n" + "event " + name + "_read getvalues 0 " +
           name + " endevent\n";
}

// The station must be spelled as in the timetable, and z / 1000 should equal that row's kilometre:
// sp_b at 2480 belongs to the Borvo row with 2.480.
std::string stop_point(const std::string &name, double z, const std::string &station) {
    return "event " + name + " putvalues 0 none 0 0 " + num(z) + " PassengerStopPoint:" + station +
           " 150 153 endevent\n";
}

// Arvik (0-500, 60 km/h) - a 40 km/h stretch (1500-2000) - the halt Borvo
// (stop point at 2480) - a block signal at 2990 - Cedrin (3440-3800, 60
// km/h, with a passing siding beside it behind the switch at 3400).
std::string line_scenery(const std::string &trains, const std::string &more) {
    // Five minutes before the first departure at 8:00; the crew is called at 7:56, which leaves
    // four minutes to get the engine ready.
    std::string s = "time 7:55 endtime\n";
    // The crew of a train on the first track gets ready at 7:56, before the signal opens.
    s += "node -1 0 crew_a memcell 0 0 10 none 0 0 t_a endmemcell\n"
         "event crew_a_call updatevalues 0 crew_a Prepare_engine 1 0 endevent\n"
         "node -1 0 crew eventlauncher 0 0 0 -1 none 756 crew_a_call end\n";
    // Both cells lie a few metres before the end of their track: sig_a at 495 of 500, sig_blk at
    // 2990 of 3000. A launcher opens sig_a at 8:00, but nothing here opens sig_blk; a test that
    // wants it clear has to schedule sig_blk_go itself.
    s += signal("sig_a", 495.0, "t_a") + signal("sig_blk", 2990.0, "t_3");
    s += stop_point("sp_a", 470.0, "Arvik") + stop_point("sp_b", 2480.0, "Borvo") + stop_point("sp_c", 3780.0, "Cedrin");
    // Trains on this line run towards +z and read the event2 lists; the westbound line, run
    // towards falling z, uses event1 instead. A reader under the wrong one would leave the signal
    // or stop unseen by the train.
    s += straight("t_a", 0.0, 0.0, 500.0, 60.0, " event2 sp_a event2 sig_a_read");
    s += straight("t_1", 0.0, 500.0, 1500.0, 100.0);
    s += straight("t_2", 0.0, 1500.0, 2000.0, 40.0);
    s += straight("t_3", 0.0, 2000.0, 3000.0, 100.0, " event2 sp_b event2 sig_blk_read");
    s += straight("t_4", 0.0, 3000.0, 3400.0, 100.0);
    // Two paths leave the same point at z 3400: the straight one meets t_c at x 0, the curved one
    // ends at x 4.5, where t_siding begins. The curve's control vectors are a third of its 40 m
    // length, 13.333. Moving the switch means moving both following tracks as well.
    s += "node -1 0 sw_c track switch 40 1.435 0.25 25 20 0 flat vis none 4 none 0.2 5 1.1\n"
         "  0 0 3400 0 0 0 0 0 0 0 0 0 3440 0 0\n"
         "  0 0 3400 0 0 0 13.333 0 0 -13.333 4.5 0 3440 0 190\n"
         "  velocity 40 endtrack\n";
    s += straight("t_c", 0.0, 3440.0, 3800.0, 60.0, " event2 sp_c");
    s += straight("t_siding", 4.5, 3440.0, 3800.0, 40.0);
    s += straight("t_end", 0.0, 3800.0, 3900.0, 40.0);
    s += "node -1 0 dep eventlauncher 0 0 0 -1 none 800 sig_a_go end\n";
    // Extra scenery has to come before firstinit and the trainsets after it, so the trains are
    // placed on tracks that already exist.
    s += more + "firstinit\n" + trains;
    return s;
}

// A drawn timetable's head: train, relation and series, down to the station rows.
std::string timetable_head(const std::string &train, const std::string &from, const std::string &to,
                           const std::string &series) {
    // The drawing is parsed as text, so the bars, brackets and row order are part of the input.
    // Station rows follow directly after the last line here.
    return "______________________________________________________________________\n"
           "[ Rodzaj | " + train + " ]\n"
           "[________|___________________________________________________________]\n"
           "[        | " + from + " ]\n"
           "[ Relacja | " + to + " ]\n"
           "[ Wymagany | 60% ]\n"
           "[ Seria | " + series + " ]\n"
           "[______________|_____|_______________________________________|________]\n";
}

std::string timetable(const std::string &train) {
    return timetable_head(train, "Arvik", "Cedrin", "ml47 100") +
           "[  0.470 |  60 | Arvik                         1             |        ]\n"
           "[        |_____|                               2   8.00      |        ]\n"
           "[        |_____|                                             |        ]\n"
           "[  2.480 |  80 | Borvo                         1   8.03      |        ]\n"
           "[        |_____| ph                            2   04        |        ]\n"
           "[        |_____|                                             |        ]\n"
           "[  3.780 |  60 | Cedrin                        1   8.10      |        ]\n"
           "[        |_____|                               2   |         |        ]\n"
           "[________|_____|_____________________________________________|________]\n";
}

// An hour of -1 marks a moment that has not happened yet; the watcher tests for it to record the
// first start only once.
struct time_of_day {
    int hour = -1, minute = -1, second = -1;
};

// Reads the simulated clock, so results do not depend on how fast the test machine runs the
// frames.
time_of_day now() {
    const calendar_time &c = simulation::Time.data;
    return {c.hour, c.minute, c.second};
}

std::string text(const time_of_day &t) {
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "%d:%02d:%02d", t.hour, t.minute, t.second);
    return buffer;
}

// Minutes since midnight, 8:03:30 giving 483.5. A time never set gives -60 - 1 + 0 = -61: it fails
// a lower bound such as 480, but passes an upper bound, so a check with only an upper bound needs
// the departed flag beside it.
double minutes(const time_of_day &t) { return t.hour * 60.0 + t.minute + std::max(t.second, 0) / 60.0; }

// One AI train watched frame by frame.
struct watched_train {
    // A stop is opened with its arrival when the train comes to rest and completed when it moves
    // off; departure stays unset while departed is false.
    struct stop {
        double z = 0.0; // where the head stood
        time_of_day arrival, departure;
        bool departed = false;
    };

    // The driver stays null when the vehicle is not found or has no driver. The other methods,
    // report aside, dereference it unchecked, so tests assert it right after construction. The
    // pointer is borrowed from the vehicle and must not be used after the vehicles are reset.
    explicit watched_train(const std::string &vehicle) : name(vehicle) {
        TDynamicObject *v = simulation::Vehicles.find(vehicle);
        driver = v != nullptr ? v->Driver.get() : nullptr;
    }

    double head_z() const { return head_position(*driver).z; }
    // The lower z of the rear vehicle's two ends, whichever way round it stands. This is the tail
    // only for a train running towards +z; for a westbound one it would be the wrong end of the
    // vehicle.
    double tail_z() const {
        const TDynamicObject &rear = *driver->RearVehicle;
        return std::min(rear.FrontEnd.z, rear.RearEnd.z);
    }

    // Call once per frame after the world and events have been stepped. Skipped frames would blur
    // the recorded times and could miss a short stop or a speed peak.
    void sample() {
        const double speed = driver->OccupiedPhysics->SpeedKmh;
        // Latched: once seen prepared it stays true, even if the driver later clears the flag at
        // the end of the route.
        prepared = prepared || (driver->DriveFlags & drive_flags::engine_prepared) != 0;
        if (speed > 1.0 && start.hour < 0) {
            start = now();
        }
        // The lowest limit anywhere under the train counts, so speeding up while the rear wagon is
        // still on a 40 km/h stretch shows as overspeed. A limit of zero or less is left out of
        // the comparison.
        const double limit = lowest_limit_under(*driver);
        if (limit > 0.0) {
            worst_overspeed = std::max(worst_overspeed, speed - limit);
        }
        // Two thresholds keep a creeping train from producing a string of stops: below 0.01 km/h
        // it stands, above 1 km/h it moves, and in between the last state holds. As moving starts
        // false, the wait before the first departure is not recorded as a stop.
        if (moving && speed < 0.01) {
            moving = false;
            stops.push_back({head_z(), now(), {}, false});
        } else if (!moving && speed > 1.0) {
            moving = true;
            // The first start finds no stop to complete and leaves the list alone; that moment is
            // kept in start.
            if (!stops.empty() && !stops.back().departed) {
                stops.back().departed = true;
                stops.back().departure = now();
            }
        }
    }

    std::string report() const {
        std::string r = name + ": moved off " + text(start) + ", worst speed over a limit " +
                        num(worst_overspeed) + " km/h\n";
        for (const stop &s : stops) {
            r += "  stood at z " + num(s.z) + " from " + text(s.arrival) +
                 (s.departed ? " to " + text(s.departure) : std::string(" (end)")) + "\n";
        }
        return r;
    }

    std::string name;
    TAutoDriver *driver = nullptr;
    bool prepared = false;
    bool moving = false;
    time_of_day start;
    // Far below any real value, so the first sample replaces it. A negative result means the train
    // stayed under the limits throughout.
    double worst_overspeed = -1000.0;
    std::vector<stop> stops;
};

class AiRun : public ScenarioTest {
protected:
    void SetUp() override {
        ScenarioTest::SetUp();
        install_fake_frame_counter();
        // Event launchers with a time such as 756 or 800 ask this hook for the time. Without it
        // they would not follow the simulated clock that the run advances.
        LauncherInputs.time_of_day = [] {
            return hour_and_minute{simulation::Time.data.hour, simulation::Time.data.minute};
        };
    }
    void TearDown() override {
        // The hook is global and outlives the fixture, so it is cleared before the base class
        // tears the scenario down.
        LauncherInputs.time_of_day = nullptr;
        frame_timer::reset();
        ScenarioTest::TearDown();
    }

    // Error lines but the materials' (they need a GL context this test does not make).
    std::string driving_errors() {
        std::string errors;
        for (const std::string &line : error_lines()) {
            // ml47 ships no appearance file.
            if (!line.starts_with("bad material:") && !line.starts_with("Failed to load appearance data for vehicle ml47")) {
                errors += line + "\n";
            }
        }
        // Returned as text rather than a count, so comparing it with an empty string prints the
        // offending lines when a test fails.
        return errors;
    }

    // The line with more scenery and the trains.
    bool load_line(const std::vector<std::string> &names, const std::string &trains, const std::string &more = "") {
        // A trainset refers to its timetable by name, as "trainset ar100" does to
        // scenery/ar100.txt, so the files must be there before the scenario is loaded. Every name
        // gets the same stations and times.
        for (const std::string &name : names) {
            write_file("scenery/" + name + ".txt", timetable(name));
        }
        if (!load_text(line_scenery(trains, more))) {
            return false;
        }
        // Only after the load, because the start time comes from the scenery's own time line.
        simulation::Time.set_start_time();
        return true;
    }

    // Runs 0.04 s frames of four physics steps for the seconds, calling each() after every frame.
    template <typename Each> void run(double seconds, Each each) {
        // 25 frames make a second, each split into four 10 ms physics steps: 16 minutes are 24000
        // frames. The clock advances first, then the world, then the events, so each() sees the
        // finished frame; an event it schedules is queued after that frame's event tick.
        for (int i = 0; i < static_cast<int>(seconds * 25.0); ++i) {
            run_fake_frame(40);
            const double dt = frame_timer::frame_delta();
            simulation::Time.advance(dt);
            simulation::World.tick(dt / 4.0, 4);
            Events.tick();
            each();
        }
    }
};

// Only the vehicle nodes: callers add the trainset line with timetable, track and offset before
// them, and endtrainset after.
constexpr const char *ml47_train =
    "node -1 0 ml47-1 dynamic velmora/ml47 none ml47 0 headdriver 3 0 enddynamic\n"
    "node -1 0 gk27-1 dynamic velmora/gk27 none gk27 -1 nobody 0 0 enddynamic\n";

TEST_F(AiRun, ATrainDrivesItsTimetableThroughLimitsASignalAndTwoStations) {
    ASSERT_TRUE(load_line({"ar100"}, std::string("trainset ar100 t_a 480 0\n") + ml47_train + "endtrainset\n"));
    watched_train train("ml47-1");
    ASSERT_NE(train.driver, nullptr);
    basic_event *clear_block = Events.event_by_name("sig_blk_go");
    ASSERT_NE(clear_block, nullptr);
    // Three states in one number: negative before the train reaches the block signal, then the
    // elapsed time of its halt there, then 1e9 once the signal has been cleared, so that it is
    // cleared only once.
    double held_since = -1.0;
    double elapsed = 0.0;
    // From 7:55 to 8:11, one minute past the planned arrival at Cedrin.
    run(16 * 60.0, [&] {
        elapsed += 0.04;
        train.sample();
        // The block signal holds the train for half a minute, then clears.
        const bool at_block = !train.moving && train.head_z() > 2700.0 && train.head_z() < 3000.0;
        if (at_block && held_since < 0.0) {
            held_since = elapsed;
        }
        if (held_since >= 0.0 && elapsed - held_since > 30.0 && held_since < 1e8) {
            Events.schedule(clear_block, nullptr, 0.0);
            held_since = 1e9;
        }
    });
    std::cout << train.report();

    EXPECT_TRUE(train.prepared);
    EXPECT_GE(minutes(train.start), 8 * 60.0) << "not before the signal opened";
    EXPECT_LE(minutes(train.start), 8 * 60.0 + 1.0) << "departs on time";
    EXPECT_LE(train.worst_overspeed, 5.0);
    // Exact and fatal: an unplanned halt would shift the entries, and the checks below index them.
    // Arvik is not among them because the train starts there at rest.
    ASSERT_EQ(train.stops.size(), 3u) << "Borvo, the block signal, Cedrin";
    const auto &borvo = train.stops[0];
    EXPECT_LT(borvo.z, 2480.0);
    EXPECT_GT(borvo.z, 2480.0 - 250.0);
    // 8:03 is minute 483, so arrivals from 8:02:00 to 8:04:00 pass.
    EXPECT_LE(std::abs(minutes(borvo.arrival) - (8 * 60 + 3)), 1.0) << "arrives within a minute";
    EXPECT_TRUE(borvo.departed);
    // The driver leaves at its departure minute; the wheels turn once the
    // wagon's brake has released.
    EXPECT_GE(minutes(borvo.departure), 8 * 60 + 4.0) << "waits until its departure minute";
    EXPECT_LE(minutes(borvo.departure), 8 * 60 + 5.5);
    const auto &block = train.stops[1];
    EXPECT_LT(block.z, 2990.0) << "stops in front of the signal";
    EXPECT_GT(block.z, 2990.0 - 60.0);
    EXPECT_TRUE(block.departed);
    const auto &cedrin = train.stops[2];
    EXPECT_LT(cedrin.z, 3780.0);
    EXPECT_GT(cedrin.z, 3780.0 - 250.0);
    EXPECT_FALSE(cedrin.departed);
    // The driver waits for departures only: at the end of the route it may be early.
    EXPECT_LE(minutes(cedrin.arrival) - (8 * 60 + 10), 1.0) << "arrives no more than a minute late";
    EXPECT_GE(minutes(cedrin.arrival) - (8 * 60 + 10), -3.0) << "keeps to the timetable";
    EXPECT_EQ(train.driver->Timetable->Name, "none") << "the route ended";
    // The wagon stands reversed (placed at the running offset): the end signal
    // still shows on its free end.
    const TDynamicObject &last = *train.driver->RearVehicle;
    ASSERT_EQ(last.Name, "gk27-1");
    // The end without a neighbour is the free one. The next check fails if both ends are coupled,
    // as the vehicle would then not be the last of the train.
    const int free_end = last.Neighbours[0] == nullptr ? 0 : 1;
    ASSERT_EQ(last.Neighbours[free_end], nullptr);
    EXPECT_NE(last.LightState(free_end) & (lamp::red_both | lamp::end_plate), 0);
    EXPECT_EQ(last.LightState(1 - free_end) & (lamp::red_both | lamp::end_plate), 0);
    EXPECT_EQ(driving_errors(), "");
}

TEST_F(AiRun, ASecondTrainOnTheLineKeepsItsDistance) {
    // The second train starts a kilometre behind, a minute later, from a track of its own.
    const std::string second =
        straight("t_0", 0.0, -1200.0, 0.0, 60.0, " event2 sig_0_read") + signal("sig_0", -5.0, "t_0") +
        "node -1 0 crew_0 memcell 0 0 -1000 none 0 0 t_0 endmemcell\n"
        "event crew_0_call updatevalues 0 crew_0 Prepare_engine 1 0 endevent\n"
        "node -1 0 crew0 eventlauncher 0 0 0 -1 none 756 crew_0_call end\n"
        "node -1 0 dep0 eventlauncher 0 0 0 -1 none 801 sig_0_go end\n";
    const std::string trains = std::string("trainset ar100 t_a 480 0\n") + ml47_train +
                               "endtrainset\ntrainset ar102 t_0 1000 0\n"
                               "node -1 0 ml47-2 dynamic velmora/ml47 none ml47 0 headdriver 3 0 enddynamic\n"
                               "endtrainset\n";
    ASSERT_TRUE(load_line({"ar100", "ar102"}, trains, second));
    watched_train first("ml47-1");
    watched_train follower("ml47-2");
    ASSERT_NE(first.driver, nullptr);
    ASSERT_NE(follower.driver, nullptr);
    double closest = 1e9;
    // Up to 8:15. Unlike the previous test, nothing schedules sig_blk_go here, so the first train
    // is left standing at the signal.
    run(20 * 60.0, [&] {
        first.sample();
        follower.sample();
        // Distance along z from the follower's head to the first train's tail; it would turn
        // negative if the follower ran into the train ahead.
        closest = std::min(closest, first.tail_z() - follower.head_z());
    });
    std::cout << first.report() << follower.report() << "closest gap " << closest << " m\n";
    // The first train waits at the block signal, which stays at stop; the
    // follower comes up behind it and stops short.
    ASSERT_FALSE(first.stops.empty());
    EXPECT_GT(first.stops.back().z, 2900.0);
    // Past Borvo's stop point at 2480, so the follower made its own stop and then closed up,
    // rather than never leaving the halt.
    EXPECT_GT(follower.head_z(), 2500.0) << "the follower drove on after its stop";
    EXPECT_FALSE(follower.moving);
    EXPECT_GT(closest, 10.0) << "never came close to the train ahead";
    EXPECT_EQ(driving_errors(), "");
}

// The height of the hill line at z: flat to 400, rising 11 m to 1400 (11 per
// mille), flat beyond.
double hill_height(double z) { return std::clamp((z - 400.0) * 0.011, 0.0, 11.0); }

// A track along +z at x from z0 to z1 on the hill line, under wire.
std::string hill_track(const std::string &name, double z0, double z1, double limit, const std::string &body = "") {
    // The track is a straight line between the heights of its two ends, so it must not reach
    // across the bends at 400 and 1400; the tracks below are split there. The length follows the
    // slope: 400 m of climb by 4.4 m gives about 400.024.
    const double y0 = hill_height(z0);
    const double y1 = hill_height(z1);
    return "node -1 0 " + name + " track normal " + num(std::hypot(z1 - z0, y1 - y0)) +
           " 1.435 0.25 25 20 0 flat vis none 4 none 0.2 5 1.1\n  0 " + num(y0) + " " + num(z0) +
           " 0 0 0 0 0 0 0 0 " + num(y1) + " " + num(z1) + " 0 0\n  velocity " + num(limit) + body + " endtrack\n";
}

// Fenno (0-400) - the halt Hald on the gradient (stop point at 900) - Gorin
// at the top (1400-1900), all under wire fed from one source.
std::string hill_scenery(const std::string &trains) {
    std::string s = "time 7:55 endtime\n";
    s += "node -1 0 crew_f memcell 0 0 10 none 0 0 t_f endmemcell\n"
         "event crew_f_call updatevalues 0 crew_f Prepare_engine 1 0 endevent\n"
         "node -1 0 crew eventlauncher 0 0 0 -1 none 756 crew_f_call end\n";
    s += signal("sig_f", 395.0, "t_f");
    s += stop_point("sp_f", 370.0, "Fenno") + stop_point("sp_h", 900.0, "Hald") + stop_point("sp_g", 1880.0, "Gorin");
    s += hill_track("t_f", 0.0, 400.0, 60.0, " event2 sp_f event2 sig_f_read");
    s += hill_track("t_up1", 400.0, 800.0, 80.0);
    s += hill_track("t_up2", 800.0, 1000.0, 80.0, " event2 sp_h");
    s += hill_track("t_up3", 1000.0, 1400.0, 80.0);
    s += hill_track("t_g", 1400.0, 1900.0, 60.0, " event2 sp_g");
    s += hill_track("t_g_end", 1900.0, 2000.0, 40.0);
    s += "node -1 0 ps_f tractionpowersource 8 0 400 3000 0 0.2 5000 1 3 60 end\n";
    // 40 spans of 50 m cover z 0 to 2000, the whole line. The bends at 400 and 1400 fall on span
    // ends, so the wire keeps its height above the rail throughout.
    for (int i = 0; i < 40; ++i) {
        const double a = i * 50.0;
        const double b = a + 50.0;
        // A point above the track: at z 900 the rail lies at 5.5, so a rise of 5.6 gives a height
        // of 11.1. The lower pair of points uses 5.6 m, the upper pair 7.0 m.
        const auto at = [](double z, double rise) {
            return "0 " + num(hill_height(z) + rise) + " " + num(z);
        };
        s += "node -1 0 w" + std::to_string(i) + " traction ps_f 3000 800 0.2 cu 0.012 0 " + at(a, 5.6) + " " +
             at(b, 5.6) + " " + at(a, 7.0) + " " + at(b, 7.0) + " 0.5 10 2 0.2 vis endtraction\n";
    }
    s += "node -1 0 dep eventlauncher 0 0 0 -1 none 800 sig_f_go end\n";
    return s + "firstinit\n" + trains;
}

TEST_F(AiRun, AnElectricTrainStartsUpAGradientFromAHaltWithoutRollingBack) {
    // Written by hand because load_line brings the flat line and its own timetable. The kilometres
    // match the stop points at 370, 900 and 1880.
    write_file("scenery/hl300.txt",
               timetable_head("hl300", "Fenno", "Gorin", "ve30 200") +
               "[  0.370 |  60 | Fenno                         1             |        ]\n"
               "[        |_____|                               2   8.00      |        ]\n"
               "[        |_____|                                             |        ]\n"
               "[  0.900 |  80 | Hald                          1   8.02      |        ]\n"
               "[        |_____| ph                            2   03        |        ]\n"
               "[        |_____|                                             |        ]\n"
               "[  1.880 |  60 | Gorin                         1   8.06      |        ]\n"
               "[        |_____|                               2   |         |        ]\n"
               "[________|_____|_____________________________________________|________]\n");
    ASSERT_TRUE(load_text(hill_scenery("trainset hl300 t_f 380 0\n"
                                       "node -1 0 ve30-h dynamic velmora/ve30 none ve30 0 headdriver 3 0 enddynamic\n"
                                       "node -1 0 gk27-h1 dynamic velmora/gk27 none gk27 0 nobody 3 0 enddynamic\n"
                                       "node -1 0 gk27-h2 dynamic velmora/gk27 none gk27 -1 nobody 0 0 enddynamic\n"
                                       "endtrainset\n")));
    simulation::Time.set_start_time();
    watched_train train("ve30-h");
    ASSERT_NE(train.driver, nullptr);
    double highest = -1e9;
    double worst_rollback = 0.0;
    double climbing_grade = 0.0;
    run(14 * 60.0, [&] {
        train.sample();
        // Rollback is the largest distance the head ever fell behind its furthest point, in metres
        // along z. Updating the furthest point first makes the first sample count as zero.
        highest = std::max(highest, train.head_z());
        worst_rollback = std::max(worst_rollback, highest - train.head_z());
        // The gradient runs from 400 to 1400, so with the head here the train behind it is on the
        // slope as well and the grade is not averaged with level track.
        if (train.head_z() > 1000.0 && train.head_z() < 1100.0) {
            climbing_grade = train.driver->ConsistGrade;
        }
    });
    std::cout << train.report();
    // Gravity along the track against the travel direction, in m/s².
    EXPECT_NEAR(climbing_grade, -9.81 * 0.011, 0.005);
    EXPECT_LT(std::abs(train.driver->ConsistGrade), 0.005) << "stands on the level at the top";
    // A stall on the slope would add a third entry.
    ASSERT_EQ(train.stops.size(), 2u) << "Hald and Gorin, no stop between";
    const auto &hald = train.stops[0];
    EXPECT_LT(hald.z, 900.0);
    EXPECT_GT(hald.z, 900.0 - 250.0);
    // Needed beside the upper bound below, which an unset departure of -61 minutes would pass.
    EXPECT_TRUE(hald.departed);
    // The wheels turn once the wagons' brakes have released.
    EXPECT_LE(minutes(hald.departure), 8 * 60 + 4.5) << "leaves the halt soon after its minute";
    const auto &gorin = train.stops[1];
    EXPECT_LT(gorin.z, 1880.0);
    EXPECT_GT(gorin.z, 1880.0 - 250.0);
    EXPECT_LE(minutes(gorin.arrival) - (8 * 60 + 6), 1.0) << "climbs the gradient in time";
    EXPECT_LT(worst_rollback, 0.5) << "never rolled back down the gradient";
    EXPECT_LE(train.worst_overspeed, 5.0);
    EXPECT_EQ(driving_errors(), "");
}

// Dorn (1000-1500) - a block signal at 505 - the line's free end at z 0;
// every track runs along +z, the train runs the other way.
std::string westbound_scenery(const std::string &trains, const std::string &more = "") {
    std::string s = "time 7:55 endtime\n";
    s += "node -1 0 crew_d memcell 0 0 1400 none 0 0 t_d endmemcell\n"
         "event crew_d_call updatevalues 0 crew_d Prepare_engine 1 0 endevent\n"
         "node -1 0 crew eventlauncher 0 0 0 -1 none 756 crew_d_call end\n";
    // sig_w lies in the middle of t_w, which runs from 100 to 1000, so the train has to stop by
    // the signal's own position and not by an end of the track. It stays at stop until a test
    // opens it.
    s += signal("sig_d", 1005.0, "t_d") + signal("sig_w", 505.0, "t_w");
    s += straight("t_end", 0.0, 0.0, 100.0, 40.0);
    s += straight("t_w", 0.0, 100.0, 1000.0, 60.0, " event1 sig_w_read");
    s += straight("t_d", 0.0, 1000.0, 1500.0, 60.0, " event1 sig_d_read");
    s += "node -1 0 dep eventlauncher 0 0 0 -1 none 800 sig_d_go end\n";
    return s + more + "firstinit\n" + trains;
}

std::string westbound_timetable(const std::string &train) {
    // The kilometres fall because the train runs towards z 0. The scenery has no stop point for
    // Evrik unless a test passes one in.
    return timetable_head(train, "Dorn", "Evrik", "ml47 100") +
           "[  1.030 |  60 | Dorn                          1             |        ]\n"
           "[        |_____|                               2   8.00      |        ]\n"
           "[        |_____|                                             |        ]\n"
           "[  0.050 |  40 | Evrik                         1   8.06      |        ]\n"
           "[        |_____|                               2   |         |        ]\n"
           "[________|_____|_____________________________________________|________]\n";
}

// What heads the trace and the printed report; leader names the vehicle whose driver is watched.
struct westbound_case {
    const char *what;
    const char *vehicles; // the trainset's nodes, the leading one last
    const char *leader;
};

TEST_F(AiRun, ATrainRunningAgainstTheTracksStopsAtARedSignalAndBeforeTheLineEnd) {
    const westbound_case cases[] = {
        {"a reversed engine alone", "node -1 0 ml47-w dynamic velmora/ml47 none ml47 -1 headdriver 0 0 enddynamic\n",
         "ml47-w"},
        {"a reversed engine ahead of a wagon",
         "node -1 0 gk27-w dynamic velmora/gk27 none gk27 0 nobody 3 0 enddynamic\n"
         "node -1 0 ml47-w dynamic velmora/ml47 none ml47 -1 headdriver 0 0 enddynamic\n",
         "ml47-w"},
    };
    for (const westbound_case &c : cases) {
        SCOPED_TRACE(c.what);
        // Both cases load into the same test and reuse names such as ml47-w and t_d. The fixture's
        // set-up runs once per test, not per case, so the tables are emptied here.
        simulation::reset_item_tables();
        write_file("scenery/wb200.txt", westbound_timetable("wb200"));
        ASSERT_TRUE(load_text(westbound_scenery(std::string("trainset wb200 t_d 450 0\n") + c.vehicles + "endtrainset\n")));
        simulation::Time.set_start_time();
        watched_train train(c.leader);
        ASSERT_NE(train.driver, nullptr);
        const auto head = [&train] { return head_position(*train.driver).z; };
        // The train runs towards falling z, so its furthest advance is the smallest head position.
        double lowest_head = 1e9;
        run(10 * 60.0, [&] {
            train.sample();
            lowest_head = std::min(lowest_head, head());
        });
        std::cout << c.what << ": " << train.report();
        EXPECT_GE(minutes(train.start), 8 * 60.0) << "not before its signal opened";
        ASSERT_FALSE(train.stops.empty()) << "stopped at the red block signal";
        EXPECT_FALSE(train.moving);
        // Together with the check below, the head must stand between 505 and 565.
        EXPECT_GT(lowest_head, 505.0) << "never passed the signal at stop";
        EXPECT_LT(train.stops.back().z, 505.0 + 60.0) << "stands at the signal, not far before it";

        // Opens the signal by hand; the next four minutes give the train time to cover the
        // remaining 500 m and brake for the end of the track at z 0.
        Events.schedule(Events.event_by_name("sig_w_go"), nullptr, 0.0);
        run(4 * 60.0, [&] {
            train.sample();
            lowest_head = std::min(lowest_head, head());
        });
        std::cout << train.report();
        EXPECT_FALSE(train.moving);
        EXPECT_LT(train.stops.back().z, 100.0) << "drove on to the line's end";
        EXPECT_GT(lowest_head, 0.0) << "stopped before the free end";
        for (const auto &vehicle : simulation::Vehicles) {
            EXPECT_TRUE(vehicle->OnTrack) << vehicle->Name;
        }
        EXPECT_LE(train.worst_overspeed, 5.0);
        EXPECT_EQ(driving_errors(), "");
    }
}

TEST_F(AiRun, ATrainAtTheEndOfItsRouteStaysThoughTheSignalBehindItIsClear) {
    // Evrik's stop point on t_w ends the route; a signal for the other
    // direction stands clear behind the train.
    const std::string more = stop_point("sp_e", 260.0, "Evrik") + signal("sig_u", 700.0, "t_w") +
                             "node -1 0 open eventlauncher 0 0 0 -1 none 757 open_both end\n"
                             "event open_both multiple 0 none sig_w_go sig_u_go endevent\n";
    std::string scenery = westbound_scenery("trainset wb202 t_d 450 0\n"
                                            "node -1 0 ml47-w dynamic velmora/ml47 none ml47 -1 headdriver 0 0 enddynamic\n"
                                            "endtrainset\n",
                                            more);
    const std::string readers = " event1 sig_w_read";
    // The text must match what westbound_scenery writes for t_w to the letter: if it is not found,
    // replace throws std::out_of_range. event2 carries sig_u, which applies to running back
    // towards +z.
    scenery.replace(scenery.find(readers), readers.size(), " event1 sp_e event1 sig_w_read event2 sig_u_read");
    std::string table = westbound_timetable("wb202");
    const std::string end_km = "  0.050 |  40 | Evrik";
    // Moves the last row to 0.260 to agree with the stop point at 260; the replacement has the
    // same width, so the columns stay aligned.
    table.replace(table.find(end_km), end_km.size(), "  0.260 |  40 | Evrik");
    write_file("scenery/wb202.txt", table);
    ASSERT_TRUE(load_text(scenery));
    simulation::Time.set_start_time();
    watched_train train("ml47-w");
    ASSERT_NE(train.driver, nullptr);
    run(12 * 60.0, [&] { train.sample(); });
    std::cout << train.report();
    EXPECT_EQ(train.driver->Timetable->Name, "none") << "the route ended";
    ASSERT_EQ(train.stops.size(), 1u) << "only Evrik";
    EXPECT_FALSE(train.stops[0].departed) << "never moved off again";
    // Running towards falling z, stopping short of the point means a larger z: from 260 up to 510.
    EXPECT_LT(train.stops[0].z, 260.0 + 250.0);
    EXPECT_GT(train.stops[0].z, 260.0);
    EXPECT_EQ(driving_errors(), "");
}

} // namespace
} // namespace vk38::test
