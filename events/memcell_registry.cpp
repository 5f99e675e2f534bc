/*
 * Links each memory cell to its track and its ":sent" event by name, and formats cells for the
 * log. The tracks and events must already be registered when first_init runs.
 */
#include "events/memcell_registry.h"

#include "events/event_scheduler.h"
#include "events/event_targets.h"
#include "foundation/log.h"
#include "foundation/utilities.h"
#include "track/track.h"

void memcell_table::first_init() {
    for (const std::unique_ptr<TMemCell> &cell : *this) {
        // Done before the track check, so cells without a track get their event too: "sig1" looks
        // for "sig1:sent".
        cell->SetSentEvent(Events.event_by_name(cell->name + ":sent"));
        if (cell->TrackName.empty()) {
            continue;
        }
        cell->track_ = static_cast<TTrack *>(find_event_item(event_items().track, cell->TrackName));
        // A wrong track name is only logged; the cell stays usable for storing values.
        if (cell->track_ == nullptr) {
            write_error_log("Bad memcell: track \"" + cell->TrackName + "\" referenced in memcell \"" + cell->name +
                                "\" doesn't exist",
                            log_category::general);
        }
    }
}

void memcell_table::log_all() const {
    for (const std::unique_ptr<TMemCell> &cell : *this) {
        write_log(memcell_log_line(*cell), log_category::general);
    }
}

std::string memcell_log_line(const TMemCell &cell) {
    return "Memcell \"" + cell.name + "\": [" + cell.Text() + "] [" + format_number(cell.Value1(), 2) + "] [" +
           format_number(cell.Value2(), 2) + "]";
}
