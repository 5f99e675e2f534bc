#include "app/application_mode.h"

#include "app/ui_layer.h"
#include "foundation/config.h"

#include <GLFW/glfw3.h>

namespace {

// The modifier bit a modifier key itself stands for; 0 for other keys.
int modifier_of_key(int key) {
    switch (key) {
    case GLFW_KEY_LEFT_SHIFT:
    case GLFW_KEY_RIGHT_SHIFT: return GLFW_MOD_SHIFT;
    case GLFW_KEY_LEFT_CONTROL:
    case GLFW_KEY_RIGHT_CONTROL: return GLFW_MOD_CONTROL;
    case GLFW_KEY_LEFT_ALT:
    case GLFW_KEY_RIGHT_ALT: return GLFW_MOD_ALT;
    default: return 0;
    }
}

} // namespace

bool application_mode::offer_key_to_layer(int key, int action, int modifiers) {
    // X reports the modifiers as they were before the event: a modifier key's
    // own press comes without its bit and its release with it.
    int down = modifiers;
    if (const int own = modifier_of_key(key); own != 0) {
        down = action == GLFW_RELEASE ? (down & ~own) : (down | own);
    }
    Global.shift_key = (down & GLFW_MOD_SHIFT) != 0;
    Global.ctrl_key = (down & GLFW_MOD_CONTROL) != 0;
    Global.alt_key = (down & GLFW_MOD_ALT) != 0;
    constexpr int held = GLFW_MOD_SHIFT | GLFW_MOD_CONTROL | GLFW_MOD_ALT;
    return (modifiers & held) == 0 && m_userinterface != nullptr && m_userinterface->handle_key(key, action);
}
