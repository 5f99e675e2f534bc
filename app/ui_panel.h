#pragma once

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include <deque>
#include <string>
#include <string_view>

// One line of a panel: UTF-8 text and its colour (RGBA, 0..1).
struct ui_text_line {
    std::string data;
    glm::vec4 color{1.0f};
};

// A window of the interface layer that shows lines of text. Panels are owned by
// value by their layer, which lists them for drawing; no virtual destructor.
class ui_panel {
public:
    ui_panel(std::string name, bool open);

    // Per tick: rebuilds the text lines.
    virtual void refresh() {}
    // Draws the panel's window while it is open.
    virtual void draw();
    // Inside the window: the text lines, each in its colour.
    virtual void draw_contents();

    const std::string &name() const { return m_name; }

    // Shown instead of the name when not empty; the name stays the window's identity.
    std::string title;
    bool is_open;
    // Pixels; -1 = automatic (fit to the contents).
    glm::ivec2 size{-1, -1};
    // -1 = no constraint; both apply only when the minimum width is above 0.
    glm::ivec2 size_min{-1, -1};
    glm::ivec2 size_max{-1, -1};
    // A line shows each "%%" as one "%"; anything else is shown as written.
    std::deque<ui_text_line> text_lines;

protected:
    // Sets the next window's size and limits from size, size_min and size_max;
    // the window flags that go with them.
    int set_next_window_size() const;

    std::string m_name;
};

// A panel with an "expand" check box above its lines; derived panels add detail while expanded.
class ui_expandable_panel : public ui_panel {
public:
    using ui_panel::ui_panel;

    void draw_contents() override;

    bool is_expanded = false;
};

// The log's recent lines, oldest first, kept scrolled to the end while it was there.
class ui_log_panel : public ui_panel {
public:
    using ui_panel::ui_panel;

    void draw_contents() override;
};

// The text with each "%%" pair as one "%", into out (cleared first); the buffer
// keeps its room, so redrawing the same lines allocates nothing.
void collapse_percent_pairs(std::string_view text, std::string &out);
// Draws one line in its colour with its "%%" pairs collapsed; inside a window only.
void draw_panel_line(const ui_text_line &line);
