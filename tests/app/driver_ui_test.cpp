/*
 * Checks the driving layer's logic without a window or graphics context: keys and pointer input go
 * straight into its handlers, and the results are read from panel flags, global pause flags and
 * the interface library's window records. An interface frame is open throughout each test;
 * render() completes it and opens the next, so input set beforehand takes effect one render later.
 * Pause bits pass through refresh() before the dialog follows them. A second fixture tests the
 * tooltip function alone, with a cab and picks built by hand, in two languages.
 */
#include "app/driver_ui.h"

#include "app/ui_strings.h"
#include "cab/driver_cab.h"
#include "foundation/config.h"
#include "model/anim_model.h"
#include "model/submodel.h"
#include "tests/app/ui_language.h"
#include "tests/foundation/settings_fixture.h"
#include "tests/support/imgui_headless.h"

#include <GLFW/glfw3.h>
#include <gmock/gmock.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The layer over the interface library without back-ends: frames are built,
// nothing is drawn. 1280 x 720.
class DriverUi : public vk38::test::SettingsTest {
protected:
    // The order matters: the context has to exist before a frame can open, and the layer's first
    // render expects an open frame. The pointer is parked away from the top edge, where the menu
    // test puts it to reach the main menu bar.
    void SetUp() override {
        SettingsTest::SetUp();
        Global.window_width = 1280;
        Global.window_height = 720;
        vk38::test::create_headless_imgui(1280.0f, 720.0f);
        ImGui::GetIO().MousePos = ImVec2(600.0f, 400.0f);
        ImGui::NewFrame();
        layer = std::make_unique<driver_ui>();
    }
    void TearDown() override {
        // The layer goes while the context still exists, then the frame its last render left open
        // is closed before the context is destroyed.
        layer.reset();
        ImGui::EndFrame();
        ImGui::DestroyContext();
        SettingsTest::TearDown();
    }

    // Null both for a window that never existed and for one missing from the latest finished
    // frame. The library keeps records of closed windows, so the name alone would prove nothing.
    static const ImGuiWindow *drawn(const char *label) {
        const ImGuiWindow *window = ImGui::FindWindowByName(label);
        return window != nullptr && window->WasActive ? window : nullptr;
    }

    // A left click at the point. Input given before a render reaches the frame
    // it opens, whose widgets the next render builds: press, release, and the
    // frame that sees the release.
    void click(const ImVec2 &at) {
        ImGuiIO &io = ImGui::GetIO();
        io.MousePos = at;
        io.MouseDown[0] = true;
        // The first render finishes the frame opened before the press, the second builds the
        // widgets against the press and the third against the release. A button acts on release,
        // so two renders would not be enough.
        layer->render();
        io.MouseDown[0] = false;
        layer->render();
        layer->render();
    }

    std::unique_ptr<driver_ui> layer;
};

TEST_F(DriverUi, ListsItsPanelsInDrawingOrderWithTheirTitlesAndSizeLimits) {
    Global.loading_log = false;
    // Built after the setting is cleared, because the fixture's own layer was constructed before
    // that.
    driver_ui fresh;
    const std::vector<ui_panel *> expected{&fresh.m_aidpanel, &fresh.m_timetablepanel, &fresh.m_debugpanel,
                                           &fresh.m_transcriptspanel, &fresh.m_logpanel};
    // Pointers are compared, so this checks the identity and order of the panels, not their
    // contents.
    EXPECT_EQ(fresh.panels(), expected);
    EXPECT_TRUE(fresh.m_aidpanel.is_open);
    EXPECT_FALSE(fresh.m_aidpanel.is_expanded);
    EXPECT_FALSE(fresh.m_timetablepanel.is_open);
    EXPECT_FALSE(fresh.m_debugpanel.is_open);
    EXPECT_TRUE(fresh.m_transcriptspanel.is_open);
    EXPECT_FALSE(fresh.m_logpanel.is_open);
    EXPECT_EQ(fresh.m_aidpanel.title, "Driving Aid");
    EXPECT_EQ(fresh.m_timetablepanel.title, "Timetable");
    EXPECT_EQ(fresh.m_debugpanel.title, "");
    EXPECT_EQ(fresh.m_transcriptspanel.title, "Transcripts");
    EXPECT_EQ(fresh.m_timetablepanel.size_min, glm::ivec2(435, 110));
    EXPECT_EQ(fresh.m_timetablepanel.size_max, glm::ivec2(435, 684));
    EXPECT_EQ(fresh.m_transcriptspanel.size_min, glm::ivec2(435, 85));
    // The upper limits are 95 percent of the 1280 x 720 window: 1216 and 684.
    EXPECT_EQ(fresh.m_transcriptspanel.size_max, glm::ivec2(1216, 684));
}

TEST_F(DriverUi, EscapeClearsTheCompanionBitFirstAndOtherwiseTogglesTheUserPause) {
    // One key event: the pause flags and multiplayer setting it meets, and the flags it must leave
    // behind.
    struct escape_case {
        std::uint32_t before;
        int multiplayer;
        int action;
        std::uint32_t after;
    };
    // With bit 1 set, a press clears that bit and nothing else, so 3 becomes 2, and this holds in
    // multiplayer 2 and 3 as well. Without it, a press flips bit 2 and keeps the others, so 12
    // becomes 14, but multiplayer 2 blocks the flip. Releases and repeats leave the flags alone.
    const std::vector<escape_case> cases{
        {0, 0, GLFW_PRESS, 2},  {2, 0, GLFW_PRESS, 0},     {1, 0, GLFW_PRESS, 0},   {3, 0, GLFW_PRESS, 2},
        {12, 0, GLFW_PRESS, 14}, {0, 2, GLFW_PRESS, 0},    {2, 2, GLFW_PRESS, 2},   {3, 2, GLFW_PRESS, 2},
        {1, 3, GLFW_PRESS, 0},  {0, 1, GLFW_PRESS, 2},     {0, 0, GLFW_RELEASE, 0}, {1, 0, GLFW_REPEAT, 1},
    };
    for (const escape_case &c : cases) {
        Global.pause_flags = c.before;
        Global.multiplayer = c.multiplayer;
        EXPECT_TRUE(layer->handle_key(GLFW_KEY_ESCAPE, c.action)) << "consumed in every case";
        EXPECT_EQ(Global.pause_flags, c.after) << "flags " << c.before << " multiplayer " << c.multiplayer
                                                << " action " << c.action;
    }
}

TEST_F(DriverUi, FunctionKeysStepThePanelsAndLeaveShiftOrControlToTheMode) {
    ui_expandable_panel &aid = layer->m_aidpanel;
    // This panel starts open, so it is closed first to begin the cycle at the same point as the
    // timetable.
    aid.is_open = false;
    // Pairs of open and expanded after successive presses: open, expanded, closed, then open
    // again. The fourth step shows that the cycle wraps round without keeping the expansion.
    const std::vector<std::pair<bool, bool>> steps{{true, false}, {true, true}, {false, false}, {true, false}};
    for (const auto &[open, expanded] : steps) {
        EXPECT_TRUE(layer->handle_key(GLFW_KEY_F1, GLFW_PRESS));
        EXPECT_EQ(aid.is_open, open);
        EXPECT_EQ(aid.is_expanded, expanded);
    }
    // Closed by the window's own button while expanded: that counts as closed.
    aid.is_open = false;
    aid.is_expanded = true;
    layer->handle_key(GLFW_KEY_F1, GLFW_PRESS);
    // The leftover expanded flag is dropped: the press gives open and not expanded, the first step
    // of the cycle, not the closed state that follows an expanded panel.
    EXPECT_TRUE(aid.is_open);
    EXPECT_FALSE(aid.is_expanded);

    ui_expandable_panel &timetable = layer->m_timetablepanel;
    for (const auto &[open, expanded] : steps) {
        EXPECT_TRUE(layer->handle_key(GLFW_KEY_F2, GLFW_PRESS));
        EXPECT_EQ(timetable.is_open, open);
        EXPECT_EQ(timetable.is_expanded, expanded);
    }
    // This panel has no expanded step, so two presses bring it back to closed.
    EXPECT_TRUE(layer->handle_key(GLFW_KEY_F12, GLFW_PRESS));
    EXPECT_TRUE(layer->m_debugpanel.is_open);
    EXPECT_TRUE(layer->handle_key(GLFW_KEY_F12, GLFW_PRESS));
    EXPECT_FALSE(layer->m_debugpanel.is_open);

    // Releases and repeats are taken and change nothing.
    EXPECT_TRUE(layer->handle_key(GLFW_KEY_F1, GLFW_RELEASE));
    EXPECT_TRUE(layer->handle_key(GLFW_KEY_F12, GLFW_REPEAT));
    EXPECT_TRUE(layer->handle_key(GLFW_KEY_F10, GLFW_RELEASE));
    EXPECT_FALSE(layer->m_debugpanel.is_open);
    EXPECT_TRUE(aid.is_open);

    // With a modifier held the handler returns false, for releases too, and leaves the panels as
    // they were. The checks after both modifiers are cleared confirm that.
    Global.shift_key = true;
    EXPECT_FALSE(layer->handle_key(GLFW_KEY_F1, GLFW_PRESS));
    EXPECT_FALSE(layer->handle_key(GLFW_KEY_F2, GLFW_RELEASE));
    Global.shift_key = false;
    Global.ctrl_key = true;
    EXPECT_FALSE(layer->handle_key(GLFW_KEY_F12, GLFW_PRESS));
    Global.ctrl_key = false;
    EXPECT_TRUE(aid.is_open);
    EXPECT_FALSE(aid.is_expanded);
    EXPECT_FALSE(layer->m_debugpanel.is_open);

    // The base layer's keys still work; other keys reach the mode.
    EXPECT_TRUE(layer->handle_key(GLFW_KEY_F10, GLFW_PRESS));
    EXPECT_TRUE(layer->quit_prompt_open());
    // The open quit prompt does not keep F9 from reaching the log panel.
    EXPECT_TRUE(layer->handle_key(GLFW_KEY_F9, GLFW_PRESS));
    EXPECT_TRUE(layer->m_logpanel.is_open);
    EXPECT_FALSE(layer->handle_key(GLFW_KEY_F3, GLFW_PRESS));
    EXPECT_FALSE(layer->handle_key(GLFW_KEY_A, GLFW_PRESS));
}

TEST_F(DriverUi, PausesOnlyForTheCompanionOrUserBitAndNeverInDebugMode) {
    struct pause_case {
        std::uint32_t flags;
        bool debug;
        bool paused;
    };
    // Bits 1 and 2 bring the dialog up; 4 and 8 alone do not, while 14 does because it contains 2.
    // Debug mode overrides them all. The rows share one layer, so the step from 14 to 2 in debug
    // mode also proves that a dialog already showing goes away.
    for (const pause_case &c : std::vector<pause_case>{{0, false, false},
                                                       {1, false, true},
                                                       {2, false, true},
                                                       {4, false, false},
                                                       {8, false, false},
                                                       {14, false, true},
                                                       {2, true, false},
                                                       {3, true, false}}) {
        Global.pause_flags = c.flags;
        DebugModeFlag = c.debug;
        // The flags alone change nothing in the layer; paused() follows them at this call.
        layer->refresh();
        EXPECT_EQ(layer->paused(), c.paused) << "flags " << c.flags << (c.debug ? " in debug mode" : "");
        layer->render();
        layer->render();
        EXPECT_EQ(drawn("Simulation Paused") != nullptr, c.paused) << "flags " << c.flags;
    }
}

TEST_F(DriverUi, PointerInputIsTheLayersOnlyWhileThePauseDialogIsUp) {
    // A true result means the layer keeps the event, false that the mode may have it.
    EXPECT_FALSE(layer->handle_cursor_move(10.0, 20.0));
    EXPECT_FALSE(layer->handle_mouse_button(GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS));
    Global.pause_flags = 2;
    EXPECT_FALSE(layer->handle_cursor_move(10.0, 20.0)) << "the dialog comes up in the next refresh";
    layer->refresh();
    EXPECT_TRUE(layer->handle_cursor_move(10.0, 20.0));
    EXPECT_TRUE(layer->handle_mouse_button(GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS));
    // Other buttons and releases are kept as well, not just the left press.
    EXPECT_TRUE(layer->handle_mouse_button(GLFW_MOUSE_BUTTON_RIGHT, GLFW_RELEASE));
    EXPECT_FALSE(layer->handle_key(GLFW_KEY_A, GLFW_PRESS)) << "keys are not taken for the dialog";
    // This replaces bit 2 rather than adding to it, so the next refresh takes the dialog down.
    Global.pause_flags = 4;
    layer->refresh();
    EXPECT_FALSE(layer->handle_mouse_button(GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS)) << "no dialog for the focus pause";
}

TEST_F(DriverUi, ResumeClearsOnlyTheDialogBitsAndTheDialogCloses) {
    // All four bits make 15. Resume has to remove 1 and 2 and leave 12.
    Global.pause_flags = 1 | 2 | 4 | 8;
    layer->refresh();
    layer->render();
    layer->render();
    const ImGuiWindow *dialog = drawn("Simulation Paused");
    ASSERT_NE(dialog, nullptr);
    // Centred on the display.
    EXPECT_NEAR(dialog->Pos.x + dialog->Size.x * 0.5f, 640.0f, 1.0f);
    EXPECT_NEAR(dialog->Pos.y + dialog->Size.y * 0.5f, 360.0f, 1.0f);
    // Resume is the first button under the title bar, as wide as 7 per byte of the title.
    const ImVec2 resume(dialog->DC.CursorStartPos.x + 10.0f, dialog->DC.CursorStartPos.y + 5.0f);
    // The title has 17 bytes, which makes 119 pixels.
    EXPECT_NEAR(dialog->ContentSize.x, 7.0f * 17.0f, 1.0f);
    click(resume);
    EXPECT_EQ(Global.pause_flags, 4u | 8u) << "the window and device pauses stay";
    // The click changed just the global flags; the layer still counts as paused until it
    // refreshes.
    layer->refresh();
    EXPECT_FALSE(layer->paused());
    layer->render();
    EXPECT_EQ(drawn("Simulation Paused"), nullptr);
    // Resuming must not ask the program to close. GLFW needs a real window for that question,
    // hence the test for a current context first.
    EXPECT_FALSE(glfwGetCurrentContext() != nullptr && glfwWindowShouldClose(glfwGetCurrentContext()));
}

TEST_F(DriverUi, ModeWindowsMenuTogglesTheThreePanels) {
    ImGuiIO &io = ImGui::GetIO();
    // The pointer goes to the top edge and the cursor is made usable before the render, and the
    // bar is then expected in that frame.
    io.MousePos = ImVec2(600.0f, 10.0f);
    Global.cursor_usable = true;
    layer->render();
    const ImGuiWindow *bar = drawn("##MainMenuBar");
    ASSERT_NE(bar, nullptr);
    // The menus "General", "Tools", "Windows" and then "Mode windows" side by side.
    const ImGuiStyle &style = ImGui::GetStyle();
    // Rebuilds the bar's layout: it starts after the frame padding, and each menu takes its text
    // width plus twice the item spacing. The sum after three menus is the left edge of the fourth,
    // and 10 more pixels land inside its label.
    float x = bar->Pos.x + style.FramePadding.x;
    for (const char *menu : {"General", "Tools", "Windows"}) {
        x += ImGui::CalcTextSize(menu).x + style.ItemSpacing.x * 2.0f;
    }
    click(ImVec2(x + 10.0f, 8.0f));
    const ImGuiWindow *popup = nullptr;
    // The popup is found by its flag, since the library makes up the window names of menus itself.
    for (const ImGuiWindow *window : ImGui::GetCurrentContext()->Windows) {
        if (window->WasActive && (window->Flags & ImGuiWindowFlags_Popup) != 0) {
            popup = window;
        }
    }
    ASSERT_NE(popup, nullptr) << "the Mode windows menu opened";
    // Its second item, the timetable, opens that panel.
    const float item = ImGui::GetTextLineHeightWithSpacing();
    // One and a half rows down is the middle of the second item: with rows of 20 pixels that is
    // 30, between 20 and 40.
    click(ImVec2(popup->DC.CursorStartPos.x + 10.0f, popup->DC.CursorStartPos.y + item * 1.5f));
    EXPECT_TRUE(layer->m_timetablepanel.is_open);
    // The other two panels keep their starting state, so the click hit the intended item and no
    // neighbour.
    EXPECT_TRUE(layer->m_aidpanel.is_open);
    EXPECT_FALSE(layer->m_debugpanel.is_open);
}

// A cab whose control map knows two sub-models, with picks handed in as the renderer would.
class DriverTooltip : public vk38::test::SettingsTest, public ::testing::WithParamInterface<const char *> {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        vk38::test::use_ui_language(GetParam());
        // The name holds a single-byte character, which the tooltip has to return as two bytes of
        // UTF-8.
        lever.name = "nastawnik_\xB3";
        lever_gauge.subModel = &lever;
        // Ties the sub-model to a control keyword through its gauge; a pick of the lever is named
        // by way of this entry.
        cab->controlMap.Add(lever_gauge, "mainctrl:");
        light.name = "gauge_light";
        light_gauge.subModel = &light;
        cab->controlMap.Add(light_gauge, "mainctrlact:");
        node.name = "st_kvelno";
        Global.cursor_usable = true;
    }
    void TearDown() override {
        vk38::test::clear_ui_language();
        SettingsTest::TearDown();
    }

    std::unique_ptr<TDriverCab> cab = std::make_unique<TDriverCab>();
    TSubModel lever;
    TSubModel light;
    // Never added to the control map, so a pick of it has no control to name.
    TSubModel unbound;
    TCabGauge lever_gauge;
    TCabGauge light_gauge;
    TAnimModel node{scene::node_header{}};
};

TEST_P(DriverTooltip, NamesThePickedControlByLabelOrInDebugModeBySubModel) {
    const bool english = std::string(GetParam()) == "en";
    // The label follows the interface language. The node is passed in as well, but in the cab it
    // is ignored, even when no control is picked.
    EXPECT_EQ(driver_tooltip(cab.get(), &lever, &node), english ? "master controller" : "nastawnik jazdy");
    EXPECT_EQ(driver_tooltip(cab.get(), &light, &node), "") << "a keyword without a label";
    EXPECT_EQ(driver_tooltip(cab.get(), &unbound, &node), "");
    EXPECT_EQ(driver_tooltip(cab.get(), nullptr, &node), "");
    EXPECT_EQ(driver_tooltip(nullptr, &lever, &node), "");
    DebugModeFlag = true;
    // Debug mode gives the sub-model's own name in place of the label, so the result is the same
    // in both languages. That is also why the light, which has no label, gets a tooltip further
    // down.
    EXPECT_EQ(driver_tooltip(cab.get(), &lever, &node), "nastawnik_\xC5\x82") << "the name, as UTF-8";
    EXPECT_EQ(driver_tooltip(cab.get(), nullptr, &node), "");
    Global.cursor_usable = false;
    EXPECT_EQ(driver_tooltip(cab.get(), &light, &node), "gauge_light") << "the cursor does not matter in the cab";
}

TEST_P(DriverTooltip, NamesThePickedNodeInFreeFlyWithAUsableCursorInDebugMode) {
    FreeFlyModeFlag = true;
    EXPECT_EQ(driver_tooltip(cab.get(), &lever, &node), "") << "no control tooltip outside the cab";
    // Outside the cab the node's name needs both debug mode and a usable cursor. The cab and the
    // picked control play no part, so both may be null.
    DebugModeFlag = true;
    EXPECT_EQ(driver_tooltip(cab.get(), &lever, &node), "st_kvelno");
    EXPECT_EQ(driver_tooltip(nullptr, nullptr, &node), "st_kvelno");
    EXPECT_EQ(driver_tooltip(cab.get(), &lever, nullptr), "");
    Global.cursor_usable = false;
    EXPECT_EQ(driver_tooltip(cab.get(), &lever, &node), "") << "not in look-around mode";
}

// The tooltip tests run once in English and once in Polish.
INSTANTIATE_TEST_SUITE_P(Languages, DriverTooltip, ::testing::Values("en", "pl"));

TEST_F(DriverUi, RefreshEmptiesTheTooltipWithoutAPick) {
    // Text from an earlier pick must not survive a refresh that finds nothing under the cursor.
    layer->m_tooltip = "left over";
    layer->refresh();
    EXPECT_EQ(layer->m_tooltip, "");
}

} // namespace
