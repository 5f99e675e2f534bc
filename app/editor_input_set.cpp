/*
 * Turns the editor's mouse events into button states and view turns: on_button switches looking on
 * or off, and on_move acts on it.
 */
#include "app/editor_input_set.h"

#include "foundation/command.h"
#include "foundation/command_queue.h"

#include <GLFW/glfw3.h>

void editor_mouse_state::on_move(double x, double y) {
    if (looking) {
        command_dispatcher().post_command(input_command::viewturn, x - last_position.x, y - last_position.y,
                                          GLFW_PRESS, 0);
    }
    // Kept even when not looking, so the first turn starts from the pointer's latest place without
    // a jump.
    last_position = glm::dvec2(x, y);
}

void editor_mouse_state::on_button(int button, int action) {
    if (button < 0 || button >= button_count) {
        return;
    }
    buttons[static_cast<std::size_t>(button)] = action;
    if (button == GLFW_MOUSE_BUTTON_RIGHT) {
        looking = action == GLFW_PRESS;
    }
}

int editor_mouse_state::button_state(int button) const {
    return button >= 0 && button < button_count ? buttons[static_cast<std::size_t>(button)] : GLFW_RELEASE;
}

bool editor_input_set::set_up() {
    return keyboard.set_up();
}
