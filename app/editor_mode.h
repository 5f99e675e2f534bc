#pragma once

#include "app/application_mode.h"
#include "app/editor_input_set.h"
#include "app/view_camera.h"

#include <memory>

class editor_pick_source;
class editor_ui;
namespace scene {
class basic_node;
class node_editor;
} // namespace scene

// Moving, raising and turning scenery items with the mouse, and the scenery
// export. Pushed by the driving mode with F11 and popped by F11 again; while
// it is current the simulation stands still, a free camera of its own flies
// over the scenery, and the selected item's properties are shown.
//
// Left button: a press asks the renderer for the node under the cursor; a node
// found while the button is still down is selected and the pointer captured;
// moving then drags it over the ground (with ctrl to the ground's height),
// raises it with shift, turns it with alt (in 15-degree steps with ctrl).
// Right button: turns the view while held.
class editor_mode : public application_mode {
public:
    // The renderer's picks and scene::node_editor's operations.
    editor_mode();
    // Tests put in their own; a null part is the program's own.
    editor_mode(std::unique_ptr<editor_pick_source> picks, std::unique_ptr<scene::node_editor> nodes);
    ~editor_mode() override;

    // The free camera at (0, 15, 0), 30 degrees down, facing yaw 180 degrees;
    // the input set's set-up.
    bool set_up() override;
    // One paused frame: the clock stands, the camera, sounds and renderer go on,
    // then the world is marked ready.
    bool step_frame() override;
    // Keeps the global camera and the free-fly and cursor-usable flags for
    // deactivate, then puts in the editor camera, both flags and the editor flag.
    void activate() override;
    // The editor flag off, the kept flags and camera back; the cursor captured
    // at (0, 0) again when it was not usable. Held buttons count as released.
    void deactivate() override;
    // F11 back to driving, Ctrl+Shift+F11 the scenery export, Ctrl+Shift+F12
    // debug mode, after the layer (no modifier held) and the walk keys.
    void handle_key(int key, int scancode, int action, int modifiers) override;
    void handle_cursor_move(double x, double y) override;
    void handle_mouse_button(int button, int action, int modifiers) override;
    void handle_scroll(double x_offset, double y_offset) override {}
    // The held walk keys move the camera.
    void after_event_poll() override;

    // The renderer's answer to the left button's pick: taken only while the
    // button is still down.
    void on_node_picked(scene::basic_node *node);

    // The editor's own camera; it keeps its place between visits.
    view_camera &camera() { return m_camera; }
    const view_camera &camera() const { return m_camera; }
    scene::basic_node *selected_node() const { return m_node; }
    bool picking() const { return m_picking; }
    bool first_drag() const { return m_first_drag; }
    const editor_input_set &input() const { return m_input; }

private:
    // What activate found, so that deactivate leaves the driving mode as it was.
    struct saved_state {
        view_camera camera;
        bool free_fly = false;
        bool cursor_usable = false;
    };

    editor_ui &ui();

    editor_input_set m_input;
    view_camera m_camera;
    double m_tick_accumulator = 0.0; // real seconds
    std::unique_ptr<editor_pick_source> m_picks;
    std::unique_ptr<scene::node_editor> m_node_editor;
    scene::basic_node *m_node = nullptr;
    // Set when a drag ends, cleared by the first movement of the next.
    bool m_first_drag = true;
    saved_state m_saved;
    // A node pick is outstanding while the left button is held.
    bool m_picking = false;
};
