#pragma once

#include "input/driverkeyboard_input.h"
#include "input/gamepad_controls.h"
#include "input/mouse_controls.h"
#include "input/serial_cab_link.h"

#include <glm/vec2.hpp>

#include <memory>

// The driving mode's input devices, as the mode reaches them, until the input
// set itself is built.
class driver_input_set {
public:
    explicit driver_input_set(std::unique_ptr<mouse_cursor> cursor) : mouse(std::move(cursor)) {}

    // not yet built: the keyboard, mouse, gamepad, links and feedback device are set up here.
    bool set_up() { return true; }
    // not yet built: the devices are polled here.
    void poll() {}

    gamepad_controls gamepad;
    mouse_controls mouse;
    glm::dvec2 kept_pointer{0.0, 0.0};
    driverkeyboard_input keyboard;
    std::unique_ptr<serial_cab_link> uart;
};
