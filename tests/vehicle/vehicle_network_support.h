#pragma once

#include "ai/auto_driver.h"
#include "foundation/log.h"
#include "physics/vehicle_physics.h"
#include "tests/track/track_network_support.h"
#include "track/isolated.h"
#include "vehicle/dynamic_object.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace vk38::test {

// Vehicles of 10 m with screw couplers that allow every bit but the
// permanent one, on tracks built in code.
class VehicleNetworkTest : public TrackNetworkTest {
protected:
    void TearDown() override {
        for (auto &vehicle : vehicles) {
            vehicle->LeaveWorld();
        }
        vehicles.clear();
        TrackNetworkTest::TearDown();
    }

    // Axle 0 at distance along the track, axle 1 spacing metres behind it.
    TDynamicObject *vehicle_at(const std::string &name, TTrack *track, double distance, double spacing = 8.0) {
        vehicles.push_back(std::make_unique<TDynamicObject>());
        TDynamicObject &v = *vehicles.back();
        v.Name = name;
        v.Physics = std::make_unique<TVehiclePhysics>(0.0, "ve30", name, 0);
        v.Physics->L = 10.0;
        v.Physics->W = 2.8;
        for (TCouplerData &coupler : v.Physics->Couplers) {
            coupler.CType = coupler_kind::Screw;
            coupler.AllowedFlag = 0x77;
        }
        for (TAxleTracker &axle : v.Axles) {
            axle.Init(track, &v, 1);
        }
        v.Axles[0].Distance = distance;
        v.Axles[1].Distance = distance - spacing;
        v.AxleSpacing = static_cast<float>(spacing);
        v.RegisterOnTrack();
        // A micrometre builds the pose from the axles.
        v.MoveAlongTrack(1e-6);
        return &v;
    }

    // Gives the vehicle a driver of its own that drives the consist toward direction.
    static TAutoDriver &drive(TDynamicObject &vehicle, int direction) {
        TAutoDriver *driver = vehicle.Driver ? vehicle.Driver.get() : vehicle.CreateDriver("1", true);
        driver->DriveFlags |= drive_flags::drives_consist;
        driver->TravelDirection = direction;
        vehicle.ControllingDriver = driver;
        vehicle.Physics->SpeedKmh = 20.0;
        return *driver;
    }

    // Moves in equal steps of at most one metre.
    static void move(TDynamicObject &vehicle, double distance) {
        const int steps = std::max(1, static_cast<int>(std::ceil(std::abs(distance))));
        for (int i = 0; i < steps; ++i) {
            vehicle.MoveAlongTrack(distance / steps);
        }
    }

    recording_event *event(const std::string &name) {
        auto made = std::make_unique<recording_event>(name, 0);
        recording_event *raw = made.get();
        Events.add_event(std::move(made));
        return raw;
    }

    // The events launched since the last call, in order.
    std::vector<std::string> launched() {
        run_events(2);
        std::vector<std::string> names;
        for (const launch_record &launch : Launches) {
            names.push_back(launch.name);
        }
        Launches.clear();
        return names;
    }

    static bool logged(const std::string &text) {
        const auto lines = recent_log_lines();
        return std::any_of(lines.begin(), lines.end(),
                           [&text](const std::string &line) { return line.find(text) != std::string::npos; });
    }

    std::vector<std::unique_ptr<TDynamicObject>> vehicles;
};

} // namespace vk38::test
