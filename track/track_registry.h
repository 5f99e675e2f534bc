#pragma once

#include "simulation/item_registry.h"
#include "track/track.h"

// The scenario's tracks, in the order they were read; auxiliary tracks made at
// free ends are appended while the scenario runs.
class track_table : public item_registry<TTrack> {
public:
    // Once after loading, in this order: from the last track read back to the
    // first, its events, a switch's forced events, a turntable's model and
    // events, the free ends of plain tracks and turntables joined through the
    // scenario's region grid (simulation::Region), and the vehicle-sink mark; with "createswitchtrackbeds" the
    // bed materials of plain tracks and switches in table order; every circuit's
    // events and memory cell (made when the scenario has none); the default
    // rail profile.
    void first_init();
    // Companion message 8 with the name of every named track that has vehicles on it.
    void report_occupied() const;
    // The circuits go first: tracks hold pointers to them.
    void clear();
};

extern track_table track_registry;
