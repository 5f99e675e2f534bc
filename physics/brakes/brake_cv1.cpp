/*
 * Simulates a distributor that compares a control reservoir with the pipe side and fills or vents
 * a controlled volume to match. In each step CheckState first updates the braking and filling
 * bits, the flows those bits permit are recorded next, ExchangeWithPipe adds the charging flows,
 * and ApplyFlows settles everything last. TCV1 controls the cylinder directly. TCV1L_TR runs the
 * same logic on a small pilot chamber, and a relay then drives the cylinder from that chamber or
 * from the independent demand, whichever is higher.
 */
#include "physics/brakes/brake_cv1.h"

#include <algorithm>

#include "physics/brakes/flow.h"
#include "physics/brakes/reservoir.h"

std::shared_ptr<TCV1> TCV1::Create(double MaxBP, double BCR, double BCD, double BVV, int BCN, int BrakeDelays,
                                   int BM, int axles, int NBpA) {
    return std::make_shared<TCV1>(MaxBP, BCR, BCD, BVV, BCN, BrakeDelays, BM, axles, NBpA);
}

TCV1::TCV1(double MaxBP, double BCR, double BCD, double BVV, int BCN, int BrakeDelays, int BM, int axles,
           int NBpA)
    : TBrake(MaxBP, BCR, BCD, BVV, BCN, BrakeDelays, BM, axles, NBpA), ControlReservoir(TReservoir::Create()) {}

void TCV1::SetInitialPressures(double PP, double HPP, double LPP, double BP, int mode) {
    SetChargedPressures(PP, BP, mode);
    ControlReservoir->SetCapacity(15.0);
    // Charged to the high pipe pressure, not the present one, so a valve started with a lowered
    // pipe sees a brake demand from its first step.
    ControlReservoir->SetPressure(HPP);
    // This drops the owner's bits 64 and 128 as well, so values set before this call are lost.
    StateBits = 0;
    ValveRatio = BrakeValveRatio(MaxCylinderPressure, HPP, LPP);
}

double TCV1::ReservoirPressure() {
    return ControlReservoir->Pressure();
}

void TCV1::VentAllReservoirs() {
    VentReservoirs({ControlReservoir.get()});
}

double TCV1::CheckState(double BCP, double BVP, double VVP, double CVP) {
    const double K = ValveRatio;
    // The pipe side is the valve chamber pressure, but at most 0.05 above the auxiliary reservoir,
    // so a depleted reservoir lowers the reference too.
    const double side = std::min(VVP, BVP + 0.05);
    double draw = 0.0;
    if (HasStateBits(brake_state_releaser) && CVP < side)
        ClearStateBits(brake_state_releaser);
    if (HasStateBits(brake_state_braking)) {
        // With K 2.5, control 5.0 and side 4.4 the balance is 0.6 * 2.5 = 1.5 bar: filling starts
        // below 1.4925, stops above 1.5, and braking ends above 1.5075. The release test has to
        // precede the plain stop test, because whatever satisfies it satisfies the other as well.
        if (CVP > side + 0.003 + BCP / K)
            SetStateBits(brake_state_filling);
        else if (side - 0.003 + BCP / K > CVP)
            ClearStateBits(brake_state_braking | brake_state_filling);
        else if (BCP / K + side > CVP)
            ClearStateBits(brake_state_filling);
    } else {
        // A fresh application needs a nearly empty cylinder and a difference over 0.1, so small
        // pipe ripples do not trigger it.
        if (CVP > side + 0.1 && BCP < 0.1) {
            SetStateBits(brake_state_braking | brake_state_filling);
            // Taken from the pipe at once, so the application runs along the train.
            draw = 1.25;
        } else if (CVP > BCP / K + side && BCP > 0.25) {
            // Pressure is still left, so this just stops the venting; filling is decided by the
            // next step's braking branch.
            SetStateBits(brake_state_braking);
        }
    }
    return draw;
}

double TCV1::ControlSection(double BCP) {
    // Closed as soon as the brake holds pressure; otherwise the reference would drain into the
    // lowered valve chamber and the demand would fade.
    return BCP <= 0.05 ? 0.23 : 0.0;
}

double TCV1::AuxSection(double BCP, double BVP, double VVP, double CVP) {
    // Comes before the cylinder test, so an auxiliary reservoir more than 0.1 below the control
    // reservoir is recharged even while braking.
    if (CVP - 0.1 > BVP)
        return 1.0;
    if (BCP > 0.05)
        return 0.0;
    // Charging uses three times the section of the return flow.
    return BVP > VVP ? 0.1 : 0.3;
}

double TCV1::ExchangeWithPipe(double PP, double dt, double BCP, double BVP, double VVP, double CVP, double xd) {
    const double dvc = ValveFlow(CVP, VVP, 0.0015 * ControlSection(BCP), 0.25) * dt;
    ControlReservoir->AddFlow(dvc);
    ValveChamber->AddFlow(-0.04 * dvc);
    xd -= 0.96 * dvc;

    // Works as a check valve: once the auxiliary reservoir is 0.05 or more above the chamber the
    // link closes, keeping its air for the cylinder when the pipe drops.
    const double dvb = VVP + 0.05 > BVP
                           ? ValveFlow(BVP, VVP, 0.02 * AuxReservoirSize * AuxSection(BCP, BVP, VVP, CVP) / 1.87,
                                       0.25) * dt
                           : 0.0;
    AuxReservoir->AddFlow(dvb);
    // The chamber supplies 4% of the charge; the other 96% is counted directly in the pipe result.
    ValveChamber->AddFlow(-0.04 * dvb);

    const double dvp = ValveFlow(PP, VVP, 0.01, 0.25) * dt;
    ValveChamber->AddFlow(-dvp);
    // With the control section shut, dvp -0.1, dvb 0.5 and a quick draw of 1.25 give -0.1 - (0.48
    // + 1.25) = -1.83, air taken from the pipe.
    return dvp - (0.96 * dvb + xd);
}

double TCV1::StepPipeFlow(double PP, double dt, double) {
    const double BVP = AuxReservoir->Pressure();
    const double BCP = Cylinder->Pressure();
    const double CVP = ControlReservoir->Pressure();
    const double VVP = ValveChamber->Pressure();
    const double G = Goods() ? 1.0 : 0.0;

    const double xd = CheckState(BCP, BVP, VVP, CVP);

    if (!HasStateBits(brake_state_braking)) {
        // Mode G leaves 0.37 of 1.37, about 27% of the release section.
        const double dv = ValveFlow(0.0, BCP, (1.37 - G) * 0.0042 * CylinderSize, 0.25) * dt;
        Cylinder->AddFlow(-dv);
    }
    if (HasStateBits(brake_state_filling)) {
        // In mode G the section factor is 2.26 below 0.58 bar, 1.13 up to 0.6 and 0.13 above: a
        // quick first rise, then a slow build-up. Other modes keep 1.13.
        const double n = (BCP < 0.58 && Goods()) ? 2.0 : 1.0;
        const double m = (BCP > 0.6 && Goods()) ? 1.0 : 0.0;
        const double dv = ValveFlow(BVP, BCP, (1.13 - m) * n * 0.017 * CylinderSize, 0.25) * dt;
        AuxReservoir->AddFlow(dv);
        Cylinder->AddFlow(-dv);
    }

    const double result = ExchangeWithPipe(PP, dt, BCP, BVP, VVP, CVP, xd);
    ApplyFlows({ControlReservoir.get()});
    return result;
}

std::shared_ptr<TCV1L_TR> TCV1L_TR::Create(double MaxBP, double BCR, double BCD, double BVV, int BCN,
                                           int BrakeDelays, int BM, int axles, int NBpA) {
    return std::make_shared<TCV1L_TR>(MaxBP, BCR, BCD, BVV, BCN, BrakeDelays, BM, axles, NBpA);
}

TCV1L_TR::TCV1L_TR(double MaxBP, double BCR, double BCD, double BVV, int BCN, int BrakeDelays, int BM,
                   int axles, int NBpA)
    : TCV1(MaxBP, BCR, BCD, BVV, BCN, BrakeDelays, BM, axles, NBpA), PilotChamber(TReservoir::Create()) {}

void TCV1L_TR::SetInitialPressures(double PP, double HPP, double LPP, double BP, int mode) {
    TCV1::SetInitialPressures(PP, HPP, LPP, BP, mode);
    PilotChamber->SetCapacity(2.5);
    // Starts level with the cylinder, so the relay has nothing to correct at first.
    PilotChamber->SetPressure(BP);
}

void TCV1L_TR::SetIndependentPressure(double pressure) {
    IndependentPressure = pressure;
}

double TCV1L_TR::StepFeedFlow(double feed_pressure, double dt) {
    // The owner calls this after StepPipeFlow, so the refill is settled by the next step.
    return RefillFromFeed(feed_pressure, dt);
}

double TCV1L_TR::StepPipeFlow(double PP, double dt, double) {
    const double BVP = AuxReservoir->Pressure();
    const double BCP = Cylinder->Pressure();
    const double IMP = PilotChamber->Pressure();
    const double CVP = ControlReservoir->Pressure();
    const double VVP = ValveChamber->Pressure();
    const double G = Goods() ? 1.0 : 0.0;

    // The pilot pressure stands in for the cylinder's, so the state bits describe the pilot
    // chamber.
    const double xd = CheckState(IMP, BVP, VVP, CVP);

    if (!HasStateBits(brake_state_braking)) {
        // The section is fixed rather than scaled by CylinderSize, since the pilot chamber's
        // capacity does not depend on the cylinders.
        const double dv = ValveFlow(0.0, IMP, (1.37 - G) * 0.000425, 0.25) * dt;
        PilotChamber->AddFlow(-dv);
    }
    if (HasStateBits(brake_state_filling) && MaxCylinderPressure > IMP) {
        const double n = (IMP < 0.58 && Goods()) ? 2.0 : 1.0;
        const double m = (IMP > 0.6 && Goods()) ? 1.0 : 0.0;
        const double dv = ValveFlow(BVP, IMP, (1.13 - m) * n * 0.002, 0.25) * dt;
        AuxReservoir->AddFlow(dv);
        PilotChamber->AddFlow(-dv);
    }

    const double result = ExchangeWithPipe(PP, dt, IMP, BVP, VVP, CVP, xd);

    // Relay: the cylinder follows the pilot chamber or the independent demand.
    const double LBP = IndependentPressure;
    const double target = std::max(IMP, LBP);
    // The factor 8 lets a small independent demand open the relay: anything above 0.0375 bar
    // passes the 0.3 threshold. Between 0.25 and 0.3 neither threshold acts, which keeps the relay
    // from switching back and forth.
    const double pilot = std::max(PilotChamber->Pressure(), 8.0 * LBP);
    if (BCP > target + 0.005 || pilot < 0.25) {
        const double dv = ValveFlow(0.0, BCP, 0.015 * CylinderSize, 0.25) * dt;
        Cylinder->AddFlow(-dv);
    }
    // Together with the vent test this leaves a band of 0.005 bar on both sides of the target
    // where the cylinder is held.
    if (target - 0.005 > BCP && pilot > 0.3 && MaxCylinderPressure > target) {
        const double dv = ValveFlow(BVP, BCP, 0.02 * CylinderSize, 0.25) * dt;
        AuxReservoir->AddFlow(dv);
        Cylinder->AddFlow(-dv);
    }

    ApplyFlows({ControlReservoir.get(), PilotChamber.get()});
    return result;
}
