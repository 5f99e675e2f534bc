#pragma once

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/config.h"
#include "foundation/log.h"
#include "physics/vehicle_physics.h"
#include "tests/physics/motion_train.h"
#include "tests/physics/physics_state_test.h"

namespace vk38::test {

// One demo vehicle read from its definition file, alone on straight level
// track, with the driver in cab 1 and the cab active. Sub-steps of 0.01 s.
class drive_run {
public:
    static constexpr double dt = 0.01;

    drive_run(const std::string &type, const std::string &name, double wire_voltage = 0.0) {
        std::vector<std::unique_ptr<TVehiclePhysics>> cars;
        cars.push_back(demo_vehicle(type, name, 0, true));
        train = std::make_unique<motion_train>(std::move(cars), 0.0, 0);
        train->supply.Voltage = wire_voltage;
        TVehiclePhysics &v = vehicle();
        v.RunningSupply.Voltage = wire_voltage;
        v.SetAllTemperatures(Global.air_temperature_c);
        v.OccupiedCab = 1;
        v.ActivateCab();
    }

    TVehiclePhysics &vehicle() { return (*train)[0]; }

    // Runs until the condition holds or the time is up; true when it held.
    // The driver acknowledges the vigilance device every 20 s.
    bool run_until(double seconds, const std::function<bool()> &done = {}) {
        for (double until = time + seconds; time < until - 1e-9;) {
            if (done && done())
                return true;
            train->step(dt);
            time += dt;
            if (std::fmod(time, 20.0) < dt)
                vehicle().AcknowledgeAlerter();
        }
        return done && done();
    }

    void run(double seconds) { run_until(seconds); }

    std::unique_ptr<motion_train> train;
    double time = 0.0;
};

// Drive tests keep the vehicles' set-up lines out of the log.
class DriveTest : public PhysicsStateTest {
protected:
    void SetUp() override {
        PhysicsStateTest::SetUp();
        Global.disabled_log_types = static_cast<unsigned>(log_category::general);
    }
};

} // namespace vk38::test
