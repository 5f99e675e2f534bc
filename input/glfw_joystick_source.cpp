/*
 * Forwards name, axes and buttons to GLFW's first joystick slot, and makes the count 0 whenever
 * GLFW returns no array.
 */
#include "input/glfw_joystick_source.h"

#include <GLFW/glfw3.h>

const char *glfw_joystick_source::name() {
    return glfwGetJoystickName(GLFW_JOYSTICK_1);
}

const float *glfw_joystick_source::axes(int &count) {
    // Gives count a defined value before the call.
    count = 0;
    const float *values = glfwGetJoystickAxes(GLFW_JOYSTICK_1, &count);
    if (values == nullptr) {
        count = 0;
    }
    return values;
}

const unsigned char *glfw_joystick_source::buttons(int &count) {
    count = 0;
    const unsigned char *values = glfwGetJoystickButtons(GLFW_JOYSTICK_1, &count);
    if (values == nullptr) {
        count = 0;
    }
    return values;
}
