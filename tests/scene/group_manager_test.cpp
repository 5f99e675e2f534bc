/*
 * Checks how nodes and events are gathered into groups while a scenario is read, and how groups
 * are written out. Tokens drive the shared scene::Groups registry: group and endgroup open and
 * close a level, other words become cells added to the current group, and parser hooks do the same
 * for include files. A group left with a single member is dissolved at its close, which sets that
 * member's handle back to 0. Since the registry is global, the fixture clears it around each test
 * so that handles start at 1.
 */
#include "scene/group_manager.h"

#include "events/basic_event.h"
#include "events/event_reader.h"
#include "events/memory_cell.h"
#include "foundation/parser.h"
#include "scene/scratch_data.h"
#include "tests/scene/scene_test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace vk38::test {
namespace {

class GroupManagerTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        scene::Groups.clear();
        // The token loop below opens groups only for the word group. Groups for include files come
        // from these hooks.
        scene::install_parser_group_hooks();
    }
    void TearDown() override {
        // The hooks are global too, so they are removed before the next test can parse with them.
        reset_parser_group_hooks();
        scene::Groups.clear();
        SceneTest::TearDown();
    }

    // The cell is owned by cells_ and the caller borrows it. The pointer stays valid when the
    // vector grows, since only the owning pointers move.
    TMemCell *cell(const std::string &name) {
        scene::node_header header;
        header.name = name;
        cells_.push_back(std::make_unique<TMemCell>(header));
        return cells_.back().get();
    }
    // One node added to the current group per token, as the scenario reader
    // does; the check runs after each node.
    std::vector<TMemCell *> read_tokens(cParser &parser,
                                        const std::function<void(const std::vector<TMemCell *> &)> &check = {}) {
        std::vector<TMemCell *> read;
        // An empty token marks the end of the input.
        for (std::string token = parser.NextToken(); !token.empty(); token = parser.NextToken()) {
            if (token == "group") {
                scene::Groups.open_group();
            } else if (token == "endgroup") {
                scene::Groups.close_group();
            } else {
                read.push_back(cell(token));
                // Called outside a block as well: the current group is then 0 and the node stays
                // ungrouped.
                scene::Groups.add_node(scene::Groups.current_group(), read.back());
                if (check) {
                    // Runs while blocks may still be open, so it can see handles that a later
                    // close would reset.
                    check(read);
                }
            }
        }
        return read;
    }
    std::vector<TMemCell *> read_text(const std::string &text) {
        cParser parser(text);
        return read_tokens(parser);
    }

    // Destroyed after TearDown has cleared the registry, so no group is left listing a freed cell.
    std::vector<std::unique_ptr<TMemCell>> cells_;
};

TEST_F(GroupManagerTest, HandlesOverBlocks) {
    struct block_case {
        const char *text;
        // Handle 0 means no group.
        std::vector<scene::group_handle> handles; // of the nodes, in order
        // Groups still registered at the end; dissolved and empty ones are not counted.
        std::size_t groups;
    };
    // In the doubled block, a joins handle 1 and the inner close leaves it there. The outer close
    // then finds one member and dissolves the group. An endgroup with nothing open is ignored.
    const std::vector<block_case> cases = {
        {"group a endgroup", {0}, 0},
        {"group endgroup", {}, 0},
        {"group a b endgroup group c d endgroup", {1, 1, 2, 2}, 2},
        // The one-member block is gone at its close, so the next reuses handle 1.
        {"group a endgroup group b c endgroup", {0, 1, 1}, 1},
        // A nested block adds to the outer one and dissolves nothing at its close.
        {"group a group b endgroup endgroup", {1, 1}, 1},
        {"group group a endgroup endgroup", {0}, 0},
        {"endgroup a group b c endgroup endgroup", {0, 1, 1}, 1},
    };
    for (const block_case &c : cases) {
        // Restarts the handles, so each case can expect 1 for its first group.
        scene::Groups.clear();
        const auto read = read_text(c.text);
        ASSERT_EQ(read.size(), c.handles.size()) << c.text;
        for (std::size_t i = 0; i < read.size(); ++i) {
            EXPECT_EQ(read[i]->group, c.handles[i]) << c.text << " node " << i;
        }
        EXPECT_EQ(scene::Groups.groups.size(), c.groups) << c.text;
        EXPECT_TRUE(scene::Groups.open_groups.empty()) << c.text;
        EXPECT_EQ(scene::Groups.current_group(), 0) << c.text;
    }
}

// Adding b a second time neither duplicates it nor moves it behind a: b, a, b is kept as b, a.
TEST_F(GroupManagerTest, MembersAreListedOnceInOrder) {
    TMemCell *a = cell("a");
    TMemCell *b = cell("b");
    const scene::group_handle handle = scene::Groups.open_group();
    scene::Groups.add_node(handle, b);
    scene::Groups.add_node(handle, a);
    scene::Groups.add_node(handle, b);
    EXPECT_EQ(scene::Groups.close_group(), 0);
    const auto &nodes = scene::Groups.group_record(handle).nodes;
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[0], b);
    EXPECT_EQ(nodes[1], a);
    // Adding with 0 clears the stored handle but leaves the earlier group's list alone.
    scene::Groups.add_node(0, a);
    EXPECT_EQ(a->group, 0);
    EXPECT_EQ(scene::Groups.group_record(handle).nodes.size(), 2u);
}

TEST_F(GroupManagerTest, EventsCountAsMembers) {
    scene::scratch_data scratch;
    cParser parser("ve30 trackvel 0 t9 40 endevent");
    std::unique_ptr<basic_event> event = create_event_from_parser(parser, scratch);
    ASSERT_NE(event, nullptr);
    TMemCell *a = cell("a");

    // A node and an event make two members: the group stays.
    const scene::group_handle handle = scene::Groups.open_group();
    scene::Groups.add_node(handle, a);
    scene::Groups.add_event(handle, event.get());
    scene::Groups.close_group();
    EXPECT_EQ(event->group, handle);
    EXPECT_EQ(a->group, handle);

    // An event alone is dissolved like a node alone.
    const scene::group_handle single = scene::Groups.open_group();
    // Handle 1 is still taken by the group that was kept, so the next one is 2.
    EXPECT_EQ(single, 2);
    // The event already belongs to the first group. Its handle changes to 2 here and becomes 0
    // when this group dissolves; it does not go back to 1.
    scene::Groups.add_event(single, event.get());
    scene::Groups.close_group();
    EXPECT_EQ(event->group, 0);
    EXPECT_EQ(scene::Groups.groups.count(single), 0u);
}

// The nodes arrive as a, c, d, b, e. Only c and d share a file, so they keep handle 1; a and b lie
// outside any block, and e is dissolved as a lone member.
TEST_F(GroupManagerTest, IncludeFileOpensItsOwnGroup) {
    write_file("part.inc", "c d\n");
    write_file("one.inc", "e\n");
    write_file("outer.scn", "a include part.inc end b include one.inc end\n");
    cParser parser("outer.scn", cParser::buffer_FILE);
    const auto read = read_tokens(parser);
    ASSERT_EQ(read.size(), 5u);
    EXPECT_EQ(read[0]->group, 0);
    EXPECT_EQ(read[1]->group, 1);
    EXPECT_EQ(read[2]->group, 1);
    EXPECT_EQ(read[3]->group, 0);
    EXPECT_EQ(read[4]->group, 0); // alone in its file
    EXPECT_TRUE(scene::Groups.open_groups.empty());
}

// The include inside the block acts as a nested level: c joins handle 1, and the end of the file
// closes only that level. Were the one-member group dissolved there, b would end up without c.
TEST_F(GroupManagerTest, IncludeInsideGroupKeepsTheOuterGroupOpen) {
    write_file("part.inc", "c\n");
    write_file("outer.scn", "group include part.inc end b endgroup\n");
    cParser parser("outer.scn", cParser::buffer_FILE);
    const auto read = read_tokens(parser, [](const std::vector<TMemCell *> &so_far) {
        if (so_far.back()->name == "b") {
            // The include closed with one member so far, and the block is still open.
            EXPECT_EQ(so_far[0]->group, 1);
            EXPECT_EQ(scene::Groups.open_groups.size(), 1u);
        }
    });
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0]->group, 1);
    EXPECT_EQ(read[1]->group, 1);
    EXPECT_EQ(scene::Groups.group_record(1).nodes.size(), 2u);
}

TEST_F(GroupManagerTest, WriteGroupsLeavesOutCircuitCells) {
    TMemCell *defined = cell("c1");
    defined->area.centre = glm::dvec3(1.0, 2.0, 3.0);
    TMemCell *circuit = cell("c2");
    // This keeps the cell out of the export only; it is added to the group like any other member.
    circuit->Exported = false;
    scene::scratch_data scratch;
    cParser parser("ve30 trackvel 0 t9 40 endevent");
    std::unique_ptr<basic_event> event = create_event_from_parser(parser, scratch);
    ASSERT_NE(event, nullptr);

    const scene::group_handle handle = scene::Groups.open_group();
    scene::Groups.add_node(handle, defined);
    scene::Groups.add_node(handle, circuit);
    scene::Groups.add_event(handle, event.get());
    scene::Groups.close_group();

    // The expected text is built with the members' own writers, so the test fixes the framing and
    // the order, nodes before events, but not the wording of each definition.
    std::ostringstream expected;
    expected << "group\n";
    defined->write_definition(expected);
    event->write_definition(expected);
    expected << "endgroup\n";
    std::ostringstream out;
    scene::Groups.write_groups(out);
    EXPECT_EQ(out.str(), expected.str());
    // Comparing two texts made by the same writers would pass even if neither held the cell, so
    // its name is looked for as well.
    EXPECT_NE(out.str().find("c1"), std::string::npos);
    EXPECT_EQ(out.str().find("c2"), std::string::npos);
}

} // namespace
} // namespace vk38::test
