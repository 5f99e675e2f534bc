/*
 * Steps the physics of the vehicles through a frame, keeps raised pantographs on their wire and
 * takes consists that left the network out of the world. Within update, preparation comes first,
 * then rounds of forces and movement, then drop_disabled. OnTrack on each vehicle and the shared
 * vehicles_to_drop flag carry the news of a run-off from the movement step to the clean-up.
 */
#include "vehicle/vehicle_registry.h"

#include "cab/driver_cab.h"
#include "foundation/config.h"
#include "input/companion_link.h"
#include "physics/vehicle_physics.h"
#include "scene/region_grid.h"
#include "simulation/world_state.h"
#include "simulation/region.h"
#include "track/traction.h"
#include "track/track.h"
#include "vehicle/vehicle_light_list.h"

#include <glm/geometric.hpp>

#include <cmath>
#include <limits>

namespace {

// Wire pieces one pantograph may walk in a frame before the grid searches.
constexpr int max_wire_walk = 30;
// Height of the wire a pantograph sees when none is found and wires are not live.
constexpr double assumed_wire_height_m = 1.4;
constexpr int vehicle_names_message = 6;

bool uses_collectors(const TDynamicObject &vehicle) {
    return vehicle.Physics && vehicle.Physics->EnginePower.SourceType == power_supply_kind::CurrentCollector;
}

// Marks every vehicle coupled to this one, both ways, as off the network.
void drop_consist_of(TDynamicObject &vehicle) {
    // Each walk ends at the end of the consist, back at the starting vehicle when the consist
    // forms a ring, or at the step limit. Only marks are set here; drop_disabled does the removal.
    TDynamicObject *next = vehicle.NextVehicle();
    for (int step = 0; next != nullptr && next != &vehicle && step < max_consist_walk; ++step) {
        next->OnTrack = false;
        next = next->NextVehicle();
    }
    TDynamicObject *previous = vehicle.PrevVehicle();
    for (int step = 0; previous != nullptr && previous != &vehicle && step < max_consist_walk; ++step) {
        previous->OnTrack = false;
        previous = previous->PrevVehicle();
    }
}

} // namespace

void vehicle_registry::update(double dt, int n) {
    // Without a sub-step nothing runs, and a pending drop waits for the next call too.
    if (n < 1) {
        return;
    }
    for (const auto &vehicle : *this) {
        if (!vehicle->OnTrack || !vehicle->Physics) {
            continue;
        }
        if (uses_collectors(*vehicle)) {
            track_pantograph_wires(*vehicle);
        }
        vehicle->Physics->UpdateMassAndResistance();
        vehicle->PrepareStep();
    }
    // The relay and switch timers run once over the frame, in the final step.
    const auto compute_forces = [this, dt](double timer_step) {
        // A zero dt skips the forces only; the movement calls below still run.
        if (dt <= 0.0) {
            return;
        }
        for (const auto &vehicle : *this) {
            if (vehicle->OnTrack && vehicle->Physics) {
                vehicle->Physics->ComputeForces(dt, timer_step);
            }
        }
    };
    // With n = 5 and dt = 0.01 this makes four fast steps with a timer step of 0, and the final
    // step gives the timers the whole 0.05 s.
    for (int i = 1; i < n; ++i) {
        compute_forces(0.0);
        for (const auto &vehicle : *this) {
            vehicle->FastStep(dt);
        }
    }
    const double frame_time = dt * n;
    compute_forces(frame_time);
    for (const auto &vehicle : *this) {
        vehicle->Update(dt, frame_time);
    }
    // Runs after the loop, once every vehicle has had its update, so a run-off in this frame is
    // cleared in the same frame.
    drop_disabled();
}

bool vehicle_registry::drop_disabled() {
    if (!vehicles_to_drop) {
        return false;
    }
    // Marking needs a pass of its own: if the last vehicle of a consist ran off, those earlier in
    // the list have to be marked before the removal pass reaches them.
    for (const auto &vehicle : *this) {
        if (!vehicle->OnTrack) {
            drop_consist_of(*vehicle);
        }
    }
    for (const auto &vehicle : *this) {
        if (vehicle->OnTrack) {
            continue;
        }
        // The track pointer is cleared only when the track reports the removal; otherwise it stays
        // and is tried again at the next drop, as dropped vehicles remain in the registry.
        if (vehicle->CurrentTrack != nullptr && vehicle->CurrentTrack->RemoveVehicle(vehicle.get())) {
            vehicle->CurrentTrack = nullptr;
        }
        if (simulation::World.driven_cab != nullptr && simulation::World.driven_cab->vehicle == vehicle.get()) {
            release_driven_cab();
        }
        vehicle->CabBound = false;
        VehicleLights.remove(vehicle.get());
    }
    vehicles_to_drop = false;
    return true;
}

void vehicle_registry::send_vehicle_names(bool drivers_only) const {
    for (const auto &vehicle : *this) {
        if (drivers_only && !vehicle->Driver) {
            continue;
        }
        companion_link::send_name_message(vehicle->Name, vehicle_names_message);
    }
    // Sent even when no name went out, so the receiver always gets the end mark.
    companion_link::send_name_message("none", vehicle_names_message);
}

void vehicle_registry::track_pantograph_wires(TDynamicObject &vehicle) {
    if (!vehicle.Physics) {
        return;
    }
    const TVehiclePhysics &physics = *vehicle.Physics;
    const glm::dvec3 &forward = vehicle.Direction;
    for (std::size_t k = 0; k < vehicle.Pantographs.size(); ++k) {
        TPantographShape &p = vehicle.Pantographs[k];
        // Index 0 follows the front pantograph's state and any other index the rear one's. A
        // lowered pantograph loses its wire but keeps its last WireHeight.
        if (!(k == 0 ? physics.FrontPantographRaised : physics.RearPantographRaised)) {
            p.Wire = nullptr;
            continue;
        }
        // The point at the pantograph's base, not at its raised head, so the WireHeight measured
        // from it is a height above the base.
        const glm::dvec3 head =
            vehicle.Position + vehicle.Side * p.BaseSide + vehicle.Up * p.BaseHeight + forward * p.HeadOffset;
        TTraction *wire = p.Wire;
        bool kept = false;
        for (int walked = 0; wire != nullptr && walked < max_wire_walk; ++walked) {
            // Runs end and parallel wires overlap: only the grid can choose there.
            const double along = glm::dot(wire->Span, forward);
            // A wire square to the vehicle has no extent along it and would make the division
            // below fail.
            if (wire->IsRunEnd() || wire->Parallel != nullptr || along == 0.0) {
                wire = nullptr;
                break;
            }
            // Share of the span at which the wire passes over the pantograph, measured along the
            // vehicle. If contact point 1 lies 10 m behind and the span runs 40 m forward, t is
            // 0.25. Below 0 the walk goes to neighbour 0, above 1 to neighbour 1; the 0.001 margin
            // holds a pantograph at a joint on its present piece.
            const double t = -glm::dot(wire->ContactPoint1 - head, forward) / along;
            if (t < -0.001) {
                wire = wire->Neighbours[0];
                continue;
            }
            if (t > 1.001) {
                wire = wire->Neighbours[1];
                continue;
            }
            const glm::dvec3 offset = wire->ContactPoint1 + wire->Span * t - head;
            // A wire further to the side than half the head's width counts as lost, and the grid
            // has to search.
            if (std::abs(glm::dot(offset, vehicle.Side)) <= p.HalfHeadWidth) {
                p.WireHeight = glm::dot(offset, vehicle.Up);
                kept = true;
            }
            break;
        }
        if (kept) {
            p.Wire = wire;
            continue;
        }
        p.Wire = nullptr;
        // Set before the search so that any wire it finds is lower than the starting value. The
        // search gets the vehicle and the index, and its result is read back from p.
        p.WireHeight = std::numeric_limits<double>::max();
        if (simulation::Region != nullptr) {
            simulation::Region->find_pantograph_wire(&vehicle, static_cast<int>(k));
        }
        // With live traction on, a failed search leaves the height as the search left it, with no
        // assumed wire.
        if (p.Wire == nullptr && !Global.live_traction) {
            p.WireHeight = assumed_wire_height_m;
        }
    }
}
