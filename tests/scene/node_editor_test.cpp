/*
 * Checks how the node editor turns, moves and raises scene nodes, alone and in groups. Each test
 * builds its nodes as locals, enters them in the grid or a group as needed, and passes one to the
 * editor. The expectations read back positions and angles, and look into the grid's cells to see a
 * memory cell leave its old cell and enter the new one. The editor is handed neither grid nor
 * groups, so the fixture has to set both globals first.
 */
#include "scene/node_editor.h"

#include "events/memory_cell.h"
#include "model/anim_model.h"
#include "scene/group_manager.h"
#include "simulation/region.h"
#include "tests/scene/scene_test_support.h"

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

namespace vk38::test {
namespace {

// A kind the editor cannot change, standing for tracks, wires and launchers.
class fixed_node : public scene::basic_node {
public:
    using basic_node::basic_node;
    void write_cache_body(std::ostream &) const override {}
    void read_cache_body(std::istream &) override {}
    void write_definition_body(std::ostream &) const override {}
};

class NodeEditorTest : public RegionTest {
protected:
    // The base setup has to run before the grid is read from it. The groups are global as well,
    // and one left by an earlier test could pull its nodes into this one.
    void SetUp() override {
        RegionTest::SetUp();
        scene::Groups.clear();
        simulation::Region = grid.get();
    }
    void TearDown() override {
        simulation::Region = nullptr;
        scene::Groups.clear();
        RegionTest::TearDown();
    }

    // Grouped as the scenario reader does it.
    static void group(std::initializer_list<scene::basic_node *> members) {
        const scene::group_handle handle = scene::Groups.open_group();
        for (scene::basic_node *member : members) {
            scene::Groups.add_node(handle, member);
        }
        scene::Groups.close_group();
    }
    // section_for makes a missing section, so looking where nothing was put yields an empty cell
    // instead of failing.
    scene::region_cell &cell_at(double x, double z) {
        return grid->section_for(glm::dvec3(x, 0.0, z)).cell_for(glm::dvec3(x, 0.0, z));
    }
    static bool holds(const scene::region_cell &cell, const TMemCell *memcell) {
        return std::find(cell.memcells.begin(), cell.memcells.end(), memcell) != cell.memcells.end();
    }

    scene::node_editor editor;
};

TEST_F(NodeEditorTest, SnapToStep) {
    struct snap_case {
        float value, step, snapped;
    };
    // Halves round away from zero: 7.5 / 15 is 0.5 and gives 15, and -7.5 gives -15. 372 / 15 is
    // 24.8, which rounds to 25 steps, or 375. A step of 0 turns snapping off.
    for (const snap_case &c : {snap_case{17.0f, 15.0f, 15.0f}, snap_case{7.0f, 15.0f, 0.0f},
                               snap_case{7.5f, 15.0f, 15.0f}, snap_case{-7.5f, 15.0f, -15.0f},
                               snap_case{372.0f, 15.0f, 375.0f}, snap_case{5.0f, 0.0f, 5.0f}}) {
        EXPECT_EQ(scene::node_editor::snap_to_step(c.value, c.step), c.snapped) << c.value << " by " << c.step;
    }
}

TEST_F(NodeEditorTest, TurnsAModelAloneWithAndWithoutSnap) {
    struct turn_case {
        float start, delta, snap, end;
    };
    // The snap works on the summed angle, not on the delta: 10 + 7 is 17 and snaps to 15. Results
    // wrap at 360: 355 + 10 gives 5, 5 - 10 gives 355, and 350 + 12 ends on the full circle, which
    // has to read 0.
    for (const turn_case &c : {turn_case{10.0f, 7.0f, 15.0f, 15.0f}, turn_case{0.0f, 7.0f, 15.0f, 0.0f},
                               turn_case{355.0f, 10.0f, 0.0f, 5.0f}, turn_case{5.0f, -10.0f, 0.0f, 355.0f},
                               turn_case{350.0f, 12.0f, 15.0f, 0.0f}}) {
        TAnimModel model(header("m1"));
        model.Rotation = glm::vec3(20.0f, c.start, 30.0f);
        // Only the vertical-axis angle is used.
        editor.turn_by(&model, glm::vec3(45.0f, c.delta, 45.0f), c.snap);
        EXPECT_FLOAT_EQ(model.Rotation.y, c.end) << c.start << " + " << c.delta << " snap " << c.snap;
        EXPECT_EQ(model.Rotation.x, 20.0f);
        EXPECT_EQ(model.Rotation.z, 30.0f);
    }
}

TEST_F(NodeEditorTest, GroupTurnSwingsMembersAboutThePickedNode) {
    TAnimModel model(header("m1"));
    model.area.centre = glm::dvec3(100.0, 5.0, 255.0);
    TMemCell cell(header("c1"));
    cell.area.centre = glm::dvec3(110.0, 7.0, 255.0);
    grid->insert_instance(&model);
    grid->insert_memcell(&cell);
    group({&model, &cell});

    // The memory cell sits 10 m along x from the model. A quarter turn swings that offset to 10 m
    // along negative z, so z goes from 255 to 245.
    editor.turn_by(&model, glm::vec3(0.0f, 90.0f, 0.0f), 0.0f);
    EXPECT_EQ(model.Rotation.y, 90.0f);
    EXPECT_EQ(model.area.centre, glm::dvec3(100.0, 5.0, 255.0));
    EXPECT_NEAR(cell.area.centre.x, 100.0, 1e-9);
    EXPECT_NEAR(cell.area.centre.z, 245.0, 1e-9);
    EXPECT_EQ(cell.area.centre.y, 7.0);
    // z 255 and 245 lie on either side of a cell border: the memory cell changed cells.
    EXPECT_FALSE(holds(cell_at(110.0, 255.0), &cell));
    EXPECT_TRUE(holds(cell_at(100.0, 245.0), &cell));
}

TEST_F(NodeEditorTest, FixedKindsStayButTheirGroupTurnsAboutThem) {
    fixed_node track(header("t1"));
    track.area.centre = glm::dvec3(0.0, 0.0, 0.0);
    TAnimModel model(header("m1"));
    model.area.centre = glm::dvec3(0.0, 0.0, 20.0);
    model.Rotation.y = 10.0f;

    // Nothing is grouped yet, so these three edits change neither the fixed node nor the model.
    editor.turn_by(&track, glm::vec3(0.0f, 90.0f, 0.0f), 15.0f);
    editor.move_to(&track, glm::dvec3(50.0, 3.0, 50.0), true);
    editor.raise_by(&track, 1.0f);
    EXPECT_EQ(track.area.centre, glm::dvec3(0.0));
    EXPECT_EQ(model.Rotation.y, 10.0f);

    group({&track, &model});
    // The snap applies to models only: the picked track turns its group by the whole 90.
    editor.turn_by(&track, glm::vec3(0.0f, 90.0f, 0.0f), 15.0f);
    EXPECT_EQ(track.area.centre, glm::dvec3(0.0));
    // 10 + 90 is 100; had the snap of 15 reached this member, the result would be 105.
    EXPECT_EQ(model.Rotation.y, 100.0f);
    EXPECT_NEAR(model.area.centre.x, 20.0, 1e-9);
    EXPECT_NEAR(model.area.centre.z, 0.0, 1e-9);
}

TEST_F(NodeEditorTest, MoveCarriesTheGroupByOneOffset) {
    TAnimModel model(header("m1"));
    model.area.centre = glm::dvec3(10.0, 2.0, 10.0);
    TMemCell cell(header("c1"));
    cell.area.centre = glm::dvec3(20.0, 4.0, 10.0);
    grid->insert_instance(&model);
    grid->insert_memcell(&cell);
    group({&model, &cell});

    // With false the target's height of 100 is ignored. The offset is (400, 0, -100), which takes
    // the cell from (20, 4, 10) to (420, 4, -90).
    editor.move_to(&model, glm::dvec3(410.0, 100.0, -90.0), false);
    EXPECT_EQ(model.area.centre, glm::dvec3(410.0, 2.0, -90.0));
    EXPECT_EQ(cell.area.centre, glm::dvec3(420.0, 4.0, -90.0));
    EXPECT_FALSE(holds(cell_at(20.0, 10.0), &cell));
    EXPECT_TRUE(holds(cell_at(420.0, -90.0), &cell));
    // The new cell's section grew to hold it.
    const scene::region_section &section = grid->section_for(glm::dvec3(420.0, 0.0, -90.0));
    const scene::region_cell &target = cell_at(420.0, -90.0);
    EXPECT_GE(section.area.radius, glm::distance(section.area.centre, target.area.centre) + target.area.radius - 1e-3);

    // With true the height counts too. The offset comes from the picked node, now the cell: (0, 1,
    // 0) minus (420, 4, -90) is (-420, -3, 90), and the model moves by the same.
    editor.move_to(&cell, glm::dvec3(0.0, 1.0, 0.0), true);
    EXPECT_EQ(model.area.centre, glm::dvec3(-10.0, -1.0, 0.0));
    EXPECT_EQ(cell.area.centre, glm::dvec3(0.0, 1.0, 0.0));
}

TEST_F(NodeEditorTest, MemoryCellAcrossBordersAndOutOfTheRegion) {
    TMemCell cell(header("c1"));
    cell.area.centre = glm::dvec3(240.0, 0.0, 10.0);
    grid->insert_memcell(&cell);
    ASSERT_TRUE(holds(cell_at(240.0, 10.0), &cell));

    editor.move_to(&cell, glm::dvec3(260.0, 0.0, 10.0), false);
    EXPECT_FALSE(holds(cell_at(240.0, 10.0), &cell));
    EXPECT_TRUE(holds(cell_at(260.0, 10.0), &cell));
    // Across a section border as well.
    editor.move_to(&cell, glm::dvec3(1010.0, 0.0, 10.0), false);
    EXPECT_FALSE(holds(cell_at(260.0, 10.0), &cell));
    EXPECT_TRUE(holds(cell_at(1010.0, 10.0), &cell));

    // The region ends at x = 250000. The node still takes its new position, but it leaves its old
    // cell and is not put into the border cell at 249999 either.
    editor.move_to(&cell, glm::dvec3(260000.0, 0.0, 10.0), false);
    EXPECT_EQ(cell.area.centre.x, 260000.0);
    EXPECT_FALSE(holds(cell_at(1010.0, 10.0), &cell));
    EXPECT_FALSE(holds(cell_at(249999.0, 10.0), &cell));
    // Back in from outside: nothing to remove, entered again.
    editor.move_to(&cell, glm::dvec3(30.0, 0.0, 30.0), false);
    EXPECT_TRUE(holds(cell_at(30.0, 30.0), &cell));
}

TEST_F(NodeEditorTest, RaiseGrowsWithCameraDistance) {
    struct raise_case {
        double distance, raised;
    };
    // The step is scaled by camera distance / 100, but by no less than 1: at 50 m a raise of 1
    // stays 1, at 500 m it becomes 5.
    for (const raise_case &c : {raise_case{50.0, 1.0}, raise_case{100.0, 1.0}, raise_case{500.0, 5.0}}) {
        TMemCell cell(header("c1"));
        cell.area.centre = glm::dvec3(30.0, 0.0, 30.0);
        grid->insert_memcell(&cell);
        TAnimModel model(header("m1"));
        model.area.centre = glm::dvec3(35.0, 2.0, 30.0);
        fixed_node track(header("t1"));
        track.area.centre = glm::dvec3(40.0, 0.0, 30.0);
        scene::Groups.clear();
        group({&cell, &model, &track});
        Global.view_camera.position = glm::dvec3(30.0, c.distance, 30.0);

        editor.raise_by(&cell, 1.0f);
        EXPECT_NEAR(cell.area.centre.y, c.raised, 1e-9) << c.distance;
        // The model is not at quite the same distance from the camera, yet it rises by the same
        // amount, because the picked node sets the scale for the group.
        EXPECT_NEAR(model.area.centre.y, 2.0 + c.raised, 1e-9) << c.distance;
        EXPECT_EQ(track.area.centre.y, 0.0);
        EXPECT_TRUE(holds(cell_at(30.0, 30.0), &cell));
        // The grid outlives this local node, so the node is taken out before the next pass.
        cell_at(30.0, 30.0).remove_memcell(&cell);
    }
}

} // namespace
} // namespace vk38::test
