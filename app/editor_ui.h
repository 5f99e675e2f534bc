#pragma once

#include "app/itemproperties_panel.h"
#include "app/ui_layer.h"

class editor_pick_source;
namespace scene {
class basic_node;
}

// The editor mode's layer: the "Node Properties" panel alone (no log panel)
// and, in debug mode while the cursor is usable, the name of the node under
// the cursor as the tooltip.
class editor_ui : public ui_layer {
public:
    // The source outlives the layer (both belong to the editor mode).
    explicit editor_ui(const editor_pick_source &picks);

    // Per 50 Hz tick: the tooltip, the panels' own refresh, then the
    // properties of the selected node.
    void refresh() override;
    // The node the editor selected; null for none.
    void set_node(scene::basic_node *node) { m_node = node; }
    scene::basic_node *node() const { return m_node; }

    itemproperties_panel m_itempropertiespanel{"Node Properties", true};

private:
    const editor_pick_source &m_picks;
    scene::basic_node *m_node = nullptr;
};
