/*
 * Checks the driver's order table: 64 slots in Orders, with OrderCursor on the current order and
 * OrderEnd one past the last stored one. Slot 0 holds the waiting order, so real orders start at
 * slot 1. OrdersInit fills the table from the timetable and the starting speed, while OrderPush
 * and OrderNext add or replace single orders. The jump methods move the cursor and apply the order
 * found there, which changes lights, flags and direction. Tests either go through these methods or
 * write the table directly, then compare the stored slots and the log lines.
 */
#include "tests/ai/driver_test_support.h"

#include <vector>

namespace vk38::test {
namespace {

constexpr unsigned wait = order_code::wait_for_orders;
constexpr unsigned prepare = order_code::prepare_engine;
constexpr unsigned release = order_code::release_engine;
// Apart from waiting, the orders are single bits, so this one can be joined to another: reverse |
// shunt is 4 + 32 = 36.
constexpr unsigned reverse = order_code::change_direction;
constexpr unsigned connect = order_code::connect;
constexpr unsigned disconnect = order_code::disconnect;
constexpr unsigned shunt = order_code::shunt;
constexpr unsigned obey = order_code::obey_train;

class OrdersTest : public DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        driver = std::make_unique<TAutoDriver>(true, &vehicle("ve30-1"), nullptr, true);
        // Resetting the log last leaves just the lines written by the test's own calls for
        // log_lines() to return.
        reset_log_state();
    }
    // The stored orders from slot 1 up to OrderEnd.
    std::vector<unsigned> stored() const {
        // The lower bound of 1 turns an OrderEnd of 0 into an empty range; without it the end
        // would lie before the beginning.
        return {driver->Orders.begin() + 1, driver->Orders.begin() + std::max(driver->OrderEnd, 1)};
    }
    // Writes the table directly, so neither the repeat check nor the log of OrderPush comes into
    // play. With {prepare, obey} slots 1 and 2 are filled and OrderEnd becomes 3. The cursor is
    // taken as given and may point at or past OrderEnd, which several tests rely on; at most 63
    // codes fit.
    void set_orders(std::initializer_list<unsigned> codes, int cursor) {
        driver->Orders.fill(wait);
        int slot = 1;
        for (unsigned code : codes) {
            driver->Orders[slot++] = code;
        }
        driver->OrderEnd = slot;
        driver->OrderCursor = cursor;
    }

    std::unique_ptr<TAutoDriver> driver;
};

TEST(OrderNames, BitFourNamesAChangeOfDirection) {
    struct row {
        unsigned code;
        const char *name;
    };
    // Bit 4 wins over the driving bits: 36, 68 and 100 all contain it. Without it, 96 = 64 + 32
    // has a name of its own, while other sums such as 3, 40 and 97 are undefined.
    const row rows[] = {{0, "Wait_for_orders"}, {1, "Prepare_engine"}, {2, "Release_engine"}, {4, "Change_direction"},
                        {8, "Connect"},         {16, "Disconnect"},    {32, "Shunt"},          {64, "Obey_train"},
                        {96, "Jump_to_first_order"}, {36, "Change_direction"}, {68, "Change_direction"},
                        {3, "Undefined"},       {40, "Undefined"},     {97, "Undefined"},      {100, "Change_direction"},
                        {128, "Undefined"}};
    for (const row &r : rows) {
        EXPECT_STREQ(order_name(r.code), r.name) << r.code;
    }
}

TEST_F(OrdersTest, APushIsStoredOnceAndLoggedWithTheTable) {
    driver->OrderPush(prepare);
    EXPECT_EQ(driver->Orders[1], prepare);
    EXPECT_EQ(driver->OrderEnd, 2);
    EXPECT_EQ(driver->OrderCursor, 0);
    // The dump runs from slot 0 through OrderEnd inclusive, so its last line is the free slot 2;
    // the arrow marks the cursor, which a push leaves at 0.
    const std::vector<std::string> dump = {"--> OrderPush: [Prepare_engine]", "Orders for ve30-1:",
                                           "0: Wait_for_orders <-", "1: Prepare_engine", "2: Wait_for_orders"};
    EXPECT_EQ(log_lines(), dump);

    reset_log_state();
    driver->OrderPush(prepare);
    EXPECT_EQ(driver->OrderEnd, 2) << "the last stored order is not repeated";
    EXPECT_EQ(driver->Orders[2], wait);
    EXPECT_EQ(log_lines(), dump) << "but still logged";

    // The repeat check looks at the last stored order alone: once obey lies between, a second
    // prepare is stored.
    driver->OrderPush(obey);
    driver->OrderPush(prepare);
    EXPECT_EQ(stored(), (std::vector<unsigned>{prepare, obey, prepare}));
}

TEST_F(OrdersTest, APushBesideAPreparatoryOrderAtTheEndKeepsIt) {
    set_orders({prepare, reverse}, 3);
    driver->OrderEnd = 3;
    // The cursor and OrderEnd now share slot 3, where a push would normally write. A preparatory
    // order there has to survive, so shunt goes to slot 4 and OrderEnd to 5.
    driver->Orders[3] = release;
    driver->OrderPush(shunt);
    EXPECT_EQ(driver->Orders[3], release) << "the current slot stays";
    EXPECT_EQ(driver->Orders[4], shunt);
    EXPECT_EQ(driver->OrderEnd, 5);
    EXPECT_EQ(driver->OrderCursor, 3);
}

TEST_F(OrdersTest, TheDumpOfAClearedTableListsTwoSlots) {
    // Clearing leaves OrderEnd at 1, hence the two lines for slots 0 and 1; the three orders set
    // below give OrderEnd 4 and five lines.
    driver->OrdersClear();
    reset_log_state();
    driver->LogOrders();
    EXPECT_EQ(log_lines(), (std::vector<std::string>{"Orders for ve30-1:", "0: Wait_for_orders <-", "1: Wait_for_orders"}));
    set_orders({prepare, obey, shunt}, 2);
    reset_log_state();
    driver->LogOrders();
    EXPECT_EQ(log_lines(), (std::vector<std::string>{"Orders for ve30-1:", "0: Wait_for_orders", "1: Prepare_engine",
                                                     "2: Obey_train <-", "3: Shunt", "4: Wait_for_orders"}));
    EXPECT_EQ(driver->CurrentOrderText(), "[2] Obey_train");
}

TEST_F(OrdersTest, ATimetableWithoutReversalGivesPrepareObeyShunt) {
    give_demo_timetable(*driver, "rp1401");
    const std::uint32_t flags = driver->DriveFlags;
    // A start speed of 0.0 fills the table but starts nothing: the cursor waits at slot 0 and the
    // drive flags keep their value.
    driver->OrdersInit(0.0);
    EXPECT_EQ(stored(), (std::vector<unsigned>{prepare, obey, shunt}));
    EXPECT_EQ(driver->OrderCursor, 0);
    EXPECT_EQ(driver->DriveFlags, flags);
    EXPECT_DOUBLE_EQ(driver->OrderedSpeed, 0.0);
    EXPECT_DOUBLE_EQ(driver->NextSpeed, 0.0);
    EXPECT_STREQ(stop_reason_name(driver->StopReason), "Off");
    EXPECT_TRUE(logged("--> OrdersInit"));
    EXPECT_FALSE(logged("/* Timetable: ")) << "only in debug mode";

    // A second call rebuilds the table instead of appending to it. With speed 30.0 it also jumps
    // to slot 1, marks the departure as pending and clears the stopped flag.
    driver->OrdersInit(30.0);
    EXPECT_EQ(stored(), (std::vector<unsigned>{prepare, obey, shunt}));
    EXPECT_EQ(driver->OrderCursor, 1);
    EXPECT_EQ(driver->CurrentOrderText(), "[1] Prepare_engine");
    EXPECT_NE(driver->DriveFlags & drive_flags::departure_pending, 0u);
    EXPECT_EQ(driver->DriveFlags & drive_flags::stopped, 0u);
    EXPECT_DOUBLE_EQ(driver->OrderedSpeed, 30.0);
    EXPECT_DOUBLE_EQ(driver->NextSpeed, -1.0);
    EXPECT_EQ(driver->StopReason, 0);
    EXPECT_TRUE(logged("--> JumpToFirstOrder"));
}

TEST_F(OrdersTest, ASlowStartShuntsOrStaysStopped) {
    give_demo_timetable(*driver, "rp1401");
    // At 0.01 Shunt takes the place of Obey_train. The Shunt that normally closes the table would
    // then follow another Shunt, so the table ends after two orders.
    driver->OrdersInit(0.01);
    EXPECT_EQ(stored(), (std::vector<unsigned>{prepare, shunt})) << "the closing Shunt is not repeated";
    EXPECT_EQ(driver->OrderCursor, 1);
    EXPECT_EQ(driver->DriveFlags & drive_flags::stopped, 0u);
    EXPECT_DOUBLE_EQ(driver->OrderedSpeed, 0.0);

    // At 0.5 the train gets its timetable order but is held: the stopped flag is set together with
    // the pending departure, and the stop reason is 1.
    driver->OrdersInit(0.5);
    EXPECT_EQ(stored(), (std::vector<unsigned>{prepare, obey, shunt}));
    EXPECT_NE(driver->DriveFlags & drive_flags::stopped, 0u);
    EXPECT_NE(driver->DriveFlags & drive_flags::departure_pending, 0u);
    EXPECT_EQ(driver->StopReason, 1);
}

TEST_F(OrdersTest, WithoutTimetableOnlyAMovingTrainShunts) {
    driver->OrdersInit(30.0);
    EXPECT_EQ(stored(), (std::vector<unsigned>{prepare, shunt}));
    // Without a timetable 0.04 is too slow to shunt, although 0.01 gives a Shunt when there is
    // one; the two cases follow different rules.
    driver->OrdersInit(0.04);
    EXPECT_EQ(stored(), (std::vector<unsigned>{prepare}));
}

TEST_F(OrdersTest, AReversingStationChangesDirectionOrUncouplesByTheConsist) {
    // The "@" in the fifth column marks Tesmin as the reversing station, and the drive flag set
    // below decides which orders that mark produces.
    give_timetable(*driver, "t1",
                   drawn_timetable("t1", "Vardel", "Morvik",
                                   {{"0", "40", "Vardel", "", "", "8.00"}, {"1", "_", "Tesmin", "8.05", "@", "8.10"},
                                    {"2", "_", "Morvik", "8.20", "", ""}}));
    driver->DriveFlags |= drive_flags::reverses_without_uncoupling;
    driver->OrdersInit(0.0);
    EXPECT_EQ(stored(), (std::vector<unsigned>{prepare, obey, reverse, obey, shunt})) << "a multiple unit";

    // Without the flag the reversal becomes Disconnect and Shunt, followed by Obey_train for the
    // rest of the route.
    driver->DriveFlags &= ~drive_flags::reverses_without_uncoupling;
    driver->OrdersInit(0.0);
    EXPECT_EQ(stored(), (std::vector<unsigned>{prepare, obey, disconnect, shunt, obey, shunt})) << "a hauled train";
}

TEST_F(OrdersTest, AUnitStartingAtItsReversingStationShuntsFirst) {
    give_timetable(*driver, "t1",
                   drawn_timetable("t1", "Vardel", "Morvik",
                                   {{"0", "40", "Vardel", "", "@", "8.00"}, {"1", "_", "Tesmin", "8.05", "", "8.06"},
                                    {"2", "_", "Morvik", "8.10", "@", ""}}));
    // The timetable dump puts a "nowhere" entry at index 0, so station 1 is Vardel, whose own "@"
    // applies at the very start.
    driver->Timetable->CurrentStation = 1;
    driver->DriveFlags |= drive_flags::reverses_without_uncoupling;
    driver->OrdersInit(0.0);
    // The last station's "@" adds no order after it.
    EXPECT_EQ(stored(), (std::vector<unsigned>{prepare, shunt, reverse, obey, reverse, shunt}));

    driver->DriveFlags &= ~drive_flags::reverses_without_uncoupling;
    // A hauled train starts with Obey_train even here, and each of the two marked stations gives
    // Disconnect and Shunt.
    driver->OrdersInit(0.0);
    EXPECT_EQ(stored(), (std::vector<unsigned>{prepare, obey, disconnect, shunt, obey, disconnect, shunt}));
}

TEST_F(OrdersTest, DebugModeDumpsTheTimetableAndTheOrders) {
    DebugModeFlag = true;
    give_timetable(*driver, "t1",
                   drawn_timetable("t1", "Vardel", "Morvik",
                                   {{"0", "40", "Vardel", "", "", "8.00"}, {"1", "_", "Morvik", "8.09", "nz", ""}}));
    reset_log_state();
    driver->OrdersInit(0.0);
    const std::vector<std::string> lines = log_from("/* Timetable: ");
    // The five-line slice below needs that many elements, so a shorter log must stop the test
    // here.
    ASSERT_GE(lines.size(), 6u);
    // A station with one time shows it twice, and minutes carry no leading zero: 8.09 is printed
    // as 8:9, 8:9. The first entry has no times and prints -1.
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 5),
              (std::vector<std::string>{"/* Timetable: Vardel - Morvik", "nowhere -1:-1, -1:-1 ", "Vardel 8:0, 8:0 ",
                                        "Morvik 8:9, 8:9 nz", "*/"}));
    EXPECT_EQ(log_from("--> OrdersInit"),
              (std::vector<std::string>{"--> OrdersInit", "Orders for ve30-1:", "0: Wait_for_orders <-",
                                        "1: Prepare_engine", "2: Obey_train", "3: Shunt", "4: Wait_for_orders"}));
}

TEST_F(OrdersTest, ADrivingOrderReplacesTheFirstDrivingOrderFromTheCursor) {
    driver->OrderNext(obey);
    EXPECT_EQ(driver->OrderCursor, 1) << "a cursor of 0 moves on to the first slot";
    EXPECT_EQ(stored(), (std::vector<unsigned>{obey}));
    EXPECT_TRUE(logged("--> OrderNext"));

    // From cursor 1 the first driving order is obey in slot 2; shunt overwrites it and slots 3 and
    // 4 are dropped, while the cursor stays.
    set_orders({prepare, obey, shunt, obey}, 1);
    driver->OrderNext(shunt);
    EXPECT_EQ(stored(), (std::vector<unsigned>{prepare, shunt})) << "the orders after it are dropped";
    EXPECT_EQ(driver->OrderCursor, 1);

    set_orders({prepare, obey}, 1);
    driver->OrderNext(disconnect);
    EXPECT_EQ(stored(), (std::vector<unsigned>{prepare, disconnect})) << "a preparatory order takes the driving slot";

    // The search meets reverse in slot 2 before it reaches obey in slot 3, so it stops there and
    // the later obey is dropped.
    set_orders({prepare, reverse, obey}, 1);
    driver->OrderNext(reverse);
    EXPECT_EQ(stored(), (std::vector<unsigned>{prepare, reverse})) << "or lands on its own copy";

    // Asking for the order already under the cursor changes nothing and writes no log line, unlike
    // a repeated OrderPush.
    set_orders({prepare, obey}, 1);
    reset_log_state();
    driver->OrderNext(prepare);
    EXPECT_EQ(stored(), (std::vector<unsigned>{prepare, obey})) << "the current order already";
    EXPECT_TRUE(log_lines().empty());
}

TEST_F(OrdersTest, ACombinedOrderLosesItsChangeOfDirectionFirst) {
    set_orders({prepare, reverse | shunt, obey}, 2);
    // Applying a change of direction would turn the wanted direction from 1 to -1, so a value
    // still at 1 after the jump shows that just the remaining Shunt was applied.
    driver->TravelDirection = 1;
    driver->TravelDirectionWanted = 1;
    // The first jump strips bit 4 from 36 and leaves 32 in the same slot; the second one moves on.
    driver->JumpToNextOrder();
    EXPECT_EQ(driver->OrderCursor, 2);
    EXPECT_EQ(driver->Orders[2], shunt);
    EXPECT_EQ(driver->TravelDirectionWanted, 1) << "the Shunt part is applied";
    EXPECT_NE(driver->DriveFlags & drive_flags::doors_to_close, 0u);
    EXPECT_FALSE(logged("--> JumpToNextOrder"));

    // The running bit is cleared by hand so that its return proves Obey_train in slot 3 was
    // applied, not merely reached.
    driver->DriveFlags &= ~drive_flags::train_running;
    driver->JumpToNextOrder();
    EXPECT_EQ(driver->OrderCursor, 3);
    EXPECT_NE(driver->DriveFlags & drive_flags::train_running, 0u);
    EXPECT_TRUE(logged("--> JumpToNextOrder"));

    set_orders({reverse, obey}, 1);
    driver->TravelDirection = -1;
    driver->JumpToNextOrder();
    EXPECT_EQ(driver->OrderCursor, 2) << "a change of direction alone is passed";
}

TEST_F(OrdersTest, TheCursorWrapsFromTheLastSlotAndWaitingClearsTheTable) {
    set_orders({prepare, obey}, 1);
    // Slot 63 is the last of the 64. The step after it wraps to slot 0, whose waiting order clears
    // the table, including the Shunt written here past OrderEnd.
    driver->Orders[63] = shunt;
    driver->OrderCursor = 63;
    driver->JumpToNextOrder();
    EXPECT_EQ(driver->OrderCursor, 0);
    EXPECT_EQ(driver->OrderEnd, 1) << "slot 0 waits: the table is cleared";
    EXPECT_EQ(driver->Orders[1], wait);

    // Cursor 2 is already on the first free slot, so the jump finds no further order and ends at
    // slot 0 with a cleared table.
    set_orders({prepare}, 2);
    reset_log_state();
    driver->JumpToNextOrder();
    EXPECT_EQ(driver->OrderCursor, 0);
    EXPECT_EQ(driver->Orders[1], wait);
    EXPECT_TRUE(logged("--> OrdersClear"));
    EXPECT_TRUE(logged("--> JumpToNextOrder"));
}

TEST_F(OrdersTest, JumpingToTheFirstOrderAppliesIt) {
    set_orders({obey, shunt}, 2);
    driver->DriveFlags &= ~drive_flags::train_running;
    driver->JumpToFirstOrder();
    EXPECT_EQ(driver->OrderCursor, 1);
    EXPECT_NE(driver->DriveFlags & drive_flags::train_running, 0u);
    EXPECT_TRUE(logged("--> JumpToFirstOrder"));
    // An end of 0 is raised to 1, which keeps slot 0 outside the range of stored orders.
    driver->OrderEnd = 0;
    driver->JumpToFirstOrder();
    EXPECT_EQ(driver->OrderEnd, 1);
}

TEST_F(OrdersTest, ApplyingAnOrderSetsItsLightsFlagsAndDirection) {
    struct row {
        unsigned order;
        bool lights_kept;
        bool doors;
        int wanted;           // TravelDirectionWanted after, from TravelDirection 1 and wanted 1
        int running;          // train-running bit after, from set: 1 or 0
        int uncouple;         // UncoupleCount after, from -2
    };
    // Plain Obey_train alone keeps the lights, and Connect and Shunt ask for the doors to be
    // closed. The reverse bit turns the wanted direction to -1. Connect by itself stops the
    // running state, but joined with reverse it does not, because the direction has to change
    // first. The undefined code 3 resets the lights and leaves the rest.
    const row rows[] = {
        {obey, true, false, 1, 1, -2},       {connect, false, true, 1, 0, -2},  {shunt, false, true, 1, 1, -2},
        {disconnect, false, false, 1, 1, 0}, {reverse, false, false, -1, 1, -2}, {reverse | obey, false, false, -1, 1, -2},
        {reverse | connect, false, true, -1, 1, -2}, {3, false, false, 1, 1, -2},
    };
    // The consist scan of a driving order takes the travel direction from the active cab.
    driver->OccupiedPhysics->ActivatedCab = 1;
    for (const row &r : rows) {
        // Several rows share the name Change_direction, so the number is needed to tell 4, 68 and
        // 12 apart.
        SCOPED_TRACE(order_name(r.order) + std::string(" ") + std::to_string(r.order));
        set_orders({r.order}, 1);
        // Every input is set anew for each row, since the previous order has already changed the
        // lights, flags, direction and count.
        driver->FrontLightsWanted = 5;
        driver->RearLightsWanted = 6;
        driver->DriveFlags = 0x182 | drive_flags::train_running;
        driver->TravelDirection = 1;
        driver->TravelDirectionWanted = 1;
        driver->UncoupleCount = -2;
        driver->ApplyCurrentOrder();
        EXPECT_EQ(driver->FrontLightsWanted, r.lights_kept ? 5 : -1);
        EXPECT_EQ(driver->RearLightsWanted, r.lights_kept ? 6 : -1);
        EXPECT_EQ((driver->DriveFlags & drive_flags::doors_to_close) != 0, r.doors);
        EXPECT_EQ(driver->TravelDirectionWanted, r.wanted);
        EXPECT_EQ((driver->DriveFlags & drive_flags::train_running) != 0, r.running == 1);
        EXPECT_EQ(driver->UncoupleCount, r.uncouple);
    }
    // Disconnect turns a negative count such as -2 into 0, but must not overwrite one that is
    // still waiting to be carried out.
    set_orders({disconnect}, 1);
    driver->UncoupleCount = 3;
    driver->ApplyCurrentOrder();
    EXPECT_EQ(driver->UncoupleCount, 3) << "a pending count stays";
}

TEST_F(OrdersTest, AFullTableRefusesNewOrdersAndStaysUnchanged) {
    // Alternating two orders avoids the repeat check, so 63 pushes fill slots 1 to 63 and bring
    // OrderEnd to 64.
    for (int i = 0; i < 63; ++i) {
        driver->OrderPush(i % 2 == 0 ? shunt : obey);
    }
    ASSERT_EQ(driver->OrderEnd, 64);
    const auto before = driver->Orders;
    reset_log_state();
    driver->OrderPush(prepare);
    EXPECT_EQ(driver->Orders, before);
    EXPECT_EQ(driver->OrderEnd, 64);
    // A refusal writes this single line in place of the usual table dump, and the same message
    // also goes to errors.txt.
    EXPECT_EQ(log_lines(), (std::vector<std::string>{
                               "--> OrderPush: [Prepare_engine] refused, the 64 order slots of ve30-1 are full"}));
    EXPECT_NE(read_file("errors.txt").find("--> OrderPush: [Prepare_engine] refused"), std::string::npos);

    driver->OrdersClear();
    // The slots are written directly, so OrderEnd stays at 1. OrderNext still refuses, which shows
    // that it judges a slot by its content and not by OrderEnd.
    for (int slot = 1; slot < 64; ++slot) {
        driver->Orders[slot] = slot % 2 == 0 ? prepare : release;
    }
    const auto preparatory = driver->Orders;
    driver->OrderNext(obey);
    EXPECT_EQ(driver->Orders, preparatory) << "no free or driving slot is left";
    EXPECT_EQ(driver->OrderCursor, 0) << "the cursor does not move either";
    EXPECT_TRUE(logged("--> OrderNext: [Obey_train] refused"));

    // Slot 63 is odd and so holds release, which a push must keep; the next slot would be 64, one
    // past the last index.
    driver->OrderCursor = 63;
    driver->OrderEnd = 63;
    driver->OrderPush(shunt);
    EXPECT_EQ(driver->Orders, preparatory) << "the slot after a preparatory order at the end is past the table";
}

} // namespace
} // namespace vk38::test
