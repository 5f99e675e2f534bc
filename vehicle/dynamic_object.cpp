/*
 * Sets up a vehicle's sounds and keeps its links to neighbours, drivers, tracks and circuits
 * consistent. Links exist twice, in Neighbours here and in the physics' couplers, and clear_link
 * drops both while link writes only the first. LeaveWorld undoes the links and track entries that
 * would otherwise still point at the vehicle, so it has to run before destruction when those
 * objects live on. The remaining methods pass the driver's route plan to the axles and record
 * overhead-wire state in the driver's masks.
 */
#include "vehicle/dynamic_object.h"

#include "ai/auto_driver.h"
#include "physics/vehicle_physics.h"
#include "track/isolated.h"
#include "track/track.h"
#include "vehicle/vehicle_light_list.h"

namespace {

constexpr int general = static_cast<int>(sound_placement::general);
constexpr int engine = static_cast<int>(sound_placement::engine);
constexpr int external = static_cast<int>(sound_placement::external);

sound_source engine_sound() { return sound_source(engine, 50.0f); }
sound_source external_sound(float range = 50.0f) { return sound_source(external, range); }

} // namespace

coupler_sounds::coupler_sounds()
    : Sounds{external_sound(), external_sound(), external_sound(), external_sound(), external_sound(),
             external_sound()} {}

pantograph_sounds::pantograph_sounds() : Raise(external_sound()), Lower(external_sound()) {}

door_sounds::door_sounds()
    : Sounds{external_sound(), external_sound(), external_sound(), external_sound(), external_sound(),
             external_sound(), external_sound()} {}

powertrain_sounds::powertrain_sounds()
    : Inverter(engine_sound()), Relay(engine_sound()), ResistorsOut(engine_sound()), SecondCircuit(engine_sound()),
      ShuntField(engine_sound()), LineBreakerClose(engine_sound()), LineBreakerOpen(engine_sound()),
      Ventilator(engine_sound()), Engine(engine_sound()), Ignition(engine_sound()), Shutdown(engine_sound()),
      DieselInc(engine_sound()), Turbo(engine_sound()), OilPump(engine_sound()), RadiatorFan(engine_sound()),
      RadiatorFan2(engine_sound()), Transmission(engine_sound()), EngageSlippery(engine_sound()) {}

// A zero offset stands for not yet placed, so offsets set earlier survive and a repeated call
// moves nothing already placed elsewhere. A sound meant to sit exactly at the origin cannot be
// told apart and is moved too.
void powertrain_sounds::place_unset(float x, float y, float z) {
    for (sound_source *sound : {&Relay, &ResistorsOut, &SecondCircuit, &ShuntField, &Ventilator, &Engine, &Ignition,
                                &Shutdown, &DieselInc, &Turbo, &OilPump, &RadiatorFan, &RadiatorFan2, &Transmission,
                                &EngageSlippery}) {
        if (sound->offset() == glm::vec3(0.0f)) {
            sound->set_offset(x, y, z);
        }
    }
}

TDynamicObject::TDynamicObject()
    : Converter(engine_sound()), Compressor(engine_sound()), SmallCompressor(engine_sound()), Heater(engine_sound()),
      PneumaticRelay(external_sound()), BrakeSound(external_sound(100.0f)), BrakeAcc(external_sound()),
      Brake(external_sound(100.0f)), Unbrake(external_sound()), BrakeCylinderInc(external_sound()),
      BrakeCylinderDec(external_sound()), Releaser(external_sound()), SlipperySound(external_sound(100.0f)),
      Sand(external_sound()), StartJolt(general, 50.0f),
      Horns{external_sound(1000.0f), external_sound(1000.0f), external_sound(1000.0f)},
      WheelFlat(external_sound(200.0f)), Curve(external_sound(200.0f)), Derail(external_sound(250.0f)),
      Loading(general, 50.0f), Unloading(general, 50.0f) {
    // The axles keep this plain pointer for good, which holds because the vehicle can be neither
    // copied nor moved.
    for (TAxleTracker &axle : Axles) {
        axle.Owner = this;
    }
}

TDynamicObject::~TDynamicObject() {
    // No head-light record outlives its vehicle.
    VehicleLights.remove(this);
    // The driver reads the physics while it goes.
    Driver.reset();
    // Releasing both by hand fixes the order, whatever order the members are declared in.
    Physics.reset();
}

void TDynamicObject::LeaveWorld() {
    // The physics first: it clears the neighbours' records that point back.
    if (Physics) {
        Physics->UnlinkNeighbours();
    }
    for (int end = 0; end < 2; ++end) {
        TDynamicObject *other = Neighbours[end];
        if (other != nullptr) {
            // Both ends of the neighbour are checked, since it may be placed either way round and
            // its matching end is not known from the link alone.
            for (int back = 0; back < 2; ++back) {
                if (other->Neighbours[back] == this) {
                    other->clear_link(back);
                }
            }
        }
        clear_link(end);
    }
    if (CurrentTrack != nullptr) {
        CurrentTrack->RemoveVehicle(this);
        CurrentTrack = nullptr;
    }
    // Each axle holds its own count in a circuit and gives it back here. Clearing Track afterwards
    // keeps a second call from giving it back twice.
    for (TAxleTracker &axle : Axles) {
        if (axle.Track != nullptr && axle.Track->Isolated != nullptr) {
            axle.Track->Isolated->ChangeOccupancy(-1, this);
        }
        axle.Track = nullptr;
        axle.Segment.reset();
    }
    OnTrack = false;
}

void TDynamicObject::SwapDriverWith(TDynamicObject &other) {
    // Only ownership moves; the driver objects stay where they are, so ControllingDriver pointers
    // to them remain valid. Either side may be without a driver, hence the checks before the back
    // pointers are set.
    std::swap(Driver, other.Driver);
    if (Driver) {
        Driver->Vehicle = this;
    }
    if (other.Driver) {
        other.Driver->Vehicle = &other;
    }
}

void TDynamicObject::link(int end, TDynamicObject *other, int other_end) {
    Neighbours[end] = other;
    // The 2 is no valid coupler index, so callers must check for a neighbour before indexing with
    // it.
    NeighbourCoupler[end] = other != nullptr ? other_end : 2;
}

void TDynamicObject::clear_link(int end) {
    Neighbours[end] = nullptr;
    NeighbourCoupler[end] = 2;
    if (Physics) {
        Physics->Couplers[end].Neighbour = nullptr;
    }
}

// A controlling driver's answer is final: its 0 is returned without asking the vehicle's own
// driver. TAxleTracker::EnterTrack takes 0 as having no plan and picks a route itself.
int TDynamicObject::CrossingRouteFor(const TTrack *crossing) const {
    if (ControllingDriver != nullptr) {
        return ControllingDriver->PlannedRouteThrough(crossing);
    }
    return Driver ? Driver->PlannedRouteThrough(crossing) : 0;
}

void TDynamicObject::UpdateOverheadFlags(float value) {
    if (ControllingDriver == nullptr) {
        return;
    }
    // The first mask records that a wire is there, the second that it may be used, so this
    // vehicle's bit is never left in the second alone. With bit 4 set in both, a value of 0 keeps
    // it in the first and clears it in the second. Other bits stay untouched, and an OverheadBit
    // of 0 changes nothing.
    std::uint32_t(&masks)[2] = ControllingDriver->OverheadMasks;
    const auto bit = static_cast<std::uint32_t>(OverheadBit);
    if (value < 0.0f) {
        masks[0] &= ~bit;
        masks[1] &= ~bit;
    } else if (value == 0.0f) {
        masks[0] |= bit;
        masks[1] &= ~bit;
    } else {
        masks[0] |= bit;
        masks[1] |= bit;
    }
}
