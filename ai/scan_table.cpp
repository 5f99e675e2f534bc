/*
 * Keeps an AI driver's scan table in step with the moving consist. A check shifts the rows by the
 * distance moved, refreshes them, switches off those that no longer matter, lets ScanTableTrace
 * extend the route and then compacts the table. A change of travel direction starts a fresh trace
 * instead. Throughout, ScanLastIndex is the index of the last row, or -1 for an empty table, and
 * NextSignalIndex and StopSignalIndex must follow their rows whenever these move.
 */
#include "ai/auto_driver.h"

#include "ai/scan_table_support.h"
#include "foundation/log.h"
#include "physics/vehicle_physics.h"
#include "track/track.h"

#include <utility>

namespace {

// A row the compaction drops (the last row is kept whatever it holds).
bool compacted_away(const TScanPoint &row) {
    if ((row.Flags & scan_flags::active) == 0) {
        return true;
    }
    // Flags 0xA3 with Speed -1 pass the test below and are dropped; the same row with a limit of
    // 40, or with the switch bit 0x8 added, stays.
    constexpr std::uint32_t curve_bits = scan_flags::track | scan_flags::passed | scan_flags::curve;
    // A passed curve without a limit no longer matters.
    return (row.Flags & (curve_bits | scan_flags::switch_track)) == curve_bits && row.Speed < 0.0;
}

} // namespace

void TAutoDriver::ScanTableClear() {
    ScanTable.clear();
    ScanLastIndex = -1;
    // Zero differs from any actual travel direction, so the next ScanTableCheck of a moving driver
    // traces afresh.
    ScanDirection = 0;
    ScanLastTrack = nullptr;
    ScanLastTrackSpeed = -1.0;
    NextSignalIndex = -1;
    StopSignalIndex = -1;
    PermissiveSignalEvent = nullptr;
    ScanTraceCut = false;
}

// The new row may make the vector reallocate, so references to earlier rows must not be used after
// this call.
bool TAutoDriver::ScanTableAdd() {
    ScanTable.emplace_back();
    ScanLastIndex = static_cast<int>(ScanTable.size()) - 1;
    return true;
}

// A row that was switched off does not count, so its event can be entered again.
bool TAutoDriver::ScanTableHasNoEvent(const basic_event *event) const {
    constexpr std::uint32_t event_in_use = scan_flags::active | scan_flags::event;
    for (const TScanPoint &row : ScanTable) {
        if ((row.Flags & event_in_use) == event_in_use && row.Event == event) {
            return false;
        }
    }
    return true;
}

void TAutoDriver::ScanTableCheck(double range) {
    if (ScanDirection != TravelDirection) {
        ScanTableTrace(range, RearVehicle);
        ScanTableSortStep();
        return;
    }
    if (ScanDirection == 0 || ScanTable.empty()) {
        return;
    }
    for (TScanPoint &row : ScanTable) {
        row.Distance -= ScanDistanceMoved;
    }
    // Zeroed once applied, or the next check would subtract the same movement again.
    ScanDistanceMoved = 0.0;

    const bool rail = OccupiedPhysics == nullptr || (OccupiedPhysics->Category & 1) != 0;
    // The last row is the trace's resume point: refreshed below, never switched off here.
    for (int i = 0; i < ScanLastIndex; ++i) {
        TScanPoint &row = ScanTable[i];
        if ((row.Flags & scan_flags::active) == 0) {
            continue;
        }
        if (row.Refresh()) {
            TTrack *const thrown = row.Track;
            if (scan_table_logging()) {
                write_log("Speed table for " + VehicleName() + " detected switch change at " + thrown->name +
                          " (generating fresh trace)");
            }
            // Back to a row at the switch's entry (row i at the latest): its end
            // of the route, if any, belonged to the other position.
            while (static_cast<int>(ScanTable.size()) > i + 1 &&
                   !((ScanTable.back().Flags & (scan_flags::track | scan_flags::end_of_track)) == scan_flags::track &&
                     ScanTable.back().Track == thrown)) {
                ScanTable.pop_back();
            }
            ScanLastIndex = static_cast<int>(ScanTable.size()) - 1;
            ScanLastTrack = thrown;
            // ScanTableTrace returns at once while this is set. It also resets signal indices that
            // now lie beyond the shortened table.
            ScanTraceCut = false;
            ScanTableTrace(range, RearVehicle);
            ScanTableSortStep();
            break;
        }
        if ((row.Flags & scan_flags::track) != 0) {
            // With a consist of 200 m and a 50 m track, a row at -260 is switched off (-210 is
            // behind the tail), while one at -240 stays.
            if (row.Track != nullptr && -ConsistLength > segment_length(row.Track) + row.Distance) {
                // The whole track lies behind the tail.
                row.Flags &= ~scan_flags::active;
            } else {
                constexpr std::uint32_t route_bits = 0xF0000000u;
                const std::uint32_t kept = route_bits | scan_flags::end_of_track | scan_flags::switch_track |
                                           scan_flags::passed;
                // Under the train, a plain row without a limit restricts nothing; rows with a
                // limit stay until the tail has cleared them.
                if ((row.Flags & kept) == scan_flags::passed && row.Speed < 0.0) {
                    row.Flags = 0;
                }
            }
        } else if ((row.Flags & scan_flags::event) != 0 && !rail && row.Distance < -ConsistLength) {
            row.Flags &= ~scan_flags::active;
        }
    }
    ScanTable.back().Refresh();
    // With a range of 1000, a last row at 1040 drops to 990 after 50 m and the trace resumes from
    // it.
    if (range > ScanTable.back().Distance) {
        ScanTableTrace(range, RearVehicle);
        ScanTableSortStep();
    }
    ScanTableCompact();
}

// Distances 300, 120, 200 before the last row become 120, 200, 300, but a row moves forward only
// one place per call, so full order may take several.
void TAutoDriver::ScanTableSortStep() {
    if (ScanTable.size() < 3) {
        return;
    }
    // One pass over the rows but the last: the trace appends them nearly in order.
    for (int i = 0; i + 1 < ScanLastIndex; ++i) {
        if (ScanTable[i].Distance > ScanTable[i + 1].Distance) {
            std::swap(ScanTable[i], ScanTable[i + 1]);
            for (int *index : {&NextSignalIndex, &StopSignalIndex}) {
                if (*index == i) {
                    *index = i + 1;
                } else if (*index == i + 1) {
                    *index = i;
                }
            }
        }
    }
}

void TAutoDriver::ScanTableCompact() {
    if (ScanTable.size() < 2) {
        return;
    }
    const int last = static_cast<int>(ScanTable.size()) - 1;
    int removed = 0;
    for (int i = 0; i < last; ++i) {
        removed += compacted_away(ScanTable[i]) ? 1 : 0;
    }
    if (removed == 0) {
        return;
    }
    // In place and in order, so the table keeps its storage.
    int next_signal = -1;
    int stop_signal = -1;
    int kept = 0;
    for (int i = 0; i <= last; ++i) {
        if (i < last && compacted_away(ScanTable[i])) {
            continue;
        }
        if (kept != i) {
            ScanTable[kept] = ScanTable[i];
        }
        // If rows 1 and 2 of five go, index 3 becomes 1; an index to a removed row becomes -1.
        if (NextSignalIndex == i) {
            next_signal = kept;
        }
        if (StopSignalIndex == i) {
            stop_signal = kept;
        }
        ++kept;
    }
    ScanTable.erase(ScanTable.begin() + kept, ScanTable.end());
    NextSignalIndex = next_signal;
    StopSignalIndex = stop_signal;
    ScanLastIndex = kept - 1;
    if (scan_table_logging()) {
        write_log("Speed table garbage collection for " + VehicleName() + " cut away " + std::to_string(removed) +
                  (removed == 1 ? " record" : " records"));
    }
}

// An index past the end gives an empty string, whereas an inactive row gives "Empty".
std::string TAutoDriver::ScanTableEntryText(unsigned index) const {
    return index < ScanTable.size() ? ScanTable[index].Text() : std::string();
}
