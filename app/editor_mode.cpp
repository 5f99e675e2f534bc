#include "app/editor_mode.h"

#include "app/ui_layer.h"
#include "audio/audio_engine.h"
#include "foundation/config.h"
#include "foundation/timer.h"
#include "render/renderer.h"

editor_mode::editor_mode() {
    // not yet built: the editor's own layer.
    m_userinterface = std::make_shared<ui_layer>();
}

bool editor_mode::set_up() {
    // not yet built: the editor camera and its key bindings.
    return true;
}

void editor_mode::activate() {
    // not yet built: the editor camera, flags and cursor.
}

void editor_mode::deactivate() {
    // not yet built: the driving mode's camera, flags and cursor come back.
}

// The simulation stands still while the editor is current.
bool editor_mode::step_frame() {
    frame_timer::advance_frame(true);
    // not yet built: clock angles, weather and the camera.
    AudioEngine.tick(Global.pause_flags != 0 ? 0.0 : frame_timer::real_frame_delta());
    GfxRenderer.update_state(frame_timer::real_frame_delta());
    // not yet built: the world state's ready flag is set here once a scenario can be loaded.
    return true;
}

void editor_mode::handle_key(int key, int scancode, int action, int modifiers) {
    if (offer_key_to_layer(key, action, modifiers)) {
        return;
    }
    // not yet built: the walk keys, F11 back to driving and the export.
}

void editor_mode::handle_cursor_move(double x, double y) {
    // not yet built: dragging the selected item.
}

void editor_mode::handle_mouse_button(int button, int action, int modifiers) {
    // not yet built: picking and dragging.
}

void editor_mode::after_event_poll() {
    // not yet built: the walk keys' poll.
}
