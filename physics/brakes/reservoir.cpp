/*
 * Keeps the air content of a volume and derives its pressure from it, linearly for a plain
 * reservoir and through a three-part curve for the brake cylinder.
 */
#include "physics/brakes/reservoir.h"

std::shared_ptr<TReservoir> TReservoir::Create() {
    return std::make_shared<TReservoir>();
}

void TReservoir::SetPressure(double pressure_bar) {
    Content = Capacity * pressure_bar;
    PendingFlow = 0.0;
}

// A step that takes more than is there empties the volume: content 2 with a pending flow of -3
// becomes 0.
void TReservoir::ApplyFlow() {
    const double sum = Content + PendingFlow;
    Content = sum > 0.0 ? sum : 0.0;
    PendingFlow = 0.0;
}

double TReservoir::ScaledPressure() const {
    if (Capacity <= 0.0)
        return 0.0;
    return Content * 0.1 / Capacity;
}

double TReservoir::Pressure() const {
    if (Capacity <= 0.0)
        return 0.0;
    return Content / Capacity;
}

std::shared_ptr<TBrakeCyl> TBrakeCyl::Create() {
    return std::make_shared<TBrakeCyl>();
}

double TBrakeCyl::ScaledPressure() const {
    return Pressure() * 0.1;
}

// The parts meet at 0.05 and 0.1 bar, so pressure never jumps as air enters; a ratio of 2.5 gives
// 1.5 bar.
double TBrakeCyl::Pressure() const {
    if (Capacity <= 0.0)
        return 0.0;
    const double r = Content / Capacity;
    if (r < 0.005)
        return r * 0.05 / 0.005;
    if (r > 1.1)
        return r - 1.0;
    // Straight line from (0.005, 0.05) to (1.1, 0.1); the constants are those
    // differences as computed in double precision.
    return (r - 0.005) / 1.095 * 0.050000000000000086 + 0.05;
}
