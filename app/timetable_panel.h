#pragma once

#include "app/ui_panel.h"

#include <array>
#include <string>

class TAutoDriver;
class TTimetable;

// The timetable: the clock, the train's relation and next stop and, while
// expanded, its stations as a fixed-width table from the station the driver
// took over on. In free-fly it shows the train of the vehicle nearest the camera.
class timetable_panel : public ui_expandable_panel {
public:
    using ui_expandable_panel::ui_expandable_panel;

    // Nothing while closed: the last lines stay.
    void refresh() override;

    // Formatting buffer: snprintf rules, cut at 255 characters.
    std::array<char, 256> m_buffer{};

private:
    // The two lines of station row i, code page 1250, into m_row_a and m_row_b.
    void build_row(const TTimetable &timetable, int i);

    std::string m_row_a;
    std::string m_row_b;
    std::string m_scratch;
};
