#pragma once

#include "ai/auto_driver.h"
#include "physics/vehicle_physics.h"
#include "tests/ai/driver_test_support.h"
#include "tests/physics/motion_train.h"
#include "vehicle/dynamic_object.h"

#include <memory>
#include <string>
#include <vector>

namespace vk38::test {

// Consists of the shipped demo vehicles (data/dynamic/velmora), linked without
// tracks, with their physics stepped in place on level track.
class DemoConsistTest : public DriverTest {
protected:
    static constexpr double dt = 0.01;

    void SetUp() override {
        DriverTest::SetUp();
        Global.disabled_log_types = static_cast<unsigned>(log_category::general);
        track.Width = 1.435;
        track.Friction = 0.15;
        track.Category = 1;
    }

    // A demo vehicle, cold: battery off, everything switched off, cab 1 occupied and active.
    TDynamicObject &demo(const std::string &type, const std::string &name, int cab = 1) {
        vehicles.push_back(std::make_unique<TDynamicObject>());
        TDynamicObject &v = *vehicles.back();
        v.Name = name;
        v.Physics = demo_vehicle(type, name, cab, false);
        v.Physics->SetAllTemperatures(Global.air_temperature_c);
        v.LightStates = &v.Physics->LightBitsFront;
        return v;
    }
    // Vehicles i and i + 1 of the list, rear (1) to front (0), as a train faces.
    void couple_in_line(const std::vector<TDynamicObject *> &train, int bits) {
        for (std::size_t i = 0; i + 1 < train.size(); ++i) {
            link(*train[i], 1, *train[i + 1], 0, bits);
        }
    }
    TAutoDriver &driver_for(TDynamicObject &v, bool ai = true) {
        v.Driver = std::make_unique<TAutoDriver>(ai, &v, nullptr, true);
        return *v.Driver;
    }
    // Steps every vehicle's physics for the time, the wire at the voltage.
    void run(double seconds) {
        for (double t = 0.0; t < seconds - 1e-9; t += dt) {
            for (auto &v : vehicles) {
                v->Physics->ComputeForces(dt, dt);
            }
            for (auto &v : vehicles) {
                TVehiclePhysics &p = *v->Physics;
                p.RunningSupply.Voltage = wire_voltage;
                Vector3D rotation;
                p.StepMotion(dt, dt, shape, track, supply(), p.Location, rotation);
            }
        }
    }
    // Runs the driver's step every half second until it returns true.
    template <typename Step> bool run_until(double seconds, Step step) {
        for (double t = 0.0; t < seconds; t += 0.5) {
            if (step()) {
                return true;
            }
            run(0.5);
        }
        return step();
    }
    SupplyParameters supply() const {
        SupplyParameters s;
        s.Voltage = wire_voltage;
        return s;
    }

    double wire_voltage = 0.0;
    TrackShape shape;
    TrackParameters track;
};

} // namespace vk38::test
