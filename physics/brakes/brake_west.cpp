/*
 * Moves air between the brake pipe, the valve chamber, the auxiliary reservoir and the cylinder,
 * one time step at a time. StepPipeFlow compares chamber and reservoir to choose between braking,
 * holding and releasing. SetIndependentPressure and ApplyEPCommand steer a second path, which
 * drives the cylinder toward IndependentPressure while IndependentActive is set. StepFeedFlow
 * returns what StepPipeFlow stored, so it has to run after it to report the same step.
 */
#include "physics/brakes/brake_west.h"

#include <algorithm>

#include "physics/brakes/flow.h"
#include "physics/brakes/reservoir.h"

std::shared_ptr<TWest> TWest::Create(double MaxBP, double BCR, double BCD, double BVV, int BCN, int BrakeDelays,
                                     int BM, int axles, int NBpA) {
    return std::make_shared<TWest>(MaxBP, BCR, BCD, BVV, BCN, BrakeDelays, BM, axles, NBpA);
}

void TWest::SetInitialPressures(double PP, double HPP, double, double BP, int mode) {
    DelayMode = mode;
    ValveChamber->SetPressure(PP);
    Cylinder->SetPressure(BP);
    AuxReservoir->SetPressure(0.5 * PP + 0.5 * HPP);
}

void TWest::SetIndependentPressure(double pressure) {
    IndependentPressure = pressure;
    // A demand at or below the cylinder pressure leaves the flag as it was, so lowering an active
    // demand still vents the cylinder in StepPipeFlow.
    if (pressure > Cylinder->Pressure())
        IndependentActive = true;
}

void TWest::ApplyEPCommand(double value) {
    if (value > 0.0) {
        IndependentActive = true;
        EPCommand = value;
        return;
    }
    // The EP brake just went off: keep what the cylinder holds as the
    // independent demand, or drop a small remainder.
    if (value == 0.0 && EPCommand != 0.0) {
        if (IndependentPressure > 0.4)
            IndependentPressure = Cylinder->Pressure();
        // Tests the value just written: a demand of 0.5 over a cylinder at 0.1 becomes 0.1 and
        // then 0.
        if (IndependentPressure < 0.15)
            IndependentPressure = 0.0;
    }
    // Stored last, because the switch-off test above needs the previous command.
    EPCommand = value;
}

void TWest::SetLoadCurve(double tare_mass, double loaded_mass, double tare_pressure) {
    LoadCurve.Set(tare_mass, loaded_mass, tare_pressure);
}

void TWest::UpdateLoadFactor(double load) {
    LoadCurve.Update(load, MaxCylinderPressure);
}

double TWest::StepFeedFlow(double, double) {
    return FeedDraw;
}

double TWest::StepPipeFlow(double PP, double dt, double) {
    const double BVP = AuxReservoir->Pressure();
    const double VVP = ValveChamber->Pressure();
    const double BCP = Cylinder->Pressure();
    double &LBP = IndependentPressure;

    // The thresholds differ so that the valve does not chatter. With the reservoir at 5.0, braking
    // starts once the chamber is below 4.75; when the reservoir has dropped to 4.73, filling stops
    // above 4.73 and braking ends above 4.83.
    if (HasStateBits(brake_state_braking)) {
        if (BVP > VVP + 0.03)
            SetStateBits(brake_state_filling);
        else if (VVP > BVP + 0.1)
            ClearStateBits(brake_state_braking | brake_state_filling);
        else if (VVP > BVP)
            ClearStateBits(brake_state_filling);
    } else if (BVP > VVP + 0.25) {
        SetStateBits(brake_state_braking | brake_state_filling);
    }
    const bool braking = HasStateBits(brake_state_braking);

    if (!braking && !IndependentActive) {
        const double dv = ValveFlow(0.0, BCP, 0.0068 * CylinderSize, 0.25) * dt;
        Cylinder->AddFlow(-dv);
    }
    if (BCP > LBP + 0.01 && IndependentActive) {
        const double dv = ValveFlow(0.0, BCP, 0.1 * CylinderSize, 0.25) * dt;
        Cylinder->AddFlow(-dv);
    }

    // The EP source moves the independent demand toward the auxiliary
    // reservoir (EPS > 0) or the atmosphere (EPS < 0), as fast as EPS squared.
    const double ep = ValveFlow(EPCommand > 0.0 ? BVP : 0.0, LBP, 0.0015, 0.25);
    // A negative command makes the right side zero or less, so a positive load limit does not
    // block a release.
    if (LoadCurve.LoadFactor * MaxCylinderPressure > EPCommand * LBP)
        LBP = LBP - ep * dt * EPCommand * EPCommand;

    if (HasStateBits(brake_state_filling) &&
        (LoadCurve.TarePressure < 0.1 || LoadCurve.LoadFactor * MaxCylinderPressure > BCP) && BVP > LBP) {
        // The automatic brake takes over the cylinder, which also shuts the independent flow below
        // in this same step.
        IndependentActive = false;
        const double dv = ValveFlow(BVP, BCP, 0.017 * CylinderSize, 0.25) * dt;
        AuxReservoir->AddFlow(dv);
        Cylinder->AddFlow(-dv);
    }

    const double dvi = IndependentActive ? ValveFlow(LBP, BCP, 0.01 * CylinderSize, 0.25) * dt : 0.0;
    Cylinder->AddFlow(-dvi);
    FeedDraw = std::min(dvi, 0.0);

    // Recharging draws 5% from the chamber and 95% from the pipe: for 1.0 into the reservoir, 0.05
    // and 0.95. The returned sum is therefore positive when the pipe gains air.
    const double dvb = !braking ? ValveFlow(BVP, VVP, 0.0011 * AuxReservoirSize, 0.25) * dt : 0.0;
    AuxReservoir->AddFlow(dvb);
    ValveChamber->AddFlow(-0.05 * dvb);

    const double dvp = ValveFlow(PP, VVP, 0.01 * AuxReservoirSize, 0.25) * dt;
    ValveChamber->AddFlow(-dvp);
    ApplyFlows();
    return dvp - 0.95 * dvb;
}
