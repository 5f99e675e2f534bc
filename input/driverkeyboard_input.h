#pragma once

#include "input/keyboard_input.h"

// The driving mode's keys: 124 built-in bindings, then the bindings file.
class driverkeyboard_input : public keyboard_input {
public:
    // Defaults, the bindings file (a missing one leaves the defaults), the key map;
    // always true.
    bool set_up() override;
    void fill_default_bindings() override;
};
