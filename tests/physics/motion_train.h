#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "physics/vehicle_physics.h"
#include "tests/support/test_support.h"

namespace vk38::test {

// A braked four-axle goods wagon (invented), its fields set as a definition
// file and validation would leave them.
inline void set_up_wagon(TVehiclePhysics &v) {
    v.Category = 1;
    v.M = 22500.0;
    v.L = 14.0;
    v.H = 3.1;
    v.W = 3.1;
    v.Cx = 0.45;
    v.D = 0.92f;
    v.WheelsAIM = 500.0;
    v.Axles = 4;
    v.NBpA = 1;
    for (TCouplerData &c : v.Couplers) {
        c.CType = coupler_kind::Screw;
        c.kC = 55000.0;
        c.DmaxC = 0.1;
        c.FmaxC = 850000.0;
        c.kB = 35000.0;
        c.DmaxB = 0.105;
        c.FmaxB = 1000000.0;
        c.beta = 0.35;
    }
    v.UpdateMassAndResistance();
}

// A shipped demo vehicle (data/dynamic/velmora/<type>), read and validated;
// cab is the constructor's and the active one.
inline std::unique_ptr<TVehiclePhysics> demo_vehicle(const std::string &type, const std::string &name, int cab,
                                                     bool ready) {
    auto v = std::make_unique<TVehiclePhysics>(0.0, type, name, cab);
    const auto directory = source_dir() / "data" / "dynamic" / "velmora" / type;
    EXPECT_TRUE(v->LoadDefinitionFile(directory.string() + "/")) << type;
    v->ActivatedCab = cab;
    EXPECT_TRUE(v->ValidateParameters(ready)) << type;
    return v;
}

// What the vehicle layer does for a train on straight level track along x:
// every vehicle faces +x, vehicle 0 leads, vehicle i's rear coupler meets
// vehicle i + 1's front coupler. Each sub-step computes every vehicle's forces,
// then moves them all and refreshes the gaps.
class motion_train {
public:
    // gap: metres between coupling faces; bits 0 leaves the pairs only recorded.
    motion_train(int count, double gap, int bits) : motion_train(wagons(count), gap, bits) {}

    // The given vehicles, completed by their owner, in train order.
    motion_train(std::vector<std::unique_ptr<TVehiclePhysics>> cars, double gap, int bits)
        : vehicles(std::move(cars)) {
        double front = 0.0;
        for (auto &v : vehicles) {
            positions.push_back(front - v->L * 0.5);
            front -= v->L + gap;
            v->Location = Vector3D{positions.back(), 0.0, 0.0};
        }
        track.Width = 1.435;
        track.Friction = 0.15;
        track.Category = 1;
        for (std::size_t i = 0; i + 1 < vehicles.size(); ++i) {
            vehicles[i + 1]->Couple(0, 1, vehicles[i].get(), 0, false);
            vehicles[i]->Couple(1, 0, vehicles[i + 1].get(), bits, false);
        }
    }

    static std::vector<std::unique_ptr<TVehiclePhysics>> wagons(int count) {
        std::vector<std::unique_ptr<TVehiclePhysics>> cars;
        for (int i = 0; i < count; ++i) {
            cars.push_back(std::make_unique<TVehiclePhysics>(0.0, "gk27", "gk27-" + std::to_string(i), 0));
            set_up_wagon(*cars.back());
        }
        return cars;
    }

    void step(double dt, bool fast = false) {
        for (auto &v : vehicles)
            v->ComputeForces(dt, dt);
        for (std::size_t i = 0; i < vehicles.size(); ++i) {
            TVehiclePhysics &v = *vehicles[i];
            Vector3D rotation;
            const double distance = fast ? v.StepMotionFast(dt, shape, track, v.Location, rotation)
                                         : v.StepMotion(dt, dt, shape, track, supply, v.Location, rotation);
            positions[i] += distance + v.PendingShift;
            v.PendingShift = 0.0;
            v.Location = Vector3D{positions[i], 0.0, 0.0};
        }
        for (auto &v : vehicles)
            v->UpdateCouplerDistances();
    }

    TVehiclePhysics &operator[](std::size_t i) { return *vehicles[i]; }

    std::vector<std::unique_ptr<TVehiclePhysics>> vehicles;
    std::vector<double> positions; // centre x of each vehicle, m
    TrackShape shape;
    TrackParameters track;
    SupplyParameters supply;
};

} // namespace vk38::test
