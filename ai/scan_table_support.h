#pragma once

#include "foundation/config.h"
#include "track/track.h"

// Helpers shared by the scan table's trace, check and update.

// Bit 0x8 of "debuglog" switches on the scan table's lines; callers test it
// before they build a line.
inline bool scan_table_logging() { return (Global.debug_log & 0x8) != 0; }

// Metres; 0 for no track or a track without a segment.
inline double segment_length(const TTrack *track) {
    return track != nullptr && track->Segment ? track->Segment->Length : 0.0;
}
