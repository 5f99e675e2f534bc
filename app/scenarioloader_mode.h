#pragma once

#include "app/application_mode.h"
#include "app/ui_layer.h"

#include <cstdint>

// The loading screen's layer: the base layer unchanged.
class scenarioloader_ui : public ui_layer {};

// First on the stack: shows the loading screen, loads the "sceneryfile"
// scenario in one blocking step and hands over to the driving mode. Input
// reaches only the interface while it is current.
class scenarioloader_mode : public application_mode {
public:
    scenarioloader_mode();

    bool set_up() override { return true; }
    bool step_frame() override;
    void activate() override;
    void deactivate() override;
    // Only the layer's keys: the quit prompt can be opened and answered in the
    // frames the scenario reader draws.
    void handle_key(int key, int scancode, int action, int modifiers) override;
    void handle_cursor_move(double x, double y) override {}
    void handle_mouse_button(int button, int action, int modifiers) override {}
    void handle_scroll(double x_offset, double y_offset) override {}
    void after_event_poll() override {}

    // The clock of the loading time, in 100-nanosecond ticks; tests put in their own.
    static inline std::int64_t (*clock_ticks)() = nullptr;
};
