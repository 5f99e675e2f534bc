#pragma once

#include "input/editorkeyboard_input.h"

#include <glm/vec2.hpp>

#include <array>

// The editor's mouse: the last action of each button the window system
// reports (0..7) and, while the right button is held, turning the view.
class editor_mouse_state {
public:
    static constexpr int button_count = 8;

    // While looking, posts viewturn with the movement since the last position
    // (window pixels) to the camera; then keeps the position.
    void on_move(double x, double y);
    // Keeps the action of buttons 0..7 (others are ignored); the right button
    // starts and ends looking.
    void on_button(int button, int action);
    // The last action of the button: 0 release, 1 press, 2 repeat; 0 outside 0..7.
    int button_state(int button) const;

    bool looking = false;
    glm::dvec2 last_position{0.0};
    std::array<int, button_count> buttons{};
};

// The editor's input devices: the mouse and the six walk keys.
class editor_input_set {
public:
    // The keyboard's set-up; the mouse needs none.
    bool set_up();

    editor_mouse_state mouse;
    editorkeyboard_input keyboard;
};
