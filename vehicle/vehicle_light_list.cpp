/*
 * Holds the head-light records of the vehicles and works out afresh each frame where each light
 * stands, where it points and how bright it is. Records enter and leave with their vehicle, and
 * update reads the vehicle through the stored pointer, so remove has to run before the vehicle is
 * destroyed.
 */
#include "vehicle/vehicle_light_list.h"

#include "physics/vehicle_physics.h"
#include "vehicle/dynamic_object.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace {

constexpr int headlamp_bits = lamp::upper_headlamp | lamp::left_headlamp | lamp::right_headlamp;
constexpr float dimmed_factor = 0.6f;
// The lamps stand this share of the length ahead of and behind the centre.
constexpr double lamp_reach = 0.4;

} // namespace

// Does not look for existing records: a second insert of the same vehicle gives it four, and one
// remove takes them all.
void vehicle_light_list::insert(TDynamicObject *vehicle) {
    for (int end = 0; end < 2; ++end) {
        vehicle_light &light = data.emplace_back();
        light.Owner = vehicle;
        light.End = end;
    }
}

void vehicle_light_list::remove(const TDynamicObject *vehicle) {
    std::erase_if(data, [vehicle](const vehicle_light &light) { return light.Owner == vehicle; });
}

void vehicle_light_list::update() {
    for (vehicle_light &light : data) {
        // A record passed over here keeps the values of its last update.
        if (light.Owner == nullptr || !light.Owner->Physics) {
            continue;
        }
        const TDynamicObject &vehicle = *light.Owner;
        const TVehiclePhysics &physics = *vehicle.Physics;
        // For a length of 20 m the lights stand 8 m either side of the vehicle's position.
        const glm::dvec3 reach = vehicle.Direction * (lamp_reach * physics.L);
        const glm::vec3 direction(vehicle.Direction);
        // The end comes from the record, not from its place in the list, so reordering does no
        // harm.
        if (light.End == 0) {
            light.Location = vehicle.Position + reach;
            light.Direction = direction;
        } else {
            light.Location = vehicle.Position - reach;
            light.Direction = glm::vec3(-direction.x, direction.y, -direction.z);
        }
        // Cleared first, so an end without power or lit headlamps goes dark.
        light.LampCount = 0;
        light.Intensity = 0.0f;
        if (physics.BatteryOn || physics.ConverterRunning) {
            const int end = std::clamp(light.End, 0, 1);
            // A lamp counts only when it is switched on, fitted at this end and one of the three
            // headlamps.
            const int lit = vehicle.LightState(end) & vehicle.FittedLamps[end] & headlamp_bits;
            light.LampCount = std::popcount(static_cast<unsigned>(lit));
            if (light.LampCount > 0) {
                // The logarithm makes each further lamp add less: one gives 0.69, two 1.10, three
                // 1.39; two dimmed lamps give 0.66.
                light.Intensity = std::log(static_cast<float>(light.LampCount) + 1.0f);
                if (vehicle.HeadlightsDimmed) {
                    light.Intensity *= dimmed_factor;
                }
            }
        }
    }
}
