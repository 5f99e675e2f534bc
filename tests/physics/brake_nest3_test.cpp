// The configurable distributor valve TNESt3 and its relays.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <typeindex>
#include <typeinfo>

#include "physics/brakes/brake_nest3.h"
#include "physics/brakes/flow.h"
#include "physics/brakes/relay.h"
#include "physics/brakes/reservoir.h"

namespace {

// Also used as the load in SetLoadCurve and UpdateLoadFactor, so a valve from these helpers counts
// as fully loaded; the AL2 test passes 1.9 to get the factor 1.9 / 3.8 = 0.5.
constexpr double max_bp = 3.8;
constexpr double dt = 0.01;

// Builds a valve whose relays exist but whose reservoirs are not charged yet. SetUp runs while the
// cylinder is empty, so the relays start empty too.
std::shared_ptr<TNESt3> make_valve(const std::string &type, int size = 16, int material = 0) {
    auto valve = TNESt3::Create(max_bp, 0.2, 0.1, 60.0, 1, brake_delay_G | brake_delay_P | brake_delay_R, material,
                                4, 2);
    valve->SetUp(size, type);
    valve->SetLoadCurve(0, max_bp, 0);
    valve->UpdateLoadFactor(max_bp);
    return valve;
}

std::shared_ptr<TNESt3> charged_valve(const std::string &type, int mode = brake_delay_P, int size = 16,
                                      int material = 0) {
    auto valve = make_valve(type, size, material);
    // This call has to follow SetUp and is what creates the control reservoir; without it
    // StepPipeFlow returns 0. The arguments end with the cylinder pressure, here 0 for a released
    // brake, and the delay mode.
    valve->SetInitialPressures(5.0, 5.0, 3.5, 0.0, mode);
    return valve;
}

// Holds the pipe at pp for the whole time, since the returned flow is dropped. The load factor is
// set back to full before each step, so a test that needs another load must write its own loop.
void run(TBrake &valve, double pp, double seconds, double speed = 0.0) {
    // Dividing by 0.01 can land just under a whole number, and a bare cast would then lose a step;
    // rounding makes 60 s exactly 6000 steps, and a time of dt exactly one.
    for (int i = 0; i < static_cast<int>(std::lround(seconds / dt)); ++i) {
        valve.UpdateLoadFactor(max_bp);
        valve.StepPipeFlow(pp, dt, speed);
        valve.StepFeedFlow(5.0, dt);
    }
}

double pilot(const TNESt3 &valve) {
    // With a pass-through relay in slot 1 this reads the cylinder itself; with a TRapid it is the
    // relay's own pressure, which can differ from the cylinder's.
    return valve.Relays[1]->Pressure();
}

TEST(NESt3, TypeTextChoosesTheRelays) {
    struct type_case {
        const char *type;
        std::type_index relay1, relay2, relay3;
        double high_pilot_threshold;
        double rapid_diameter; // of a TRapid relay 1, 0 for the default section
        bool releaser_holds;
        double pressure_limit;
    };
    const std::type_index rura = typeid(TRura), rapid = typeid(TRapid), slip = typeid(TPrzeciwposlizg),
                          ed = typeid(TPrzekED), continuous = typeid(TPrzekCiagly), load = typeid(TPrzek_PZZ);
    // Text containing ESt3 selects the pass-through set and the threshold 0.7; the other names
    // here, even lowercase est3, get TRapid and -1. The remaining marks add up: AL2 or PZZ changes
    // relay 2, ED changes relay 3, a d after the digit clears ReleaserHolds and HBG300 turns the
    // pressure limit on. ED's diameter of 18 wins over the 16 of s216.
    const type_case cases[] = {
        {"ESt3", rura, rura, rura, 0.7, 0, true, 0},
        {"NESt3", rura, rura, rura, 0.7, 0, true, 0},
        {"ESt3AL2", rura, continuous, rura, 0.7, 0, true, 0},
        {"ESt4", rapid, rura, slip, -1, 0, true, 0},
        {"ESt4-s216", rapid, rura, slip, -1, 16, true, 0},
        {"ESt4-ED", rapid, rura, ed, -1, 18, true, 0},
        {"ESt4-ED-s216", rapid, rura, ed, -1, 18, true, 0},
        {"ESt4PZZ", rapid, load, slip, -1, 0, true, 0},
        {"ESt4AL2", rapid, continuous, slip, -1, 0, true, 0},
        {"est3", rapid, rura, slip, -1, 0, true, 0}, // the search is case-sensitive
        {"ESt3d", rura, rura, rura, 0.7, 0, false, 0},
        {"ESt4d-ED", rapid, rura, ed, -1, 18, false, 0},
        {"ESt3-HBG300", rura, rura, rura, 0.7, 0, true, 1},
    };
    for (const auto &c : cases) {
        const auto valve = make_valve(c.type);
        // Relays are numbered from 1 to 3 to match their slots, and slot 0 stays empty, so code
        // that walks the array must expect a null there.
        EXPECT_EQ(valve->Relays[0], nullptr) << c.type;
        EXPECT_EQ(std::type_index(typeid(*valve->Relays[1])), c.relay1) << c.type;
        EXPECT_EQ(std::type_index(typeid(*valve->Relays[2])), c.relay2) << c.type;
        EXPECT_EQ(std::type_index(typeid(*valve->Relays[3])), c.relay3) << c.type;
        EXPECT_EQ(valve->HighPilotThreshold, c.high_pilot_threshold) << c.type;
        EXPECT_EQ(valve->ReleaserHolds, c.releaser_holds) << c.type;
        EXPECT_EQ(valve->PressureLimitOn, c.pressure_limit) << c.type;
        if (c.relay1 == rapid) {
            const auto &relay = static_cast<const TRapid &>(*valve->Relays[1]);
            // The named diameter is scaled by 0.4 first: 16 becomes a 6.4 nozzle and 18 becomes
            // 7.2. Without a named diameter the section is that of a 5.0 nozzle.
            const double section = c.rapid_diameter > 0 ? NozzleArea(c.rapid_diameter * 0.4) : NozzleArea(5.0);
            EXPECT_EQ(relay.RapidMultiplier, 2.0) << c.type;
            EXPECT_DOUBLE_EQ(relay.FillSection, section) << c.type;
            EXPECT_DOUBLE_EQ(relay.VentSection, section) << c.type;
            EXPECT_FALSE(relay.RapidActive) << c.type;
        }
    }
}

TEST(NESt3, NozzleTableBySize) {
    struct size_case {
        int size;
        double d[11]; // diameters, mm
    };
    // Each area is d x d x 0.7854 / 1000, so 5.0 mm gives 0.019635. Sizes 13 and 0 match no row
    // and keep only nozzles 5 and 6, which do not depend on the size; the rest stay 0 and pass no
    // air.
    const size_case cases[] = {
        {10, {3.1, 2.0, 1.35, 1.13, 1.6, 1.1, 0.9, 1.55, 0.7, 3.1, 1.35}},
        {12, {3.7, 2.5, 1.65, 1.39, 2.65, 1.1, 0.9, 1.8, 0.85, 3.7, 1.65}},
        {14, {4.3, 2.85, 1.83, 1.57, 3.4, 1.1, 0.9, 2.2, 1.1, 4.3, 1.83}},
        {16, {5.0, 3.4, 2.0, 1.75, 3.8, 1.1, 0.9, 2.7, 1.25, 5.0, 2.0}},
        {100, {1.25, 0.907, 0.51, 0.524, 4.2, 1.1, 0.9, 2.9, 1.4, 5.19, 2.14}},
        {150, {1.25, 0.907, 0.51, 0.524, 5.8, 1.1, 0.9, 4.1, 1.9, 6.33, 2.58}},
        {200, {1.25, 0.7886956521739131, 0.51, 0.524, 7.4, 1.1, 0.9, 5.3, 2.5, 7.28, 2.96}},
        {375, {1.25, 0.7886956521739131, 0.51, 0.524, 13.0, 1.1, 0.9, 9.6, 4.4, 9.92, 3.99}},
        {13, {0, 0, 0, 0, 0, 1.1, 0.9, 0, 0, 0, 0}},
        {0, {0, 0, 0, 0, 0, 1.1, 0.9, 0, 0, 0, 0}},
    };
    for (const auto &c : cases) {
        const auto valve = make_valve("ESt3", c.size);
        for (std::size_t i = 0; i < 11; ++i)
            EXPECT_DOUBLE_EQ(valve->Nozzles[i], c.d[i] * c.d[i] * 0.7854 / 1000) << "size " << c.size << " nozzle " << i;
    }
}

TEST(NESt3, SetUpChainsTheRelaysToTheCylinder) {
    auto valve = TNESt3::Create(max_bp, 0.2, 0.1, 60.0, 1, 7, 0, 4, 2);
    // A pressure other than 0 before SetUp makes it visible that the relays copy the cylinder's
    // pressure and do not simply start empty.
    valve->Cylinder->SetPressure(1.5);
    valve->SetUp(16, "ESt4AL2");
    for (std::size_t i = 1; i <= 3; ++i) {
        const TPrzekladnik &relay = *valve->Relays[i];
        EXPECT_EQ(relay.SupplyReservoir, valve->AuxReservoir) << i;
        EXPECT_EQ(relay.Capacity, static_cast<double>(i)) << i;
        // Content over Capacity checks the air stored in the relay itself; Pressure() may report
        // the output reservoir instead, as it does for TRura.
        EXPECT_DOUBLE_EQ(relay.Content / relay.Capacity, valve->GetCylinderPressure()) << i;
    }
    // Air runs from relay 1 through 2 and 3 into the cylinder, while all three share the auxiliary
    // reservoir as their supply.
    EXPECT_EQ(valve->Relays[1]->OutputReservoir, valve->Relays[2]);
    EXPECT_EQ(valve->Relays[2]->OutputReservoir, valve->Relays[3]);
    EXPECT_EQ(valve->Relays[3]->OutputReservoir, valve->Cylinder);
}

TEST(NESt3, ConstructionAndInitialState) {
    const auto fresh = TNESt3::Create(max_bp, 0.2, 0.1, 60.0, 1, 7, 0, 4, 2);
    EXPECT_TRUE(fresh->ClosingFlag);
    EXPECT_TRUE(fresh->QuickServiceLock);
    EXPECT_TRUE(fresh->RapidEngaged);
    EXPECT_TRUE(fresh->DiscBrake);
    EXPECT_TRUE(fresh->ReleaserHolds);
    EXPECT_EQ(fresh->ValveRatio, 0.0);
    EXPECT_EQ(fresh->ControlReservoir, nullptr);
    EXPECT_EQ(fresh->IntermediateReservoir, nullptr);
    for (const auto &relay : fresh->Relays)
        EXPECT_EQ(relay, nullptr);
    for (double nozzle : fresh->Nozzles)
        EXPECT_EQ(nozzle, 0.0);
    // Out of order, the valve only settles its base reservoirs.
    EXPECT_EQ(fresh->ReservoirPressure(), 0.0);
    EXPECT_EQ(fresh->StepPipeFlow(5.0, dt, 0.0), 0.0);
    // Must get by without a control reservoir, an intermediate reservoir or relays, since all of
    // these are still null here.
    fresh->VentAllReservoirs();
    fresh->SetUp(16, "ESt3");
    EXPECT_EQ(fresh->StepPipeFlow(5.0, dt, 0.0), 0.0) << "no control reservoir before SetInitialPressures";

    // DiscBrake is true after construction whatever the material; SetInitialPressures is what
    // replaces it with the material's answer. 137 is 128 + 9 and so a disc.
    for (const auto &[material, disc] : {std::pair{0, false}, {9, true}, {10, true}, {137, true}, {11, false}}) {
        const auto valve = make_valve("ESt3", 16, material);
        valve->SetInitialPressures(5.0, 5.0, 3.5, 0.0, brake_delay_G);
        EXPECT_EQ(valve->DiscBrake, disc) << material;
        EXPECT_EQ(valve->DelayMode, brake_delay_G);
        EXPECT_DOUBLE_EQ(valve->GetValveChamberPressure(), 5.0);
        EXPECT_DOUBLE_EQ(valve->GetAuxReservoirPressure(), 5.0);
        EXPECT_DOUBLE_EQ(valve->ReservoirPressure(), 5.0);
        EXPECT_EQ(valve->ControlReservoir->Capacity, 15.0);
        EXPECT_DOUBLE_EQ(valve->IntermediateReservoir->Pressure(), 5.0);
        EXPECT_EQ(valve->IntermediateReservoir->Capacity, 5.0);
        EXPECT_EQ(valve->StateBits, 0);
        EXPECT_FALSE(valve->ClosingFlag);
        // 3.8 / 1.45 is about 2.62, and the ratio is 0 until this set-up has run.
        EXPECT_DOUBLE_EQ(valve->ValveRatio, max_bp / 1.45);
    }
    const auto braked = make_valve("ESt3");
    braked->SetInitialPressures(5.0, 5.0, 3.5, 2.0, brake_delay_P);
    // The 2.0 in the cylinder sets the braking bit and no other; with an empty cylinder above, the
    // state is 0.
    EXPECT_EQ(braked->StateBits, brake_state_braking);
}

// The relays take the cylinder's pressure when SetUp runs, which in the
// owner's order is before SetInitialPressures: a vehicle that starts braked
// has an empty two-stage pilot, and its cylinder follows that pilot down.
TEST(NESt3, RelaysStartFromTheCylinderAsItWasAtSetUp) {
    const auto two_stage = make_valve("ESt4");
    two_stage->SetInitialPressures(5.0, 5.0, 3.5, 2.0, brake_delay_P);
    EXPECT_EQ(pilot(*two_stage), 0.0);
    EXPECT_GT(two_stage->GetCylinderPressure(), 0.5);
    // The pipe is at 5.0, so nothing refills the pilot, and the cylinder empties through the
    // relay.
    run(*two_stage, 5.0, 30.0);
    EXPECT_LT(two_stage->GetCylinderPressure(), 0.1);

    // Pass-through relays read the cylinder itself.
    const auto pipes = make_valve("ESt3");
    pipes->SetInitialPressures(5.0, 5.0, 3.5, 2.0, brake_delay_P);
    EXPECT_GT(pipes->GetCylinderPressure(), 0.5);
    EXPECT_DOUBLE_EQ(pilot(*pipes), pipes->GetCylinderPressure());
}

TEST(NESt3, PassThroughRelaysTakeAirToTheCylinderInTheSameStep) {
    const auto valve = charged_valve("ESt3");
    valve->Relays[1]->AddFlow(0.5);
    // The order carries the air: each relay hands its pending flow to the next, so one pass from 1
    // to 3 reaches the cylinder. Stepped from 3 to 1, the air would still be waiting in relay 2.
    for (std::size_t i = 1; i <= 3; ++i)
        valve->Relays[i]->StepRelay(dt);
    // Nothing has been applied yet, so the 0.5 shows as pending flow and the cylinder's pressure
    // has not moved.
    EXPECT_DOUBLE_EQ(valve->Cylinder->PendingFlow, 0.5);
    EXPECT_EQ(valve->Relays[1]->PendingFlow, 0.0);
    EXPECT_DOUBLE_EQ(pilot(*valve), valve->GetCylinderPressure());
}

TEST(NESt3, ServiceBrakingAndRelease) {
    for (int mode : {brake_delay_P, brake_delay_G}) {
        const auto valve = charged_valve("ESt3", mode);
        run(*valve, 5.0, 10.0);
        EXPECT_LT(valve->GetCylinderPressure(), 0.01);
        EXPECT_FALSE(valve->StateBits & brake_state_braking);
        // 3.5 is a drop of 1.5 from the charged 5.0, just over the 1.45 behind ValveRatio, so the
        // cylinder is expected at the full max_bp.
        run(*valve, 3.5, 60.0);
        EXPECT_NEAR(valve->GetCylinderPressure(), max_bp, 0.1) << mode;
        run(*valve, 5.0, 180.0);
        EXPECT_LT(valve->GetCylinderPressure(), 0.1) << mode;
    }
}

TEST(NESt3, QuickServiceDumpsOncePerApplication) {
    const auto valve = charged_valve("ESt3");
    run(*valve, 5.0, 5.0);
    // Reading the flags also clears them, so this throws away what charging raised, and the last
    // check of the test sees only flags raised after the dump.
    valve->TakeSoundFlags();
    EXPECT_FALSE(valve->QuickServiceLock) << "cleared while released";
    // The chamber is set to the pipe's 4.85, a drop of only 0.15 from the charge, which is already
    // enough to trigger the dump in the next step.
    valve->ValveChamber->SetPressure(4.85);
    valve->StepPipeFlow(4.85, dt, 0.0);
    EXPECT_TRUE(valve->QuickServiceLock);
    EXPECT_TRUE(valve->TakeSoundFlags() & brake_sound_quick_application);
    // The bound is 0.485 + 0.05 = 0.535, so a single step has to empty most of the chamber.
    EXPECT_LT(valve->GetValveChamberPressure(), 0.1 * 4.85 + 0.05);
    run(*valve, 3.5, 30.0);
    // The pipe fell much further and stayed low for 30 s, but the lock, which clears only on
    // release, keeps the dump from sounding again.
    EXPECT_FALSE(valve->TakeSoundFlags() & brake_sound_quick_application);
}

TEST(NESt3, SizeOutsideTheTableNeitherFillsNorReleasesThePilot) {
    const auto valve = charged_valve("ESt3", brake_delay_P, 13);
    // With size 13 the filling and venting nozzles are 0, so the cylinder must stay at exactly 0
    // even after 60 s of full braking demand.
    run(*valve, 3.5, 60.0);
    EXPECT_EQ(valve->GetCylinderPressure(), 0.0);
    // ESt3 relays pass straight through, so the cylinder is also the pilot here; putting 1.0 in by
    // hand gives the release something it could vent.
    valve->Cylinder->SetPressure(1.0);
    const double held = valve->GetCylinderPressure();
    run(*valve, 5.0, 60.0);
    EXPECT_EQ(valve->GetCylinderPressure(), held);
}

// Emergency: K x D is far above MaxBP, so only the limit stops the pilot.
TEST(NESt3, HBG300LimitsPilotFillingToMaxBP) {
    const auto limited = charged_valve("ESt3-HBG300");
    const auto open = charged_valve("ESt3");
    // With the pipe at 0 the drop is 5.0, and 2.62 x 5.0 asks for about 13.1 against the limit of
    // 3.8.
    run(*limited, 0.0, 60.0);
    run(*open, 0.0, 60.0);
    EXPECT_LT(pilot(*limited), max_bp + 0.02);
    EXPECT_GT(pilot(*open), max_bp + 0.1);
}

TEST(NESt3, ReleaserWithThreeDClearsAfterOneStep) {
    for (const auto &[type, holds] : {std::pair{"ESt3", true}, {"ESt3d", false}}) {
        const auto valve = charged_valve(type);
        run(*valve, 3.5, 60.0);
        valve->SetReleaser(1);
        const double control = valve->ReservoirPressure();
        // A time of dt makes run() take exactly one step. Both valves lose control pressure in it,
        // but only ESt3 keeps the releaser bit set for the next one.
        run(*valve, 3.5, dt);
        EXPECT_LT(valve->ReservoirPressure(), control) << type << ": one step of venting";
        EXPECT_EQ((valve->StateBits & brake_state_releaser) != 0, holds) << type;
    }
}

TEST(NESt3, LoadAndIndependentRelays) {
    // AL2: the cylinder follows the relay's pressure times the load factor.
    const auto al2 = charged_valve("ESt3AL2");
    run(*al2, 3.5, 60.0);
    al2->UpdateLoadFactor(1.9);
    // run() would put the load factor back to full on each step, so this loop sends 1.9 itself,
    // for 3000 steps or 30 s.
    for (int i = 0; i < 3000; ++i) {
        al2->UpdateLoadFactor(1.9);
        al2->StepPipeFlow(3.5, dt, 0.0);
    }
    const double relay2 = al2->Relays[2]->Pressure();
    // Without this guard an empty relay would pass the next check, since 0 is also half of 0.
    ASSERT_GT(relay2, 3.0);
    EXPECT_NEAR(al2->GetCylinderPressure(), relay2 * 0.5, 0.05);

    // PZZ: the independent pressure holds the cylinder up with the pilot empty.
    const auto pzz = charged_valve("ESt4PZZ");
    // The pipe stays at 5.0, so the pilot gives nothing and the whole 2.0 in the cylinder comes
    // from the independent input.
    pzz->SetIndependentPressure(2.0);
    run(*pzz, 5.0, 30.0);
    EXPECT_NEAR(pzz->GetCylinderPressure(), 2.0, 0.05);
}

// The owner passes a speed that is never negative, so the limit is 3 x MaxBP;
// a speed below -15 km/h makes it 0 and the relay vents the cylinder.
TEST(NESt3, ElectrodynamicRelayLimit) {
    const auto valve = charged_valve("ESt4-ED");
    run(*valve, 3.5, 60.0, 0.0);
    // 3 x 3.8 is 11.4, far above what the valve puts in the cylinder, so at this speed the limit
    // does not interfere.
    EXPECT_EQ(static_cast<const TPrzekED &>(*valve->Relays[3]).EDLimit, 3 * max_bp);
    const double braked = valve->GetCylinderPressure();
    // TRapid passes half the pilot, so about 1.9 is expected here, not 3.8; the guard ensures
    // there is pressure left to vent.
    ASSERT_GT(braked, 1.5);
    // The pipe stays at 3.5 and still asks for braking, so the fall to almost 0 is the work of the
    // limit alone.
    run(*valve, 3.5, 30.0, -20.0);
    EXPECT_EQ(static_cast<const TPrzekED &>(*valve->Relays[3]).EDLimit, 0.0);
    EXPECT_LT(valve->GetCylinderPressure(), 0.05);
}

TEST(NESt3, RapidModeWithDiscsAtAnySpeed) {
    // The mode and the zero speed are the same for both valves; only the material differs, 9 for
    // discs and 0 for blocks. With discs the cylinder gets the full pilot pressure, with blocks
    // half of it.
    const auto discs = charged_valve("ESt4", brake_delay_P | brake_delay_R, 16, 9);
    run(*discs, 3.5, 60.0, 0.0);
    EXPECT_TRUE(static_cast<const TRapid &>(*discs->Relays[1]).RapidActive);
    EXPECT_NEAR(discs->GetCylinderPressure(), pilot(*discs), 0.1);

    const auto blocks = charged_valve("ESt4", brake_delay_P | brake_delay_R, 16, 0);
    run(*blocks, 3.5, 60.0, 0.0);
    EXPECT_FALSE(static_cast<const TRapid &>(*blocks->Relays[1]).RapidActive);
    EXPECT_NEAR(blocks->GetCylinderPressure(), pilot(*blocks) / 2, 0.05);
}

// --- the relays alone

struct relay_rig {
    std::shared_ptr<TReservoir> supply = TReservoir::Create();
    std::shared_ptr<TReservoir> output = TReservoir::Create();

    template <class Relay>
    std::shared_ptr<Relay> link(double own_pressure, double supply_pressure, double output_pressure) {
        auto relay = Relay::Create();
        relay->SupplyReservoir = supply;
        relay->OutputReservoir = output;
        relay->SetPressure(own_pressure);
        // Pressure is content over capacity, so the capacities are set before the pressures.
        supply->SetCapacity(100.0);
        supply->SetPressure(supply_pressure);
        output->SetCapacity(12.0);
        output->SetPressure(output_pressure);
        return relay;
    }
    // Steps the relay and applies every flow, n times.
    void run(TPrzekladnik &relay, int n) {
        for (int i = 0; i < n; ++i) {
            // Stepping only queues flows as PendingFlow; the three ApplyFlow calls then commit
            // them, so a step works with the pressures from before any of its own air has moved.
            relay.StepRelay(dt);
            relay.ApplyFlow();
            supply->ApplyFlow();
            output->ApplyFlow();
        }
    }
};

TEST(Relay, PassThroughAndItsInputsAreIgnored) {
    relay_rig rig;
    const auto pipe = rig.link<TRura>(0.0, 5.0, 1.0);
    // The relay was given 0.0 and the output 1.0, so reading 1.0 shows that its own content is not
    // what counts.
    EXPECT_DOUBLE_EQ(pipe->Pressure(), 1.0);
    // Inputs meant for the other relay classes are all set, some to values that would block or
    // vent there, and the 0.6 must still go through whole.
    pipe->SetSlipActive(true);
    pipe->SetEDInput(0.0);
    pipe->SetContinuousInput(0.0);
    pipe->SetLoadInput(9.0);
    pipe->SetRapidRatio(2.0, 5.0);
    pipe->SetRapidActive(true);
    pipe->AddFlow(0.6);
    pipe->StepRelay(dt);
    EXPECT_EQ(pipe->PendingFlow, 0.0);
    EXPECT_DOUBLE_EQ(rig.output->PendingFlow, 0.6);
    EXPECT_EQ(rig.supply->PendingFlow, 0.0);
}

TEST(Relay, AntiSlipReturnsTheAirAndVentsTheOutput) {
    relay_rig rig;
    const auto relay = rig.link<TPrzeciwposlizg>(0.0, 5.0, 2.0);
    relay->SetSlipActive(true);
    relay->AddFlow(0.4);
    relay->StepRelay(dt);
    EXPECT_EQ(relay->PendingFlow, 0.0);
    // While slipping, incoming air is sent back to the supply instead of being lost, and the
    // output vents to 0 at the same time.
    EXPECT_DOUBLE_EQ(rig.supply->PendingFlow, 0.4);
    EXPECT_DOUBLE_EQ(rig.output->PendingFlow, ValveFlow(2.0, 0.0, NozzleArea(10), 0.25) * dt);
    // Committing the flows also clears them; otherwise the last check would see the earlier vent
    // added to the new 0.4.
    rig.supply->ApplyFlow();
    rig.output->ApplyFlow();
    relay->SetSlipActive(false);
    relay->AddFlow(0.4);
    relay->StepRelay(dt);
    EXPECT_DOUBLE_EQ(rig.output->PendingFlow, 0.4);
}

TEST(Relay, EDLimitVentsTheOutputDownToIt) {
    relay_rig rig;
    const auto relay = rig.link<TPrzekED>(0.0, 5.0, 3.0);
    relay->SetEDInput(1.0);
    relay->AddFlow(0.4);
    relay->StepRelay(dt);
    // With the output at 3.0 and the limit at 1.0, new air would only raise the excess, so it goes
    // back to the supply.
    EXPECT_DOUBLE_EQ(rig.supply->PendingFlow, 0.4);
    // VentFlow gives a positive amount, hence the minus sign. The time step is folded into the
    // section here, not multiplied on afterwards.
    EXPECT_DOUBLE_EQ(rig.output->PendingFlow, -VentFlow(3.0, 0.0, NozzleArea(10) * dt, 1.0, 0.1));
    rig.supply->ApplyFlow();
    rig.output->ApplyFlow();
    rig.run(*relay, 2000);
    EXPECT_NEAR(rig.output->Pressure(), 1.0, 0.01);
    // The venting ends within 0.01 of the limit, possibly just above it; setting exactly 1.0 puts
    // the relay at the limit, where air passes again.
    rig.output->SetPressure(1.0);
    relay->AddFlow(0.2);
    relay->StepRelay(dt);
    EXPECT_DOUBLE_EQ(rig.output->PendingFlow, 0.2) << "at the limit the air passes";
}

TEST(Relay, RapidRelayDrivesHalfOrAllOfItsPressure) {
    relay_rig rig;
    const auto relay = rig.link<TRapid>(3.0, 6.0, 0.0);
    relay->SetRapidRatio(2.0, 0.0);
    rig.run(*relay, 3000);
    // Inactive, the relay aims at its own pressure over the ratio, 3.0 / 2.0 = 1.5; active, it
    // aims at the full 3.0.
    EXPECT_NEAR(rig.output->Pressure(), 1.5, 0.01);
    EXPECT_LT(rig.supply->Pressure(), 6.0) << "the fill comes from the supply";
    relay->SetRapidActive(true);
    rig.run(*relay, 3000);
    EXPECT_NEAR(rig.output->Pressure(), 3.0, 0.01);
    const double supply = rig.supply->Pressure();
    relay->SetRapidActive(false);
    rig.run(*relay, 3000);
    EXPECT_NEAR(rig.output->Pressure(), 1.5, 0.01);
    // Exact equality holds because the excess leaves to the atmosphere and is not returned to the
    // supply.
    EXPECT_EQ(rig.supply->Pressure(), supply) << "venting does not touch the supply";

    relay->SetRapidRatio(2.0, 16.0);
    EXPECT_FALSE(relay->RapidActive);
    // 16 x 0.4 = 6.4, the same scaling the type text relies on for s216.
    EXPECT_DOUBLE_EQ(relay->FillSection, NozzleArea(6.4));
}

TEST(Relay, ContinuousAndLoadRelays) {
    relay_rig rig;
    const auto continuous = rig.link<TPrzekCiagly>(3.0, 6.0, 0.0);
    continuous->SetContinuousInput(0.6);
    rig.run(*continuous, 3000);
    // The output follows the relay's pressure times the input: 3.0 x 0.6 = 1.8.
    EXPECT_NEAR(rig.output->Pressure(), 1.8, 0.01);

    relay_rig load_rig;
    const auto load = load_rig.link<TPrzek_PZZ>(1.0, 6.0, 0.0);
    load->SetLoadInput(2.5);
    load_rig.run(*load, 3000);
    // The higher of the two pressures wins: 2.5 from the input over the relay's own 1.0. With the
    // input at 0 the output has to fall back to 1.0, so the relay vents as well as fills.
    EXPECT_NEAR(load_rig.output->Pressure(), 2.5, 0.01);
    load->SetLoadInput(0.0);
    load_rig.run(*load, 3000);
    EXPECT_NEAR(load_rig.output->Pressure(), 1.0, 0.01);
}

} // namespace
