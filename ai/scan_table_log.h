#pragma once

#include "foundation/config.h"

// Bit 0x8 of "debuglog" switches on the scan table's lines; callers test it
// before they build a line.
inline bool scan_table_logging() { return (Global.debug_log & 0x8) != 0; }
