#include <algorithm>
#include <cmath>

#include "foundation/log.h"
#include "foundation/utilities.h"
#include "physics/vehicle_physics.h"

namespace {

bool valid_side(int side) { return side == 0 || side == 1; }

TCouplerData &facing_coupler(TCouplerData &coupler) {
    return coupler.Neighbour->Couplers[coupler.NeighbourSide];
}

} // namespace

int SideSign(int side) {
    switch (side) {
    case 0:
        return -1;
    case 1:
        return 1;
    default:
        return 0;
    }
}

int FacingSign(int side, int neighbour_side) { return side == neighbour_side ? -1 : 1; }

double CouplerGap(const Vector3D &a, const Vector3D &b, double length_a, double length_b) {
    return std::hypot(b.x - a.x, a.y - b.y) - (length_a + length_b) * 0.5;
}

double CollisionImpulse(double &velocity_a, double &velocity_b, double mass_a, double mass_b, double beta,
                        bool not_coupled) {
    // a is the rear vehicle of the pair, b the front one: a slower a separates.
    if (velocity_a < velocity_b && not_coupled)
        return 0.0;
    const double mass_sum = mass_a + mass_b;
    if (!(mass_sum > 0.0))
        return 0.0;
    const double kept = std::sqrt(std::max(1.0 - beta, 0.0));
    const double a = ((mass_a - mass_b) * velocity_a + 2.0 * mass_b * velocity_b) / mass_sum;
    const double b = ((mass_b - mass_a) * velocity_b + 2.0 * mass_a * velocity_a) / mass_sum;
    // The damping takes energy out of the motion relative to the pair's centre
    // of mass only: scaling the velocities themselves would brake a whole
    // train at speed at every buffer contact and lose momentum.
    const double centre = (mass_a * velocity_a + mass_b * velocity_b) / mass_sum;
    velocity_a = centre + kept * (a - centre);
    velocity_b = centre + kept * (b - centre);
    return (b - a) * mass_a * (1.0 - beta);
}

double TVehiclePhysics::UpdateCouplerGap(int side) {
    if (!valid_side(side))
        return 0.0;
    TCouplerData &coupler = Couplers[side];
    if (coupler.Neighbour != nullptr)
        coupler.Gap = CouplerGap(Location, coupler.Neighbour->Location, L, coupler.Neighbour->L);
    return coupler.Gap;
}

void TVehiclePhysics::UpdateCouplerDistances() {
    for (int side = 0; side < 2; ++side)
        if (Couplers[side].Neighbour != nullptr)
            UpdateCouplerGap(side);
}

bool TVehiclePhysics::Couple(int side, int neighbour_side, TVehiclePhysics *neighbour, int bits, bool forced) {
    if (neighbour == nullptr || !valid_side(side) || !(valid_side(neighbour_side) || neighbour_side == 2))
        return false;
    TCouplerData &coupler = Couplers[side];
    if (neighbour_side != 2)
        coupler.NeighbourSide = neighbour_side;
    coupler.Neighbour = neighbour;
    UpdateCouplerGap(side);
    if (bits == 0)
        return false;
    TCouplerData &other = facing_coupler(coupler);
    if (!forced && (coupler.Gap > 0.01 || coupler.CType == coupler_kind::none || coupler.CType != other.CType))
        return false;
    if (coupler.CouplingBits == 0) {
        coupler.FirstCoupled = 1;
        other.FirstCoupled = 0;
    }
    coupler.CouplingBits = bits;
    other.CouplingBits = bits;
    // The neighbour's NeighbourSide stays as the vehicle layer recorded it.
    other.Neighbour = this;
    other.Gap = coupler.Gap;
    return true;
}

int TVehiclePhysics::UncouplingState(int side) {
    if (!valid_side(side) || Couplers[side].Neighbour == nullptr)
        return 0;
    const int bits = Couplers[side].CouplingBits;
    if ((bits & coupling::mechanical) == 0 || (DamageFlags & damage::coupler_broken) != 0)
        return -bits;
    UpdateCouplerGap(side);
    const TCouplerData &coupler = Couplers[side];
    // A tightened screw coupler cannot be lifted off the hook.
    if (coupler.CType == coupler_kind::Screw && coupler.Gap >= 0.0 && coupler.Gap <= 0.2)
        return bits;
    return -bits;
}

bool TVehiclePhysics::Uncouple(int side) {
    if (!valid_side(side) || Couplers[side].Neighbour == nullptr)
        return true;
    const int state = UncouplingState(side);
    TCouplerData &coupler = Couplers[side];
    TCouplerData &other = facing_coupler(coupler);
    if (state < 0) {
        coupler.CouplingBits = 0;
        other.CouplingBits = 0;
        return true;
    }
    if (state > 0) {
        coupler.CouplingBits &= coupling::mechanical;
        other.CouplingBits &= coupling::mechanical;
    }
    return false;
}

void TVehiclePhysics::UnlinkNeighbours() {
    for (TCouplerData &coupler : Couplers) {
        if (TVehiclePhysics *neighbour = coupler.Neighbour) {
            for (TCouplerData &back : neighbour->Couplers) {
                if (back.Neighbour == this) {
                    back.Neighbour = nullptr;
                    back.CouplingBits = 0;
                }
            }
        }
        coupler.Neighbour = nullptr;
        coupler.CouplingBits = 0;
    }
}

// Spring and damper on the gap predicted from the shifts the vehicle layer
// has yet to apply: buffers in compression, the coupling in tension.
double TVehiclePhysics::CouplerForce(int side, double dt) {
    if (!valid_side(side))
        return 0.0;
    TCouplerData &coupler = Couplers[side];
    coupler.CollisionPending = 0;
    TVehiclePhysics *neighbour = coupler.Neighbour;
    if (neighbour == nullptr)
        return 0.0;
    const int ns = coupler.NeighbourSide;
    TCouplerData &other = neighbour->Couplers[ns];
    const bool coupled = coupler.CouplingBits != 0;

    const double shift = side == 0 ? FacingSign(0, ns) * neighbour->PendingShift - PendingShift
                                   : PendingShift - FacingSign(1, ns) * neighbour->PendingShift;
    const double predicted = 10.0 * shift + coupler.Gap;
    const double closing = Velocity - FacingSign(side, ns) * neighbour->Velocity;

    if (predicted < 0.0 && predicted < coupler.Deformation && closing < -0.5) {
        coupler.CouplerSounds |= 4;
        if (std::abs(closing) > 5.0)
            coupler.CouplerSounds |= 1;
    } else if (coupled && predicted > 0.001 && coupler.Deformation <= 0.001 && std::abs(closing) > 0.005 &&
               SpeedKmh > 1.0) {
        coupler.CouplerSounds |= 2;
        if (std::abs(closing) > 0.035)
            coupler.CouplerSounds |= 1;
    }

    if (!coupled && coupler.Gap >= 0.0)
        return 0.0;
    const double restitution = coupled ? (coupler.beta + other.beta) / 2.0 : coupler.beta;
    const double damping = coupled ? (coupler.FmaxB + coupler.FmaxC + other.FmaxC + other.FmaxB) * 0.1 * 0.5
                                   : (coupler.FmaxB + coupler.FmaxC) * 0.1;

    const double previous = coupler.Deformation;
    coupler.Deformation = predicted;
    // The spring gives back only part of its force while it relaxes.
    const bool growing = std::abs(predicted) - std::abs(previous) > 0.0;
    const double u = SideSign(side);
    double force = 0.0;
    if (predicted > 0.0) {
        const double spring = predicted * (other.kC + coupler.kC) * -0.5 * u;
        force = (growing ? spring : spring * restitution) - damping * closing * restitution;
        if (predicted > other.DmaxC + coupler.DmaxC)
            coupler.CollisionPending = 1;
    } else if (predicted < 0.0) {
        const double spring = predicted * (other.kB + coupler.kB) * -0.5 * u;
        force = (growing ? spring : spring * restitution) - damping * closing * restitution;
        if (-predicted > other.DmaxB + coupler.DmaxB) {
            coupler.CollisionPending = 1;
            if (coupler.CType == coupler_kind::Automatic && coupler.CouplingBits == 0)
                coupler.CouplingBits = 39;
        }
    }
    if (coupler.CouplingBits != 0)
        other.CouplerForceN = -force;
    return force;
}

// Buffers or coupling at the end of their travel: the two vehicles exchange
// momentum at once; a stretched coupling may break under the impulse.
void TVehiclePhysics::CouplerCollision(int side, double dt) {
    if (!valid_side(side) || !(dt > 0.0))
        return;
    TCouplerData &coupler = Couplers[side];
    TVehiclePhysics *neighbour = coupler.Neighbour;
    if (neighbour == nullptr)
        return;
    const int ns = coupler.NeighbourSide;
    TCouplerData &other = neighbour->Couplers[ns];
    const int bits_before = coupler.CouplingBits;

    // The neighbour's velocity counts along our own front; a neighbour that
    // faces us the other way round has it reversed.
    const double facing = FacingSign(side, ns);
    double own = Velocity;
    double theirs = facing * neighbour->Velocity;
    const double beta = (other.beta + coupler.beta) / 2.0;
    const bool not_coupled = coupler.CouplingBits == 0;
    const double impulse = side == 0
                               ? CollisionImpulse(own, theirs, TotalMass, neighbour->TotalMass, beta, not_coupled)
                               : CollisionImpulse(theirs, own, neighbour->TotalMass, TotalMass, beta, not_coupled);
    // The velocities jump; the jump stays out of Acceleration, which the next
    // steps integrate again as the history of the velocity step.
    Velocity = own;
    neighbour->Velocity = facing * theirs;
    const double impulse_force = impulse / dt;

    if (coupler.Deformation > 0.0 && bits_before != 0 &&
        random_failure_check(std::abs(impulse_force), (coupler.FmaxC + 1.0) * 5.0, 0.02)) {
        if (change_flag_bits(DamageFlags, damage::coupler_broken))
            StateChanged = 1;
        if ((bits_before & coupling::brake_pipe) != 0)
            AlarmChain = 1;
        coupler.CouplingBits = 0;
        other.CouplingBits = 0;
        write_log("Bad driving: " + Name + " broke a coupler");
    }
}
