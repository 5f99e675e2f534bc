#pragma once

#include "events/memory_cell.h"
#include "simulation/item_registry.h"

#include <string>

// The scenario's memory cells, in the order they were read.
class memcell_table : public item_registry<TMemCell> {
public:
    // After loading, for every cell in order: its sent event is the event named
    // after it with ":sent" appended (null, silently, when there is none); a
    // track name is looked up in the track table, and one that names no track
    // is reported and leaves the cell unbound.
    void first_init();
    // Logs every cell in order as memcell_log_line gives it.
    void log_all() const;
};

extern memcell_table memcell_registry;

// "Memcell "<name>": [<text>] [<value1>] [<value2>]", values with two decimals.
std::string memcell_log_line(const TMemCell &cell);
