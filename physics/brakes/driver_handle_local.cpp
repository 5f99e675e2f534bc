/*
 * Computes the output pressure of two local brake handles from a position between 0 and 1. TH1405
 * uses the position as a valve opening, so the pressure keeps changing while the handle is off
 * centre; TFD1 uses it as a target pressure. SetInitialPressure has to come first, since it sets
 * the maximum pressure that both work with.
 */
#include <algorithm>
#include <cmath>

#include "physics/brakes/driver_handle.h"
#include "physics/brakes/flow.h"

namespace {

// Local handles run from released (0) to full application (1).
constexpr double local_lowest_position = 0.0;
constexpr double local_highest_position = 1.0;

} // namespace

std::shared_ptr<TH1405> TH1405::Create() {
    return std::make_shared<TH1405>();
}

void TH1405::SetInitialPressure(double pressure) {
    MaxPressure = pressure;
    PositionFlag = true;
}

double TH1405::StatePressure() {
    return OutputPressure;
}

double TH1405::StepPipeFlow(double pos, double BCP, double HP, double dt, double) {
    pos = FinitePosition(pos, local_lowest_position, local_highest_position);
    // The output catches up with the cylinder where the cylinder is already further along.
    const double P = std::min(BCP, MaxPressure);
    double T;
    double S;
    if (pos > 0.5) {
        T = std::min(MaxPressure, HP);
        // The opening grows with the distance from 0.5: position 0.75 gives 0.00055, and 0.5
        // itself shuts the valve.
        S = (pos - 0.5) * 2.0 * 0.0011;
        OutputPressure = std::max(OutputPressure, P);
    } else {
        T = 0.0;
        S = (0.5 - pos) * 0.2 * 0.0033;
        OutputPressure = std::min(OutputPressure, P);
    }
    const double dv = ValveFlow(T, OutputPressure, S, 0.25) * dt;
    OutputPressure -= dv;
    return -dv;
}

std::shared_ptr<TFD1> TFD1::Create() {
    return std::make_shared<TFD1>();
}

void TFD1::SetInitialPressure(double pressure) {
    MaxPressure = pressure;
    // Speed is 0 until this call, which would freeze the output. SetSpeed has to come afterwards,
    // or its value is overwritten.
    Speed = 1.0;
}

double TFD1::StatePressure() {
    return OutputPressure;
}

double TFD1::StepPipeFlow(double pos, double, double HP, double dt, double) {
    pos = FinitePosition(pos, local_lowest_position, local_highest_position);
    const double T = std::min(HP, MaxPressure * pos);
    const double OP = OutputPressure;
    // Full flow from 0.1 bar of difference, then fading to zero so the output settles: a gap of
    // 0.05 gives 0.5.
    const double k = std::min(0.1, std::abs(T - OP)) * 10.0;
    const double S = T > OP ? 3.0 * 0.0006 : 2.0 * 0.0006;
    const double dv = ValveFlow(T, OP, S, 0.25) * k * dt * Speed;
    OutputPressure -= dv;
    return -dv;
}
