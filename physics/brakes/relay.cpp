/*
 * Moves air between a relay's supply, its output and the atmosphere, in one of two ways. The pipe
 * types forward the pending flow they were given, or send it back to the supply and vent the
 * output instead. The others compare the output with a target derived from their own pressure and
 * let DriveOutput fill or vent towards it. Flows are only recorded with AddFlow, so pressures read
 * during a step do not change until ApplyFlow runs. Both reservoir pointers must be set before
 * stepping.
 */
#include "physics/brakes/relay.h"

#include <algorithm>

#include "physics/brakes/flow.h"

void TPrzekladnik::SetSlipActive(bool) {}

void TPrzekladnik::SetEDInput(double) {}

void TPrzekladnik::SetContinuousInput(double) {}

void TPrzekladnik::SetLoadInput(double) {}

void TPrzekladnik::SetRapidRatio(double, double) {}

void TPrzekladnik::SetRapidActive(bool) {}

// Venting wins if both flags hold. The 0.1 makes the flow taper near the target: when filling, an
// output 0.05 bar short gets half the flow it would get without the taper.
void TPrzekladnik::DriveOutput(bool vent, bool fill, double target, double vent_section, double fill_section,
                               double dt) {
    const double OP = OutputReservoir->Pressure();
    double dv = 0.0;
    if (vent)
        dv = -VentFlow(OP, 0.0, vent_section, target, 0.1) * dt;
    else if (fill)
        dv = FillFlow(SupplyReservoir->Pressure(), OP, fill_section, target, 0.1) * dt;
    OutputReservoir->AddFlow(dv);
    // Only filling draws on the supply; vented air is lost to the atmosphere and must not be
    // credited back.
    if (dv > 0.0)
        SupplyReservoir->AddFlow(-dv);
}

std::shared_ptr<TRura> TRura::Create() {
    return std::make_shared<TRura>();
}

double TRura::Pressure() const {
    return OutputReservoir->Pressure();
}

// Clearing the pending flow keeps the same air from also being added to the pipe's own content by
// ApplyFlow.
void TRura::PassOn() {
    OutputReservoir->AddFlow(PendingFlow);
    PendingFlow = 0.0;
}

void TRura::ReturnToSupply() {
    SupplyReservoir->AddFlow(PendingFlow);
    PendingFlow = 0.0;
}

void TRura::StepRelay(double) {
    PassOn();
}

std::shared_ptr<TPrzeciwposlizg> TPrzeciwposlizg::Create() {
    return std::make_shared<TPrzeciwposlizg>();
}

void TPrzeciwposlizg::SetSlipActive(bool active) {
    SlipActive = active;
}

void TPrzeciwposlizg::StepRelay(double dt) {
    if (!SlipActive) {
        PassOn();
        return;
    }
    ReturnToSupply();
    // ValveFlow is negative while the output is above 0 bar, so adding it lets air out without a
    // minus sign.
    OutputReservoir->AddFlow(ValveFlow(OutputReservoir->Pressure(), 0.0, NozzleArea(10.0), 0.25) * dt);
}

std::shared_ptr<TPrzekED> TPrzekED::Create() {
    return std::make_shared<TPrzekED>();
}

void TPrzekED::SetEDInput(double limit) {
    EDLimit = limit;
}

// An output exactly at the limit still passes air on. VentFlow is never negative here, hence the
// minus, and it is proportional to the section, so scaling the section by dt equals scaling the
// flow.
void TPrzekED::StepRelay(double dt) {
    const double OP = OutputReservoir->Pressure();
    if (!(OP > EDLimit)) {
        PassOn();
        return;
    }
    ReturnToSupply();
    OutputReservoir->AddFlow(-VentFlow(OP, 0.0, NozzleArea(10.0) * dt, EDLimit, 0.1));
}

std::shared_ptr<TRapid> TRapid::Create() {
    return std::make_shared<TRapid>();
}

// Must run before the first StepRelay, which divides by the multiplier, and before SetRapidActive,
// because it switches rapid mode off. A 14 mm nozzle gives sections for 5.6 mm; 0.1 mm or less
// selects a fixed 5 mm.
void TRapid::SetRapidRatio(double multiplier, double diameter_mm) {
    RapidMultiplier = multiplier;
    RapidActive = false;
    FillSection = VentSection = diameter_mm > 0.1 ? NozzleArea(diameter_mm * 0.4) : NozzleArea(5.0);
}

void TRapid::SetRapidActive(bool active) {
    RapidActive = active;
}

void TRapid::StepRelay(double dt) {
    const double M = RapidMultiplier;
    const double F = RapidActive ? M : 1.0;
    const double P = TReservoir::Pressure();
    // With M = 2 and P = 3, the target is 1.5 bar with rapid mode off and 3 bar with it on.
    const double OP = OutputReservoir->Pressure();
    // Half the relay pressure with M = 2 and rapid mode off, all of it with it on.
    DriveOutput(M * OP > P * F, P * F > M * OP, P * F / M, VentSection, FillSection, dt);
}

std::shared_ptr<TPrzekCiagly> TPrzekCiagly::Create() {
    return std::make_shared<TPrzekCiagly>();
}

void TPrzekCiagly::SetContinuousInput(double factor) {
    ContinuousFactor = factor;
}

void TPrzekCiagly::StepRelay(double dt) {
    const double target = TReservoir::Pressure() * ContinuousFactor;
    const double OP = OutputReservoir->Pressure();
    DriveOutput(OP > target, target > OP, target, NozzleArea(8.0), NozzleArea(8.0), dt);
}

std::shared_ptr<TPrzek_PZZ> TPrzek_PZZ::Create() {
    return std::make_shared<TPrzek_PZZ>();
}

void TPrzek_PZZ::SetLoadInput(double pressure) {
    LoadPressure = pressure;
}

void TPrzek_PZZ::StepRelay(double dt) {
    // The higher demand wins: 1.0 bar in the relay and a LoadPressure of 2.5 give 2.5, and venting
    // starts only above both.
    const double target = std::max(TReservoir::Pressure(), LoadPressure);
    const double OP = OutputReservoir->Pressure();
    DriveOutput(OP > target, target > OP, target, NozzleArea(8.0), NozzleArea(8.0), dt);
}
