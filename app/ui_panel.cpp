/*
 * Draws panels as Dear ImGui windows: draw() skips a closed panel, sets the next window's size,
 * opens the window under a stable label and lets the virtual draw_contents() fill it. Labels and
 * text lines are built in one shared string, so a built text lasts only until the next one. Each
 * must therefore reach ImGui before another is made, and all drawing needs an open ImGui frame.
 */
#include "app/ui_panel.h"

#include "app/ui_strings.h"
#include "foundation/log.h"
#include "foundation/transliteration.h"

#include <imgui.h>

namespace {

// One buffer for every line drawn; the interface runs on the main thread only.
std::string &line_buffer() {
    static std::string buffer;
    return buffer;
}

void draw_unformatted(const std::string &text) {
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
}

} // namespace

void collapse_percent_pairs(std::string_view text, std::string &out) {
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        out.push_back(text[i]);
        // Pairs are taken from the left and an odd sign stays: "5%%" gives "5%", "%%%" gives "%%".
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == '%') {
            ++i;
        }
    }
}

ui_panel::ui_panel(std::string name, bool open) : is_open(open), m_name(std::move(name)) {}

int ui_panel::set_next_window_size() const {
    ImGuiWindowFlags flags = ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoFocusOnAppearing;
    if (size.x > 0) {
        flags |= ImGuiWindowFlags_NoResize;
        ImGui::SetNextWindowSize(ImVec2(static_cast<float>(size.x), static_cast<float>(size.y)));
    } else {
        // A zero axis fits the window to its contents every frame.
        ImGui::SetNextWindowSize(ImVec2(0.0f, 0.0f));
    }
    if (size_min.x > 0) {
        ImGui::SetNextWindowSizeConstraints(ImVec2(static_cast<float>(size_min.x), static_cast<float>(size_min.y)),
                                            ImVec2(static_cast<float>(size_max.x), static_cast<float>(size_max.y)));
    }
    return flags;
}

// The part after "###" is the identity: a new title keeps the position and size.
const char *ui_panel::window_label() const {
    std::string &label = line_buffer();
    label.assign(title.empty() ? m_name : title);
    label.append("###");
    label.append(m_name);
    return label.c_str();
}

void ui_panel::draw() {
    if (!is_open) {
        return;
    }
    const ImGuiWindowFlags flags = set_next_window_size();
    // Passing is_open gives the window a close button that clears it, so the next draw() returns
    // early.
    if (ImGui::Begin(window_label(), &is_open, flags)) {
        draw_contents();
    }
    // ImGui requires End() after every Begin(), even one that returned false.
    ImGui::End();
}

void draw_panel_line(const ui_text_line &line) {
    std::string &text = line_buffer();
    collapse_percent_pairs(line.data, text);
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(line.color.r, line.color.g, line.color.b, line.color.a));
    draw_unformatted(text);
    ImGui::PopStyleColor();
}

void draw_wrapped_panel_line(const ui_text_line &line) {
    std::string &text = line_buffer();
    collapse_percent_pairs(line.data, text);
    ImGui::PushTextWrapPos(0.0f);
    draw_unformatted(text);
    ImGui::PopTextWrapPos();
}

void ui_panel::draw_contents() {
    for (const ui_text_line &line : text_lines) {
        draw_panel_line(line);
    }
}

void ui_expandable_panel::draw_contents() {
    ImGui::Checkbox(ui_string(ui_text::expand).c_str(), &is_expanded);
    ui_panel::draw_contents();
}

void ui_log_panel::draw_contents() {
    // The scroll maximum comes from contents laid out in an earlier frame, so lines added since
    // then do not make a view at the end count as scrolled away.
    const bool at_bottom = ImGui::GetScrollY() >= ImGui::GetScrollMaxY();
    // Log lines carry data text in code page 1250; the library takes UTF-8.
    for_each_recent_log_line([](const std::string &line) {
        std::string &text = line_buffer();
        text.clear();
        char utf8[3];
        for (const char c : line) {
            // One byte becomes up to three: the euro sign, 0x80, becomes E2 82 AC. There is no
            // terminator, so the returned length bounds the append.
            text.append(utf8, cp1250_byte_to_utf8(static_cast<unsigned char>(c), utf8));
        }
        draw_unformatted(text);
    });
    if (at_bottom) {
        ImGui::SetScrollHereY(1.0f);
    }
}
