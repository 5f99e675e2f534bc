/*
 * Makes a pilot chamber follow the control reservoir's excess over the valve chamber, and the
 * cylinder follow the pilot corrected for load and speed. StepPipeFlow takes one snapshot of the
 * pressures, has CheckState turn it into braking and filling bits, and opens or shuts each path by
 * those bits. SetInitialPressures must precede the first step because it supplies the ratio that
 * CheckState divides by. The independent pressure and the rapid ratio are only stored by their
 * setters and take effect in the next step.
 */
#include "physics/brakes/brake_ke.h"

#include <algorithm>

#include "physics/brakes/flow.h"
#include "physics/brakes/friction.h"
#include "physics/brakes/reservoir.h"

std::shared_ptr<TKE> TKE::Create(double MaxBP, double BCR, double BCD, double BVV, int BCN, int BrakeDelays,
                                 int BM, int axles, int NBpA) {
    return std::make_shared<TKE>(MaxBP, BCR, BCD, BVV, BCN, BrakeDelays, BM, axles, NBpA);
}

TKE::TKE(double MaxBP, double BCR, double BCD, double BVV, int BCN, int BrakeDelays, int BM, int axles, int NBpA)
    : TBrake(MaxBP, BCR, BCD, BVV, BCN, BrakeDelays, BM, axles, NBpA), PilotChamber(TReservoir::Create()),
      ControlReservoir(TReservoir::Create()), SpareReservoir(TReservoir::Create()) {}

void TKE::SetInitialPressures(double PP, double HPP, double LPP, double BP, int mode) {
    SetChargedPressures(PP, BP, mode);
    ControlReservoir->SetCapacity(5.0);
    ControlReservoir->SetPressure(HPP);
    PilotChamber->SetCapacity(1.0);
    PilotChamber->SetPressure(BP);
    // No bit is set even when BP is above zero; the first CheckState derives the state from the
    // pressures.
    StateBits = 0;
    ValveRatio = BrakeValveRatio(MaxCylinderPressure, HPP, LPP);
}

double TKE::ReservoirPressure() {
    return ControlReservoir->Pressure();
}

void TKE::SetRatioSetting(double rm) {
    RapidRatioComplement = 1.0 - rm;
}

void TKE::SetLoadCurve(double tare_mass, double loaded_mass, double tare_pressure) {
    LoadCurve.Set(tare_mass, loaded_mass, tare_pressure);
}

// Until this has run, the tiny floored load factor in StepPipeFlow leaves the pilot almost no say
// in the cylinder target.
void TKE::UpdateLoadFactor(double load) {
    LoadCurve.Update(load, MaxCylinderPressure);
}

void TKE::SetIndependentPressure(double pressure) {
    IndependentPressure = pressure;
}

double TKE::StepFeedFlow(double feed_pressure, double dt) {
    return RefillFromFeed(feed_pressure, dt);
}

void TKE::VentAllReservoirs() {
    VentReservoirs({ControlReservoir.get(), PilotChamber.get(), SpareReservoir.get()});
}

// With K 2.5, CVP 5.0 and VVP 4.6 the pilot balances at 2.5 x 0.4 = 1.0. While braking, filling
// starts below 0.9925 and stops above 1.0, and braking ends above 1.0075, so small ripples do not
// toggle the bits.
void TKE::CheckState(double IMP, double VVP, double CVP) {
    const double K = ValveRatio;
    if (IMP > 0.1) {
        if (HasStateBits(brake_state_braking)) {
            if (CVP > VVP + 0.003 + IMP / K) {
                SetStateBits(brake_state_filling);
            } else {
                if (IMP / K + VVP > CVP)
                    ClearStateBits(brake_state_filling);
                if (VVP - 0.003 + IMP / K > CVP)
                    ClearStateBits(brake_state_braking | brake_state_filling);
            }
        } else if (CVP > IMP / K + VVP && (CVP - VVP) * K > 0.25) {
            // Setting braking alone stops the pilot from venting; whether it also fills is decided
            // in the next step.
            SetStateBits(brake_state_braking);
        }
    } else if (CVP > VVP + 0.1) {
        // The braking bit set below keeps this from repeating within one application. The current
        // step goes on with the VVP read before the drop.
        if (!HasStateBits(brake_state_braking)) {
            // Quick application: the pipe side drops at once.
            ValveChamber->SetPressure(0.8 * VVP);
            SoundBits |= brake_sound_quick_application;
            ValveChamber->ApplyFlow();
        }
        SetStateBits(brake_state_braking | brake_state_filling);
    }
    if (!HasStateBits(brake_state_braking))
        SoundBits |= brake_sound_release;
}

double TKE::StepPipeFlow(double PP, double dt, double speed_kmh) {
    const double BVP = AuxReservoir->Pressure();
    const double VVP = ValveChamber->Pressure();
    const double BCP = Cylinder->Pressure();
    const double IMP = PilotChamber->Pressure();
    const double CVP = ControlReservoir->Pressure();
    const bool goods = (DelayMode & brake_delay_G) != 0;

    CheckState(IMP, VVP, CVP);

    if (HasStateBits(brake_state_releaser)) {
        if (CVP < VVP)
            ClearStateBits(brake_state_releaser);
        else
            ControlReservoir->AddFlow(ValveFlow(CVP, 0.0, 0.1, 0.25) * dt);
    }

    // Above a pilot pressure of 0.2 the control reservoir is shut off. Otherwise it would sink
    // with the pipe side, and the excess that holds the brake on would fade away.
    const double control_section = IMP > 0.2 ? 0.0 : (VVP > CVP + 0.4 ? 0.05 : 0.23);
    const double aux_section = BVP > VVP ? 0.0 : (CVP - 0.3 > BVP ? 0.6 : 0.13);

    // The flow is negative when the first pressure is the higher one, so it is added to the first
    // reservoir and subtracted from the second.
    const double dvc = ValveFlow(CVP, VVP, 0.0015 * control_section, 0.25) * dt;
    ControlReservoir->AddFlow(dvc);
    ValveChamber->AddFlow(-0.04 * dvc);
    const double xd = -0.96 * dvc;

    if (!HasStateBits(brake_state_braking)) {
        const double S = goods ? 0.139 : 0.422;
        const double dv = ValveFlow(0.0, IMP, S * 0.001, 0.25) * dt;
        PilotChamber->AddFlow(-dv);
    }
    if (HasStateBits(brake_state_filling) && MaxCylinderPressure > IMP) {
        // Until the cylinder reaches 0.5 the factor is 0.898 in mode G and 1.534 otherwise; from
        // then on it is 0.113 and 0.749.
        const double S = (goods ? 0.113 : 0.749) + (BCP < 0.5 ? 0.785 : 0.0);
        const double dv = ValveFlow(BVP, IMP, S * 0.001, 0.25) * dt;
        AuxReservoir->AddFlow(dv);
        PilotChamber->AddFlow(-dv);
    }

    const bool rapid_mode = (DelayMode & brake_delay_R) != 0;
    // Other materials engage above 70 km/h and let go at 50 or below, so at 60 the flag keeps its
    // last value while mode R lasts.
    if (IsDiscMaterial(*Material))
        RapidActive = rapid_mode;
    else
        RapidActive = rapid_mode && (speed_kmh > 70.0 || (speed_kmh > 50.0 && RapidActive));

    const double RC = RapidRatioComplement;
    double ratio = 1.0;
    // RM 0.5 gives RC 0.5, hence ratio 0.5 and a doubled demand while rapid braking is active, and
    // ratio 1 otherwise. RM 1.5 gives RC -0.5, hence ratio 1 while active and 1.5 otherwise. RM
    // 0.8 changes nothing, since 0.2 x 0.2 is below 0.1.
    if (RC * RC > 0.1) {
        const double A = RapidActive ? 1.0 : 0.0;
        ratio = RC > 0.0 ? 1.0 - A * RC : 1.0 - (1.0 - A) * RC;
    }
    // RM 0 in rapid mode makes the ratio 0, and the load factor is 0 before
    // its first update: floor both divisors, keeping a sign the data gave.
    ratio = FloorMagnitude(ratio, brake_divisor_floor) / FloorMagnitude(LoadCurve.LoadFactor, brake_divisor_floor);

    const bool antislip = HasStateBits(brake_state_antislip);
    double target = std::max({IMP / ratio, IndependentPressure, antislip ? AntiSlipPressure : 0.0});
    if (AntiSlipPressure < 0.1 && antislip)
        target = 0.0;

    // An independent pressure above 0.0375 is enough to permit filling, as 8 x 0.0375 is 0.3.
    // Between 0.25 and 0.3 the cylinder is neither forced to vent nor allowed to fill, which keeps
    // the two paths apart.
    const double pilot = std::max(8.0 * IndependentPressure, PilotChamber->Pressure());
    if (BCP > target + 0.005 || pilot < 0.25) {
        const double dv = VentFlow(BCP, 0.0, 0.05, target, 0.1) * dt;
        Cylinder->AddFlow(-dv);
    }
    if (target - 0.005 > BCP && pilot > 0.3) {
        const double dv = FillFlow(BVP, BCP, 0.05, target, 0.1) * dt;
        AuxReservoir->AddFlow(-dv);
        Cylinder->AddFlow(dv);
    }

    const double dvb = (target < 0.25 || VVP + 0.05 > BVP)
                           ? ValveFlow(BVP, VVP, 0.02 * AuxReservoirSize * aux_section / 1.87, 0.25) * dt
                           : 0.0;
    AuxReservoir->AddFlow(dvb);
    ValveChamber->AddFlow(-0.04 * dvb);

    const double dvp = ValveFlow(PP, VVP, 0.01, 0.25) * dt;
    ValveChamber->AddFlow(-dvp);
    ApplyFlows({ControlReservoir.get(), PilotChamber.get()});
    return dvp - (0.96 * dvb + xd);
}
