/*
 * Models valves that measure brake demand against a control reservoir charged to the high pipe
 * pressure. TESt sets up that reservoir and the valve ratio, TESt4R adds a pilot chamber, and TLSt
 * redefines the chamber to follow the pipe side. In TLSt's step, pipe changes pass through the
 * valve chamber to the pilot chamber, the control reservoir's excess over it becomes the demand,
 * and a relay brings the cylinder to the resulting target. Ratio, independent pressure and
 * blending share are stored by setters and take effect in the next step.
 */
#include "physics/brakes/brake_est.h"

#include <algorithm>

#include "physics/brakes/flow.h"
#include "physics/brakes/reservoir.h"

TESt::TESt(double MaxBP, double BCR, double BCD, double BVV, int BCN, int BrakeDelays, int BM, int axles, int NBpA)
    : TBrake(MaxBP, BCR, BCD, BVV, BCN, BrakeDelays, BM, axles, NBpA), ControlReservoir(TReservoir::Create()) {}

void TESt::SetInitialPressures(double PP, double HPP, double LPP, double BP, int mode) {
    SetChargedPressures(PP, BP, mode);
    ControlReservoir->SetCapacity(15.0);
    // The reference for all demand: a pipe below HPP reads as a brake request from the start.
    ControlReservoir->SetPressure(HPP);
    StateBits = 0;
    ValveRatio = BrakeValveRatio(MaxCylinderPressure, HPP, LPP);
}

double TESt::ReservoirPressure() {
    return ControlReservoir->Pressure();
}

void TESt::VentAllReservoirs() {
    VentReservoirs({ControlReservoir.get()});
}

TESt4R::TESt4R(double MaxBP, double BCR, double BCD, double BVV, int BCN, int BrakeDelays, int BM, int axles,
               int NBpA)
    : TESt(MaxBP, BCR, BCD, BVV, BCN, BrakeDelays, BM, axles, NBpA), PilotChamber(TReservoir::Create()) {}

void TESt4R::SetInitialPressures(double PP, double HPP, double LPP, double BP, int mode) {
    TESt::SetInitialPressures(PP, HPP, LPP, BP, mode);
    PilotChamber->SetCapacity(1.0);
    PilotChamber->SetPressure(BP);
    // Overrides the mode passed in; a derived class that wants the caller's mode has to set it
    // again after this call.
    DelayMode = brake_delay_R;
}

std::shared_ptr<TLSt> TLSt::Create(double MaxBP, double BCR, double BCD, double BVV, int BCN, int BrakeDelays,
                                   int BM, int axles, int NBpA) {
    return std::make_shared<TLSt>(MaxBP, BCR, BCD, BVV, BCN, BrakeDelays, BM, axles, NBpA);
}

TLSt::TLSt(double MaxBP, double BCR, double BCD, double BVV, int BCN, int BrakeDelays, int BM, int axles, int NBpA)
    : TESt4R(MaxBP, BCR, BCD, BVV, BCN, BrakeDelays, BM, axles, NBpA) {}

void TLSt::SetInitialPressures(double PP, double HPP, double LPP, double BP, int mode) {
    // Must run first, because the lines below replace its pilot capacity, pilot pressure and delay
    // mode.
    TESt4R::SetInitialPressures(PP, HPP, LPP, BP, mode);
    // The pilot chamber follows the pipe side; the demand is the control
    // reservoir's excess over it.
    ValveChamber->SetCapacity(1.0);
    PilotChamber->SetCapacity(8.0);
    // Pipe pressure, not BP: with a control pressure of 5, K 2.5 and an empty chamber the demand
    // would start at 12.5 bar.
    PilotChamber->SetPressure(PP);
    // Independent of PP, since this valve refills the reservoir from the feed pipe and not from
    // the brake pipe.
    AuxReservoir->SetPressure(8.0);
    ValveChamber->SetPressure(PP);
    DelayMode = mode;
    BlendingShare = 0.0;
}

double TLSt::StepFeedFlow(double feed_pressure, double dt) {
    return RefillFromFeed(feed_pressure, dt);
}

double TLSt::BlendingDemand() {
    // The same demand as in StepPipeFlow, taken before the relay ratio and blending share, so it
    // stays meaningful while electrodynamic braking holds the cylinder empty.
    return (ControlReservoir->Pressure() - PilotChamber->Pressure()) * ValveRatio;
}

void TLSt::SetRatioSetting(double rm) {
    // Stored as a complement so that a factor of 0 means ratio 1. With rm 0.7 the factor settles
    // at 0.3, the ratio at 0.7, and a demand of 2.1 bar becomes 3.0.
    RapidRatioComplement = 1.0 - rm;
}

void TLSt::SetIndependentPressure(double pressure) {
    IndependentPressure = pressure;
}

void TLSt::SetBlendingResult(double share) {
    BlendingShare = share;
}

double TLSt::RelayRatio() const {
    return FloorMagnitude(1.0 - RapidFactor, brake_divisor_floor);
}

void TLSt::StepRapidFactor(double speed_kmh, double threshold_kmh, double dt) {
    const bool rapid = speed_kmh > threshold_kmh && DelayMode == brake_delay_R;
    // Closes half of the remaining gap per second, 5% in a step of 0.1 s, so crossing the
    // threshold changes the cylinder target gradually. A dt above 2 s would overshoot.
    RapidFactor += ((rapid ? RapidRatioComplement : 0.0) - RapidFactor) * dt * 0.5;
}

double TLSt::StepPipeFlow(double PP, double dt, double speed_kmh) {
    const double BVP = AuxReservoir->Pressure();
    const double VVP = ValveChamber->Pressure();
    const double IMP = PilotChamber->Pressure();
    const double CVP = ControlReservoir->Pressure();
    const double BCP = Cylinder->Pressure();
    const double K = ValveRatio;

    // Kept from before the update so the application sound is raised on entering the braking
    // state, not again while it lasts. The braking and filling bits steer sounds and state here;
    // the flows below follow the demand instead.
    const bool was_braking = HasStateBits(brake_state_braking);
    if (was_braking && IMP > 0.25) {
        if (CVP > VVP + 0.003 + IMP / K)
            SetStateBits(brake_state_filling);
        else if ((IMP - 0.1) / K + VVP - 0.003 > CVP)
            ClearStateBits(brake_state_braking | brake_state_filling);
        else if (IMP / K + VVP > CVP)
            ClearStateBits(brake_state_filling);
    } else if (CVP > VVP + 0.1 && IMP < 0.25) {
        if (!was_braking)
            SoundBits |= brake_sound_quick_application;
        SetStateBits(brake_state_braking | brake_state_filling);
    } else if (CVP > (IMP - 0.1) / K + VVP && (CVP - VVP) * K > 0.25 && IMP > 0.25) {
        SetStateBits(brake_state_braking);
    }
    if (!HasStateBits(brake_state_braking))
        SoundBits |= brake_sound_release;

    // The releaser equalises the control reservoir with the pilot chamber;
    // the owner clears its bit.
    if (HasStateBits(brake_state_releaser))
        ControlReservoir->AddFlow(OrificeFlow(CVP, IMP, 0.024) * dt);

    // Control 5.0, pilot 4.4 and K 2.5 give 1.5 bar.
    const double demand = (CVP - IMP) * K;
    // Shut above 0.5 bar of demand, so the control reservoir keeps its reference while the pipe is
    // low.
    const double control_section = demand > 0.5 ? 0.0 : 0.5 * 0.0015 / 1.8 * 0.5;
    const double dvc = OrificeFlow(CVP, VVP, control_section) * dt;
    ControlReservoir->AddFlow(dvc);
    ValveChamber->AddFlow(-0.04 * dvc);
    const double xd = -0.96 * dvc;

    // In mode G, once demand exceeds 1 bar, the sections below shrink from 1.5 to 0.5 and from
    // 1.36 to 0.36, slowing both release and application.
    const double A = (demand > 1.0 && DelayMode == brake_delay_G) ? 1.0 : 0.0;
    // Stays 0 when the chamber is not above the pilot and the pilot is already 1.5 bar or more
    // below the control reservoir. This caps the demand near 1.5 * K, 3.75 bar for K 2.5.
    double dv = 0.0;
    if (VVP > IMP)
        dv = ValveFlow(VVP, IMP, (1.5 - A) * 0.00043, 0.1) * dt;
    else if (CVP - IMP < 1.5)
        dv = ValveFlow(VVP, IMP, (1.36 - A) * 0.001472, 0.1) * dt;
    PilotChamber->AddFlow(-dv);
    ValveChamber->AddFlow(dv);

    const double dvp = ValveFlow(PP, VVP, 0.01, 0.1) * dt;
    ValveChamber->AddFlow(-dvp);

    // Updated before the ratio is read, so this step already uses the new factor.
    StepRapidFactor(speed_kmh, 55.0, dt);
    // Above 0.2 the electrodynamic brake takes over the pneumatic demand.
    const double ratio = BlendingShare > 0.2 ? 10000.0 : RelayRatio();

    const double antislip = HasStateBits(brake_state_antislip) ? AntiSlipPressure : 0.0;
    // The independent pressure stands outside the division: with blending active 3 bar of demand
    // shrinks to 0.0003, yet the independent brake still works.
    const double target = std::max((antislip + demand) / ratio, IndependentPressure);
    // A target of 2.0 vents above 2.005 and fills below 1.995. Targets under 0.28 empty the
    // cylinder, and filling needs more than 0.29, so the two never act together.
    if (BCP > target + 0.005 || target < 0.28) {
        const double vent = VentFlow(BCP, 0.0, 0.035 * CylinderSize, target, 0.1) * dt;
        Cylinder->AddFlow(-vent);
    }
    if (target - 0.005 > BCP && target > 0.29) {
        const double fill = FillFlow(BVP, BCP, 0.028 * CylinderSize, target, 0.1) * dt;
        // FillFlow counts air into the cylinder as positive, the opposite of ValveFlow's sign,
        // hence the minus on the reservoir.
        AuxReservoir->AddFlow(-fill);
        Cylinder->AddFlow(fill);
    }

    ApplyFlows({ControlReservoir.get(), PilotChamber.get()});
    return dvp - xd;
}
