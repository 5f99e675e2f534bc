/*
 * Keeps the single installed set of item look-ups, which is replaced as a whole, and answers null
 * for a node look-up that is not installed.
 */
#include "events/event_targets.h"

#include <utility>

namespace {

// Built on first use, so installing look-ups does not depend on the order of static
// initialisation.
event_item_tables &tables() {
    static event_item_tables installed;
    return installed;
}

} // namespace

void set_event_item_tables(event_item_tables installed) { tables() = std::move(installed); }

const event_item_tables &event_items() { return tables(); }

void reset_event_item_tables() { tables() = {}; }

scene::basic_node *find_event_item(const event_item_tables::node_finder &finder, const std::string &name) {
    return finder ? finder(name) : nullptr;
}
