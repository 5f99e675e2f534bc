#include "track/track_registry.h"

#include "events/event_scheduler.h"
#include "events/event_targets.h"
#include "events/memcell_registry.h"
#include "foundation/config.h"
#include "input/companion_link.h"
#include "model/anim_model.h"
#include "scene/region_grid.h"
#include "simulation/region.h"
#include "track/isolated.h"
#include "track/rail_profile.h"

#include <limits>
#include <memory>

namespace {

// The far end of the start-side and end-side rules: which join meets the
// found end, and whether a switch found at its route-1 end is set to route 1
// around the join.
void join_found_end(TTrack &track, bool at_start, const scene::end_match<TTrack> &found) {
    TTrack *other = found.piece;
    if (other == nullptr) {
        return;
    }
    const auto join_to_start = [&](int code) {
        at_start ? track.JoinStartToStart(other, code) : track.JoinEndToStart(other, code);
    };
    const auto join_to_end = [&](int code) {
        at_start ? track.JoinStartToEnd(other, code) : track.JoinEndToEnd(other, code);
    };
    switch (found.end) {
    case 0:
        join_to_start(0);
        break;
    case 1:
        join_to_end(1);
        break;
    case 2:
        join_to_start(0);
        other->StoreRouteConnections(0);
        break;
    case 3:
        join_to_end(1);
        other->StoreRouteConnections(0);
        break;
    case 4:
    case 5:
        other->SwitchToPosition(1, -1.0f, -1.0f);
        found.end == 4 ? join_to_start(2) : join_to_end(3);
        // Storing route 1 sets the switch back to position 0.
        other->StoreRouteConnections(1);
        if (at_start) {
            other->SwitchToPosition(0, -1.0f, -1.0f);
        }
        break;
    default:
        break;
    }
}

void join_free_ends(TTrack &track, const scene::region_grid *grid) {
    if (grid == nullptr || !track.Segment) {
        return;
    }
    if (track.Prev == nullptr) {
        join_found_end(track, true, grid->track_end_at(track.Segment->Point1, &track));
    }
    if (track.Next == nullptr) {
        join_found_end(track, false, grid->track_end_at(track.Segment->Point2, &track));
    }
}

// The cell a circuit reports to: the scenario's cell of the circuit's name, or
// a new one that the scenery export leaves out.
TMemCell *circuit_cell(const std::string &name) {
    if (TMemCell *cell = memcell_registry.find(name)) {
        return cell;
    }
    auto cell = std::make_unique<TMemCell>(scene::node_header{0.0, std::numeric_limits<double>::max(), name, "memcell"});
    cell->Exported = false;
    TMemCell *raw = cell.get();
    memcell_registry.add(std::move(cell), name);
    return raw;
}

} // namespace

void track_table::clear() {
    TIsolated::ClearList();
    item_registry<TTrack>::clear();
}

void track_table::first_init() {
    const scene::region_grid *grid = simulation::Region;
    // From the last track read: where several free ends meet, the last one read joins first.
    for (std::size_t i = size(); i-- > 0;) {
        TTrack &track = (*this)[i];
        track.AssignEvents();
        switch (track.Kind) {
        case track_kind::switch_:
            track.SetSwitchEvents(Events.event_by_name(track.name + ":forced+"),
                                  Events.event_by_name(track.name + ":forced-"));
            break;
        case track_kind::turntable: {
            auto *model = static_cast<TAnimModel *>(find_event_item(event_items().instance, track.name));
            track.InitTurntable(model, Events.event_by_name(track.name + ":done"),
                                Events.event_by_name(track.name + ":joined"));
            if (model != nullptr) {
                join_free_ends(track, grid);
            }
            break;
        }
        case track_kind::normal:
            join_free_ends(track, grid);
            break;
        default:
            break;
        }
        // Tracks handled later may still join its start; that does not undo the mark.
        if (!track.name.empty() && track.name.front() == '*' && track.Prev == nullptr && track.Next != nullptr) {
            track.Category |= track_category::vehicle_sink;
        }
    }
    if (Global.create_switch_trackbeds) {
        for (const std::unique_ptr<TTrack> &track : *this) {
            if (track->Kind == track_kind::normal || track->Kind == track_kind::switch_) {
                track->BedMaterialFor(nullptr);
            }
        }
    }
    for (TIsolated *circuit = TIsolated::Head(); circuit != nullptr; circuit = circuit->NextCircuit) {
        circuit->AssignEvents();
        circuit->CircuitCell = circuit_cell(circuit->CircuitName);
    }
    rail_profile_store::ensure_default();
}

void track_table::report_occupied() const {
    for (const std::unique_ptr<TTrack> &track : *this) {
        if (!track->name.empty() && !track->TrackVehicles.empty()) {
            companion_link::send_name_message(track->name, 8);
        }
    }
}
