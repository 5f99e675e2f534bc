/*
 * Provides fixtures for tests that build scene items by hand. Setup resets the process-wide
 * configuration, log, renderer and event scheduler once the base fixture is up, and teardown
 * undoes this in the opposite order, so that state left by one test does not reach the next.
 * Static builders make vertices, shapes and node headers, and a derived fixture adds a region grid
 * that lives only between its own setup and teardown.
 */
#pragma once

#include "events/event_scheduler.h"
#include "foundation/config.h"
#include "foundation/log.h"
#include "foundation/scene_vertex.h"
#include "render/renderer.h"
#include "scene/mesh_node.h"
#include "scene/region_grid.h"
#include "tests/support/test_support.h"

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <string>

namespace vk38::test {

// Scene items in a clean world: default settings, empty logs, materials, banks and events.
class SceneTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        reset_global_config();
        Global.debug_log = 0;
        reset_log_state();
        GfxRenderer.reset();
        Events.reset();
        write_textures({"grass", "rock", "fence", "rails/bed-zwr41r500-v2", "ve30/grass", "gk27/glass"});
    }
    void TearDown() override {
        Events.reset();
        GfxRenderer.reset();
        reset_log_state();
        reset_global_config();
        TempDirTest::TearDown();
    }

    static bool logged(const std::string &part) {
        const auto lines = recent_log_lines();
        return std::any_of(lines.begin(), lines.end(),
                           [&part](const std::string &line) { return line.find(part) != std::string::npos; });
    }
    // Counts lines, not occurrences: a line that holds the text twice adds one.
    static int logged_count(const std::string &part) {
        const auto lines = recent_log_lines();
        return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&part](const std::string &line) {
            return line.find(part) != std::string::npos;
        }));
    }

    static scene_vertex at(double x, double y, double z) {
        scene_vertex v;
        v.position = glm::dvec3(x, y, z);
        return v;
    }
    // A shape of the given world positions (three per triangle), unlimited range.
    static scene::mesh_node shape(std::initializer_list<glm::dvec3> positions, material_handle material = 1) {
        scene::mesh_node node;
        node.material = material;
        node.range_max_squared = std::numeric_limits<double>::max();
        // The order of the list is kept, so six positions give two triangles of consecutive
        // vertices.
        for (const glm::dvec3 &p : positions) {
            node.vertices.push_back(at(p.x, p.y, p.z));
        }
        return node;
    }
};

// A fresh region grid for every test.
class RegionTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        grid = std::make_unique<scene::region_grid>();
    }
    void TearDown() override {
        // The grid goes first, while the renderer and the event scheduler still have the state its
        // items were made under.
        grid.reset();
        SceneTest::TearDown();
    }

    static scene::node_header header(const std::string &name, double range_max = -1.0) {
        scene::node_header h;
        h.name = name;
        h.range_max = range_max;
        return h;
    }

    std::unique_ptr<scene::region_grid> grid;
};

} // namespace vk38::test
