/*
 * Drives the brake valves the way a vehicle does: a valve is built from its cylinder sizes, given
 * a ratio setting and a load curve, charged, and then stepped in slices of 0.01 s. Helpers prepare
 * that state and play the pipe and feed steps, and the cases read the returned flows, reservoirs,
 * state bits and sound bits. All of these carry over between steps, so the order of calls inside a
 * case matters. Rules common to several valves run over lists of factories, and the later cases
 * cover what is particular to one valve type.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "foundation/log.h"
#include "physics/brakes/brake.h"
#include "physics/brakes/brake_cv1.h"
#include "physics/brakes/brake_est.h"
#include "physics/brakes/brake_ke.h"
#include "physics/brakes/brake_nest3.h"
#include "physics/brakes/brake_west.h"
#include "physics/brakes/flow.h"
#include "physics/brakes/friction.h"
#include "physics/brakes/reservoir.h"
#include "tests/physics/physics_state_test.h"

namespace {

using vk38::test::logged_part;

// A wagon: one 0.2 m cylinder with a 0.1 m stroke, 3.8 bar maximum, an
// auxiliary reservoir sized so that equalising it with the empty cylinder gives
// the maximum, delays G and P, P10 blocks.
constexpr double max_bp = 3.8;
constexpr double bcr = 0.2;
constexpr double bcd = 0.1;
constexpr int bcn = 1;
// The factor 1000 turns cubic metres into litres. The 5 is the charging pressure, so max_bp has to
// stay below it or the volume becomes infinite or negative.
const double bvv = bcr * bcr * bcd * bcn * std::numbers::pi * (max_bp / (5 - max_bp)) * 1000;

template <class Valve>
std::shared_ptr<Valve> make_valve(int delays = brake_delay_G | brake_delay_P, int material = 0) {
    // The valve comes back without ratio setting, load factor or initial pressures, which lets a
    // case leave one of them out on purpose. The default mask allows only G and P; cases that need
    // R pass their own.
    return Valve::Create(max_bp, bcr, bcd, bvv, bcn, delays, material, 4, 2);
}

// Set up as the owner does for a vehicle at its full load stage, charged at
// 5 bar with the brake released.
template <class Valve>
std::shared_ptr<Valve> charged_valve(int mode = brake_delay_P, int delays = brake_delay_G | brake_delay_P,
                                     int material = 0) {
    auto valve = make_valve<Valve>(delays, material);
    // A ratio setting of 1.0 makes the cylinder pressure equal to the pilot pressure in rapid mode
    // as well.
    valve->SetRatioSetting(1.0);
    valve->SetLoadCurve(0, max_bp, 0);
    // Turns the stored curve into a factor, here 3.8 / 3.8 = 1. Without it the factor stays 0 and
    // a TKE would not brake at all.
    valve->UpdateLoadFactor(max_bp);
    // Pipe at 5.0, high and low pipe pressures 5.0 and 3.5, empty cylinder. The span of 1.5 bar
    // gives a valve ratio of 3.8 / 1.5 = 2.53.
    valve->SetInitialPressures(5.0, 5.0, 3.5, 0.0, mode);
    return valve;
}

// Runs n steps of 0.01 s with the pipe held at pp.
void run(TBrake &valve, double pp, int n, double speed = 0.0, double feed = 5.0) {
    for (int i = 0; i < n; ++i) {
        // The pipe step goes first because a valve may work out its feed draw there and only
        // report it in the feed step, as TWest does.
        valve.StepPipeFlow(pp, 0.01, speed);
        valve.StepFeedFlow(feed, 0.01);
    }
}

TEST(BrakeValve, ConstructionDerivesSizesAndReservoirs) {
    const auto valve = TBrake::Create(3.8, 0.2, 0.1, 40.0, 2, 3, 11, 4, 2);
    // Two cylinders of 0.2 m radius give 0.2513 square metres. Over the 0.1 m stroke that is a
    // capacity of 25.13 litres, which the check on Cylinder->Capacity expects.
    const double area = 2 * 0.2 * 0.2 * std::numbers::pi;
    EXPECT_DOUBLE_EQ(valve->CylinderArea, area);
    EXPECT_DOUBLE_EQ(valve->AuxReservoirSize, 40.0 * 0.0128);
    // The factors are written out as numbers and not taken from the code under test, so a changed
    // constant in the constructor fails here.
    EXPECT_DOUBLE_EQ(valve->CylinderSize, 2 * 0.2 * 0.2 * 0.1 * 210.88 * 3.8 / 4.2);
    EXPECT_DOUBLE_EQ(valve->Cylinder->Capacity, area * 0.1 * 1000);
    EXPECT_EQ(valve->AuxReservoir->Capacity, 40.0);
    EXPECT_EQ(valve->ValveChamber->Capacity, 0.25);
    EXPECT_EQ(valve->Cylinder->Content, 0.0);
    EXPECT_EQ(valve->CylinderCount, 2);
    EXPECT_EQ(valve->AllowedDelays, 3);
    // P is the starting mode, although the mask 3 would allow G as well.
    EXPECT_EQ(valve->DelayMode, 2);
    EXPECT_EQ(valve->MaxCylinderPressure, 3.8);
    EXPECT_EQ(valve->StateBits, 0);
    EXPECT_EQ(valve->SoundBits, 0);
    EXPECT_FALSE(valve->IndependentActive);
    // Dereferencing inside typeid yields the type of the object itself, so this checks which
    // friction material the number 11 selected.
    EXPECT_TRUE(typeid(*valve->Material) == typeid(TFR513));
}

TEST(BrakeValve, FrictionCoefficientTakesSpeedThenForce) {
    const auto valve = TBrake::Create(3.8, 0.2, 0.1, 40.0, 1, 3, 11, 4, 2);
    // Both arguments are plain doubles, so swapped ones would compile. The expected value is 0.3 -
    // 0.081 = 0.219; with the arguments exchanged the speed term would be 0.00405 and the check
    // would fail.
    EXPECT_DOUBLE_EQ(valve->FrictionCoefficient(100.0, 5.0), 0.3 - 0.00081 * 100.0);
}

TEST(BrakeValve, PlainValveDrawsNothingAndKeepsPressures) {
    const auto valve = make_valve<TBrake>();
    valve->AuxReservoir->SetPressure(4.0);
    valve->Cylinder->SetPressure(1.5);
    valve->ValveChamber->SetPressure(5.0);
    // For the base class this sets the delay mode and leaves the reservoirs alone: the 4.0 and 5.0
    // bar set above are still there afterwards, although the call passes other pressures.
    valve->SetInitialPressures(5.0, 5.0, 3.5, 0.0, 1);
    EXPECT_EQ(valve->DelayMode, 1);
    // The reading is taken from the getter and later compared with itself, so the case assumes
    // nothing about how cylinder content maps to pressure.
    const double cylinder = valve->GetCylinderPressure();
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(valve->StepPipeFlow(3.0, 0.01, 0.0), 0.0);
    EXPECT_EQ(valve->GetAuxReservoirPressure(), 4.0);
    EXPECT_EQ(valve->GetValveChamberPressure(), 5.0);
    EXPECT_EQ(valve->GetCylinderPressure(), cylinder);
    EXPECT_EQ(valve->StepFeedFlow(8.0, 0.01), 0.0);
    EXPECT_EQ(valve->ReservoirPressure(), 0.0);
    EXPECT_EQ(valve->BlendingDemand(), 0.0);

    // The flow is only queued here. The next step adds it to the content: 4.0 * 39.79 + 1.0 =
    // 160.17 litre-bar.
    valve->AuxReservoir->AddFlow(1.0);
    valve->StepPipeFlow(5.0, 0.01, 0.0);
    EXPECT_DOUBLE_EQ(valve->AuxReservoir->Content, 4.0 * bvv + 1.0) << "the base step applies pending flows";
}

TEST(BrakeValve, SetDelayMode) {
    struct delay_case {
        int allowed, present, requested;
        bool accepted;
    };
    // A request must lie within the allowed bits and differ from the present mode. Combinations
    // count as modes of their own: 12 is 4 with 8 and fits into 15, while 16 lies outside it.
    const delay_case cases[] = {
        {3, 2, 4, false}, // R not allowed
        {3, 2, 2, false}, // already P
        {3, 2, 1, true},  {3, 2, 3, true}, {7, 2, 4, true}, {15, 2, 12, true}, {15, 2, 16, false},
    };
    for (const auto &c : cases) {
        const auto valve = make_valve<TBrake>(c.allowed);
        // Written directly, so that the starting mode does not depend on the setter under test.
        valve->DelayMode = c.present;
        EXPECT_EQ(valve->SetDelayMode(c.requested), c.accepted) << c.allowed << " " << c.requested;
        // A refused request must leave the present mode as it was, not just return false.
        EXPECT_EQ(valve->DelayMode, c.accepted ? c.requested : c.present);
    }
}

TEST(BrakeValve, StateAndSoundFlags) {
    const auto valve = make_valve<TBrake>();
    valve->SetAntiSlip(1);
    valve->SetReleaser(1);
    // Anti-slip is bit 32 and the releaser bit 8, so both together read 40. Switching one off must
    // leave the other, which is why they are cleared one at a time.
    EXPECT_EQ(valve->StateFlags(), 32 | 8);
    valve->SetAntiSlip(0);
    EXPECT_EQ(valve->StateFlags(), 8);
    valve->SetReleaser(0);
    EXPECT_EQ(valve->StateFlags(), 0);

    valve->SoundBits = 9;
    // Taking the flags also clears them, so a sound is reported once. A second reader in the same
    // step would get 0.
    EXPECT_EQ(valve->TakeSoundFlags(), 9);
    EXPECT_EQ(valve->TakeSoundFlags(), 0);
    valve->SetAntiSlipPressure(1.2);
    EXPECT_EQ(valve->AntiSlipPressure, 1.2);
}

TEST(BrakeValve, LeakFollowsPressureNotContent) {
    for (double capacity : {10.0, 40.0}) {
        const auto valve = TBrake::Create(3.8, 0.2, 0.1, capacity, 1, 3, 0, 4, 2);
        valve->AuxReservoir->SetPressure(5.0);
        valve->ValveChamber->SetPressure(5.0);
        // A step of zero length must change nothing, hence the exact comparison.
        valve->ApplyLeak(0.0);
        EXPECT_EQ(valve->AuxReservoir->Content, 5.0 * capacity);
        EXPECT_EQ(valve->ValveChamber->Content, 1.25);
        valve->ApplyLeak(0.01);
        // 5 bar over 0.01 s costs 0.05 litre-bar in both the 10 and the 40 litre reservoir. A leak
        // proportional to content would cost the larger one four times as much. The valve chamber
        // loses a hundredth of that, 0.0005.
        EXPECT_NEAR(valve->AuxReservoir->Content, 5.0 * capacity - 0.05, 1e-12);
        EXPECT_NEAR(valve->ValveChamber->Content, 1.25 - 0.0005, 1e-12);
    }
}

TEST(BrakeValve, VentAllReservoirsNeverVentsTheCylinder) {
    struct vent_case {
        std::string name;
        std::function<std::shared_ptr<TBrake>()> make;
        // Returns plain pointers into reservoirs the valve owns, usable only while that valve
        // lives. The static_casts rely on make in the same row building exactly that type, so the
        // two must be changed together.
        std::function<std::vector<TReservoir *>(TBrake &)> extra;
    };
    const vent_case cases[] = {
        {"TBrake", [] { return make_valve<TBrake>(); }, [](TBrake &) { return std::vector<TReservoir *>{}; }},
        {"TWest", [] { return make_valve<TWest>(); }, [](TBrake &) { return std::vector<TReservoir *>{}; }},
        {"TCV1", [] { return make_valve<TCV1>(); },
         [](TBrake &b) { return std::vector<TReservoir *>{static_cast<TCV1 &>(b).ControlReservoir.get()}; }},
        {"TCV1L_TR", [] { return make_valve<TCV1L_TR>(); },
         [](TBrake &b) { return std::vector<TReservoir *>{static_cast<TCV1L_TR &>(b).ControlReservoir.get()}; }},
        {"TKE", [] { return make_valve<TKE>(); },
         [](TBrake &b) {
             auto &ke = static_cast<TKE &>(b);
             return std::vector<TReservoir *>{ke.ControlReservoir.get(), ke.PilotChamber.get(),
                                              ke.SpareReservoir.get()};
         }},
        {"TLSt", [] { return make_valve<TLSt>(); },
         [](TBrake &b) { return std::vector<TReservoir *>{static_cast<TLSt &>(b).ControlReservoir.get()}; }},
        {"TEStED", [] { return make_valve<TEStED>(); },
         [](TBrake &b) { return std::vector<TReservoir *>{static_cast<TEStED &>(b).ControlReservoir.get()}; }},
        {"TEStEP2", [] { return make_valve<TEStEP2>(); },
         [](TBrake &b) { return std::vector<TReservoir *>{static_cast<TEStEP2 &>(b).ControlReservoir.get()}; }},
        {"TNESt3",
         [] {
             auto valve = make_valve<TNESt3>();
             valve->SetUp(16, "ESt3");
             return valve;
         },
         [](TBrake &b) {
             auto &nest3 = static_cast<TNESt3 &>(b);
             return std::vector<TReservoir *>{nest3.ControlReservoir.get(), nest3.IntermediateReservoir.get()};
         }},
    };
    for (const auto &c : cases) {
        const auto valve = c.make();
        valve->SetInitialPressures(5.0, 5.0, 3.5, 2.0, 2);
        auto extra = c.extra(*valve);
        // Every extra reservoir gets a pressure first, so that reading 0 after the vent proves it
        // was emptied and not that it was empty from the start.
        for (TReservoir *r : extra)
            r->SetPressure(3.0);
        // The cylinder holds air for the same reason: an unchanged reading means something only
        // when it is not zero.
        valve->Cylinder->SetPressure(2.0);
        const double cylinder = valve->GetCylinderPressure();
        valve->VentAllReservoirs();
        EXPECT_EQ(valve->GetAuxReservoirPressure(), 0.0) << c.name;
        EXPECT_EQ(valve->GetValveChamberPressure(), 0.0) << c.name;
        for (TReservoir *r : extra)
            EXPECT_EQ(r->Pressure(), 0.0) << c.name;
        EXPECT_EQ(valve->GetCylinderPressure(), cylinder) << c.name;
    }
    // TCV1L_TR and the TLSt family keep their pilot chambers, TEStED its
    // intermediate reservoir.
    const auto relay = make_valve<TCV1L_TR>();
    relay->SetInitialPressures(5.0, 5.0, 3.5, 2.0, 2);
    relay->VentAllReservoirs();
    // 2.0 is the cylinder pressure passed to the set-up, which the pilot chamber takes over. The
    // pilot chamber of TKE is in the list above and does get vented, so this is not a rule for all
    // relay valves.
    EXPECT_DOUBLE_EQ(relay->PilotChamber->Pressure(), 2.0);
    const auto ested = make_valve<TEStED>();
    ested->SetInitialPressures(5.0, 5.0, 3.5, 2.0, 2);
    ested->VentAllReservoirs();
    EXPECT_DOUBLE_EQ(ested->PilotChamber->Pressure(), 2.0);
    EXPECT_DOUBLE_EQ(ested->IntermediateReservoir->Pressure(), 5.0);
}

TEST(BrakeValve, LoadFactor) {
    struct load_case {
        double load, tare, loaded, tare_pressure, max_pressure, expected;
    };
    // First row: half way from 20 to 60 the pressure is half way from 1.9 to 3.8, so 2.85 / 3.8 =
    // 0.75. Loads at or beyond the loaded end stay at 1.0. A curve whose ends coincide gives the
    // tare share 1.9 / 3.8 = 0.5 instead of dividing by zero.
    const load_case cases[] = {
        {40, 20, 60, 1.9, 3.8, (1.9 * 20 / 40 + 1.9) / 3.8},
        {20, 20, 60, 1.9, 3.8, 0.5},
        {60, 20, 60, 1.9, 3.8, 1.0},
        {90, 20, 60, 1.9, 3.8, 1.0},
        {2.5, 0, 3.8, 0, 3.8, 2.5 / 3.8}, // curve in pressures: the stage's pressure / MaxBP
        {30, 40, 40, 1.9, 3.8, 0.5},      // a curve without length stays at tare
        {30, 20, 60, 0.0, 0.0, 1.0},      // no max pressure to scale
    };
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(BrakeLoadFactor(c.load, c.tare, c.loaded, c.tare_pressure, c.max_pressure), c.expected)
            << c.load << " on " << c.tare << ".." << c.loaded;

    const auto west = make_valve<TWest>();
    west->SetLoadCurve(20, 60, 1.9);
    EXPECT_EQ(west->LoadCurve.LoadFactor, 0.0) << "storing the curve leaves the factor alone";
    // Load 40 lies in the middle of the curve and gives 0.75 again, so the valve agrees with the
    // free function.
    west->UpdateLoadFactor(40);
    EXPECT_DOUBLE_EQ(west->LoadCurve.LoadFactor, (1.9 * 20 / 40 + 1.9) / 3.8);

    const auto ke = make_valve<TKE>();
    ke->SetLoadCurve(0, max_bp, 0);
    EXPECT_EQ(ke->LoadCurve.LoadFactor, 0.0);
    // With a curve in pressures the factor is simply 1.9 / 3.8 = 0.5.
    ke->UpdateLoadFactor(1.9);
    EXPECT_DOUBLE_EQ(ke->LoadCurve.LoadFactor, 0.5);
}

TEST(BrakeValve, ValveRatioIsFlooredForEqualPipePressures) {
    EXPECT_DOUBLE_EQ(BrakeValveRatio(3.8, 5.0, 3.5), 3.8 / 1.5);
    // The span is zero here, and an unguarded division would give infinity.
    EXPECT_TRUE(std::isfinite(BrakeValveRatio(3.8, 5.0, 5.0)));
    EXPECT_GT(BrakeValveRatio(0.0, 5.0, 3.5), 0.0);

    const std::function<std::shared_ptr<TBrake>()> makers[] = {
        [] { return make_valve<TCV1>(); }, [] { return make_valve<TCV1L_TR>(); }, [] {
            auto ke = make_valve<TKE>();
            ke->SetRatioSetting(1.0);
            return ke;
        }};
    for (const auto &make : makers) {
        const auto valve = make();
        // High and low pipe pressures are both 5.0, so the valves work with the floored span and a
        // very large ratio.
        valve->SetInitialPressures(5.0, 5.0, 5.0, 0.0, 2);
        // 3 s at each pressure covers two applications and a release. A value that is not finite
        // would spread through the reservoirs into all later steps, so the asserts stop at the
        // first one.
        for (double pp : {5.0, 4.0, 3.0, 5.0})
            for (int i = 0; i < 300; ++i) {
                const double flow = valve->StepPipeFlow(pp, 0.01, 0.0);
                ASSERT_TRUE(std::isfinite(flow));
                ASSERT_TRUE(std::isfinite(valve->GetCylinderPressure()));
            }
    }
}

TEST(BrakeValve, RatioFloorsTheMagnitudeAndKeepsTheSign) {
    struct ratio_case {
        double max_pressure, high, low, expected;
    };
    // The floor of 0.001 works twice, on the span and then on the quotient. For 5.0 and 5.0005 the
    // span -0.0005 becomes -0.001 and the result -3800. In the last row the span overflows to
    // infinity, the quotient drops to 0 and is raised to 0.001.
    const ratio_case cases[] = {
        {3.8, 5.0, 3.5, 3.8 / 1.5},
        {3.8, 3.5, 4.0, -7.6},        // LoPP above HiPP
        {3.8, 5.0, 5.0, 3800.0},      // equal pipe pressures: the span counts as +0.001
        {3.8, 5.0, 5.0005, -3800.0},  // a small negative span stays negative
        {0.0, 5.0, 3.5, 0.001},       // a zero ratio counts as +0.001
        {-0.0005, 5.0, 4.0, -0.001},  // a small negative ratio stays negative
        {3.8, 1e308, -1e308, 0.001},  // a span beyond the double range
    };
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(BrakeValveRatio(c.max_pressure, c.high, c.low), c.expected)
            << c.max_pressure << " / (" << c.high << " - " << c.low << ")";

    for (const auto &valve : std::initializer_list<std::shared_ptr<TBrake>>{make_valve<TCV1>(), make_valve<TKE>()}) {
        // High 3.5 and low 4.0 are in reversed order, giving a span of -0.5 and a ratio of -7.6.
        // The valves must store it with its sign.
        valve->SetInitialPressures(3.5, 3.5, 4.0, 0.0, 2);
        // The ratio is read from the derived class, so the type decides the cast. Another valve
        // type added to the list needs its own branch here.
        const double K = typeid(*valve) == typeid(TKE) ? static_cast<TKE &>(*valve).ValveRatio
                                                       : static_cast<TCV1 &>(*valve).ValveRatio;
        EXPECT_DOUBLE_EQ(K, max_bp / -0.5) << typeid(*valve).name();
    }
}

// In rapid mode the relay ratio is RM itself; a magnitude below the floor is
// raised to it with its sign, so a negative RM keeps the brake released as a
// larger negative one does, and a small positive one brakes.
TEST(KE, RapidRatioFloorKeepsTheSign) {
    const std::pair<double, bool> settings[] = {{-0.5, false}, {-0.0005, false}, {0.0005, true}};
    for (const auto &[rm, brakes] : settings) {
        // Material 9 means discs, which enter rapid mode at any speed. That matters because run
        // leaves the speed at 0.
        const auto valve = make_valve<TKE>(brake_delay_P | brake_delay_R, 9);
        valve->SetRatioSetting(rm);
        valve->SetLoadCurve(0, max_bp, 0);
        valve->UpdateLoadFactor(max_bp);
        valve->SetInitialPressures(5.0, 5.0, 3.5, 0.0, brake_delay_P | brake_delay_R);
        run(*valve, 4.6, 2000);
        // Pilot air must be present first. Otherwise an empty cylinder could mean that the valve
        // did not respond at all, and not that the ratio kept it released.
        ASSERT_GT(valve->PilotChamber->Pressure(), 0.5) << rm;
        if (brakes)
            EXPECT_GT(valve->GetCylinderPressure(), 2.0) << rm;
        else
            EXPECT_LT(valve->GetCylinderPressure(), 0.05) << rm;
    }
}

// Sizes too large to compute with (or negative, or not numbers) are refused by
// the constructor with a log line; the valve then works with 0 and every
// pressure stays finite.
TEST(BrakeValve, AbsurdSizesAreRefusedByTheConstructor) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct size_case {
        // Also the tail of the expected log line, so it must match the wording of the constructor.
        const char *refused; // nullptr: accepted
        double max_pressure, radius, stroke, volume;
    };
    // Each refused row spoils one size and keeps the others ordinary, so the log line can be tied
    // to that size. The two accepted rows mark the inside of the limits: a radius of exactly 0
    // passes, and so does a cylinder of 10 m by 10 m with a reservoir of a million litres.
    const size_case cases[] = {
        {"cylinder radius", max_bp, 1e160, bcd, bvv},
        {"cylinder radius", max_bp, nan, bcd, bvv},
        {"cylinder radius", max_bp, -0.2, bcd, bvv},
        {"cylinder stroke", max_bp, bcr, 1e300, bvv},
        {"cylinder stroke", max_bp, bcr, -0.1, bvv},
        {"auxiliary reservoir volume", max_bp, bcr, bcd, inf},
        {"auxiliary reservoir volume", max_bp, bcr, bcd, 1e300},
        {"auxiliary reservoir volume", max_bp, bcr, bcd, -40.0},
        {"max cylinder pressure", 1e300, bcr, bcd, bvv},
        {"max cylinder pressure", -inf, bcr, bcd, bvv},
        {nullptr, max_bp, 0.0, bcd, bvv},
        {nullptr, max_bp, 10.0, 10.0, 1e6},
    };
    // The factories take the sizes as an argument, so each row is tried on each valve type and a
    // constructor that skips the check shows up.
    const std::function<std::shared_ptr<TBrake>(const size_case &)> makers[] = {
        [](const size_case &c) { return TBrake::Create(c.max_pressure, c.radius, c.stroke, c.volume, 1, 3, 0, 4, 2); },
        [](const size_case &c) { return TWest::Create(c.max_pressure, c.radius, c.stroke, c.volume, 1, 3, 0, 4, 2); },
        [](const size_case &c) { return TCV1::Create(c.max_pressure, c.radius, c.stroke, c.volume, 1, 3, 0, 4, 2); },
        [](const size_case &c) {
            return TCV1L_TR::Create(c.max_pressure, c.radius, c.stroke, c.volume, 1, 3, 0, 4, 2);
        },
        [](const size_case &c) { return TKE::Create(c.max_pressure, c.radius, c.stroke, c.volume, 1, 3, 0, 4, 2); },
        [](const size_case &c) { return TLSt::Create(c.max_pressure, c.radius, c.stroke, c.volume, 1, 3, 0, 4, 2); },
        [](const size_case &c) {
            return TEStED::Create(c.max_pressure, c.radius, c.stroke, c.volume, 1, 3, 0, 4, 2);
        },
        [](const size_case &c) {
            return TEStEP2::Create(c.max_pressure, c.radius, c.stroke, c.volume, 1, 3, 0, 4, 2);
        },
        [](const size_case &c) {
            auto valve = TNESt3::Create(c.max_pressure, c.radius, c.stroke, c.volume, 1, 3, 0, 4, 2);
            valve->SetUp(16, "ESt4-ED");
            return valve;
        },
    };
    for (const auto &c : cases) {
        for (const auto &make : makers) {
            // Clears the log between valves; otherwise a line from the previous one would satisfy
            // the check.
            reset_log_state();
            const auto valve = make(c);
            const std::string name = typeid(*valve).name();
            // For an accepted row the tail is empty and the text is only the common beginning, so
            // the comparison with false rules out a complaint about any brake size.
            const std::string line = std::string("Bad vehicle: brake ") + (c.refused ? c.refused : "");
            EXPECT_EQ(logged_part(line), c.refused != nullptr) << name << " " << line;
            if (c.refused == nullptr) {
                EXPECT_FALSE(logged_part("Bad vehicle: ")) << name;
            }
            // Checked before the first step, because an infinite capacity could still give finite
            // pressures for a while.
            for (double size : {valve->CylinderArea, valve->CylinderSize, valve->AuxReservoirSize,
                                valve->Cylinder->Capacity, valve->AuxReservoir->Capacity})
                EXPECT_TRUE(std::isfinite(size)) << name << " " << line;
            valve->SetRatioSetting(1.0);
            valve->SetLoadCurve(0, max_bp, 0);
            valve->UpdateLoadFactor(max_bp);
            valve->SetInitialPressures(5.0, 5.0, 3.5, 0.0, 2);
            // 5 s of braking and 5 s of release, so both filling and venting run with the replaced
            // sizes.
            for (double pp : {3.5, 5.0}) {
                run(*valve, pp, 500);
                EXPECT_TRUE(std::isfinite(valve->GetCylinderPressure())) << name << " " << line;
                EXPECT_TRUE(std::isfinite(valve->GetAuxReservoirPressure())) << name << " " << line;
                EXPECT_TRUE(std::isfinite(valve->GetValveChamberPressure())) << name << " " << line;
            }
        }
    }
}

// Bits 64 and 128 belong to the owner: the steps keep them.
TEST(BrakeValve, StepsKeepTheOwnersBits) {
    const std::function<std::shared_ptr<TBrake>()> makers[] = {
        [] { return make_valve<TWest>(); },    [] { return make_valve<TCV1>(); },
        [] { return make_valve<TCV1L_TR>(); }, [] { return make_valve<TKE>(); },
        [] { return make_valve<TLSt>(); },     [] { return make_valve<TEStED>(); },
        [] { return make_valve<TEStEP2>(); },  [] {
            auto valve = make_valve<TNESt3>();
            valve->SetUp(16, "ESt3");
            return valve;
        }};
    for (const auto &make : makers) {
        const auto valve = make();
        valve->SetLoadCurve(0, max_bp, 0);
        valve->UpdateLoadFactor(max_bp);
        valve->SetInitialPressures(5.0, 5.0, 3.5, 0.0, 2);
        // Set after the initial pressures, because most set-ups assign the whole bit set and would
        // wipe them.
        valve->StateBits |= brake_state_owner_64 | brake_state_cut_out;
        run(*valve, 3.5, 1000);
        // Shows that the steps really wrote to the state bits. If they had not, the owner's bits
        // would survive trivially.
        EXPECT_TRUE(valve->StateBits & brake_state_braking) << typeid(*valve).name();
        // 30 s is enough for the valves to release and drop the braking bit, so both setting and
        // clearing are covered before the owner's bits are checked.
        run(*valve, 5.0, 3000);
        EXPECT_FALSE(valve->StateBits & brake_state_braking) << typeid(*valve).name();
        EXPECT_EQ(valve->StateBits & (64 | 128), 64 | 128) << typeid(*valve).name();
    }
    // The set-ups that assign the whole set clear them.
    for (const auto &make : {makers[1], makers[2], makers[3], makers[4], makers[5], makers[6], makers[7]}) {
        const auto valve = make();
        // The releaser bit 8 is added to show that the valve's own bits go too. TWest, the first
        // factory, is not in this list.
        valve->StateBits = 64 | 128 | 8;
        valve->SetInitialPressures(5.0, 5.0, 3.5, 0.0, 2);
        EXPECT_EQ(valve->StateBits, 0) << typeid(*valve).name();
    }
}

TEST(West, InitialPressures) {
    const auto valve = make_valve<TWest>();
    valve->SetInitialPressures(4.0, 5.0, 3.5, 1.0, 1);
    EXPECT_EQ(valve->DelayMode, 1);
    EXPECT_DOUBLE_EQ(valve->GetValveChamberPressure(), 4.0);
    // The reservoir starts midway between the pipe at 4.0 and the high pipe pressure at 5.0.
    // Different values for the two make the mean visible.
    EXPECT_DOUBLE_EQ(valve->GetAuxReservoirPressure(), 4.5);
    EXPECT_DOUBLE_EQ(valve->Cylinder->Content / valve->Cylinder->Capacity, 1.0);
}

TEST(West, WithoutLoadFactorFillsOnlyForSmallTarePressure) {
    for (double tare_pressure : {0.0, 0.5}) {
        const auto valve = make_valve<TWest>();
        valve->SetLoadCurve(20, 60, tare_pressure);
        // UpdateLoadFactor is left out on purpose, so the factor is still 0. The tare pressure
        // then decides: with 0.0 the cylinder fills as if there were no load control, with 0.5 the
        // zero factor holds it empty.
        valve->SetInitialPressures(5.0, 5.0, 3.5, 0.0, 2);
        run(*valve, 3.5, 2000);
        if (tare_pressure < 0.1)
            EXPECT_GT(valve->GetCylinderPressure(), 3.0);
        else
            EXPECT_LT(valve->GetCylinderPressure(), 0.01);
    }
}

TEST(West, IndependentSourceFillsFromTheFeedAndReportsTheDraw) {
    const auto valve = charged_valve<TWest>();
    valve->SetIndependentPressure(2.0);
    EXPECT_TRUE(valve->IndependentActive);
    // The pipe stays at 5.0, so the valve itself does not brake and the air can only come from the
    // independent source. The pipe step records the draw, and the feed step hands back that same
    // number.
    valve->StepPipeFlow(5.0, 0.01, 0.0);
    EXPECT_LT(valve->FeedDraw, 0.0);
    EXPECT_EQ(valve->StepFeedFlow(8.0, 0.01), valve->FeedDraw);
    run(*valve, 5.0, 3000);
    // The fill stops near the demand although the feed offers 5 bar.
    EXPECT_NEAR(valve->GetCylinderPressure(), 2.0, 0.05);
    valve->SetIndependentPressure(0.0);
    run(*valve, 5.0, 3000);
    EXPECT_LT(valve->GetCylinderPressure(), 0.1);
}

TEST(West, EPCommandRaisesAndKeepsTheIndependentDemand) {
    const auto valve = charged_valve<TWest>();
    // A positive command switches the independent brake on by itself; no separate pressure is set.
    valve->ApplyEPCommand(1.0);
    EXPECT_TRUE(valve->IndependentActive);
    EXPECT_EQ(valve->EPCommand, 1.0);
    run(*valve, 5.0, 200);
    const double demand = valve->IndependentPressure;
    EXPECT_GT(demand, 0.4);
    run(*valve, 5.0, 200);
    EXPECT_GT(valve->IndependentPressure, demand) << "the demand climbs toward the auxiliary reservoir";

    // Switching off keeps what the cylinder holds.
    valve->ApplyEPCommand(0.0);
    // The demand is replaced by the present cylinder pressure, so the brake neither climbs further
    // nor drops when the command ends.
    EXPECT_DOUBLE_EQ(valve->IndependentPressure, valve->GetCylinderPressure());
    EXPECT_EQ(valve->EPCommand, 0.0);

    // A small remainder is dropped.
    valve->IndependentPressure = 0.1;
    // Puts the command back to a non-zero value, so that the next call is again a change to zero.
    valve->EPCommand = -1.0;
    valve->ApplyEPCommand(0.0);
    EXPECT_EQ(valve->IndependentPressure, 0.0);
}

TEST(CV1, QuickApplicationDrawsFromThePipeOnce) {
    const auto valve = make_valve<TCV1>();
    valve->SetInitialPressures(5.0, 5.0, 3.5, 0.0, 2);
    EXPECT_DOUBLE_EQ(valve->ReservoirPressure(), 5.0);
    EXPECT_EQ(valve->ControlReservoir->Capacity, 15.0);
    EXPECT_DOUBLE_EQ(valve->ValveRatio, max_bp / 1.5);

    // The chamber is put at the pipe pressure, 0.15 bar under the control reservoir, so the first
    // step already meets the condition for a quick application and no pipe-to-chamber flow blurs
    // the result.
    valve->ValveChamber->SetPressure(4.85);
    // Repeats the small flow from the control reservoir into the chamber over one step. The
    // expected result is the one-time draw of 1.25 less 0.96 of this flow.
    const double dvc = ValveFlow(5.0, 4.85, 0.0015 * 0.23, 0.25) * 0.01;
    const double flow = valve->StepPipeFlow(4.85, 0.01, 0.0);
    // Both low bits, 1 and 2, have to be set by this single step.
    EXPECT_EQ(valve->StateBits & 3, 3);
    EXPECT_NEAR(flow, -(1.25 - 0.96 * dvc), 1e-12);

    // Pressures are nearly the same as before, so only the remembered state can stop the draw of
    // 1.25 from coming again.
    const double next = valve->StepPipeFlow(4.85, 0.01, 0.0);
    EXPECT_GT(next, -0.1) << "the extra draw comes once per application";
}

TEST(CV1, ReleaserBitClearsOnceThePipeSideIsAboveTheControlReservoir) {
    const auto valve = make_valve<TCV1>();
    valve->SetInitialPressures(5.0, 5.0, 3.5, 0.0, 2);
    valve->SetReleaser(1);
    // Equal pressures do not end the release: the comparison is strict, and the bit needs the
    // control reservoir to be lower.
    valve->StepPipeFlow(5.0, 0.01, 0.0);
    EXPECT_TRUE(valve->StateBits & brake_state_releaser) << "pipe side equal to the control reservoir";
    // Lowered by 0.1 bar, so the pipe side is now higher and the step clears the bit without the
    // owner doing anything.
    valve->ControlReservoir->SetPressure(4.9);
    valve->StepPipeFlow(5.0, 0.01, 0.0);
    EXPECT_FALSE(valve->StateBits & brake_state_releaser);
}

TEST(CV1L_TR, IndependentBrakeDrivesTheRelay) {
    const auto valve = make_valve<TCV1L_TR>();
    valve->SetInitialPressures(5.0, 5.0, 3.5, 0.0, 2);
    EXPECT_EQ(valve->PilotChamber->Capacity, 2.5);
    valve->SetIndependentPressure(2.0);
    // With the pipe at 5.0 the train brake is released, so whatever reaches the cylinder comes
    // from the independent demand through the pilot chamber.
    run(*valve, 5.0, 2000, 0.0, 5.0);
    EXPECT_NEAR(valve->GetCylinderPressure(), 2.0, 0.02);
    valve->SetIndependentPressure(0.0);
    run(*valve, 5.0, 3000, 0.0, 5.0);
    EXPECT_LT(valve->GetCylinderPressure(), 0.05);
}

TEST(CV1L_TR, FeedRefillsTheAuxiliaryReservoirOnlyFromAbove) {
    const auto valve = make_valve<TCV1L_TR>();
    valve->SetInitialPressures(5.0, 5.0, 3.5, 0.0, 2);
    valve->AuxReservoir->SetPressure(4.0);
    const double drawn = valve->StepFeedFlow(6.0, 0.01);
    EXPECT_LT(drawn, 0.0);
    // The amount leaving the feed equals the amount queued for the reservoir, so no air is gained
    // or lost.
    EXPECT_DOUBLE_EQ(valve->AuxReservoir->PendingFlow, -drawn);
    // Applied by hand, as no pipe step runs here to do it. It also empties the pending flow, which
    // the last check needs at 0.
    valve->AuxReservoir->ApplyFlow();
    // The feed is now below the reservoir, and no air may flow back into it.
    EXPECT_EQ(valve->StepFeedFlow(3.0, 0.01), 0.0);
    EXPECT_EQ(valve->AuxReservoir->PendingFlow, 0.0);
}

TEST(KE, RapidModeWithDiscsAtAnySpeedWithBlocksAboveSeventyDownToFifty) {
    const auto discs = make_valve<TKE>(brake_delay_P | brake_delay_R, 9);
    discs->SetInitialPressures(5.0, 5.0, 3.5, 0.0, brake_delay_P | brake_delay_R);
    discs->StepPipeFlow(5.0, 0.01, 0.0);
    EXPECT_TRUE(discs->RapidActive);
    // Changed directly while rapid mode is active, to see that the next step drops it.
    discs->DelayMode = brake_delay_P;
    discs->StepPipeFlow(5.0, 0.01, 0.0);
    EXPECT_FALSE(discs->RapidActive);

    const auto blocks = make_valve<TKE>(brake_delay_P | brake_delay_R, 0);
    blocks->SetInitialPressures(5.0, 5.0, 3.5, 0.0, brake_delay_P | brake_delay_R);
    // The order matters, because one valve goes through all the rows. 60 gives no rapid mode
    // coming from below, 71 starts it, 55 and 51 keep it, 49 ends it, and the second 60 does not
    // bring it back.
    const std::pair<double, bool> speeds[] = {{60, false}, {71, true}, {55, true}, {51, true},
                                              {49, false}, {60, false}, {75, true}};
    for (const auto &[speed, active] : speeds) {
        blocks->StepPipeFlow(5.0, 0.01, speed);
        EXPECT_EQ(blocks->RapidActive, active) << speed << " km/h";
    }
    blocks->DelayMode = brake_delay_P;
    blocks->StepPipeFlow(5.0, 0.01, 120.0);
    EXPECT_FALSE(blocks->RapidActive) << "no rapid mode outside mode R";
}

TEST(KE, RapidRatioRaisesTheCylinderAboveThePilot) {
    for (double speed : {0.0, 100.0}) {
        const auto valve = make_valve<TKE>(brake_delay_P | brake_delay_R);
        valve->SetRatioSetting(0.5);
        // The stored value is 1 - 0.5 = 0.5.
        EXPECT_DOUBLE_EQ(valve->RapidRatioComplement, 0.5);
        valve->SetLoadCurve(0, max_bp, 0);
        valve->UpdateLoadFactor(max_bp);
        valve->SetInitialPressures(5.0, 5.0, 3.5, 0.0, brake_delay_P | brake_delay_R);
        run(*valve, 4.6, 4000, speed, 5.0);
        const double pilot = valve->PilotChamber->Pressure();
        ASSERT_GT(pilot, 0.5);
        // In rapid mode the cylinder reaches pilot / 0.5, twice the pilot pressure. At standstill
        // these block brakes stay out of rapid mode and the two are equal. The 40 s run lets both
        // settle before they are divided.
        EXPECT_NEAR(valve->GetCylinderPressure() / pilot, speed > 70 ? 2.0 : 1.0, 0.05) << speed << " km/h";
    }
}

TEST(KE, NoLoadFactorYetMeansNoBrakingAndNoNaN) {
    const auto valve = make_valve<TKE>();
    valve->SetRatioSetting(1.0);
    // No curve and no load factor are set, which is why charged_valve is not used here.
    valve->SetInitialPressures(5.0, 5.0, 3.5, 0.0, 2);
    run(*valve, 3.5, 2000);
    // The pilot chamber fills as usual, so it is the zero factor at the relay that keeps the
    // cylinder empty.
    EXPECT_GT(valve->PilotChamber->Pressure(), 1.0);
    EXPECT_TRUE(std::isfinite(valve->GetCylinderPressure()));
    EXPECT_LT(valve->GetCylinderPressure(), 0.05);
}

TEST(KE, QuickApplicationDropsTheValveChamberAndSounds) {
    const auto valve = charged_valve<TKE>();
    EXPECT_EQ(valve->ControlReservoir->Capacity, 5.0);
    EXPECT_EQ(valve->PilotChamber->Capacity, 1.0);

    valve->StepPipeFlow(5.0, 0.01, 0.0);
    // Reading the flags empties them, so the next read shows only what the quick application adds.
    EXPECT_EQ(valve->TakeSoundFlags(), brake_sound_release);

    valve->ValveChamber->SetPressure(4.85);
    valve->StepPipeFlow(4.85, 0.01, 0.0);
    EXPECT_EQ(valve->StateBits & 3, 3);
    EXPECT_EQ(valve->TakeSoundFlags(), brake_sound_quick_application);
    // The limit is 0.8 * 4.85 + 0.1 = 3.98 bar. The chamber was at 4.85 before the step, so it
    // must lose nearly 0.9 bar at once.
    EXPECT_LT(valve->GetValveChamberPressure(), 0.8 * 4.85 + 0.1);
}

TEST(KE, AntiSlipOverridesTheTarget) {
    const auto valve = charged_valve<TKE>();
    run(*valve, 3.5, 2000);
    ASSERT_GT(valve->GetCylinderPressure(), 3.0);
    // The anti-slip pressure is still 0, so the bit alone sets the target to zero and the cylinder
    // empties although the pipe stays at 3.5.
    valve->SetAntiSlip(1);
    run(*valve, 3.5, 2000);
    EXPECT_LT(valve->GetCylinderPressure(), 0.05) << "anti-slip without a pressure releases";

    // With a pressure it raises a light application; the relay still needs pilot air.
    valve->SetAntiSlip(0);
    // A full minute of release brings the valve back to its charged state, so the light
    // application starts without a remainder.
    run(*valve, 5.0, 6000);
    run(*valve, 4.6, 3000);
    const double light = valve->GetCylinderPressure();
    ASSERT_GT(light, 0.5);
    // Keeps the light application clearly under 1.5, so that reaching 1.5 afterwards can only come
    // from the anti-slip pressure.
    ASSERT_LT(light, 1.3);
    valve->SetAntiSlipPressure(1.5);
    valve->SetAntiSlip(1);
    run(*valve, 4.6, 2000);
    EXPECT_NEAR(valve->GetCylinderPressure(), 1.5, 0.02);
    run(*valve, 5.0, 6000);
    EXPECT_NEAR(valve->GetCylinderPressure(), 1.5, 0.02) << "held while the bit stays set";
    valve->SetAntiSlip(0);
    run(*valve, 5.0, 3000);
    EXPECT_LT(valve->GetCylinderPressure(), 0.05);
}

TEST(KE, ReleaserVentsTheControlReservoirDownToThePipeSide) {
    const auto valve = charged_valve<TKE>();
    run(*valve, 3.5, 2000);
    valve->SetReleaser(1);
    int steps = 0;
    // The valve clears the releaser bit itself, so it is stepped singly until that happens. The
    // bound of 10000 steps, or 100 s, keeps a bit that stays set from hanging the test.
    while ((valve->StateBits & brake_state_releaser) && steps < 10000) {
        run(*valve, 3.5, 1);
        ++steps;
    }
    EXPECT_LT(steps, 10000);
    EXPECT_LT(valve->ReservoirPressure(), 3.6);
    // The pipe is still at 3.5. The cylinder empties only because the control reservoir has come
    // down to the pipe side and no longer asks for braking.
    run(*valve, 3.5, 3000);
    EXPECT_LT(valve->GetCylinderPressure(), 0.1);
}

} // namespace
