/*
 * Keeps a process-wide list of named track circuits and announces when one becomes occupied or
 * free. FindOrCreate builds the list, AssignEvents looks up the events by name, and
 * ChangeOccupancy then carries a change from a circuit up through its parents. At each circuit the
 * count is updated first, and events, companion messages and the memory cell follow from whether
 * it left or reached 0. ReportState and ReportAll only read the counts.
 */
#include "track/isolated.h"

#include "events/event_scheduler.h"
#include "events/memory_cell.h"
#include "foundation/config.h"
#include "input/companion_link.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace {
constexpr int message_circuit_free = 10;
constexpr int message_circuit_occupied = 11;

// The chain through NextCircuit gives the order; the store owns the circuits,
// which are deleted only all together, so handed-out pointers stay valid.
TIsolated *circuit_list_head = nullptr;
// Growing the vector moves the owning pointers, not the circuits, so addresses already handed out
// are unaffected.
std::vector<std::unique_ptr<TIsolated>> circuit_store;
// Tells one walk up the enclosing circuits from the next.
std::uint64_t change_stamp = 0;
} // namespace

// Only stores the link; making the new circuit the head is left to FindOrCreate.
TIsolated::TIsolated(const std::string &name, TIsolated *next) : CircuitName(name), NextCircuit(next) {}

TIsolated *TIsolated::FindOrCreate(const std::string &name) {
    for (TIsolated *circuit = circuit_list_head; circuit != nullptr; circuit = circuit->NextCircuit) {
        if (circuit->CircuitName == name) {
            return circuit;
        }
    }
    // The old head is passed on as the next circuit before the head is moved, which gives the
    // newest-first order. The search above is linear and compares exactly, so a name is entered
    // once.
    circuit_store.push_back(std::make_unique<TIsolated>(name, circuit_list_head));
    circuit_list_head = circuit_store.back().get();
    return circuit_list_head;
}

void TIsolated::ClearList() {
    circuit_list_head = nullptr;
    circuit_store.clear();
}

TIsolated *TIsolated::Head() { return circuit_list_head; }

// Looks the names up at the time of the call, so the events must already exist. A circuit named
// "a" takes "a:busy", "a:free", "a:inc" and "a:dec".
void TIsolated::AssignEvents() {
    BusyEvent = Events.event_by_name(CircuitName + ":busy");
    FreeEvent = Events.event_by_name(CircuitName + ":free");
    IncEvent = Events.event_by_name(CircuitName + ":inc");
    DecEvent = Events.event_by_name(CircuitName + ":dec");
}

void TIsolated::ChangeOccupancy(int delta, TDynamicObject *vehicle) {
    // Up to the outermost circuit. "area" blocks could make a loop: each circuit
    // takes one change at most, so the walk ends where it meets itself.
    ++change_stamp;
    // The stamp is raised before the walk and circuits start at 0, so a new circuit is never taken
    // for one already visited. If A has parent B and B has parent A, a change to A reaches A, then
    // B, and stops.
    for (TIsolated *circuit = this; circuit != nullptr && circuit->last_change_ != change_stamp;
         circuit = circuit->ParentCircuit) {
        circuit->last_change_ = change_stamp;
        circuit->apply_change(delta, vehicle);
    }
}

// Two vehicles entering and leaving by +1 and -1 give counts 1, 2, 1, 0 and schedule busy and inc,
// then inc, then dec, then free and dec. A delta of 0 schedules nothing.
void TIsolated::apply_change(int delta, TDynamicObject *vehicle) {
    const bool messaging = Global.multiplayer != 0;
    if (Occupancy != 0) {
        Occupancy += delta;
        if (Occupancy == 0) {
            schedule(FreeEvent, vehicle);
            if (messaging) {
                companion_link::send_name_message(CircuitName, message_circuit_free);
            }
            set_cell_bit(false);
        }
    } else {
        Occupancy = delta;
        if (delta != 0) {
            schedule(BusyEvent, vehicle);
            if (messaging) {
                companion_link::send_name_message(CircuitName, message_circuit_occupied);
            }
            set_cell_bit(true);
        }
    }
    if (delta > 0) {
        schedule(IncEvent, vehicle);
    } else if (delta < 0) {
        schedule(DecEvent, vehicle);
    }
}

void TIsolated::set_cell_bit(bool occupied) {
    if (CircuitCell == nullptr) {
        return;
    }
    // Bit value 1 of value 2, taken as a whole number, says occupied; the other bits stay.
    const double value = CircuitCell->Value2();
    const double limit = 9.0e15; // whole numbers a double holds exactly
    // Converting NaN, an infinity or a value beyond the integer range would be undefined, so those
    // are replaced or clamped first. The cast drops a fraction: 6.7 becomes 6, which is then
    // stored as 7 when occupied and as 6 when free.
    const auto whole = static_cast<long long>(std::isfinite(value) ? std::clamp(value, -limit, limit) : 0.0);
    const long long kept = whole & ~1LL;
    CircuitCell->ApplyValues(std::string(), 0.0, static_cast<double>(occupied ? (kept | 1) : kept),
                             TMemCell::value2_part);
}

void TIsolated::schedule(basic_event *event, TDynamicObject *vehicle) {
    // A circuit without an event of that name is normal and is passed over. Existing events are
    // scheduled with a delay of 0.
    if (event != nullptr) {
        Events.schedule(event, vehicle, 0.0);
    }
}

void TIsolated::ReportState(const std::string &name) {
    for (const TIsolated *circuit = circuit_list_head; circuit != nullptr; circuit = circuit->NextCircuit) {
        if (circuit->CircuitName == name) {
            companion_link::send_name_message(name, circuit->Occupancy > 0 ? message_circuit_occupied
                                                                           : message_circuit_free);
            return;
        }
    }
    // An unknown name is answered as free, and no circuit is created for it.
    companion_link::send_name_message(name, message_circuit_free);
}

void TIsolated::ReportAll() {
    for (const TIsolated *circuit = circuit_list_head; circuit != nullptr; circuit = circuit->NextCircuit) {
        companion_link::send_name_message(circuit->CircuitName, circuit->Occupancy > 0 ? message_circuit_occupied
                                                                                       : message_circuit_free);
    }
    // Sent last and even for an empty list, so a report consists of at least one message.
    companion_link::send_name_message("none", message_circuit_free);
}
