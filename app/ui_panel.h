#pragma once

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include <cstddef>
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
    // Title (or the name) + "###" + name; one shared buffer, valid until the next call.
    const char *window_label() const;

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
// The same in the window's text colour, wrapped at the window's width.
void draw_wrapped_panel_line(const ui_text_line &line);

// Line `index` of the lines becomes the text in the colour, appended when it is
// the next one; the line's room is reused.
template <typename Lines>
void set_panel_line(Lines &lines, std::size_t index, std::string_view text, const glm::vec4 &colour) {
    if (index == lines.size()) {
        lines.emplace_back();
    }
    ui_text_line &line = lines[index];
    line.data.assign(text);
    line.color = colour;
}

// Rebuilds a panel's lines from the first one on, reusing the lines already
// there, so a refresh that makes the same lines again allocates nothing once
// warmed up. Lines past the last one added go when the writer does.
class ui_line_writer {
public:
    explicit ui_line_writer(std::deque<ui_text_line> &lines) : lines_(lines) {}
    ~ui_line_writer() { lines_.resize(used_); }
    ui_line_writer(const ui_line_writer &) = delete;
    ui_line_writer &operator=(const ui_line_writer &) = delete;

    void add(std::string_view text, const glm::vec4 &colour) { set_panel_line(lines_, used_++, text, colour); }

private:
    std::deque<ui_text_line> &lines_;
    std::size_t used_ = 0;
};
