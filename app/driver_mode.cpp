#include "app/driver_mode.h"

#include "app/ui_layer.h"
#include "audio/audio_engine.h"
#include "foundation/config.h"
#include "foundation/timer.h"
#include "render/renderer.h"

driver_mode::driver_mode() {
    // not yet built: the driving mode's own layer.
    m_userinterface = std::make_shared<ui_layer>();
}

bool driver_mode::set_up() {
    // not yet built: the keyboard, mouse, gamepad and cab hardware bindings.
    return true;
}

void driver_mode::activate() {
    // not yet built: the cameras, the player's vehicle and the key events.
}

bool driver_mode::step_frame() {
    const bool paused = Global.pause_flags != 0;
    frame_timer::advance_frame(paused);
    // not yet built: the clock, weather, physics, cab, events, lights and camera.
    AudioEngine.tick(paused ? 0.0 : frame_timer::real_frame_delta());
    GfxRenderer.update_state(frame_timer::real_frame_delta());
    // not yet built: the world state's ready flag is set here once a scenario can be loaded.
    return true;
}

void driver_mode::handle_key(int key, int scancode, int action, int modifiers) {
    if (offer_key_to_layer(key, action, modifiers)) {
        return;
    }
    // not yet built: the key bindings and the debugging keys.
}

void driver_mode::handle_cursor_move(double x, double y) {
    // not yet built: mouse look and cab controls.
}

void driver_mode::handle_mouse_button(int button, int action, int modifiers) {
    // not yet built: mouse look and cab controls.
}

void driver_mode::handle_scroll(double x_offset, double y_offset) {
    // not yet built: zoom.
}

void driver_mode::after_event_poll() {
    // not yet built: the input set's poll.
}
