#include "tests/simulation/demo_scenery_support.h"

#include "ai/auto_driver.h"
#include "events/event_launcher.h"
#include "events/launcher_inputs.h"
#include "physics/vehicle_physics.h"
#include "render/renderer.h"
#include "render/gl_shader.h"
#include "scene/region_grid.h"
#include "simulation/simulation_time.h"
#include "track/isolated.h"
#include "track/track_registry.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vk38::test {
namespace {

// What a load put into the tables and the grid, by name and in order.
struct world_snapshot {
    std::vector<std::string> tracks, wires, sources, instances, cells, vehicles, circuits;
    std::size_t events = 0, launchers = 0, sections = 0, shapes = 0, shape_vertices = 0, lines = 0;

    bool operator==(const world_snapshot &) const = default;
};

template <typename Table>
std::vector<std::string> names_of(const Table &table) {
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
    for (const auto &vehicle : simulation::Vehicles) {
        s.vehicles.push_back(vehicle->Name);
    }
    for (TIsolated *circuit = TIsolated::Head(); circuit != nullptr; circuit = circuit->NextCircuit) {
        s.circuits.push_back(circuit->CircuitName);
    }
    const scene::region_grid &grid = *simulation::World.region;
    for (int i = 0; i < scene::region_grid::section_count * scene::region_grid::section_count; ++i) {
        const scene::region_section *section = grid.section_at(i);
        if (section == nullptr) {
            continue;
        }
        ++s.sections;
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

TEST_F(DemoScenery, LoadsFromTextThenFromItsCacheIntoTheSameTablesAndRunsTwentyMinutes) {
    ASSERT_TRUE(load("td.scn"));
    EXPECT_TRUE(std::filesystem::exists(dir / "scenery" / "td.sbt")) << "the first load writes the cache";
    const world_snapshot from_text = snapshot();
    EXPECT_EQ(joined(error_lines()), "");

    // What the description promises.
    EXPECT_GE(from_text.tracks.size(), 50u);
    EXPECT_GE(from_text.wires.size(), 100u);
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

    const auto cache_time = std::filesystem::last_write_time(dir / "scenery" / "td.sbt");
    simulation::reset_item_tables();
    ASSERT_TRUE(load("td.scn"));
    EXPECT_EQ(std::filesystem::last_write_time(dir / "scenery" / "td.sbt"), cache_time)
        << "a valid cache is not written again";
    const world_snapshot from_cache = snapshot();
    EXPECT_TRUE(from_cache == from_text) << "shapes " << from_cache.shapes << " / " << from_text.shapes
                                         << ", vertices " << from_cache.shape_vertices << " / "
                                         << from_text.shape_vertices;

    simulation::Time.set_start_time();
    ASSERT_EQ(simulation::Time.data.hour, 6);
    ASSERT_EQ(simulation::Time.data.minute, 5);
    const int frames = 20 * 60 * 25;
    for (int i = 0; i < frames; ++i) {
        frame();
    }
    EXPECT_EQ(simulation::Time.data.hour, 6);
    EXPECT_EQ(simulation::Time.data.minute, 25);
    for (const auto &vehicle : simulation::Vehicles) {
        EXPECT_TRUE(vehicle->OnTrack) << vehicle->Name;
    }
    // The departure launcher opened the exit signal at 6:10.
    EXPECT_EQ(memcell_registry.find("sig_a_main_up")->Value1(), 100.0);
    EXPECT_EQ(joined(error_lines()), "");
}

} // namespace
} // namespace vk38::test
