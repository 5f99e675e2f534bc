#pragma once

#include "ai/auto_driver.h"
#include "track/track.h"
#include "vehicle/dynamic_object.h"

namespace vk38::test {

// The lowest speed limit of the tracks under the driver's consist; -1 none.
inline double lowest_limit_under(const TAutoDriver &driver) {
    double limit = -1.0;
    for (const TDynamicObject *v = driver.FrontVehicle; v != nullptr; v = v->NextVehicle()) {
        if (v->CurrentTrack != nullptr) {
            limit = min_speed_limit(limit, v->CurrentTrack->VelocityLimit());
        }
        if (v == driver.RearVehicle) {
            break;
        }
    }
    return limit;
}

// The free end of the consist's front vehicle: the end away from the coupler
// named by its orientation (which faces the rest of the consist).
inline glm::dvec3 head_position(const TAutoDriver &driver) {
    const TDynamicObject &front = *driver.FrontVehicle;
    return front.Orientation == 0 ? front.RearEnd : front.FrontEnd;
}

} // namespace vk38::test
