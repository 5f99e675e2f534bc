/*
 * Translates six keypad keys into navigation keys while the NumLock bit is clear.
 */
#include "input/keypad_keys.h"

#include <GLFW/glfw3.h>

#include <array>
#include <utility>

int keypad_navigation_key(int key, int modifiers) {
    if ((modifiers & GLFW_MOD_NUM_LOCK) != 0) {
        return key;
    }
    static constexpr std::array<std::pair<int, int>, 6> navigation{{
        {GLFW_KEY_KP_0, GLFW_KEY_INSERT},
        {GLFW_KEY_KP_DECIMAL, GLFW_KEY_DELETE},
        {GLFW_KEY_KP_7, GLFW_KEY_HOME},
        {GLFW_KEY_KP_1, GLFW_KEY_END},
        {GLFW_KEY_KP_9, GLFW_KEY_PAGE_UP},
        {GLFW_KEY_KP_3, GLFW_KEY_PAGE_DOWN},
    }};
    for (const auto &[keypad, navigation_key] : navigation) {
        if (key == keypad) {
            return navigation_key;
        }
    }
    // Keypad 2, 4, 5, 6 and 8 are not in the table, so they keep their codes even with NumLock
    // off.
    return key;
}
