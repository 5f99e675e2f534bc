#pragma once

// Flow laws of the pneumatic brake equipment. Pressures are gauge bar (the
// laws work on absolute pressure, gauge + 1); the result is a rate in
// litre-bar per second that the caller multiplies by the time step. Nozzle
// sections S are plain scale factors (see NozzleArea). DP sets the width of
// the band near equal pressures where a law becomes linear; 0.25 unless a
// caller needs another.

// Signed like P2 - P1 (zero counts as positive): recording
// dv = ValveFlow(pA, pB, S, DP) * dt as A.AddFlow(dv), B.AddFlow(-dv) moves air
// from the higher pressure to the lower.
double ValveFlow(double P1, double P2, double S, double DP);

// Source at P1 into a volume at P2, stopping at the target PT; >= 0.
double FillFlow(double P1, double P2, double S, double PT, double DP);

// Volume at P1 out into P2 (usually the atmosphere), stopping at the target PT; >= 0.
double VentFlow(double P1, double P2, double S, double PT, double DP);

// Signed like ValveFlow, with a narrower linear band near equal pressures.
double OrificeFlow(double P1, double P2, double S);

// Relative speed at which a pressure A follows a pressure B.
double EqualizingRate(double A, double B);

// Nozzle diameter in millimetres to the section used as S.
constexpr double NozzleArea(double diameter_mm) {
    return diameter_mm * diameter_mm * 0.7854 / 1000.0;
}
