/*
 * Runs the interface layer with ImGui but without a window or GL, and reads the outcome from
 * ImGui's own window records and from the layer. The fixture opens a frame first; a render closes
 * the frame in progress and opens the next, so a test can change input between renders, and the
 * teardown ends the last frame. What a render drew is therefore found as the activity of the
 * previous frame. The last test checks the percent helper alone.
 */
#include "app/ui_layer.h"

#include "app/simulator_app.h"
#include "foundation/config.h"
#include "tests/foundation/settings_fixture.h"
#include "tests/support/imgui_headless.h"

#include <GLFW/glfw3.h>
#include <gmock/gmock.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <string>
#include <vector>

namespace {

// A layer with one panel of the test's own after the log panel.
class test_layer : public ui_layer {
public:
    test_layer() { m_panels.push_back(&panel); }

    ui_panel panel{"test", true};
};

// The interface library without back-ends: the layer builds its frames, nothing
// is drawn. 1280 x 720, the cursor far from the menu's edge.
class UiLayerHeadless : public vk38::test::SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        vk38::test::create_headless_imgui(1280.0f, 720.0f);
        ImGui::GetIO().MousePos = ImVec2(600.0f, 400.0f);
        Global.cursor_usable = true;
        ImGui::NewFrame();
    }
    void TearDown() override {
        ImGui::EndFrame();
        ImGui::DestroyContext();
        SettingsTest::TearDown();
    }

    // True when the window of that label (its "###" identity counts) was drawn in the last frame.
    static bool drawn(const char *label) {
        // A label with ### is hashed from there on, so ###Log finds the window whatever title
        // stands before it. A window made earlier but no longer drawn is still found, with
        // WasActive false.
        const ImGuiWindow *window = ImGui::FindWindowByName(label);
        return window != nullptr && window->WasActive;
    }
};

// One key event, the prompt's state before it and what it should leave. consumed is handle_key's
// result; false lets the key go on to the mode.
struct key_case {
    int key;
    int action;
    bool prompt_before;
    bool consumed;
    bool prompt_after;
    bool log_after; // the log panel starts open
};

void PrintTo(const key_case &c, std::ostream *out) {
    *out << "key " << c.key << " action " << c.action << (c.prompt_before ? " with the prompt open" : "");
}

TEST_F(UiLayerHeadless, KeyTable) {
    // F9 acts on a press only: its release and repeat are neither taken nor toggle the panel. N
    // and Y are taken only while the prompt is open; N closes it, Y leaves it open.
    const std::vector<key_case> cases{
        {GLFW_KEY_TAB, GLFW_PRESS, false, true, false, true},          // no map view, still taken
        {GLFW_KEY_PRINT_SCREEN, GLFW_PRESS, false, true, false, true},
        {GLFW_KEY_F9, GLFW_PRESS, false, true, false, false},
        {GLFW_KEY_F9, GLFW_RELEASE, false, false, false, true},
        {GLFW_KEY_F9, GLFW_REPEAT, false, false, false, true},
        {GLFW_KEY_F10, GLFW_PRESS, false, true, true, true},
        {GLFW_KEY_F10, GLFW_PRESS, true, true, false, true},
        {GLFW_KEY_N, GLFW_PRESS, true, true, false, true},
        {GLFW_KEY_N, GLFW_PRESS, false, false, false, true},
        {GLFW_KEY_Y, GLFW_PRESS, false, false, false, true},
        {GLFW_KEY_Y, GLFW_PRESS, true, true, true, true},
        {GLFW_KEY_A, GLFW_PRESS, true, false, true, true},             // reaches the mode
        {GLFW_KEY_A, GLFW_PRESS, false, false, false, true},
    };
    for (const key_case &c : cases) {
        ui_layer layer;
        if (c.prompt_before) {
            layer.handle_key(GLFW_KEY_F10, GLFW_PRESS);
        }
        EXPECT_EQ(layer.handle_key(c.key, c.action), c.consumed) << ::testing::PrintToString(c);
        EXPECT_EQ(layer.quit_prompt_open(), c.prompt_after) << ::testing::PrintToString(c);
        EXPECT_EQ(layer.m_logpanel.is_open, c.log_after) << ::testing::PrintToString(c);
    }
    // Left over from the print-screen row: the request is kept by Application, not by the layer.
    EXPECT_TRUE(Application.screenshot_requested());
}

TEST_F(UiLayerHeadless, PanelLinesShowEachDoubledPercentAsOneAndNeverFormat) {
    struct line_case {
        const char *line;
        const char *shown;
    };
    // %%%% holds two pairs and shows as %%; a lone % stays. The last row would read arguments that
    // were never passed if the line were used as a format.
    const std::vector<line_case> cases{
        {"a%%b", "a%b"},  {"100%%%%", "100%%"}, {"%%", "%"},
        {"50% off", "50% off"}, {"%", "%"},     {"%s%n %d %x", "%s%n %d %x"},
    };
    for (const line_case &c : cases) {
        test_layer layer;
        layer.panel.text_lines.push_back({c.line, glm::vec4(1.0f)});
        layer.render();
        layer.render();
        const ImGuiWindow *window = ImGui::FindWindowByName("###test");
        ASSERT_NE(window, nullptr);
        // The shown text is judged by its width: the content must be as wide as the expected text
        // would be.
        EXPECT_FLOAT_EQ(window->DC.CursorMaxPos.x - window->DC.CursorStartPos.x, ImGui::CalcTextSize(c.shown).x)
            << "line \"" << c.line << "\" should show \"" << c.shown << "\"";
    }
}

TEST_F(UiLayerHeadless, TheMainMenuShowsNearTheTopEdgeOnlyWhileNothingLoads) {
    ui_layer layer;
    layer.render();
    EXPECT_FALSE(drawn("##MainMenuBar")) << "the cursor is far from the top edge";

    ImGui::GetIO().MousePos = ImVec2(600.0f, 10.0f);
    layer.render();
    EXPECT_TRUE(drawn("##MainMenuBar"));
    EXPECT_FALSE(drawn("###Loading"));

    layer.set_progress(50.0f, 0.0f);
    EXPECT_FLOAT_EQ(layer.progress(), 0.5f);
    layer.render();
    EXPECT_FALSE(drawn("##MainMenuBar")) << "not while the progress window is up";
    EXPECT_TRUE(drawn("###Loading"));
    // ImGui hides a window that sizes itself to its content in its first frame, which must not
    // happen here.
    EXPECT_FALSE(ImGui::FindWindowByName("###Loading")->Hidden) << "shown from its first frame";

    // Progress is back at 0 and the pointer still at the top, so the captured cursor is the one
    // reason left for hiding the menu.
    layer.set_progress(0.0f, 0.0f);
    Global.cursor_usable = false;
    layer.render();
    EXPECT_FALSE(drawn("##MainMenuBar")) << "a captured cursor cannot reach the menu";
}

TEST_F(UiLayerHeadless, APanelKeepsItsPlaceAndSizeWhenItsTitleChanges) {
    test_layer layer;
    layer.panel.title = "Rozkład";
    layer.panel.size = {320, 200};
    layer.render();
    ImGuiWindow *first = ImGui::FindWindowByName("Rozkład###test");
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(first->WasActive);
    ImGui::SetWindowPos("Rozkład###test", ImVec2(321.0f, 123.0f));
    layer.render();

    layer.panel.title = "Timetable";
    layer.render();
    ImGuiWindow *second = ImGui::FindWindowByName("Timetable###test");
    EXPECT_EQ(second, first);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->WasActive);
    EXPECT_FLOAT_EQ(second->Pos.x, 321.0f);
    EXPECT_FLOAT_EQ(second->Pos.y, 123.0f);
    EXPECT_FLOAT_EQ(second->Size.x, 320.0f);
    EXPECT_FLOAT_EQ(second->Size.y, 200.0f);
}

TEST_F(UiLayerHeadless, WithoutLoadingLogTheLogPanelIsNeverDrawnYetF9StillTogglesIt) {
    Global.loading_log = false;
    ui_layer layer;
    EXPECT_TRUE(layer.panels().empty());
    layer.render();
    EXPECT_FALSE(drawn("###Log"));
    EXPECT_TRUE(layer.m_logpanel.is_open);
    EXPECT_TRUE(layer.handle_key(GLFW_KEY_F9, GLFW_PRESS));
    EXPECT_FALSE(layer.m_logpanel.is_open);
    // The second press opens the panel again, so its absence below is not due to a closed flag.
    EXPECT_TRUE(layer.handle_key(GLFW_KEY_F9, GLFW_PRESS));
    layer.render();
    EXPECT_FALSE(drawn("###Log"));

    Global.loading_log = true;
    // The log panel is listed or left out when the layer is built, so the flag has to be set
    // before this line.
    ui_layer shown;
    ASSERT_EQ(shown.panels().size(), 1u);
    shown.render();
    EXPECT_TRUE(drawn("###Log"));
    const ImGuiWindow *log = ImGui::FindWindowByName("###Log");
    EXPECT_FLOAT_EQ(log->Size.x, 700.0f);
    EXPECT_FLOAT_EQ(log->Size.y, 400.0f);
}

TEST_F(UiLayerHeadless, TheQuitPromptIsAWindowWhileOpen) {
    ui_layer layer;
    layer.handle_key(GLFW_KEY_F10, GLFW_PRESS);
    layer.render();
    EXPECT_TRUE(drawn("###Quit"));
    layer.handle_key(GLFW_KEY_N, GLFW_PRESS);
    layer.render();
    EXPECT_FALSE(drawn("###Quit"));
}

TEST(CollapsePercentPairs, EachPairBecomesOnePercentSign) {
    std::string out = "left over";
    // Five signs make two pairs and one left over, so three remain. The old content of out is
    // replaced, also by an empty input.
    collapse_percent_pairs("%%%%%", out);
    EXPECT_EQ(out, "%%%");
    collapse_percent_pairs("", out);
    EXPECT_EQ(out, "");
    collapse_percent_pairs("Grade: 1.5%%", out);
    EXPECT_EQ(out, "Grade: 1.5%");
}

} // namespace
