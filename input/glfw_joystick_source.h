#pragma once

#include "input/joystick_source.h"

// The window system's joystick 0. The window system must be started.
class glfw_joystick_source : public joystick_source {
public:
    const char *name() override;
    const float *axes(int &count) override;
    const unsigned char *buttons(int &count) override;
};
