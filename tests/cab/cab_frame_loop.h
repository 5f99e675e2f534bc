/*
 * Runs a locomotive and its cab on a small scenario built as text, for tests that need the world
 * moving around the cab. A test loads the scenario, enters a vehicle and then calls frame as often
 * as it needs. frame works through the cab pointer that enter sets, so a failed enter must stop
 * the test first. The world moves before the cab updates, so meters and lamps can show the physics
 * of the same frame.
 */
#pragma once

#include "cab/driver_cab.h"
#include "physics/vehicle_physics.h"
#include "simulation/simulation_time.h"
#include "simulation/world_state.h"
#include "tests/simulation/scenario_test_support.h"

#include <string>

namespace vk38::test {

// A straight 3 km line under a wire fed at both ends, and the user's
// locomotive with two wagons on a three-station timetable.
inline std::string fixture_scenario() {
    std::string text =
        "node -1 0 t1 track normal 0 1.435 0.25 25 20 0 flat vis none 4 none 0.2 5 1.1 0 0 0 0 0 0 0 0 0 0 0 "
        "0 3000 0 0 endtrack\n"
        "node -1 0 ps_a tractionpowersource 0 0 0 3000 0 0.2 5000 1 3 60 end\n";
    // Thirty spans of 100 m cover the track's 3000 m without a gap: i = 29 runs from 2900 to 3000.
    // Each span names ps_a, the supply defined just above, as its feed.
    for (int i = 0; i < 30; ++i) {
        const std::string z0 = std::to_string(i * 100);
        const std::string z1 = std::to_string(i * 100 + 100);
        text += "node -1 0 w" + std::to_string(i) + " traction ps_a 3000 800 0.2 cu 0.012 0 0 5.6 " + z0 +
                " 0 5.6 " + z1 + " 0 7 " + z0 + " 0 7 " + z1 + " 0.5 10 2 0.2 vis endtraction\n";
    }
    text += "firstinit\n"
            "trainset ts3 t1 2000 0\n"
            "node -1 0 vk38-424 dynamic velmora/ve30 none ve30 -1 headdriver 3 0 enddynamic\n"
            "node -1 0 gk27-424a dynamic velmora/gk27 none gk27 -1 nobody 3 0 enddynamic\n"
            "node -1 0 gk27-424b dynamic velmora/gk27 none gk27 -1 nobody 0 0 enddynamic\n"
            "endtrainset\n";
    return text;
}

inline constexpr const char *three_stations =
    "______________________________________________________________________\n"
    "[ Rodzaj | ts3                                                        ]\n"
    "[________|____________________________________________________________]\n"
    "[        | Arvel                                                      ]\n"
    "[ Relacja | Brenno                                                    ]\n"
    "[ Wymagany | 75%                                                      ]\n"
    "[ Seria | ve30 320                                                    ]\n"
    "[______________|_____|_______________________________________|________]\n"
    "[  0.000 |  60 | Arvel                         1             |        ]\n"
    "[        |_____|                               2   6.10      |        ]\n"
    "[        |_____|                                             |        ]\n"
    "[  1.200 |  60 | Corvik                        1   6.14      |  3     ]\n"
    "[        |_____| ph                            2     15      |        ]\n"
    "[        |_____|                                             |        ]\n"
    "[  2.400 |  60 | Brenno                        1   6.20      |        ]\n"
    "[        |_____|                               2      |      |        ]\n"
    "[________|_____|_____________________________________________|________]\n";

// The driving mode's frame without a window: the clock, the world in four
// sub-steps, the viewer's motion at a fixed 50 Hz and the cab update, over a
// scenario read from text.
class CabFrameLoop : public ScenarioTest {
protected:
    static constexpr double viewer_step_s = 0.02;
    static constexpr int sub_steps = 4;

    void TearDown() override {
        // The cab still refers to a vehicle of the scenario, so it goes before the base class
        // takes the scenario down.
        release_driven_cab();
        cab = nullptr;
        ScenarioTest::TearDown();
    }

    // The fixture scenario with the user's locomotive "vk38-424".
    bool load_fixture() {
        // The name of the user's vehicle and the timetable file are both in place before load_text
        // reads the scenario.
        Global.human_ctrl_vehicle = "vk38-424";
        write_file("scenery/ts3.txt", three_stations);
        return load_text(fixture_scenario());
    }

    // Enters the named vehicle's cab 1 as the user.
    bool enter(const std::string &vehicle_name) {
        TDynamicObject *vehicle = simulation::Vehicles.find(vehicle_name);
        if (vehicle == nullptr) {
            return false;
        }
        cab = &create_driven_cab();
        // The cab number is set first, so that the vehicle already has cab 1 occupied when
        // EnterVehicle runs.
        vehicle->Physics->OccupiedCab = 1;
        return cab->EnterVehicle(vehicle, false);
    }

    void frame(double dt) {
        simulation::Time.advance(dt);
        simulation::World.compute_clock_angles();
        // Four steps of dt / 4 add up to the frame; at 1/60 s that is about 4.2 ms a step.
        simulation::World.tick(dt / sub_steps, sub_steps);
        viewer_time += dt;
        // Whole steps are taken and the rest waits for later frames. At 1/60 s the first frame
        // takes none; the second has 33.3 ms, takes one step and keeps 13.3 ms.
        while (viewer_time >= viewer_step_s) {
            cab->UpdateViewerMotion(viewer_step_s);
            viewer_time -= viewer_step_s;
        }
        cab->Update(dt);
    }

    // Null until enter finds its vehicle, and again after TearDown.
    TDriverCab *cab = nullptr;
    double viewer_time = 0.0;
};

} // namespace vk38::test
