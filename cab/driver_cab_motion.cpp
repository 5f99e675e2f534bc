#include "cab/driver_cab.h"

#include "ai/auto_driver.h"
#include "foundation/config.h"
#include "foundation/numeric.h"
#include "foundation/utilities.h"
#include "physics/vehicle_physics.h"
#include "vehicle/dynamic_object.h"

#include <glm/trigonometric.hpp>

#include <algorithm>
#include <cmath>

namespace {

// Ride forces and kicks stop growing here.
constexpr double ride_speed_limit_kmh = 150.0;
constexpr double ride_force_speed_kmh = 0.5;
constexpr double kick_speed_kmh = 25.0;
// At this height the viewer stands on the roof or a step and no longer rides.
constexpr double standing_height_m = 4.0;
// The box keeps the head this far above the floor and below the roof line.
constexpr double head_above_floor_m = 0.5;
constexpr double head_above_top_m = 1.8;
// Above this share of its full strength the hunting sway is heard.
constexpr float hunting_audible_share = 0.025f;

} // namespace

// A full speed not above the onset speed gives a step at the onset speed, so
// that no data divides by zero.
float TDriverCab::hunting_strength(double speed_kmh) const {
    const double onset = huntingSpring[2];
    const double full = huntingSpring[3];
    if (!(full > onset)) {
        return speed_kmh >= onset ? 1.0f : 0.0f;
    }
    const double share = (speed_kmh - onset) / (full - onset);
    return std::isfinite(share) ? static_cast<float>(clamp_value(share, 0.0, 1.0)) : 0.0f;
}

void TDriverCab::UpdateViewerMotion(double dt) {
    if (vehicle == nullptr || occupied == nullptr) {
        return;
    }
    const TVehiclePhysics &p = *occupied;
    const double v = p.SpeedKmh;
    const double h = std::min(ride_speed_limit_kmh, v);

    if (viewerPosition.y < standing_height_m) {
        glm::dvec3 shake(0.0);
        if ((p.EngineType == engine_kind::DieselEngine || p.EngineType == engine_kind::DieselElectric) &&
            p.EngineRevs != 0.0) {
            const double n = p.EngineRevs;
            const double rise = clamp_value((n - engineSpring[1]) * engineSpring[2], 0.0, 1.0);
            const double fade = clamp_value((n - engineSpring[3]) * engineSpring[4], 0.0, 1.0);
            shake.x = std::sin(4.0 * p.EngineAngle) * dt * engineSpring[0] * rise * (1.0 - fade);
        }
        if (huntingSpring[2] > 0.0f && p.TruckHunting) {
            const double phase = wrap_value(huntingSpring[1] * 4.0 * dt * v + huntingPhase, 360.0);
            huntingPhase = std::isfinite(phase) ? static_cast<float>(phase) : 0.0f;
            const float u = hunting_strength(v);
            shake.x += huntingSpring[0] * std::sin(glm::radians(huntingPhase)) * dt * u;
            huntingAudible = u > hunting_audible_share;
        }
        if (h > ride_force_speed_kmh) {
            shake.x += p.LateralAcceleration * dt * -5.0;
            shake.y = -(p.VerticalAcceleration * dt);
            shake.z = p.AccelerationFromVelocity * dt * -1.25;
        }
        glm::dvec3 a = 1.25 * headSpring.ComputeForce(shake, swayOffset);

        // The kick test comes first, then the three components, so a seeded run repeats.
        if (random_between(0.0, h) > kick_speed_kmh) {
            const double e = 2.0 * h;
            const double r1 = random_between(0.0, e);
            const double r2 = random_between(0.0, e);
            const double r3 = random_between(0.0, e);
            const glm::dvec3 kick(((r3 - h) / (4.0 * e)) * mechSpring[0] * 1.25,
                                  ((r2 - h) / (4.0 * e)) * mechSpring[1] * 1.25,
                                  ((r1 - h) / (4.0 * e)) * mechSpring[2] * 1.25);
            a += headSpring.ComputeForce(kick, swayOffset);
        }

        const double d = mechSpring[0] + mechSpring[1] + mechSpring[2];
        swayVelocity -= d * (0.85 * a + 100.0 * swayVelocity) / 200.0;
        swayOffset += swayVelocity * dt;
        // The offset itself is not limited: the head bounces back from the limit.
        if (std::abs(swayOffset.y) > mechSpring[3]) {
            swayVelocity.y = -swayVelocity.y;
        }
        viewerPosition += viewerVelocity * dt;
        headPosition = viewerPosition + glm::dvec3(1.5 * swayOffset.x, 2.0 * swayOffset.y, 1.5 * swayOffset.z);
    } else {
        const double g = std::min(dt, 1.0);
        swayOffset -= swayOffset * g;
        viewerPosition += viewerVelocity * dt;
        swayVelocity.y *= 0.5;
        headPosition = viewerPosition + glm::dvec3(swayOffset.x, 5.0 * swayOffset.y, swayOffset.z);
    }

    // The AI may have moved the driver to the other cab: its definition is loaded once.
    const int occupied_cab = vehicle->Physics->OccupiedCab;
    int record = (occupied_cab == -1) ? 2 : occupied_cab;
    if (record < 0 || record >= static_cast<int>(cabs.size())) {
        record = 0;
    }
    if (vehicle->Driver && vehicle->Driver->AIControlled && record != currentCab) {
        LoadCab(occupied_cab, appearance_file());
    }
    currentCab = record;

    if (!DebugModeFlag) {
        const TCabRecord &box = cabs[static_cast<std::size_t>(currentCab)];
        for (glm::dvec3 *point : {&headPosition, &viewerPosition}) {
            point->x = clamp_value(point->x, box.minX, box.maxX);
            point->y = clamp_value(point->y, box.minY + head_above_floor_m, box.maxY + head_above_top_m);
            point->z = clamp_value(point->z, box.minZ, box.maxZ);
        }
    }
}

void TDriverCab::ResetViewerMotion() {
    viewerVelocity = glm::dvec3(0.0);
    headPosition = glm::dvec3(0.0);
    swayOffset = glm::dvec3(0.0);
    swayVelocity = glm::dvec3(0.0);
}
