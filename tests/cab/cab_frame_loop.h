#pragma once

#include "cab/driver_cab.h"
#include "physics/vehicle_physics.h"
#include "simulation/simulation_time.h"
#include "simulation/world_state.h"
#include "tests/simulation/scenario_test_support.h"

#include <string>

namespace vk38::test {

// The driving mode's frame without a window: the clock, the world in four
// sub-steps, the viewer's motion at a fixed 50 Hz and the cab update, over a
// scenario read from text.
class CabFrameLoop : public ScenarioTest {
protected:
    static constexpr double viewer_step_s = 0.02;
    static constexpr int sub_steps = 4;

    void TearDown() override {
        release_driven_cab();
        cab = nullptr;
        ScenarioTest::TearDown();
    }

    // Enters the named vehicle's cab 1 as the user.
    bool enter(const std::string &vehicle_name) {
        TDynamicObject *vehicle = simulation::Vehicles.find(vehicle_name);
        if (vehicle == nullptr) {
            return false;
        }
        cab = &create_driven_cab();
        vehicle->Physics->OccupiedCab = 1;
        return cab->EnterVehicle(vehicle, false);
    }

    void frame(double dt) {
        simulation::Time.advance(dt);
        simulation::World.compute_clock_angles();
        simulation::World.tick(dt / sub_steps, sub_steps);
        viewer_time += dt;
        while (viewer_time >= viewer_step_s) {
            cab->UpdateViewerMotion(viewer_step_s);
            viewer_time -= viewer_step_s;
        }
        cab->Update(dt);
    }

    TDriverCab *cab = nullptr;
    double viewer_time = 0.0;
};

} // namespace vk38::test
