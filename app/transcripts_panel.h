#pragma once

#include "app/ui_panel.h"

#include <string>

// The captions of the global caption log that are due, "|" shown as a blank,
// wrapped at the window's width. No window at all while none is due.
class transcripts_panel : public ui_panel {
public:
    using ui_panel::ui_panel;

    // Nothing while closed: the last lines stay.
    void refresh() override;
    void draw() override;

private:
    std::string m_scratch;
};
