#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string_view>

#include "foundation/config.h"
#include "foundation/numeric.h"
#include "foundation/utilities.h"
#include "physics/brakes/brake.h"
#include "physics/vehicle_physics.h"

namespace {

constexpr double gravity = 9.81;
constexpr double pi = std::numbers::pi;

// -1, 0 or +1. A vehicle at rest gets no resistance or brake force pushing it
// either way; where a rule needs +1 at zero it uses sign_of.
double signum(double x) { return (x > 0.0) - (x < 0.0); }

bool carries_power(const TCouplerData &coupler, bool heating_on) {
    return (coupler.CouplingBits & coupling::power) != 0 ||
           (heating_on && (coupler.CouplingBits & coupling::power2) != 0);
}

// The neighbour's coupler at its other end, the one facing away from us.
const TCouplerData &far_coupler(const TCouplerData &coupler) {
    return coupler.Neighbour->Couplers[coupler.NeighbourSide == 0 ? 1 : 0];
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

struct load_unit_mass {
    std::string_view name;
    double kg;
};
// Mass of one unit of a load counted in pieces; other loads count in tonnes.
constexpr std::array<load_unit_mass, 5> load_unit_masses{{
    {"passengers", 80.0},
    {"luggage", 100.0},
    {"cars", 1200.0},
    {"containers", 8000.0},
    {"transformers", 50000.0},
}};

} // namespace

// Forces for the next motion step; while the vehicle rests they stay as they were.
void TVehiclePhysics::ComputeForces(double dt, double timer_step) {
    if (PhysicsActive) {
        ResistanceForce = MotionResistance();
        SpeedKmh = std::abs(Velocity) * 3.6;
        WheelRevs = WheelRevolutions();
        // Magnetic track brake drops onto the rail in emergency braking at speed.
        if ((BM & 128) != 0 && PipePressure < 3.0 && SpeedKmh > 45.0 && (BrakeDelayMode & brake_delay_Mg) != 0)
            ResistanceForce += TBF;

        MainSwitchTimer += timer_step;
        if (EngineType == engine_kind::ElectricSeriesMotor)
            RelayTimer += timer_step;

        const bool power_line = (Couplers[0].CouplingBits & coupling::power) != 0 ||
                                (Couplers[1].CouplingBits & coupling::power) != 0;
        if (EngineType == engine_kind::ElectricSeriesMotor && MainSwitchClosed)
            MotorSupplyVoltage = (ActivatedCab != 0 ? DriveDirection : ReverserPosition) * RunningSupply.Voltage;
        else if (EngineType == engine_kind::ElectricInductionMotor || power_line)
            MotorSupplyVoltage =
                std::max({Couplers[1].LineVoltage, Couplers[0].LineVoltage, RunningSupply.Voltage});
        else
            MotorSupplyVoltage = 0.0;

        DriveForce = PWR > 0.0 ? TractionStep(dt) : 0.0;
        BrakeForce = ComputeBrakeForce();
        AdhesionStep(dt);

        for (int side = 0; side < 2; ++side) {
            TCouplerData &coupler = Couplers[side];
            if (coupler.Neighbour != nullptr) {
                coupler.CouplerForceN = CouplerForce(side, dt);
                DriveForce += coupler.CouplerForceN;
            } else {
                coupler.CouplerForceN = 0.0;
            }
        }
        DriveForce += Weight * RunningShape.Gradient;
        ResistanceForce += BrakeForce;
        TotalForce = DriveForce - ResistanceForce * signum(Velocity);
    }

    // Rest: a standing vehicle without an active cab stops computing forces
    // after 5 s; a moving neighbour wakes it. Units of type "ezt" never rest.
    if (ActivatedCab == 0 && SpeedKmh < 0.0001 && std::abs(Acceleration) < 0.0001 &&
        VehicleTypeBits != train_type::ezt) {
        if (!PhysicsActive) {
            for (const TCouplerData &coupler : Couplers) {
                const TVehiclePhysics *neighbour = coupler.Neighbour;
                if (neighbour != nullptr &&
                    (neighbour->SpeedKmh > 0.0001 || std::abs(neighbour->Acceleration) > 0.0001))
                    WakeUp();
            }
        }
        if (MainSwitchTimer > 5.0)
            PhysicsActive = false;
    } else {
        PhysicsActive = true;
    }
}

void TVehiclePhysics::AdhesionStep(double dt) {
    const double wheel_force = DriveForce - BrakeForce * signum(Velocity);
    if (SpeedKmh > 0.001 && std::abs(wheel_force) > AdhesionCoefficient(RunningTrack.Friction) * Weight)
        WheelSlip = true;
    // Without a moment of inertia the wheels cannot be turned; validation
    // rejects such a vehicle.
    if (!WheelSlip || WheelsAIM <= 0.0 || D <= 0.0f)
        return;

    const double rim = pi * D;
    // Rolling revolutions times the rim give the speed back only to rounding;
    // that residue is no slip, and its sign must not end a slip as it starts.
    double slip_before = WheelRevs * rim - Velocity;
    if (std::abs(slip_before) < 1e-9)
        slip_before = 0.0;
    const double adhesion = AdhesionCoefficient(RunningTrack.Friction);
    const double revs =
        WheelRotationStep(wheel_force - adhesion * signum(slip_before) * Weight, dt, WheelRevs);
    const double slip_after = revs * rim - Velocity;
    const double adhesion_force = adhesion * Weight * signum(slip_after);
    const double sv = signum(Velocity);
    if (sv * adhesion_force > 0.0) {
        DriveForce = sv * BrakeForce + adhesion_force;
    } else if (sv * DriveForce > 0.0) {
        BrakeForce = sv * DriveForce - sv * adhesion_force;
    } else {
        DriveForce = 0.0;
        BrakeForce = -(sv * adhesion_force);
    }
    // Sliding on blocked wheels grinds a flat into them.
    if (WheelRevs < 0.1)
        WheelFlatDepth = std::sqrt(std::abs(BrakeForce) / std::max(Axles, 1) * SpeedKmh * 2e-6 +
                                   WheelFlatDepth * WheelFlatDepth);
    if (signum(slip_before) * signum(slip_after) < 0.0) {
        WheelSlip = false;
        WheelRevs = Velocity / rim;
    } else {
        WheelRevs = revs;
    }
}

double TVehiclePhysics::AdhesionCoefficient(double base_friction) const {
    const double rim_speed = D * WheelRevs * pi;
    const double slip = std::max(std::abs(Velocity - rim_speed) - 0.25, 0.0);
    return (std::abs(rim_speed) + 28.0) * base_friction / (std::abs(rim_speed) + 14.0) *
           ((SandingOn ? 1.25 : 1.0) - slip / (slip + 0.33) * 0.75);
}

double TVehiclePhysics::WheelRotationStep(double force, double dt, double revolutions) const {
    if (WheelsAIM <= 0.0)
        return revolutions;
    if (revolutions == 0.0 && signum(Velocity) * force < 0.0)
        return 0.0;
    const double angular = D * force / (2.0 * WheelsAIM);
    // The wheels stop rather than turn backwards through zero.
    if ((angular * dt + revolutions) * revolutions <= 0.0 && angular * revolutions < 0.0)
        return 0.0;
    return angular * dt + revolutions;
}

double TVehiclePhysics::WheelRevolutions() {
    const double rolling = D > 0.0f ? Velocity / (D * pi) : 0.0;
    if (!WheelSlip)
        return rolling;
    const double difference = rolling - WheelRevs;
    if (std::abs(difference) < 0.001) {
        WheelSlip = false;
        return rolling;
    }
    if (difference > 0.5 && random_failure_check(difference, 0.5, 0.001) &&
        change_flag_bits(DamageFlags, damage::wheel_wear))
        StateChanged = 1;
    if (difference < -0.5 && random_failure_check(-difference, 0.5, 0.001) &&
        change_flag_bits(DamageFlags, damage::thin_wheel))
        StateChanged = 1;
    return WheelRevs;
}

double TVehiclePhysics::MotionResistance() const {
    return AirDragCoefficient * Velocity * Velocity +
           (std::abs(Velocity) > 0.01 ? RollingResistance : StartingResistance);
}

double TVehiclePhysics::TotalMassWithLoad() const {
    double load = 0.0;
    if (LoadAmount > 0.0f) {
        double unit = 1000.0;
        if (!equals_ignoring_case(LoadQ, "tonns")) {
            for (const load_unit_mass &entry : load_unit_masses)
                if (CargoName == entry.name)
                    unit = entry.kg;
        }
        load = LoadAmount * unit;
    }
    return M + load + Mred;
}

void TVehiclePhysics::UpdateMassAndResistance() {
    AuxiliaryCurrent = 0.0;
    TotalMass = TotalMassWithLoad();
    Weight = TotalMass * gravity;
    const double damage_share = DamageFlags != 0 ? 2.0 : 0.0;
    const double bearing_factor =
        damage_share / 200.0 + (BearingType ? 0.015 : 0.05) + (PoweredAxles > 0 ? 0.025 : 0.0);
    BearingLoss = (Velocity * bearing_factor * Velocity / 10.0 + damage_share) * Weight / 1000.0;
    AirDragCoefficient = Cx * W * H + Weight * bearing_factor / 10000.0;
    // A radius this small is no curve a vehicle can take; it counts as straight
    // so the curve term stays finite.
    const double radius = std::abs(RunningShape.R);
    const double curve = radius > 0.01 ? Tw * 500.0 / radius : 0.0;
    RollingResistance = (curve + 2.0 + damage_share * 0.25) * Weight * 0.001;
    StartingResistance = (curve + 2.5 + damage_share * 0.5) * Weight * 0.001;
}

bool TVehiclePhysics::WakeUp() {
    if (PhysicsActive)
        return false;
    PhysicsActive = true;
    MainSwitchTimer = 0.0;
    return true;
}

namespace {

// The integration both motion steps share; returns the velocity before it.
double integrate_velocity(TVehiclePhysics &v, double dt) {
    const double old_acceleration = v.Acceleration;
    if ((v.DamageFlags & damage::derailed) != 0)
        v.Acceleration = -gravity * sign_of(v.Velocity);
    else
        v.Acceleration = 0.5 * (old_acceleration + (v.TotalMass > 0.0 ? v.TotalForce / v.TotalMass : 0.0));
    const double old_velocity = v.Velocity;
    // Second-order Adams-Bashforth.
    v.Velocity = old_velocity + (3.0 * v.Acceleration - old_acceleration) * dt * 0.5;
    // Static resistance holds a vehicle: braking never reverses it through zero.
    if (v.Velocity * old_velocity <= 0.0 && std::abs(v.ResistanceForce) > std::abs(v.DriveForce))
        v.Velocity = 0.0;
    return old_velocity;
}

// Ends the step's integration: a derailed vehicle stops below 1 km/h, the
// distance follows the velocity's Adams-Bashforth step, pending collisions are
// resolved.
void finish_integration(TVehiclePhysics &v, double dt, double old_velocity) {
    if ((v.DamageFlags & damage::derailed) != 0 && v.SpeedKmh < 1.0) {
        v.Velocity = 0.0;
        v.Acceleration = 0.0;
    }
    v.StepDistance = (3.0 * v.Velocity - old_velocity) * dt * 0.5;
    for (int side = 0; side < 2; ++side)
        if (v.Couplers[side].CollisionPending != 0)
            v.CouplerCollision(side, dt);
}

void take_location(TVehiclePhysics &v, const Vector3D &location, Vector3D &rotation) {
    v.Location = location;
    v.RotationDelta = rotation;
    rotation = Vector3D{};
}

// The distance the vehicle layer moves the vehicle by; a vehicle driven by its
// crew goes where its active cab faces, and nowhere without one.
double hand_back_distance(TVehiclePhysics &v) {
    double distance = v.StepDistance;
    if (v.EngineType == engine_kind::WheelsDriven)
        distance *= v.ActivatedCab;
    v.Odometer += std::abs(v.StepDistance) / 1000.0;
    v.StepDistance = 0.0;
    return distance;
}

// Sets the derailed bit; the rest happens only the first time.
void derail(TVehiclePhysics &v, int cause, bool zero_radius) {
    if (!change_flag_bits(v.DamageFlags, damage::derailed))
        return;
    v.StateChanged = 1;
    v.SetMainSwitch(false, 0);
    if (zero_radius)
        v.RunningShape.R = 0.0;
    v.DerailCause = cause;
}

} // namespace

double TVehiclePhysics::StepMotion(double dt, double security_dt, const TrackShape &shape,
                                   const TrackParameters &track, const SupplyParameters &supply,
                                   const Vector3D &location, Vector3D &rotation) {
    AuxiliaryCurrent = 0.0;
    const double own_voltage =
        std::abs(std::max(0.9 * supply.Voltage, std::max(CollectorVoltage[0], CollectorVoltage[1])));

    // A vehicle passes on to one side what arrives from the other.
    for (int side = 0; side < 2; ++side) {
        const TCouplerData &coupler = Couplers[side];
        double offered;
        if (carries_power(coupler, TrainHeatingOn) && coupler.Neighbour != nullptr)
            offered = std::max(coupler.Neighbour->Couplers[coupler.NeighbourSide].LineVoltage -
                                   coupler.LineCurrent * 0.02,
                               own_voltage);
        else
            offered = own_voltage - coupler.LineCurrent * 0.02;
        Couplers[1 - side].LineVoltage = offered;
    }

    const double line_voltage_sum = Couplers[0].LineVoltage + Couplers[1].LineVoltage;
    const bool own_collectors_live = std::abs(CollectorVoltage[0]) + std::abs(CollectorVoltage[1]) >= 1.0;
    for (TCouplerData &coupler : Couplers) {
        const bool through = carries_power(coupler, TrainHeatingOn) && coupler.Neighbour != nullptr;
        if (!own_collectors_live && line_voltage_sum != 0.0) {
            coupler.OwnCollectorFeeds = 0;
            coupler.LineCurrent = TotalCurrent * coupler.LineVoltage / line_voltage_sum +
                                  (through ? far_coupler(coupler).LineCurrent : 0.0);
        } else {
            coupler.OwnCollectorFeeds = 1;
            if (through) {
                AuxiliaryCurrent += far_coupler(coupler).LineCurrent;
                coupler.LineCurrent = 0.0;
            }
        }
    }

    const bool derailed_before = (DamageFlags & damage::derailed) != 0;
    if (!derailed_before) {
        RunningShape = shape;
        RunningTrack = track;
        RunningSupply = supply;
    }

    if (Category == 4) {
        // A ship's draught.
        const double waterline_area = L * W;
        DerailSink = waterline_area > 0.0 ? TotalMass / (waterline_area * 1000.0) : 0.0;
    } else if ((Category & 1) != 0 && (RunningTrack.Category & 1) != 0 && (DamageFlags & damage::derailed) != 0) {
        DerailSink = -0.2;
        DerailTilt = 0.2 * sign_of(RunningShape.R);
    }

    take_location(*this, location, rotation);

    if (StepDistance == 0.0) {
        const double gauge = Tw;
        const double old_velocity = integrate_velocity(*this, dt);
        LateralAcceleration = gauge > 0.0 ? gravity * RunningShape.Cant / gauge : 0.0;
        if (std::abs(RunningShape.R) > 0.01)
            LateralAcceleration += Velocity * Velocity / RunningShape.R;
        if (dt > 0.0)
            AccelerationFromVelocity +=
                ((Velocity - old_velocity) / dt - AccelerationFromVelocity) * std::clamp(3.0 * dt, 0.0, 1.0);
        VerticalAcceleration = std::abs(VerticalAcceleration) < 0.01 ? 0.0 : VerticalAcceleration * 0.5;

        if ((Category & 1) != 0) {
            // Overturning needs a height to tip over; without one only a broken track derails.
            const double damage_factor = track.Damage != 0 ? 1.1 : 1.0;
            const bool overturns =
                H > 0.0 && random_failure_check(damage_factor * LateralAcceleration / gravity, gauge / H, 1.0);
            if (overturns || (track.Damage & 128) != 0)
                derail(*this, (track.Damage & 128) != 0 ? 1 : 2, true);
            if (random_failure_check(std::abs(track.Width - gauge), gauge / 10.0, 1.0))
                derail(*this, 3, true);
        }
        if ((RunningTrack.Category & Category) != Category)
            derail(*this, 4, false);

        finish_integration(*this, dt, old_velocity);
    }

    const double distance = hand_back_distance(*this);
    UpdateSystems(dt);
    if (!DebugModeFlag)
        SecurityStep(security_dt);
    return distance;
}

double TVehiclePhysics::StepMotionFast(double dt, const TrackShape &, const TrackParameters &,
                                       const Vector3D &location, Vector3D &rotation) {
    take_location(*this, location, rotation);

    if (StepDistance == 0.0) {
        const double old_velocity = integrate_velocity(*this, dt);
        VerticalAcceleration = 0.0;
        finish_integration(*this, dt, old_velocity);
    }

    const double distance = hand_back_distance(*this);
    UpdateSystems(dt);
    return distance;
}

// One step's systems. Commands from coupled vehicles act first so the equipment
// sees them this step; the drive's relays and engine come before the blowers
// and the converter they feed; the air follows the converter that runs the
// compressor: reservoir pressure, compressor, pantograph air, valve leak, then
// the brake pipe with the valves; the feed-pipe exchange with the neighbours
// comes after every vehicle's own pipes are settled.
void TVehiclePhysics::UpdateSystems(double dt) {
    if (LoadingState > 0)
        CommandTimer += dt;
    ExecutePendingCommand();

    if (EngineType == engine_kind::ElectricSeriesMotor) {
        if (AccelerationRelayStep())
            SoundEvents |= 16;
    } else if (EngineType == engine_kind::DieselEngine || EngineType == engine_kind::DieselElectric) {
        if (DieselEngineStep(dt))
            SoundEvents |= 16;
    }
    MotorBlowersStep(dt);
    StepConverter(dt);

    if (Vv > 0.0) {
        MainReservoirPressure = MainReservoirAir / Vv;
    } else {
        MainReservoirPressure = 0.0;
        CompressorRunning = false;
    }
    if (CompressorSpeed > 0.0)
        CompressorStep(dt);
    if (PWR > 1.0)
        PantographAirStep(dt);
    BrakeValveLeakStep(dt);
    BrakePneumaticsStep(dt);
    BatteryStep(dt);
    FeedPipeStep(dt);

    // The anti-slip command releases the brake for 0.8 s, unless the valve
    // follows the wheel slip by itself (ASB 128).
    if (AntiSlipTimer > 0.8 && ASB != 128 && Brake != nullptr)
        Brake->SetAntiSlip(0);
    AntiSlipTimer += dt;

    StepAutoDoors(dt);
}

void TVehiclePhysics::StepConverter(double dt) {
    if (ConverterStart == start_mode::Automatic)
        ConverterSwitch = MainSwitchClosed;
    if (ConverterSwitch && ConverterAllowed && !ConverterBlocked && MainSwitchClosed) {
        ConverterStartTimer -= dt;
        if (ConverterStartTimer <= 0.0)
            ConverterRunning = true;
    } else {
        ConverterRunning = false;
        ConverterStartTimer = ConverterStartDelay;
    }
}

void TVehiclePhysics::StepAutoDoors(double dt) {
    constexpr int automatic_control = 2;
    if (CloseCtrl != automatic_control || !(LeftDoorsOpen || RightDoorsOpen))
        return;
    if (DoorStayOpen > 0.0) {
        if (LeftDoorsStayTimer >= 0.0)
            LeftDoorsStayTimer -= dt;
        if (RightDoorsStayTimer >= 0.0)
            RightDoorsStayTimer -= dt;
    }
    // Passengers getting on or off hold the doors open.
    if ((LoadingState & 3) != 0) {
        if (LeftDoorsOpen)
            LeftDoorsStayTimer = DoorStayOpen;
        if (RightDoorsOpen)
            RightDoorsStayTimer = DoorStayOpen;
    }
    const auto due = [&](double timer) { return (DoorStayOpen > 0.0 && timer < 0.0) || SpeedKmh > 10.0; };
    if (LeftDoorsOpen && due(LeftDoorsStayTimer))
        SetLeftDoors(false, 0);
    if (RightDoorsOpen && due(RightDoorsStayTimer))
        SetRightDoors(false, 0);
}
