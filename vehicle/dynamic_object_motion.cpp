/*
 * Moves a vehicle's two axles along the track and derives its pose from them: position, axes,
 * model matrix, both ends and the physics location. MoveAlongTrack comes first, because the other
 * methods read what it leaves behind: RegisterOnTrack follows the track of axle 0, and
 * UpdateBogies compares the body's heading with that of each axle. Once an axle fails to move,
 * OnTrack stays false through later moves.
 */
#include "vehicle/dynamic_object.h"

#include "model/submodel.h"
#include "physics/vehicle_physics.h"
#include "track/segment.h"
#include "track/track.h"

#include <glm/geometric.hpp>
#include <glm/gtc/constants.hpp>
#include <glm/gtx/rotate_vector.hpp>

#include <algorithm>
#include <cmath>

namespace {

constexpr int environment_flat = 0;
constexpr int environment_canyon = 2;
constexpr int environment_tunnel = 3;

// Light factor of one axle's track where the two axles' environments differ.
float light_factor(int environment) {
    switch (environment) {
    case environment_canyon:
        return 0.65f;
    case environment_tunnel:
        return 0.2f;
    default:
        return 1.0f;
    }
}

} // namespace

void TDynamicObject::MoveAlongTrack(double distance) {
    const double speed_kmh = Physics ? std::abs(Physics->SpeedKmh) : 0.0;
    // EventAxle changes only while both axles share a track, so it cannot switch over as they
    // straddle two. Without Physics the speed is 0 and the dereference below is not reached.
    if (Axles[0].Track == Axles[1].Track && speed_kmh > 2.0) {
        EventAxle = Physics->Velocity >= 0.0 ? 1 : 0;
    }
    // The leading axle first, so that it enters new tracks before the trailing one leaves the old.
    bool moved0 = true;
    bool moved1 = true;
    if (distance > 0.0) {
        moved0 = Axles[0].Move(distance, EventAxle == 0);
        moved1 = Axles[1].Move(distance, EventAxle == 1);
    } else {
        moved1 = Axles[1].Move(distance, EventAxle == 1);
        moved0 = Axles[0].Move(distance, EventAxle == 0);
    }
    OnTrack = OnTrack && moved0 && moved1;
    if (distance == 0.0) {
        return;
    }

    Position = 0.5 * (Axles[0].Location + Axles[1].Location);
    const glm::dvec3 d = Axles[0].Location - Axles[1].Location;
    const double gap = glm::length(d);
    // In a curve the straight gap is shorter than the spacing along the track: 13.9 against 14
    // gives -0.1.
    AxleGapError = gap - AxleSpacing;
    // Both axles on one point leave the previous direction in place.
    if (gap > 0.0) {
        Direction = d / gap;
    }
    const glm::dvec3 across = glm::cross(glm::dvec3(0.0, 1.0, 0.0), Direction);
    const double across_length = glm::length(across);
    // A vertical Direction has no horizontal normal; the previous Side is then kept.
    if (across_length > 0.0) {
        Side = across / across_length;
    }
    Up = glm::cross(Direction, Side);
    // Heading is 0 along +z and a quarter turn along -x.
    Rotation.z = std::atan2(-Direction.x, Direction.z);

    const double roll_sum = Axles[0].Angles.x + Axles[1].Angles.x;
    if (roll_sum != 0.0) {
        // Half the sum is the mean roll of the two axles. Side is then rebuilt from Up, which
        // keeps the three axes perpendicular.
        Up = glm::rotate(Up, 0.5 * roll_sum, Direction);
        Side = glm::normalize(glm::cross(Up, Direction));
    }

    // Rows Side, Up, Direction are orthonormal: the inverse is the transpose,
    // whose columns are those axes.
    ModelMatrix = glm::dmat4(glm::dvec4(Side, 0.0), glm::dvec4(Up, 0.0), glm::dvec4(Direction, 0.0),
                             glm::dvec4(0.0, 0.0, 0.0, 1.0));

    const double half_length = Physics ? 0.5 * Physics->L : 0.0;
    if (Physics) {
        // Applied to the fresh midpoint at each move, so the offsets do not accumulate, and before
        // the ends are computed, so those shift too.
        Position += Side * Physics->DerailTilt;
        Position.y += Physics->DerailSink;
    }
    FrontEnd = Position + Direction * half_length;
    RearEnd = Position - Direction * half_length;
    if (Physics) {
        // The physics measures coupler gaps from its own location, in its axes (-x, z, y).
        Physics->Location = Vector3D(-Position.x, Position.z, Position.y);
    }

    const TTrack *track0 = Axles[0].Track;
    const TTrack *track1 = Axles[1].Track;
    // The pose is already complete here; only the light is left as it was.
    if (track0 == nullptr || track1 == nullptr) {
        return;
    }
    const int e0 = track0->Environment;
    const int e1 = track1->Environment;
    if (e0 == environment_flat && e1 == environment_flat) {
        EnvironmentLight = 0.0f;
    } else if (e0 == e1) {
        if (e0 == environment_canyon) {
            EnvironmentLight = 0.65f;
        } else if (e0 == environment_tunnel) {
            EnvironmentLight = 0.2f;
        }
    } else if (AxleSpacing > 0.0f) {
        const TAxleTracker &axle = Axles[0];
        // How far axle 0 has come into its track, counted from the far end when it runs against
        // the track's direction. From open track into a tunnel with spacing 10, 2.5 m gives t =
        // 0.25 and a light of 0.75 * 1.0 + 0.25 * 0.2 = 0.8.
        const double along = axle.TrackDirection < 0.0 && axle.Segment ? axle.Segment->Length - axle.Distance
                                                                        : axle.Distance;
        // Axles more than one spacing apart along the tracks would leave the blend.
        const double t = std::clamp(along / AxleSpacing, 0.0, 1.0);
        EnvironmentLight = static_cast<float>(light_factor(e1) * (1.0 - t) + light_factor(e0) * t);
    }
}

// Axle 0 alone decides which track holds the vehicle. It leaves the old track before joining the
// new one, and with no new track it ends up on none.
void TDynamicObject::RegisterOnTrack() {
    TTrack *track = Axles[0].Track;
    if (CurrentTrack != track) {
        if (CurrentTrack != nullptr) {
            CurrentTrack->RemoveVehicle(this);
            CurrentTrack = nullptr;
        }
        if (track != nullptr) {
            track->AddVehicle(this);
        }
    }
    EventAxle = 0;
}

void TDynamicObject::UpdateBogies() {
    if (Bogies[0] == nullptr || Bogies[1] == nullptr) {
        return;
    }
    for (int i = 0; i < 2; ++i) {
        // The bogie is a part of the body, so it gets only the difference of headings, in degrees:
        // body 0.10 and axle 0.05 radians give about 2.9.
        BogieRotation[i] = {0.0, 0.0, (Rotation.z - Axles[i].Angles.z) * 180.0 / glm::pi<double>()};
        Bogies[i]->AnimateRotationAngles(BogieRotation[i].x, BogieRotation[i].y, BogieRotation[i].z);
    }
}
