/*
 * Ties the user's cab to a vehicle and moves it between that vehicle's ends. Binding picks three
 * physics pointers: the occupied vehicle's own, the one the controls act on, and a possible second
 * powered unit. Entering a vehicle binds first, then loads its cab definition, then resends the
 * reverser direction, since the later steps read the pointers set by the first. The view functions
 * turn cab-frame points into vehicle-relative or world positions. The cab object itself hangs on a
 * raw pointer in the world state, created and deleted by the last two functions.
 */
#include "cab/driver_cab.h"

#include "ai/auto_driver.h"
#include "foundation/log.h"
#include "physics/vehicle_physics.h"
#include "simulation/world_state.h"
#include "vehicle/dynamic_object.h"

#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>

#include <cassert>

namespace {

// Above this a vehicle counts as powered, below it as a trailer.
constexpr double powered_kw = 1.0;
// Measured up from the cab box's floor, so a floor at 1.2 m puts the leaning head at 2.7 m.
constexpr double window_head_height_m = 1.5;

// The physics at a coupler when the coupler allows the bit and has a neighbour.
TVehiclePhysics *coupled_over(const TVehiclePhysics &own, int side, int allowed_bit) {
    const TCouplerData &coupler = own.Couplers[static_cast<std::size_t>(side)];
    return (coupler.AllowedFlag & allowed_bit) != 0 ? coupler.Neighbour : nullptr;
}

// The fourth component 1.0 makes the matrix's translation apply to the point; with 0.0 it would
// only be rotated.
glm::dvec3 through_model_matrix(const TDynamicObject &vehicle, const glm::dvec3 &point) {
    const glm::dvec4 moved = vehicle.ModelMatrix * glm::dvec4(point, 1.0);
    return {moved.x, moved.y, moved.z};
}

} // namespace

TCabGauge &TCabRecord::Gauge(int index) {
    if (index < 0) {
        // Appending at the end of a deque leaves references to its existing elements valid, which
        // a vector would not guarantee.
        return gauges.emplace_back();
    }
    assert(static_cast<std::size_t>(index) < gauges.size());
    return gauges[static_cast<std::size_t>(index)];
}

TCabButton &TCabRecord::Button(int index) {
    if (index < 0) {
        return buttons.emplace_back();
    }
    assert(static_cast<std::size_t>(index) < buttons.size());
    return buttons[static_cast<std::size_t>(index)];
}

void TCabControlMap::Add(const TCabGauge &control, const std::string &keyword) {
    if (control.subModel != nullptr) {
        // emplace leaves an existing entry untouched, so the first keyword entered for a sub-model
        // wins.
        names.emplace(control.subModel, keyword);
    }
}

std::string TCabControlMap::NameOf(const TSubModel *sub_model) const {
    const auto found = names.find(sub_model);
    return found != names.end() ? found->second : std::string();
}

void TCabControlMap::Clear() {
    names.clear();
    names.rehash(8);
}

TDriverCab::TDriverCab() {
    BindVehicle(nullptr);
}

TDriverCab::~TDriverCab() = default;

TCabGauge &TDriverCab::universal(int digit) {
    assert(digit >= 0 && digit <= 9);
    // Relies on the ten generic enumerators being consecutive: digit 3 gives universal0 + 3, which
    // is universal3.
    return gauge(static_cast<cab_gauge>(static_cast<int>(cab_gauge::universal0) + digit));
}

void TDriverCab::BindVehicle(TDynamicObject *target) {
    // Must be set before bind_controlled_unit runs, because that reads the neighbours through this
    // member.
    vehicle = target;
    TVehiclePhysics *own = (target != nullptr) ? target->Physics.get() : nullptr;
    controlled = own;
    occupied = own;
    // Also on unbinding, so that no pointer into a vehicle left behind stays.
    secondUnit = nullptr;
    if (own == nullptr) {
        return;
    }
    if ((own->VehicleTypeBits & train_type::ezt) != 0) {
        bind_controlled_unit(*own);
    }
    if (own->PWR > powered_kw) {
        TVehiclePhysics *other = coupled_over(*own, 1, coupling::control);
        // Side 0 is tried only when side 1 yields no physics at all; an unpowered neighbour on
        // side 1 ends the search and leaves secondUnit null.
        if (other == nullptr) {
            other = coupled_over(*own, 0, coupling::control);
        }
        if (other != nullptr && other->PWR > powered_kw) {
            secondUnit = other;
        }
    }
}

// The first side with a neighbour over an allowed permanent coupling decides,
// powered or not.
void TDriverCab::bind_controlled_unit(TVehiclePhysics &own) {
    for (const int side : {1, 0}) {
        if (vehicle->Neighbours[static_cast<std::size_t>(side)] == nullptr ||
            (own.Couplers[static_cast<std::size_t>(side)].AllowedFlag & coupling::permanent) == 0) {
            continue;
        }
        const TVehiclePhysics *neighbour = own.Couplers[static_cast<std::size_t>(side)].Neighbour;
        // With own power 0 and a neighbour at 500, control passes to the neighbour while occupied
        // stays on the own physics. A vehicle that is itself powered keeps its own controls.
        if (own.PWR < powered_kw && neighbour != nullptr && neighbour->PWR > powered_kw) {
            controlled = own.Couplers[static_cast<std::size_t>(side)].Neighbour;
        }
        return;
    }
}

// Needs a bound vehicle with physics; callers check both first.
std::string TDriverCab::appearance_file() const {
    return vehicle->AssetPath + vehicle->Physics->DefinitionName + ".mmd";
}

bool TDriverCab::EnterVehicle(TDynamicObject *target, bool force) {
    if (target == nullptr) {
        return false;
    }
    if (!target->Driver) {
        write_error_log("Bad config: can't take control of inactive vehicle \"" + target->Name + "\"",
                        log_category::general);
        return false;
    }
    BindVehicle(target);
    if (!force && !vehicle->Driver) {
        return false;
    }
    vehicle->CabBound = true;

    headSpring.SetCoefficients(125.0, 0.002);
    viewerPosition = glm::dvec3(0.0);
    swayVelocity = glm::dvec3(0.0);
    lineBreakerTimer = 0.0f;
    mechSpring = {0.2, 0.2, 0.1, 0.15, 0.05, 0.1};

    // The physics test also covers the reverser code below: controlled is never null once the own
    // physics exists.
    if (!vehicle->Physics || !LoadInternalData(appearance_file())) {
        return false;
    }
    currentCab = 0;
    // Stepping away and back sends the direction to every coupled vehicle again.
    if (controlled->ReverserPosition > 0) {
        controlled->StepReverserBackward();
        controlled->StepReverserForward();
    } else if (controlled->ReverserPosition < 0) {
        // Mirrors the branch above so that the first step goes towards neutral and the second
        // returns. At 0 nothing is stepped.
        controlled->StepReverserForward();
        controlled->StepReverserBackward();
    }
    return true;
}

bool TDriverCab::ChangeCab(int direction) {
    if (vehicle == nullptr || !vehicle->Physics) {
        return false;
    }
    TVehiclePhysics &physics = *vehicle->Physics;
    if (!vehicle->Driver || vehicle->Driver->AIControlled) {
        const int moved = physics.OccupiedCab + direction;
        // From 1, a direction of 1 would give 2, so the index stays at 1.
        if (moved >= -1 && moved <= 1) {
            physics.OccupiedCab = moved;
        }
        return false;
    }
    physics.DeactivateCab();
    // The index must change first, since LoadCab is passed the new value; a refused change skips
    // the load and the old cab is activated again below.
    if (physics.ChangeOccupiedCab(direction) && LoadCab(physics.OccupiedCab, appearance_file())) {
        physics.ActivateCab();
        vehicle->Driver->ScanConsist(4);
        return true;
    }
    physics.ActivateCab();
    return false;
}

glm::dvec3 TDriverCab::ViewerWorldPosition() const {
    if (vehicle == nullptr) {
        return headPosition;
    }
    return vehicle->Position + through_model_matrix(*vehicle, headPosition);
}

glm::dvec3 TDriverCab::WindowViewPosition(bool left) const {
    if (vehicle == nullptr || (currentCab != 1 && currentCab != 2)) {
        return glm::dvec3(0.0);
    }
    const TCabRecord &cab = cabs[static_cast<std::size_t>(currentCab)];
    glm::dvec3 head;
    // Left and right swap sides between the two cabs because they face opposite ways along z.
    if (currentCab == 1) {
        head = {left ? cab.maxX : cab.minX, cab.minY + window_head_height_m, cab.maxZ};
    } else {
        head = {left ? cab.minX : cab.maxX, cab.minY + window_head_height_m, cab.minZ};
    }
    // Unlike ViewerWorldPosition, the vehicle's position is not added here.
    return through_model_matrix(*vehicle, head);
}

TDriverCab &create_driven_cab() {
    if (simulation::World.driven_cab == nullptr) {
        // Ownership passes to the raw world pointer, and release_driven_cab takes it back to
        // delete the cab.
        simulation::World.driven_cab = std::make_unique<TDriverCab>().release();
    }
    return *simulation::World.driven_cab;
}

void release_driven_cab() {
    // The cab is destroyed when this local goes out of scope, after the world pointer is cleared
    // and the vehicle's flag is reset through it.
    const std::unique_ptr<TDriverCab> cab(simulation::World.driven_cab);
    simulation::World.driven_cab = nullptr;
    if (cab && cab->vehicle != nullptr) {
        cab->vehicle->CabBound = false;
    }
}
