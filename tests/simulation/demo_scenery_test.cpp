/*
 * Loads the demo scenery twice, first from its text and then from the cache which that load wrote,
 * and compares what both put into the global tables. It then runs 28 simulated minutes frame by
 * frame on the second load. After each frame a watcher per train records starts, stops and
 * overspeed, while signal watchers compare the head's old and new position to catch a pass at
 * stop. The records are only compared with the timetables after the run. The watchers point into
 * the global tables, so they are made after the last load.
 */
#include "tests/simulation/demo_scenery_support.h"
#include "tests/ai/consist_limit_support.h"

#include "ai/auto_driver.h"
#include "ai/timetable.h"
#include "events/basic_event.h"
#include "events/event_launcher.h"
#include "events/launcher_inputs.h"
#include "events/memory_cell.h"
#include "physics/vehicle_physics.h"
#include "render/renderer.h"
#include "render/gl_shader.h"
#include "scene/region_grid.h"
#include "simulation/simulation_time.h"
#include "track/isolated.h"
#include "track/track.h"
#include "track/track_registry.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace vk38::test {
namespace {

// What a load put into the tables and the grid, by name and in order.
struct world_snapshot {
    std::vector<std::string> tracks, wires, sources, instances, cells, vehicles, circuits;
    std::size_t events = 0, launchers = 0, sections = 0, shapes = 0, shape_vertices = 0, lines = 0;

    // Compares member by member, so a changed order of names makes two snapshots differ just as a
    // missing name does.
    bool operator==(const world_snapshot &) const = default;
};

template <typename Table>
std::vector<std::string> names_of(const Table &table) {
    // Walks the table instead of looking names up, so items with repeated or empty names are
    // listed too, each in its place.
    std::vector<std::string> names;
    for (const auto &item : table) {
        names.push_back(item->name);
    }
    return names;
}

world_snapshot snapshot() {
    world_snapshot s;
    s.tracks = names_of(track_registry);
    s.wires = names_of(simulation::Traction);
    s.sources = names_of(simulation::Powergrid);
    s.instances = names_of(simulation::Instances);
    s.cells = names_of(memcell_registry);
    // Vehicles spell their member Name, so names_of() cannot serve them.
    for (const auto &vehicle : simulation::Vehicles) {
        s.vehicles.push_back(vehicle->Name);
    }
    for (TIsolated *circuit = TIsolated::Head(); circuit != nullptr; circuit = circuit->NextCircuit) {
        s.circuits.push_back(circuit->CircuitName);
    }
    const scene::region_grid &grid = *simulation::World.region;
    // Goes through the whole square of sections by running index. Null entries are skipped, so the
    // section count covers the existing ones only.
    for (int i = 0; i < scene::region_grid::section_count * scene::region_grid::section_count; ++i) {
        const scene::region_section *section = grid.section_at(i);
        if (section == nullptr) {
            continue;
        }
        ++s.sections;
        // Adds to the same two totals for section shapes and for both cell lists. The totals
        // therefore show a lost or doubled shape, but not one that moved from one list to another.
        const auto count = [&s](const std::vector<scene::mesh_node> &shapes) {
            for (const scene::mesh_node &shape : shapes) {
                ++s.shapes;
                s.shape_vertices += shape.vertices.size();
            }
        };
        count(section->shapes);
        for (const scene::region_cell &cell : section->cells) {
            count(cell.shapes_opaque);
            count(cell.shapes_translucent);
            s.lines += cell.lines.size();
        }
    }
    return s;
}

// One AI train of the demo as the test watches it frame by frame.
struct ai_train {
    struct time_of_day {
        // An hour of -1 marks a moment that has not come yet; sample() relies on it to store the
        // first movement only once.
        int hour = -1, minute = -1, second = -1;
    };
    struct stop {
        std::string station;    // the stop point event nearest to the head
        time_of_day arrival;
        time_of_day departure;
        bool departed = false;
        time_of_day decision; // when the driver let go: the timetable moved on
        bool decided = false;
        double short_of_point = 0.0; // metres from the head back to the stopping point
        double window_far = 0.0;     // the far edge of the stopping window
        glm::dvec3 head{0.0};
    };

    // The train's vehicle and the stop points of its route.
    ai_train(const std::string &vehicle_name, std::vector<std::string> stop_points)
        : name(vehicle_name), vehicle(simulation::Vehicles.find(vehicle_name)),
          driver(vehicle != nullptr ? vehicle->Driver.get() : nullptr), points(std::move(stop_points)) {}

    // Reads the simulated clock, so recorded times do not depend on how fast the test runs.
    static time_of_day now() {
        const calendar_time &c = simulation::Time.data;
        return {c.hour, c.minute, c.second};
    }

    // Meant to be called once after each frame. It turns the current speed and the driver's next
    // station into events: the first start, a halt, the decision to leave and the actual
    // departure. Without a driver or an occupied vehicle it records nothing.
    void sample() {
        if (driver == nullptr || driver->OccupiedPhysics == nullptr) {
            return;
        }
        prepared = prepared || (driver->DriveFlags & drive_flags::engine_prepared) != 0;
        const double speed = driver->OccupiedPhysics->SpeedKmh;
        if (speed > 1.0 && start.hour < 0) {
            start = now();
        }
        // The lowest limit under any vehicle of the consist.
        const double limit = lowest_limit_under(*driver);
        // A limit of zero or less takes no part. At 43 km/h under a limit of 40 the worst value
        // rises to 3; a train that keeps below its limits ends with a negative one.
        if (limit > 0.0) {
            worst_overspeed = std::max(worst_overspeed, speed - limit);
        }
        // The next station was noted when the train came to rest. The first frame in which the
        // driver shows another one is the moment the timetable moved on, which comes before the
        // wheels turn.
        if (!stops.empty() && !stops.back().decided && driver->NextStationText != station_at_stop) {
            stops.back().decided = true;
            stops.back().decision = now();
        }
        // Standing as the driver counts it at a stop.
        if (moving && speed <= 0.3) {
            moving = false;
            record_stop();
            station_at_stop = driver->NextStationText;
        } else if (!moving && speed > 1.0) {
            moving = true;
            // Only the latest stop can still be open, and its departure is written once.
            if (!stops.empty() && !stops.back().departed) {
                stops.back().departed = true;
                stops.back().departure = now();
            }
        }
    }
    // The driver's next station as it read when the train last came to rest, compared on each
    // later frame to find the decision to leave.
    std::string station_at_stop;

    // The stop point nearest to the head, with the head's distance to the
    // point the driver aims at (the event moved back by the consist's placement).
    void record_stop() {
        const glm::dvec3 head = head_position(*driver);
        // Larger than any distance in the scenery, so the first event found replaces it. If no
        // event is found it stays, and the halt ends up in other_stops with no station name.
        double nearest = 1e9;
        stop s;
        s.arrival = now();
        s.head = head;
        for (const std::string &point : points) {
            basic_event *event = Events.event_by_name(point);
            if (event == nullptr) {
                continue;
            }
            const double d = glm::length(event->source_location() - head);
            if (d < nearest) {
                nearest = d;
                s.station = point;
                const double a = event->source_value(1);
                const double b = event->source_value(2);
                // Two candidates for how far the stopping point lies before the event; the smaller
                // one counts, but not less than zero. With a = 200, b = 300, a minimum stop
                // distance of 5 and a consist of 60 m, m is 200 - 5 - 30 = 165 and n is 300 - 5 -
                // 60 = 235. A head 170 m from the event is then 170 - 165 = 5 m short of the
                // point.
                const double m = a - driver->StopDistanceMin - driver->ConsistLength * 0.5;
                const double n = std::abs(b) - driver->StopDistanceMin - driver->ConsistLength;
                s.short_of_point = d - std::max(std::min(m, n), 0.0);
            }
        }
        s.window_far = driver->StopDistanceMax;
        // A halt 400 m or more from each stop point of the route is kept apart, because the test
        // expects no such halts at all.
        if (nearest < 400.0) {
            stops.push_back(s);
        } else {
            other_stops.push_back(s);
        }
    }

    // True when at least one vehicle of the consist stands on a track of the given circuit.
    // Circuits are compared by address, so the argument must be the list's own object and not a
    // copy.
    bool on_line(const TIsolated &line) const {
        for (TDynamicObject *v = driver != nullptr ? driver->FrontVehicle : nullptr; v != nullptr; v = v->NextVehicle()) {
            if (v->CurrentTrack != nullptr && v->CurrentTrack->Isolated == &line) {
                return true;
            }
            // Tested after the track check, so the rear vehicle is still examined but nothing
            // coupled beyond it is.
            if (v == driver->RearVehicle) {
                break;
            }
        }
        return false;
    }

    static std::string text(const time_of_day &t) {
        char buffer[32];
        // A time that was never set prints as -1:-1:-1.
        std::snprintf(buffer, sizeof(buffer), "%d:%02d:%02d", t.hour, t.minute, t.second);
        return buffer;
    }

    // Builds text for a person to read when a run goes wrong; the checks use the recorded fields
    // instead. The middle part shows the driver's state at the time of the call, not at a stop.
    std::string report() const {
        std::string r = name + ": moved off " + text(start) + ", worst speed over a limit " +
                        std::to_string(worst_overspeed) + " km/h\n";
        for (const stop &s : stops) {
            r += "  stop " + s.station + " arrival " + text(s.arrival) +
                 (s.decided ? " leaves " + text(s.decision) : std::string()) +
                 (s.departed ? " wheels turn " + text(s.departure) : std::string(" (end)")) + ", head " +
                 std::to_string(s.short_of_point) + " m short of the stopping point (window to " +
                 std::to_string(s.window_far) + " m)\n";
        }
        if (driver != nullptr) {
            r += "  now: speed target " + std::to_string(driver->SpeedTarget) + ", next " +
                 std::to_string(driver->NextSpeed) + " in " + std::to_string(driver->DistanceToNextSpeed) +
                 " m, ordered " + std::to_string(driver->OrderedSpeed) + ", " + driver->CurrentOrderText() +
                 ", head z " + std::to_string(head_position(*driver).z) + ", obstacle " +
                 std::to_string(driver->FrontVehicle->ScanDistance) + " m\n";
            for (unsigned i = 0; i < driver->ScanTable.size(); ++i) {
                r += "    " + driver->ScanTableEntryText(i) + "\n";
            }
        }
        for (const stop &s : other_stops) {
            r += "  stop elsewhere at " + text(s.arrival) + " at z " + std::to_string(s.head.z) + "\n";
        }
        return r;
    }

    std::string name;
    // Borrowed, like the driver below: the vehicle table holds the vehicle and the vehicle holds
    // its driver. Resetting the item tables ends the life of both pointers.
    TDynamicObject *vehicle;
    TAutoDriver *driver;
    std::vector<std::string> points;
    bool prepared = false;
    // Changed only by sample(), with different speeds for stopping and for starting.
    bool moving = false;
    time_of_day start;
    // Starts far below any real difference, so the first sample under a limit replaces it.
    double worst_overspeed = -1000.0;
    std::vector<stop> stops;
    std::vector<stop> other_stops;
};

// Minutes from b to a, seconds included.
double minutes_between(const ai_train::time_of_day &a, const ai_train::time_of_day &b) {
    // The result is signed: 6:10:30 against 6:11:00 gives -0.5. Both times must lie on the same
    // day. A start that was never set counts as -3660 s, which against 6:07 gives -428 minutes, so
    // a train that never moved fails the check for an early start.
    const double sa = a.hour * 3600.0 + a.minute * 60.0 + std::max(a.second, 0);
    const double sb = b.hour * 3600.0 + b.minute * 60.0 + std::max(b.second, 0);
    return (sa - sb) / 60.0;
}

// Walks the linked list of circuits and returns the list's own object, as on_line() needs it, or
// null when the name is unknown.
const TIsolated *find_circuit(const std::string &name) {
    for (TIsolated *circuit = TIsolated::Head(); circuit != nullptr; circuit = circuit->NextCircuit) {
        if (circuit->CircuitName == name) {
            return circuit;
        }
    }
    return nullptr;
}

// A signal cell beside a station track and the direction it faces (+1 up, -1 down).
struct signal_watch {
    TMemCell *cell;
    double direction;

    // True when a head moving from a to b on the signal's track crossed it while at stop.
    bool passed_at_stop(const glm::dvec3 &a, const glm::dvec3 &b) const {
        const glm::dvec3 at = cell->Location();
        // Up signals stand 2.5 m to the right of their track, down signals to the left.
        const double track_x = at.x - 2.5 * direction;
        // A value other than zero is taken as a signal that allows passing. The 1.5 m tolerance
        // keeps heads on a neighbouring track from being matched with this signal.
        if (cell->Value1() != 0.0 || std::abs(b.x - track_x) > 1.5) {
            return false;
        }
        // Multiplying by the direction lets one test serve both ways of travel. For an up signal
        // at z = 100, a step from 99.8 to 100 gives -0.2 and 0 and counts as a pass. The next step
        // starts at 0, which is not below zero, so the same pass is not counted again.
        return (a.z - at.z) * direction < 0.0 && (b.z - at.z) * direction >= 0.0;
    }
};

std::string clock_text() { return ai_train::text(ai_train::now()); }

TEST_F(DemoScenery, LoadsFromTextThenFromItsCacheIntoTheSameTablesAndRunsItsTimetables) {
    ASSERT_TRUE(load("td.scn"));
    EXPECT_TRUE(std::filesystem::exists(dir / "scenery" / "td.sbt")) << "the first load writes the cache";
    const world_snapshot from_text = snapshot();
    EXPECT_EQ(joined(error_lines()), "");

    // What the description promises.
    EXPECT_GE(from_text.tracks.size(), 50u);
    EXPECT_GE(from_text.wires.size(), 100u);
    // Compared as a whole list, so the order of the sources in the table matters as well as their
    // names.
    EXPECT_EQ(from_text.sources, (std::vector<std::string>{"ps_kvelno", "ps_tiskow"}));
    EXPECT_GE(from_text.instances.size(), 4u);
    EXPECT_EQ(from_text.vehicles.size(), 6u);
    EXPECT_GT(from_text.shapes, 0u);
    int switches = 0;
    for (const auto &track : track_registry) {
        switches += track->Kind == track_kind::switch_ ? 1 : 0;
    }
    EXPECT_EQ(switches, 4);
    int drivers = 0;
    for (const auto &vehicle : simulation::Vehicles) {
        drivers += vehicle->Driver ? 1 : 0;
    }
    EXPECT_EQ(drivers, 3) << "every trainset has its driver";
    EXPECT_TRUE(coupled(simulation::Vehicles.find("ve30-1401"), simulation::Vehicles.find("gk27-1401a")))
        << "the trainset is coupled";

    // Read before the reload, because an unchanged time afterwards is the sign that the cache was
    // used without being written again.
    const auto cache_time = std::filesystem::last_write_time(dir / "scenery" / "td.sbt");
    // Empties the tables first, so that the second snapshot holds only what the second load
    // brought.
    simulation::reset_item_tables();
    ASSERT_TRUE(load("td.scn"));
    EXPECT_EQ(std::filesystem::last_write_time(dir / "scenery" / "td.sbt"), cache_time)
        << "a valid cache is not written again";
    const world_snapshot from_cache = snapshot();
    EXPECT_TRUE(from_cache == from_text) << "shapes " << from_cache.shapes << " / " << from_text.shapes
                                         << ", vertices " << from_cache.shape_vertices << " / "
                                         << from_text.shape_vertices;

    // Puts the clock at the scenery's start time, 6:05, from which the frame count below is worked
    // out.
    simulation::Time.set_start_time();
    ASSERT_EQ(simulation::Time.data.hour, 6);
    ASSERT_EQ(simulation::Time.data.minute, 5);
    // The order matters further down: expected runs are matched by index, and the first train is
    // taken to travel towards growing z.
    std::vector<ai_train> trains{ai_train("ve30-1401", {"sp_brenik_up", "sp_b_main_up"}),
                                 ai_train("ve30-2611", {"sp_brenik_down", "sp_a_main_down"})};
    const TIsolated *line = find_circuit("ic_line");
    ASSERT_NE(line, nullptr);
    std::vector<signal_watch> signals;
    // The three loops make eight names, from sig_a_main_up to sig_b_loop_down. A name that is not
    // found ends the test here, since the watchers read their cells in each frame.
    for (const char *station : {"a", "b"}) {
        for (const char *track : {"main", "loop"}) {
            for (const char *direction : {"up", "down"}) {
                const std::string name = std::string("sig_") + station + "_" + track + "_" + direction;
                TMemCell *cell = memcell_registry.find(name);
                ASSERT_NE(cell, nullptr) << name;
                signals.push_back({cell, std::string(direction) == "up" ? 1.0 : -1.0});
            }
        }
    }
    std::vector<std::string> passed_at_stop;
    // Both timetables end by 6:31; two minutes more for a late arrival.
    const int frames = 28 * 60 * 25;
    std::vector<glm::dvec3> heads;
    for (const ai_train &train : trains) {
        // Positions before the first frame, so that even the first step has a start and an end to
        // test.
        heads.push_back(head_position(*train.driver));
    }
    for (int i = 0; i < frames; ++i) {
        frame();
        int on_line = 0;
        for (std::size_t k = 0; k < trains.size(); ++k) {
            ai_train &train = trains[k];
            train.sample();
            // Adds one per train however many of its vehicles are on the line, so the sum counts
            // trains.
            on_line += train.on_line(*line) ? 1 : 0;
            const glm::dvec3 head = head_position(*train.driver);
            for (const signal_watch &signal : signals) {
                if (signal.passed_at_stop(heads[k], head)) {
                    passed_at_stop.push_back(train.name + " passed " + signal.cell->name + " at " + clock_text());
                }
            }
            // Moved on only after all signals were tested. Earlier, both ends of the step would be
            // the same point and no crossing could be found.
            heads[k] = head;
        }
        EXPECT_LE(on_line, 1) << "the single line holds one train at a time, at " << clock_text();
    }
    EXPECT_EQ(simulation::Time.data.hour, 6);
    EXPECT_EQ(simulation::Time.data.minute, 33);
    for (const auto &vehicle : simulation::Vehicles) {
        EXPECT_TRUE(vehicle->OnTrack) << vehicle->Name;
    }

    // What the drivers did, for the record.
    for (const ai_train &train : trains) {
        std::cout << train.report();
    }
    EXPECT_EQ(joined(passed_at_stop), "") << "no train runs past a signal at stop";

    struct expected_stop {
        const char *event;
        int hour, minute;     // the timetable's arrival
        int departure_minute; // -1: the route ends there
    };
    struct expected_run {
        int hour, minute; // the departure from the first station, when its exit signal opens
        std::vector<expected_stop> stops;
        const char *last_signal; // at stop in front of the train at the end of its route
    };
    // Entry by entry in the order of the trains above. The times are those of the timetables, and
    // each last signal is the one the train should be standing at when the run is over.
    const std::vector<expected_run> timetables{
        {6, 7, {{"sp_brenik_up", 6, 11, 12}, {"sp_b_main_up", 6, 19, -1}}, "sig_b_main_up"},
        {6, 21, {{"sp_brenik_down", 6, 26, 27}, {"sp_a_main_down", 6, 31, -1}}, "sig_a_main_down"},
    };
    for (std::size_t t = 0; t < trains.size(); ++t) {
        const ai_train &train = trains[t];
        const expected_run &run = timetables[t];
        SCOPED_TRACE(train.name);
        EXPECT_TRUE(train.prepared) << "the crew prepared the engine";
        // Start is the first frame above 1 km/h. Together the two checks allow it from the
        // departure minute itself up to sixty seconds later.
        EXPECT_GE(minutes_between(train.start, {run.hour, run.minute, 0}), 0.0) << "not before its signal opened";
        EXPECT_LE(minutes_between(train.start, {run.hour, run.minute, 0}), 1.0) << "departs on time";
        EXPECT_LE(train.worst_overspeed, 5.0) << "kept under every limit (km/h over the track's)";
        // Has to be an ASSERT, because the loop below indexes the recorded stops by the expected
        // ones.
        ASSERT_EQ(train.stops.size(), run.stops.size()) << "stops at its stations and nowhere else";
        EXPECT_TRUE(train.other_stops.empty()) << "no stop away from the stations";
        for (std::size_t k = 0; k < run.stops.size(); ++k) {
            const ai_train::stop &stop = train.stops[k];
            const expected_stop &want = run.stops[k];
            SCOPED_TRACE(want.event);
            EXPECT_EQ(stop.station, want.event) << "stopped at the station's stop point";
            // Positive values lie before the stopping point. One metre of tolerance is given at
            // both ends of the window.
            EXPECT_GE(stop.short_of_point, -1.0) << "the head is not beyond its stopping point";
            EXPECT_LE(stop.short_of_point, stop.window_far + 1.0) << "the head stands within the stopping window";
            // Minutes after the timetable's arrival, negative when early: an arrival at 6:10:30
            // for 6:11 gives -0.5, which is accepted.
            const double late = minutes_between(stop.arrival, {want.hour, want.minute, 0});
            EXPECT_LE(late, 1.0) << "arrives within a minute of its time";
            // A driver waits for departures only, so it may come in early.
            EXPECT_GE(late, -2.0) << "not far ahead of its time";
            if (want.departure_minute >= 0) {
                EXPECT_TRUE(stop.departed);
                ASSERT_TRUE(stop.decided);
                // The decision is compared by its minute alone, so any second within it will do.
                EXPECT_EQ(stop.decision.hour, want.hour);
                EXPECT_EQ(stop.decision.minute, want.departure_minute) << "departs at the timetable's minute";
                // The wheels turn once the brakes have released.
                EXPECT_LE(minutes_between(stop.departure, stop.decision), 2.0);
            } else {
                EXPECT_FALSE(stop.departed) << "the route ends here";
            }
        }
        EXPECT_EQ(train.driver->Timetable->Name, "none") << "the route ended";
        TMemCell *last_signal = memcell_registry.find(run.last_signal);
        EXPECT_EQ(last_signal->Value1(), 0.0);
        // The first train runs towards growing z and the second towards falling z. Turning the
        // sign for the second makes a signal ahead positive for both.
        const double ahead = (last_signal->Location().z - head_position(*train.driver).z) * (t == 0 ? 1.0 : -1.0);
        EXPECT_GT(ahead, 0.0) << "stands in front of the red signal";
    }

    // rp1401's wagon at the end stands reversed; the end signal shows on its free end.
    const TDynamicObject &last = *trains[0].driver->RearVehicle;
    EXPECT_EQ(last.Name, "gk27-1401b");
    // Takes the end without a neighbour. If both ends had one, end 1 would be chosen and the next
    // check would fail.
    const int free_end = last.Neighbours[0] == nullptr ? 0 : 1;
    EXPECT_EQ(last.Neighbours[free_end], nullptr);
    // Either of the two lamp kinds is enough, because the mask is only compared with zero.
    EXPECT_NE(last.LightState(free_end) & (lamp::red_both | lamp::end_plate), 0);
    // Asked again after the run, so errors logged while driving count as well as those from
    // loading.
    EXPECT_EQ(joined(error_lines()), "");
}

} // namespace
} // namespace vk38::test
