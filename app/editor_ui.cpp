#include "app/editor_ui.h"

#include "app/editor_pick_source.h"
#include "foundation/config.h"
#include "foundation/transliteration.h"
#include "scene/basic_node.h"

editor_ui::editor_ui(const editor_pick_source &picks) : m_picks(picks) {
    clear_panels();
    m_panels.push_back(&m_itempropertiespanel);
}

void editor_ui::refresh() {
    m_tooltip.clear();
    if (Global.cursor_usable && DebugModeFlag) {
        if (const scene::basic_node *hovered = m_picks.picked_node()) {
            // Drawn through "%s": the name needs no escaping, only the
            // interface's encoding. Appended, so the text keeps its room.
            char utf8[3];
            for (const char c : hovered->name) {
                m_tooltip.append(utf8, cp1250_byte_to_utf8(static_cast<unsigned char>(c), utf8));
            }
        }
    }
    ui_layer::refresh();
    m_itempropertiespanel.update(m_node, m_picks.cursor_offset() + Global.view_camera.position);
}
