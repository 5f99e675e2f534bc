/*
 * Keeps the links between the two ends of neighbouring vehicles, and walks trains and tracks along
 * them. Ends are numbered 0 and 1, and the same number indexes Neighbours, NeighbourCoupler and
 * Physics->Couplers; Orientation says which end leads to the next vehicle. A neighbour whose
 * coupling bits are zero is a virtual link: ScanObjects forms it by searching the tracks ahead,
 * and DropVirtualLink removes it when the gap grows. AddCoupling turns such a link into a real
 * connection step by step, while Uncouple checks that release is allowed before ReleaseCoupler
 * cuts it. The consist walks stop after max_consist_walk steps, so a closed ring cannot hang them.
 */
#include "vehicle/dynamic_object.h"

#include "foundation/config.h"
#include "foundation/log.h"
#include "physics/vehicle_physics.h"
#include "track/segment.h"
#include "track/track.h"

#include <glm/geometric.hpp>

#include <cmath>

namespace {

// Tracks one scan or camera search may pass; only zero-length tracks come near it.
constexpr int max_tracks_walked = 10000;

constexpr int gangway = 0x10;

// A vehicle without physics counts as uncoupled, so a nonzero result also proves that Physics may
// be dereferenced; CouplerReleaseState and ReleaseCoupler rely on that. The end is not
// range-checked here.
int coupling_bits(const TDynamicObject &vehicle, int end) {
    return vehicle.Physics ? vehicle.Physics->Couplers[end].CouplingBits : 0;
}

double physics_length(const TDynamicObject &vehicle) { return vehicle.Physics ? vehicle.Physics->L : 0.0; }

// The axle of a vehicle that stands on the track: its event axle when it does.
const TAxleTracker *axle_on(const TDynamicObject &vehicle, const TTrack *track) {
    const TAxleTracker &event_axle = vehicle.Axles[vehicle.EventAxle];
    if (event_axle.Track == track) {
        return &event_axle;
    }
    const TAxleTracker &other = vehicle.Axles[1 - vehicle.EventAxle];
    return other.Track == track ? &other : nullptr;
}

// A track without a segment adds nothing to a walked distance, so the range alone might not end a
// search; max_tracks_walked does.
double segment_length(const TTrack *track) { return track->Segment ? track->Segment->Length : 0.0; }

// The track beyond the end that heading (+1 toward the segment's end) runs
// to; heading turns round when the neighbour runs the other way.
TTrack *track_beyond(TTrack *track, double &heading) { return track->Neighbour(heading > 0.0 ? 1 : 0, heading); }

} // namespace

// A virtual link gives null here, although Neighbours still holds the vehicle. With Orientation 1
// the next vehicle is at end 1 and the previous one at end 0; with Orientation 0 it is the other
// way round.
TDynamicObject *TDynamicObject::NextVehicle() const {
    return coupling_bits(*this, Orientation) != 0 ? Neighbours[Orientation] : nullptr;
}

// One shared bit of the mask is enough here, while FindLastVehicle wants the whole mask.
TDynamicObject *TDynamicObject::NextVehicleCoupled(int mask) const {
    return (coupling_bits(*this, Orientation) & mask) != 0 ? Neighbours[Orientation] : nullptr;
}

TDynamicObject *TDynamicObject::PrevVehicle() const {
    return coupling_bits(*this, 1 - Orientation) != 0 ? Neighbours[1 - Orientation] : nullptr;
}

TDynamicObject *TDynamicObject::PrevVehicleCoupled(int mask) const {
    return (coupling_bits(*this, 1 - Orientation) & mask) != 0 ? Neighbours[1 - Orientation] : nullptr;
}

TDynamicObject *TDynamicObject::StepToNeighbour(int &end) {
    if (end < 0 || end > 1) {
        return nullptr;
    }
    TDynamicObject *const neighbour = coupling_bits(*this, end) != 0 ? Neighbours[end] : nullptr;
    // Leaves the caller at the far end of the neighbour, ready for the next step: entered at its
    // coupler 0, the walk goes on from end 1. The end is rewritten even when null is returned, so
    // test the pointer before using it.
    end = 1 - NeighbourCoupler[end];
    return neighbour;
}

// On return, end names the side of the returned vehicle where the walk stopped, which need not be
// the number passed in. A bad end gives the vehicle itself.
TDynamicObject *TDynamicObject::FindLastVehicle(int &end, int mask) {
    if (end < 0 || end > 1) {
        return this;
    }
    TDynamicObject *current = this;
    for (int step = 0; step < max_consist_walk; ++step) {
        // All bits of the mask must be joined. A mask of 0 never stops the walk here, so it also
        // follows virtual links.
        if ((coupling_bits(*current, end) & mask) != mask) {
            return current;
        }
        TDynamicObject *const neighbour = current->Neighbours[end];
        if (neighbour == nullptr) {
            return current;
        }
        // Equal coupler numbers mean the two vehicles point opposite ways. Leaving by end 0 into
        // the neighbour's coupler 0, the walk must go on through its end 1; entering at coupler 1
        // it keeps end 0.
        if (current->NeighbourCoupler[end] == end) {
            end = 1 - end;
        }
        current = neighbour;
    }
    // The step limit was reached without finding an end. BlendBrakes then collects no vehicles and
    // returns early.
    return nullptr;
}

TDynamicObject *TDynamicObject::LastVehicle(int end, int mask) { return FindLastVehicle(end, mask); }

// Swaps an unpowered ezt vehicle for its powered neighbour across a permanent coupler; in other
// cases the vehicle itself is returned. End 1 is decisive when it qualifies, and end 0 is then not
// looked at.
TDynamicObject *TDynamicObject::PoweredUnitMember() {
    if (!Physics || (Physics->VehicleTypeBits & train_type::ezt) == 0) {
        return this;
    }
    const auto member_at = [this](int end) {
        const TDynamicObject *neighbour = Neighbours[end];
        const bool powered_neighbour = neighbour->Physics && neighbour->Physics->PWR > 1.0;
        return Physics->PWR < 1.0 && powered_neighbour ? Neighbours[end] : this;
    };
    if (Neighbours[1] != nullptr && (Physics->Couplers[1].AllowedFlag & coupling::permanent) != 0) {
        return member_at(1);
    }
    if (Neighbours[0] != nullptr && (Physics->Couplers[0].AllowedFlag & coupling::permanent) != 0) {
        return member_at(0);
    }
    return this;
}

// Puts the other vehicle at this one's next end, and this one at the other's previous end. With
// both Orientations at 1, end 1 here meets end 0 there. Physics and neighbour links are written on
// both sides, since walks may start from either vehicle.
void TDynamicObject::CoupleTo(TDynamicObject *other, int flags) {
    if (other == nullptr || other == this || !Physics || !other->Physics) {
        return;
    }
    const int own_end = Orientation;
    const int other_end = 1 - other->Orientation;
    Physics->Couple(own_end, other_end, other->Physics.get(), flags, true);
    other->Physics->Couple(other_end, own_end, Physics.get(), flags, true);
    Physics->Couplers[own_end].FirstCoupled = 0;
    other->Physics->Couplers[other_end].FirstCoupled = 1;
    link(own_end, other, other_end);
    other->link(other_end, this, own_end);
}

// Makes at most one new connection per call, so joining fully takes repeated calls. It needs a
// neighbour already recorded in the physics coupler, such as ScanObjects leaves there.
void TDynamicObject::AddCoupling(int end) {
    if (end < 0 || end > 1 || !Physics) {
        return;
    }
    TCouplerData &coupler = Physics->Couplers[end];
    TVehiclePhysics *const neighbour = coupler.Neighbour;
    if (neighbour == nullptr) {
        return;
    }
    // A connection is possible only where both facing couplers allow it.
    const int allowed = coupler.AllowedFlag & neighbour->Couplers[coupler.NeighbourSide].AllowedFlag;
    coupler_sounds &sounds = CouplerSounds[end];
    if (coupler.CouplingBits == 0 && (allowed & coupling::mechanical) != 0) {
        if (Physics->Couple(end, 2, neighbour, coupling::mechanical, false)) {
            sounds.Sounds[0].start(0);
            return;
        }
        write_log("Mechanical coupling failed.", log_category::general);
    }
    struct further_bit {
        int bit;
        int sound;
    };
    // The order in which the hoses and cables are joined, one per call.
    static constexpr further_bit further[] = {
        {coupling::brake_pipe, 1}, {coupling::main_pipe, 1}, {coupling::control, 0},
        {gangway, 0},              {coupling::power2, 1},
    };
    for (const further_bit &entry : further) {
        if ((coupler.CouplingBits & entry.bit) != 0 || (allowed & entry.bit) == 0) {
            continue;
        }
        // The bits already joined are passed along with the new one: 0x03 with the gangway added
        // becomes 0x13. A refused connection does not end the call; the next one in the table is
        // tried.
        if (!Physics->Couple(end, 2, neighbour, coupler.CouplingBits | entry.bit, false)) {
            continue;
        }
        sounds.Sounds[entry.sound].start(0);
        if (entry.bit == coupling::brake_pipe || entry.bit == coupling::main_pipe) {
            const bool brake = entry.bit == coupling::brake_pipe;
            UpdateHoseState(end == 0, brake);
            // The hose is shared, so the vehicle opposite must refresh its own end too, and that
            // end may have a different number.
            if (TDynamicObject *other = Neighbours[end]) {
                other->UpdateHoseState(NeighbourCoupler[end] == 0, brake);
            }
        }
        return;
    }
}

int TDynamicObject::CouplerReleaseState(int end) {
    if (end < 0 || end > 1 || coupling_bits(*this, end) == 0) {
        return 0;
    }
    return Physics->UncouplingState(end);
}

int TDynamicObject::ReleaseCoupler(int end) {
    if (end < 0 || end > 1) {
        return 0;
    }
    // The driver is cleared along the whole consist before the coupler is cut, because these walks
    // follow the couplings and could not reach the vehicles beyond the cut afterwards. It stays
    // cleared even if the uncoupling then fails.
    if (ControllingDriver != nullptr) {
        ControllingDriver = nullptr;
        TDynamicObject *vehicle = PrevVehicle();
        for (int step = 0; vehicle != nullptr && vehicle != this && step < max_consist_walk; ++step) {
            vehicle->ControllingDriver = nullptr;
            vehicle = vehicle->PrevVehicle();
        }
        vehicle = NextVehicle();
        for (int step = 0; vehicle != nullptr && vehicle != this && step < max_consist_walk; ++step) {
            vehicle->ControllingDriver = nullptr;
            vehicle = vehicle->NextVehicle();
        }
    }
    if (coupling_bits(*this, end) != 0) {
        Physics->Uncouple(end);
    }
    // Read again after the attempt: 0 means the end is free, anything else is what still holds.
    return coupling_bits(*this, end);
}

int TDynamicObject::Uncouple(int end) {
    if (end < 0 || end > 1) {
        return 0;
    }
    const int bits = coupling_bits(*this, end);
    // Only a negative release state lets the release go ahead, and a permanent coupling is refused
    // whatever the state. An end with nothing joined has state 0 and so returns its 0 bits here.
    if (CouplerReleaseState(end) >= 0 || (bits & coupling::permanent) != 0) {
        return bits;
    }
    const int left = ReleaseCoupler(end);
    if (left != 0) {
        return left;
    }
    CouplerSounds[end].Sounds[0].start(0);
    CouplerSounds[end].Sounds[1].start(0);
    return 0;
}

// The outputs distance and facing_coupler are written only when a vehicle is found. Distance runs
// to the candidate's axle, not to its body.
TDynamicObject *TDynamicObject::NearestVehicleOnTrack(const TTrack *track, double from_distance, double heading,
                                                      int scanning_coupler, double &distance,
                                                      int &facing_coupler) const {
    TDynamicObject *found = nullptr;
    const bool road_like = track->Category > 1;
    for (TDynamicObject *candidate : track->TrackVehicles) {
        if (candidate == this) {
            continue;
        }
        const TAxleTracker *axle = axle_on(*candidate, track);
        if (axle == nullptr) {
            continue;
        }
        // Heading makes the result positive in the scanning direction: from 100 with heading -1,
        // an axle at 70 is 30 ahead. Negative values lie behind.
        const double ahead = (axle->Distance - from_distance) * heading;
        if (ahead < 0.0 || (found != nullptr && ahead >= distance)) {
            continue;
        }
        // A candidate pointing the same way as the scan shows its end 1, an oncoming one its end
        // 0.
        const int facing = axle->TrackDirection * heading > 0.0 ? 1 : 0;
        if (road_like && Physics && candidate->Physics) {
            // Another lane: the bodies pass beside each other.
            const double own = Physics->DerailTilt;
            const double theirs = candidate->Physics->DerailTilt;
            // Equal coupler numbers mean the vehicles face opposite ways, so their offsets lie on
            // opposite sides and add up. Two oncoming vehicles at 1.5 each are 3 apart; doubled, 6
            // exceeds two widths of 2.5, and the candidate is skipped.
            const double separation = scanning_coupler == facing ? own + theirs : own - theirs;
            if (2.0 * std::abs(separation) > Physics->W + candidate->Physics->W) {
                continue;
            }
        }
        found = candidate;
        distance = ahead;
        facing_coupler = facing;
    }
    return found;
}

// A negative direction scans from coupler 1, otherwise from coupler 0. ScanDistance is 10000 when
// nothing is found.
void TDynamicObject::ScanObjects(int direction, double range) {
    const TAxleTracker &axle = Axles[EventAxle];
    TTrack *track = axle.Track;
    const int coupler = direction < 0 ? 1 : 0;
    if (track == nullptr || !Physics) {
        ScanDistance = 10000.0;
        return;
    }
    double heading = direction < 0 ? -axle.TrackDirection : axle.TrackDirection;
    double distance = 0.0;
    int facing = 0;
    TDynamicObject *found = NearestVehicleOnTrack(track, axle.Distance, heading, coupler, distance, facing);
    const TTrack *found_on = track;
    if (found == nullptr) {
        double walked = axle.DistanceToEnd(direction < 0 ? -1 : 1);
        // The range is tested only before entering another track, so a find can lie beyond it:
        // with range 300 and 250 walked, a vehicle 200 into the next track is still reported at
        // 450.
        for (int tracks = 0; walked < range && tracks < max_tracks_walked; ++tracks) {
            track = track_beyond(track, heading);
            if (track == nullptr) {
                break;
            }
            const double entry = heading > 0.0 ? 0.0 : segment_length(track);
            double beyond = 0.0;
            found = NearestVehicleOnTrack(track, entry, heading, coupler, beyond, facing);
            if (found != nullptr) {
                distance = walked + beyond;
                found_on = track;
                break;
            }
            walked += segment_length(track);
        }
    }

    if (Neighbours[coupler] != nullptr && Neighbours[coupler] != found) {
        DropVirtualLink(1.0, direction);
    }
    if (found == nullptr) {
        ScanDistance = 10000.0;
        return;
    }
    // Flags of 0 record the neighbour without joining anything. The found vehicle's side is
    // changed only if it is uncoupled there, so a real coupling of its own survives.
    Physics->Couple(coupler, facing, found->Physics.get(), 0, false);
    link(coupler, found, facing);
    if (found->Physics && coupling_bits(*found, facing) == 0) {
        TDynamicObject *const previous = found->Neighbours[facing];
        if (previous != this) {
            // Translates the coupler number into the side DropVirtualLink expects: end 1 is side
            // -1, end 0 is side 1.
            found->DropVirtualLink(1.0, facing == 1 ? -1 : 1);
        }
        found->Physics->Couple(facing, coupler, Physics.get(), 0, false);
        found->link(facing, this, coupler);
        if (previous != this && DebugModeFlag) {
            write_log("ScanObjects(): formed virtual link between \"" + Name + "\" (coupler " +
                          std::to_string(coupler) + ") and \"" + found->Name + "\" (coupler " +
                          std::to_string(facing) + ")",
                      log_category::general);
        }
    }
    ScanDistance = distance;
    if (distance < 100.0) {
        ScanDistance = Physics->Couplers[coupler].Gap;
    } else if ((found_on->Category & track_category::rail) == 0 && distance > 50.0) {
        // Takes off half of each length: at 150, with vehicles 12 and 10 long, 139 remains.
        ScanDistance = distance - 0.5 * (physics_length(*this) + physics_length(*found));
    }
}

// Scans the end facing the previous vehicle, if nothing is coupled there, and returns the far end
// of the neighbour on the next side, where a walk would go on.
int TDynamicObject::SetOrientation(int value) {
    Orientation = value > 0 ? 1 : 0;
    if (CurrentTrack != nullptr) {
        if (value <= 0 && coupling_bits(*this, 1) == 0) {
            ScanObjects(-1, 300.0);
        } else if (value > 0 && coupling_bits(*this, 0) == 0) {
            ScanObjects(1, 300.0);
        }
    }
    return 1 - NeighbourCoupler[Orientation];
}

void TDynamicObject::DropVirtualLink(double threshold, int side) {
    const int end = side <= 0 ? 1 : 0;
    TDynamicObject *const neighbour = Neighbours[end];
    if (neighbour == nullptr || !Physics || !(Physics->Couplers[end].Gap > threshold)) {
        return;
    }
    const int back = NeighbourCoupler[end];
    // The neighbour may already be linked to another vehicle; its link is cleared only if it still
    // points back here.
    if (back >= 0 && back < 2 && neighbour->Neighbours[back] == this) {
        neighbour->clear_link(back);
    }
    clear_link(end);
}

// Returns the first match in track order, which need not be the closest, and does not leave out
// this vehicle itself. Mode -2 accepts a centre within 10 of the camera; otherwise an end must be
// within 5, and mode becomes 0 for the front or 1 for the rear. The heading comes from the event
// axle, so track must be the one that axle stands on.
TDynamicObject *TDynamicObject::FindVehicleNearCamera(TTrack *track, int direction, double range, int &mode,
                                                      const glm::dvec3 &camera) const {
    const TAxleTracker &axle = Axles[EventAxle];
    double heading = direction < 0 ? -axle.TrackDirection : axle.TrackDirection;
    double counted = axle.DistanceToEnd(direction < 0 ? -1 : 1);
    const auto squared = [&camera](const glm::dvec3 &point) {
        const glm::dvec3 d = point - camera;
        return glm::dot(d, d);
    };
    double previous_length = 0.0;
    for (int tracks = 0; track != nullptr && tracks < max_tracks_walked; ++tracks) {
        for (TDynamicObject *vehicle : track->TrackVehicles) {
            if (mode == -2) {
                if (squared(vehicle->Position) < 100.0) {
                    return vehicle;
                }
            } else if (squared(vehicle->FrontEnd) < 25.0) {
                mode = 0;
                return vehicle;
            } else if (squared(vehicle->RearEnd) < 25.0) {
                mode = 1;
                return vehicle;
            }
        }
        if (tracks > 0) {
            counted += previous_length;
        }
        if (counted > range) {
            break;
        }
        previous_length = segment_length(track);
        track = track_beyond(track, heading);
    }
    return nullptr;
}
