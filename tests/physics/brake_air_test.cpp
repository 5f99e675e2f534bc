/*
 * Checks the air storage and flow laws under the brake model against fixed samples and a few
 * general rules. Reservoirs collect flows as pending and change their content only when these are
 * applied; the brake cylinder shares that interface but has its own pressure curve. The flow
 * functions take pressures and an opening and return a signed rate, which the caller multiplies by
 * time and adds to reservoirs. One test closes that loop with two reservoirs, and the last one
 * drives the laws down to full vacuum.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "physics/brakes/flow.h"
#include "physics/brakes/reservoir.h"

namespace {

// The unit capacity matters to later tests that never set one: there, pressure and content are the
// same number.
TEST(Reservoir, StartsWithUnitCapacityAndNoAir) {
    const auto r = TReservoir::Create();
    EXPECT_EQ(r->Capacity, 1.0);
    EXPECT_EQ(r->Content, 0.0);
    EXPECT_EQ(r->PendingFlow, 0.0);
    EXPECT_EQ(r->Pressure(), 0.0);
}

TEST(Reservoir, FlowsWaitForApplyAndContentNeverGoesNegative) {
    const auto r = TReservoir::Create();
    r->SetPressure(5.0);
    EXPECT_EQ(r->Content, 5.0);
    // Takes out more than is there: 5 - 7 would leave -2, so applying it must stop at 0.
    r->AddFlow(-7.0);
    EXPECT_EQ(r->Pressure(), 5.0) << "a pending flow must not show before ApplyFlow";
    r->ApplyFlow();
    EXPECT_EQ(r->Content, 0.0);
    EXPECT_EQ(r->PendingFlow, 0.0);
}

TEST(Reservoir, SetPressureDropsPendingFlowAndCapacityKeepsContent) {
    const auto r = TReservoir::Create();
    r->SetCapacity(10.0);
    r->AddFlow(3.0);
    // Sets the content to 2 x 10 = 20 and discards the pending 3, which would otherwise raise it
    // to 23 at the next apply.
    r->SetPressure(2.0);
    EXPECT_EQ(r->PendingFlow, 0.0);
    EXPECT_EQ(r->Content, 20.0);
    // The 20 units stay and spread over 40, so the pressure falls to 0.5; the scaled reading is a
    // tenth of that.
    r->SetCapacity(40.0);
    EXPECT_DOUBLE_EQ(r->Pressure(), 0.5);
    EXPECT_DOUBLE_EQ(r->ScaledPressure(), 0.05);
}

TEST(Reservoir, NoCapacityReadsZeroPressure) {
    const auto r = TReservoir::Create();
    // Some content is needed here: an empty reservoir would read zero anyway and prove nothing
    // about the capacity check.
    r->Content = 3.0;
    for (double capacity : {0.0, -1.0}) {
        r->SetCapacity(capacity);
        EXPECT_EQ(r->Pressure(), 0.0);
        EXPECT_EQ(r->ScaledPressure(), 0.0);
    }
}

TEST(BrakeCylinder, PressureCurve) {
    struct sample {
        double ratio;
        double pressure;
    };
    // The ratio is content over capacity, and the samples fix three straight pieces that meet. Up
    // to 0.005 the pressure is ten times the ratio; from there to 1.1 it creeps from 0.05 to 0.1,
    // with 0.5525 as the midpoint at 0.075; beyond that it is the ratio minus 1, so 4.8 gives 3.8.
    const sample samples[] = {
        {0.0, 0.0}, {0.004, 0.04}, {0.005, 0.05}, {0.5525, 0.075}, {1.1, 0.1}, {2.0, 1.0}, {4.8, 3.8},
    };
    const auto c = TBrakeCyl::Create();
    c->SetCapacity(12.5);
    for (const auto &s : samples) {
        c->Content = s.ratio * 12.5;
        EXPECT_NEAR(c->Pressure(), s.pressure, 1e-12) << "ratio " << s.ratio;
        EXPECT_NEAR(c->ScaledPressure(), s.pressure * 0.1, 1e-13) << "ratio " << s.ratio;
    }
}

TEST(BrakeCylinder, NoCapacityReadsZero) {
    const auto c = TBrakeCyl::Create();
    c->Content = 2.0;
    c->SetCapacity(0.0);
    EXPECT_EQ(c->Pressure(), 0.0);
    c->SetCapacity(-2.0);
    EXPECT_EQ(c->Pressure(), 0.0);
}

TEST(BrakeCylinder, IsReadThroughTheReservoirInterface) {
    const auto c = TBrakeCyl::Create();
    c->Content = 2.0;
    // The call through the base must still reach the cylinder's curve: a ratio of 2 gives 1.0,
    // where a plain reservoir would read 2.0.
    const TReservoir &as_reservoir = *c;
    EXPECT_DOUBLE_EQ(as_reservoir.Pressure(), 1.0);
}

// P1 and P2 are the pressures on the two sides and S scales the flow. A positive result flows into
// the P1 side, a negative one out of it.
struct two_way_case {
    double P1, P2, S, DP, expected;
};

TEST(FlowLaws, ValveFlowSamples) {
    // Swapping the pressures only changes the sign, and the flow grows in proportion to S:
    // doubling it from 0.01 to 0.02 turns 1.8896 into -3.7791 for the swapped pair.
    const two_way_case cases[] = {
        {5, 5, 0.01, 0.25, 0.0},
        {0, 5, 1, 0.25, 1182.0},
        {5, 0, 1, 0.25, -1182.0},
        {3.5, 5, 0.01, 0.25, 10.236420272732065},
        {5, 3.5, 0.01, 0.25, -10.236420272732065},
        {4.9, 5, 0.01, 0.25, 1.8895576201852047},  // linear band
        {5, 4.9, 0.02, 0.25, -3.7791152403704094},
        {4.0, 5.0, 0.01, 0.4, 8.81010783134917},    // wider band
    };
    for (const auto &c : cases)
        EXPECT_NEAR(ValveFlow(c.P1, c.P2, c.S, c.DP), c.expected, 1e-9)
            << "ValveFlow(" << c.P1 << ", " << c.P2 << ", " << c.S << ", " << c.DP << ")";
}

TEST(FlowLaws, ValveFlowMovesAirFromHighToLow) {
    const auto a = TReservoir::Create();
    const auto b = TReservoir::Create();
    a->SetCapacity(2.0);
    b->SetCapacity(3.0);
    a->SetPressure(1.0);
    b->SetPressure(5.0);
    const double total = a->Content + b->Content;
    for (int i = 0; i < 2000; ++i) {
        // The rate times a 0.01 s step gives the amount moved. It is added to a and taken from b,
        // so the total can't change.
        const double dv = ValveFlow(a->Pressure(), b->Pressure(), 0.001, 0.25) * 0.01;
        a->AddFlow(dv);
        b->AddFlow(-dv);
        a->ApplyFlow();
        b->ApplyFlow();
        // Air may even out but not overshoot. The contents are 2 and 15, so both sides approach 17
        // / 5 = 3.4.
        ASSERT_LE(a->Pressure(), b->Pressure() + 1e-9) << "step " << i;
    }
    EXPECT_NEAR(a->Content + b->Content, total, 1e-9);
    EXPECT_NEAR(a->Pressure(), b->Pressure(), 0.01);
}

TEST(FlowLaws, OrificeFlowSamples) {
    // OrificeFlow takes no band width, so the DP column is 0 and isn't passed on.
    const two_way_case cases[] = {
        {5, 5, 0.01, 0, 0.0},
        {0, 5, 1, 0, 1182.0},
        {5, 4.9999, 0.01, 0, -0.012453142735870568}, // narrow linear band
        {3, 5, 0.01, 0, 11.144002871499989},
        {5, 3, 0.01, 0, -11.144002871499989},
    };
    for (const auto &c : cases)
        EXPECT_NEAR(OrificeFlow(c.P1, c.P2, c.S), c.expected, 1e-9)
            << "OrificeFlow(" << c.P1 << ", " << c.P2 << ", " << c.S << ")";
}

// For flows with a target: PT is the pressure at which the flow stops, and DP sets how gently it
// closes near there.
struct one_way_case {
    double P1, P2, S, PT, DP, expected;
};

TEST(FlowLaws, FillFlowSamples) {
    // P2 is filled from P1 up to PT. Far below the target the full flow passes; close to it the
    // flow tapers, so 0.1 below gives about half of what 0.2 below gives.
    const one_way_case cases[] = {
        {8, 5.0, 0.04, 5, 0.4, 0.0}, // at the target
        {8, 5.1, 0.04, 5, 0.4, 0.0}, // above the target
        {8, 4.8, 0.04, 5, 0.4, 33.94807894417594},
        {8, 4.9, 0.04, 5, 0.4, 16.8501229669103},
        {5, 0, 0.05, 3, 0.1, 59.1},  // critical
        {5, 4.95, 0.05, 5, 0.1, 1.0745081432916082},
        {8, 2, 0.04, 5, 0.4, 70.92},
    };
    for (const auto &c : cases)
        EXPECT_NEAR(FillFlow(c.P1, c.P2, c.S, c.PT, c.DP), c.expected, 1e-9)
            << "FillFlow(" << c.P1 << ", " << c.P2 << ", " << c.S << ", " << c.PT << ", " << c.DP << ")";
}

TEST(FlowLaws, VentFlowSamples) {
    // P1 is vented down to PT. At 3.45 the full flow would be 47.28 x 4.45 / 6 = 35.07, going by
    // absolute pressure; 0.05 above the target with DP 0.4 lets 0.125 of it through, which is
    // 4.383.
    const one_way_case cases[] = {
        {3.4, 0, 0.04, 3.4, 0.4, 0.0}, // at the target
        {3.3, 0, 0.04, 3.4, 0.4, 0.0}, // below the target
        {5, 0, 0.04, 3.4, 0.4, 47.28},
        {3.45, 0, 0.04, 3.4, 0.4, 4.383250000000023}, // approach band is 0.1 wide, slope 1 / DP
        {0.3, 0, 0.05, 0, 0.1, 10.790134382851775},
        {0.05, 0, 0.05, 0, 0.1, 0.4405053915674592},
        {5, 0, 0.08, 0, 0.4, 94.56},
    };
    for (const auto &c : cases)
        EXPECT_NEAR(VentFlow(c.P1, c.P2, c.S, c.PT, c.DP), c.expected, 1e-9)
            << "VentFlow(" << c.P1 << ", " << c.P2 << ", " << c.S << ", " << c.PT << ", " << c.DP << ")";
}

TEST(FlowLaws, EqualizingRateSamples) {
    struct rate_case {
        double A, B, expected;
    };
    // The rate depends on the two pressures alone, is zero when they are equal and changes sign
    // when they are swapped.
    const rate_case cases[] = {
        {5, 5, 0.0}, {3.4, 5, 0.7070260715863904}, {5, 3.4, -0.7070260715863904},
        {0, 5, 0.8829242450997706}, {4.9, 5.0, 0.13106159895150707},
    };
    for (const auto &c : cases)
        EXPECT_NEAR(EqualizingRate(c.A, c.B), c.expected, 1e-12) << c.A << " -> " << c.B;
}

TEST(FlowLaws, NozzleArea) {
    // The area is pi / 4 times the squared diameter, divided by 1000, so ten times the diameter
    // gives a hundred times the area.
    EXPECT_DOUBLE_EQ(NozzleArea(1), 0.0007854);
    EXPECT_DOUBLE_EQ(NozzleArea(10), 0.07854);
    EXPECT_EQ(NozzleArea(0), 0.0);
}

// A pipe may be pulled down to -1 bar, absolute vacuum; no law may turn that into NaN.
TEST(FlowLaws, VacuumGivesFiniteResults) {
    // At -1 the absolute pressure is zero, so a ratio of two such pressures would be 0 / 0; the
    // values just above it approach that limit.
    const double pressures[] = {-1.0, -0.999, -0.5, -0.1, 0.0, 5.0};
    for (double a : pressures)
        for (double b : pressures) {
            EXPECT_TRUE(std::isfinite(ValveFlow(a, b, 0.01, 0.25))) << a << " " << b;
            EXPECT_TRUE(std::isfinite(OrificeFlow(a, b, 0.01))) << a << " " << b;
            // The target moves with b to stay 0.5 above it, so the result at the target can't hide
            // the calculation.
            EXPECT_TRUE(std::isfinite(FillFlow(a, b, 0.01, b + 0.5, 0.4))) << a << " " << b;
            EXPECT_TRUE(std::isfinite(VentFlow(a, b, 0.01, -1.0, 0.4))) << a << " " << b;
            EXPECT_TRUE(std::isfinite(EqualizingRate(a, b))) << a << " " << b;
        }
    // Equal pressures must give exactly zero, even where both absolute pressures are zero.
    EXPECT_EQ(ValveFlow(-1.0, -1.0, 0.01, 0.25), 0.0);
    EXPECT_EQ(EqualizingRate(-0.1, -0.1), 0.0);
}

} // namespace
