/*
 * Steps four train brake handles that steer the brake pipe through a control pressure. TFV4aM,
 * TMHZ_EN57 and TMHZ_K5P share one pattern: clear the flow levels, update the overcharge, move
 * ControlPressure toward the position's target, then fill or vent the pipe toward a limit taken
 * before that move. finish_levels records the result and overrides it in emergency. Ttest does
 * without overcharge and levels and uses the control pressure it has just updated.
 */
#include <algorithm>
#include <cmath>

#include "physics/brakes/driver_handle.h"
#include "physics/brakes/flow.h"
#include "physics/brakes/handle_rows.h"

namespace {

using handle_rows::BrakePositionPressures;

// Rate at which the pipe moves toward the limit L: filled from the feed below
// it, vented to the atmosphere above it.
double pipe_rate_toward(double L, double PP, double HP, double S) {
    if (L > PP)
        return -FillFlow(HP, PP, S, L, 0.4);
    return VentFlow(PP, 0.0, S, L, 0.4);
}

// Emergency positions vent the pipe straight to the atmosphere; otherwise the
// rate shows as venting or filling.
double finish_levels(std::array<double, 5> &levels, double dv, bool emergency, double PP, double S) {
    // Replaces the rate worked out by the caller and clears the other levels except 4, the
    // overcharge bleed. The branches below write a single level, so callers must zero the array
    // first.
    if (emergency) {
        dv = ValveFlow(0.0, PP, S, 0.25);
        levels[2] = dv;
        levels[0] = levels[1] = levels[3] = 0.0;
    } else if (dv > 0.0) {
        levels[0] = dv;
    } else {
        levels[1] = -dv;
    }
    return dv;
}

// Overcharge grows by 1 per second in the filling position up to 5, at half
// that below 1.
void grow_overcharge(double &overcharge, double dt) {
    // Filling from 0 for 3 s gives about 2: two seconds to reach 1, then one more at the full
    // rate.
    if (overcharge < 5.0)
        overcharge += dt;
    if (overcharge < 1.0)
        overcharge -= 0.5 * dt;
}

// Pipe pressure of a position, interpolated between whole positions.
double BrakeHandlePressure(double pos) {
    // Uses floor because a plain cast rounds toward zero: -0.5 has to lie between rows -1 and 0
    // with a fraction of 0.5.
    const int lower = static_cast<int>(std::floor(pos));
    const double p0 = BrakePositionPressures.at(lower).value;
    const double p1 = BrakePositionPressures.at(lower + 1).value;
    return p0 + (pos - lower) * (p1 - p0);
}

// Each position lowers the pressure by 0.15 bar, with an extra drop at the first step and past
// 8.5: position 1 gives 4.75, 8 gives 3.7 and 9 gives 3.3.
double EN57PositionPressure(double p) {
    if (p > 8.5)
        return 5.0 - 0.15 * p - 0.35;
    if (p > 0.5)
        return 5.0 - 0.15 * p - 0.1;
    return 5.0;
}

} // namespace

const handle_position_table TFV4aM::HandlePositionTable{-2, 6, -1, 0, -2, 1, 4, 6, 0, 0, 0};
const handle_position_table TMHZ_EN57::HandlePositionTable{-1, 10, -1, 0, 0, 2, 9, 10, 0, 0, 0};
const handle_position_table TMHZ_K5P::HandlePositionTable{-1, 3, -1, 0, 1, 1, 2, 3, 0, 0, 0};

std::shared_ptr<TFV4aM> TFV4aM::Create() {
    return std::make_shared<TFV4aM>();
}

void TFV4aM::SetInitialPressure(double pressure) {
    ControlPressure = pressure;
    TimingChamber = pressure;
}

double TFV4aM::StatePressure() {
    return Overcharge;
}

void TFV4aM::SetPressureOffset(double offset) {
    PressureOffset = offset;
}

double TFV4aM::StepPipeFlow(double pos, double PP, double HP, double dt, double) {
    pos = FiniteTablePosition(pos);
    FlowLevels.fill(0.0);
    // Stops just short of the ends so that interpolation always has a row above: 5.999 lies
    // between rows 5 and 6, yet still counts as position 6.
    pos = std::clamp(pos, -1.999, 5.999);
    double &CP = ControlPressure;
    double &OC = Overcharge;

    // An overcharge of 1 lasts about 22 s. A step that overshoots below zero is reset by the else
    // branch on the next call.
    if (OC > 0.0) {
        OC -= 0.045 * dt;
        FlowLevels[4] = 0.045;
    } else {
        OC = 0.0;
    }
    if (WavePressure > 0.0) {
        FlowLevels[3] = WavePressure * 2.5;
        WavePressure -= 5.0 * dt;
    } else {
        WavePressure = 0.0;
    }

    // Filling ignores the control pressure and aims at 5.4 bar plus the offset, as far as the feed
    // allows.
    const bool filling = AtPosition(pos, -1);
    double L = filling ? std::min(HP, PressureOffset + 5.4) : std::min(CP, HP);

    // A release well above the timing chamber sends a filling wave down the pipe.
    if (L > TimingChamber + 0.25)
        WaveActive = true;
    // EqualizingRate is negative when its second argument is the lower one, so the subtraction
    // raises WavePressure toward L. The wave stops growing once the timing chamber is within 0.3
    // bar of L.
    if (WaveActive) {
        if (L > TimingChamber + 0.3)
            WavePressure -= 20.0 * EqualizingRate(L, WavePressure) * dt;
        else
            WaveActive = false;
    }

    // Each unit of overcharge adds 0.08 bar, so the full 5 raises the target by 0.4.
    const double T = std::min(HP, BrakeHandlePressure(pos) + OC * 0.08 + PressureOffset);
    const double d = std::min(std::abs(T - CP), 0.05);
    // The gain is about 23 times higher upward than downward, so the control pressure recovers
    // much faster than it falls.
    CP += EqualizingRate(CP, T) * d * (T > CP ? 300.0 : 13.0) * dt;

    // A wave of 1.0 lifts the limit by 0.3 bar, but never above the feed.
    L = std::min(L + WavePressure * 0.3, HP);
    const int k = NearestPosition(pos);
    const double S = BrakePositionPressures.at(k).nozzle / 100.0;
    double dv = pipe_rate_toward(L, PP, HP, S);

    if (filling)
        grow_overcharge(OC, dt);
    const bool running = AtPosition(pos, 0);
    if (running && OC > 2.0)
        dv *= 1.5;

    // Outside running, a chamber below L fills through the much smaller opening. It then lags
    // behind, which sustains the difference that feeds the wave.
    const double S2 = (running || TimingChamber > L) ? 0.0007 : 0.000093;
    TimingChamber += ValveFlow(TimingChamber, L, S2, 0.25) * dt;
    // 2.8 bar is the pressure of position 6.
    if (L > TimingChamber && TimingChamber < 2.8)
        TimingChamber += ValveFlow(TimingChamber, CP, 0.005, 0.25) * dt;

    // Comes after the 1.5 factor so that the reported level matches the returned flow.
    dv = finish_levels(FlowLevels, dv, AtPosition(pos, 6) || AtPosition(pos, -2), PP, S);
    return dv * dt;
}

std::shared_ptr<Ttest> Ttest::Create() {
    return std::make_shared<Ttest>();
}

void Ttest::SetInitialPressure(double pressure) {
    ControlPressure = pressure;
}

double Ttest::StepPipeFlow(double pos, double PP, double HP, double dt, double) {
    pos = FinitePosition(pos, BrakePositionPressures.first, BrakePositionPressures.last);
    const int k = NearestPosition(pos);
    const auto &row = BrakePositionPressures.at(k);
    double L = row.value;
    const double S = row.nozzle / 100.0;
    // Only the exact end positions replace the row's target; 5.8 keeps the value of row 6 but
    // still vents through the k == 6 branch.
    if (pos == 6.0)
        L = 0.0;
    if (pos == -1.0)
        L = 7.0;
    double &CP = ControlPressure;
    CP += std::min(std::abs(L - CP), 0.05) * 20.0 * EqualizingRate(CP, L) * dt;
    if (k == 6)
        return ValveFlow(0.0, PP, S, 0.25) * dt;
    return ValveFlow(std::min(CP, HP), PP, S, 0.25) * dt;
}

std::shared_ptr<TMHZ_EN57> TMHZ_EN57::Create() {
    return std::make_shared<TMHZ_EN57>();
}

void TMHZ_EN57::SetInitialPressure(double pressure) {
    ControlPressure = pressure;
}

double TMHZ_EN57::StatePressure() {
    return EPValue;
}

void TMHZ_EN57::SetPressureOffset(double offset) {
    PressureOffset = offset;
}

double TMHZ_EN57::EPDemand(double pos) {
    // Position 4 asks for 0.5 and position 8 for the full 1. NaN fails this comparison and gives
    // 0.
    if (pos < 9.5)
        return std::min(std::max(0.0, pos * 0.125), 1.0);
    return 0.0;
}

double TMHZ_EN57::StepPipeFlow(double pos, double PP, double HP, double dt, double) {
    pos = FiniteTablePosition(pos);
    FlowLevels.fill(0.0);
    pos = std::clamp(pos, -0.999, 9.999);
    double &CP = ControlPressure;
    double &OC = Overcharge;
    const bool running = AtPosition(pos, 0);

    // The overcharge drains only in running; in other positions it is kept and still raises the
    // target.
    if (OC > 0.0) {
        FlowLevels[4] = 0.045;
        if (running)
            OC -= 0.045 * dt;
    } else {
        OC = 0.0;
    }

    const double T = std::min(EN57PositionPressure(pos) + OC * 0.08 + PressureOffset, HP);
    const bool filling = AtPosition(pos, -1);
    // Taken before the control pressure moves this step.
    double L = filling ? HP : std::min(CP, HP);
    CP += std::min(std::abs(T - CP), 0.05) * EqualizingRate(CP, T) * dt * (T > CP ? 60.0 : 13.0);

    double dv = pipe_rate_toward(L, PP, HP, 0.04);
    if (filling)
        grow_overcharge(OC, dt);
    dv = finish_levels(FlowLevels, dv, AtPosition(pos, 10), PP, 0.08);

    // From 1.5 upward the command lags EPDemand by one position: 4 gives 0.375 and 9 gives 1.
    EPValue = pos < 1.5 ? std::max(0.0, pos * 0.125) : std::min(1.0, pos * 0.125 - 0.125);
    return dv * dt;
}

std::shared_ptr<TMHZ_K5P> TMHZ_K5P::Create() {
    return std::make_shared<TMHZ_K5P>();
}

void TMHZ_K5P::SetInitialPressure(double pressure) {
    ControlPressure = pressure;
}

double TMHZ_K5P::StatePressure() {
    return StateValue;
}

void TMHZ_K5P::SetPressureOffset(double offset) {
    PressureOffset = offset;
}

double TMHZ_K5P::StepPipeFlow(double pos, double PP, double HP, double dt, double) {
    pos = FiniteTablePosition(pos);
    FlowLevels.fill(0.0);
    pos = std::clamp(pos, -0.999, 2.999);
    double &CP = ControlPressure;
    double &OC = Overcharge;

    // Overcharge is in bar here, since it enters the target without a factor; 1 bar takes 250 s to
    // bleed away.
    if (OC > 0.0) {
        OC -= 0.004 * dt;
        FlowLevels[4] = 0.004;
    } else {
        OC = 0.0;
    }

    // Lap holds the control pressure where it is.
    const double base = AtPosition(pos, 1) ? CP : (pos > 1.0 ? 3.4 : 5.0);
    const double T = std::min(OC + base + PressureOffset, HP);
    const double L = std::min(HP, CP);
    CP += std::min(std::abs(T - CP), 0.05) * 9.0 * EqualizingRate(CP, T) * dt;

    double dv = pipe_rate_toward(L, PP, HP, 0.04);
    // Filling adds 0.03 per second against the bleed of 0.004, so 10 s gains about 0.26 bar.
    // Growth stops at 1.
    if (AtPosition(pos, -1) && OC < 1.0)
        OC += 0.03 * dt;
    dv = finish_levels(FlowLevels, dv, AtPosition(pos, 3), PP, 0.08);
    return dv * dt;
}
