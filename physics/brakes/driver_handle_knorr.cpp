/*
 * Turns handle positions into brake pipe flow for four handles. TH14K1 and TM394 round the
 * position to a table row, move ControlPressure toward that row's target and derive the flow from
 * it. TSt113 reuses TH14K1::StepRow with shifted rows and adds an EP command. TFVel6 keeps no
 * control pressure: it works from the unrounded position and is the one here that fills
 * FlowLevels.
 */
#include <algorithm>
#include <cmath>

#include "physics/brakes/driver_handle.h"
#include "physics/brakes/flow.h"
#include "physics/brakes/handle_rows.h"

namespace {

using handle_rows::KnorrPositionRows;
using handle_rows::M394PositionRows;

// EP command of the St113 by whole position -1..5.
constexpr std::array<double, 7> st113_ep_values{-1, 0, -1, 1, 0, 0, 0};

// Control pressure follows T at a rate limited to 0.05 bar of difference.
double follow(double CP, double T, double gain, double dt) {
    // From 0.05 bar away the difference counts as 0.05, so gain 6 gives a factor of 0.3; closer
    // in, the step shrinks with the remaining gap.
    return CP + EqualizingRate(CP, T) * std::min(std::abs(T - CP), 0.05) * gain * dt;
}

} // namespace

const handle_position_table TM394::HandlePositionTable{-1, 5, -1, 0, 1, 2, 4, 5, 0, 0, 0};
const handle_position_table TH14K1::HandlePositionTable{-1, 4, -1, 0, 1, 2, 3, 4, 0, 0, 0};
const handle_position_table TSt113::HandlePositionTable{-1, 5, -1, 0, 2, 3, 4, 5, 0, 0, 1};
// Full service sits at the fraction 4.7, inside the venting ramp of StepPipeFlow, so this handle's
// position must not be rounded.
const handle_position_table TFVel6::HandlePositionTable{-1, 6, -1, 0, 6, 4, 4.7, 5, -1, 0, 1};

std::shared_ptr<TH14K1> TH14K1::Create() {
    return std::make_shared<TH14K1>();
}

void TH14K1::SetInitialPressure(double pressure) {
    ControlPressure = pressure;
    PositionFlag = true;
    EPPositionFlag = true;
}

double TH14K1::StatePressure() {
    return ControlPressure;
}

void TH14K1::SetPressureOffset(double offset) {
    PressureOffset = offset;
}

double TH14K1::StepRow(int i, double PP, double HP, double dt) {
    i = std::clamp(i, KnorrPositionRows.first, KnorrPositionRows.last);
    const auto &row = KnorrPositionRows.at(i);
    const double S = row.nozzle / 100.0;
    // Only the sign of the row's value matters: negative aims at half the pipe pressure (2.5 for a
    // pipe at 5.0), positive at the pipe pressure, and zero holds the control pressure.
    const double T = row.value < 0 ? PP * 0.5 : (row.value > 0 ? PP : ControlPressure);
    ControlPressure = follow(ControlPressure, T, 6.0, dt);
    switch (i) {
    case -1: // fast filling from the feed
        return ValveFlow(HP, PP, S, 0.25) * dt;
    case 0: // running: fill up to 5 bar plus the offset
        return -FillFlow(HP, PP, S, PressureOffset + 5.0, 0.1) * dt;
    case 1: // lap
        return 0.0;
    default:
        // Vents only down to the control pressure; a pipe already below it is left alone, not
        // refilled.
        if (PP > ControlPressure)
            return VentFlow(PP, 0.0, S, ControlPressure, 0.1) * dt;
        return 0.0;
    }
}

double TH14K1::StepPipeFlow(double pos, double PP, double HP, double dt, double) {
    pos = FiniteTablePosition(pos);
    return StepRow(NearestPosition(pos), PP, HP, dt);
}

std::shared_ptr<TSt113> TSt113::Create() {
    return std::make_shared<TSt113>();
}

void TSt113::SetInitialPressure(double) {
    PositionFlag = true;
    EPPositionFlag = true;
}

double TSt113::StatePressure() {
    return EPValue;
}

double TSt113::StepPipeFlow(double pos, double PP, double HP, double dt, double) {
    pos = FiniteTablePosition(pos);
    const int k = NearestPosition(pos);
    // The clamp keeps the index within the seven values, and adding 1 maps position -1 to element
    // 0.
    EPValue = st113_ep_values[static_cast<std::size_t>(std::clamp(k, -1, 5) + 1)];
    // Positions 0 and 1 both run; the pneumatic rows start one position later.
    return StepRow(k > 0 ? k - 1 : k, PP, HP, dt);
}

std::shared_ptr<TM394> TM394::Create() {
    return std::make_shared<TM394>();
}

void TM394::SetInitialPressure(double pressure) {
    ControlPressure = pressure;
    PositionFlag = true;
}

double TM394::StatePressure() {
    return ControlPressure;
}

void TM394::SetPressureOffset(double offset) {
    PressureOffset = offset;
}

double TM394::StepPipeFlow(double pos, double PP, double HP, double dt, double) {
    pos = FiniteTablePosition(pos);
    const int i = std::clamp(NearestPosition(pos), M394PositionRows.first, M394PositionRows.last);
    const auto &row = M394PositionRows.at(i);
    const double S = row.nozzle / 65.0;
    double L = std::min(row.value, HP);
    // The control pressure tracks the pipe here, so the flow below tends to zero.
    if (i == 1)
        L = PP;
    if (i == 0)
        L += PressureOffset;
    double &CP = ControlPressure;
    // Position 2 freezes the control pressure, and the pipe is held to that value.
    if (i != 2) {
        if (L > CP)
            CP = follow(CP, L, 4.0, dt);
        else if (i == 0)
            CP -= dt * 0.2 / 100.0; // slow bleed of an overcharge in running
        else
            CP = follow(CP, L, i == 3 ? 4.0 : (i == 5 ? 12.0 : 8.0), dt);
    }
    // Fast filling bypasses the control pressure and takes the full feed pressure.
    if (i == -1)
        return ValveFlow(HP, PP, S, 0.25) * dt;
    // One expression serves both directions: it fills a pipe below the control pressure and vents
    // one above it, and the feed caps the target.
    return ValveFlow(std::min(HP, CP), PP, S, 0.25) * dt;
}

std::shared_ptr<TFVel6> TFVel6::Create() {
    return std::make_shared<TFVel6>();
}

void TFVel6::SetInitialPressure(double) {
    PositionFlag = true;
    EPPositionFlag = true;
}

double TFVel6::StatePressure() {
    return EPValue;
}

// Exposes just the three levels that StepPipeFlow writes.
double TFVel6::FlowLevel(int i) {
    if (i < 0 || i >= 3)
        return 0.0;
    return FlowLevels[static_cast<std::size_t>(i)];
}

double TFVel6::StepPipeFlow(double pos, double PP, double HP, double dt, double) {
    pos = FiniteTablePosition(pos);
    const double L = pos < 3.5 ? std::min(5.0, HP) : 0.0;
    double S;
    // The nozzle is shut from 3.5 up to 4.3 and above 5.5. Between 4.3 and 4.8 it opens gradually:
    // 4.7 gives 1.6, or 0.016 after the division. The pos < 4.0 branch is reached only below 3.5,
    // where the pipe fills.
    if (pos >= 3.5 && (pos < 4.3 || pos > 5.5))
        S = 0.0;
    else if (pos > 4.3 && pos < 4.8)
        S = (pos - 4.3) * 4.0;
    else if (pos < 4.0)
        S = 2.0;
    else
        S = 4.0;
    S /= 100.0;
    const double dv = ValveFlow(L, PP, S, 0.25) * dt;
    // Cleared first, because the branches below set at most one level.
    FlowLevels[0] = FlowLevels[1] = FlowLevels[2] = 0.0;
    if (pos < 3.5)
        FlowLevels[1] = -dv;
    else if (pos < 4.8)
        FlowLevels[0] = dv;
    else if (pos < 5.5)
        FlowLevels[2] = dv;
    if (pos < -0.5)
        EPValue = -1.0;
    else if (pos > 0.5 && pos < 4.7)
        EPValue = 1.0;
    else
        EPValue = 0.0;
    return dv;
}
