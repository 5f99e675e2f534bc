#pragma once

// Steps shared by the distributors with an intermediate reservoir and a table
// of nozzle sections (TEStED, TNESt3); private to physics/brakes. Pressures
// are those read at the start of the step.

#include <array>

class TBrake;
class TReservoir;

namespace intermediate_stage {

struct pressures {
    double BVP; // auxiliary reservoir
    double VVP; // valve chamber
    double IMP; // pilot
    double CVP; // control reservoir
    double MPP; // intermediate reservoir
};

// The quick-service lock, the state bits around the balance CVP - 0.05 =
// VVP + IMP / K (band: half the dead band), the quick-service dump of the
// valve chamber to dump_factor x VVP once per application, and the closing flag.
void CheckState(TBrake &valve, const pressures &p, double K, double band, double dump_factor, bool &lock,
                bool &closing);

struct sections {
    double pipe;    // intermediate reservoir - pipe side
    double control; // intermediate reservoir - control reservoir
    double aux;     // intermediate reservoir - auxiliary reservoir (G: goods)
};
sections Sections(const std::array<double, 11> &N, const pressures &p, bool closing, double G);

// Rate into the intermediate reservoir from the pipe side, the control
// reservoir and, above it, the auxiliary reservoir; each valve adds a term of
// its own.
double Rate(const sections &s, const pressures &p);

// Recharges the control and auxiliary reservoirs from the intermediate
// reservoir and exchanges the valve chamber with the pipe; returns the step's
// pipe result.
double Charge(TBrake &valve, TReservoir &control, const sections &s, const pressures &p, double PP, double dt);

} // namespace intermediate_stage
