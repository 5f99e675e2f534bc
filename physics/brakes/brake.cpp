/*
 * Implements the common base of the brake valves: it checks the vehicle's sizes, creates the
 * cylinder, auxiliary reservoir and valve chamber, and offers helpers that charge, refill and vent
 * them. A step works in two stages: flows are first recorded with AddFlow, then ApplyFlows settles
 * them together, so a derived valve ends its StepPipeFlow with that call. Many virtual methods
 * here are neutral defaults that do nothing or return 0. The free functions at the end turn a load
 * curve and the pipe pressures into factors.
 */
#include "physics/brakes/brake.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "foundation/log.h"
#include "foundation/utilities.h"
#include "physics/brakes/flow.h"
#include "physics/brakes/friction.h"
#include "physics/brakes/reservoir.h"

std::shared_ptr<TBrake> TBrake::Create(double MaxBP, double BCR, double BCD, double BVV, int BCN,
                                       int BrakeDelays, int BM, int axles, int NBpA) {
    return std::make_shared<TBrake>(MaxBP, BCR, BCD, BVV, BCN, BrakeDelays, BM, axles, NBpA);
}

namespace {

// Sizes come from the definition or are derived from it by the owner: an
// absurd one is refused here, so no capacity or section becomes infinite.
double accepted_size(double value, double limit, const char *what) {
    // NaN compares false with everything, so it ends in the refusal below.
    if (BrakeSizeInRange(value, limit))
        return value;
    write_error_log(std::string("Bad vehicle: brake ") + what + " " + format_number(value) + " out of range 0.." +
                        format_number(limit) + ", 0 used",
                    log_category::general);
    return 0.0;
}

// A negative max pressure is kept as it is (it sizes nothing the flows could overflow).
double accepted_pressure(double value) {
    // Lets -1 through unchanged, while 150, NaN and either infinity go on to accepted_size and
    // come back as 0.
    if (std::isfinite(value) && value <= brake_pressure_limit_bar)
        return value;
    return accepted_size(value, brake_pressure_limit_bar, "max cylinder pressure");
}

} // namespace

TBrake::TBrake(double MaxBP, double BCR, double BCD, double BVV, int BCN, int BrakeDelays, int BM, int axles,
               int NBpA)
    : CylinderCount(BCN), AxleCount(axles), BlocksPerAxle(NBpA), AllowedDelays(BrakeDelays),
      MaxCylinderPressure(accepted_pressure(MaxBP)) {
    // The parameter is overwritten so that CylinderSize below is built from the checked pressure.
    MaxBP = MaxCylinderPressure;
    BCR = accepted_size(BCR, brake_cylinder_radius_limit_m, "cylinder radius");
    BCD = accepted_size(BCD, brake_cylinder_stroke_limit_m, "cylinder stroke");
    BVV = accepted_size(BVV, brake_reservoir_volume_limit_l, "auxiliary reservoir volume");
    // Two cylinders of radius 0.2 m give 2 * 0.04 * pi = 0.251 m2; a stroke of 0.1 m then makes
    // the capacity set below 25.1 litres.
    CylinderArea = BCN * BCR * BCR * std::numbers::pi;
    AuxReservoirSize = BVV * 0.0128;
    // Multiplies flow sections in the valves' steps, so larger cylinders get larger openings. A
    // refused pressure, radius or stroke makes it 0, and those sections with it.
    CylinderSize = BCN * BCR * BCR * BCD * 210.88 * MaxBP / 4.2;
    DelayMode = brake_delay_P;

    Cylinder = TBrakeCyl::Create();
    AuxReservoir = TReservoir::Create();
    ValveChamber = TReservoir::Create();
    Cylinder->SetCapacity(CylinderArea * BCD * 1000.0);
    AuxReservoir->SetCapacity(BVV);
    ValveChamber->SetCapacity(0.25);

    Material = CreateFrictionMaterial(BM);
}

void TBrake::SetInitialPressures(double, double, double, double, int mode) {
    DelayMode = mode;
}

double TBrake::StepPipeFlow(double, double, double) {
    ApplyFlows();
    return 0.0;
}

double TBrake::StepFeedFlow(double, double) {
    return 0.0;
}

double TBrake::BlendingDemand() {
    return 0.0;
}

double TBrake::ReservoirPressure() {
    return 0.0;
}

void TBrake::ApplyEPCommand(double) {}

void TBrake::SetRatioSetting(double) {}

void TBrake::SetSpeedThreshold(double) {}

void TBrake::SetLoadCurve(double, double, double) {}

void TBrake::SetIndependentPressure(double) {}

void TBrake::UpdateLoadFactor(double) {}

void TBrake::VentAllReservoirs() {
    VentReservoirs();
}

void TBrake::ApplyLeak(double rate) {
    // No time step enters here, so rate is the loss per bar for one call. The valve chamber loses
    // at a hundredth of that rate.
    AuxReservoir->AddFlow(-rate * AuxReservoir->Pressure());
    ValveChamber->AddFlow(-rate * ValveChamber->Pressure() * 0.01);
    AuxReservoir->ApplyFlow();
    ValveChamber->ApplyFlow();
}

void TBrake::SetBlendingResult(double) {}

double TBrake::FrictionCoefficient(double speed_kmh, double force_kn) const {
    // The material takes force first and speed second, the reverse of this method; both are
    // doubles, so a mix-up would compile.
    return Material->FrictionCoefficient(force_kn, speed_kmh);
}

double TBrake::GetCylinderPressure() const {
    return Cylinder->Pressure();
}

double TBrake::GetAuxReservoirPressure() const {
    return AuxReservoir->Pressure();
}

double TBrake::GetValveChamberPressure() const {
    return ValveChamber->Pressure();
}

int TBrake::TakeSoundFlags() {
    // Copied before clearing, so a second call returns 0 until a step raises a bit again.
    const int bits = SoundBits;
    SoundBits = 0;
    return bits;
}

void TBrake::SetAntiSlip(int on) {
    if (on != 0)
        SetStateBits(brake_state_antislip);
    else
        ClearStateBits(brake_state_antislip);
}

void TBrake::SetReleaser(int on) {
    if (on != 0)
        SetStateBits(brake_state_releaser);
    else
        ClearStateBits(brake_state_releaser);
}

bool TBrake::SetDelayMode(int mode) {
    // The mask test demands that every bit of mode is allowed: with AllowedDelays 6 (P and R),
    // mode 4 passes, but mode 1 gives 1 & 6 = 0 and is refused.
    if ((mode & AllowedDelays) != mode || mode == DelayMode)
        return false;
    DelayMode = mode;
    return true;
}

void TBrake::SetChargedPressures(double PP, double BP, int mode) {
    DelayMode = mode;
    ValveChamber->SetPressure(PP);
    Cylinder->SetPressure(BP);
    AuxReservoir->SetPressure(PP);
}

void TBrake::ApplyFlows(std::initializer_list<TReservoir *> own) {
    ValveChamber->ApplyFlow();
    Cylinder->ApplyFlow();
    AuxReservoir->ApplyFlow();
    // Entries are dereferenced unchecked, so they must not be null here, unlike in VentReservoirs.
    for (TReservoir *reservoir : own)
        reservoir->ApplyFlow();
}

void TBrake::VentReservoirs(std::initializer_list<TReservoir *> own) {
    for (TReservoir *reservoir : {ValveChamber.get(), AuxReservoir.get()}) {
        reservoir->SetPressure(0.0);
        reservoir->ApplyFlow();
    }
    for (TReservoir *reservoir : own) {
        if (reservoir == nullptr)
            continue;
        reservoir->SetPressure(0.0);
        reservoir->ApplyFlow();
    }
}

double TBrake::RefillFromFeed(double feed_pressure, double dt) {
    // ValveFlow is negative when its first pressure is the higher one. The clamp to 0 therefore
    // blocks flow back into the feed, and the negated value fills the reservoir.
    const double dv = std::min(0.0, ValveFlow(feed_pressure, AuxReservoir->Pressure(), 0.01, 0.25) * dt);
    AuxReservoir->AddFlow(-dv);
    return dv;
}

double BrakeLoadFactor(double load, double tare_mass, double loaded_mass, double tare_pressure,
                       double max_pressure) {
    if (load >= loaded_mass)
        return 1.0;
    // A zero max pressure has nothing to scale: the valve brakes unscaled.
    if (max_pressure <= 0.0)
        return 1.0;
    // A curve without length (loaded mass not above tare) stays at its tare end.
    if (loaded_mass - tare_mass <= 0.0)
        return tare_pressure / max_pressure;
    // With tare 20, loaded 80, tare pressure 2 and max 4, a load of 50 gives (2 * 30 / 60 + 2) / 4
    // = 0.75. The line is not clamped below the tare mass.
    return ((max_pressure - tare_pressure) * (load - tare_mass) / (loaded_mass - tare_mass) + tare_pressure) /
           max_pressure;
}

double FloorMagnitude(double x, double floor) {
    if (std::abs(x) >= floor)
        return x;
    // -0.0002 with floor 0.001 becomes -0.001. NaN also arrives here and yields the positive
    // floor.
    return x < 0.0 ? -floor : floor;
}

double BrakeValveRatio(double max_pressure, double high_pipe_pressure, double low_pipe_pressure) {
    // 3.8 bar over a span of 5.0 - 3.5 gives about 2.53; equal pipe pressures use the span 0.001
    // and give 3800.
    const double span = FloorMagnitude(high_pipe_pressure - low_pipe_pressure, brake_divisor_floor);
    return FloorMagnitude(max_pressure / span, brake_divisor_floor);
}
