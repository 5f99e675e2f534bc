/*
 * Works out one step of a distributor from a snapshot of its pressures: the state bits, the nozzle
 * sections now open, and the flows these give. Sections has to come before Rate and Charge, which
 * take its result, and it needs the closing flag that CheckState maintains. Rate returns a flow
 * per second, while Charge multiplies by dt and records its flows as pending.
 */
#include "physics/brakes/intermediate_stage.h"

#include "physics/brakes/brake.h"
#include "physics/brakes/flow.h"
#include "physics/brakes/reservoir.h"

namespace intermediate_stage {

void CheckState(TBrake &valve, const pressures &p, double K, double band, double dump_factor, bool &lock,
                bool &closing) {
    const auto [BVP, VVP, IMP, CVP, MPP] = p;
    int &bits = valve.StateBits;
    if (IMP < 0.25 && VVP + 0.08 > CVP)
        lock = false;
    // The branches run before the lock can be set below, so the call that dumps the chamber cannot
    // start braking through the first one; a later call can. With CVP 5.0, VVP 4.5, IMP 0 and band
    // 0.1, 4.95 > 4.6 then sets both bits.
    const double CC = CVP - 0.05;
    if (CC > VVP + band + IMP / K && lock)
        bits |= brake_state_braking | brake_state_filling;
    else if (VVP - band + (IMP - 0.1) / K > CC)
        bits &= ~(brake_state_braking | brake_state_filling);
    else if (IMP / K + VVP > CC)
        bits &= ~brake_state_filling;
    else if (CC > (IMP - 0.1) / K + VVP && IMP > 0.25)
        bits |= brake_state_braking;

    // Quick service: the pipe side drops at once, once per application.
    if (CVP > VVP + 0.1 && IMP < 0.25 && !lock) {
        valve.ValveChamber->SetPressure(dump_factor * VVP);
        valve.ValveChamber->ApplyFlow();
        valve.SoundBits |= brake_sound_quick_application;
        lock = true;
    }

    // Between the two conditions the flag keeps its earlier value, which gives hysteresis.
    if (IMP > 0.5)
        closing = true;
    else if (MPP > VVP - 0.6)
        closing = false;
}

// With CVP 5.0, an MPP of 4.6 opens N[4] and shuts the control path; at 4.9 control uses N[6] and
// at 4.95 N[5].
sections Sections(const std::array<double, 11> &N, const pressures &p, bool closing, double G) {
    const auto [BVP, VVP, IMP, CVP, MPP] = p;
    sections s{};
    s.pipe = CVP - 0.3 > MPP ? N[4] : (IMP < 0.5 ? (closing ? N[8] : N[7]) : 0.0);
    s.control = CVP - 0.17 > MPP ? 0.0 : (MPP > CVP - 0.08 ? N[5] : N[6]);
    s.aux = N[9] * (1.0 - G) + N[10] * G;
    return s;
}

double Rate(const sections &s, const pressures &p) {
    double r = ValveFlow(p.MPP, p.VVP, s.pipe, 0.25) + ValveFlow(p.MPP, p.CVP, s.control, 0.25);
    if (p.MPP - 0.05 > p.BVP)
        r += ValveFlow(p.MPP - 0.05, p.BVP, s.aux, 0.25);
    return r;
}

// Of the air given to the two reservoirs, 2% comes from the valve chamber and 98% goes into the
// result. With dvc = 1 and the other flows 0, control gains 1, the chamber loses 0.02 and -0.98 is
// returned.
double Charge(TBrake &valve, TReservoir &control, const sections &s, const pressures &p, double PP, double dt) {
    const double dvc = ValveFlow(p.CVP, p.MPP, s.control, 0.25) * dt;
    control.AddFlow(dvc);
    valve.ValveChamber->AddFlow(-0.02 * dvc);

    const double dvb = p.MPP - 0.05 > p.BVP ? ValveFlow(p.BVP, p.MPP - 0.05, s.aux, 0.25) * dt : 0.0;
    valve.AuxReservoir->AddFlow(dvb);
    valve.ValveChamber->AddFlow(-0.02 * dvb);

    const double dvp = ValveFlow(PP, p.VVP, 0.005, 0.25) * dt;
    valve.ValveChamber->AddFlow(-dvp);
    return dvp - 0.98 * (dvc + dvb);
}

} // namespace intermediate_stage
