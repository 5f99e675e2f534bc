// Scripted runs on a brake test bench: a brake pipe and a feed pipe whose
// pressures the test sets, stepped at 0.01 s as the vehicle's air step does.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <ostream>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "physics/brakes/brake.h"
#include "physics/brakes/brake_cv1.h"
#include "physics/brakes/brake_est.h"
#include "physics/brakes/brake_ke.h"
#include "physics/brakes/brake_nest3.h"
#include "physics/brakes/relay.h"
#include "physics/brakes/brake_west.h"
#include "physics/brakes/driver_handle.h"
#include "physics/brakes/reservoir.h"

namespace {

constexpr double dt = 0.01;
constexpr double max_bp = 3.8;
constexpr double bcr = 0.2;
constexpr double bcd = 0.1;
constexpr int bcn = 1;
const double bvv = bcr * bcr * bcd * bcn * std::numbers::pi * (max_bp / (5 - max_bp)) * 1000;

struct valve_kind {
    std::string name;
    std::function<std::shared_ptr<TBrake>()> make;
    // How close the cylinder comes to MaxBP after a 1.5 bar service drop:
    // valves that fill straight from the auxiliary reservoir stop where the
    // two equalise; relay valves hold the demanded pressure.
    double max_tolerance;
    bool has_goods_mode;
    // The TLSt family starts its auxiliary reservoir at 8 bar and only ever
    // refills it from a higher feed.
    double running_aux = 5.0;
    // Where a service application with the pipe at 3.5 bar ends.
    double service_pressure = max_bp;
};

void PrintTo(const valve_kind &kind, std::ostream *out) {
    *out << kind.name;
}

template <class Valve>
std::shared_ptr<TBrake> make_valve() {
    auto valve = Valve::Create(max_bp, bcr, bcd, bvv, bcn, brake_delay_G | brake_delay_P, 0, 4, 2);
    valve->SetRatioSetting(1.0);
    valve->SetLoadCurve(0, max_bp, 0);
    return valve;
}

// The configurable valve set up from its type text, size 16. Its pilot fill
// also draws on the auxiliary reservoir, which is recharged only from the
// intermediate reservoir above the pipe side, so it gets twice the reservoir
// of the other valves to reach the relay's demand.
template <const char *Type>
std::shared_ptr<TBrake> make_nest3() {
    auto valve = TNESt3::Create(max_bp, bcr, bcd, 2.0 * bvv, bcn, brake_delay_G | brake_delay_P, 0, 4, 2);
    valve->SetUp(16, Type);
    valve->SetLoadCurve(0, max_bp, 0);
    return valve;
}
constexpr char est3[] = "ESt3";

class ValveBench : public ::testing::TestWithParam<valve_kind> {
protected:
    void SetUp() override {
        pipe->SetCapacity(7.35);
        feed->SetCapacity(7.35);
    }

    void start(int mode) {
        valve = GetParam().make();
        valve->SetInitialPressures(5.0, 5.0, 3.5, 0.0, mode);
    }

    // One air step with the pipe and the feed held at the scripted pressures.
    void step(double pipe_pressure, double feed_pressure = 5.0) {
        pipe->SetPressure(pipe_pressure);
        feed->SetPressure(feed_pressure);
        valve->UpdateLoadFactor(max_bp);
        pipe->AddFlow(valve->StepPipeFlow(pipe->Pressure(), dt, 0.0));
        feed->AddFlow(valve->StepFeedFlow(feed->Pressure(), dt));
        pipe->ApplyFlow();
        feed->ApplyFlow();
        ASSERT_TRUE(std::isfinite(valve->GetCylinderPressure()));
    }

    // Service application: 5 s from 5.0 to 3.5 bar, then held. Returns the
    // seconds until the cylinder reaches 90 % of what it ends at.
    double service_application(double hold_seconds) {
        const int ramp = 500;
        for (int i = 0; i < ramp; ++i)
            step(5.0 - 1.5 * (i + 1) / ramp);
        std::vector<double> trace;
        const int hold = static_cast<int>(hold_seconds / dt);
        trace.reserve(static_cast<std::size_t>(hold));
        for (int i = 0; i < hold; ++i) {
            step(3.5);
            trace.push_back(valve->GetCylinderPressure());
        }
        const double final_pressure = trace.back();
        for (std::size_t i = 0; i < trace.size(); ++i)
            if (trace[i] >= 0.9 * final_pressure)
                return 5.0 + static_cast<double>(i) * dt;
        return 1e9;
    }

    std::shared_ptr<TBrake> valve;
    std::shared_ptr<TReservoir> pipe = TReservoir::Create();
    std::shared_ptr<TReservoir> feed = TReservoir::Create();
};

TEST_P(ValveBench, RunningPositionKeepsTheBrakeOff) {
    start(brake_delay_P);
    for (int i = 0; i < 3000; ++i)
        step(5.0);
    EXPECT_LT(valve->GetCylinderPressure(), 0.01);
    EXPECT_NEAR(valve->GetAuxReservoirPressure(), GetParam().running_aux, 0.01);
    EXPECT_FALSE(valve->StateFlags() & brake_state_braking);
}

TEST_P(ValveBench, ServiceBrakingFillsTheCylinderToItsMaximum) {
    start(brake_delay_P);
    service_application(60.0);
    EXPECT_TRUE(valve->StateFlags() & brake_state_braking);
    EXPECT_NEAR(valve->GetCylinderPressure(), GetParam().service_pressure, GetParam().max_tolerance);
    EXPECT_LE(valve->GetCylinderPressure(), max_bp + 0.01);
}

TEST_P(ValveBench, ReleaseEmptiesTheCylinder) {
    for (int mode : {brake_delay_P, brake_delay_G}) {
        start(mode);
        service_application(60.0);
        ASSERT_GT(valve->GetCylinderPressure(), 3.0);
        for (int i = 0; i < 18000; ++i)
            step(5.0);
        EXPECT_LT(valve->GetCylinderPressure(), 0.15) << "mode " << mode;
        EXPECT_FALSE(valve->StateFlags() & brake_state_braking) << "mode " << mode;
    }
}

TEST_P(ValveBench, GoodsModeFillsSlowerThanPassengerMode) {
    start(brake_delay_P);
    const double passenger = service_application(60.0);
    start(brake_delay_G);
    const double goods = service_application(60.0);
    if (GetParam().has_goods_mode) {
        EXPECT_GT(goods, 2.0 * passenger) << passenger << " s against " << goods << " s";
    } else {
        // This valve has no delay modes: both fill alike.
        EXPECT_DOUBLE_EQ(goods, passenger);
    }
}

INSTANTIATE_TEST_SUITE_P(Valves, ValveBench,
                         ::testing::Values(valve_kind{"TWest", make_valve<TWest>, 0.3, false},
                                           valve_kind{"TCV1", make_valve<TCV1>, 0.3, true},
                                           valve_kind{"TCV1L_TR", make_valve<TCV1L_TR>, 0.05, true},
                                           valve_kind{"TKE", make_valve<TKE>, 0.05, true},
                                           valve_kind{"TLSt", make_valve<TLSt>, 0.05, true, 8.0},
                                           valve_kind{"TEStED", make_valve<TEStED>, 0.05, true, 8.0},
                                           // Its demand stops 0.12 bar short: K x (5 - 0.12 - 3.5).
                                           valve_kind{"TEStEP2", make_valve<TEStEP2>, 0.05, false, 5.0,
                                                      max_bp / 1.5 * 1.38},
                                           valve_kind{"TNESt3_ESt3", make_nest3<est3>, 0.05, true}),
                         [](const auto &info) { return info.param.name; });

// One relay valve on the bench, charged at 5 bar, stepped at a speed.
struct relay_bench {
    std::shared_ptr<TBrake> valve;

    void run(double pipe_pressure, double seconds, double speed_kmh) {
        for (int i = 0; i < static_cast<int>(seconds / dt); ++i) {
            valve->UpdateLoadFactor(max_bp);
            valve->StepPipeFlow(pipe_pressure, dt, speed_kmh);
            valve->StepFeedFlow(5.0, dt);
            ASSERT_TRUE(std::isfinite(valve->GetCylinderPressure()));
        }
    }
    // A 5 s drop from 5.0 to 3.5 bar, then held.
    void service(double hold_seconds, double speed_kmh) {
        for (int i = 0; i < 500; ++i)
            run(5.0 - 1.5 * (i + 1) / 500, dt, speed_kmh);
        run(3.5, hold_seconds, speed_kmh);
    }
};

std::shared_ptr<TNESt3> two_stage_valve(int delays) {
    auto valve = TNESt3::Create(max_bp, bcr, bcd, 3.0 * bvv, bcn, delays, 0, 4, 2);
    valve->SetUp(16, "ESt4");
    valve->SetLoadCurve(0, max_bp, 0);
    valve->SetInitialPressures(5.0, 5.0, 3.5, 0.0, delays & (brake_delay_P | brake_delay_R));
    return valve;
}

// The two-stage valve brakes at half its pilot pressure until rapid mode
// engages (mode R above 70 km/h), keeps it down to 50 km/h and drops back below.
// A new valve counts as engaged, so the run starts at a standstill.
TEST(RelayBench, RapidStageEngagesAndReleasesWithTheSpeed) {
    const auto valve = two_stage_valve(brake_delay_P | brake_delay_R);
    relay_bench bench{valve};
    bench.run(5.0, 30.0, 0.0);
    bench.service(40.0, 60.0);
    const double pilot = valve->Relays[1]->Pressure();
    ASSERT_GT(pilot, 3.0);
    EXPECT_NEAR(valve->GetCylinderPressure(), pilot / 2, 0.05) << "60 km/h, rapid mode not engaged";
    bench.run(3.5, 20.0, 80.0);
    EXPECT_NEAR(valve->GetCylinderPressure(), pilot, 0.1) << "80 km/h engages it";
    bench.run(3.5, 20.0, 55.0);
    EXPECT_NEAR(valve->GetCylinderPressure(), pilot, 0.1) << "still engaged at 55 km/h";
    bench.run(3.5, 20.0, 45.0);
    EXPECT_NEAR(valve->GetCylinderPressure(), pilot / 2, 0.05) << "released below 50 km/h";
    bench.run(5.0, 120.0, 45.0);
    EXPECT_LT(valve->GetCylinderPressure(), 0.1);
}

TEST(RelayBench, TwoStageValveBrakesAtHalfPressureBelowTheThreshold) {
    for (const auto &[delays, speed] : {std::pair{brake_delay_P | brake_delay_R, 65.0}, {brake_delay_P, 120.0}}) {
        const auto valve = two_stage_valve(delays);
        relay_bench bench{valve};
        bench.run(5.0, 30.0, 0.0);
        bench.service(40.0, speed);
        const double pilot = valve->Relays[1]->Pressure();
        ASSERT_GT(pilot, 3.0);
        EXPECT_NEAR(valve->GetCylinderPressure(), pilot / 2, 0.05) << "mode " << delays << " at " << speed;
    }
}

// Above a share of 0.2 the TLSt lets the electrodynamic brake replace the
// pneumatic demand: the cylinder holds only the independent pressure. TEStED
// takes the share off its demand in proportion.
TEST(RelayBench, ElectrodynamicBrakingHoldsThePneumaticPartOff) {
    struct blending_case {
        std::function<std::shared_ptr<TBrake>()> make;
        double share, cylinder_share; // cylinder / its full service pressure
    };
    const blending_case cases[] = {
        {make_valve<TLSt>, 0.25, 0.0}, {make_valve<TLSt>, 0.15, 1.0},   {make_valve<TLSt>, 1.0, 0.0},
        {make_valve<TEStED>, 1.0, 0.0}, {make_valve<TEStED>, 0.5, 0.5}, {make_valve<TEStED>, 0.15, 0.85},
    };
    for (const auto &c : cases) {
        relay_bench bench{c.make()};
        TBrake &valve = *bench.valve;
        const std::string name = typeid(valve).name();
        valve.SetInitialPressures(5.0, 5.0, 3.5, 0.0, brake_delay_P);
        bench.run(5.0, 30.0, 80.0);
        valve.SetBlendingResult(c.share);
        bench.service(40.0, 80.0);
        const double full = valve.BlendingDemand();
        ASSERT_GT(full, 3.5) << name;
        EXPECT_NEAR(valve.GetCylinderPressure(), full * c.cylinder_share, 0.05) << name << " " << c.share;
        // The pneumatic brake takes over again when the share falls.
        valve.SetBlendingResult(0.0);
        bench.run(3.5, 20.0, 80.0);
        EXPECT_NEAR(valve.GetCylinderPressure(), full, 0.05) << name << " " << c.share;
    }
}

// Train handles on one vehicle's brake pipe, fed from a main reservoir at 8 bar.
struct service_check {
    double position;
    double pressure;
};

struct handle_kind {
    std::string name;
    std::function<std::shared_ptr<TDriverHandle>()> make;
    double running, emergency;
    std::vector<service_check> service;
};

void PrintTo(const handle_kind &kind, std::ostream *out) {
    *out << kind.name;
}

template <class Handle>
std::shared_ptr<TDriverHandle> make_handle() {
    return Handle::Create();
}

class HandleBench : public ::testing::TestWithParam<handle_kind> {
protected:
    void SetUp() override {
        handle = GetParam().make();
        handle->SetInitialPressure(5.0);
        pipe->SetCapacity(7.35);
        pipe->SetPressure(5.0);
    }

    void run(double position, double seconds) {
        const int n = static_cast<int>(seconds / dt);
        for (int i = 0; i < n; ++i) {
            pipe->AddFlow(-handle->StepPipeFlow(position, pipe->Pressure(), feed_pressure, dt, 5.0));
            pipe->ApplyFlow();
            ASSERT_TRUE(std::isfinite(pipe->Pressure()));
        }
    }

    std::shared_ptr<TDriverHandle> handle;
    std::shared_ptr<TReservoir> pipe = TReservoir::Create();
    double feed_pressure = 8.0;
};

TEST_P(HandleBench, RunningPositionHoldsFiveBar) {
    run(GetParam().running, 60.0);
    EXPECT_NEAR(pipe->Pressure(), 5.0, 0.02);
    // A pipe that leaked down is brought back.
    pipe->SetPressure(4.5);
    run(GetParam().running, 60.0);
    EXPECT_NEAR(pipe->Pressure(), 5.0, 0.02);
}

TEST_P(HandleBench, ServicePositionsReachTheirPressures) {
    for (const auto &check : GetParam().service) {
        SetUp();
        run(GetParam().running, 60.0);
        run(check.position, 90.0);
        EXPECT_NEAR(pipe->Pressure(), check.pressure, 0.02) << "position " << check.position;
        run(GetParam().running, 90.0);
        EXPECT_NEAR(pipe->Pressure(), 5.0, 0.02) << "released from position " << check.position;
    }
}

TEST_P(HandleBench, EmergencyVentsThePipe) {
    run(GetParam().running, 10.0);
    run(GetParam().emergency, 5.0);
    EXPECT_LT(pipe->Pressure(), 4.0);
    run(GetParam().emergency, 55.0);
    EXPECT_LT(pipe->Pressure(), 0.1);
}

INSTANTIATE_TEST_SUITE_P(
    Handles, HandleBench,
    ::testing::Values(
        handle_kind{"TFV4aM", make_handle<TFV4aM>, 0, 6, {{1, 4.6}, {2, 4.2}, {3, 3.8}, {4, 3.4}, {5, 2.8}}},
        handle_kind{"Ttest", make_handle<Ttest>, 0, 6, {{1, 4.6}, {2, 4.2}, {3, 3.8}, {4, 3.4}, {5, 2.8}}},
        handle_kind{"TMHZ_EN57", make_handle<TMHZ_EN57>, 0, 10, {{2, 4.6}, {5, 4.15}, {9, 3.3}}},
        handle_kind{"TMHZ_K5P", make_handle<TMHZ_K5P>, 0, 3, {{2, 3.4}}},
        // These hold the pipe in their first service step and keep lowering
        // it in full service (tested below); the EP handle brakes
        // electrically in its service step.
        handle_kind{"TM394", make_handle<TM394>, 0, 5, {}},
        handle_kind{"TH14K1", make_handle<TH14K1>, 0, 4, {}},
        handle_kind{"TSt113", make_handle<TSt113>, 0, 5, {}},
        handle_kind{"TFVel6", make_handle<TFVel6>, 0, 5, {{4, 5.0}}}),
    [](const auto &info) { return info.param.name; });

// Handles without pressure steps: full service keeps lowering the pipe, the
// first service step holds whatever it has reached.
TEST(HandleBenchHold, FullServiceLowersAndFirstStepHolds) {
    struct hold_case {
        std::string name;
        std::shared_ptr<TDriverHandle> handle;
        double full_service, hold;
    };
    const hold_case cases[] = {
        {"TM394", TM394::Create(), 3, 2},
        {"TH14K1", TH14K1::Create(), 3, 2},
        {"TSt113", TSt113::Create(), 4, 3},
    };
    for (const auto &c : cases) {
        const auto pipe = TReservoir::Create();
        pipe->SetCapacity(7.35);
        pipe->SetPressure(5.0);
        c.handle->SetInitialPressure(5.0);
        auto run = [&](double position, double seconds) {
            for (int i = 0; i < static_cast<int>(seconds / dt); ++i) {
                pipe->AddFlow(-c.handle->StepPipeFlow(position, pipe->Pressure(), 8.0, dt, 5.0));
                pipe->ApplyFlow();
            }
        };
        run(0, 60);
        ASSERT_NEAR(pipe->Pressure(), 5.0, 0.02) << c.name;
        run(c.full_service, 4);
        const double lowered = pipe->Pressure();
        EXPECT_LT(lowered, 4.7) << c.name;
        EXPECT_GT(lowered, 2.0) << c.name;
        run(c.hold, 5);
        const double held = pipe->Pressure();
        run(c.hold, 30);
        EXPECT_NEAR(pipe->Pressure(), held, 0.02) << c.name;
        run(c.full_service, 60);
        EXPECT_LT(pipe->Pressure(), 0.5) << c.name;
        run(0, 90);
        EXPECT_NEAR(pipe->Pressure(), 5.0, 0.05) << c.name;
    }
}

// Local handles set the local brake demand from the feed.
TEST(HandleBenchLocal, LocalHandlesFollowTheirPosition) {
    const auto fd1 = TFD1::Create();
    fd1->SetInitialPressure(3.8);
    const auto h1405 = TH1405::Create();
    h1405->SetInitialPressure(3.8);
    for (int i = 0; i < 6000; ++i) {
        fd1->StepPipeFlow(1.0, fd1->StatePressure(), 8.0, dt, 0.0);
        h1405->StepPipeFlow(1.0, h1405->StatePressure(), 8.0, dt, 0.0);
    }
    EXPECT_NEAR(fd1->StatePressure(), 3.8, 0.01);
    EXPECT_NEAR(h1405->StatePressure(), 3.8, 0.01);
    for (int i = 0; i < 30000; ++i) {
        fd1->StepPipeFlow(0.0, fd1->StatePressure(), 8.0, dt, 0.0);
        h1405->StepPipeFlow(0.0, h1405->StatePressure(), 8.0, dt, 0.0);
    }
    EXPECT_LT(fd1->StatePressure(), 0.01);
    EXPECT_LT(h1405->StatePressure(), 0.05);
}

} // namespace
