/*
 * Turns a pressure drop on the pipe side into cylinder pressure through an intermediate reservoir
 * and a table of nozzles. StepPipeFlow reads the reservoir pressures once, has the
 * intermediate-stage helpers update the brake state, moves the pilot chamber, then brings the
 * cylinder to the pilot pressure scaled by load, rapid ratio and blending share.
 * SetInitialPressures must run before the first step because the nozzle sections are zero until
 * then. With a load factor of zero the pilot asks for nothing and only the independent brake can
 * fill the cylinder.
 */
#include <algorithm>

#include "physics/brakes/brake_est.h"
#include "physics/brakes/flow.h"
#include "physics/brakes/intermediate_stage.h"
#include "physics/brakes/reservoir.h"

namespace {

// Entry 0 is a section already; entries 1 to 10 are diameters (mm) turned into
// sections as d x d x 3.14159 / 4000 when the table is loaded.
constexpr std::array<double, 11> ested_nozzles{
    0.0004246310012975779, 0.907, 0.3, 0.4478632478632479, 7.4, 1.1, 0.9, 5.3, 2.5, 7.28, 2.96,
};

} // namespace

std::shared_ptr<TEStED> TEStED::Create(double MaxBP, double BCR, double BCD, double BVV, int BCN, int BrakeDelays,
                                       int BM, int axles, int NBpA) {
    return std::make_shared<TEStED>(MaxBP, BCR, BCD, BVV, BCN, BrakeDelays, BM, axles, NBpA);
}

TEStED::TEStED(double MaxBP, double BCR, double BCD, double BVV, int BCN, int BrakeDelays, int BM, int axles,
               int NBpA)
    : TLSt(MaxBP, BCR, BCD, BVV, BCN, BrakeDelays, BM, axles, NBpA), IntermediateReservoir(TReservoir::Create()) {}

void TEStED::SetInitialPressures(double PP, double HPP, double LPP, double BP, int mode) {
    // The TLSt stage runs first so that the values set below replace whatever it left.
    TLSt::SetInitialPressures(PP, HPP, LPP, BP, mode);
    ValveChamber->SetPressure(PP);
    Cylinder->SetPressure(BP);
    StateBits = BP > 1.0 ? brake_state_braking : 0;
    IntermediateReservoir->SetCapacity(5.0);
    IntermediateReservoir->SetPressure(PP);
    PilotChamber->SetCapacity(1.0);
    PilotChamber->SetPressure(BP);
    DelayMode = mode;
    ClosingFlag = false;
    ValveRatio = BrakeValveRatio(MaxCylinderPressure, HPP - 0.05, LPP);
    BlendingShare = 0.0;
    Nozzles = ested_nozzles;
    // Taking a fresh copy of the table before converting lets this method run again without
    // squaring the sections twice. Entry 1, for example, becomes 0.907 x 0.907 x 3.14159 / 4000,
    // about 0.000646.
    for (std::size_t i = 1; i < Nozzles.size(); ++i)
        Nozzles[i] = Nozzles[i] * Nozzles[i] * 3.14159 / 4000.0;
}

double TEStED::BlendingDemand() {
    return PilotChamber->Pressure() * LoadCurve.LoadFactor;
}

void TEStED::SetSpeedThreshold(double rv_kmh) {
    RapidSpeed = rv_kmh;
}

void TEStED::SetLoadCurve(double tare_mass, double loaded_mass, double tare_pressure) {
    LoadCurve.Set(tare_mass, loaded_mass, tare_pressure);
}

void TEStED::UpdateLoadFactor(double load) {
    LoadCurve.Update(load, MaxCylinderPressure);
}

double TEStED::StepPipeFlow(double PP, double dt, double speed_kmh) {
    const intermediate_stage::pressures p{AuxReservoir->Pressure(), ValveChamber->Pressure(),
                                          PilotChamber->Pressure(), ControlReservoir->Pressure(),
                                          IntermediateReservoir->Pressure()};
    const auto [BVP, VVP, IMP, CVP, MPP] = p;
    const double BCP = Cylinder->Pressure();
    const double G = (DelayMode & brake_delay_G) != 0 ? 1.0 : 0.0;
    const auto &N = Nozzles;

    // The braking and filling bits must be up to date before the branches below test them.
    intermediate_stage::CheckState(*this, p, ValveRatio, 0.002, 0.75, QuickServiceLock, ClosingFlag);

    // The owner clears the releaser bit.
    if (HasStateBits(brake_state_releaser))
        ControlReservoir->AddFlow(ValveFlow(CVP, IMP, 0.024, 0.25) * dt);

    if (!HasStateBits(brake_state_braking)) {
        const double dv = ValveFlow(0.0, IMP, N[1] * (1.0 - G) + N[3] * G, 0.25) * dt;
        PilotChamber->AddFlow(-dv);
    }
    if (HasStateBits(brake_state_filling) && MaxCylinderPressure > IMP) {
        // Below a pilot pressure of 0.8 nozzle 2 counts two extra times. Outside mode G the
        // section is N0 + 2 x N2, then N0 alone; in mode G it is 3 x N2, then N2.
        const double boost = IMP < 0.8 ? G + 2.0 : G;
        const double dv = ValveFlow(BVP, IMP, N[0] * (1.0 - G) + N[2] * boost, 0.25) * dt;
        PilotChamber->AddFlow(-dv);
        AuxReservoir->AddFlow(dv);
    }

    const auto sections = intermediate_stage::Sections(N, p, ClosingFlag, G);
    double r = intermediate_stage::Rate(sections, p);
    if (MPP > IMP)
        r += ValveFlow(MPP, IMP, 0.02, 0.25);
    IntermediateReservoir->AddFlow(r * dt * 0.15);

    StepRapidFactor(speed_kmh, RapidSpeed, dt);
    const double ratio = RelayRatio();

    // A pilot of 3.0 with load factor 0.8, ratio 1 and share 0.25 gives 3.0 x 0.8 x 0.75 = 1.8, so
    // an independent pressure of 2.0 would win. The clamp keeps a share above 1 from making the
    // demand negative and a negative share from raising it.
    double target = std::max(IMP * LoadCurve.LoadFactor / ratio * std::clamp(1.0 - BlendingShare, 0.0, 1.0),
                             IndependentPressure);
    // Anti-slip without a pressure of its own releases, three times as fast.
    double vent_scale = 1.0;
    if (AntiSlipPressure < 0.1 && HasStateBits(brake_state_antislip)) {
        // This comes after the maximum, so it overrides the independent pressure as well.
        target = 0.0;
        vent_scale = 3.0;
    }
    if (BCP > target) {
        const double dv = VentFlow(BCP, 0.0, 0.02 * CylinderSize * vent_scale, target, 0.1) * dt;
        Cylinder->AddFlow(-dv);
    } else if (target > BCP) {
        const double dv = FillFlow(BVP, BCP, 0.02 * CylinderSize, target, 0.1) * dt;
        Cylinder->AddFlow(dv);
        AuxReservoir->AddFlow(-dv);
    }

    const double result = intermediate_stage::Charge(*this, *ControlReservoir, sections, p, PP, dt);
    ApplyFlows({ControlReservoir.get(), PilotChamber.get(), IntermediateReservoir.get()});
    return result;
}
