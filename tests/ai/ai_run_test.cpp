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

std::string num(double v) {
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "%.3f", v);
    return buffer;
}

// A straight track along +z at x, with its limit and extra body text.
std::string straight(const std::string &name, double x, double z0, double z1, double limit,
                     const std::string &body = "") {
    return "node -1 0 " + name + " track normal " + num(z1 - z0) + " 1.435 0.25 25 20 0 flat vis none 4 none 0.2 5 1.1\n  " +
           num(x) + " 0 " + num(z0) + " 0 0 0 0 0 0 0 " + num(x) + " 0 " + num(z1) + " 0 0\n  velocity " +
           num(limit) + body + " endtrack\n";
}

// A signal: a cell holding the speed, its reader on the track and the events that set it.
std::string signal(const std::string &name, double z, const std::string &track) {
    return "node -1 0 " + name + " memcell 2.5 0 " + num(z) + " SetVelocity 0 0 " + track + " endmemcell\n" +
           "event " + name + "_go updatevalues 0 " + name + " SetVelocity 100 100 endevent\n" + "event " + name +
           "_stop updatevalues 0 " + name + " SetVelocity 0 0 endevent\n" + "event " + name + "_read getvalues 0 " +
           name + " endevent\n";
}

std::string stop_point(const std::string &name, double z, const std::string &station) {
    return "event " + name + " putvalues 0 none 0 0 " + num(z) + " PassengerStopPoint:" + station +
           " 150 153 endevent\n";
}

// Arvik (0-500, 60 km/h) - a 40 km/h stretch (1500-2000) - the halt Borvo
// (stop point at 2480) - a block signal at 2990 - Cedrin (3440-3800, 60
// km/h, with a passing siding beside it behind the switch at 3400).
std::string line_scenery(const std::string &trains, const std::string &more) {
    std::string s = "time 7:55 endtime\n";
    // The crew of a train on the first track gets ready at 7:56, before the signal opens.
    s += "node -1 0 crew_a memcell 0 0 10 none 0 0 t_a endmemcell\n"
         "event crew_a_call updatevalues 0 crew_a Prepare_engine 1 0 endevent\n"
         "node -1 0 crew eventlauncher 0 0 0 -1 none 756 crew_a_call end\n";
    s += signal("sig_a", 495.0, "t_a") + signal("sig_blk", 2990.0, "t_3");
    s += stop_point("sp_a", 470.0, "Arvik") + stop_point("sp_b", 2480.0, "Borvo") + stop_point("sp_c", 3780.0, "Cedrin");
    s += straight("t_a", 0.0, 0.0, 500.0, 60.0, " event2 sp_a event2 sig_a_read");
    s += straight("t_1", 0.0, 500.0, 1500.0, 100.0);
    s += straight("t_2", 0.0, 1500.0, 2000.0, 40.0);
    s += straight("t_3", 0.0, 2000.0, 3000.0, 100.0, " event2 sp_b event2 sig_blk_read");
    s += straight("t_4", 0.0, 3000.0, 3400.0, 100.0);
    s += "node -1 0 sw_c track switch 40 1.435 0.25 25 20 0 flat vis none 4 none 0.2 5 1.1\n"
         "  0 0 3400 0 0 0 0 0 0 0 0 0 3440 0 0\n"
         "  0 0 3400 0 0 0 13.333 0 0 -13.333 4.5 0 3440 0 190\n"
         "  velocity 40 endtrack\n";
    s += straight("t_c", 0.0, 3440.0, 3800.0, 60.0, " event2 sp_c");
    s += straight("t_siding", 4.5, 3440.0, 3800.0, 40.0);
    s += straight("t_end", 0.0, 3800.0, 3900.0, 40.0);
    s += "node -1 0 dep eventlauncher 0 0 0 -1 none 800 sig_a_go end\n";
    s += more + "firstinit\n" + trains;
    return s;
}

std::string timetable(const std::string &train) {
    return "______________________________________________________________________\n"
           "[ Rodzaj | " + train + " ]\n"
           "[________|___________________________________________________________]\n"
           "[        | Arvik ]\n"
           "[ Relacja | Cedrin ]\n"
           "[ Wymagany | 60% ]\n"
           "[ Seria | ml47 100 ]\n"
           "[______________|_____|_______________________________________|________]\n"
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

struct time_of_day {
    int hour = -1, minute = -1, second = -1;
};

time_of_day now() {
    const calendar_time &c = simulation::Time.data;
    return {c.hour, c.minute, c.second};
}

std::string text(const time_of_day &t) {
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "%d:%02d:%02d", t.hour, t.minute, t.second);
    return buffer;
}

double minutes(const time_of_day &t) { return t.hour * 60.0 + t.minute + std::max(t.second, 0) / 60.0; }

// One AI train watched frame by frame.
struct watched_train {
    struct stop {
        double z = 0.0; // where the head stood
        time_of_day arrival, departure;
        bool departed = false;
    };

    explicit watched_train(const std::string &vehicle) : name(vehicle) {
        TDynamicObject *v = simulation::Vehicles.find(vehicle);
        driver = v != nullptr ? v->Driver.get() : nullptr;
    }

    double head_z() const { return driver->FrontVehicle->LeadingEndPosition().z; }
    double tail_z() const {
        const TDynamicObject &rear = *driver->RearVehicle;
        return std::min(rear.FrontEnd.z, rear.RearEnd.z);
    }

    void sample() {
        const double speed = driver->OccupiedPhysics->SpeedKmh;
        prepared = prepared || (driver->DriveFlags & drive_flags::engine_prepared) != 0;
        if (speed > 1.0 && start.hour < 0) {
            start = now();
        }
        const double limit = lowest_limit_under(*driver);
        if (limit > 0.0) {
            worst_overspeed = std::max(worst_overspeed, speed - limit);
        }
        if (moving && speed < 0.01) {
            moving = false;
            stops.push_back({head_z(), now(), {}, false});
        } else if (!moving && speed > 1.0) {
            moving = true;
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
    double worst_overspeed = -1000.0;
    std::vector<stop> stops;
};

class AiRun : public ScenarioTest {
protected:
    void SetUp() override {
        ScenarioTest::SetUp();
        install_fake_frame_counter();
        LauncherInputs.time_of_day = [] {
            return hour_and_minute{simulation::Time.data.hour, simulation::Time.data.minute};
        };
    }
    void TearDown() override {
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
        return errors;
    }

    // The line with more scenery and the trains.
    bool load_line(const std::vector<std::string> &names, const std::string &trains, const std::string &more = "") {
        for (const std::string &name : names) {
            write_file("scenery/" + name + ".txt", timetable(name));
        }
        if (!load_text(line_scenery(trains, more))) {
            return false;
        }
        simulation::Time.set_start_time();
        return true;
    }

    // Runs 0.04 s frames of four physics steps for the seconds, calling each() after every frame.
    template <typename Each> void run(double seconds, Each each) {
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

constexpr const char *ml47_train =
    "node -1 0 ml47-1 dynamic velmora/ml47 none ml47 0 headdriver 3 0 enddynamic\n"
    "node -1 0 gk27-1 dynamic velmora/gk27 none gk27 -1 nobody 0 0 enddynamic\n";

TEST_F(AiRun, ATrainDrivesItsTimetableThroughLimitsASignalAndTwoStations) {
    ASSERT_TRUE(load_line({"ar100"}, std::string("trainset ar100 t_a 480 0\n") + ml47_train + "endtrainset\n"));
    watched_train train("ml47-1");
    ASSERT_NE(train.driver, nullptr);
    basic_event *clear_block = Events.event_by_name("sig_blk_go");
    ASSERT_NE(clear_block, nullptr);
    double held_since = -1.0;
    double elapsed = 0.0;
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
    ASSERT_EQ(train.stops.size(), 3u) << "Borvo, the block signal, Cedrin";
    const auto &borvo = train.stops[0];
    EXPECT_LT(borvo.z, 2480.0);
    EXPECT_GT(borvo.z, 2480.0 - 250.0);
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
    EXPECT_LE(std::abs(minutes(cedrin.arrival) - (8 * 60 + 10)), 1.0) << "arrives within a minute";
    EXPECT_EQ(train.driver->Timetable->Name, "none") << "the route ended";
    // The wagon stands reversed (placed at the running offset): the end signal
    // still shows on its free end.
    const TDynamicObject &last = *train.driver->RearVehicle;
    ASSERT_EQ(last.Name, "gk27-1");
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
    run(20 * 60.0, [&] {
        first.sample();
        follower.sample();
        closest = std::min(closest, first.tail_z() - follower.head_z());
    });
    std::cout << first.report() << follower.report() << "closest gap " << closest << " m\n";
    // The first train waits at the block signal, which stays at stop; the
    // follower comes up behind it and stops short.
    ASSERT_FALSE(first.stops.empty());
    EXPECT_GT(first.stops.back().z, 2900.0);
    EXPECT_GT(follower.head_z(), 2500.0) << "the follower drove on after its stop";
    EXPECT_FALSE(follower.moving);
    EXPECT_GT(closest, 10.0) << "never came close to the train ahead";
    EXPECT_EQ(driving_errors(), "");
}

} // namespace
} // namespace vk38::test
