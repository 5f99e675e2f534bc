#pragma once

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

    void AssignEvents();
    void ChangeOccupancy(int delta, TDynamicObject *vehicle);
    static void ReportState(const std::string &name);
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
};
