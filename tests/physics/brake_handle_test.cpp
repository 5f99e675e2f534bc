/*
 * Drives the driver's brake handles through their common interface and checks the air flow, the
 * stored state and the electric demand they produce. A typical case creates a handle, gives it a
 * starting pressure and calls StepPipeFlow with a position, the pipe or cylinder pressure, a
 * supply pressure, a 0.01 s step and one more pressure. Handles keep state between steps, so cases
 * build fresh objects, and long loops stand for seconds of simulated time. For the pipe handles,
 * venting is expected as a positive result and filling as minus FillFlow.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <utility>

#include "physics/brakes/driver_handle.h"
#include "physics/brakes/flow.h"

namespace {

struct handle_kind {
    std::string name;
    // A factory rather than a ready handle, because handles carry state from step to step and a
    // case may need two untouched ones of the same class.
    std::function<std::shared_ptr<TDriverHandle>()> make;
};

template <class Handle>
handle_kind kind(const char *name) {
    // The cast to the base pointer lets handles of different classes share one function type; the
    // object keeps its real class, so virtual calls still reach it.
    return {name, [] { return std::shared_ptr<TDriverHandle>(Handle::Create()); }};
}

const handle_kind all_kinds[] = {
    kind<TDriverHandle>("TDriverHandle"), kind<TFV4aM>("TFV4aM"), kind<TM394>("TM394"),
    kind<TFVel6>("TFVel6"),               kind<TH14K1>("TH14K1"), kind<Ttest>("Ttest"),
    kind<TSt113>("TSt113"),               kind<TMHZ_EN57>("TMHZ_EN57"), kind<TMHZ_K5P>("TMHZ_K5P"),
    kind<TH1405>("TH1405"),               kind<TFD1>("TFD1"),
};

TEST(DriverHandle, AtPositionAndNearestPosition) {
    EXPECT_TRUE(AtPosition(1.0, 1.0));
    // The upper edge belongs to the position and the lower one does not: 1.5 counts as 1 while 0.5
    // does not. Neighbouring positions therefore never both claim a halfway value.
    EXPECT_TRUE(AtPosition(1.5, 1.0));
    EXPECT_FALSE(AtPosition(0.5, 1.0));
    EXPECT_TRUE(AtPosition(0.51, 1.0));
    EXPECT_FALSE(AtPosition(1.51, 1.0));
    EXPECT_TRUE(AtPosition(-1.2, -1.0));
    // Halves round away from zero, so the two helpers disagree there: 2.5 is nearest to 3, but by
    // the interval rule above it still counts as position 2.
    EXPECT_EQ(NearestPosition(2.5), 3);
    EXPECT_EQ(NearestPosition(-1.5), -2);
    EXPECT_EQ(NearestPosition(-0.4), 0);
    EXPECT_EQ(NearestPosition(5.999), 6);
}

TEST(DriverHandle, PlainHandleDoesNothing) {
    const auto h = TDriverHandle::Create();
    // Both flags are raised first, so the checks below prove that SetInitialPressure clears them
    // and do not merely see a default of false.
    h->PositionFlag = h->EPPositionFlag = true;
    h->SetInitialPressure(5.0);
    EXPECT_FALSE(h->PositionFlag);
    EXPECT_FALSE(h->EPPositionFlag);
    h->SetPressureOffset(0.3);
    for (double pos : {-2.0, 0.0, 3.0, 10.0})
        EXPECT_EQ(h->StepPipeFlow(pos, 5.0, 8.0, 0.01, 5.0), 0.0);
    EXPECT_EQ(h->StatePressure(), 0.0);
    EXPECT_EQ(h->EPDemand(3.0), 0.0);
    // The loop runs one past each end of the valid indices 0 to 10.
    for (int i = -1; i <= 11; ++i) {
        EXPECT_EQ(h->PositionValue(i), 0.0);
        EXPECT_EQ(h->FlowLevel(i), 0.0);
    }
}

TEST(DriverHandle, PositionTables) {
    struct table_case {
        std::shared_ptr<TDriverHandle> handle;
        handle_position_table expected;
    };
    // The first two entries of a filled table are the lowest and highest position, which
    // NonFinitePositionsActAsTheEnds relies on. An empty {} gives a table of zeros, so the ends of
    // those three handles cannot be read from it.
    const table_case cases[] = {
        {TFV4aM::Create(), {-2, 6, -1, 0, -2, 1, 4, 6, 0, 0, 0}},
        {TMHZ_EN57::Create(), {-1, 10, -1, 0, 0, 2, 9, 10, 0, 0, 0}},
        {TMHZ_K5P::Create(), {-1, 3, -1, 0, 1, 1, 2, 3, 0, 0, 0}},
        {TM394::Create(), {-1, 5, -1, 0, 1, 2, 4, 5, 0, 0, 0}},
        {TH14K1::Create(), {-1, 4, -1, 0, 1, 2, 3, 4, 0, 0, 0}},
        {TSt113::Create(), {-1, 5, -1, 0, 2, 3, 4, 5, 0, 0, 1}},
        {TFVel6::Create(), {-1, 6, -1, 0, 6, 4, 4.7, 5, -1, 0, 1}},
        {Ttest::Create(), {}},
        {TH1405::Create(), {}},
        {TFD1::Create(), {}},
    };
    for (const auto &c : cases) {
        for (int i = 0; i < 11; ++i)
            EXPECT_EQ(c.handle->PositionValue(i), c.expected[static_cast<std::size_t>(i)])
                << typeid(*c.handle).name() << " index " << i;
        EXPECT_EQ(c.handle->PositionValue(-1), 0.0);
        EXPECT_EQ(c.handle->PositionValue(11), 0.0);
    }
}

TEST(DriverHandle, InitialPressureFlagsAndStateValues) {
    struct init_case {
        std::shared_ptr<TDriverHandle> handle;
        bool position_flag, ep_flag;
        double state;
    };
    // StatePressure reports a different quantity from class to class, so the same 4.8 shows up for
    // TM394 and TH14K1 only.
    const init_case cases[] = {
        {TFV4aM::Create(), false, false, 0.0},   // state is the overcharge
        {TM394::Create(), true, false, 4.8},
        {TFVel6::Create(), true, true, 0.0},
        {TH14K1::Create(), true, true, 4.8},
        {Ttest::Create(), false, false, 0.0},
        {TSt113::Create(), true, true, 0.0},
        {TMHZ_EN57::Create(), false, false, 0.0},
        {TMHZ_K5P::Create(), false, false, 0.0},
        {TH1405::Create(), true, false, 0.0},    // state is the output
        {TFD1::Create(), false, false, 0.0},
    };
    for (const auto &c : cases) {
        c.handle->SetInitialPressure(4.8);
        EXPECT_EQ(c.handle->PositionFlag, c.position_flag) << typeid(*c.handle).name();
        EXPECT_EQ(c.handle->EPPositionFlag, c.ep_flag) << typeid(*c.handle).name();
        EXPECT_EQ(c.handle->StatePressure(), c.state) << typeid(*c.handle).name();
    }
    const auto fv4a = TFV4aM::Create();
    fv4a->SetInitialPressure(4.8);
    EXPECT_EQ(fv4a->ControlPressure, 4.8);
    EXPECT_EQ(fv4a->TimingChamber, 4.8);
    const auto st113 = TSt113::Create();
    st113->SetInitialPressure(4.8);
    EXPECT_EQ(st113->ControlPressure, 0.0) << "the St113 set-up does not take the pressure";
    const auto fd1 = TFD1::Create();
    fd1->SetInitialPressure(3.0);
    // For the two local handles the starting pressure is the ceiling of the output, not its
    // present value; TH1405 still reports a state of 0 after set-up.
    EXPECT_EQ(fd1->MaxPressure, 3.0);
    EXPECT_EQ(fd1->Speed, 1.0);
    fd1->SetSpeed(3.5);
    EXPECT_EQ(fd1->Speed, 3.5);
    const auto h1405 = TH1405::Create();
    h1405->SetInitialPressure(3.0);
    EXPECT_EQ(h1405->MaxPressure, 3.0);
}

TEST(DriverHandle, PressureOffsetIsStoredOnlyWhereItIsUsed) {
    const auto fv4a = TFV4aM::Create();
    const auto m394 = TM394::Create();
    const auto h14k1 = TH14K1::Create();
    const auto st113 = TSt113::Create();
    const auto mhz = TMHZ_EN57::Create();
    const auto k5p = TMHZ_K5P::Create();
    // The element type is spelled out because the pointers have different derived types, from
    // which a braced list could not deduce a common one.
    for (TDriverHandle *h : std::initializer_list<TDriverHandle *>{fv4a.get(), m394.get(), h14k1.get(),
                                                                   st113.get(), mhz.get(), k5p.get()})
        h->SetPressureOffset(0.2);
    EXPECT_EQ(fv4a->PressureOffset, 0.2);
    EXPECT_EQ(m394->PressureOffset, 0.2);
    EXPECT_EQ(h14k1->PressureOffset, 0.2);
    EXPECT_EQ(st113->PressureOffset, 0.2);
    EXPECT_EQ(mhz->PressureOffset, 0.2);
    EXPECT_EQ(k5p->PressureOffset, 0.2);
}

TEST(DriverHandle, FlowLevelsOutsideTheirRangeAreZero) {
    for (const auto &k : all_kinds) {
        const auto h = k.make();
        // The levels are written directly, so the test covers the index check alone and needs no
        // step. Index 2 must give the third value, 3.
        h->FlowLevels = {1, 2, 3, 4, 5};
        EXPECT_EQ(h->FlowLevel(5), 0.0) << k.name;
        EXPECT_EQ(h->FlowLevel(-1), 0.0) << k.name;
        EXPECT_EQ(h->FlowLevel(2), 3.0) << k.name;
    }
    const auto fvel6 = TFVel6::Create();
    fvel6->FlowLevels = {1, 2, 3, 4, 5};
    // TFVel6 accepts a shorter range: indices 3 and 4 give 0 although 4 and 5 are stored there.
    EXPECT_EQ(fvel6->FlowLevel(3), 0.0);
    EXPECT_EQ(fvel6->FlowLevel(4), 0.0);
    EXPECT_EQ(fvel6->FlowLevel(4 - 2), 3.0);
}

TEST(FV4aM, EmergencyVentsWhateverTheControlPressureAndOffIsShut) {
    for (double control : {0.0, 5.0, 6.0}) {
        const auto h = TFV4aM::Create();
        h->SetInitialPressure(control);
        const double flow = h->StepPipeFlow(6.0, 4.0, 8.0, 0.01, 5.0);
        // The flow heads for pressure 0 with the same size for control pressures 0, 5 and 6.
        // FlowLevel(2) holds the rate per second, and the result is that rate times the 0.01 s
        // step.
        EXPECT_DOUBLE_EQ(flow, ValveFlow(0.0, 4.0, 0.08, 0.25) * 0.01) << control;
        EXPECT_DOUBLE_EQ(h->FlowLevel(2), ValveFlow(0.0, 4.0, 0.08, 0.25));
        EXPECT_EQ(h->FlowLevel(0), 0.0);
        EXPECT_EQ(h->FlowLevel(1), 0.0);
    }
    const auto h = TFV4aM::Create();
    h->SetInitialPressure(5.0);
    // Pipe pressures below, at and above the control pressure of 5 all give exactly 0, so the off
    // position neither fills nor vents.
    for (double pp : {0.0, 3.0, 5.0, 7.0})
        EXPECT_EQ(h->StepPipeFlow(-2.0, pp, 8.0, 0.01, 5.0), 0.0) << pp;
}

// The emergency counts by AtPosition (above 5.5) while the nozzle row is the
// nearest position (5.5 rounds to 6): exactly 5.5 vents through row 6's nozzle
// only down to the control pressure.
TEST(FV4aM, EmergencyStartsAboveFivePointFive) {
    for (double pos : {5.5, 5.51, 6.0}) {
        const auto h = TFV4aM::Create();
        h->SetInitialPressure(4.0);
        const double flow = h->StepPipeFlow(pos, 4.5, 8.0, 0.01, 5.0);
        if (pos == 5.5) {
            EXPECT_EQ(h->FlowLevel(2), 0.0);
            // The pipe starts at 4.5, above the control pressure of 4.0, so this row has something
            // to vent; 4.0 is the limit passed to VentFlow, unlike the emergency branch, which
            // vents to 0.
            EXPECT_DOUBLE_EQ(flow, VentFlow(4.5, 0.0, 0.08, 4.0, 0.4) * 0.01);
        } else {
            EXPECT_DOUBLE_EQ(flow, ValveFlow(0.0, 4.5, 0.08, 0.25) * 0.01) << pos;
            EXPECT_GT(h->FlowLevel(2), 0.0) << pos;
        }
    }
}

TEST(FV4aM, OverchargeGrowsInFillingAndBleedsEverywhere) {
    const auto h = TFV4aM::Create();
    h->SetInitialPressure(5.0);
    for (int i = 0; i < 100; ++i)
        h->StepPipeFlow(-1.0, 5.0, 8.0, 0.01, 5.0);
    // One second of filling: a gross 0.5 less the bleed of 0.045 leaves 0.455.
    EXPECT_NEAR(h->Overcharge, 0.455, 0.005) << "net 0.455 per second below 1";
    for (int i = 0; i < 900; ++i)
        h->StepPipeFlow(-1.0, 5.0, 8.0, 0.01, 5.0);
    // Ten seconds at 0.455 would reach only 4.55, so this check also needs the growth to become
    // faster once the overcharge has passed 1.
    EXPECT_NEAR(h->StatePressure(), 5.0, 0.05) << "grows to 5";
    const double full = h->Overcharge;
    for (int i = 0; i < 1000; ++i)
        h->StepPipeFlow(1.0, 5.0, 8.0, 0.01, 5.0);
    // 1000 steps are 10 s, and 10 x 0.045 is the 0.45 lost. FlowLevel(4) reports that bleed rate.
    EXPECT_NEAR(h->Overcharge, full - 0.45, 0.001);
    EXPECT_EQ(h->FlowLevel(4), 0.045);
}

TEST(MHZ_EN57, PositionNinePointSixIsEmergency) {
    const auto h = TMHZ_EN57::Create();
    h->SetInitialPressure(5.0);
    const double flow = h->StepPipeFlow(9.6, 4.0, 8.0, 0.01, 5.0);
    EXPECT_DOUBLE_EQ(flow, ValveFlow(0.0, 4.0, 0.08, 0.25) * 0.01);
    EXPECT_GT(h->FlowLevel(2), 0.0);
    // The electric demand drops to 0 in emergency while the state value stays at 1.0, so the two
    // must not be taken for one another.
    EXPECT_EQ(h->EPDemand(9.6), 0.0);
    EXPECT_EQ(h->StatePressure(), 1.0);
}

TEST(MHZ_EN57, EPValueAndDemandByPosition) {
    struct ep_case {
        double pos, ep_value, demand;
    };
    // From position 2 up the state fits (pos - 1) / 8 and the demand pos / 8, both capped at 1:
    // position 5 gives 0.5 and 0.625. Position 1 is the exception, with 0.125 for both. 9.4 still
    // counts as full service; 9.6 in the test above is already emergency.
    const ep_case cases[] = {
        {-1, 0, 0}, {0, 0, 0}, {1, 0.125, 0.125}, {2, 0.125, 0.25}, {5, 0.5, 0.625}, {9, 1.0, 1.0}, {9.4, 1.0, 1.0},
    };
    for (const auto &c : cases) {
        const auto h = TMHZ_EN57::Create();
        h->SetInitialPressure(5.0);
        h->StepPipeFlow(c.pos, 5.0, 8.0, 0.01, 5.0);
        EXPECT_DOUBLE_EQ(h->StatePressure(), c.ep_value) << c.pos;
        EXPECT_DOUBLE_EQ(h->EPDemand(c.pos), c.demand) << c.pos;
    }
}

TEST(MHZ_EN57, OverchargeBleedsOnlyInRunning) {
    const auto h = TMHZ_EN57::Create();
    h->SetInitialPressure(5.0);
    for (int i = 0; i < 300; ++i)
        h->StepPipeFlow(-1.0, 5.0, 8.0, 0.01, 5.0);
    const double grown = h->Overcharge;
    // Three seconds of filling: the first two bring the overcharge to 1, and the last one adds 1.0
    // at the faster rate, giving 2.0.
    EXPECT_NEAR(grown, 1.0 + (3.0 - 2.0) * 1.0, 0.02);
    for (int i = 0; i < 300; ++i)
        h->StepPipeFlow(2.0, 5.0, 8.0, 0.01, 5.0);
    // Exact equality is meant: position 2 must not touch the overcharge at all.
    EXPECT_EQ(h->Overcharge, grown);
    for (int i = 0; i < 300; ++i)
        h->StepPipeFlow(0.0, 5.0, 8.0, 0.01, 5.0);
    // 300 steps in position 0 are 3 s, and 3 x 0.045 is 0.135.
    EXPECT_NEAR(h->Overcharge, grown - 0.135, 1e-9);
}

TEST(MHZ_K5P, OverchargeGrowsToOneAndBleedsSlowly) {
    const auto h = TMHZ_K5P::Create();
    h->SetInitialPressure(5.0);
    for (int i = 0; i < 1000; ++i)
        h->StepPipeFlow(-1.0, 5.0, 8.0, 0.01, 5.0);
    // Ten seconds at 0.03 growth less 0.004 bleed give 0.26. StatePressure stays 0, so unlike
    // TFV4aM this handle does not report its overcharge there.
    EXPECT_NEAR(h->Overcharge, 10 * (0.03 - 0.004), 1e-3);
    EXPECT_EQ(h->StatePressure(), 0.0);
    EXPECT_EQ(h->FlowLevel(4), 0.004);
}

TEST(Ttest, ExactPositionsOverrideTheRowPressure) {
    struct override_case {
        double pos, control_target;
    };
    // 6.0 and 5.9 share the nearest position 6 but head for 0.0 and 2.8, and -1.0 and -0.9 for 7.0
    // and 5.0. The override therefore needs an exact match, not a rounded one.
    const override_case cases[] = {{6.0, 0.0}, {5.9, 2.8}, {-1.0, 7.0}, {-0.9, 5.0}, {3.0, 3.8}};
    for (const auto &c : cases) {
        const auto h = Ttest::Create();
        h->SetInitialPressure(5.0);
        // 6000 steps are 60 s, long enough for the control pressure to settle within 0.01 of its
        // target.
        for (int i = 0; i < 6000; ++i)
            h->StepPipeFlow(c.pos, 5.0, 8.0, 0.01, 5.0);
        EXPECT_NEAR(h->ControlPressure, c.control_target, 0.01) << c.pos;
    }
    const auto h = Ttest::Create();
    h->SetInitialPressure(5.0);
    EXPECT_DOUBLE_EQ(h->StepPipeFlow(5.9, 4.0, 8.0, 0.01, 5.0), ValveFlow(0.0, 4.0, 0.08, 0.25) * 0.01)
        << "row 6 vents to the atmosphere";
}

TEST(St113, EPValueByPosition) {
    const std::pair<double, double> cases[] = {{-1, -1}, {0, 0}, {1, -1}, {2, 1}, {3, 0}, {4, 0}, {5, 0}};
    for (const auto &[pos, ep] : cases) {
        const auto h = TSt113::Create();
        h->SetInitialPressure(5.0);
        // One step is needed first, because the state follows the position passed to StepPipeFlow.
        h->StepPipeFlow(pos, 5.0, 8.0, 0.01, 5.0);
        EXPECT_EQ(h->StatePressure(), ep) << pos;
    }
}

TEST(St113, RunsInPositionsZeroAndOne) {
    for (double pos : {0.0, 1.0}) {
        const auto h = TSt113::Create();
        h->SetInitialPressure(5.0);
        // The limit of 5.0 equals the step's last argument; ControlPressure cannot supply it from
        // set-up, since this class leaves it at 0 there.
        EXPECT_DOUBLE_EQ(h->StepPipeFlow(pos, 4.8, 8.0, 0.01, 5.0), -FillFlow(8.0, 4.8, 0.04, 5.0, 0.1) * 0.01)
            << pos;
    }
}

TEST(FVel6, NozzleAndEPValueByPosition) {
    struct fvel6_case {
        double pos, ep;
        bool flows;
    };
    // The pipe is shut at 3.6, 4.0 and 6.0. Between 4.0 and 4.7 the two outputs change separately:
    // at 4.5 the pipe already flows while the electric value is still 1, and at 4.7 that value has
    // dropped to 0.
    const fvel6_case cases[] = {
        {-1, -1, true}, {0, 0, true}, {1, 1, true}, {3.6, 1, false}, {4.0, 1, false},
        {4.5, 1, true}, {4.7, 0, true}, {5.0, 0, true}, {6.0, 0, false},
    };
    for (const auto &c : cases) {
        const auto h = TFVel6::Create();
        const double flow = h->StepPipeFlow(c.pos, 4.0, 8.0, 0.01, 5.0);
        EXPECT_EQ(h->StatePressure(), c.ep) << c.pos;
        EXPECT_EQ(flow != 0.0, c.flows) << c.pos;
    }
}

TEST(FD1, HalfPositionHeadsForHalfTheMaximum) {
    const auto h = TFD1::Create();
    h->SetInitialPressure(4.0);
    double total = 0.0;
    for (int i = 0; i < 6000; ++i)
        total += h->StepPipeFlow(0.5, 0.0, 8.0, 0.01, 0.0);
    EXPECT_NEAR(h->StatePressure(), 2.0, 0.01);
    // The output starts at 0, so the summed step results must equal its final value, 0.5 x 4.0 =
    // 2.0 after 60 s.
    EXPECT_NEAR(total, h->OutputPressure, 1e-9) << "the result is the output's rise";
    const auto slow = TFD1::Create();
    slow->SetInitialPressure(4.0);
    const auto fast = TFD1::Create();
    fast->SetInitialPressure(4.0);
    fast->SetSpeed(3.5);
    // The speeds are compared after a single step, while both outputs are still far from 4.0;
    // later both would settle there and the 3.5 ratio would vanish.
    slow->StepPipeFlow(1.0, 0.0, 8.0, 0.01, 0.0);
    fast->StepPipeFlow(1.0, 0.0, 8.0, 0.01, 0.0);
    EXPECT_NEAR(fast->OutputPressure, 3.5 * slow->OutputPressure, 1e-12);
}

TEST(H1405, AppliesAndReleasesFromTheCylinderPressure) {
    const auto h = TH1405::Create();
    h->SetInitialPressure(3.0);
    for (int i = 0; i < 6000; ++i)
        h->StepPipeFlow(1.0, 0.0, 8.0, 0.01, 0.0);
    EXPECT_NEAR(h->StatePressure(), 3.0, 0.01);
    const double applied = h->OutputPressure;
    for (int i = 0; i < 100; ++i)
        h->StepPipeFlow(0.5, 3.0, 8.0, 0.01, 0.0);
    EXPECT_EQ(h->OutputPressure, applied) << "position 0.5 has no nozzle";
    // Releasing starts from the cylinder when it is already lower.
    h->StepPipeFlow(0.0, 1.0, 8.0, 0.01, 0.0);
    // The output stood near 3.0, so a value below 1.0 after one 0.01 s step shows that it took
    // over the cylinder's 1.0 before releasing.
    EXPECT_LT(h->OutputPressure, 1.0);
    for (int i = 0; i < 20000; ++i)
        h->StepPipeFlow(0.0, 1.0, 8.0, 0.01, 0.0);
    // The cylinder argument stays at 1.0 for 200 s, yet the output goes on falling: a higher
    // cylinder pressure does not hold a release back.
    EXPECT_LT(h->OutputPressure, 0.05);
    // Applying starts from the cylinder when it is already higher.
    h->StepPipeFlow(0.6, 2.0, 8.0, 0.01, 0.0);
    // The reverse case: from under 0.05 a single step reaches at least 2.0, the cylinder pressure
    // passed in.
    EXPECT_GE(h->OutputPressure, 2.0);
}

// Positions that are not finite act as the handle's ends: -inf the lowest,
// +inf and NaN the highest. Handles without a position table: Ttest runs
// -2..6, the local handles 0..1.
TEST(DriverHandle, NonFinitePositionsActAsTheEnds) {
    struct end_case {
        handle_kind kind;
        double lowest, highest;
    };
    const end_case cases[] = {
        {kind<TFV4aM>("TFV4aM"), -2, 6},     {kind<TM394>("TM394"), -1, 5},
        {kind<TFVel6>("TFVel6"), -1, 6},     {kind<TH14K1>("TH14K1"), -1, 4},
        {kind<Ttest>("Ttest"), -2, 6},       {kind<TSt113>("TSt113"), -1, 5},
        {kind<TMHZ_EN57>("TMHZ_EN57"), -1, 10}, {kind<TMHZ_K5P>("TMHZ_K5P"), -1, 3},
        {kind<TH1405>("TH1405"), 0, 1},      {kind<TFD1>("TFD1"), 0, 1},
    };
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const auto &c : cases) {
        for (const auto &[pos, end] : {std::pair{nan, c.highest}, {inf, c.highest}, {-inf, c.lowest}}) {
            // Two handles of one class run side by side, one with the non-finite position and one
            // with the matching end. Exact equality over 50 steps also catches a difference that
            // builds up in their stored state.
            const auto odd = c.kind.make();
            const auto plain = c.kind.make();
            odd->SetInitialPressure(4.0);
            plain->SetInitialPressure(4.0);
            for (int i = 0; i < 50; ++i) {
                const double flow = odd->StepPipeFlow(pos, 4.0, 8.0, 0.01, 5.0);
                // This stops the test at the first infinite or NaN flow, before it can spread
                // through the following steps.
                ASSERT_TRUE(std::isfinite(flow)) << c.kind.name << " at " << pos;
                EXPECT_EQ(flow, plain->StepPipeFlow(end, 4.0, 8.0, 0.01, 5.0)) << c.kind.name << " at " << pos;
            }
            EXPECT_EQ(odd->StatePressure(), plain->StatePressure()) << c.kind.name << " at " << pos;
            for (int i = 0; i < 5; ++i)
                EXPECT_EQ(odd->FlowLevel(i), plain->FlowLevel(i)) << c.kind.name << " at " << pos;
        }
    }
}

// A finite position far outside every table takes the rows of the table's end.
TEST(DriverHandle, FarPositionsUseTheEndRows) {
    // 3e9 is above the largest 32-bit int, 2147483647, so a position has to be limited before it
    // is converted; an unchecked conversion would be undefined behaviour.
    for (const auto &[pos, end] : {std::pair{1e300, 4.0}, {-1e300, -1.0}, {3e9, 4.0}}) {
        const auto far = TH14K1::Create();
        const auto plain = TH14K1::Create();
        far->SetInitialPressure(4.0);
        plain->SetInitialPressure(4.0);
        for (int i = 0; i < 50; ++i)
            EXPECT_EQ(far->StepPipeFlow(pos, 4.0, 8.0, 0.01, 0.0), plain->StepPipeFlow(end, 4.0, 8.0, 0.01, 0.0))
                << pos;
        EXPECT_EQ(far->ControlPressure, plain->ControlPressure) << pos;
    }
    // The helper limits its result to a million either way, which is far outside the handle tables
    // yet fits an int.
    EXPECT_EQ(NearestPosition(1e300), 1000000);
    EXPECT_EQ(NearestPosition(-1e300), -1000000);
}

} // namespace
