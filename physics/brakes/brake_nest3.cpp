#include "physics/brakes/brake_nest3.h"

#include <algorithm>
#include <cmath>

#include "physics/brakes/flow.h"
#include "physics/brakes/friction.h"
#include "physics/brakes/relay.h"
#include "physics/brakes/reservoir.h"

namespace {

// Nozzle diameters (mm) by valve size for nozzles 0-4 and 7-10; 5 and 6 are
// the same for every size.
struct nozzle_row {
    int size;
    double d0, d1, d2, d3, d4, d7, d8, d9, d10;
};

constexpr std::array<nozzle_row, 8> nozzle_rows{{
    {10, 3.1, 2.0, 1.35, 1.13, 1.6, 1.55, 0.7, 3.1, 1.35},
    {12, 3.7, 2.5, 1.65, 1.39, 2.65, 1.8, 0.85, 3.7, 1.65},
    {14, 4.3, 2.85, 1.83, 1.57, 3.4, 2.2, 1.1, 4.3, 1.83},
    {16, 5.0, 3.4, 2.0, 1.75, 3.8, 2.7, 1.25, 5.0, 2.0},
    {100, 1.25, 0.907, 0.51, 0.524, 4.2, 2.9, 1.4, 5.19, 2.14},
    {150, 1.25, 0.907, 0.51, 0.524, 5.8, 4.1, 1.9, 6.33, 2.58},
    {200, 1.25, 0.7886956521739131, 0.51, 0.524, 7.4, 5.3, 2.5, 7.28, 2.96},
    {375, 1.25, 0.7886956521739131, 0.51, 0.524, 13.0, 9.6, 4.4, 9.92, 3.99},
}};

bool holds(const std::string &text, const char *part) {
    return text.find(part) != std::string::npos;
}

} // namespace

std::shared_ptr<TNESt3> TNESt3::Create(double MaxBP, double BCR, double BCD, double BVV, int BCN, int BrakeDelays,
                                       int BM, int axles, int NBpA) {
    return std::make_shared<TNESt3>(MaxBP, BCR, BCD, BVV, BCN, BrakeDelays, BM, axles, NBpA);
}

void TNESt3::SetUp(int size, const std::string &type) {
    if (holds(type, "ESt3")) {
        HighPilotThreshold = 0.7;
        Relays[1] = TRura::Create();
        Relays[3] = TRura::Create();
        RelayInputs[1] = RelayInputs[3] = relay_input::none;
    } else {
        HighPilotThreshold = -1.0;
        Relays[1] = TRapid::Create();
        Relays[1]->SetRapidRatio(2.0, holds(type, "-s216") ? 16.0 : 0.0);
        RelayInputs[1] = relay_input::rapid;
        Relays[3] = TPrzeciwposlizg::Create();
        RelayInputs[3] = relay_input::slip;
        if (holds(type, "-ED")) {
            Relays[1]->SetRapidRatio(2.0, 18.0);
            Relays[3] = TPrzekED::Create();
            RelayInputs[3] = relay_input::ed;
        }
    }
    if (holds(type, "AL2")) {
        Relays[2] = TPrzekCiagly::Create();
        RelayInputs[2] = relay_input::continuous;
    } else if (holds(type, "PZZ")) {
        Relays[2] = TPrzek_PZZ::Create();
        RelayInputs[2] = relay_input::load;
    } else {
        Relays[2] = TRura::Create();
        RelayInputs[2] = relay_input::none;
    }
    ReleaserHolds = !(holds(type, "3d") || holds(type, "4d"));
    PressureLimitOn = holds(type, "HBG300") ? 1.0 : 0.0;

    // A size outside the table leaves every nozzle but 5 and 6 closed.
    Nozzles.fill(0.0);
    const auto row = std::find_if(nozzle_rows.begin(), nozzle_rows.end(),
                                  [size](const nozzle_row &r) { return r.size == size; });
    if (row != nozzle_rows.end())
        Nozzles = {row->d0, row->d1, row->d2, row->d3, row->d4, 0.0, 0.0, row->d7, row->d8, row->d9, row->d10};
    Nozzles[5] = 1.1;
    Nozzles[6] = 0.9;
    for (double &nozzle : Nozzles)
        nozzle = NozzleArea(nozzle);

    // Each relay starts at the cylinder's present pressure, which is the one
    // before SetInitialPressures when the owner keeps the usual order.
    for (int i = 1; i <= 3; ++i) {
        TPrzekladnik &relay = *Relays[static_cast<std::size_t>(i)];
        relay.SupplyReservoir = AuxReservoir;
        relay.SetCapacity(i);
        relay.SetPressure(Cylinder->Pressure());
        if (i < 3)
            relay.OutputReservoir = Relays[static_cast<std::size_t>(i + 1)];
        else
            relay.OutputReservoir = Cylinder;
    }
}

void TNESt3::SetInitialPressures(double PP, double HPP, double LPP, double BP, int mode) {
    DelayMode = mode;
    ValveChamber->SetPressure(PP);
    Cylinder->SetPressure(BP);
    AuxReservoir->SetPressure(PP);
    ControlReservoir = TReservoir::Create();
    ControlReservoir->SetCapacity(15.0);
    ControlReservoir->SetPressure(HPP);
    StateBits = BP > 1.0 ? brake_state_braking : 0;
    IntermediateReservoir = TReservoir::Create();
    IntermediateReservoir->SetCapacity(5.0);
    IntermediateReservoir->SetPressure(PP);
    ClosingFlag = false;
    ValveRatio = BrakeValveRatio(MaxCylinderPressure, HPP - 0.05, LPP);
    DiscBrake = IsDiscMaterial(*Material);
}

double TNESt3::ReservoirPressure() {
    return ControlReservoir ? ControlReservoir->Pressure() : 0.0;
}

void TNESt3::SetLoadCurve(double tare_mass, double loaded_mass, double tare_pressure) {
    LoadCurve.Set(tare_mass, loaded_mass, tare_pressure);
}

void TNESt3::SetIndependentPressure(double pressure) {
    IndependentPressure = pressure;
}

void TNESt3::UpdateLoadFactor(double load) {
    LoadCurve.Update(load, MaxCylinderPressure);
}

void TNESt3::VentAllReservoirs() {
    TBrake::VentAllReservoirs();
    for (TReservoir *r : {IntermediateReservoir.get(), ControlReservoir.get()}) {
        if (r == nullptr)
            continue;
        r->SetPressure(0.0);
        r->ApplyFlow();
    }
}

double TNESt3::StepPipeFlow(double PP, double dt, double speed_kmh) {
    if (!Relays[1] || !ControlReservoir)
        return TBrake::StepPipeFlow(PP, dt, speed_kmh);
    TPrzekladnik &pilot = *Relays[1];
    const double BVP = AuxReservoir->Pressure();
    const double VVP = ValveChamber->Pressure();
    const double IMP = pilot.Pressure();
    const double CVP = ControlReservoir->Pressure();
    const double MPP = IntermediateReservoir->Pressure();
    const double K = ValveRatio;
    const double G = (DelayMode & brake_delay_G) != 0 ? 1.0 : 0.0;
    const auto &N = Nozzles;

    if (IMP < 0.25 && VVP + 0.08 > CVP)
        QuickServiceLock = false;
    const double CC = CVP - 0.05;
    if (CC > VVP + 0.01 + IMP / K && QuickServiceLock)
        SetStateBits(brake_state_braking | brake_state_filling);
    else if (VVP - 0.01 + (IMP - 0.1) / K > CC)
        ClearStateBits(brake_state_braking | brake_state_filling);
    else if (IMP / K + VVP > CC)
        ClearStateBits(brake_state_filling);
    else if (CC > (IMP - 0.1) / K + VVP && IMP > 0.25)
        SetStateBits(brake_state_braking);
    if (!HasStateBits(brake_state_braking))
        SoundBits |= brake_sound_release;
    // Quick service: the pipe side drops at once, once per application.
    if (CVP > VVP + 0.1 && IMP < 0.25 && !QuickServiceLock) {
        ValveChamber->SetPressure(0.1 * VVP);
        ValveChamber->ApplyFlow();
        SoundBits |= brake_sound_quick_application;
        QuickServiceLock = true;
    }
    if (IMP > 0.5)
        ClosingFlag = true;
    else if (MPP > VVP - 0.6)
        ClosingFlag = false;

    if (HasStateBits(brake_state_releaser)) {
        ControlReservoir->AddFlow(ValveFlow(CVP, 0.0, 0.02, 0.25) * dt);
        if (VVP + 0.3 > CVP || !ReleaserHolds)
            ClearStateBits(brake_state_releaser);
    }
    const double D = CVP - 0.05 - VVP;

    // The pilot moves toward K x D, slowing within 0.2 bar of it.
    if (!HasStateBits(brake_state_braking)) {
        const double L = std::min(IMP - (K * D + 0.1), 0.2);
        const double dv = ValveFlow(0.0, IMP, N[1] * (1.0 - G) + N[3] * G, 0.25) * dt * (L * 4.9 + 0.1);
        pilot.AddFlow(-dv);
    }
    if (HasStateBits(brake_state_filling) && MaxCylinderPressure > pilot.Pressure() * PressureLimitOn) {
        const double m = IMP < HighPilotThreshold ? 1.0 : 0.0;
        const double L = std::min(K * D - IMP, 0.2);
        const double dv = ValveFlow(BVP, IMP, N[0] * (1.0 - G) + N[2] * (G + 2.0 * m), 0.25) * dt * (L * 4.9 + 0.1);
        pilot.AddFlow(-dv);
        AuxReservoir->AddFlow(dv);
    }

    // The relays in their fixed order; their inputs act from the next step on.
    const bool rapid_mode = (DelayMode & brake_delay_R) != 0;
    const double speed = std::abs(speed_kmh);
    for (std::size_t i = 1; i <= 3; ++i) {
        TPrzekladnik &relay = *Relays[i];
        relay.StepRelay(dt);
        switch (RelayInputs[i]) {
        case relay_input::rapid: {
            const bool active = rapid_mode && (speed > 70.0 || (speed > 50.0 && RapidEngaged) || DiscBrake);
            relay.SetRapidActive(active);
            RapidEngaged = active;
            break;
        }
        case relay_input::slip:
            relay.SetSlipActive(HasStateBits(brake_state_antislip));
            break;
        case relay_input::ed:
            relay.SetEDInput(speed_kmh < -15.0 ? 0.0 : 3.0 * MaxCylinderPressure);
            break;
        case relay_input::continuous:
            relay.SetContinuousInput(LoadCurve.LoadFactor);
            break;
        case relay_input::load:
            relay.SetLoadInput(IndependentPressure);
            break;
        case relay_input::none:
            break;
        }
    }

    const double control_section = CVP - 0.17 > MPP ? 0.0 : (MPP > CVP - 0.08 ? N[5] : N[6]);
    const double pipe_section = CVP - 0.3 > MPP ? N[4] : (IMP < 0.5 ? (ClosingFlag ? N[8] : N[7]) : 0.0);
    const double aux_section = N[9] * (1.0 - G) + N[10] * G;
    double r = ValveFlow(MPP, CVP, control_section, 0.25) + ValveFlow(MPP, VVP, pipe_section, 0.25);
    if (MPP - 0.05 > BVP)
        r += ValveFlow(MPP - 0.05, BVP, aux_section, 0.25);
    if (MPP > VVP)
        r += ValveFlow(MPP, VVP, NozzleArea(5.0), 0.25);
    IntermediateReservoir->AddFlow(r * dt * 0.15);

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
    IntermediateReservoir->ApplyFlow();
    for (std::size_t i = 1; i <= 3; ++i)
        Relays[i]->ApplyFlow();
    return dvp - 0.98 * (dvb + dvc);
}
