/*
 * Advances one vehicle through a simulation step. Update gathers track shape, track condition and
 * supply voltage, lets the driver act, runs the physics, moves the vehicle along the track and
 * then animates joints, wheels, pantographs and doors from the result. FastStep runs the physics
 * alone and banks its distance in PendingShift, which the next full Update travels and clears.
 * Collector voltage runs in a loop: UpdatePantographs writes it near the end of one Update, and
 * the following Update reads it as supply. PrepareStep refreshes coupler gaps, and
 * MeanConsistPipePressure walks the coupled neighbours.
 */
#include "vehicle/dynamic_object.h"

#include "ai/auto_driver.h"
#include "foundation/config.h"
#include "foundation/log.h"
#include "foundation/numeric.h"
#include "foundation/timer.h"
#include "foundation/utilities.h"
#include "physics/vehicle_physics.h"
#include "track/traction.h"
#include "track/track.h"
#include "vehicle/vehicle_registry.h"

#include <glm/geometric.hpp>
#include <glm/gtc/constants.hpp>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr double pi = glm::pi<double>();
constexpr int environment_tunnel = 3;
constexpr int environment_bridge = 4;
// Headings further apart than this are no curve but a turned axle.
constexpr double max_heading_difference = 15000.0;
// Seconds a collector may be without voltage before the supply drops.
constexpr double supply_gap_s = 0.2;

// The vehicle's name goes between the two parts, which is why text begins with a space.
struct derailment_reason {
    const char *prefix;
    const char *text;
};
// By the physics' reason code, from 1.
constexpr std::array<derailment_reason, 4> derailment_reasons{{
    {"Bad driving: ", " derailed due to end of track"},
    {"Bad driving: ", " derailed due to too high speed"},
    {"Bad dynamic: ", " derailed due to track width"},
    {"Bad dynamic: ", " derailed due to wrong track type"},
}};

// The supply arriving through couplings on the multiple units that take it.
constexpr int coupling_fed_types = train_type::ezt | train_type::et41 | train_type::et42 | train_type::et40;

// The pantograph sounds standing on one side of the vehicle centre: ahead for
// pantograph 1, behind for pantograph 2.
void start_pantograph_sounds(std::vector<pantograph_sounds> &pairs, bool ahead, bool raise) {
    // A sound placed exactly at the centre, z = 0, belongs to neither side and is not started.
    for (pantograph_sounds &pair : pairs) {
        sound_source &sound = raise ? pair.Raise : pair.Lower;
        const float z = sound.offset().z;
        if (ahead ? z > 0.0f : z < 0.0f) {
            sound.start(2);
        }
    }
}

// One wheel set's angle step in degrees for a distance, or 0 without a diameter.
double wheel_degrees(double distance, double diameter) {
    // One turn covers pi times the diameter, so 1 m on a 1 m wheel gives about 114.6 degrees.
    return diameter > 0.0 ? distance * 360.0 / (pi * diameter) : 0.0;
}

// Keeps forward angles below 360 degrees; angles running backward stay as they go.
double wrap_forward(double degrees) { return degrees > 360.0 ? std::fmod(degrees, 360.0) : degrees; }

} // namespace

// Only banks the distance; the position stays put until Update adds the sum to its own step.
// Without physics the distance is dropped.
void TDynamicObject::AddPendingDistance(double distance) {
    if (Physics) {
        Physics->PendingShift += distance;
    }
}

// Returns false when the vehicle has no physics, is off the track or leaves it during this move,
// and true when the step was done or there was nothing to do. T must not be zero further down,
// because the frame scaling divides by it.
bool TDynamicObject::Update(double dt, double T) {
    if (T == 0.0) {
        return true;
    }
    if (!Physics) {
        return false;
    }
    TVehiclePhysics &physics = *Physics;
    // A vehicle with inactive physics is skipped, unless CabBound keeps it running.
    if (!physics.PhysicsActive && !CabBound) {
        return true;
    }
    if (CurrentTrack == nullptr || !OnTrack) {
        return false;
    }

    // Track shape: the heading change between the axles over their spacing.
    double turn = Axles[0].Angles.z - Axles[1].Angles.z;
    // Zero stands for straight track and remains when the headings agree or lie too far apart to
    // be a curve.
    TrackShape.R = 0.0;
    if (turn != 0.0 && std::abs(turn) <= max_heading_difference) {
        // Brings the difference into the range above -pi up to pi, so headings on either side of a
        // full turn give the small angle between them.
        turn = std::remainder(turn, 2.0 * pi);
        if (turn <= -pi) {
            turn += 2.0 * pi;
        }
        // The axle spacing is taken as the chord of a circle, so the radius is half the chord over
        // the sine of half the turn. With 10 m spacing and a turn of 0.02 rad, R is about -500;
        // its sign is opposite to the turn's.
        const double half_sine = std::sin(0.5 * turn);
        // A difference of whole turns shrinks to zero above and would divide by zero here.
        if (half_sine != 0.0) {
            TrackShape.R = -0.5 * AxleSpacing / half_sine;
        }
    }
    TrackShape.Len = 1.0;
    TrackShape.Gradient = -Direction.y;
    TrackShape.Cant = 0.5 * (Axles[0].Angles.x + Axles[1].Angles.x);

    const TTrack &track = *CurrentTrack;
    TrackParams.Width = track.TrackWidth;
    TrackParams.Friction = track.TrackFriction * Global.friction_factor * Global.weather_friction_factor;
    // Only the low four bits of the category go to the physics.
    TrackParams.Category = track.Category & 0xF;
    TrackParams.Damage = track.TrackDamage;
    TrackParams.Quality = track.TrackQuality;

    // Supply: a collector vehicle keeps its voltage over a short gap.
    if (physics.EnginePower.SourceType == power_supply_kind::CurrentCollector) {
        // The second collector is asked first, then the first, and the couplings only when both
        // are dead and the vehicle type takes supply that way.
        double voltage = physics.CollectorVoltage[1];
        if (voltage == 0.0) {
            voltage = physics.CollectorVoltage[0];
        }
        if (voltage == 0.0 && (physics.VehicleTypeBits & coupling_fed_types) != 0) {
            voltage = physics.CouplerSupplyVoltage();
        }
        if (voltage != 0.0) {
            NoSupplyTime = 0.0;
            Supply.Voltage = voltage;
        } else {
            // Until the limit is passed, Supply.Voltage keeps its last value. With T = 0.1 the
            // first two dead steps reach 0.2 s and hold the voltage; the third, at 0.3 s, cuts it.
            NoSupplyTime += T;
            if (NoSupplyTime > supply_gap_s) {
                Supply.Voltage = 0.0;
                // Logged only for a moving vehicle that has a pantograph up, its main switch
                // closed and no voltage from its couplers, so a deliberate shutdown raises no
                // error.
                if (physics.SpeedKmh > 0.5 && (physics.FrontPantographRaised || physics.RearPantographRaised) &&
                    physics.MainSwitchClosed && physics.CouplerSupplyVoltage() < 0.1) {
                    write_error_log("Bad traction: " + physics.Name + " lost power for " +
                                    format_number(NoSupplyTime, 2) + " sec. at " + format_xyz(Position));
                }
            }
        }
    } else {
        Supply.Voltage = 0.95 * physics.Volt;
    }
    Supply.Frequency = 0.0;
    Supply.MaxCurrent = 7500.0;
    Supply.Resistivity = 0.3;
    TrackParams.SpeedLimit = track.VelocityLimit();

    // The driver acts before StepMotion, so the controls it sets count in this same step.
    if (Driver) {
        if ((Driver->DriveFlags & drive_flags::drives_consist) != 0 &&
            physics.EngineType == engine_kind::ElectricInductionMotor) {
            BlendBrakes(T);
        }
        Driver->Drive(T);
    }

    // Without battery or converter nothing holds the main switch closed.
    if (physics.MainSwitchClosed && !physics.BatteryOn && !physics.ConverterRunning &&
        physics.EngineType != engine_kind::DieselEngine && physics.EngineType != engine_kind::WheelsDriven) {
        // Comes after Drive, so a main switch the driver has just closed without a source is told
        // to open again before the motion is computed.
        const bool unit = (physics.VehicleTypeBits & train_type::ezt) != 0;
        physics.SetMainSwitch(false, unit ? 2 : 0, unit);
    }

    // The motion: the full step plus what the sub-steps gained.
    Vector3D rotation;
    // The physics takes the position with x negated and y and z swapped. If sub-steps banked 0.5 m
    // and this step gives 0.4 m, the vehicle moves 0.9 m in one go.
    const double d = physics.StepMotion(dt, T, TrackShape, TrackParams, Supply,
                                        Vector3D(-Position.x, Position.z, Position.y), rotation) +
                     physics.PendingShift;
    if (Driver) {
        Driver->ScanDistanceMoved += Driver->TravelDirection * d;
    }
    // Must be taken before the move, as FrameMotion is the difference. It is scaled from step to
    // frame: 0.5 m in a T of 0.05 s is 0.1 m for a 0.01 s frame.
    const glm::dvec3 old_position = Position;
    MoveAlongTrack(d);
    FrameMotion = (Position - old_position) / T * frame_timer::frame_delta();
    if (!OnTrack) {
        vehicles_to_drop = true;
        return false;
    }
    // The banked distance has now been travelled; left in place, it would be travelled again on
    // the next step.
    physics.PendingShift = 0.0;
    const double moved = std::abs(d);
    const double speed_kmh = physics.SpeedKmh;

    // Rail joints. A spacing of 0 or less is none: every step would be a joint.
    const double spacing = CurrentTrack != nullptr ? CurrentTrack->SoundDistance : -1.0;
    if (spacing > 0.0) {
        // Countdowns made for another spacing no longer fit, so each wheel set starts afresh from
        // its own offset along the vehicle.
        if (spacing != LastJointSpacing) {
            LastJointSpacing = spacing;
            for (wheel_clatter_entry &entry : WheelClatter) {
                entry.NextJoint = entry.Offset + physics.L;
            }
        }
        if (speed_kmh != 0.0) {
            // Quality sets the loudness: 0 gives 0.8, 10 gives 1.0, and 20 or more gives 1.2,
            // before the tunnel or bridge factor.
            float volume = static_cast<float>(vk38::lerp(0.8, 1.2, std::clamp(CurrentTrack->TrackQuality / 20.0, 0.0, 1.0)));
            if (CurrentTrack->Environment == environment_tunnel) {
                volume *= 1.1f;
            } else if (CurrentTrack->Environment == environment_bridge) {
                volume *= 1.2f;
            }
            // The added 1 keeps the divisor above zero when Vmax is 0. At 50 km/h with a Vmax of
            // 99 the jolt is 0.03.
            const double jolt = vk38::lerp(0.01, 0.05, std::clamp(speed_kmh / (std::max(physics.Vmax, 0.0) + 1.0), 0.0, 1.0));
            for (std::size_t i = 0; i < WheelClatter.size(); ++i) {
                wheel_clatter_entry &entry = WheelClatter[i];
                // NextJoint is the distance left to the next joint, counted down in either
                // direction of travel.
                entry.NextJoint -= moved;
                if (entry.NextJoint >= 0.0) {
                    continue;
                }
                // Adding the spacing, not setting it, carries the overshoot on: 0.1 m left and 0.4
                // m moved gives -0.3, and with 25 m spacing the next joint is 24.7 m away. At
                // walking pace and below the count goes on, but silently.
                entry.NextJoint += LastJointSpacing;
                if (speed_kmh > 2.5) {
                    entry.Sound.set_pitch_factor(entry.Sound.uses_sound_table() ? static_cast<float>(speed_kmh * 0.01)
                                                                                 : 1.0f);
                    entry.Sound.set_volume(volume);
                    entry.Sound.start(0);
                    // The sign alternates with the index, so neighbouring wheel sets push the body
                    // opposite ways.
                    physics.VerticalAcceleration += i % 2 == 1 ? jolt : -jolt;
                }
            }
        }
    }

    // Wheels: leading, driven and trailing sets.
    if (speed_kmh != 0.0) {
        // Leading and trailing sets roll with the distance over ground, while the driven set
        // follows its own revolutions and so can turn faster or slower than the vehicle moves.
        const double run = physics.Velocity * T;
        const std::array<double, 3> steps{wheel_degrees(run, physics.Dl), physics.WheelRevs * T * 360.0,
                                          wheel_degrees(run, physics.Dt)};
        const double per_frame = frame_timer::frame_delta() / T;
        for (std::size_t i = 0; i < steps.size(); ++i) {
            WheelAngles[i] = wrap_forward(WheelAngles[i] + steps[i]);
            WheelAngleSteps[i] = steps[i] * per_frame;
        }
    }

    // Runs after StepMotion, so the voltage under load uses the currents this step left behind.
    UpdatePantographs(T);
    UpdateDoors(T);

    // Section lights follow the battery of the consist's traction vehicle.
    if (ControllingDriver != nullptr) {
        // The lights are toggled, not set, so this relies on ToggleSectionLights flipping
        // SectionLightsOn; otherwise it would be called on each step.
        const TDynamicObject *traction = ControllingDriver->Vehicle;
        const bool battery = traction != nullptr && traction->Physics && traction->Physics->BatteryOn;
        if (battery != SectionLightsOn) {
            ToggleSectionLights();
        }
    } else if (SectionLightsOn) {
        ToggleSectionLights();
    }

    // The physics records a derailment's reason once; it is reported and cleared.
    if (physics.DerailCause >= 1 && physics.DerailCause <= static_cast<int>(derailment_reasons.size())) {
        const derailment_reason &reason = derailment_reasons[physics.DerailCause - 1];
        write_error_log(reason.prefix + Name + reason.text);
    }
    physics.DerailCause = 0;

    if (physics.LoadingState != 0) {
        RefreshLoadModel();
    }
    UpdateLoadExchange(dt);
    return true;
}

// Moves the arms, derives the head height from their angles and sets the collector voltages. Needs
// Physics, which Update has checked. A negative Height marks a broken pantograph.
void TDynamicObject::UpdatePantographs(double T) {
    if (Pantographs.empty()) {
        return;
    }
    TVehiclePhysics &physics = *Physics;
    const bool unit = (physics.VehicleTypeBits & train_type::ezt) != 0;
    const bool powered = physics.BatteryOn || physics.ConverterRunning;
    // The arms rise only with air enough to lift them.
    double step = physics.PantPressure > (unit ? 2.45 : 3.45) ? 0.015 * physics.PantPressure * T : 0.0;
    // Arms need a battery or converter as well as air. At a pressure of 5 and T = 0.02 the step is
    // 0.0015 rad; a step of zero also lets raised arms sink below.
    if (!powered) {
        step = 0.0;
    }
    PantographRaiseStep = step;

    // Index 0 follows the front flag and any other index the rear one; the collector voltages are
    // shared out the same way.
    const auto raised_flag = [&physics](std::size_t k) {
        return k == 0 ? physics.FrontPantographRaised : physics.RearPantographRaised;
    };
    // Contact means less than 1 cm below the wire, and a head pushed above it counts too.
    const auto touches = [&](std::size_t k) {
        const TPantographShape &p = Pantographs[k];
        return raised_flag(k) && p.Height >= 0.0 && p.Wire != nullptr && p.WireHeight - p.Height < 0.01;
    };
    // Two heads on the wire share the current.
    const bool both_touch = Pantographs.size() > 1 && touches(0) && touches(1);
    // Worked out before the loop moves any arm, so both heads are judged at the heights of the
    // same moment. With both touching, 400 A loads each wire with 200 A.
    const double current =
        (physics.TotalCurrent + physics.AuxiliaryCurrent) * (both_touch ? 0.5 : 1.0);

    for (std::size_t k = 0; k < Pantographs.size(); ++k) {
        TPantographShape &p = Pantographs[k];
        const bool raised = raised_flag(k);
        double &voltage = physics.CollectorVoltage[k == 0 ? 0 : 1];
        if (p.Height < 0.0) {
            // Broken: the arms fold up as they hang.
            p.LowerArmAngle = std::max(p.LowerArmAngle - 0.2 * T, p.LowerArmRestAngle);
            p.UpperArmAngle = std::min(p.UpperArmAngle + 0.5 * T, pi);
            voltage = 0.0;
            // Skips the height calculation, so the negative mark survives.
            continue;
        }
        const double gap = p.WireHeight - p.Height;
        if (Global.live_traction || p.Wire != nullptr) {
            if (touches(k)) {
                const double was = voltage;
                voltage = p.Wire->VoltageUnderLoad(Supply.Voltage, current);
                // Sounds only as voltage first appears, not for as long as contact lasts.
                if (was == 0.0 && voltage != 0.0) {
                    start_pantograph_sounds(PantographSounds, k == 0, true);
                }
            } else {
                voltage = 0.0;
            }
        } else {
            // With live traction off and no wire overhead, a head at 1.2 or higher simply gets 95%
            // of the nominal voltage.
            voltage = p.Height >= 1.2 ? 0.95 * physics.Volt : 0.0;
        }

        const double before = p.LowerArmAngle;
        if (!raised || step == 0.0) {
            p.LowerArmAngle = std::max(p.LowerArmAngle - 0.15 * T, p.LowerArmRestAngle);
        } else if (gap > 0.001) {
            // Upright is as far as a lower arm goes, whatever the wire height.
            p.LowerArmAngle = std::min(p.LowerArmAngle + std::min(step, 0.55 * gap), 0.5 * pi);
        } else if (gap < -0.001) {
            // The head is above the wire and the gap negative, so this lowers the arm: -0.01 takes
            // off 0.004 rad.
            p.LowerArmAngle += 0.4 * gap;
        }
        if (p.LowerArmAngle != before && p.UpperArmAngle + p.LowerArmAngle < pi && p.UpperArmLength > 0.0) {
            // The upper arm must span the lower arm's horizontal reach plus the joint spacing. A
            // lower arm of 1 at 60 degrees with a spacing of 0.1 reaches 0.6; an upper arm of 1.2
            // then also stands at 60 degrees, and the head is at about 1.905 plus HeadHeight. The
            // clamp keeps acos from returning NaN when the arm is too short.
            const double reach = (std::cos(p.LowerArmAngle) * p.LowerArmLength + p.JointSpacing) / p.UpperArmLength;
            p.UpperArmAngle = std::acos(std::clamp(reach, -1.0, 1.0));
            p.Height = std::sin(p.UpperArmAngle) * p.UpperArmLength + std::sin(p.LowerArmAngle) * p.LowerArmLength +
                       p.HeadHeight;
        }
    }

    for (std::size_t k = 0; k < std::min<std::size_t>(Pantographs.size(), 2); ++k) {
        if (raised_flag(k)) {
            // Arms the lowering sound again, so it plays once for each time the pantograph comes
            // down.
            PantographLoweredSounded[k] = false;
        } else if (!PantographLoweredSounded[k]) {
            start_pantograph_sounds(PantographSounds, k == 0, false);
            PantographLoweredSounded[k] = true;
        }
    }
}

// Each side runs on its own. Where a unit has a step, opening brings the step out before the door
// moves; closing waits for the delay, shuts the door and only then draws the step in.
void TDynamicObject::UpdateDoors(double T) {
    const TVehiclePhysics &physics = *Physics;
    const bool unit_steps = (physics.VehicleTypeBits & (train_type::ezt | train_type::dmu)) != 0;
    const bool has_step = physics.PlatformMaxShift != 0.0 && physics.PlatformOpenMethod != 2;
    const std::array<bool, 2> open{physics.LeftDoorsOpen, physics.RightDoorsOpen};
    const std::array<double, 2> limit{physics.DoorMaxShiftL, physics.DoorMaxShiftR};
    for (int s = 0; s < 2; ++s) {
        if (open[s] && DoorShift[s] < limit[s]) {
            // A unit's door waits for its step to come out.
            if (!(unit_steps && has_step && DoorStep[s] < 1.0)) {
                DoorShift[s] = std::min(DoorShift[s] + physics.OpenSpeed * T, limit[s]);
            }
            DoorCloseTimer[s] = 0.0f;
        } else if (!open[s] && DoorShift[s] > 0.0) {
            // With a delay of 1 s and T = 0.5, the door stands still for two steps and starts to
            // close on the third.
            DoorCloseTimer[s] += static_cast<float>(T);
            if (DoorCloseTimer[s] > physics.DoorCloseDelay) {
                DoorShift[s] = std::max(DoorShift[s] - physics.CloseSpeed * T, 0.0);
            }
        }
        if (open[s] && DoorStep[s] < 1.0) {
            DoorStep[s] = std::min(DoorStep[s] + physics.PlatformSpeed * T, 1.0);
        } else if (!open[s] && DoorStep[s] > 0.0 && DoorCloseTimer[s] > physics.DoorCloseDelay &&
                   (!unit_steps || DoorShift[s] == 0.0)) {
            // The timer keeps its value after the door has shut, which lets the step go on
            // retracting. The exact test for zero above works because the door's shift is clamped
            // to 0.0.
            DoorStep[s] = std::max(DoorStep[s] - physics.PlatformSpeed * T, 0.0);
        }
        // Above 5 km/h the value runs to 0 within a second, and at lower speed with open doors to
        // 1; otherwise it stays as it is.
        if (physics.SpeedKmh > 5.0) {
            MirrorFold[s] = std::max(MirrorFold[s] - T, 0.0);
        } else if (open[s]) {
            MirrorFold[s] = std::min(MirrorFold[s] + T, 1.0);
        }
    }
}

// Returns false only for an active vehicle off the track. It reuses the track shape and parameters
// of the last Update, since the vehicle does not change place between sub-steps.
bool TDynamicObject::FastStep(double dt) {
    if (dt != 0.0 && Physics && Physics->PhysicsActive) {
        if (!OnTrack) {
            return false;
        }
        Vector3D rotation;
        AddPendingDistance(Physics->StepMotionFast(dt, TrackShape, TrackParams,
                                                   Vector3D(-Position.x, Position.z, Position.y), rotation));
        if (Physics->LoadingState != 0) {
            RefreshLoadModel();
        }
        UpdateLoadExchange(dt);
    }
    return true;
}

void TDynamicObject::PrepareStep() {
    if (!Physics) {
        return;
    }
    TVehiclePhysics &physics = *Physics;
    // Saved first, because UpdateCouplerDistances overwrites the gaps and the lane test below may
    // need the old ones.
    const std::array<double, 2> before{physics.Couplers[0].Gap, physics.Couplers[1].Gap};
    physics.UpdateCouplerDistances();
    // On rails a neighbour is on the same path, so the lane test applies only to other kinds of
    // track.
    if (CurrentTrack == nullptr || (CurrentTrack->Category & track_category::rail) != 0) {
        return;
    }
    for (int end = 0; end < 2; ++end) {
        TCouplerData &coupler = physics.Couplers[end];
        const TDynamicObject *other = Neighbours[end];
        // Only an uncoupled neighbour with a gap under 300 is tested; written as a negation, the
        // comparison also skips a NaN gap.
        if (coupler.Neighbour == nullptr || coupler.CouplingBits != 0 || !(coupler.Gap < 300.0) ||
            other == nullptr || !other->Physics) {
            continue;
        }
        const glm::dvec3 &theirs = NeighbourCoupler[end] == 0 ? other->FrontEnd : other->RearEnd;
        const glm::dvec3 &ours = end == 0 ? FrontEnd : RearEnd;
        // Another lane: the vehicle beside us is no obstacle in the gap.
        if (std::abs(glm::dot(theirs - ours, Side)) > 0.5 * (physics.W + other->Physics->W)) {
            // The sideways offset exceeds half the summed widths, 2.3 m for vehicles 2.5 and 2.1 m
            // wide, so they pass each other. A former gap of 40 is restored, while one of 6 is
            // already too tight and becomes 50.
            coupler.Gap = before[end] < 10.0 ? 50.0 : before[end];
        }
    }
}

// Averages pipe pressure by vehicle length over all vehicles reached through brake pipe couplings:
// 20 m at 5.0 and 10 m at 3.5 give 4.5.
float TDynamicObject::MeanConsistPipePressure() const {
    if (!Physics) {
        return 0.0f;
    }
    double weighted = Physics->L * Physics->PipePressure;
    double length = Physics->L;
    for (int start = 0; start < 2; ++start) {
        const TDynamicObject *vehicle = this;
        int end = start;
        // Bounds the walk, in case the neighbour links form a loop that does not lead back to this
        // vehicle.
        for (int step = 0; step < max_consist_walk; ++step) {
            if (!vehicle->Physics || (vehicle->Physics->Couplers[end].CouplingBits & coupling::brake_pipe) == 0) {
                break;
            }
            const TDynamicObject *next = vehicle->Neighbours[end];
            if (next == nullptr || next == this || !next->Physics) {
                break;
            }
            // The walk enters the next vehicle by one coupler and leaves by the other, so it keeps
            // its direction even when that vehicle is turned round. An index outside 0 and 1 ends
            // the walk before that vehicle is counted.
            end = 1 - vehicle->NeighbourCoupler[end];
            if (end < 0 || end > 1) {
                break;
            }
            weighted += next->Physics->L * next->Physics->PipePressure;
            length += next->Physics->L;
            vehicle = next;
        }
    }
    // Vehicles of no length weigh nothing; alone, the vehicle's own pressure.
    return static_cast<float>(length > 0.0 ? weighted / length : Physics->PipePressure);
}
