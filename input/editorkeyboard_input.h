#pragma once

#include "input/keyboard_input.h"

// The editor's keys: the six walk keys on the arrows and page keys; no file.
class editorkeyboard_input : public keyboard_input {
public:
    // Always true.
    bool set_up() override;
    void fill_default_bindings() override;
};
