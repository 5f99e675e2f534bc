#include "app/application_mode.h"

#include "app/ui_layer.h"
#include "foundation/config.h"

#include <GLFW/glfw3.h>

bool application_mode::offer_key_to_layer(int key, int action, int modifiers) {
    Global.shift_key = (modifiers & GLFW_MOD_SHIFT) != 0;
    Global.ctrl_key = (modifiers & GLFW_MOD_CONTROL) != 0;
    Global.alt_key = (modifiers & GLFW_MOD_ALT) != 0;
    constexpr int held = GLFW_MOD_SHIFT | GLFW_MOD_CONTROL | GLFW_MOD_ALT;
    return (modifiers & held) == 0 && m_userinterface != nullptr && m_userinterface->handle_key(key, action);
}
