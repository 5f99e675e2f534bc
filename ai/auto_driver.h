#pragma once

#include <glm/vec3.hpp>

#include <cstdint>
#include <string>

class TDynamicObject;
class TTrack;

// Stop reason of the commands that memory cells and events hand to a driver ("A command").
constexpr int command_stop_reason = 8;

namespace drive_flags {
constexpr std::uint32_t drives_consist = 0x20; // only one driver of a consist has it
} // namespace drive_flags

// The driver of one consist: the part that memory cells and vehicle-command
// events use. The driver itself is not yet built; until it is, the operations
// are virtual with neutral answers, so tests can stand in for a driver.
class TAutoDriver {
public:
    virtual ~TAutoDriver() = default;

    // A command with its two values, an optional world location and a stop
    // reason; true when the driver knows the command. Not yet built: knows none.
    virtual bool HandleCommand(const std::string &text, double value1, double value2, const glm::dvec3 *location,
                               int reason) {
        return false;
    }
    // A command whose location is in the vehicle physics' axis order; a command
    // the driver does not take stays with the vehicle's physics. Not yet built.
    virtual void OfferCommand(const std::string &text, double value1, double value2, const glm::dvec3 &location,
                              int reason) {}
    // Metres to the vehicle found ahead by the last scan. Not yet built: none within range.
    virtual double ObstacleDistance() const { return 10000.0; }
    // Not yet built: the timetable every driver starts with.
    virtual std::string TimetableName() const { return "none"; }
    // Not yet built: an empty timetable.
    virtual int TimetableStationCount() const { return 0; }
    // Not yet built: an empty timetable.
    virtual int TimetableStationIndex() const { return 0; }
    // Not yet built: an empty timetable has no stop.
    virtual bool StopsAtCurrentStation() const { return false; }

    // The planned way through a road crossing (a signed route, 0 none), read
    // by the axles entering it. Not yet built: none planned.
    virtual int PlannedRouteThrough(const TTrack *crossing) const { return 0; }

    std::uint32_t DriveFlags = 0x182;
    TDynamicObject *Vehicle = nullptr; // the vehicle the driver sits in; not owned
    int TravelDirection = 0;           // -1, 0 or 1 relative to Vehicle
    // Bits of the consist's vehicles: [0] under a wire, [1] under a usable wire.
    std::uint32_t OverheadMasks[2] = {0, 0};
    double ScanDistanceMoved = 0.0;    // metres
    double MaxCylinderPressure = 0.0; // highest brake-cylinder pressure in the consist
};
