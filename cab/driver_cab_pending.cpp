#include "cab/driver_cab.h"

#include "foundation/command.h"

// Operations that later work on the cab builds: each gives its neutral result
// and changes nothing.

void TDriverCab::SetMotorConnectorsOnSections(bool open) {
    // not yet built
}
