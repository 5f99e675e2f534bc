#pragma once

#include "app/application_mode.h"

// Moving, raising and turning scenery items, and the scenery export.
class editor_mode : public application_mode {
public:
    editor_mode();

    bool set_up() override;
    bool step_frame() override;
    void activate() override;
    void deactivate() override;
    void handle_key(int key, int scancode, int action, int modifiers) override;
    void handle_cursor_move(double x, double y) override;
    void handle_mouse_button(int button, int action, int modifiers) override;
    void handle_scroll(double x_offset, double y_offset) override {}
    void after_event_poll() override;
};
