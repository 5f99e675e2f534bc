#pragma once

#include <cstdint>
#include <string>

class TDynamicObject;
class TMemCell;
class basic_event;

// An isolated track circuit: a named group of tracks that counts what is inside
// it. All circuits live in one process-wide list, newest first, that owns them;
// tracks hold plain pointers, valid until TIsolated::ClearList.
class TIsolated {
public:
    TIsolated(const std::string &name, TIsolated *next);

    TIsolated(const TIsolated &) = delete;
    TIsolated &operator=(const TIsolated &) = delete;

    // The first circuit of exactly that name, else a new one at the head of the list.
    static TIsolated *FindOrCreate(const std::string &name);
    // Deletes every circuit and leaves the list empty.
    static void ClearList();
    // The newest circuit; null when there are none.
    static TIsolated *Head();

    // The events named after the circuit with ":busy", ":free", ":inc" and
    // ":dec"; a missing one stays null.
    void AssignEvents();
    // Adds delta to Occupancy, announces the change from and to 0 (events,
    // companion notice, bit 1 of the cell's value 2) and passes it on to the
    // enclosing circuits.
    void ChangeOccupancy(int delta, TDynamicObject *vehicle);
    // Companion message 11 for a circuit of that name with Occupancy above 0, else 10.
    static void ReportState(const std::string &name);
    // Every circuit newest first as ReportState does, then "none" with 10.
    static void ReportAll();

    std::string CircuitName; // compared case-sensitively
    basic_event *BusyEvent = nullptr; // not owned
    basic_event *FreeEvent = nullptr; // not owned
    basic_event *IncEvent = nullptr;  // not owned
    basic_event *DecEvent = nullptr;  // not owned
    TMemCell *CircuitCell = nullptr;  // not owned
    int Occupancy = 0;                // occupied while not 0
    TIsolated *NextCircuit = nullptr;   // next older circuit; not owned
    TIsolated *ParentCircuit = nullptr; // not owned

private:
    // This circuit's part of ChangeOccupancy.
    void apply_change(int delta, TDynamicObject *vehicle);
    void set_cell_bit(bool occupied);
    static void schedule(basic_event *event, TDynamicObject *vehicle);

    std::uint64_t last_change_ = 0; // the walk of ChangeOccupancy that last reached this circuit
};
