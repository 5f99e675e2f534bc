/*
 * Turns the log's captions that have begun into text lines in refresh, which draw then shows;
 * neither removes a caption from the log.
 */
#include "app/transcripts_panel.h"

#include "app/transcript_log.h"
#include "foundation/transliteration.h"

#include <imgui.h>

#include <algorithm>

namespace {

constexpr glm::vec4 white{1.0f, 1.0f, 1.0f, 1.0f};

} // namespace

void transcripts_panel::refresh() {
    if (!is_open) {
        return;
    }
    ui_line_writer lines(text_lines);
    // The log's own count of the day angle: a caption added before midnight
    // stays due after it.
    const double now_deg = Transcripts.clock_angle_deg();
    for (const transcript_log::caption_line &caption : Transcripts.lines()) {
        // Captions stand in insertion order, not by start time, so a later one may already be due
        // and the loop must go on.
        if (now_deg < caption.from_deg) {
            continue;
        }
        m_scratch = cp1250_to_utf8(caption.text);
        std::replace(m_scratch.begin(), m_scratch.end(), '|', ' ');
        lines.add(m_scratch, white);
    }
}

void transcripts_panel::draw() {
    if (!is_open || text_lines.empty()) {
        return;
    }
    const ImGuiWindowFlags flags = set_next_window_size();
    if (ImGui::Begin(window_label(), &is_open, flags)) {
        for (const ui_text_line &line : text_lines) {
            draw_wrapped_panel_line(line);
        }
    }
    // The library requires End after Begin even when Begin returned false.
    ImGui::End();
}
