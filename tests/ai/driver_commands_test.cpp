/*
 * Sends text commands with two numbers to a driver and checks the order queue, flags and values
 * that result. Most commands go straight to HandleCommand; the last case also goes through the
 * physics, where a command can be offered, stay pending or be picked up. The drivers come from
 * demo vehicles whose consist is scanned first. Whether the engine is marked ready matters to the
 * expected queue, because a driver that is not ready puts engine preparation before the driving
 * order.
 */
#include "tests/ai/demo_consist_support.h"

#include "ai/timetable.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using vk38::test::DemoConsistTest;

class DriverCommandsTest : public DemoConsistTest {
protected:
    // Each call adds another vehicle with its own driver, so a loop can start afresh on every
    // pass. Earlier references stay valid because the fixture holds the vehicles by pointer.
    TAutoDriver &single_loco() {
        TDynamicObject &loco = demo("ve30", "ve30-401");
        TAutoDriver &driver = driver_for(loco);
        driver.PrepareConsist();
        return driver;
    }
    // Slot 0 is the resting slot and is left out. An OrderEnd of 1 gives an empty list; a smaller
    // value would make the range invalid.
    static std::vector<unsigned> orders(const TAutoDriver &driver) {
        return {driver.Orders.begin() + 1, driver.Orders.begin() + driver.OrderEnd};
    }
    // Passes no location and always the same stop reason; cases that depend on either call
    // HandleCommand themselves.
    static bool take(TAutoDriver &driver, const std::string &text, double a, double b) {
        return driver.HandleCommand(text, a, b, nullptr, command_stop_reason);
    }
};

TEST_F(DriverCommandsTest, UnknownCommandsAreRefusedAndChangeNothing) {
    TAutoDriver &driver = single_loco();
    const auto before = driver.Orders;
    const std::uint32_t flags = driver.DriveFlags;
    // Names are matched with their case, and "Timetable" needs the colon and a name after it, as
    // the later timetable cases show.
    EXPECT_FALSE(take(driver, "setvelocity", 40.0, 40.0));
    EXPECT_FALSE(take(driver, "Timetable", 0.0, 0.0));
    EXPECT_FALSE(take(driver, "", 0.0, 0.0));
    EXPECT_EQ(driver.Orders, before);
    EXPECT_EQ(driver.DriveFlags, flags);
    // The result tells only that the command was recognised: this one is accepted and still leaves
    // the orders alone.
    EXPECT_TRUE(take(driver, "SetProximityVelocity", 10.0, 0.0));
    EXPECT_EQ(driver.Orders, before);
}

TEST_F(DriverCommandsTest, SetVelocityZeroWhileRunningStopsWithoutTouchingTheOrders) {
    TAutoDriver &driver = single_loco();
    driver.EngineReady = true;
    ASSERT_TRUE(take(driver, "Obey_train", 0.0, 0.0));
    const auto before = driver.Orders;
    const int cursor = driver.OrderCursor;
    // Obey_train with speed 0 may leave the flag set, so it is cleared here. The check below then
    // proves that SetVelocity sets it.
    driver.DriveFlags &= ~drive_flags::stopped;
    ASSERT_TRUE(take(driver, "SetVelocity", 0.0, 0.0));
    EXPECT_NE(driver.DriveFlags & drive_flags::stopped, 0u);
    EXPECT_DOUBLE_EQ(driver.OrderedSpeed, 0.0);
    EXPECT_EQ(driver.StopReason, command_stop_reason);
    EXPECT_EQ(driver.Orders, before);
    EXPECT_EQ(driver.OrderCursor, cursor);
}

TEST_F(DriverCommandsTest, SetVelocityWhileShuntingTurnsTheOrderIntoObeyTrain) {
    TAutoDriver &driver = single_loco();
    ASSERT_TRUE(take(driver, "ShuntVelocity", 20.0, 20.0));
    // The engine is not ready yet, so its preparation is queued ahead of shunting.
    ASSERT_EQ(orders(driver), (std::vector<unsigned>{order_code::prepare_engine, order_code::shunt}));
    EXPECT_DOUBLE_EQ(driver.ShuntSpeed, 20.0);
    const glm::dvec3 where{5.0, 1.0, -7.0};
    ASSERT_TRUE(driver.HandleCommand("SetVelocity", 60.0, 40.0, &where, 3));
    // The shunt order is replaced in its own slot. Appending would leave the driver shunting
    // first.
    EXPECT_EQ(orders(driver), (std::vector<unsigned>{order_code::prepare_engine, order_code::obey_train}));
    EXPECT_DOUBLE_EQ(driver.OrderedSpeed, 60.0);
    EXPECT_DOUBLE_EQ(driver.NextSpeed, 40.0);
    EXPECT_EQ(driver.CommandLocation, where);
    // A non-zero speed releases the driver although a stop reason was passed with it.
    EXPECT_EQ(driver.DriveFlags & drive_flags::stopped, 0u);
}

// Slots are bounded by the table and not by the orders queued: 63 is accepted with an almost empty
// queue. Value 0 goes to slot 1, and 7.9 is cut to 7.
TEST_F(DriverCommandsTest, JumpToOrderTakesWholeSlotsWithinTheTable) {
    struct jump {
        double a;
        int cursor;
    };
    // The last three values must leave the cursor at 3. Converting 1e300 to int is undefined in
    // C++, so the range has to be checked on the double before the conversion.
    for (const jump &j : {jump{0.0, 1}, jump{7.9, 7}, jump{63.0, 63}, jump{64.0, 3}, jump{-2.0, 3}, jump{1e300, 3}}) {
        TAutoDriver &driver = single_loco();
        driver.OrderCursor = 3;
        EXPECT_TRUE(take(driver, "Jump_to_order", j.a, 0.0));
        EXPECT_EQ(driver.OrderCursor, j.cursor) << j.a;
    }
    TAutoDriver &driver = single_loco();
    driver.OrderNext(order_code::shunt);
    driver.OrderPush(order_code::obey_train);
    const int cursor = driver.OrderCursor;
    // Exactly -1 means the next order, unlike -2 above, which is ignored.
    EXPECT_TRUE(take(driver, "Jump_to_order", -1.0, 0.0));
    EXPECT_EQ(driver.OrderCursor, cursor + 1);
}

// Each command empties the queue before adding its own order, so nothing piles up: 1 queues
// preparation, 0 queues release, and -1 adds nothing.
TEST_F(DriverCommandsTest, PrepareEngineClearsTheOrdersAndQueuesByTheValue) {
    TAutoDriver &driver = single_loco();
    driver.OrderNext(order_code::shunt);
    ASSERT_TRUE(take(driver, "Prepare_engine", 1.0, 0.0));
    EXPECT_EQ(orders(driver), std::vector<unsigned>{order_code::prepare_engine});
    ASSERT_TRUE(take(driver, "Prepare_engine", 0.0, 0.0));
    EXPECT_EQ(orders(driver), std::vector<unsigned>{order_code::release_engine});
    ASSERT_TRUE(take(driver, "Prepare_engine", -1.0, 0.0));
    EXPECT_EQ(driver.OrderEnd, 1);
}

// A locomotive coupled only at its front: to leave two vehicles behind it first
// changes direction, then uncouples.
TEST_F(DriverCommandsTest, ShuntOnALocomotiveCoupledAtItsFrontChangesDirectionThenUncouples) {
    TDynamicObject &wagon = demo("gk27", "gk27-402", 0);
    TDynamicObject &loco = demo("ve30", "ve30-402");
    // Coupler 0 is the locomotive's front, so its rear is free. The wagon stands ahead in the
    // current travel direction.
    link(loco, 0, wagon, 1, coupling::mechanical | coupling::brake_pipe);
    TAutoDriver &driver = driver_for(loco);
    driver.PrepareConsist();
    driver.EngineReady = true;
    loco.Physics->StepReverserForward();
    driver.TravelDirection = 1;
    ASSERT_TRUE(take(driver, "Shunt", 2.0, 0.0));
    EXPECT_EQ(orders(driver), (std::vector<unsigned>{order_code::change_direction, order_code::disconnect,
                                                     order_code::shunt}));
    EXPECT_EQ(driver.TravelDirectionWanted, -1);
    // Stored as given, although just one wagon is coupled here.
    EXPECT_EQ(driver.UncoupleCount, 2);
    // The restart delay is cleared, so the new orders do not wait for it.
    EXPECT_DOUBLE_EQ(driver.RestartTimer, 0.0);
}

TEST_F(DriverCommandsTest, ShuntBelowMinusTwoAndAHalfObeysTheTrainStopped) {
    TAutoDriver &driver = single_loco();
    driver.EngineReady = true;
    // The value is below -2.5, so the driver obeys the train and waits with the stopped flag set.
    // The count keeps the negative number.
    ASSERT_TRUE(take(driver, "Shunt", -3.0, 0.0));
    EXPECT_EQ(driver.Orders[driver.OrderCursor], order_code::obey_train);
    EXPECT_NE(driver.DriveFlags & drive_flags::stopped, 0u);
    EXPECT_EQ(driver.UncoupleCount, -3);
}

TEST_F(DriverCommandsTest, ShuntWithCouplingFlagsConnectsAndComesBack) {
    TAutoDriver &driver = single_loco();
    driver.EngineReady = true;
    driver.TravelDirection = 1;
    // The second value holds the coupling flags wanted. One command expands into four orders:
    // couple, turn round, uncouple, and shunt on in the new direction.
    ASSERT_TRUE(take(driver, "Shunt", 1.0, 3.0));
    EXPECT_EQ(driver.CouplingWanted, 3);
    EXPECT_EQ(orders(driver), (std::vector<unsigned>{order_code::connect, order_code::change_direction,
                                                     order_code::disconnect, order_code::shunt}));
    EXPECT_EQ(driver.TravelDirectionWanted, -1);
}

TEST_F(DriverCommandsTest, ChangeDirectionKeepsTheDrivingOrderAfterIt) {
    TAutoDriver &driver = single_loco();
    driver.EngineReady = true;
    driver.TravelDirection = 1;
    // The driving order that must survive; it moves one slot back when the change of direction
    // takes its place.
    driver.OrderNext(order_code::shunt);
    ASSERT_TRUE(take(driver, "Change_direction", 0.0, 0.0));
    EXPECT_EQ(driver.TravelDirectionWanted, -1);
    // The change of direction takes the driving order's slot and the order follows it.
    EXPECT_EQ(orders(driver), (std::vector<unsigned>{order_code::change_direction, order_code::shunt}));

    // With a location the wanted direction is the side it lies on.
    TDynamicObject &loco = *driver.Vehicle;
    // Position and heading are fixed so that the point 50 along z is plainly ahead. The command's
    // value then keeps that side or, when negative, turns it round, whatever direction was wanted
    // before.
    loco.Position = {0.0, 0.0, 0.0};
    loco.Direction = {0.0, 0.0, 1.0};
    const glm::dvec3 ahead{0.0, 0.0, 50.0};
    ASSERT_TRUE(driver.HandleCommand("Change_direction", 1.0, 0.0, &ahead, 0));
    EXPECT_EQ(driver.TravelDirectionWanted, 1);
    ASSERT_TRUE(driver.HandleCommand("Change_direction", -1.0, 0.0, &ahead, 0));
    EXPECT_EQ(driver.TravelDirectionWanted, -1);
}

TEST_F(DriverCommandsTest, SmallCommandsSetTheirValues) {
    TAutoDriver &driver = single_loco();
    ASSERT_TRUE(take(driver, "Overhead", 2500.0, 1.0));
    EXPECT_DOUBLE_EQ(driver.OverheadValue, 2500.0);
    EXPECT_DOUBLE_EQ(driver.OverheadMode, 1.0);

    // Starts on another channel to show that a channel change also moves the message channel. A
    // negative channel is accepted but changes nothing.
    driver.RadioMessageChannel = 2;
    ASSERT_TRUE(take(driver, "Radio_channel", 5.0, 0.0));
    EXPECT_EQ(driver.RadioChannel, 5);
    EXPECT_EQ(driver.RadioMessageChannel, 5);
    ASSERT_TRUE(take(driver, "Radio_channel", -1.0, 0.0));
    EXPECT_EQ(driver.RadioChannel, 5);

    ASSERT_TRUE(take(driver, "Warning_signal", 2.5, 1.0));
    EXPECT_DOUBLE_EQ(driver.HornTimer, 2.5);

    // A positive value only sets the timer. With 0, in the next call, the current order itself
    // becomes wait_for_orders.
    driver.StopTimer = 0.0;
    ASSERT_TRUE(take(driver, "Wait_for_orders", 30.0, 0.0));
    EXPECT_DOUBLE_EQ(driver.StopTimer, 30.0);
    driver.OrderNext(order_code::shunt);
    ASSERT_TRUE(take(driver, "Wait_for_orders", 0.0, 0.0));
    EXPECT_EQ(driver.Orders[driver.OrderCursor], order_code::wait_for_orders);

    ASSERT_TRUE(take(driver, "Emergency_brake", 0.0, 0.0));
    EXPECT_DOUBLE_EQ(driver.OrderedSpeed, 0.0);
    // The driver stops and also hands the brake command on to the physics, with value 1 even
    // though the command came with 0.
    EXPECT_EQ(driver.OccupiedPhysics->PendingCommand, "Emergency_brake");
    EXPECT_DOUBLE_EQ(driver.OccupiedPhysics->PendingValue1, 1.0);
}

// Lights asked for while obeying a train are shown at once at the consist's ends.
TEST_F(DriverCommandsTest, SetLightsWhileObeyingATrainLightsTheEnds) {
    TDynamicObject &loco = demo("ve30", "ve30-403");
    TDynamicObject &wagon = demo("gk27", "gk27-403", 0);
    couple_in_line({&loco, &wagon}, coupling::mechanical | coupling::brake_pipe);
    TAutoDriver &driver = driver_for(loco);
    driver.PrepareConsist();
    driver.EngineReady = true;
    // The order has to be current before the lights are asked for, as the request is then applied
    // at once and not only remembered.
    ASSERT_TRUE(take(driver, "Obey_train", 0.0, 0.0));
    ASSERT_TRUE(take(driver, "SetLights", 5.0, 34.0));
    EXPECT_EQ(driver.FrontLightsWanted, 5);
    EXPECT_EQ(driver.RearLightsWanted, 34);
    // The locomotive leads and the wagon is last, so each lamp set lands on a different vehicle.
    EXPECT_EQ(loco.Physics->LightBitsFront, 5);
    EXPECT_EQ(wagon.Physics->LightBitsRear, 34);
}

TEST_F(DriverCommandsTest, TimetableNoneResetsTheNameAndRebuildsTheOrders) {
    TAutoDriver &driver = single_loco();
    // Gives the timetable another name first, so that the return to "none" can be seen.
    driver.Timetable->Reset("kr12");
    driver.OrderNext(order_code::shunt);
    ASSERT_TRUE(take(driver, "Timetable:none", 0.0, 0.0));
    EXPECT_EQ(driver.TimetableName(), "none");
    // The queued shunt is gone: the orders are rebuilt from the start and not added to.
    EXPECT_EQ(orders(driver), std::vector<unsigned>{order_code::prepare_engine});
    EXPECT_EQ(driver.OrderCursor, 0);
}

TEST_F(DriverCommandsTest, AMissingTimetableIsReportedAndTheOrdersAreStillBuilt) {
    Global.scenery_path = dir.string() + "/";
    TAutoDriver &driver = single_loco();
    // The fixture switches general log messages off. They are enabled again here, or the two
    // messages checked below would never be recorded.
    Global.disabled_log_types = 0;
    ASSERT_TRUE(take(driver, "Timetable:vk38-missing", 30.0, 0.0));
    EXPECT_EQ(driver.TimetableName(), "vk38-missing");
    EXPECT_TRUE(logged("Missed timetable: vk38-missing"));
    EXPECT_TRUE(logged("Cannot load timetable file vk38-missing"));
    // A failed load still keeps the requested name and leaves a usable queue ending in shunting.
    EXPECT_EQ(orders(driver), (std::vector<unsigned>{order_code::prepare_engine, order_code::obey_train,
                                                     order_code::shunt}));
}

TEST_F(DriverCommandsTest, ALoadedTimetableMakesTheDriverDriveTheConsist) {
    write_file("vk38-ok.txt", vk38::test::drawn_timetable(
                                  "VK38-424", "Orlec", "Brzana",
                                  {{"0.0", "60", "Orlec", "", "", "8.00"}, {"4.2", "", "Brzana", "8.10", "", ""}}));
    Global.scenery_path = dir.string() + "/";
    TAutoDriver &driver = single_loco();
    // Both flags are set opposite to the expected result, so the checks below can pass only if
    // loading the timetable changes them.
    driver.DriveFlags &= ~drive_flags::drives_consist;
    driver.DriveFlags |= drive_flags::doors_to_close;
    Global.disabled_log_types = 0;
    ASSERT_TRUE(take(driver, "Timetable:vk38-ok", 0.0, 0.0));
    EXPECT_EQ(driver.Timetable->LoadError, 0);
    EXPECT_NE(driver.DriveFlags & drive_flags::drives_consist, 0u);
    EXPECT_EQ(driver.DriveFlags & drive_flags::doors_to_close, 0u);
    // The station counts as already seen, so loading alone does not look like an arrival at a new
    // one.
    EXPECT_EQ(driver.TimetableStationSeen, driver.Timetable->CurrentStation);
    // Means something only because logging was enabled before the command.
    EXPECT_FALSE(logged("Cannot load timetable"));
}

// The physics gives locations in its own axes; the driver sees them turned into
// the scenery's, and a command it does not know stays with the physics as it came.
TEST_F(DriverCommandsTest, OfferedCommandsTurnTheirLocationOrStayWithThePhysics) {
    TAutoDriver &driver = single_loco();
    // No handler knows this name, so the command stays pending with its value and its untouched
    // location.
    driver.OfferCommand("vk38-unknown", 4.0, 5.0, {1.0, 2.0, 3.0}, command_stop_reason);
    TVehiclePhysics &p = *driver.OccupiedPhysics;
    EXPECT_EQ(p.PendingCommand, "vk38-unknown");
    EXPECT_DOUBLE_EQ(p.PendingValue1, 4.0);
    EXPECT_DOUBLE_EQ(p.PendingLocation.x, 1.0);
    EXPECT_DOUBLE_EQ(p.PendingLocation.y, 2.0);
    EXPECT_DOUBLE_EQ(p.PendingLocation.z, 3.0);

    driver.OfferCommand("SetVelocity", 30.0, 30.0, {1.0, 2.0, 3.0}, command_stop_reason);
    // The x axis is negated, and y and z change places: (1, 2, 3) becomes (-1, 3, 2).
    EXPECT_EQ(driver.CommandLocation, glm::dvec3(-1.0, 3.0, 2.0));

    // Here the physics receives the command first and the driver collects it. Once handled it must
    // be cleared, or the next collection would carry it out again.
    p.ReceiveCommand("ShuntVelocity", 15.0, 15.0, Vector3D{0.0, 0.0, 0.0});
    driver.TakePendingVehicleCommand();
    EXPECT_TRUE(p.PendingCommand.empty());
    EXPECT_EQ(orders(driver), (std::vector<unsigned>{order_code::prepare_engine, order_code::shunt}));
    EXPECT_DOUBLE_EQ(driver.OrderedSpeed, 15.0);
}

} // namespace
