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
            // Drawn through "%s": the name needs no escaping, only the interface's encoding.
            m_tooltip = cp1250_to_utf8(hovered->name);
        }
    }
    ui_layer::refresh();
    m_itempropertiespanel.update(m_node, m_picks.cursor_offset() + Global.view_camera.position);
}
