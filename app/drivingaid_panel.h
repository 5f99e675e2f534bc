#pragma once

#include "app/ui_panel.h"

#include <array>

// The driving aid: controller, brake and warning lines of the driven vehicle,
// with speeds, grade, pressures and the stop or obstacle ahead while expanded.
// Empty without a driven cab, its vehicle or the vehicle's own driver.
class drivingaid_panel : public ui_expandable_panel {
public:
    using ui_expandable_panel::ui_expandable_panel;

    // Nothing while closed: the last lines stay.
    void refresh() override;

    // Formatting buffer: snprintf rules, cut at 255 characters.
    std::array<char, 256> m_buffer{};
};
