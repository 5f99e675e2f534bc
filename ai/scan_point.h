#pragma once

#include <glm/vec3.hpp>

#include <cstdint>
#include <string>

class TTrack;
class basic_event;

// Bits of TScanPoint::Flags; bits 28-31 hold a signed route number.
namespace scan_flags {
constexpr std::uint32_t active = 0x1; // in use; rows without it are ignored and compacted away
constexpr std::uint32_t track = 0x2;
constexpr std::uint32_t reversed = 0x4; // the route runs through the track from its end
constexpr std::uint32_t switch_track = 0x8;
constexpr std::uint32_t switch_position = 0x10;
constexpr std::uint32_t passed = 0x20;
constexpr std::uint32_t end_of_track = 0x40;
constexpr std::uint32_t curve = 0x80;
constexpr std::uint32_t event = 0x100;
constexpr std::uint32_t shunt_speed = 0x200;
constexpr std::uint32_t stop_point = 0x400;
constexpr std::uint32_t permissive_stop = 0x800;
constexpr std::uint32_t outside_station = 0x2000;
constexpr std::uint32_t signal_speed = 0x4000;
constexpr std::uint32_t road_speed = 0x8000;
constexpr std::uint32_t section_speed = 0x20000;
constexpr std::uint32_t proximity_speed = 0x40000;
constexpr int crossing_route_shift = 28;
} // namespace scan_flags

// The signed route number of bits 28-31 (-8..7; 0 none).
int crossing_route_of(std::uint32_t flags);
// The speed at the end of a route: 0 on rail, so a train stops before a buffer
// stop; 20 km/h on roads and rivers.
double end_of_route_speed(const TTrack &track);

// One row of an AI driver's scan of the track ahead: a track where the limit
// changes, a switch or crossing, the end of the route, or an event carrying a
// driver command. Distances in metres from the consist's head (negative once
// passed), speeds in km/h (-1 none). Holds plain pointers; owns nothing.
struct TScanPoint {
    void SetFromTrack(TTrack *track, double distance, std::uint32_t flags);
    // True when the row is a stop signal for the order.
    bool SetFromEvent(basic_event *event, double distance, unsigned order);
    // (Re)reads the event's command into Speed, SectionLength and the command bits.
    void ReadEventCommand();
    // Marks a passed row and refreshes its speed; true when a switch ahead of
    // the head moved since the row was filled.
    bool Refresh();
    bool IsSignalForOrder(unsigned order) const;
    std::string Name() const;
    // The row's line on the driver debug panel.
    std::string Text() const;

    double Distance = 0.0;
    double Speed = -1.0;
    double SectionLength = 0.0; // signed length of a SectionVelocity section
    std::uint32_t Flags = 0;
    bool DistanceAdjusted = false;
    glm::dvec3 Location{0.0};
    TTrack *Track = nullptr;
    basic_event *Event = nullptr;
};
