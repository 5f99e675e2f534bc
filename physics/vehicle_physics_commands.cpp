#include "physics/vehicle_physics.h"

// Kept for the next execution; the mask and the command timer stay as they were.
void TVehiclePhysics::ReceiveCommand(const std::string &name, double value1, double value2, const Vector3D &location) {
    LastCommand = name;
    PendingCommand = name;
    PendingValue1 = value1;
    PendingValue2 = value2;
    PendingLocation = location;
}
