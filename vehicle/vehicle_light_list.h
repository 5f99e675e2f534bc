#pragma once

#include <glm/vec3.hpp>

#include <vector>

class TDynamicObject;

// One lit end of a vehicle, as the renderer builds a dynamic light from it.
struct vehicle_light {
    TDynamicObject *Owner = nullptr; // not owned; removed before the vehicle leaves the world
    int End = 0;                     // 0 front (coupler 0), 1 rear
    glm::dvec3 Location{0.0};        // world metres
    glm::vec3 Direction{0.0f};
    glm::vec3 Colour{255.0f / 255.0f, 241.0f / 255.0f, 224.0f / 255.0f};
    float Intensity = 0.0f;
    int LampCount = 0; // headlamps lit at the end
};

// The head-light records of the scenario's vehicles, two per vehicle. The
// renderer may reorder the records in place.
class vehicle_light_list {
public:
    // Two records, end 0 then end 1.
    void insert(TDynamicObject *vehicle);
    // Every record of the vehicle; the others keep their order.
    void remove(const TDynamicObject *vehicle);
    // Per frame: each record's place at its end of the vehicle and, with
    // battery or converter on, the headlamps lit there (end signals do not
    // count): intensity ln(lamps + 1), 0.6 of it dimmed.
    void update();
    void clear() { data.clear(); }

    std::vector<vehicle_light> data;
};

extern vehicle_light_list VehicleLights;
