/*
 * Checks how driver controls change a vehicle and travel along coupled ones as text commands with
 * two values. The chain fixture links three vehicles, the middle one reversed, so one command on A
 * shows both the transfer and the change of direction on B and C. Most controls are tried with a
 * missing condition first and then with it supplied. Loading and traction tests use a single
 * vehicle and feed its methods by hand. State carries on from line to line within a test, so
 * reordering its checks changes their meaning.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>

#include "physics/vehicle_physics.h"

namespace {

// Three vehicles linked by hand; the middle one faces the other way: A's rear
// meets B's rear, B's front meets C's front.
class CommandChainTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (auto &v : cars) {
            v = std::make_unique<TVehiclePhysics>(0.0, "qx1", "qx1", 0);
            // These set the highest main and secondary controller positions, to which the tests'
            // larger moves are limited.
            v->MCPN = 10;
            v->SCPN = 3;
        }
        // ActivateCab takes its direction from the occupied cab, so this must be set before a test
        // calls it.
        a().OccupiedCab = 1;
        link(a(), 1, b(), 1, coupling::control | coupling::permanent);
        link(b(), 0, c(), 0, coupling::control | coupling::permanent);
    }

    // Writes both ends alike. A command needs the bits of the coupling to cross it and the
    // neighbour's side to know whether the direction turns, so a test that changes the bits
    // changes them at both ends.
    static void link(TVehiclePhysics &x, int x_side, TVehiclePhysics &y, int y_side, int bits) {
        x.Couplers[x_side].Neighbour = &y;
        x.Couplers[x_side].NeighbourSide = y_side;
        x.Couplers[x_side].CouplingBits = bits;
        y.Couplers[y_side].Neighbour = &x;
        y.Couplers[y_side].NeighbourSide = x_side;
        y.Couplers[y_side].CouplingBits = bits;
    }

    TVehiclePhysics &a() { return *cars[0]; }
    TVehiclePhysics &b() { return *cars[1]; }
    TVehiclePhysics &c() { return *cars[2]; }

    // Couplers keep plain pointers to the vehicles, so the fixture must own them for the whole
    // test.
    std::array<std::unique_ptr<TVehiclePhysics>, 3> cars;
};

TEST_F(CommandChainTest, DirectionTurnsAtTheReversedVehicleAndBack) {
    ASSERT_TRUE(a().ActivateCab());
    EXPECT_EQ(a().ActivatedCab, 1);
    // The sign turns where two equal ends meet: rear to rear at A and B, front to front at B and
    // C, which gives 1, -1, 1.
    EXPECT_EQ(b().ActivatedCab, -1);
    EXPECT_EQ(c().ActivatedCab, 1);
    ASSERT_TRUE(a().StepReverserForward());
    for (auto &v : cars)
        EXPECT_EQ(v->ReverserPosition, 1);
    // The reverser position is passed on unturned; the drive direction is cab times reverser, so B
    // gets -1 * 1 = -1 and pulls the same way along the track.
    EXPECT_EQ(a().DriveDirection, 1);
    EXPECT_EQ(b().DriveDirection, -1);
    EXPECT_EQ(c().DriveDirection, 1);
    // Executed commands leave the slots empty.
    EXPECT_TRUE(b().PendingCommand.empty());
    EXPECT_TRUE(c().PendingCommand.empty());

    ASSERT_TRUE(a().MainControllerUp(1));
    EXPECT_EQ(b().MainControllerStep, 1);
    EXPECT_EQ(c().MainControllerStep, 1);
    ASSERT_TRUE(a().DeactivateCab());
    EXPECT_EQ(b().ActivatedCab, 0);
    EXPECT_EQ(c().ActivatedCab, 0);
}

TEST_F(CommandChainTest, MasksAndDirectionsDecideWhoReceives) {
    a().ActivatedCab = 1;
    // The direction's sign picks the end to send from, -1 the front and 1 the rear; 0 picks
    // neither and is refused.
    EXPECT_FALSE(a().SendToCoupled("MainCtrl", 4.0, 0.0, coupling::control));
    EXPECT_EQ(b().MainControllerStep, 0);
    // Towards the front there is nobody: nothing executed, still true.
    EXPECT_TRUE(a().SendToCoupled("MainCtrl", 4.0, -1.0, coupling::control));
    EXPECT_EQ(b().MainControllerStep, 0);

    // B to C carries control but is no permanent coupling.
    b().Couplers[0].CouplingBits = c().Couplers[0].CouplingBits = coupling::control;
    // Notify 1 asks for the permanent bit too, so the command crosses from A to B and stops there.
    EXPECT_TRUE(a().SetConverter(true, 1));
    EXPECT_TRUE(b().ConverterSwitch);
    EXPECT_FALSE(c().ConverterSwitch);
    // Unchanged, still sent; notify 2 needs the control bit only.
    EXPECT_FALSE(a().SetConverter(true, 2));
    EXPECT_TRUE(c().ConverterSwitch);
    // Notify 0 keeps the change on A, which is why B's switch stays on.
    EXPECT_TRUE(a().SetConverter(false, 0));
    EXPECT_TRUE(b().ConverterSwitch);

    // Without the control bit nothing crosses.
    b().Couplers[0].CouplingBits = c().Couplers[0].CouplingBits = coupling::mechanical;
    EXPECT_TRUE(a().SendToCoupled("MainCtrl", 4.0, 1.0, coupling::control));
    // B executes the command even though it cannot pass it on to C.
    EXPECT_EQ(b().MainControllerStep, 4);
    EXPECT_EQ(c().MainControllerStep, 0);
    // Out of range positions are left alone.
    EXPECT_TRUE(a().SendToCoupled("MainCtrl", 11.0, 1.0, coupling::control));
    // With MCPN 10 both 11 and -3 fall outside the range. Sending still succeeds, so only the
    // position shows that they were ignored.
    EXPECT_TRUE(a().SendToCoupled("MainCtrl", -3.0, 1.0, coupling::control));
    EXPECT_EQ(b().MainControllerStep, 4);
}

TEST_F(CommandChainTest, ACommandWithoutDirectionStaysPendingAndIsAppliedAgain) {
    b().ReceiveCommand("MainCtrl", 3.0, 0.0, Vector3D{});
    EXPECT_EQ(b().LastCommand, "MainCtrl");
    // The command takes effect although the result is false; a direction of 0 reports it as
    // unfinished, which keeps it in the slot.
    EXPECT_FALSE(b().ExecutePendingCommand());
    EXPECT_EQ(b().MainControllerStep, 3);
    // Put back by hand to prove that the next call applies the command again.
    b().MainControllerStep = 0;
    EXPECT_FALSE(b().ExecutePendingCommand());
    EXPECT_EQ(b().MainControllerStep, 3);
    EXPECT_EQ(b().PendingCommand, "MainCtrl");
    // The same command again is not stored a second time.
    EXPECT_FALSE(b().SetPendingCommand("MainCtrl", 3.0, 0.0, coupling::control));
    // A different command replaces the one still waiting, and its direction of 1 lets it finish
    // and empty the slot.
    EXPECT_TRUE(b().SetPendingCommand("ScndCtrl", 2.0, 1.0, coupling::control));
    EXPECT_TRUE(b().ExecutePendingCommand());
    EXPECT_EQ(b().SecondControllerStep, 2);
    EXPECT_TRUE(b().PendingCommand.empty());
    EXPECT_FALSE(b().ExecutePendingCommand());
    EXPECT_FALSE(b().ExecuteCommand("NoSuchCommand", 1.0, 1.0, coupling::control));
}

TEST_F(CommandChainTest, ReceivedCommandsActOnTheirFields) {
    TVehiclePhysics &v = c();
    // Blower switches by command act only in the automatic start modes.
    v.MotorBlowers[0].MotorBlowersStart = start_mode::Manual;
    // The result is true even though the switch does not move: the command was recognised, just
    // not applicable.
    EXPECT_TRUE(v.ExecuteCommand("MotorBlowersFrontSwitch", 1.0, 1.0, coupling::control));
    EXPECT_FALSE(v.MotorBlowers[0].Switch);
    EXPECT_TRUE(v.SetMotorBlowers(true, 0, 0));
    EXPECT_TRUE(v.MotorBlowers[0].Switch);
    v.MotorBlowers[0].Switch = false;
    v.MotorBlowers[0].MotorBlowersStart = start_mode::Automatic;
    EXPECT_TRUE(v.ExecuteCommand("MotorBlowersFrontSwitch", 1.0, 1.0, coupling::control));
    EXPECT_TRUE(v.MotorBlowers[0].Switch);
    EXPECT_TRUE(v.ExecuteCommand("MotorBlowersRearSwitchOff", 1.0, 1.0, coupling::control));
    EXPECT_FALSE(v.MotorBlowers[1].OffSwitch); // rear is manual
    EXPECT_FALSE(v.SetMotorBlowers(true, 0, 0));

    EXPECT_TRUE(v.ExecuteCommand("CabActivisation", 1.0, -1.0, coupling::control));
    EXPECT_EQ(v.ActivatedCab, -1);
    // Only a usable direction activates a cab; 3 leaves it at 0.
    EXPECT_TRUE(v.ExecuteCommand("CabActivisation", 1.0, 3.0, coupling::control));
    EXPECT_EQ(v.ActivatedCab, 0);

    // The second value says what to do with the bits: 1 sets them, -1 clears them and 0 does
    // nothing. Clearing 2 from 6 leaves 4, and setting bits already set reports false.
    EXPECT_TRUE(v.ExecuteCommand("SetDamage", 6.0, 1.0, coupling::control));
    EXPECT_EQ(v.DamageFlags, 6);
    EXPECT_FALSE(v.ExecuteCommand("SetDamage", 6.0, 1.0, coupling::control));
    EXPECT_FALSE(v.ExecuteCommand("SetDamage", 6.0, 0.0, coupling::control));
    EXPECT_TRUE(v.ExecuteCommand("SetDamage", 2.0, -1.0, coupling::control));
    EXPECT_EQ(v.DamageFlags, 4);

    // A sender facing the other way names our sides the other way round.
    v.OpenCtrl = 1;
    // The door command also needs OpenCtrl 1 and the battery, otherwise the doors would stay shut.
    v.BatteryOn = true;
    EXPECT_TRUE(v.ExecuteCommand("DoorOpen", 1.0, -1.0, coupling::control));
    EXPECT_TRUE(v.RightDoorsOpen);
    EXPECT_FALSE(v.LeftDoorsOpen);

    EXPECT_TRUE(v.ExecuteCommand("PantFront", 1.0, 1.0, coupling::control));
    // C's control coupling is its front: a command travelling +1 names its rear.
    EXPECT_TRUE(v.RearPantographRaised);
    EXPECT_FALSE(v.FrontPantographRaised);

    EXPECT_TRUE(v.ExecuteCommand("CabSignal", 60.0, 40.0, coupling::control)); // not armed: nothing
    EXPECT_EQ(v.CabSignalSpeed[0], -1);
    // The signal is taken only with an occupied cab and a suitable AwareSystem; it then stores
    // both speeds and sets bit 4.
    v.OccupiedCab = 1;
    v.AwareSystem = 2;
    EXPECT_TRUE(v.ExecuteCommand("CabSignal", 60.0, 40.0, coupling::control));
    EXPECT_EQ(v.CabSignalSpeed[0], 60);
    EXPECT_EQ(v.CabSignalSpeed[1], 40);
    EXPECT_NE(v.SecurityState & 4, 0);
}

TEST(DamageTextTest, TheLastApplyingCheckNamesTheDamage) {
    TVehiclePhysics v(0.0, "qx1", "qx1", 0);
    // Flags combine, and a later check overrides an earlier one: 72 is 64 + 8 and reads as a
    // broken axle, while 200 adds 128 and reads as derailed. Bits 1 and 16 have another text when
    // the vehicle has power.
    const struct {
        int flags;
        double pwr;
        const char *text;
    } cases[] = {{0, 0.0, "OK"},           {1, 0.0, "Load shifted"},     {1, 2000.0, "Thin wheel"},
                 {6, 0.0, "Bearing damaged"}, {16, 0.0, "Load damaged"}, {16, 2000.0, "Ventilator damaged"},
                 {32, 0.0, "LOAD DESTROYED"}, {40, 2000.0, "Engine damaged"}, {200, 0.0, "DERAILED"},
                 {255, 0.0, "WRECKED"},       {72, 0.0, "Axle broken"}};
    for (const auto &c : cases) {
        // The one vehicle is reused, so both inputs are written for every row.
        v.DamageFlags = c.flags;
        v.PWR = c.pwr;
        EXPECT_EQ(v.DamageText(""), c.text) << c.flags;
    }
    EXPECT_EQ(v.DamageText("1"), "Invalid qualifier");
    v.DamageFlags = 0;
    // With no flags set, the flat depth alone decides the text.
    v.WheelFlatDepth = 6.0;
    EXPECT_EQ(v.DamageText("0"), "Wheel wear");
}

TEST(LoadTest, SetLoadAcceptsOnlyKnownLoadsAndPantographsOnCollectors) {
    TVehiclePhysics v(0.0, "qx1", "qx1", 0);
    v.LoadAccepted = {{"coal", 0.1f}, {"ore", 0.02f}};
    // Refused because the vehicle has no current collector yet; the same name is accepted further
    // down once the source is changed.
    EXPECT_FALSE(v.SetLoad("pantstate", 1.0f));
    EXPECT_FALSE(v.SetLoad("sand", 5.0f));
    EXPECT_TRUE(v.SetLoad("ore", 5.0f));
    EXPECT_EQ(v.CargoName, "ore");
    EXPECT_FLOAT_EQ(v.CargoOffset, 0.02f);
    // The same cargo again reports false, even with a different amount.
    EXPECT_FALSE(v.SetLoad("ore", 7.0f));
    EXPECT_TRUE(v.SetLoad("", 0.0f));
    EXPECT_TRUE(v.CargoName.empty());
    v.EnginePower.SourceType = power_supply_kind::CurrentCollector;
    EXPECT_TRUE(v.SetLoad("pantstate", 5.0f)); // 4 swaps, so 1 raises the rear
    EXPECT_TRUE(v.RearPantographRaised);
    EXPECT_FALSE(v.FrontPantographRaised);
}

TEST(LoadTest, LoadStepHalvesTheRateOnceWhenOverloaded) {
    TVehiclePhysics v(0.0, "qx1", "qx1", 0);
    v.LoadAccepted = {{"coal", 0.1f}};
    // 15 is over MaxLoad but within the extra room that the overload factor gives, so loading goes
    // on at half rate: 15 + 4 * 1 / 2 = 17.
    v.MaxLoad = 10.0f;
    v.OverLoadFactor = 1.0;
    ASSERT_TRUE(v.SetLoad("coal", 15.0f));
    // A large requested amount keeps the request from ending the loading early.
    v.PendingValue1 = 100.0;
    v.CommandTimer = 1.0;
    EXPECT_FALSE(v.LoadStep(4.0f, "coal"));
    EXPECT_FLOAT_EQ(v.LoadAmount, 17.0f);
    // The elapsed time is used up by the step; left standing, it would be counted again.
    EXPECT_EQ(v.CommandTimer, 0.0);
    EXPECT_EQ(v.LoadingState, 1);
    // A rate of 0 cannot go on, so the step reports that it is finished and sets state 4.
    EXPECT_TRUE(v.LoadStep(0.0f, "coal"));
    EXPECT_EQ(v.LoadingState, 4);
    v.CommandTimer = 10.0;
    // Ten seconds would take off more than the 17 aboard, so the amount stops at 0 and the cargo
    // name goes with it.
    EXPECT_TRUE(v.LoadStep(-4.0f, "coal"));
    EXPECT_EQ(v.LoadAmount, 0.0f);
    EXPECT_TRUE(v.CargoName.empty());
}
} // namespace

namespace {

TEST_F(CommandChainTest, ControllerRefusalsAndFastMoves) {
    TVehiclePhysics &v = a();
    // No active cab: refused, nothing sent.
    EXPECT_FALSE(v.MainControllerUp(1));
    EXPECT_EQ(b().MainControllerStep, 0);
    // Set directly, so only A has an active cab; B and C follow by command all the same.
    v.ActivatedCab = 1;
    v.VehicleTypeBits = train_type::ezt;
    EXPECT_FALSE(v.MainControllerUp(1)); // reverser neutral
    v.VehicleTypeBits = 0;
    v.EngineType = engine_kind::ElectricInductionMotor;
    EXPECT_TRUE(v.MainControllerUp(5));
    EXPECT_EQ(v.MainControllerStep, 5);
    v.MainControllerStep = 5;
    // The position goes straight to 0 although the result is false, and B follows, so the test
    // reads the positions as well.
    EXPECT_FALSE(v.MainControllerDown(3));
    EXPECT_EQ(v.MainControllerStep, 0);
    EXPECT_EQ(b().MainControllerStep, 0);
    v.EngineType = engine_kind::SteamEngine;
    EXPECT_FALSE(v.MainControllerUp(1));
    v.EngineType = engine_kind::DieselEngine;
    EXPECT_TRUE(v.MainControllerUp(1));
    // A diesel's first notch also turns the compressor switch on.
    EXPECT_TRUE(v.CompressorSwitch);
    // A move larger than the range stops at its end, here 10, and a further notch from there is
    // refused.
    EXPECT_TRUE(v.MainControllerUp(20));
    EXPECT_EQ(v.MainControllerStep, v.MCPN);
    EXPECT_FALSE(v.MainControllerUp(1));
    EXPECT_TRUE(v.MainControllerDown(20));
    EXPECT_EQ(v.MainControllerStep, 0);
    EXPECT_FALSE(v.MainControllerDown(1));

    EXPECT_TRUE(v.SecondControllerUp(5));
    EXPECT_EQ(v.SecondControllerStep, 3);
    EXPECT_FALSE(v.SecondControllerUp(1));
    EXPECT_TRUE(v.SecondControllerDown(1));
    // The move down from 3 has gone through B to C.
    EXPECT_EQ(c().SecondControllerStep, 2);
    // With coupled controllers the secondary one cannot be moved down by itself from here.
    v.CoupledCtrl = true;
    EXPECT_FALSE(v.SecondControllerDown(1));
}

TEST_F(CommandChainTest, MainSwitchInterlocks) {
    TVehiclePhysics &v = a();
    v.ActivatedCab = 1;
    v.SCDelay = 1.0;
    v.MainSwitchTimer = 0.5;
    EXPECT_FALSE(v.SetMainSwitch(true, 1)); // too soon
    // Past the 1 s delay, so the next refusals come from the secondary controller and the remote
    // fault.
    v.MainSwitchTimer = 2.0;
    v.SecondControllerStep = 1;
    EXPECT_FALSE(v.SetMainSwitch(true, 1));
    v.SecondControllerStep = 0;
    v.RemoteFaults = 1;
    EXPECT_FALSE(v.SetMainSwitch(true, 1));
    v.RemoteFaults = 0;
    v.EngineType = engine_kind::DieselEngine;
    // A diesel does not close its switch at once; it records a start request, and the switch stays
    // open for now.
    EXPECT_TRUE(v.SetMainSwitch(true, 1));
    EXPECT_TRUE(v.EngineStartRequest);
    EXPECT_FALSE(v.MainSwitchClosed);
    EXPECT_TRUE(b().MainSwitchClosed); // the command tests no interlock
    v.EngineType = engine_kind::ElectricSeriesMotor;
    v.EngineStartRequest = false;
    // The timer must exceed the delay again before closing, and closing then sets it back to 0.
    v.MainSwitchTimer = 2.0;
    EXPECT_TRUE(v.SetMainSwitch(true, 0));
    EXPECT_TRUE(v.MainSwitchClosed);
    EXPECT_EQ(v.MainSwitchTimer, 0.0);
    // Closed by hand, because the last closing was kept to A and there must be something to open.
    b().MainSwitchClosed = true;
    // A multiple unit's car opening on its own takes the unit with it.
    EXPECT_TRUE(v.SetMainSwitch(false, 0, true));
    EXPECT_FALSE(b().MainSwitchClosed);
}

TEST_F(CommandChainTest, BrakeHandleSteps) {
    TVehiclePhysics &v = a();
    v.BCPN = 6;
    v.BrakeStep = 1;
    v.TrainBrakeHandle = 1.0;
    EXPECT_TRUE(v.DecreaseTrainBrakeByStep());
    EXPECT_EQ(v.BrakeStep, 0);
    EXPECT_FALSE(v.DecreaseTrainBrakeByStep());
    // The result is false both for the move to -1 and for the refused one after it, so the
    // position is what tells them apart.
    EXPECT_EQ(v.BrakeStep, -1);
    EXPECT_FALSE(v.DecreaseTrainBrakeByStep());
    EXPECT_EQ(v.BrakeStep, -1);
    v.BrakeHandle = 2; // FV4a reaches -2
    EXPECT_FALSE(v.DecreaseTrainBrakeByStep());
    EXPECT_EQ(v.BrakeStep, -2);
    EXPECT_TRUE(v.ChangeTrainBrakePosition(5.0));
    EXPECT_EQ(v.BrakeStep, 2);

    v.ManualBrakeStep = 18;
    // 18 + 5 would be 23; the hand brake stops at 20, and in the other direction at 0.
    EXPECT_TRUE(v.IncreaseManualBrake(5));
    EXPECT_EQ(v.ManualBrakeStep, 20);
    EXPECT_FALSE(v.IncreaseManualBrake(1));
    EXPECT_TRUE(v.DecreaseManualBrake(30));
    EXPECT_EQ(v.ManualBrakeStep, 0);
    EXPECT_FALSE(v.DecreaseManualBrake(1));

    v.LocalBrakeLevel = 1.0;
    EXPECT_FALSE(v.IncreaseLocalBrake(1.0f));
    EXPECT_TRUE(v.LocalBrakeOperated); // set also when refused
    EXPECT_TRUE(v.DecreaseLocalBrake(4.0f));
    // One unit is a tenth of the range, so 4 units take 1.0 down to 0.6.
    EXPECT_NEAR(v.LocalBrakeLevel, 0.6, 1e-6);

    EXPECT_FALSE(v.SetEmergencyBrake(true)); // no brake system
    v.BrakeSystem = 1;
    EXPECT_TRUE(v.SetEmergencyBrake(true));
    EXPECT_FALSE(v.SetEmergencyBrake(true));
    v.Velocity = 5.0;
    // The brake can be applied at any point here but is not released while the vehicle moves.
    EXPECT_FALSE(v.SetEmergencyBrake(false));
    v.Velocity = 0.0;
    EXPECT_TRUE(v.SetEmergencyBrake(false));
}

TEST_F(CommandChainTest, DoorsSandingAlerterAndSwitchGuards) {
    TVehiclePhysics &v = a();
    v.ActivatedCab = 1;
    // B needs its own door control and battery, since it tests them itself when the command
    // arrives.
    b().OpenCtrl = 1;
    b().BatteryOn = true;
    // No battery: the doors stay, the command still goes out.
    EXPECT_FALSE(v.SetLeftDoors(true, 1));
    EXPECT_FALSE(v.LeftDoorsOpen);
    // A's left is B's right: B faces the other way.
    EXPECT_TRUE(b().RightDoorsOpen);
    v.BatteryOn = true;
    v.DoorBlocked = true;
    // The lock needs both the blocking equipment and speed; at a stand the doors open again.
    v.SpeedKmh = 20.0;
    EXPECT_TRUE(v.DoorsSpeedLocked());
    EXPECT_FALSE(v.SetRightDoors(true, 0));
    v.SpeedKmh = 0.0;
    v.CloseCtrl = 2;
    v.DoorStayOpen = 7.0;
    EXPECT_TRUE(v.SetRightDoors(true, 0));
    // With this closing mode, opening loads the timer from DoorStayOpen.
    EXPECT_EQ(v.RightDoorsStayTimer, 7.0);
    EXPECT_FALSE(v.SetRightDoors(true, 1));

    EXPECT_FALSE(v.SetSanding(true, 0)); // no sand
    v.SandLeft = 10.0;
    EXPECT_TRUE(v.SetSanding(true, 0));
    EXPECT_TRUE(v.SetSanding(false, 0));

    v.AwareSystem = 1;
    // Once braking bits are set, acknowledging no longer restarts the timer, which keeps its 5 s.
    v.SecurityState = 1 | 2 | 32 | 64;
    v.ReverserPosition = 1;
    v.SecurityTimer = 5.0;
    EXPECT_TRUE(v.AcknowledgeAlerter());
    EXPECT_EQ(v.SecurityTimer, 5.0);
    v.SecurityState = 1 | 2 | 8;
    EXPECT_TRUE(v.AcknowledgeAlerter());
    // Before braking, acknowledging clears the light and sound bits 2 and 8, restarts the timer
    // and leaves the armed bit 1.
    EXPECT_EQ(v.SecurityState, 1);
    EXPECT_EQ(v.SecurityTimer, 0.0);
    v.AwareSystem = 0;
    EXPECT_FALSE(v.AcknowledgeAlerter());

    v.CompressorStart = start_mode::Automatic;
    // A start mode other than manual takes the switch away from the driver, here and for the water
    // pump.
    EXPECT_FALSE(v.SetCompressor(true, 1));
    EXPECT_FALSE(v.CompressorSwitch);
    v.WaterStart = start_mode::Battery;
    EXPECT_FALSE(v.SetWaterPump(true, 1));
    EXPECT_FALSE(v.SetWaterCircuitsLink(true, 1)); // no auxiliary circuit
    EXPECT_FALSE(v.SetDepartureSignal(false, 1));
    EXPECT_TRUE(v.SetDepartureSignal(true, 1));
    EXPECT_TRUE(b().DepartureSignal);
    EXPECT_FALSE(v.SetAutoRelay(true)); // not optional
    EXPECT_FALSE(v.SetFrontPantograph(false, 0));
    EXPECT_TRUE(v.SetFrontPantograph(true, 0));
    EXPECT_EQ(v.FrontPantographLowering, 0);
    // The result is the raised state asked for, not success: false also comes back when lowering
    // really begins, which the lowering flag shows.
    EXPECT_FALSE(v.SetFrontPantograph(false, 0));
    EXPECT_EQ(v.FrontPantographLowering, 1);
}

TEST_F(CommandChainTest, CurrentThresholds) {
    TVehiclePhysics &v = a();
    v.ActivatedCab = 1;
    v.EngineType = engine_kind::ElectricSeriesMotor;
    v.ImaxLo = 650;
    v.ImaxHi = 750;
    v.IminLo = 350;
    v.IminHi = 450;
    v.OverloadCurrent = 650;
    v.RelayStartCurrent = 350;
    // One circuit counts as a series position, where the high threshold may be chosen; with two it
    // may only be lowered.
    v.RListTable[0].CircuitCount = 1;
    b().EngineType = engine_kind::ElectricSeriesMotor;
    b().ImaxLo = 650;
    b().ImaxHi = 750;
    b().OverloadCurrent = 650;
    EXPECT_TRUE(v.SetCurrentThresholdHigh(true));
    EXPECT_EQ(v.OverloadCurrent, 750);
    // Both values move together, the overload limit from 650 to 750 and the relay's start current
    // from 350 to 450.
    EXPECT_EQ(v.RelayStartCurrent, 450);
    EXPECT_EQ(b().OverloadCurrent, 750);
    EXPECT_FALSE(v.SetOverloadThresholdHigh(true));
    v.RListTable[0].CircuitCount = 2;
    EXPECT_TRUE(v.SetOverloadThresholdHigh(false));
    EXPECT_FALSE(v.SetOverloadThresholdHigh(true)); // parallel position
}

TEST(LoadCommandTest, AWagonLoadsAtItsLoadSpeedUpToItsLimit) {
    TVehiclePhysics v(0.0, "gk27", "GK27-300", 0);
    v.LoadAccepted = {{"coal", 0.1f}};
    v.MaxLoad = 58.0f;
    // With no extra room the limit is exactly MaxLoad, so the request for 500 ends at 58.
    v.OverLoadFactor = 0.0;
    v.LoadSpeed = 4.0f;
    v.L = 10.0;
    v.Location = Vector3D{100.0, 0.0, 0.0};
    // Too far: refused, the timer restarts.
    v.ReceiveCommand("Load=coal", 500.0, 10.0, Vector3D{125.0, 0.0, 0.0});
    // The loading point is 25 m from the vehicle's centre; the later commands, from 15 m, are
    // within reach.
    v.CommandTimer = 3.0;
    EXPECT_FALSE(v.ExecutePendingCommand());
    EXPECT_EQ(v.CommandTimer, 0.0);
    EXPECT_EQ(v.LoadAmount, 0.0f);

    v.ReceiveCommand("Load=coal", 500.0, 10.0, Vector3D{115.0, 0.0, 0.0});
    const double dt = 0.1;
    double time = 0.0;
    // What the per-step update does: time the loading, offer the command.
    while (!v.PendingCommand.empty() && time < 100.0) {
        // The first offer only starts the loading, and time counts from then on. The amount
        // therefore lags by one step: after 1.5 s about 4 * 1.4 = 5.6 is aboard.
        if (v.LoadingState > 0)
            v.CommandTimer += dt;
        v.ExecutePendingCommand();
        time += dt;
        if (time > 1.0 && time < 2.0)
            EXPECT_NEAR(v.LoadAmount, 4.0f * (time - dt), 0.5) << time;
    }
    EXPECT_EQ(v.CargoName, "coal");
    EXPECT_FLOAT_EQ(v.LoadAmount, 58.0f);
    EXPECT_EQ(v.LoadingState, 4);
    // 58 at 4 per second takes 14.5 s.
    EXPECT_NEAR(time, 58.0 / 4.0, 0.3);

    // Unloading, at the loading speed as well.
    v.ReceiveCommand("UnLoad=coal", 20.0, 10.0, Vector3D{115.0, 0.0, 0.0});
    time = 0.0;
    while (!v.PendingCommand.empty() && time < 100.0) {
        v.CommandTimer += dt;
        v.ExecutePendingCommand();
        time += dt;
    }
    // The command names the amount to take off, not the amount to leave: 58 - 20 = 38, reached
    // after 20 / 4 = 5 s.
    EXPECT_NEAR(v.LoadAmount, 38.0f, 0.5f);
    EXPECT_NEAR(time, 5.0, 0.3);
}
} // namespace

namespace {

TEST(TractionStepTest, NoForceWithTheReverserNeutralYetTheEngineTurns) {
    for (int kind : {engine_kind::Dumb, engine_kind::WheelsDriven, engine_kind::ElectricSeriesMotor,
                     engine_kind::DieselEngine, engine_kind::SteamEngine}) {
        TVehiclePhysics v(0.0, "qx1", "qx1", 1);
        v.EngineType = kind;
        v.PWR = 500.0;
        v.MCPN = 4;
        v.Ftmax = 100000.0;
        v.MainSwitchClosed = true;
        v.ActivatedCab = 1;
        // Everything but the reverser is set for full pull, so the missing direction is what keeps
        // the force at 0.
        v.MainControllerStep = 4;
        v.WheelRevs = 3.0;
        v.TransRatio = 4.0;
        EXPECT_EQ(v.TractionStep(0.1), 0.0) << kind;
        // The diesel's revolutions are not tied to the wheels; for the other kinds they are wheel
        // revolutions times ratio, 3 * 4 = 12.
        if (kind != engine_kind::DieselEngine)
            EXPECT_DOUBLE_EQ(v.EngineRevs, 12.0) << kind;
    }
}

TEST(TractionStepTest, ADumbDriveUsesItsMaximumForceAtAStand) {
    TVehiclePhysics v(0.0, "qx1", "qx1", 1);
    v.EngineType = engine_kind::Dumb;
    v.PWR = 500.0;
    v.MCPN = 4;
    v.Ftmax = 100000.0;
    v.MainSwitchClosed = true;
    v.ActivatedCab = 1;
    v.ReverserPosition = 1;
    // Set by hand, because no reverser step or cab activation has run to derive it.
    v.DriveDirection = 1;
    v.MainControllerStep = 2;
    // The added 0.01 keeps the divisor above 0 even with no positions, so notch 2 of 4 gives about
    // 0.4988, not exactly half.
    const double ratio = 2.0 / 4.01;
    // At a stand power divided by speed has no value, so the maximum force is scaled instead:
    // about 49875 N.
    EXPECT_DOUBLE_EQ(v.TractionStep(0.1), 100000.0 * ratio);
    v.Velocity = 20.0;
    // Both speeds are given and must agree: 20 m/s is 72 km/h. The force is then 500 kW / 20 m/s =
    // 25000 N times the ratio, about 12469 N.
    v.SpeedKmh = 72.0;
    EXPECT_DOUBLE_EQ(v.TractionStep(0.1), 500.0 * 1000.0 / 20.0 * ratio);
    EXPECT_DOUBLE_EQ(v.PowerOutput, ratio * 500.0 * 1000.0);
}

} // namespace
