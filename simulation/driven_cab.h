#pragma once

class TDriverCab;

namespace simulation {

// The user's driven cab; null while nobody drives. Made by create_driven_cab
// and ended only by release_driven_cab (cab/driver_cab.h).
inline TDriverCab *DrivenCab = nullptr;

} // namespace simulation
