#pragma once

#include "foundation/parser.h"
#include "foundation/utilities.h"
#include "simulation/traction_registry.h"
#include "tests/vehicle/vehicle_network_support.h"
#include "vehicle/vehicle_registry.h"

#include <filesystem>
#include <memory>
#include <string>

namespace vk38::test {

// Vehicles set up from the shipped demo definition files (copied into the
// test's folder as "dynamic/velmora/<type>/"), entered into a vehicle table,
// on tracks built in code, with overhead wire pieces fed by power sources.
class VehicleRunTest : public VehicleNetworkTest {
protected:
    void SetUp() override {
        VehicleNetworkTest::SetUp();
        namespace fs = std::filesystem;
        for (const char *type : {"ve30", "gk27", "ei52"}) {
            const fs::path to = dir / "dynamic" / "velmora" / type;
            fs::create_directories(to);
            fs::copy_file(source_dir() / "data" / "dynamic" / "velmora" / type / (std::string(type) + ".fiz"),
                          to / (std::string(type) + ".fiz"));
        }
        vehicles_to_drop = false;
    }
    void TearDown() override {
        for (const auto &vehicle : registry) {
            vehicle->LeaveWorld();
        }
        registry.clear();
        wires.clear();
        sources.clear();
        vehicles_to_drop = false;
        VehicleNetworkTest::TearDown();
    }

    // A vehicle of a demo type whose leading end stands at distance along the track.
    // A head driver without a train name prepares the consist itself.
    TDynamicObject *load(const std::string &name, const std::string &type, TTrack *track, double distance,
                         const std::string &driver = "nobody", double velocity_kmh = 0.0,
                         const std::string &more = "", bool reversed = false, const std::string &train = "") {
        auto vehicle = std::make_unique<TDynamicObject>();
        const double length = vehicle->LoadDefinition(name, "velmora/" + type, "none", type, track, distance, driver,
                                                      velocity_kmh, train, 0.0f, "", reversed, more);
        if (length == 0.0) {
            return nullptr;
        }
        TDynamicObject *raw = vehicle.get();
        registry.add(std::move(vehicle), name);
        return raw;
    }

    TTractionPowerSource *power_source(const std::string &name, double voltage) {
        cParser parser("0 0 0 " + format_shortest(voltage) + " 0 0.2 5000 1 3 60 end");
        auto source = std::make_unique<TTractionPowerSource>(scene::node_header{0.0, -1.0, name, "traction"});
        source->ReadDefinition(parser);
        TTractionPowerSource *raw = source.get();
        sources.add(std::move(source), name);
        return raw;
    }

    // A span of contact wire 0.2 ohm/km with its carrier 1.4 m above it.
    TTraction *wire(const std::string &name, const std::string &source, const glm::dvec3 &from,
                    const glm::dvec3 &to) {
        const auto xyz = [](const glm::dvec3 &p) {
            return format_shortest(p.x) + " " + format_shortest(p.y) + " " + format_shortest(p.z) + " ";
        };
        const glm::dvec3 up(0.0, 1.4, 0.0);
        cParser parser(source + " 3000 800 0.2 cu 0.012 0 " + xyz(from) + xyz(to) + xyz(from + up) + xyz(to + up) +
                       "0.5 6 2 0.2 vis endtraction");
        auto piece = std::make_unique<TTraction>(scene::node_header{0.0, -1.0, name, "traction"});
        EXPECT_TRUE(piece->ReadDefinition(parser, glm::dvec3(0.0)));
        TTraction *raw = piece.get();
        wires.add(std::move(piece), name);
        grid->insert_traction(raw);
        return raw;
    }

    // One pantograph record per collector, as the appearance file would give
    // them: bases 4 m ahead of and behind the centre, at the roof.
    static void fit_pantographs(TDynamicObject &vehicle, double roof_m) {
        vehicle.Pantographs.assign(2, TPantographShape{});
        vehicle.Pantographs[0].HeadOffset = 4.0;
        vehicle.Pantographs[1].HeadOffset = -4.0;
        for (TPantographShape &p : vehicle.Pantographs) {
            p.BaseHeight = roof_m;
            p.HornWidth = 0.3f;
        }
    }

    // One frame of the world's physics: the sources, then the vehicles.
    void frame(double dt = 0.01, int substeps = 4) {
        sources.tick_all(dt * substeps);
        registry.update(dt, substeps);
    }
    void run(double seconds, double dt = 0.01, int substeps = 4) {
        const int frames = static_cast<int>(std::lround(seconds / (dt * substeps)));
        for (int i = 0; i < frames; ++i) {
            frame(dt, substeps);
        }
    }

    vehicle_registry registry;
    traction_registry wires;
    power_source_registry sources;
};

} // namespace vk38::test
