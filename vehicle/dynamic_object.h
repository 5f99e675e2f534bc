#pragma once

#include <glm/vec3.hpp>

#include <array>
#include <string>
#include <vector>

class TAutoDriver;
class TTrack;
class TTraction;
class TVehiclePhysics;

// What a pantograph's wire search reads and writes.
struct pantograph_state {
    double HeadHalfWidth = 0.0;  // metres
    double BestWireHeight = 0.0; // metres above the head base; the largest double before each search
    double HeadHeight = 0.0;     // metres; -1 once broken
    TTraction *Wire = nullptr;   // not owned; null when none
    float HornWidth = 0.0f;      // metres
};

struct pantograph_entry {
    glm::dvec3 Offset{0.0}; // metres along the forward, up and side axes
    pantograph_state State;
};

// A vehicle placed on the track: the part the scene, the track network, memory
// cells and vehicle-command events use.
// Owned by the vehicle table. Header-only until the vehicle subsystem builds it.
class TDynamicObject {
public:
    virtual ~TDynamicObject() = default;

    // Moves both axles along the track network (not yet built).
    virtual void MoveAlongTrack(double) {}
    // The radio-stop signal to the driver (not yet built).
    virtual void TriggerRadioStop() {}
    // The vehicle's bit in its AI driver's overhead-line masks (not yet built).
    virtual void UpdateOverheadFlags(float) {}
    // The per-frame sound update (not yet built).
    virtual void UpdateSounds() {}

    glm::dvec3 Position{0.0};
    glm::dvec3 Front{0.0, 0.0, 1.0}; // unit axes of the vehicle
    glm::dvec3 Up{0.0, 1.0, 0.0};
    glm::dvec3 Side{1.0, 0.0, 0.0};
    std::array<glm::dvec3, 2> EndPoints{}; // coupler end points
    bool EndsReversed = false;             // orders EndPoints
    // The coupler (0 front, 1 rear) through which the consist is walked
    // forward: 1 for a vehicle placed the normal way round, 0 for a reversed one.
    int Orientation = 1;
    TAutoDriver *Driver = nullptr;            // the driver sitting in this vehicle; not owned; null without one
    TAutoDriver *ControllingDriver = nullptr; // the driver of the consist; not owned; null when none
    TVehiclePhysics *Physics = nullptr;       // not owned
    std::string Name;
    std::string Destination = "none";
    TTrack *Track = nullptr; // not owned; the current track
    int OverheadMask = 0;    // the vehicle's bit in its driver's overhead-line masks
    std::vector<pantograph_entry> Pantographs;
};
