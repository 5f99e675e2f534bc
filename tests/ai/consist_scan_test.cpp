/*
 * Builds consists from demo vehicles and checks what a driver learns by scanning them and how it
 * then sets brakes, lights, direction and orders. The usual order is to create the vehicles,
 * couple them, add the driver and call PrepareConsist. That call fills in the ends, length, mass
 * and speed limit which the later steps rely on, so coupling has to come before it. The direction
 * cases go on to ChangeDirection, which may move the driver object into another vehicle.
 */
#include "tests/ai/demo_consist_support.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using vk38::test::DemoConsistTest;

// Has no control bit; the multiple unit case adds it, and that is what makes its two cars one
// unit.
constexpr int train_bits = coupling::mechanical | coupling::brake_pipe;
// Values of BrakeDelayMode for the "G" and "P" settings.
constexpr int delay_g = 1;
constexpr int delay_p = 2;

class ConsistScanTest : public DemoConsistTest {
protected:
    // The locomotive and wagons behind it, the driver in the locomotive.
    std::vector<TDynamicObject *> goods_train(int wagons) {
        // Index 0 is the locomotive with cab 1 active; the wagons get cab 0, so none of them has
        // an active cab. The caller adds the driver once the coupling is done.
        std::vector<TDynamicObject *> train{&demo("ve30", "ve30-501")};
        for (int i = 0; i < wagons; ++i) {
            train.push_back(&demo("gk27", "gk27-" + std::to_string(510 + i), 0));
        }
        couple_in_line(train, train_bits);
        return train;
    }
};

TEST_F(ConsistScanTest, ASingleLocomotiveIsItsOwnConsist) {
    TDynamicObject &loco = demo("ve30", "ve30-502");
    TAutoDriver &driver = driver_for(loco);
    driver.PrepareConsist();
    EXPECT_EQ(driver.VehicleCount, 1);
    EXPECT_EQ(driver.FrontVehicle, &loco);
    EXPECT_EQ(driver.RearVehicle, &loco);
    EXPECT_DOUBLE_EQ(driver.ConsistLength, 16.5);
    EXPECT_DOUBLE_EQ(driver.ConsistSpeedLimit, 125.0);
    // A lone locomotive can reverse as it stands. The same flag is expected to be clear once
    // wagons hang behind it.
    EXPECT_NE(driver.DriveFlags & drive_flags::reverses_without_uncoupling, 0u);
    EXPECT_NE(driver.DriveFlags & drive_flags::drives_consist, 0u);
    EXPECT_EQ(loco.ControllingDriver, &driver);
    EXPECT_EQ(loco.OverheadBit, 1);

    // No unbraked vehicles: the rapid plan, "P" where "R" is not offered.
    driver.SetUpBrakes();
    EXPECT_EQ(loco.Physics->BrakeDelayMode, delay_p);
    EXPECT_FALSE(driver.GoodsBrakeMode);
    EXPECT_DOUBLE_EQ(driver.BrakeFirstStep, 1.0);
    EXPECT_LT(driver.BrakingDeceleration, 0.0);
}

// Lengths add up to 16.5 + 3 * 14.0 = 58.5, the mass is the plain sum, and each vehicle must point
// back to the scanning driver.
TEST_F(ConsistScanTest, TheScanSumsTheTrainAndLinksEveryVehicle) {
    const auto train = goods_train(3);
    TAutoDriver &driver = driver_for(*train[0]);
    driver.PrepareConsist();
    EXPECT_EQ(driver.VehicleCount, 4);
    EXPECT_EQ(driver.FrontVehicle, train[0]);
    EXPECT_EQ(driver.RearVehicle, train[3]);
    EXPECT_DOUBLE_EQ(driver.ConsistLength, 16.5 + 3 * 14.0);
    double mass = 0.0;
    for (TDynamicObject *v : train) {
        mass += v->Physics->TotalMass;
        EXPECT_EQ(v->ControllingDriver, &driver);
        EXPECT_EQ(v->Orientation, 1);
    }
    EXPECT_DOUBLE_EQ(driver.ConsistMass, mass);
    // The lowest limit in the consist wins: the locomotive alone is allowed 125, and the wagons
    // bring it down to 100.
    EXPECT_DOUBLE_EQ(driver.ConsistSpeedLimit, 100.0);
    EXPECT_EQ(driver.DriveFlags & drive_flags::reverses_without_uncoupling, 0u);

    // A short train: "G" on the locomotive, "P" on the wagons.
    driver.SetUpBrakes();
    EXPECT_EQ(train[0]->Physics->BrakeDelayMode, delay_g);
    for (std::size_t i = 1; i < train.size(); ++i) {
        EXPECT_EQ(train[i]->Physics->BrakeDelayMode, delay_p) << i;
    }
    // Half the width of one of 20 equal speed bands up to Vmax, so (2 * k + 1) * band is the
    // middle of band k. For a Vmax of 125 it is 3.125, and the middles run from 3.125 to 121.875.
    // Each table entry must exceed a thousandth of its middle speed.
    const double band = train[0]->Physics->Vmax * 0.5 / 20.0;
    for (int k = 0; k < 20; ++k) {
        EXPECT_GT(driver.BrakeDecelTable[k], (2 * k + 1) * band * 0.001) << k;
        EXPECT_GT(driver.BrakeStepTable[k], 0.0) << k;
    }
    // Grows with length: 58.5 gives 1.2925.
    EXPECT_DOUBLE_EQ(driver.BrakingResponseFactor, 1.0 + driver.ConsistLength * 0.005);
}

// A train over 500 m of wagons offering only "G": every vehicle brakes in "G"
// and the first brake step is the goods train's longer one.
TEST_F(ConsistScanTest, ALongGoodsTrainBrakesInGoodsMode) {
    const auto train = goods_train(40);
    TAutoDriver &driver = driver_for(*train[0]);
    driver.PrepareConsist();
    // The train is 16.5 + 40 * 14.0 = 576.5 long. The assertion stops the test early if changed
    // vehicle data make it too short for the goods case.
    ASSERT_GT(driver.ConsistLength, 500.0);
    driver.SetUpBrakes();
    for (TDynamicObject *v : train) {
        EXPECT_EQ(v->Physics->BrakeDelayMode, delay_g) << v->Name;
    }
    EXPECT_TRUE(driver.GoodsBrakeMode);
    EXPECT_DOUBLE_EQ(driver.BrakeFirstStep, 1.25);
    EXPECT_DOUBLE_EQ(driver.BrakingResponseFactor, 1.0 + driver.ConsistLength * 0.005);
}

TEST_F(ConsistScanTest, EndLightsFollowTheOrder) {
    const auto train = goods_train(2);
    TAutoDriver &driver = driver_for(*train[0]);
    driver.PrepareConsist();
    // Leaves a stray lamp on a vehicle in the middle of the train. Obeying the train must clear
    // it, since only the outer ends show signals.
    train[1]->Physics->LightBitsFront = 64;
    driver.EngineReady = true;
    driver.HandleCommand("Obey_train", 0.0, 0.0, nullptr, 0);
    EXPECT_EQ(train[0]->Physics->LightBitsFront, 21);
    EXPECT_EQ(train[0]->Physics->LightBitsRear, 0);
    EXPECT_EQ(train[1]->Physics->LightBitsFront, 0);
    // The rear lamps start as none is wanted; -1 asks for the train's end signal.
    EXPECT_EQ(train[2]->Physics->LightBitsRear, 0);
    // The train's end signal on a wagon without red lamps is the end plate.
    driver.HandleCommand("SetLights", -1.0, -1.0, nullptr, 0);
    // The -1 for the front keeps the train lights there, as it asks for the end signal at the
    // rear.
    EXPECT_EQ(train[0]->Physics->LightBitsFront, 21);
    EXPECT_EQ(train[2]->Physics->LightBitsRear, 64);

    train[0]->Physics->StepReverserForward();
    driver.HandleCommand("ShuntVelocity", 20.0, 20.0, nullptr, 0);
    // Shunting replaces the train lights at the head and takes the end signal off the last wagon.
    EXPECT_EQ(train[0]->Physics->LightBitsFront, 16);
    EXPECT_EQ(train[2]->Physics->LightBitsRear, 0);
}

// Two drivers claim one consist: the scanning one takes it only from an active
// cab with its brake handle in use.
TEST_F(ConsistScanTest, OnlyAnActiveCabTakesTheConsistFromAnotherDriver) {
    TDynamicObject &front = demo("ve30", "ve30-503");
    TDynamicObject &rear = demo("ve30", "ve30-504");
    couple_in_line({&front, &rear}, train_bits);
    TAutoDriver &mine = driver_for(front);
    TAutoDriver &other = driver_for(rear);
    // With no active cab the scanning driver gives up its claim and the other driver keeps the
    // consist.
    front.Physics->ActivatedCab = 0;
    mine.ScanConsist(0);
    EXPECT_EQ(mine.DriveFlags & drive_flags::drives_consist, 0u);
    EXPECT_NE(other.DriveFlags & drive_flags::drives_consist, 0u);

    // The first scan cleared this flag, so the claim has to be made again before the second scan
    // can win it.
    mine.DriveFlags |= drive_flags::drives_consist;
    front.Physics->ActivatedCab = 1;
    front.Physics->StepReverserForward();
    front.Physics->SetTrainBrakePosition(0.0);
    // The takeover depends on the brake handle being in use, so this confirms that the position
    // set above gives such a step.
    ASSERT_GE(front.Physics->BrakeStep, -1);
    mine.ScanConsist(0);
    EXPECT_NE(mine.DriveFlags & drive_flags::drives_consist, 0u);
    EXPECT_EQ(other.DriveFlags & drive_flags::drives_consist, 0u);
    EXPECT_EQ(rear.ControllingDriver, &mine);
}

// A locomotive without control couplings changes ends within itself.
TEST_F(ConsistScanTest, ALocomotiveChangesDirectionByChangingCabs) {
    TDynamicObject &loco = demo("ve30", "ve30-505");
    TAutoDriver &driver = driver_for(loco);
    driver.PrepareConsist();
    loco.Physics->StepReverserForward();
    // Sets the travel direction from the active cab and the reverser, which is why the reverser is
    // moved forward first.
    driver.DirectionFromCab();
    ASSERT_EQ(driver.TravelDirection, 1);
    driver.TravelDirectionWanted = -1;
    driver.ChangeDirection();
    EXPECT_EQ(driver.Vehicle, &loco);
    EXPECT_EQ(driver.TravelDirection, -1);
    EXPECT_EQ(loco.Physics->ActivatedCab, -1);
    // The reverser ends forward in the other cab, and the drive direction is the product of the
    // two: -1 * 1 = -1.
    EXPECT_EQ(loco.Physics->ReverserPosition, 1);
    EXPECT_EQ(loco.Physics->DriveDirection, -1);
}

// A two-car unit joined by a control coupling: the driver walks to the far car
// and drives from its cab, the reverser forward.
TEST_F(ConsistScanTest, AMultipleUnitChangesDirectionByWalkingToItsOtherEnd) {
    TDynamicObject &first = demo("ei52", "ei52-506");
    TDynamicObject &second = demo("ei52", "ei52-507", -1);
    couple_in_line({&first, &second}, train_bits | coupling::control);
    TAutoDriver &driver = driver_for(first);
    driver.PrepareConsist();
    first.Physics->StepReverserForward();
    driver.DirectionFromCab();
    ASSERT_EQ(driver.TravelDirection, 1);
    // A leftover command in the car the driver walks to. It must be gone on arrival, or the driver
    // could later take it as a new order.
    second.Physics->PendingCommand = "vk38-stale";
    driver.TravelDirectionWanted = -1;
    driver.ChangeDirection();
    EXPECT_EQ(driver.Vehicle, &second);
    // The same driver object changes owner, so the reference taken before the walk stays valid.
    EXPECT_EQ(second.Driver.get(), &driver);
    EXPECT_EQ(first.Driver, nullptr);
    EXPECT_EQ(driver.OccupiedPhysics, second.Physics.get());
    // The cab left behind is switched off, so the unit is driven from one end only.
    EXPECT_EQ(first.Physics->ActivatedCab, 0);
    EXPECT_NE(second.Physics->ActivatedCab, 0);
    EXPECT_GT(second.Physics->ReverserPosition, 0);
    EXPECT_TRUE(second.Physics->PendingCommand.empty());
}

TEST_F(ConsistScanTest, TheUsersUncouplingAdvancesADisconnectOrder) {
    const auto train = goods_train(1);
    TAutoDriver &driver = driver_for(*train[0], false);
    driver.PrepareConsist();
    driver.OrderNext(order_code::disconnect);
    driver.OrderPush(order_code::shunt);
    // No coupling is altered in this test, so it is the call itself that reports the uncoupling.
    // The cursor must step from the disconnect order to the shunt order behind it.
    driver.ScanConsist(16);
    EXPECT_EQ(driver.Orders[driver.OrderCursor], order_code::shunt);
}

TEST_F(ConsistScanTest, SwitchingAIControlOnAtRestPicksOrdersFromTheLights) {
    TDynamicObject &loco = demo("ve30", "ve30-508");
    TAutoDriver &driver = driver_for(loco, false);
    driver.PrepareConsist();
    // The same light pattern that Obey_train produced above, so the driver picks obey_train, with
    // engine preparation queued before it. It starts out stopped and waits for a speed.
    loco.Physics->LightBitsFront = 21;
    driver.SetAIControl(true);
    EXPECT_TRUE(driver.AIControlled);
    EXPECT_EQ(driver.Orders[1], order_code::prepare_engine);
    EXPECT_EQ(driver.Orders[2], order_code::obey_train);
    EXPECT_NE(driver.DriveFlags & drive_flags::stopped, 0u);

    driver.SetAIControl(false);
    EXPECT_FALSE(driver.AIControlled);
}

} // namespace
