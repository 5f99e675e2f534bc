#include <algorithm>

#include "physics/brakes/brake_est.h"
#include "physics/brakes/flow.h"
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
    const double BVP = AuxReservoir->Pressure();
    const double VVP = ValveChamber->Pressure();
    const double IMP = PilotChamber->Pressure();
    const double CVP = ControlReservoir->Pressure();
    const double MPP = IntermediateReservoir->Pressure();
    const double BCP = Cylinder->Pressure();
    const double K = ValveRatio;
    const double G = (DelayMode & brake_delay_G) != 0 ? 1.0 : 0.0;
    const auto &N = Nozzles;

    if (IMP < 0.25 && VVP + 0.08 > CVP)
        QuickServiceLock = false;

    const double CC = CVP - 0.05;
    if (CC > VVP + 0.002 + IMP / K && QuickServiceLock)
        SetStateBits(brake_state_braking | brake_state_filling);
    else if (VVP - 0.002 + (IMP - 0.1) / K > CC)
        ClearStateBits(brake_state_braking | brake_state_filling);
    else if (IMP / K + VVP > CC)
        ClearStateBits(brake_state_filling);
    else if (CC > (IMP - 0.1) / K + VVP && IMP > 0.25)
        SetStateBits(brake_state_braking);

    // Quick service: the pipe side drops at once, once per application.
    if (CVP > VVP + 0.1 && IMP < 0.25 && !QuickServiceLock) {
        ValveChamber->SetPressure(0.75 * VVP);
        ValveChamber->ApplyFlow();
        SoundBits |= brake_sound_quick_application;
        QuickServiceLock = true;
    }

    if (IMP > 0.5)
        ClosingFlag = true;
    else if (MPP > VVP - 0.6)
        ClosingFlag = false;

    // The owner clears the releaser bit.
    if (HasStateBits(brake_state_releaser))
        ControlReservoir->AddFlow(ValveFlow(CVP, IMP, 0.024, 0.25) * dt);

    if (!HasStateBits(brake_state_braking)) {
        const double dv = ValveFlow(0.0, IMP, N[1] * (1.0 - G) + N[3] * G, 0.25) * dt;
        PilotChamber->AddFlow(-dv);
    }
    if (HasStateBits(brake_state_filling) && MaxCylinderPressure > IMP) {
        const double boost = IMP < 0.8 ? G + 2.0 : G;
        const double dv = ValveFlow(BVP, IMP, N[0] * (1.0 - G) + N[2] * boost, 0.25) * dt;
        PilotChamber->AddFlow(-dv);
        AuxReservoir->AddFlow(dv);
    }

    // The control reservoir's section, used twice below.
    const double control_section = CVP - 0.17 > MPP ? 0.0 : (MPP > CVP - 0.08 ? N[5] : N[6]);
    const double aux_section = N[9] * (1.0 - G) + N[10] * G;
    const double pipe_section = CVP - 0.3 > MPP ? N[4] : (IMP < 0.5 ? (ClosingFlag ? N[8] : N[7]) : 0.0);
    double r = ValveFlow(MPP, VVP, pipe_section, 0.25) + ValveFlow(MPP, CVP, control_section, 0.25);
    if (MPP - 0.05 > BVP)
        r += ValveFlow(MPP - 0.05, BVP, aux_section, 0.25);
    if (MPP > IMP)
        r += ValveFlow(MPP, IMP, 0.02, 0.25);
    IntermediateReservoir->AddFlow(r * dt * 0.15);

    StepRapidFactor(speed_kmh, RapidSpeed, dt);
    const double ratio = RelayRatio();

    double target = std::max(IMP * LoadCurve.LoadFactor / ratio * std::clamp(1.0 - BlendingShare, 0.0, 1.0),
                             IndependentPressure);
    // Anti-slip without a pressure of its own releases, three times as fast.
    double vent_scale = 1.0;
    if (AntiSlipPressure < 0.1 && HasStateBits(brake_state_antislip)) {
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

    const double dvc = ValveFlow(CVP, MPP, control_section, 0.25) * dt;
    ControlReservoir->AddFlow(dvc);
    ValveChamber->AddFlow(-0.02 * dvc);

    const double dvb = MPP - 0.05 > BVP ? ValveFlow(BVP, MPP - 0.05, aux_section, 0.25) * dt : 0.0;
    AuxReservoir->AddFlow(dvb);
    ValveChamber->AddFlow(-0.02 * dvb);

    const double dvp = ValveFlow(PP, VVP, 0.005, 0.25) * dt;
    ValveChamber->AddFlow(-dvp);

    ValveChamber->ApplyFlow();
    Cylinder->ApplyFlow();
    AuxReservoir->ApplyFlow();
    ControlReservoir->ApplyFlow();
    PilotChamber->ApplyFlow();
    IntermediateReservoir->ApplyFlow();
    return dvp - 0.98 * (dvc + dvb);
}
