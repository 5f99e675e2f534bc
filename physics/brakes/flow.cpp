#include "physics/brakes/flow.h"

#include <algorithm>
#include <cmath>

namespace {

// Mass-flow scale of a nozzle per bar of absolute upstream pressure.
constexpr double flow_constant = 197.0;
// Below this ratio of absolute pressures the flow is critical (choked).
constexpr double critical_ratio = 0.5;

// Square root that treats the small negative arguments of out-of-range
// pressures as 0, so no NaN reaches a reservoir.
double safe_sqrt(double x) {
    return x > 0.0 ? std::sqrt(x) : 0.0;
}

// Shared tail of FillFlow and VentFlow once FM and sg are known.
double one_way_flow(double PH, double PL, double FM, double sg) {
    if (sg > critical_ratio) {
        const double d = PH - PL;
        const double w = safe_sqrt((1.0 - sg) * sg);
        if (d < 0.25)
            return d * 4.0 * FM * 2.0 * w;
        return FM * 2.0 * w;
    }
    return FM;
}

// Common start of the two-way laws: absolute pressures, their ratio and the
// signed critical flow FM.
struct two_way_terms {
    double PH, PL, sg, FM;
};

two_way_terms two_way(double P1, double P2, double S) {
    const double PH = std::max(P1, P2) + 1.0;
    const double PL = std::min(P1, P2) + 1.0;
    const double sign = (P2 - P1 >= 0.0) ? 1.0 : -1.0;
    return {PH, PL, PL / PH, PH * flow_constant * S * sign};
}

} // namespace

double ValveFlow(double P1, double P2, double S, double DP) {
    // Both sides at or below absolute vacuum: nothing can flow.
    if (std::max(P1, P2) + 1.0 <= 0.0)
        return 0.0;
    const auto [PH, PL, sg, FM] = two_way(P1, P2, S);
    if (sg <= critical_ratio)
        return FM;
    if (DP > PH - PL)
        return FM * (1.0 - sg) * 4.0 * 2.0 * safe_sqrt((PH - DP) * DP);
    return FM * 2.0 * safe_sqrt(sg * (1.0 - sg));
}

double FillFlow(double P1, double P2, double S, double PT, double DP) {
    if (!(PT > P2))
        return 0.0;
    const double PH = P1 + 1.0;
    const double PL = P2 + 1.0;
    if (PH <= 0.0)
        return 0.0;
    const double sg = std::min(PL / PH, 1.0);
    double FM = PH * flow_constant * S;
    if (DP > PT - P2)
        FM = FM * (PT - P2) / DP;
    return one_way_flow(PH, PL, FM, sg);
}

double VentFlow(double P1, double P2, double S, double PT, double DP) {
    if (!(P1 > PT))
        return 0.0;
    const double PH = P1 + 1.0;
    const double PL = P2 + 1.0;
    if (PH <= 0.0)
        return 0.0;
    double FM = PH * flow_constant * S;
    // The approach band is a fixed 0.1 bar wide while the slope uses DP.
    if (P1 - PT < 0.1 && DP > 0.0)
        FM = FM * (P1 - PT) / DP;
    const double sg = PL / PH;
    return one_way_flow(PH, PL, FM, sg);
}

double OrificeFlow(double P1, double P2, double S) {
    if (std::max(P1, P2) + 1.0 <= 0.0)
        return 0.0;
    const auto [PH, PL, sg, FM] = two_way(P1, P2, S);
    if (sg <= critical_ratio)
        return FM;
    if (1.0 - sg < 0.001)
        return std::sqrt(0.000999) * (1.0 - sg) / 0.001 * FM * 2.0;
    return FM * 2.0 * std::sqrt(sg * (1.0 - sg));
}

double EqualizingRate(double A, double B) {
    const double M = std::max(A, B) + 0.1;
    const double denominator = 1.13 * M - (A + B - M + 0.2);
    // Zero only for equal pressures near -0.1 bar, where there is nothing to follow.
    if (std::abs(denominator) < 1e-9)
        return 0.0;
    return (B - A) / denominator;
}
