/*
 * Supplies the defaults that the concrete handles override, with zero flow and zero state, plus
 * guarded reads of the flow levels and the position table.
 */
#include "physics/brakes/driver_handle.h"
#include "physics/brakes/handle_rows.h"

std::shared_ptr<TDriverHandle> TDriverHandle::Create() {
    return std::make_shared<TDriverHandle>();
}

double TDriverHandle::StepPipeFlow(double, double, double, double, double) {
    return 0.0;
}

void TDriverHandle::SetInitialPressure(double) {
    PositionFlag = false;
    EPPositionFlag = false;
}

double TDriverHandle::StatePressure() {
    return 0.0;
}

void TDriverHandle::SetPressureOffset(double) {}

double TDriverHandle::FlowLevel(int i) {
    if (i < 0 || i >= static_cast<int>(FlowLevels.size()))
        return 0.0;
    return FlowLevels[static_cast<std::size_t>(i)];
}

double TDriverHandle::PositionValue(int i) {
    return PositionTable != nullptr ? handle_rows::table_value(*PositionTable, i) : 0.0;
}

double TDriverHandle::EPDemand(double) {
    return 0.0;
}

// Only NaN and infinities are replaced: with ends -1 and 5, NaN becomes 5. A finite position
// beyond the ends passes unchanged, so callers still clamp it or its row.
double TDriverHandle::FiniteTablePosition(double pos) const {
    if (PositionTable == nullptr)
        return FinitePosition(pos, 0.0, 0.0);
    return FinitePosition(pos, (*PositionTable)[0], (*PositionTable)[1]);
}
