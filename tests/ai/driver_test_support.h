#pragma once

#include "ai/auto_driver.h"
#include "ai/timetable.h"
#include "physics/vehicle_physics.h"
#include "tests/ai/ai_test_support.h"
#include "vehicle/dynamic_object.h"

#include <memory>
#include <string>
#include <vector>

namespace vk38::test {

// Vehicles built in code and linked without tracks: a consist is only its
// couplings and neighbour links.
class DriverTest : public AiTest {
protected:
    TDynamicObject &vehicle(const std::string &name, int category = 1, int train_type_bits = 0) {
        vehicles.push_back(std::make_unique<TDynamicObject>());
        TDynamicObject &v = *vehicles.back();
        v.Name = name;
        v.Physics = std::make_unique<TVehiclePhysics>(0.0, "ve30", name, 1);
        v.Physics->Category = category;
        v.Physics->VehicleTypeBits = train_type_bits;
        v.Physics->L = 20.0;
        return v;
    }
    // Joins end a_end of a to end b_end of b with the coupling bits.
    static void link(TDynamicObject &a, int a_end, TDynamicObject &b, int b_end, int bits) {
        a.Neighbours[a_end] = &b;
        a.NeighbourCoupler[a_end] = b_end;
        b.Neighbours[b_end] = &a;
        b.NeighbourCoupler[b_end] = a_end;
        a.Physics->Couplers[a_end].CouplingBits = bits;
        b.Physics->Couplers[b_end].CouplingBits = bits;
    }
    // Loads a drawn timetable into the driver's own timetable, as the "Timetable:" command does.
    void give_timetable(TAutoDriver &driver, const std::string &name, const std::string &text) {
        write_file(name + ".txt", text);
        driver.Timetable->Reset(name);
        ASSERT_TRUE(driver.Timetable->Load(dir.string() + "/", 0, 0.0));
    }
    void give_demo_timetable(TAutoDriver &driver, const std::string &name) {
        driver.Timetable->Reset(name);
        ASSERT_TRUE(driver.Timetable->Load((source_dir() / "data" / "scenery").string() + "/", 0, 0.0));
    }

    std::vector<std::unique_ptr<TDynamicObject>> vehicles;
};

} // namespace vk38::test
