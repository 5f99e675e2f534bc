// The relay distributor valves TLSt, TEStED and TEStEP2.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <typeinfo>
#include <utility>

#include "physics/brakes/brake_est.h"
#include "physics/brakes/flow.h"
#include "physics/brakes/reservoir.h"

namespace {

// A locomotive valve: one 0.2 m cylinder, 3.8 bar maximum, a 20 l auxiliary
// reservoir, delays G, P and R, P10 blocks.
constexpr double max_bp = 3.8;
// The lag expectation further down depends on this step: at 0.01 s, 2 s of running is exactly 200
// updates.
constexpr double dt = 0.01;

// Sets the load factor once, because run() below does not refresh it. Without that call the
// cylinder of a load-dependent valve would stay at zero, which the TEStED load test shows with a
// valve created directly.
template <class Valve>
std::shared_ptr<Valve> make_valve(double rm = 1.0) {
    auto valve = Valve::Create(max_bp, 0.2, 0.1, 20.0, 1, brake_delay_G | brake_delay_P | brake_delay_R, 0, 4, 2);
    valve->SetRatioSetting(rm);
    // A baseline threshold for the whole suite. Tests that need another speed overwrite it after
    // construction.
    valve->SetSpeedThreshold(55.0);
    valve->SetLoadCurve(0, max_bp, 0);
    valve->UpdateLoadFactor(max_bp);
    return valve;
}

// Adds the initial pressures: pipe and control side at 5.0 bar, full service at 3.5 bar, cylinder
// empty. The 1.5 bar between the first two sets the valve ratio the tests calculate with.
template <class Valve>
std::shared_ptr<Valve> charged_valve(int mode = brake_delay_P, double rm = 1.0) {
    auto valve = make_valve<Valve>(rm);
    valve->SetInitialPressures(5.0, 5.0, 3.5, 0.0, mode);
    return valve;
}

// Holds pipe and feed at fixed pressures by discarding the flows the valve returns, so the valve's
// own draw never disturbs the input. Rounding the step count, rather than truncating it, keeps a
// quotient just under a whole number from losing a step.
void run(TBrake &valve, double pp, double seconds, double speed = 0.0, double feed = 5.0) {
    for (int i = 0; i < static_cast<int>(std::lround(seconds / dt)); ++i) {
        valve.StepPipeFlow(pp, dt, speed);
        valve.StepFeedFlow(feed, dt);
    }
}

// A 5 s drop from 5.0 to 3.5 bar, then held.
void service(TBrake &valve, double hold_seconds, double speed = 0.0) {
    // Each pass is a single step, lowering the pipe by 0.003 bar: the first runs at 4.997 bar and
    // the last at 3.5 bar.
    for (int i = 0; i < 500; ++i)
        run(valve, 5.0 - 1.5 * (i + 1) / 500, dt, speed);
    run(valve, 3.5, hold_seconds, speed);
}

TEST(LSt, InitialState) {
    const auto valve = make_valve<TLSt>();
    // The share and the state bits are dirtied before initialisation, so the zeros checked below
    // prove a reset and not just the values of a new valve.
    valve->SetBlendingResult(0.7);
    valve->StateBits = brake_state_owner_64 | brake_state_cut_out;
    valve->SetInitialPressures(5.0, 5.0, 3.5, 0.0, brake_delay_P);
    // The auxiliary reservoir starts at 8 bar although 5.0 is passed in. With the default feed of
    // 5 bar, run() therefore never refills it.
    EXPECT_DOUBLE_EQ(valve->GetAuxReservoirPressure(), 8.0);
    EXPECT_DOUBLE_EQ(valve->PilotChamber->Pressure(), 5.0);
    EXPECT_EQ(valve->PilotChamber->Capacity, 8.0);
    EXPECT_DOUBLE_EQ(valve->ReservoirPressure(), 5.0);
    EXPECT_EQ(valve->ControlReservoir->Capacity, 15.0);
    EXPECT_DOUBLE_EQ(valve->GetValveChamberPressure(), 5.0);
    EXPECT_EQ(valve->ValveChamber->Capacity, 1.0);
    EXPECT_EQ(valve->GetCylinderPressure(), 0.0);
    // The divisor is the full service drop, 5.0 - 3.5 = 1.5 bar, giving a ratio of about 2.53.
    EXPECT_DOUBLE_EQ(valve->ValveRatio, max_bp / 1.5);
    EXPECT_EQ(valve->DelayMode, brake_delay_P) << "the TLSt stage restores the mode the second stage set to R";
    EXPECT_EQ(valve->StateBits, 0);
    EXPECT_EQ(valve->BlendingShare, 0.0);
    EXPECT_EQ(valve->BlendingDemand(), 0.0);

    // With the pipe level with the control reservoir there is no demand at all, so the cylinder is
    // compared with exactly zero.
    run(*valve, 5.0, 30.0);
    EXPECT_EQ(valve->GetCylinderPressure(), 0.0);
    EXPECT_FALSE(valve->StateBits & brake_state_braking);
}

TEST(LSt, FollowsThePipeAndTheIndependentBrake) {
    const auto valve = charged_valve<TLSt>();
    run(*valve, 4.6, 60.0);
    // The demand is K x (control reservoir - pilot chamber), the pilot following the pipe.
    EXPECT_NEAR(valve->GetCylinderPressure(), max_bp / 1.5 * 0.4, 0.05);
    // Both come to about 1.01 bar (2.53 x 0.4), because no blending share and no independent
    // pressure are set that could part the demand from the cylinder.
    EXPECT_NEAR(valve->BlendingDemand(), max_bp / 1.5 * 0.4, 0.05);
    run(*valve, 5.0, 60.0);
    EXPECT_LT(valve->GetCylinderPressure(), 0.05);

    // The pipe stays at 5.0 bar, so the pneumatic demand is nil and the 2.0 bar can come only from
    // the independent brake.
    valve->SetIndependentPressure(2.0);
    run(*valve, 5.0, 30.0);
    EXPECT_NEAR(valve->GetCylinderPressure(), 2.0, 0.05);
    valve->SetIndependentPressure(0.0);
    run(*valve, 5.0, 30.0);
    EXPECT_LT(valve->GetCylinderPressure(), 0.05);
}

TEST(LSt, FeedRefillsTheAuxiliaryReservoirOnlyFromAbove) {
    const auto valve = charged_valve<TLSt>();
    EXPECT_EQ(valve->StepFeedFlow(5.0, dt), 0.0) << "the reservoir starts at 8 bar";
    // A negative result is air leaving the feed. The same amount waits in the auxiliary reservoir
    // with the opposite sign, and it is read here before another step can apply it.
    const double drawn = valve->StepFeedFlow(9.0, dt);
    EXPECT_LT(drawn, 0.0);
    EXPECT_DOUBLE_EQ(valve->AuxReservoir->PendingFlow, -drawn);
}

TEST(LSt, ReleaserEqualisesTheControlReservoirWithThePilot) {
    const auto valve = charged_valve<TLSt>();
    run(*valve, 4.0, 60.0);
    ASSERT_GT(valve->GetCylinderPressure(), 2.0);
    valve->SetReleaser(1);
    // The pipe stays at 4.0 bar, so the release cannot come from a rising pilot. The control
    // reservoir sinks to the pilot instead, and a remaining difference of 0.05 bar is worth only
    // about 0.13 bar of demand.
    run(*valve, 4.0, 120.0);
    EXPECT_NEAR(valve->ReservoirPressure(), valve->PilotChamber->Pressure(), 0.05);
    EXPECT_LT(valve->GetCylinderPressure(), 0.2);
    EXPECT_TRUE(valve->StateBits & brake_state_releaser) << "the owner clears the bit";
}

// The rapid factor lags toward RC with a 2 s time constant while rapid mode
// applies: mode R above 55 km/h for the TLSt, above RapidSpeed for TEStED.
TEST(LSt, RapidFactorLagsTowardTheRatioComplement) {
    // Each step closes 0.01 / 2 = 0.005 of the remaining gap, so 0.995^200, about 0.367, of it is
    // left after 2 s. With RM 0.5 the target is 1 - 0.5 = 0.5, and the factor reaches about 0.317.
    const double after_2s = 0.5 * (1.0 - std::pow(0.995, 200));
    {
        const auto valve = charged_valve<TLSt>(brake_delay_R, 0.5);
        // 80 km/h lies below this setting but above the TLSt's own 55 km/h, so the factor rises
        // only if the setting is ignored.
        valve->SetSpeedThreshold(100.0); // not the TLSt's
        run(*valve, 5.0, 2.0, 80.0);
        EXPECT_NEAR(valve->RapidFactor, after_2s, 1e-12);
        run(*valve, 5.0, 30.0, 50.0);
        EXPECT_LT(valve->RapidFactor, 0.01);
    }
    {
        const auto valve = charged_valve<TLSt>(brake_delay_P, 0.5);
        run(*valve, 5.0, 2.0, 80.0);
        EXPECT_EQ(valve->RapidFactor, 0.0) << "only in mode R";
    }
    {
        const auto valve = charged_valve<TEStED>(brake_delay_R, 0.5);
        valve->SetSpeedThreshold(100.0);
        EXPECT_EQ(valve->RapidSpeed, 100.0);
        run(*valve, 5.0, 2.0, 80.0);
        EXPECT_EQ(valve->RapidFactor, 0.0) << "below RapidSpeed the ratio stays 1";
        // The factor is still exactly zero after the slower run, so these 2 s start from the same
        // point as the TLSt case and must give the same value.
        run(*valve, 5.0, 2.0, 120.0);
        EXPECT_NEAR(valve->RapidFactor, after_2s, 1e-12);
    }
}

// In rapid mode the relay ratio tends to RM. Its magnitude is floored at
// 0.001 with the sign kept: a negative RM leaves the brake released as a
// larger negative one does, while RM 0 brakes as hard as the reservoir allows.
TEST(LSt, RelayRatioFloorKeepsTheSign) {
    const std::pair<double, bool> settings[] = {{-0.5, false}, {-0.0005, false}, {0.0, true}};
    for (const auto &[rm, brakes] : settings) {
        const std::shared_ptr<TBrake> valves[] = {charged_valve<TLSt>(brake_delay_R, rm),
                                                  charged_valve<TEStED>(brake_delay_R, rm)};
        for (const auto &valve : valves) {
            // Sixty seconds is thirty time constants, so the ratio has settled at its rapid value
            // before the pipe drops.
            run(*valve, 5.0, 60.0, 100.0);
            // A 0.4 bar drop normally asks for only about 1 bar, so more than 4 bar in the
            // cylinder can come only from the tiny floored ratio.
            run(*valve, 4.6, 60.0, 100.0);
            ASSERT_TRUE(std::isfinite(valve->GetCylinderPressure()));
            if (brakes)
                EXPECT_GT(valve->GetCylinderPressure(), 4.0) << typeid(*valve).name() << " RM " << rm;
            else
                EXPECT_LT(valve->GetCylinderPressure(), 0.05) << typeid(*valve).name() << " RM " << rm;
        }
    }
}

TEST(LSt, EqualPipePressuresGiveAFiniteRatio) {
    const auto valve = make_valve<TLSt>();
    // The 5.0 - 5.0 drop would divide by zero. It is floored at 0.001, which makes the ratio 3800.
    valve->SetInitialPressures(5.0, 5.0, 5.0, 0.0, brake_delay_P);
    EXPECT_DOUBLE_EQ(valve->ValveRatio, max_bp / 0.001);
    run(*valve, 4.0, 30.0);
    EXPECT_TRUE(std::isfinite(valve->GetCylinderPressure()));
}

TEST(EStED, InitialState) {
    const auto valve = make_valve<TEStED>();
    valve->ClosingFlag = true;
    valve->SetInitialPressures(5.0, 5.0, 3.5, 0.0, brake_delay_G);
    EXPECT_DOUBLE_EQ(valve->GetValveChamberPressure(), 5.0);
    EXPECT_EQ(valve->ValveChamber->Capacity, 1.0);
    EXPECT_DOUBLE_EQ(valve->IntermediateReservoir->Pressure(), 5.0);
    EXPECT_EQ(valve->IntermediateReservoir->Capacity, 5.0);
    // Here the pilot chamber holds the brake demand and starts empty, whereas the TLSt's follows
    // the pipe and starts at 5.0 bar.
    EXPECT_EQ(valve->PilotChamber->Pressure(), 0.0);
    EXPECT_EQ(valve->PilotChamber->Capacity, 1.0);
    EXPECT_DOUBLE_EQ(valve->ReservoirPressure(), 5.0);
    EXPECT_DOUBLE_EQ(valve->GetAuxReservoirPressure(), 8.0);
    EXPECT_EQ(valve->DelayMode, brake_delay_G);
    EXPECT_EQ(valve->StateBits, 0);
    EXPECT_FALSE(valve->ClosingFlag);
    // The divisor is the 1.5 bar drop less the 0.05 bar dead band, so a full service drop still
    // gives 1.45 x 3.8 / 1.45 = 3.8 bar.
    EXPECT_DOUBLE_EQ(valve->ValveRatio, max_bp / 1.45);
    EXPECT_EQ(valve->Nozzles[0], 0.0004246310012975779) << "entry 0 is a section already";
    // A diameter d becomes the section pi x d^2 / 4, divided by 1000: 0.907 gives about 0.000646.
    EXPECT_DOUBLE_EQ(valve->Nozzles[1], 0.907 * 0.907 * 3.14159 / 4000);
    EXPECT_DOUBLE_EQ(valve->Nozzles[4], 7.4 * 7.4 * 3.14159 / 4000);
    EXPECT_DOUBLE_EQ(valve->Nozzles[10], 2.96 * 2.96 * 3.14159 / 4000);

    // Initialising the same valve again checks the braked start and also that the nozzle table
    // survives. Converting entry 1 twice would shrink it to about 3.3e-10.
    valve->SetInitialPressures(5.0, 5.0, 3.5, 2.0, brake_delay_P);
    EXPECT_EQ(valve->StateBits, brake_state_braking) << "a vehicle that starts braked";
    EXPECT_DOUBLE_EQ(valve->PilotChamber->Pressure(), 2.0);
    EXPECT_DOUBLE_EQ(valve->Nozzles[1], 0.907 * 0.907 * 3.14159 / 4000) << "loading again converts once";
}

TEST(EStED, CylinderFollowsThePilotTimesTheLoadFactor) {
    // The two loads give factors of 1 and 0.5, so the same pilot of about 3.8 bar should end in
    // about 3.8 and 1.9 bar in the cylinder.
    for (double load : {max_bp, 1.9}) {
        const auto valve = charged_valve<TEStED>();
        valve->UpdateLoadFactor(load);
        service(*valve, 60.0);
        const double pilot = valve->PilotChamber->Pressure();
        EXPECT_NEAR(pilot, max_bp, 0.05) << "K x (control reservoir - 0.05 - pipe side)";
        EXPECT_NEAR(valve->GetCylinderPressure(), pilot * load / max_bp, 0.03) << load;
        EXPECT_DOUBLE_EQ(valve->BlendingDemand(), pilot * load / max_bp);
        run(*valve, 5.0, 120.0);
        EXPECT_LT(valve->GetCylinderPressure(), 0.05) << load;
    }
    // No load factor yet: no braking, and no NaN.
    const auto fresh = TEStED::Create(max_bp, 0.2, 0.1, 20.0, 1, 7, 0, 4, 2);
    // Created directly because make_valve() would set the load factor. The pilot still fills, so
    // the empty cylinder is due to the factor alone.
    fresh->SetInitialPressures(5.0, 5.0, 3.5, 0.0, brake_delay_P);
    service(*fresh, 30.0);
    EXPECT_GT(fresh->PilotChamber->Pressure(), 3.0);
    EXPECT_EQ(fresh->GetCylinderPressure(), 0.0);
}

TEST(EStED, QuickServiceDumpsOncePerApplication) {
    const auto valve = charged_valve<TEStED>();
    run(*valve, 5.0, 5.0);
    // Discards flags gathered while settling, so the next reading shows only what the single step
    // below raised.
    valve->TakeSoundFlags();
    EXPECT_FALSE(valve->QuickServiceLock);

    // The chamber is lowered together with the pipe, so the valve sees the full 0.15 bar drop
    // against its control reservoir within one step.
    valve->ValveChamber->SetPressure(4.85);
    valve->StepPipeFlow(4.85, dt, 0.0);
    EXPECT_TRUE(valve->QuickServiceLock);
    EXPECT_TRUE(valve->TakeSoundFlags() & brake_sound_quick_application);
    // The dump takes about a quarter of the chamber pressure at once: 0.75 x 4.85 is about 3.64
    // bar.
    EXPECT_LT(valve->GetValveChamberPressure(), 0.75 * 4.85 + 0.05);

    run(*valve, 3.5, 30.0);
    EXPECT_FALSE(valve->TakeSoundFlags() & brake_sound_quick_application) << "once per application";
    EXPECT_TRUE(valve->QuickServiceLock);
    // Released: pilot below 0.25 and the pipe side back within 0.08 of the control reservoir.
    run(*valve, 5.0, 120.0);
    EXPECT_FALSE(valve->QuickServiceLock);
}

TEST(EStED, ClosingFlagFollowsThePilotAndTheIntermediateReservoir) {
    const auto valve = charged_valve<TEStED>();
    valve->PilotChamber->SetPressure(0.6);
    // One step only, since a longer run would let the valve move the hand-set pilot pressure
    // itself.
    valve->StepPipeFlow(5.0, dt, 0.0);
    EXPECT_TRUE(valve->ClosingFlag);
    valve->PilotChamber->SetPressure(0.0);
    valve->StepPipeFlow(5.0, dt, 0.0);
    EXPECT_FALSE(valve->ClosingFlag) << "intermediate reservoir above the pipe side - 0.6";
}

TEST(EStED, AntiSlipWithoutPressureVentsThreeTimesAsFast) {
    const auto slip = charged_valve<TEStED>();
    const auto blended = charged_valve<TEStED>();
    for (const auto &valve : {slip, blended}) {
        service(*valve, 60.0);
        ASSERT_GT(valve->GetCylinderPressure(), 3.0);
    }
    slip->SetAntiSlip(1);
    blended->SetBlendingResult(1.0); // target 0 as well, vented at the plain rate
    // The comparison has to fall inside the venting. Both valves head for zero, so after a long
    // run the difference in rate would be gone.
    run(*slip, 3.5, 0.3);
    run(*blended, 3.5, 0.3);
    EXPECT_LT(slip->GetCylinderPressure(), blended->GetCylinderPressure() - 0.3);
    run(*slip, 3.5, 30.0);
    EXPECT_LT(slip->GetCylinderPressure(), 0.1);
}

TEST(EStEP2, AlwaysRunsInDelayModeP) {
    const auto valve = make_valve<TEStEP2>();
    valve->SetInitialPressures(5.0, 5.0, 3.5, 0.0, brake_delay_G);
    EXPECT_EQ(valve->DelayMode, brake_delay_P);
    // The valve was created with G, P and R, yet only P remains, so the later request for G is
    // refused.
    EXPECT_EQ(valve->AllowedDelays, brake_delay_P);
    EXPECT_FALSE(valve->SetDelayMode(brake_delay_G));
    EXPECT_DOUBLE_EQ(valve->GetAuxReservoirPressure(), 5.0);
    EXPECT_EQ(valve->PilotChamber->Capacity, 1.0);
    EXPECT_EQ(valve->PilotChamber->Pressure(), 0.0);
    EXPECT_DOUBLE_EQ(valve->ReservoirPressure(), 5.0);
}

TEST(EStEP2, ElectroPneumaticDemand) {
    const auto valve = charged_valve<TEStEP2>();
    run(*valve, 5.0, 5.0);

    // EPS 0 leaves the demand where it is; the relay holds the cylinder at it.
    valve->IndependentPressure = 1.0;
    run(*valve, 5.0, 20.0);
    EXPECT_DOUBLE_EQ(valve->IndependentPressure, 1.0);
    EXPECT_NEAR(valve->GetCylinderPressure(), 1.0, 0.02);

    // EPS > 0 raises it while MP x LF > EPS x LBP.
    valve->ApplyEPCommand(1.0);
    EXPECT_EQ(valve->EPCommand, 1.0);
    // With a command of 1.0 the demand rises while 3.8 x 1 exceeds it, so it levels off near 3.8
    // bar.
    run(*valve, 5.0, 60.0);
    EXPECT_NEAR(valve->IndependentPressure, max_bp, 0.05);
    EXPECT_NEAR(valve->GetCylinderPressure(), valve->IndependentPressure, 0.05);

    // EPS < 0 lowers it.
    valve->ApplyEPCommand(-1.0);
    run(*valve, 5.0, 60.0);
    EXPECT_LT(valve->IndependentPressure, 0.1);
    EXPECT_LT(valve->GetCylinderPressure(), 0.15);

    // A command above the cylinder takes the cylinder pressure as the demand.
    valve->ApplyEPCommand(0.0);
    valve->IndependentPressure = 0.0;
    // No step runs before the check, so the command call itself must lift the demand from 0.0 to
    // the cylinder's reading.
    valve->Cylinder->SetPressure(1.2);
    valve->ApplyEPCommand(0.5);
    EXPECT_DOUBLE_EQ(valve->IndependentPressure, valve->GetCylinderPressure());
}

TEST(EStEP2, DemandDropsOnceThePilotPassesIt) {
    const auto valve = charged_valve<TEStEP2>();
    run(*valve, 5.0, 5.0);
    valve->IndependentPressure = 1.0;
    // The pilot climbs from zero past the preset 1.0 bar during this application. From then on the
    // demand is zeroed and the cylinder follows the pilot alone.
    service(*valve, 60.0);
    EXPECT_GT(valve->PilotChamber->Pressure(), 1.01);
    EXPECT_EQ(valve->IndependentPressure, 0.0);
    EXPECT_NEAR(valve->GetCylinderPressure(), valve->PilotChamber->Pressure(), 0.05);
}

TEST(EStEP2, ReleaserClearsItself) {
    const auto valve = charged_valve<TEStEP2>();
    service(*valve, 60.0);
    valve->SetReleaser(1);
    int steps = 0;
    // Unlike the TLSt, this valve drops the releaser bit itself. The cap of 20000 steps, or 200 s,
    // turns a bit that never clears into a failed check instead of an endless loop.
    while ((valve->StateBits & brake_state_releaser) && steps < 20000) {
        run(*valve, 3.5, dt);
        ++steps;
    }
    EXPECT_LT(steps, 20000);
    EXPECT_LT(valve->ReservoirPressure(), 3.6);
}

TEST(EStEP2, ControlReservoirChargesOnlyWithNoStateBitAtAll) {
    for (int bits : {0, brake_state_owner_64, brake_state_cut_out}) {
        const auto valve = charged_valve<TEStEP2>();
        // At 4.5 bar the reservoir sits below the 5.0 bar pipe, so it has room to charge. With a
        // bit set it must not move at all, hence the exact comparison.
        valve->ControlReservoir->SetPressure(4.5);
        valve->StateBits = bits;
        run(*valve, 5.0, 1.0);
        if (bits == 0)
            EXPECT_GT(valve->ReservoirPressure(), 4.5) << bits;
        else
            EXPECT_EQ(valve->ReservoirPressure(), 4.5) << bits;
    }
}

} // namespace
