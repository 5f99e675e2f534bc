/*
 * Drives the cylinder toward the higher of two demands: the pilot chamber, which answers to the
 * pipe side, and an electric demand held in IndependentPressure. ApplyEPCommand stores the command
 * and may raise that demand at once; StepPipeFlow then moves both demands and lets the relay
 * follow. Load acts here as a ceiling, MaxCylinderPressure x LoadFactor, and not as a scale on the
 * relay. While the factor is zero, neither the pilot nor the cylinder fills.
 */
#include <algorithm>

#include "physics/brakes/brake_est.h"
#include "physics/brakes/flow.h"
#include "physics/brakes/reservoir.h"

std::shared_ptr<TEStEP2> TEStEP2::Create(double MaxBP, double BCR, double BCD, double BVV, int BCN,
                                         int BrakeDelays, int BM, int axles, int NBpA) {
    return std::make_shared<TEStEP2>(MaxBP, BCR, BCD, BVV, BCN, BrakeDelays, BM, axles, NBpA);
}

void TEStEP2::SetInitialPressures(double PP, double HPP, double LPP, double BP, int mode) {
    TLSt::SetInitialPressures(PP, HPP, LPP, BP, mode);
    PilotChamber->SetCapacity(1.0);
    PilotChamber->SetPressure(BP);
    AuxReservoir->SetPressure(PP);
    // Whatever the definition allows, this valve runs in mode P.
    DelayMode = brake_delay_P;
    AllowedDelays = brake_delay_P;
}

void TEStEP2::ApplyEPCommand(double value) {
    EPCommand = value;
    const double BCP = Cylinder->Pressure();
    // A positive command picks up from the pressure already in the cylinder: with 1.5 there and a
    // demand of 0, the demand jumps to 1.5 and does not have to climb from nothing.
    if (value > 0.0 && BCP > IndependentPressure + 0.01)
        IndependentPressure = BCP;
}

void TEStEP2::SetLoadCurve(double tare_mass, double loaded_mass, double tare_pressure) {
    LoadCurve.Set(tare_mass, loaded_mass, tare_pressure);
}

void TEStEP2::UpdateLoadFactor(double load) {
    LoadCurve.Update(load, MaxCylinderPressure);
}

double TEStEP2::StepPipeFlow(double PP, double dt, double) {
    const double BVP = AuxReservoir->Pressure();
    const double VVP = ValveChamber->Pressure();
    const double IMP = PilotChamber->Pressure();
    const double CVP = ControlReservoir->Pressure();
    const double BCP = Cylinder->Pressure();
    const double K = ValveRatio;
    const double MP = MaxCylinderPressure;
    const double LF = LoadCurve.LoadFactor;
    // The EP demand, which this valve keeps in the independent pressure.
    double &LBP = IndependentPressure;
    const double EPS = EPCommand;

    if (HasStateBits(brake_state_releaser)) {
        if (CVP < std::min(VVP, BVP + 0.05))
            ClearStateBits(brake_state_releaser);
        else
            ControlReservoir->AddFlow(ValveFlow(CVP, 0.0, 0.1, 0.25) * dt);
    }

    // With CVP 5.0, VVP 4.5 and K 2.5 the pilot balances at 2.5 x (4.88 - 4.5) = 0.95. While
    // braking, filling starts below 0.9425 and stops above 0.95, and braking ends above 0.9575.
    // The gaps keep the bits from flickering around the balance.
    const double CC = CVP - 0.12;
    if (HasStateBits(brake_state_braking) && IMP > 0.25) {
        if (CC > VVP + 0.003 + IMP / K)
            SetStateBits(brake_state_filling);
        else if (VVP - 0.003 + IMP / K > CC)
            ClearStateBits(brake_state_braking | brake_state_filling);
        else if (IMP / K + VVP > CC)
            ClearStateBits(brake_state_filling);
    } else if (CC > VVP + 0.1 && IMP < 0.25) {
        // Counting the 0.12 already taken off in CC, a first application needs the control
        // reservoir more than 0.22 above the pipe side.
        SetStateBits(brake_state_braking | brake_state_filling);
    } else if (CC > IMP / K + VVP && IMP > 0.25) {
        // Filling is left unset, so this step only stops the pilot from venting.
        SetStateBits(brake_state_braking);
    }
    if (!HasStateBits(brake_state_braking))
        SoundBits |= brake_sound_release;

    // The control reservoir charges only while nothing at all is set, the
    // owner's bits included.
    double control_section = 0.0;
    if (!(CVP - 0.2 > BVP || StateBits != 0 || IMP > 0.25))
        control_section = VVP > CVP + 0.4 ? 0.1 : 0.5;
    const double dvc = ValveFlow(CVP, VVP, control_section * 0.0015 / 1.8, 0.25) * dt;
    ControlReservoir->AddFlow(dvc);
    ValveChamber->AddFlow(-0.04 * dvc);
    const double xd = -0.96 * dvc;

    // The EP demand climbs toward the auxiliary reservoir (EPS > 0) or falls
    // (EPS < 0), as fast as EPS squared.
    const double ep = ValveFlow(EPS > 0.0 ? BVP : 0.0, LBP, 0.00053 + (EPS < 0.0 ? 0.0006 : 0.0), 0.25);
    // At EPS 1 the climb stops at MP x LF. A negative EPS makes the right side zero or less for
    // any demand that is not negative, so a demand above the limit can still fall.
    if (MP * LF > EPS * LBP)
        LBP = LBP - ep * dt * EPS * EPS;

    if (!HasStateBits(brake_state_braking)) {
        const double dv = ValveFlow(0.0, IMP, 0.00083, 0.25) * dt;
        PilotChamber->AddFlow(-dv);
    }
    if (HasStateBits(brake_state_filling) && MP * LF > IMP) {
        const double dv = ValveFlow(BVP, IMP, 0.0006, 0.25) * dt;
        AuxReservoir->AddFlow(dv);
        PilotChamber->AddFlow(-dv);
    }

    const double dvp = ValveFlow(PP, VVP, 0.01 * AuxReservoirSize, 0.25) * dt;
    ValveChamber->AddFlow(-dvp);

    // Relay toward the pilot or the EP demand; the EP demand is dropped once
    // the pilot has passed it.
    const double target = std::max(IMP, LBP);
    const double pilot = PilotChamber->Pressure();
    if (pilot > LBP + 0.01)
        LBP = 0.0;
    // The factor 8 lets a small electric demand work the relay: anything above 0.0125 passes the
    // 0.1 needed for filling. A demand under 0.00625 with a pilot under 0.05 opens the vent
    // whatever the target is.
    const double H = std::max(8.0 * LBP, pilot);
    if (BCP > target + 0.005 || H < 0.05) {
        // The opening narrows as the cylinder nears the target.
        const double dv = ValveFlow(0.0, BCP, 0.25 * CylinderSize * (BCP - target + 0.01), 0.25) * dt;
        Cylinder->AddFlow(-dv);
    }
    if (target - 0.005 > BCP && H > 0.1 && MP * LF > std::max(IMP, LBP)) {
        const double dv = ValveFlow(BVP, BCP, 0.35 * CylinderSize * (target - BCP + 0.01), 0.25) * dt;
        AuxReservoir->AddFlow(dv);
        Cylinder->AddFlow(-dv);
    }

    ApplyFlows({ControlReservoir.get(), PilotChamber.get()});
    return dvp - xd;
}
