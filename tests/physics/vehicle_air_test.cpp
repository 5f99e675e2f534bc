/*
 * Checks the air side of a vehicle by calling its individual step methods directly, without moving
 * a train. Compressor tests fill the main reservoir by hand and step the governor; vigilance tests
 * count simulated time until a state bit appears; brake tests validate a wagon first, because
 * validation makes the valve and pipes they use. Expected values are worked out in the tests from
 * the same inputs, such as pressures, areas and delays. Since the usual update cycle is not run, a
 * test must itself keep paired values such as air content and pressure in step.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "foundation/config.h"
#include "foundation/log.h"
#include "physics/brakes/brake.h"
#include "physics/brakes/reservoir.h"
#include "physics/vehicle_physics.h"
#include "tests/physics/braked_vehicle.h"
#include "tests/physics/physics_state_test.h"

namespace {

constexpr double dt = 0.01;

// A locomotive with a 1 m3 main reservoir and a governor between 6.5 and 8 bar.
void set_up_compressor(TVehiclePhysics &v) {
    // A volume of 1 makes the air content and the pressure the same number, so the tests can
    // compare MainReservoirAir with the governor's limits directly.
    v.Vv = 1.0;
    v.MinCP = 6.5;
    v.MaxCP = 8.0;
    v.CompressorSpeed = 0.5;
    v.CompressorPower = 0;
    v.CompressorSwitch = true;
    v.MainSwitchClosed = true;
    // Long past the switch-on delay, so a compressor that stays off does so for another reason.
    v.MainSwitchTimer = 10.0;
    v.AirLeakRate = 0.0;
}

// CompressorStep works from the stored pressure, which is derived here from the content first. Vv
// must not be 0, so set_up_compressor has to run before this.
void compressor_step(TVehiclePhysics &v) {
    v.MainReservoirPressure = v.MainReservoirAir / v.Vv;
    v.CompressorStep(dt);
}

// A wagon ready to depart, its valve, handles and pipes made by validation.
void set_up_validated(TVehiclePhysics &v) {
    // The overrides come after the base values, which might replace them, and before validation,
    // which builds the brake from the record.
    vk38::test::set_up_braked(v, "ESt3");
    v.BCM = 9.0;
    v.BRE = 1.0;
    v.AirLeakRate = 0.0;
    ASSERT_TRUE(v.ValidateParameters(true));
}

class VehicleAirTest : public vk38::test::PhysicsStateTest {
protected:
    TVehiclePhysics v{0.0, "ve30", "VE30-424", 1};
};

TEST_F(VehicleAirTest, GovernorKeepsTheReservoirInItsBand) {
    set_up_compressor(v);
    // Below MinCP, so the governor must start the compressor in this step.
    v.MainReservoirAir = 6.0;
    compressor_step(v);
    EXPECT_TRUE(v.CompressorRunning);
    EXPECT_DOUBLE_EQ(v.MainSwitchTimer, 0.0);
    // Delivery falls as the pressure nears 16: at 6 bar one step adds 10 * 0.5 / 8 * 0.01 =
    // 0.00625.
    EXPECT_NEAR(v.MainReservoirAir, 6.0 + (16.0 - 6.0) * 0.5 / 8.0 * dt, 1e-12);

    int steps = 0;
    while (v.CompressorRunning && steps < 100000) {
        compressor_step(v);
        ++steps;
    }
    EXPECT_FALSE(v.CompressorRunning);
    EXPECT_TRUE(v.CompressorCutOut);
    EXPECT_GT(v.MainReservoirAir, 8.0);
    // Near 8 bar a step adds about 0.005, so stopping promptly after the limit keeps the overshoot
    // below 0.01.
    EXPECT_LT(v.MainReservoirAir, 8.01);

    // Between the two pressures it stays off; below the lower one it starts again.
    v.MainSwitchTimer = 10.0;
    // The start had zeroed the timer; with it back at 10, only the pressure band can keep the
    // compressor off.
    v.MainReservoirAir = 7.0;
    compressor_step(v);
    EXPECT_FALSE(v.CompressorRunning);
    v.MainReservoirAir = 6.4;
    compressor_step(v);
    EXPECT_TRUE(v.CompressorRunning);
    EXPECT_FALSE(v.CompressorCutOut);
}

TEST_F(VehicleAirTest, CompressorNeedsItsConditions) {
    // Each row starts from a compressor able to run and changes what its name says. The functions
    // capture nothing, so they convert to plain function pointers.
    const struct {
        const char *what;
        void (*change)(TVehiclePhysics &);
        bool runs;
    } cases[] = {
        {"all given", [](TVehiclePhysics &) {}, true},
        {"switch off", [](TVehiclePhysics &c) { c.CompressorSwitch = false; }, false},
        {"automatic start", [](TVehiclePhysics &c) { c.CompressorSwitch = false; c.CompressorStart = 1; }, true},
        {"not allowed", [](TVehiclePhysics &c) { c.CompressorAllowed = false; }, false},
        {"main switch open", [](TVehiclePhysics &c) { c.MainSwitchClosed = false; }, false},
        {"just switched on", [](TVehiclePhysics &c) { c.MainSwitchTimer = 0.0; c.SCDelay = 0.5; }, false},
        {"converter supply off", [](TVehiclePhysics &c) { c.CompressorPower = 2; c.ConverterSwitch = true; }, false},
        {"converter supply on",
         [](TVehiclePhysics &c) {
             // Switching the converter on is not enough, as the row before shows: it must also be
             // running.
             c.CompressorPower = 2;
             c.ConverterSwitch = true;
             c.ConverterRunning = true;
         },
         true},
        {"neighbour's supply missing", [](TVehiclePhysics &c) { c.CompressorPower = 5; }, false},
    };
    for (const auto &c : cases) {
        // A fresh vehicle per row keeps one change from reaching the next. The change goes in
        // after the set-up, which would otherwise overwrite it, and 5 bar lies under MinCP so the
        // governor asks for air.
        TVehiclePhysics loco(0.0, "ve30", "VE30-1", 1);
        set_up_compressor(loco);
        loco.MainReservoirAir = 5.0;
        c.change(loco);
        compressor_step(loco);
        EXPECT_EQ(loco.CompressorRunning, c.runs) << c.what;
    }
}

TEST_F(VehicleAirTest, CompressorFedByTheRearNeighbour) {
    TVehiclePhysics rear(0.0, "ve30", "VE30-2", 0);
    set_up_compressor(v);
    v.CompressorPower = 5;
    // Linked from this side only: power mode 5 looks through coupler 1 to find its supplier, and
    // the rear vehicle never needs to look back.
    v.Couplers[1].Neighbour = &rear;
    rear.CompressorSwitch = true;
    rear.MotorSupplyVoltage = 3000.0;
    // Different voltages show whose supply is used: the neighbour's gives 3000 * 0.0015 = 4.5, its
    // own would give 1.5.
    v.MotorSupplyVoltage = 1000.0;
    v.MainReservoirAir = 5.0;
    compressor_step(v);
    EXPECT_FALSE(v.CompressorRunning); // its converter is not running
    rear.ConverterRunning = true;
    compressor_step(v);
    ASSERT_TRUE(v.CompressorRunning);
    EXPECT_DOUBLE_EQ(rear.AuxiliaryCurrent, 3000.0 * 0.0015);
    EXPECT_DOUBLE_EQ(v.AuxiliaryCurrent, 0.0);
}

TEST_F(VehicleAirTest, SafetyValveWithoutAGovernor) {
    set_up_compressor(v);
    // Equal limits leave no band to switch in, so the compressor follows the main controller,
    // which must be off 0.
    v.MinCP = 8.0;
    v.MainControllerStep = 1;
    v.MainReservoirAir = 8.0;
    for (int i = 0; i < 3; ++i) {
        const double before = v.MainReservoirAir;
        v.SoundEvents = 0;
        // Setting the pressure by hand, without compressor_step, keeps the valve open although the
        // content falls: 8, 6.4, 5.12, then 4.096.
        v.MainReservoirPressure = 8.0; // held at the valve's pressure
        v.CompressorStep(dt);
        EXPECT_DOUBLE_EQ(v.MainReservoirAir, before * 0.8);
        EXPECT_EQ(v.SoundEvents, 17);
    }
    // Below it the air grows, and the motor takes its current.
    v.MotorSupplyVoltage = 3000.0;
    v.MainReservoirAir = 4.0;
    compressor_step(v);
    EXPECT_GT(v.MainReservoirAir, 4.0);
    EXPECT_DOUBLE_EQ(v.AuxiliaryCurrent, 4.5);
    // At notch 0 nothing runs.
    v.MainControllerStep = 0;
    // Taken before the step, so an unchanged content proves that nothing was delivered.
    const double air = v.MainReservoirAir;
    compressor_step(v);
    EXPECT_DOUBLE_EQ(v.MainReservoirAir, air);
}

TEST_F(VehicleAirTest, EngineDrivenCompressorBlowsOffOnceAboveItsPressure) {
    set_up_compressor(v);
    v.CompressorPower = 3;
    v.EngineType = engine_kind::DieselEngine;
    v.EngineNmax = 30.0;
    // Half of the maximum revolutions halves the delivery: at 7 bar a step adds 9 * 0.5 / 8 * 0.5
    // * 0.01, about 0.0028.
    v.EngineRevs = 15.0;
    v.MainReservoirAir = 7.0;
    compressor_step(v);
    ASSERT_TRUE(v.CompressorRunning);
    EXPECT_EQ(v.CompressorStart, 1);
    EXPECT_NEAR(v.MainReservoirAir, 7.0 + (16.0 - 7.0) * 0.5 / 8.0 * 0.5 * dt, 1e-12);

    v.MainReservoirAir = 8.1;
    compressor_step(v);
    // The engine keeps turning the compressor above the limit, so CompressorCutOut, not
    // CompressorRunning, tells whether air is delivered.
    EXPECT_TRUE(v.CompressorRunning);
    EXPECT_TRUE(v.CompressorCutOut);
    EXPECT_EQ(v.SoundEvents, 17);
    // Cleared to show that the blow-off sounds on crossing the limit and is not repeated while cut
    // out.
    v.SoundEvents = 0;
    const double air = v.MainReservoirAir;
    compressor_step(v);
    EXPECT_EQ(v.SoundEvents, 0);
    EXPECT_DOUBLE_EQ(v.MainReservoirAir, air); // cut out: it turns without delivering
}

TEST_F(VehicleAirTest, PantographAir) {
    v.PWR = 2000.0;
    v.EnginePower.SourceType = power_supply_kind::CurrentCollector;
    v.EnginePower.CollectorParameters.MinPress = 3.5;
    v.EnginePower.CollectorParameters.MaxPress = 5.0;
    v.BatteryOn = true;
    v.PantCompressorValve = false;
    v.PantCompressorRunning = true;
    // The pressure is ten times this value less one: 0.1 is 0 bar, 0.3 is 2 bar and 0.6 is 5 bar.
    v.PantVolume = 0.1;
    double seconds = 0.0;
    bool closed_before_stop = false;
    while (v.PantCompressorRunning && seconds < 3600.0) {
        v.PantographAirStep(dt);
        seconds += dt;
        // Catches the switch closing while the compressor still fills, which shows that the two
        // thresholds are separate.
        if (v.PantPressureSwitch && v.PantPressure < 4.8)
            closed_before_stop = true;
    }
    EXPECT_FALSE(v.PantCompressorRunning);
    EXPECT_TRUE(closed_before_stop); // closes at 4.6, the compressor stops at 4.8
    EXPECT_GE(v.PantPressure, 4.8);
    EXPECT_LE(v.PantPressure, 5.0);

    // Without the compressor the reservoir leaks until the switch opens.
    while (v.PantPressureSwitch && seconds < 36000.0) {
        v.PantographAirStep(dt);
        seconds += dt;
    }
    // The switch closed at 4.6 but opens only below MinPress, so it does not flutter around a
    // single pressure.
    EXPECT_LT(v.PantPressure, 3.5);
    EXPECT_FALSE(v.PantPressureSwitch);

    // An "ezt" blocks its converter instead.
    TVehiclePhysics unit(0.0, "ei52", "EI52-1", 1);
    unit.VehicleTypeBits = train_type::ezt;
    unit.EnginePower = v.EnginePower;
    // Set closed beforehand, so the step has something to open: 2 bar is below the 3.5 minimum
    // copied from v.
    unit.PantPressureSwitch = true;
    unit.PantCompressorValve = false;
    unit.PantVolume = 0.3; // 2 bar
    unit.PantographAirStep(dt);
    EXPECT_TRUE(unit.ConverterBlocked);
    EXPECT_FALSE(unit.PantPressureSwitch);

    // Fed from the feed pipe, limited to the collector's maximum.
    v.PantCompressorValve = true;
    v.FeedPipePressure = 8.0;
    v.PantographAirStep(dt);
    // The pipe offers 8 bar, yet MaxPress caps the result at 5.
    EXPECT_DOUBLE_EQ(v.PantPressure, 5.0);
    EXPECT_NEAR(v.PantVolume, 0.6, 1e-4); // less the step's leak

    // Any other supply reads the valve chamber's pressure.
    v.EnginePower.SourceType = power_supply_kind::Internal;
    v.HiPP = 4.9;
    v.PantographAirStep(dt);
    EXPECT_DOUBLE_EQ(v.PantPressure, 4.9);
}

TEST_F(VehicleAirTest, VigilanceRunsItsStagesAboveTheMinimumSpeed) {
    v.BatteryOn = true;
    v.AwareSystem = 1;
    v.SecurityState = 1;
    v.AwareDelay = 60.0;
    v.SoundSignalDelay = 5.0;
    v.EmergencyBrakeDelay = 5.0;
    v.AwareMinSpeed = 10.0;
    v.SpeedKmh = 5.0;
    // Runs for 100 s, longer than the 60 s delay, so a timer that ignored the minimum speed would
    // show.
    for (int i = 0; i < 10000; ++i)
        v.SecurityStep(dt);
    EXPECT_EQ(v.SecurityState, 1);
    EXPECT_DOUBLE_EQ(v.SecurityTimer, 0.0);

    v.SpeedKmh = 50.0;
    // Returns the seconds from this call until the bit appears, not from the start. The calls
    // continue one another and must stay in stage order.
    const auto run_until = [&](int bit) {
        double seconds = 0.0;
        while ((v.SecurityState & bit) == 0 && seconds < 1000.0) {
            v.SecurityStep(dt);
            seconds += dt;
        }
        return seconds;
    };
    EXPECT_NEAR(run_until(2), 60.0, 0.02);
    // From bit 2 the sound follows after SoundSignalDelay, and from bit 8 the brake follows after
    // EmergencyBrakeDelay; the tolerance covers a few steps.
    EXPECT_NEAR(run_until(8), 5.0, 0.03);
    EXPECT_NEAR(run_until(32), 5.0, 0.03);
    // Stages add their bits and clear none, so the armed bit 1 is still there and the sum is 43.
    EXPECT_EQ(v.SecurityState, 1 | 2 | 8 | 32);

    // Switched off, unarmed or without battery nothing runs.
    for (const auto off : {0, 1, 2}) {
        // Each pass removes one condition. With a delay of 0 an active system would raise bit 2
        // within the 100 steps.
        TVehiclePhysics w(0.0, "ve30", "VE30-5", 1);
        w.BatteryOn = off != 2;
        w.AwareSystem = off == 0 ? 0 : 1;
        w.SecurityState = off == 1 ? 0 : 1;
        w.AwareDelay = 0.0;
        w.ReverserPosition = 1;
        w.AwareMinSpeed = 0.0;
        for (int i = 0; i < 100; ++i)
            w.SecurityStep(dt);
        EXPECT_EQ(w.SecurityState & 2, 0) << off;
    }
}

TEST_F(VehicleAirTest, CabSignalAndRadioStop) {
    v.BatteryOn = true;
    v.AwareSystem = 2;
    v.SecurityState = 1 | 4;
    v.SoundSignalDelay = 5.0;
    v.EmergencyBrakeDelay = 3.0;
    v.AwareMinSpeed = 0.0;
    v.ReverserPosition = 1;
    v.SpeedKmh = 60.0;
    // 60 km/h lies between the two limits, over 40 but under 80, which selects the delayed stage.
    v.CabSignalSpeed = {80, 40};
    // Above the second limit the warning comes at once, the brake after its delay.
    v.SecurityStep(dt);
    EXPECT_NE(v.SecurityState & 16, 0);
    EXPECT_EQ(v.SecurityState & 64, 0);
    // 3.1 s, just past the 3 s brake delay.
    for (int i = 0; i < 310; ++i)
        v.SecurityStep(dt);
    EXPECT_NE(v.SecurityState & 64, 0);

    // Above the first limit it brakes at once.
    v.SecurityState = 1 | 4;
    v.CabSignalWarningTimer = 0.0;
    v.SpeedKmh = 90.0;
    v.SecurityStep(dt);
    // The exact comparison also shows that the warning bit 16 is left out when the first limit is
    // exceeded.
    EXPECT_EQ(v.SecurityState, 1 | 4 | 64);

    // The radio stop brakes a vehicle with vigilance, whatever the speed.
    TVehiclePhysics w(0.0, "ve30", "VE30-6", 1);
    w.BatteryOn = true;
    w.AwareSystem = 1;
    w.SecurityState = 1 | 128;
    w.EmergencyBrakeDelay = 2.0;
    w.AwareMinSpeed = 10.0;
    // 1.9 s is still short of the 2 s delay; the 20 steps after it pass it.
    for (int i = 0; i < 190; ++i)
        w.SecurityStep(dt);
    EXPECT_FALSE(w.SecurityEmergency);
    for (int i = 0; i < 20; ++i)
        w.SecurityStep(dt);
    EXPECT_TRUE(w.SecurityEmergency);
    EXPECT_DOUBLE_EQ(w.SecurityTimer, 0.0);
}

TEST_F(VehicleAirTest, EmergencyBitsVentThePipe) {
    const struct {
        const char *what;
        void (*set)(TVehiclePhysics &);
    } cases[] = {
        {"none", [](TVehiclePhysics &) {}},
        {"emergency brake", [](TVehiclePhysics &w) { w.EmergencyBrake = true; }},
        {"alarm chain", [](TVehiclePhysics &w) { w.AlarmChain = 1; }},
        {"vigilance", [](TVehiclePhysics &w) { w.SecurityState = 32; }},
        {"cab signal", [](TVehiclePhysics &w) { w.SecurityState = 64; }},
        {"radio stop", [](TVehiclePhysics &w) { w.SecurityEmergency = true; }},
    };
    // The row with no change is the control: its pipe must stay above 4.9 over the same 10 s, so a
    // fall in the other rows comes from what they set.
    for (const auto &c : cases) {
        TVehiclePhysics w(0.0, "gk27", "GK27-1", 0);
        set_up_validated(w);
        c.set(w);
        for (int i = 0; i < 1000; ++i) {
            w.BrakeValveLeakStep(dt);
            w.BrakePneumaticsStep(dt);
        }
        if (std::string(c.what) == "none") {
            EXPECT_GT(w.PipePressure, 4.9);
        } else {
            EXPECT_LT(w.PipePressure, 1.0) << c.what;
            // A falling brake pipe makes the valve fill the cylinder, hence the high pressure here
            // with an almost empty pipe.
            EXPECT_GT(w.BrakeCylinderPressure, 3.0) << c.what;
        }
    }
}

TEST_F(VehicleAirTest, BrakePipesExchangeOnlyOverADifference) {
    TVehiclePhysics a(0.0, "gk27", "GK27-1", 0), b(0.0, "gk27", "GK27-2", 0);
    set_up_validated(a);
    set_up_validated(b);
    a.Couplers[1].Neighbour = &b;
    a.Couplers[1].CouplingBits = coupling::mechanical | coupling::brake_pipe;
    b.Couplers[0].Neighbour = &a;
    b.Couplers[0].CouplingBits = a.Couplers[1].CouplingBits;
    // Put to sleep first: equal pressures must leave the neighbour asleep, while a real flow has
    // to wake it.
    b.PhysicsActive = false;
    EXPECT_DOUBLE_EQ(a.BrakePipeExchange(dt), 0.0);
    EXPECT_FALSE(b.PhysicsActive);

    // The pipe object and the vehicle's copy of its pressure are separate, so both are set.
    b.BrakePipe->SetPressure(4.0);
    b.PipePressure = 4.0;
    const double before = a.BrakePipe->Content + b.BrakePipe->Content;
    const double flow = a.BrakePipeExchange(dt);
    EXPECT_LT(flow, 0.0); // out of the fuller pipe
    EXPECT_TRUE(b.PhysicsActive);
    // The exchange returns this vehicle's share for the caller to add, but has already queued the
    // opposite share in the neighbour. Adding it to b as well would break the balance checked
    // below.
    a.BrakePipe->AddFlow(flow);
    a.BrakePipe->ApplyFlow();
    b.BrakePipe->ApplyFlow();
    EXPECT_NEAR(a.BrakePipe->Content + b.BrakePipe->Content, before, 1e-12);

    // Without the pipe coupled nothing flows.
    a.Couplers[1].CouplingBits = coupling::mechanical;
    EXPECT_DOUBLE_EQ(a.BrakePipeExchange(dt), 0.0);
}

TEST_F(VehicleAirTest, FeedPipeFromTheMainReservoirAndPipesHeldAtMinusOne) {
    TVehiclePhysics w(0.0, "gk27", "GK27-1", 0);
    set_up_validated(w);
    w.Vv = 1.0;
    w.MainReservoirAir = 8.0;
    w.MainReservoirPressure = 8.0;
    w.FeedPipe->SetPressure(0.0);
    w.FeedPipePressure = 0.0;
    for (int i = 0; i < 100; ++i)
        w.FeedPipeStep(dt);
    EXPECT_GT(w.FeedPipePressure, 1.0);
    EXPECT_LT(w.MainReservoirAir, 8.0);

    w.FeedPipe->SetPressure(-5.0);
    w.FeedPipePressure = -5.0;
    // Without a main reservoir the same lower bound of -1 must hold.
    w.Vv = 0.0;
    w.FeedPipeStep(dt);
    EXPECT_GE(w.FeedPipePressure, -1.0);
    EXPECT_GE(w.FeedPipe->Pressure(), -1.0);
}

TEST_F(VehicleAirTest, BrakeForceThroughTheRigging) {
    TVehiclePhysics w(0.0, "gk27", "GK27-1", 0);
    set_up_validated(w);
    w.BRE = 0.9;
    w.BrakeCylinderPressure = 3.0;
    // Cylinder push less BCS, scaled by BCM, less BSA: the force before the rigging's losses.
    const double e3 = (3.0 * w.BrakeCylinderArea - w.BCS) * w.BCM - w.BSA;
    w.ComputeBrakeForce();
    EXPECT_DOUBLE_EQ(w.BrakeRodForce, 0.9 * e3);
    // A small fall stays inside the band: the rod keeps its force.
    w.BrakeCylinderPressure = 2.8;
    // The rod keeps its last force while it lies between 0.9 and 1.1 times the new one. Leaving
    // out the constant terms, 3 bar left 2.7, which is inside 2.52 to 3.08 at 2.8 bar but above
    // 2.2 at 2 bar. The calls therefore depend on their order.
    w.ComputeBrakeForce();
    EXPECT_DOUBLE_EQ(w.BrakeRodForce, 0.9 * e3);
    // A larger fall lowers it to the band's upper edge.
    w.BrakeCylinderPressure = 2.0;
    const double e2 = (2.0 * w.BrakeCylinderArea - w.BCS) * w.BCM - w.BSA;
    const double force = w.ComputeBrakeForce();
    EXPECT_DOUBLE_EQ(w.BrakeRodForce, 1.1 * e2);
    // Eight blocks share the rod force, and friction is looked up for the force on one of them, so
    // the total is multiplied back by 8.
    const double block = 1.0 / 8.0 * w.BrakeRodForce;
    EXPECT_NEAR(force, block * w.Brake->FrictionCoefficient(0.0, block) * 1000.0 * 8.0, 1e-6);

    // Without blocks only the hand brake acts.
    w.NBpA = 0;
    w.LocalBrake = 1;
    w.MBF = 20.0;
    // Step 10 of 20 with an MBF of 20 gives 10, which acts on four axles.
    w.ManualBrakeStep = 10;
    const double hand = w.ComputeBrakeForce();
    EXPECT_NEAR(hand, 10.0 * w.Brake->FrictionCoefficient(0.0, 10.0) * 1000.0 * 4.0, 1e-6);
    // No axles: nothing to brake, and no division by them.
    w.Axles = 0;
    EXPECT_DOUBLE_EQ(w.ComputeBrakeForce(), 0.0);
    EXPECT_DOUBLE_EQ(w.BrakeForceAtPressure(3.0, 50.0), 0.0);
}

TEST_F(VehicleAirTest, BrakeForceAtRatioFollowsTheLoad) {
    TVehiclePhysics w(0.0, "gk27", "GK27-1", 0);
    set_up_validated(w);
    w.TareMaxBP = 1.5;
    w.MaxBPMass = 60000.0;
    // Halfway in mass gives halfway in pressure: (1.5 + 3.8) / 2 = 2.65 bar.
    w.TotalMass = 40000.0; // halfway between M and MaxBPMass
    EXPECT_DOUBLE_EQ(w.BrakeForceAtRatio(1.0, 50.0), w.BrakeForceAtPressure((1.5 + 3.8) / 2.0, 50.0));
    // Above MaxBPMass the pressure stays at 3.8 and does not go on rising, so a ratio of 0.5 gives
    // 1.9 bar.
    w.TotalMass = 80000.0;
    EXPECT_DOUBLE_EQ(w.BrakeForceAtRatio(0.5, 50.0), w.BrakeForceAtPressure(3.8 * 0.5, 50.0));
    // A curve without a span gives the tare pressure.
    w.MaxBPMass = w.M;
    EXPECT_DOUBLE_EQ(w.BrakeForceAtRatio(1.0, 50.0), w.BrakeForceAtPressure(1.5, 50.0));

    // By stages.
    w.MaxBPMass = 1.0;
    // The small MaxBPMass selects the stages, and stage 1 gives the tare pressure.
    w.BrakeLoadStage = 1;
    EXPECT_DOUBLE_EQ(w.BrakeForceAtRatio(1.0, 50.0), w.BrakeForceAtPressure(1.5, 50.0));
    // Without stages a rapid-mode wagon halves its ratio at low speed.
    w.TareMaxBP = 0.0;
    w.BrakeDelayMode = brake_delay_R;
    EXPECT_DOUBLE_EQ(w.BrakeForceAtRatio(1.0, 30.0), w.BrakeForceAtPressure(3.8 * 0.5, 30.0));
    EXPECT_DOUBLE_EQ(w.BrakeForceAtRatio(1.0, 50.0), w.BrakeForceAtPressure(3.8, 50.0));
}

TEST_F(VehicleAirTest, StepsOfAnUnvalidatedRecordChangeNothing) {
    // Construction alone makes no valve or pipes, so these methods must return before using them.
    TVehiclePhysics w(0.0, "gk27", "GK27-1", 0);
    w.BrakeValveLeakStep(dt);
    w.BrakePneumaticsStep(dt);
    w.FeedPipeStep(dt);
    EXPECT_DOUBLE_EQ(w.BrakePipeExchange(dt), 0.0);
    EXPECT_DOUBLE_EQ(w.PipePressure, 0.0);
    EXPECT_DOUBLE_EQ(w.ComputeBrakeForce(), 0.0);
}

} // namespace
