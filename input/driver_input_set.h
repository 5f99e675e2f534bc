#pragma once

#include "input/cab_feedback_device.h"
#include "input/gamepad_controls.h"
#include "input/joystick_source.h"
#include "input/keyboard_input.h"
#include "input/motion_telemetry_link.h"
#include "input/mouse_controls.h"
#include "input/mouse_services.h"
#include "input/serial_cab_link.h"

#include <glm/vec2.hpp>

#include <memory>

// What the driving mode (or a test) puts in place of the input set's defaults;
// an empty member keeps its default.
struct driver_input_parts {
    // The window system's joystick 0.
    std::unique_ptr<joystick_source> joystick;
    // None: the pointer is never moved nor captured.
    std::unique_ptr<mouse_cursor> cursor;
    // The global renderer.
    std::unique_ptr<mouse_pick_source> picks;
    // The driving mode's bindings, driverkeyboard_input.
    std::unique_ptr<keyboard_input> keyboard;
    // The global FeedbackDevice, whose bits the cab's lamps set; it must outlive the set.
    cab_feedback_device *feedback = nullptr;
    // open_serial_port.
    serial_cab_link::port_opener serial_opener;
};

// Every input device and outside link of the driving mode, set up in one order
// when the mode starts and polled in one order every frame. The poll publishes
// the command the user operates now in Global.active_user_command for the cab.
// The driving mode hands key, pointer, button and wheel events to the members
// itself; the feedback device is updated by its 50 Hz tick, not here.
//
// Main thread only.
class driver_input_set {
public:
    explicit driver_input_set(driver_input_parts parts = {});
    // The links first (a serial link sends its zero frame), then every feedback
    // output off, then the rest in reverse order of construction.
    ~driver_input_set();
    driver_input_set(const driver_input_set &) = delete;
    driver_input_set &operator=(const driver_input_set &) = delete;

    // The keyboard bindings, then (when they were set up) the mouse; the gamepad
    // ("input.gamepad"); a serial link ("uart") and a telemetry link
    // ("motiontelemetry"), each new one taking the place of the old only when it
    // opened; the feedback device. False when the keyboard or the mouse failed;
    // the other steps run anyway.
    bool set_up();
    // Once per frame, after the window events: telemetry sample, walk keys, held
    // mouse buttons ("mousecontrol"), gamepad ("input.gamepad"), serial frames.
    // A serial link that fails is dropped (its error is in the log).
    void poll();

    // Construction order.
    gamepad_controls gamepad;
    mouse_controls mouse;
    // Window pixels: where the pointer was when the driving mode captured it.
    glm::dvec2 kept_pointer_position{0.0, 0.0};
    std::unique_ptr<keyboard_input> keyboard;
    cab_feedback_device &feedback;
    std::unique_ptr<serial_cab_link> serial_link;
    std::unique_ptr<motion_telemetry_link> telemetry_link;

private:
    serial_cab_link::port_opener open_serial_port_;
};
