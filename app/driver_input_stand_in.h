#pragma once

#include "input/cab_feedback_device.h"
#include "input/driverkeyboard_input.h"
#include "input/gamepad_controls.h"
#include "input/mouse_controls.h"
#include "input/mouse_services.h"

#include <glm/vec2.hpp>

#include <memory>

// The driving mode's input devices, as the mode reaches them, until the input
// set itself is built.
struct driver_input_parts {
    std::unique_ptr<mouse_cursor> cursor;
};

class driver_input_set {
public:
    explicit driver_input_set(driver_input_parts parts = {}) : mouse(std::move(parts.cursor)) {}

    // not yet built: the keyboard, mouse, gamepad, links and feedback device are set up here.
    bool set_up() { return true; }
    // not yet built: the devices are polled here.
    void poll() {}

    gamepad_controls gamepad;
    mouse_controls mouse;
    glm::dvec2 kept_pointer_position{0.0, 0.0};
    std::unique_ptr<keyboard_input> keyboard = std::make_unique<driverkeyboard_input>();
    cab_feedback_device &feedback = FeedbackDevice;
};
