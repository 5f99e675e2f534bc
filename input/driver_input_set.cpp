/*
 * Builds the driving mode's input devices, with a default for each empty part, and runs them in a
 * fixed order. set_up prepares the devices and opens the links that Global's settings enable; poll
 * then drives them and ends by choosing the active command. A link that fails to open does not
 * stop the set-up, so poll tests the link pointers and not the settings.
 */
#include "input/driver_input_set.h"

#include "foundation/config.h"
#include "input/driverkeyboard_input.h"

driver_input_set::driver_input_set(driver_input_parts parts)
    : gamepad(std::move(parts.joystick)),
      mouse(std::move(parts.cursor), std::move(parts.picks)),
      keyboard(parts.keyboard != nullptr ? std::move(parts.keyboard) : std::make_unique<driverkeyboard_input>()),
      feedback(parts.feedback != nullptr ? *parts.feedback : FeedbackDevice),
      open_serial_port_(parts.serial_opener ? std::move(parts.serial_opener)
                                               : serial_cab_link::port_opener(&open_serial_port)) {}

driver_input_set::~driver_input_set() {
    // Left to the members' own destruction, the links would go only after feedback.release().
    telemetry_link.reset();
    serial_link.reset();
    feedback.release();
}

bool driver_input_set::set_up() {
    // The mouse's bindings build on a working keyboard set-up.
    const bool bound = keyboard->set_up() && mouse.configure();
    if (Global.input_gamepad) {
        gamepad.detect_gamepad();
    }
    if (Global.uart.enabled) {
        try {
            // Made before the old one goes; a failed one leaves the old in place.
            auto link = std::make_unique<serial_cab_link>(open_serial_port_);
            serial_link = std::move(link);
            serial_link->read_bindings_file();
        } catch (const serial_link_error &) {
        }
    }
    if (Global.motion_telemetry.enabled) {
        try {
            auto link = std::make_unique<motion_telemetry_link>();
            telemetry_link = std::move(link);
        } catch (const motion_telemetry_error &) {
        }
    }
    feedback.connect();
    return bound;
}

void driver_input_set::poll() {
    if (telemetry_link) {
        telemetry_link->send_sample();
    }
    keyboard->poll_movement_keys();
    if (Global.input_mouse) {
        mouse.repeat_held_commands();
    }
    if (Global.input_gamepad) {
        gamepad.poll_state();
    }
    if (serial_link) {
        try {
            serial_link->exchange_frames();
        } catch (const serial_link_error &) {
            // Later polls skip the link until another set_up opens a new one.
            serial_link.reset();
        }
    }
    // The mouse takes precedence; the keyboard's last command is published only when the mouse
    // reports -1.
    const int mouse_command = mouse.active_command();
    Global.active_user_command =
        static_cast<input_command>(mouse_command != -1 ? mouse_command : keyboard->last_command());
}
