#pragma once

#include <memory>

class ui_layer;

// One of the application's modes (scenario loader, driving, editor). The mode on
// top of the application's stack gets the frame steps and the input the
// interface did not take. Every mode provides every operation, with an empty
// body where it does nothing.
//
// Actions are the window system's: 0 release, 1 press, 2 repeat.
// Modifier bits: 1 shift, 2 control, 4 alt.
class application_mode {
public:
    virtual ~application_mode() = default;

    // Once, at start-up; false aborts the start-up.
    virtual bool set_up() = 0;
    // Once per frame while the mode is on top; false ends the main loop.
    virtual bool step_frame() = 0;
    // When the mode is pushed onto the stack.
    virtual void activate() = 0;
    // When the mode is popped off the stack.
    virtual void deactivate() = 0;
    virtual void handle_key(int key, int scancode, int action, int modifiers) = 0;
    // Window pixels.
    virtual void handle_cursor_move(double x, double y) = 0;
    virtual void handle_mouse_button(int button, int action, int modifiers) = 0;
    virtual void handle_scroll(double x_offset, double y_offset) = 0;
    // Once per frame, after the frame was presented.
    virtual void after_event_poll() = 0;

    // May be empty.
    std::shared_ptr<ui_layer> m_userinterface;

protected:
    // Keeps the shift, control and alt states of a key event in the settings
    // record; with no modifier held the layer sees the key first. True when the
    // layer took it.
    bool offer_key_to_layer(int key, int action, int modifiers);
};

// Positions in the application's mode array.
namespace mode_index {
constexpr int scenario_loader = 0;
constexpr int driver = 1;
constexpr int editor = 2;
constexpr int count = 3;
} // namespace mode_index
