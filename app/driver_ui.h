#pragma once

#include "app/debug_panel.h"
#include "app/drivingaid_panel.h"
#include "app/timetable_panel.h"
#include "app/transcripts_panel.h"
#include "app/ui_layer.h"

#include <string>

class TDriverCab;
class TSubModel;
namespace scene {
class basic_node;
}

// The driving mode's interface layer: the driving aid, timetable, debug and
// transcripts panels over the base layer's log panel (drawn in that order),
// their function keys and "Mode windows" menu, the pause dialog and the
// tooltip naming the cab control or scenery node under the pointer.
//
// Pause bits (the settings record's pause flags): 1 the companion program,
// 2 the user, 4 the window lost its focus, 8 the feedback device failed. Only
// 1 and 2 bring up the dialog; debug mode keeps it away.
class driver_ui : public ui_layer {
public:
    // Panel titles come from the interface strings, and the size limits from
    // the window size in the settings, both as they are now.
    driver_ui();
    ~driver_ui() override = default;

    // After the base layer's keys: Escape clears pause bit 1 when set, else
    // toggles bit 2 (not with "multiplayer" bit 2); F1 and F2 step their panel
    // through closed, open, open and expanded; F12 opens or closes the debug
    // panel. With shift or control held F1, F2, F10 and F12 are left to the mode.
    bool handle_key(int key, int action) override;
    // Both consumed while the pause dialog is up.
    bool handle_cursor_move(double x, double y) override;
    bool handle_mouse_button(int button, int action) override;
    // The pause rule, the tooltip, then each panel's refresh.
    void refresh() override;

    // The pointer for the pause dialog: shown at the window's centre while
    // paused, captured at (0, 0) otherwise. The cursor-usable flag stays as the
    // driving mode set it: the dialog's pointer is not picking mode.
    void set_cursor(bool paused);

    bool paused() const { return m_paused; }

    drivingaid_panel m_aidpanel{"Driving Aid", true};
    timetable_panel m_timetablepanel{"Timetable", false};
    debug_panel m_debugpanel{"Debug Data", false};
    transcripts_panel m_transcriptspanel{"Transcripts", true};

protected:
    void fill_menu() override;
    // The modal pause dialog with Resume and Quit, centred, while paused.
    void draw_extra_windows() override;

private:
    bool m_paused = false;
};

// The tooltip of the driving mode's pointer: with a driven cab and the camera
// in it, the picked control's label (its sub-model's name in debug mode); in
// free-fly with a usable cursor and debug mode, the picked node's name. UTF-8;
// empty when nothing applies.
std::string driver_tooltip(const TDriverCab *cab, const TSubModel *picked_control,
                           const scene::basic_node *picked_node);
