/*
 * Runs the driving mode's panels, pause dialog and tooltip. Key presses and menu items only change
 * panel states and the global pause bits; refresh then turns those bits into m_paused, which the
 * cursor handlers and the dialog read. A pause set by Escape therefore reaches the dialog with the
 * next refresh, not at the key press. The pointer changes hands only at the moment m_paused
 * changes.
 */
#include "app/driver_ui.h"

#include "app/simulator_app.h"
#include "app/ui_strings.h"
#include "cab/driver_cab.h"
#include "foundation/config.h"
#include "foundation/transliteration.h"
#include "model/submodel.h"
#include "render/renderer.h"
#include "scene/basic_node.h"
#include "simulation/world_state.h"

#include <GLFW/glfw3.h>
#include <imgui.h>

namespace {

constexpr std::uint32_t companion_pause_bit = 1;
constexpr std::uint32_t user_pause_bit = 2;
constexpr std::uint32_t dialog_pause_bits = companion_pause_bit | user_pause_bit;
// The "multiplayer" bit that keeps the user from pausing a shared session.
constexpr int multiplayer_no_pause_bit = 2;

constexpr glm::ivec2 timetable_min_px{435, 110};
constexpr glm::ivec2 transcripts_min_px{435, 85};
constexpr double screen_share = 0.95;

// The pause dialog's buttons: a width per byte of its title.
constexpr float button_width_per_byte = 7.0f;

// 0 closed, 1 open, 2 open and expanded; a closed panel is 0 whatever its expanded flag.
void cycle_panel(ui_expandable_panel &panel) {
    // A closed panel counts as 0 even with its expanded flag set, so the key opens it unexpanded:
    // closed with the flag set gives current 0, next 1, open and not expanded.
    const int current = !panel.is_open ? 0 : (panel.is_expanded ? 2 : 1);
    const int next = (current + 1) % 3;
    panel.is_open = next > 0;
    panel.is_expanded = next > 1;
}

} // namespace

driver_ui::driver_ui() {
    m_aidpanel.title = ui_string(ui_text::driving_aid);
    m_timetablepanel.title = ui_string(ui_text::timetable);
    // Taken once, here: 95 % of a window 1080 high is 1026. A later change of the window size does
    // not reach these limits.
    const int height_limit = static_cast<int>(Global.window_height * screen_share);
    const int width_limit = static_cast<int>(Global.window_width * screen_share);
    m_timetablepanel.size_min = timetable_min_px;
    // Both limits have the same width, 435, so only the height has room to vary.
    m_timetablepanel.size_max = {timetable_min_px.x, height_limit};
    m_transcriptspanel.title = ui_string(ui_text::transcripts);
    m_transcriptspanel.size_min = transcripts_min_px;
    m_transcriptspanel.size_max = {width_limit, height_limit};

    clear_panels();
    // Refreshed and drawn in this order; the log panel whatever "loadinglog" says.
    m_panels.push_back(&m_aidpanel);
    // The list holds addresses of this object's own members, so the panels must stay where they
    // are for as long as the list is used.
    m_panels.push_back(&m_timetablepanel);
    m_panels.push_back(&m_debugpanel);
    m_panels.push_back(&m_transcriptspanel);
    m_panels.push_back(&m_logpanel);
    m_logpanel.is_open = false;
}

bool driver_ui::handle_key(int key, int action) {
    if (ui_layer::handle_key(key, action)) {
        return true;
    }
    if (key == GLFW_KEY_ESCAPE) {
        // Repeats and releases are consumed without effect, so a held Escape does not flip the
        // pause back and forth.
        if (action != GLFW_PRESS) {
            return true;
        }
        // The companion's bit goes first and alone: with flags 3 the first press leaves 2, still
        // paused by the user, and the second leaves 0. The multiplayer rule does not hold this
        // branch back.
        if ((Global.pause_flags & companion_pause_bit) != 0) {
            Global.pause_flags &= ~companion_pause_bit;
        } else if ((Global.multiplayer & multiplayer_no_pause_bit) == 0) {
            Global.pause_flags ^= user_pause_bit;
        }
        return true;
    }
    // F10 is listed although no panel uses it: its plain repeats and releases are consumed below,
    // while its press is passed on.
    if (key != GLFW_KEY_F1 && key != GLFW_KEY_F2 && key != GLFW_KEY_F10 && key != GLFW_KEY_F12) {
        return false;
    }
    // Tested before the action, so the mode gets the presses, repeats and releases of these
    // combinations alike, such as Ctrl+F1 for the clock.
    if (Global.shift_key || Global.ctrl_key) {
        return false;
    }
    if (action != GLFW_PRESS) {
        return true;
    }
    switch (key) {
    case GLFW_KEY_F1: cycle_panel(m_aidpanel); return true;
    case GLFW_KEY_F2: cycle_panel(m_timetablepanel); return true;
    case GLFW_KEY_F12: m_debugpanel.is_open = !m_debugpanel.is_open; return true;
    default: return false; // F10 presses are the base layer's
    }
}

bool driver_ui::handle_cursor_move(double x, double y) {
    return m_paused;
}

bool driver_ui::handle_mouse_button(int button, int action) {
    return m_paused;
}

void driver_ui::refresh() {
    const bool paused = !DebugModeFlag && (Global.pause_flags & dialog_pause_bits) != 0;
    // Compares with the last refresh, so the pointer is centred once per pause and can then be
    // moved to the buttons. With a usable cursor it is already free and is left alone.
    if (paused != m_paused && !Global.cursor_usable) {
        set_cursor(paused);
    }
    m_paused = paused;
    m_tooltip = driver_tooltip(simulation::World.driven_cab, GfxRenderer.picked_control(), GfxRenderer.picked_node());
    ui_layer::refresh();
}

void driver_ui::set_cursor(bool paused) {
    // Kept across the calls below and written back: refresh tests this flag, and a value changed
    // here on pausing could keep the pointer from being captured again on resuming.
    const bool usable = Global.cursor_usable;
    if (paused) {
        Application.set_cursor_mode(GLFW_CURSOR_NORMAL);
        Application.move_cursor(Global.window_width / 2, Global.window_height / 2);
    } else {
        Application.set_cursor_mode(GLFW_CURSOR_DISABLED);
        Application.move_cursor(0.0, 0.0);
    }
    Global.cursor_usable = usable;
}

void driver_ui::fill_menu() {
    ui_layer::fill_menu();
    if (ImGui::BeginMenu(ui_string(ui_text::menu_mode_windows).c_str())) {
        // The items flip is_open alone and leave is_expanded, so a panel closed here while
        // expanded comes back expanded, unlike with its key.
        ImGui::MenuItem(m_aidpanel.title.c_str(), "F1", &m_aidpanel.is_open);
        ImGui::MenuItem(m_timetablepanel.title.c_str(), "F2", &m_timetablepanel.is_open);
        ImGui::MenuItem(m_debugpanel.name().c_str(), "F12", &m_debugpanel.is_open);
        ImGui::EndMenu();
    }
}

void driver_ui::draw_extra_windows() {
    if (!m_paused) {
        return;
    }
    // The translated title names the popup, so it is asked for again every frame.
    const std::string &title = ui_string(ui_text::pause_title);
    ImGui::OpenPopup(title.c_str());
    const ImGuiIO &io = ImGui::GetIO();
    // The pivot of one half puts the dialog's middle, not its corner, at the middle of the
    // display.
    ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x * 0.5f, io.DisplaySize.y * 0.5f), ImGuiCond_Always,
                            ImVec2(0.5f, 0.5f));
    if (!ImGui::BeginPopupModal(title.c_str(), nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        return;
    }
    // Bytes, not letters: a 20-byte title gives 140 pixels, and a letter that takes two bytes in
    // UTF-8 counts twice. Height 0 leaves the height to ImGui.
    const ImVec2 button_size(button_width_per_byte * static_cast<float>(title.size()), 0.0f);
    if (ImGui::Button(ui_string(ui_text::pause_resume).c_str(), button_size)) {
        ImGui::CloseCurrentPopup();
        // Clears bits 1 and 2 together but keeps the others: flags 7 become 4, so the dialog goes
        // while another cause may still hold the pause.
        Global.pause_flags &= ~dialog_pause_bits;
    }
    if (ImGui::Button(ui_string(ui_text::pause_quit).c_str(), button_size)) {
        ImGui::CloseCurrentPopup();
        request_close();
    }
    ImGui::EndPopup();
}

std::string driver_tooltip(const TDriverCab *cab, const TSubModel *picked_control,
                           const scene::basic_node *picked_node) {
    std::string tooltip;
    if (cab != nullptr && !FreeFlyModeFlag && picked_control != nullptr) {
        // Labels are the interface's own UTF-8; names come from data in code page 1250.
        tooltip = DebugModeFlag ? cp1250_to_utf8(picked_control->name)
                                : cab_control_label(cab->controlMap.NameOf(picked_control));
    }
    // Needs free-fly where the branch above needs its absence, so this never replaces a control's
    // label.
    if (Global.cursor_usable && FreeFlyModeFlag && DebugModeFlag) {
        tooltip = picked_node != nullptr ? cp1250_to_utf8(picked_node->name) : std::string();
    }
    return tooltip;
}
