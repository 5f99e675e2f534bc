/*
 * Checks the texts that the properties panel and the editor layer's tooltip show for a node, with
 * the test in the renderer's place. A small scenery is loaded as text, nodes are looked up by
 * name, and the lines panel.update() makes of them are compared word for word. The second fixture
 * puts editor_ui around a panel and feeds it from fake_picks, so refresh() works from the hovered
 * node and cursor offset a test sets. Distances and mouse points depend on Global.view_camera, so
 * its position has to be set before either is compared.
 */
#include "app/editor_ui.h"
#include "app/itemproperties_panel.h"

#include "events/memcell_registry.h"
#include "foundation/config.h"
#include "model/anim_model.h"
#include "simulation/item_tables.h"
#include "tests/app/editor_test_support.h"
#include "tests/simulation/scenario_test_support.h"
#include "track/track.h"
#include "track/track_registry.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

namespace vk38::test {
namespace {

using ::testing::ElementsAre;

// Tracks, memory cells and models of a small scenery, as the reader leaves
// them after "firstinit".
constexpr const char *fixture_scenery = R"(
node -1 0 t_main track normal 100 1.435 0.25 25 20 0 flat vis rail 4 ballast 0.2 5 1.1
  0 0 0 0 0 0 0 0 0 0 0 0 100 0 0
  event0 ev_go eventall1 ev_lost event0 ev_stop velocity 60 isolated c7 endtrack
node -1 0 t_side track normal 50 1.5 0.3 25 15 0 flat vis none 4 none 0.2 5 1.1
  20 0 0 0 0 0 0 0 0 0 20 0.5 50 0 0
  endtrack
event ev_go updatevalues 0 m_bound SetVelocity 40 40 endevent
event ev_stop updatevalues 0 m_bound SetVelocity 0 0 endevent
node -1 0 m_bound memcell 2 0 50 SetVelocity 40 12.346 t_main endmemcell
node -1 0 m_free memcell 4 0 50 "Two words" -1 2.005 none endmemcell
node -1 0 mdl_west model 18 0 5 -90 building.t3d rail endmodel
node -1 0 mdl_lit model 3 0 8 375 signal_mast.t3d none lights 1 0.5 endmodel
firstinit
)";

class ItemProperties : public ScenarioTest {
protected:
    void SetUp() override {
        ScenarioTest::SetUp();
        ASSERT_TRUE(load_text(fixture_scenery));
        // From the origin the printed distance is the length of the location: (18, 0, 5) gives the
        // root of 349, 18.7 m.
        Global.view_camera.position = glm::dvec3(0.0);
    }

    // Fills the panel and returns its texts, checking the colour of each line on the way. The
    // fixed mouse point shows the rounding to two decimals: 1234.567 becomes 1234.57 and -2.5
    // becomes -2.50.
    std::vector<std::string> lines_for(const scene::basic_node *node) {
        panel.update(node, glm::dvec3(1.0, -2.5, 1234.567));
        std::vector<std::string> lines;
        for (const ui_text_line &line : panel.text_lines) {
            lines.push_back(line.data);
            EXPECT_EQ(line.color, Global.ui_text_colour);
        }
        return lines;
    }

    // One panel serves the whole test, so a second lines_for() also shows that nothing of the node
    // before is left.
    itemproperties_panel panel{"Node Properties", true};
};

TEST_F(ItemProperties, WithoutANodeOnlyTheMouseLocation) {
    // A null node is a valid argument, meaning that nothing is selected.
    EXPECT_THAT(lines_for(nullptr), ElementsAre("mouse location: [1.00, -2.50, 1234.57]"));
}

TEST_F(ItemProperties, AModelShowsItsAngleInOneTurnLightsMeshAndSkinWithoutTheirFolders) {
    // The angle is brought into 0 to 360: the -90 of the scenery shows as 270, and the 375 of the
    // second model as 15.
    EXPECT_THAT(lines_for(simulation::Instances.find("mdl_west")),
                ElementsAre("mouse location: [1.00, -2.50, 1234.57]",
                            "node name: mdl_west\nlocation: [18.00, 0.00, 5.00] (distance: 18.7 m)",
                            "angle: 270.00 deg; lights: none", "mesh: building", "skin: rail"));
    EXPECT_THAT(lines_for(simulation::Instances.find("mdl_lit")),
                ElementsAre("mouse location: [1.00, -2.50, 1234.57]",
                            "node name: mdl_lit\nlocation: [3.00, 0.00, 8.00] (distance: 8.5 m)",
                            "angle: 15.00 deg; lights: 1, 0.5", "mesh: signal_mast", "skin: none"));
}

TEST_F(ItemProperties, ATrackShowsItsValuesSkinsPathsAndEventsMarkingTheMissingOnes) {
    // The paths are the rails' lines, 0.18 m above the points as written.
    const std::vector<std::string> lines = lines_for(track_registry.find("t_main"));
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_THAT(lines[1], ::testing::StartsWith("node name: t_main\nlocation: ["));
    // The float nearest to 1.435 lies just below it, so two decimals give 1.43 and not 1.44.
    EXPECT_EQ(lines[2], "isolated: c7\nvelocity: 60\nwidth: 1.43 m\nfriction: 0.25\nquality: 20");
    EXPECT_EQ(lines[3], "skins:\n rail\n ballast");
    EXPECT_EQ(lines[4], "paths: \n [0.000, 0.180, 0.000]->[0.000, 0.180, 100.000] ");
    // Events are grouped by kind, not listed as written: both event0 entries share a bracket
    // although eventall1 stands between them. No event named ev_lost exists in the scenery, hence
    // the mark. The blanks before the line ends belong to the text.
    EXPECT_EQ(lines[5], "ev0: [ev_go, ev_stop] \nev1all: [ev_lost (missing)] ");
}

TEST_F(ItemProperties, ATrackWithoutEventsEndsWithAnEmptyLine) {
    const std::vector<std::string> lines = lines_for(track_registry.find("t_side"));
    ASSERT_EQ(lines.size(), 6u);
    // This track names no velocity and no isolated section, so the panel shows -1 and none.
    EXPECT_EQ(lines[2], "isolated: none\nvelocity: -1\nwidth: 1.50 m\nfriction: 0.3\nquality: 15");
    EXPECT_EQ(lines[3], "skins:\n none\n none");
    // The far end is written at height 0.5, and the 0.18 m of the rail makes it 0.680.
    EXPECT_EQ(lines[4], "paths: \n [20.000, 0.180, 0.000]->[20.000, 0.680, 50.000] ");
    // The event line is kept even when empty, so a track has six lines either way.
    EXPECT_EQ(lines[5], "");
}

TEST_F(ItemProperties, AMemoryCellShowsItsDataAndItsBoundTrack) {
    // 12.346 rounds up to 12.35. The 2.005 of the other cell shows as 2.00, because its nearest
    // double is slightly smaller.
    EXPECT_THAT(lines_for(memcell_registry.find("m_bound")),
                ElementsAre("mouse location: [1.00, -2.50, 1234.57]",
                            "node name: m_bound\nlocation: [2.00, 0.00, 50.00] (distance: 50.0 m)",
                            "data: [SetVelocity] [40.00] [12.35]", "track: t_main"));
    EXPECT_THAT(lines_for(memcell_registry.find("m_free")),
                ElementsAre("mouse location: [1.00, -2.50, 1234.57]",
                            "node name: m_free\nlocation: [4.00, 0.00, 50.00] (distance: 50.2 m)",
                            "data: [Two words] [-1.00] [2.00]", "track: none"));
}

TEST_F(ItemProperties, DataTextsShowInTheInterfacesEncodingWithTheirPercentSigns) {
    // The name has a one-byte letter and a percent sign: the letter has to come out as two UTF-8
    // bytes, \xb3 as \xc5\x82, and %d must not be taken for a format.
    TMemCell cell(scene::node_header{0.0, -1.0, "m_\xb3%d"});
    cell.ApplyValues("100%% \xa3\xf3\xbf\xb9", 0.0, 0.0, TMemCell::text_part);
    const std::vector<std::string> lines = lines_for(&cell);
    ASSERT_EQ(lines.size(), 4u);
    std::string shown;
    // Percent signs are doubled in the panel's lines, so pairs are collapsed before comparing. The
    // two signs in the cell's data have to survive as two, which takes four in the line.
    collapse_percent_pairs(lines[1], shown);
    EXPECT_EQ(shown, "node name: m_\xc5\x82%d\nlocation: [0.00, 0.00, 0.00] (distance: 0.0 m)");
    collapse_percent_pairs(lines[2], shown);
    EXPECT_EQ(shown, "data: [100%% \xc5\x81\xc3\xb3\xc5\xbc\xc4\x85] [0.00] [0.00]");
}

TEST_F(ItemProperties, TheSameNodeAgainReusesTheLinesAndAnotherReplacesThem) {
    panel.update(track_registry.find("t_main"), glm::dvec3(0.0));
    // The address is kept, not the text, to see whether the line stays in place. Index 5 is the
    // last of a track's six lines, and it is gone after the update with null, so the pointer must
    // not be followed then.
    const std::string *first = &panel.text_lines[5].data;
    panel.update(track_registry.find("t_main"), glm::dvec3(0.0));
    EXPECT_EQ(&panel.text_lines[5].data, first);
    panel.update(nullptr, glm::dvec3(0.0));
    EXPECT_EQ(panel.text_lines.size(), 1u);
}

// The layer's refresh: the tooltip names the node under the cursor only in
// debug mode with a usable cursor; the panel follows the selection.
class EditorLayer : public ItemProperties {
protected:
    // Declared before the layer, which refers to it: members are built in this order and destroyed
    // in reverse.
    fake_picks picks;
    editor_ui layer{picks};
};

TEST_F(EditorLayer, TheTooltipNamesTheHoveredNodeOnlyInDebugModeWithAFreeCursor) {
    picks.picked = simulation::Instances.find("mdl_west");
    struct state {
        bool debug;
        bool usable;
        const char *tooltip;
    };
    // The one case with a tooltip comes third, so the last case also shows that an old tooltip is
    // cleared.
    for (const state &s : {state{false, true, ""}, state{true, false, ""}, state{true, true, "mdl_west"},
                           state{false, false, ""}}) {
        SCOPED_TRACE(std::string(s.debug ? "debug" : "no debug") + (s.usable ? ", usable" : ", look-around"));
        DebugModeFlag = s.debug;
        Global.cursor_usable = s.usable;
        layer.refresh();
        EXPECT_EQ(layer.m_tooltip, s.tooltip);
    }
    picks.picked = nullptr;
    DebugModeFlag = true;
    layer.refresh();
    EXPECT_EQ(layer.m_tooltip, "");
}

TEST_F(EditorLayer, RefreshShowsTheSelectedNodeAndTheMouseOverTheCamera) {
    Global.view_camera.position = glm::dvec3(10.0, 20.0, 30.0);
    // The offset counts from the camera: 10 + 1, 20 - 20 and 30 + 2 give the 11, 0 and 32 expected
    // below.
    picks.offset = glm::dvec3(1.0, -20.0, 2.0);
    // Choosing a node does not need to change the lines yet; the test looks at them only after
    // refresh(). A memory cell gives four: mouse, name and location, data, track.
    layer.set_node(memcell_registry.find("m_free"));
    layer.refresh();
    ASSERT_EQ(layer.m_itempropertiespanel.text_lines.size(), 4u);
    EXPECT_EQ(layer.m_itempropertiespanel.text_lines[0].data, "mouse location: [11.00, 0.00, 32.00]");
    layer.set_node(nullptr);
    layer.refresh();
    EXPECT_EQ(layer.m_itempropertiespanel.text_lines.size(), 1u);
}

} // namespace
} // namespace vk38::test
