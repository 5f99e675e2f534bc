/*
 * Builds small sets of vehicles through the DriverTest fixture, puts a TAutoDriver on one of them
 * and checks the driver's public fields and answers. Many cases read values straight after
 * construction, so whatever the constructor takes from the vehicle or from the global settings has
 * to be in place before the driver is made. Later cases feed the driver by hand with speed
 * commands, a timetable, a scan table or another vehicle to move to, and compare what it stores.
 * The physics log cases follow the same path as far as the file on disk.
 */
#include "foundation/config.h"
#include "scene/basic_node.h"
#include "tests/ai/driver_test_support.h"
#include "track/track.h"

#include <filesystem>
#include <numbers>
#include <sstream>

namespace vk38::test {
namespace {

namespace fs = std::filesystem;

// The value -1 stands for a missing limit, so the other argument wins whichever side it is on, and
// two missing limits give -1 again. A plain minimum would turn {-1, 40} into -1. Zero is a real
// limit: {0, -1} gives 0.
TEST(MinSpeedLimit, MinusOneIsNoLimit) {
    struct row {
        double a, b, result;
    };
    const row rows[] = {{-1, 40, 40}, {40, -1, 40}, {-1, -1, -1}, {30, 50, 30}, {50, 30, 30}, {0, -1, 0}, {20, 20, 20}};
    for (const row &r : rows) {
        EXPECT_DOUBLE_EQ(min_speed_limit(r.a, r.b), r.result) << r.a << ", " << r.b;
    }
}

// The texts belong to codes 1 to 12. Code 0 and codes outside the range give an empty string and
// not a null pointer, which EXPECT_STREQ would count as different from "".
TEST(StopReasonNames, EveryReasonHasItsTextAndOthersNone) {
    EXPECT_STREQ(stop_reason_name(0), "");
    EXPECT_STREQ(stop_reason_name(1), "Off");
    EXPECT_STREQ(stop_reason_name(5), "Change direction");
    EXPECT_STREQ(stop_reason_name(8), "A command");
    EXPECT_STREQ(stop_reason_name(12), "Error");
    EXPECT_STREQ(stop_reason_name(13), "");
    EXPECT_STREQ(stop_reason_name(-1), "");
}

// Type bits change only the braking deceleration among the category 1 rows, while categories 2 and
// 3 share one set of road values. The rows are initialised by position, so a new column has to be
// added at the same place in the struct and in each row.
TEST_F(DriverTest, DefaultsFollowTheVehicleCategoryAndTrainType) {
    struct row {
        const char *what;
        int category;
        int type_bits;
        double distance_factor, obstacle_margin, above, below, deceleration, restart_delay, acceleration_limit;
    };
    const row rows[] = {
        {"locomotive", 1, 0, 0.06, 50, 5, 5, -0.2, 65, 0.85},
        {"multiple unit", 1, train_type::ezt, 0.06, 50, 5, 5, -0.55, 65, 0.85},
        {"railcar", 1, train_type::dmu, 0.06, 50, 5, 5, -0.45, 65, 0.85},
        {"road vehicle", 2, 0, 0.03, 5, 10, 2, -0.2, 3, 2.0},
        {"road-rail vehicle", 3, 0, 0.03, 5, 10, 2, -0.2, 3, 2.0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        TDynamicObject &v = vehicle("gk27-1", r.category, r.type_bits);
        // No other driver method is called before the checks, so the constructor alone must derive
        // these values from the category and type bits already set on the vehicle.
        const TAutoDriver driver(true, &v, nullptr, true);
        EXPECT_DOUBLE_EQ(driver.BrakingDistanceFactor, r.distance_factor);
        EXPECT_DOUBLE_EQ(driver.ObstacleMargin, r.obstacle_margin);
        EXPECT_DOUBLE_EQ(driver.SpeedToleranceAbove, r.above);
        EXPECT_DOUBLE_EQ(driver.SpeedToleranceBelow, r.below);
        EXPECT_DOUBLE_EQ(driver.BrakingDeceleration, r.deceleration);
        EXPECT_DOUBLE_EQ(driver.RestartDelay, r.restart_delay);
        EXPECT_DOUBLE_EQ(driver.AccelerationLimit, r.acceleration_limit);
        // Kept out of the table because it is the same for these categories and types.
        EXPECT_DOUBLE_EQ(driver.ControlInterval, 0.5);
    }
}

TEST_F(DriverTest, ANewDriverKnowsItsConsistAndHasNoOrders) {
    TDynamicObject &front = vehicle("ve30-1");
    TDynamicObject &middle = vehicle("ve30-2");
    TDynamicObject &rear = vehicle("ve30-3");
    TDynamicObject &beyond = vehicle("ve30-4");
    // The consist runs front, middle, rear: coupler 0 of each vehicle is joined to coupler 1 of
    // the one before it.
    link(middle, 0, front, 1, coupling::mechanical | coupling::brake_pipe);
    link(middle, 1, rear, 1, coupling::mechanical);
    link(rear, 0, beyond, 0, coupling::brake_pipe); // not held mechanically
    // Set before the driver is built, because the constructor takes the wanted travel direction
    // from the active cab; the check below expects this same -1.
    middle.Physics->ActivatedCab = -1;
    const TAutoDriver driver(true, &middle, nullptr, true);
    EXPECT_EQ(driver.Vehicle, &middle);
    EXPECT_EQ(driver.FrontVehicle, &front);
    // The walk passes from middle to rear on the mechanical bit alone and stops there, since the
    // link to the fourth vehicle carries only the brake pipe. The mechanical bit therefore decides
    // what belongs to the consist.
    EXPECT_EQ(driver.RearVehicle, &rear);
    EXPECT_EQ(driver.OccupiedPhysics, middle.Physics.get());
    EXPECT_EQ(driver.TractionPhysics, middle.Physics.get());
    EXPECT_EQ(driver.TravelDirectionWanted, -1) << "the active cab";
    EXPECT_EQ(driver.VehicleTypeName, "ve30-2");
    EXPECT_EQ(driver.VehicleName(), "ve30-2");
    EXPECT_TRUE(driver.AIControlled);
    EXPECT_EQ(driver.DriveFlags, 0x182u | drive_flags::drives_consist);
    EXPECT_EQ(driver.TimetableName(), "none");
    EXPECT_EQ(driver.TimetableStationCount(), 0);
    // Slot 0 holds Wait_for_orders and OrderEnd is one past the last slot in use, so cursor 0 with
    // end 1 is an empty queue.
    EXPECT_EQ(driver.OrderCursor, 0);
    EXPECT_EQ(driver.OrderEnd, 1);
    EXPECT_EQ(driver.CurrentOrderText(), "[0] Wait_for_orders");
    EXPECT_EQ(driver.StopReason, 1);
    EXPECT_STREQ(stop_reason_name(driver.StopReason), "Off");
    EXPECT_EQ(driver.ScanLastIndex, -1);
    EXPECT_EQ(driver.ScanDirection, 0);
    EXPECT_TRUE(logged("--> OrdersClear"));

    // The first and last arguments both differ from the driver above: AIControlled stays off, and
    // the flags are the same base value without drives_consist.
    const TAutoDriver passenger(false, &middle, nullptr, false);
    EXPECT_EQ(passenger.DriveFlags, 0x182u);
    EXPECT_FALSE(passenger.AIControlled);
}

// The category defaults need the physics. Without it the obstacle margin stays 0, where the table
// above has 50 or 5, yet the vehicle still counts as its own front vehicle.
TEST_F(DriverTest, WithoutPhysicsTheDriverKeepsItsInitialValues) {
    TDynamicObject bare;
    const TAutoDriver driver(true, &bare, nullptr, false);
    EXPECT_EQ(driver.OccupiedPhysics, nullptr);
    EXPECT_EQ(driver.VehicleName(), "none");
    EXPECT_EQ(driver.VehicleTypeName, "");
    EXPECT_EQ(driver.TravelDirectionWanted, 0);
    EXPECT_DOUBLE_EQ(driver.ObstacleMargin, 0.0);
    EXPECT_DOUBLE_EQ(driver.BrakingDeceleration, -0.2);
    EXPECT_EQ(driver.FrontVehicle, &bare);
    // A driver with no vehicle at all must still answer distance queries, hence the fixed fallback
    // of 10000.
    const TAutoDriver unbound;
    EXPECT_EQ(unbound.Vehicle, nullptr);
    EXPECT_EQ(unbound.FrontVehicle, nullptr);
    EXPECT_DOUBLE_EQ(unbound.ObstacleDistance(), 10000.0) << "nothing ahead without a front vehicle";
}

TEST_F(DriverTest, DriveParametersWaitForTheRelayAndShortenUnderBraking) {
    TDynamicObject &v = vehicle("ve30-1");
    // The constructor already computes the interval, so the delay has to be set first. With the
    // controller at step 0 it is added to the base: 0.5 + 0.7 = 1.2.
    v.Physics->IniCDelay = 0.7;
    TAutoDriver driver(true, &v, nullptr, true);
    EXPECT_DOUBLE_EQ(driver.ControlInterval, 1.2) << "controller at 0: the relay's first delay";
    v.Physics->MainControllerStep = 3;
    driver.SetDriveParameters();
    EXPECT_DOUBLE_EQ(driver.ControlInterval, 0.5);
    // Brake step 2 halves the interval to 0.25, while step 1 further down leaves it at 0.5. That
    // return to 0.5 also shows that each call computes the interval afresh and does not halve the
    // previous result.
    v.Physics->BrakeStep = 2;
    driver.SetDriveParameters();
    EXPECT_DOUBLE_EQ(driver.ControlInterval, 0.25);
    v.Physics->BrakeStep = 1;
    driver.SetDriveParameters();
    EXPECT_DOUBLE_EQ(driver.ControlInterval, 0.5);
}

// The horn is armed when a category 1 vehicle stands still and is told to move, forwards or
// backwards. A speed of 0.5 is too small to count, and the flags and orders in the later rows
// block it. The stop reason, both speeds and the restart timer are set whether or not the horn is
// armed.
TEST_F(DriverTest, ASpeedCommandArmsTheDepartureHornOnlyForAStandingTrain) {
    struct row {
        const char *what;
        unsigned order;
        double speed;
        double vehicle_kmh;
        int category;
        std::uint32_t extra_flags;
        bool horn;
    };
    const row rows[] = {
        {"standing train told to go", order_code::obey_train, 40, 0, 1, 0, true},
        {"backwards", order_code::obey_train, -1, 0, 1, 0, true},
        {"waiting for orders", order_code::wait_for_orders, 40, 0, 1, 0, true},
        {"shunting", order_code::shunt, 40, 0, 1, 0, true},
        {"creeping speed", order_code::obey_train, 0.5, 0, 1, 0, false},
        {"already moving", order_code::obey_train, 40, 5, 1, 0, false},
        {"road vehicle", order_code::obey_train, 40, 0, 2, 0, false},
        {"horn given", order_code::obey_train, 40, 0, 1, drive_flags::departure_horn_given, false},
        {"coupling approach", order_code::obey_train, 40, 0, 1, drive_flags::coupling_approach, false},
        {"releasing the engine", order_code::release_engine, 40, 0, 1, 0, false},
        {"changing direction alone", order_code::change_direction, 40, 0, 1, 0, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        TDynamicObject &v = vehicle("ve30-1", r.category);
        v.Physics->SpeedKmh = r.vehicle_kmh;
        TAutoDriver driver(true, &v, nullptr, true);
        // The order is written straight into slot 1 and the cursor moved onto it, so the row's
        // order is the current one without the queueing methods adding anything of their own.
        driver.Orders[1] = r.order;
        driver.OrderCursor = 1;
        driver.DriveFlags |= r.extra_flags;
        // Reason 3 is passed along with a non-zero speed to show that it is dropped: the stop
        // reason must end up 0.
        driver.SetSpeedCommand(r.speed, 20, 3);
        EXPECT_EQ((driver.DriveFlags & drive_flags::departure_horn_wanted) != 0, r.horn);
        EXPECT_EQ(driver.StopReason, 0) << "a speed clears the stop reason";
        EXPECT_DOUBLE_EQ(driver.OrderedSpeed, r.speed);
        EXPECT_DOUBLE_EQ(driver.NextSpeed, 20);
        // The timer starts at the negated delay. With the defaults checked above that is -65 for
        // the category 1 rows and -3 for the road vehicle.
        EXPECT_DOUBLE_EQ(driver.RestartTimer, -driver.RestartDelay);
    }
    TDynamicObject &v = vehicle("ve30-1");
    TAutoDriver driver(true, &v, nullptr, true);
    // With speed 0 the given reason replaces the "Off" that a new driver starts with.
    driver.SetSpeedCommand(0, 0, 7);
    EXPECT_EQ(driver.StopReason, 7);
    EXPECT_STREQ(stop_reason_name(driver.StopReason), "Block");
    driver.SetSpeedCommand(0, 10, 0);
    EXPECT_EQ(driver.StopReason, 7) << "reason 0 keeps the stop reason";
    EXPECT_DOUBLE_EQ(driver.NextSpeed, 10);
    EXPECT_EQ(driver.DriveFlags & drive_flags::departure_horn_wanted, 0u);
    // Stop times are stored negated, as the restart timer is: 12.5 becomes -12.5.
    driver.SetStopTime(12.5);
    EXPECT_DOUBLE_EQ(driver.StopTimer, -12.5);
}

TEST_F(DriverTest, ThePhysicsLogHasItsHeaderAndOneLineOfTheHeadersUnitsPerCall) {
    // Must be on before the driver is built, because the constructor opens the log and writes the
    // header.
    PhysicsLogFlag = true;
    TDynamicObject &v = vehicle("A1");
    TVehiclePhysics &p = *v.Physics;
    TAutoDriver driver(true, &v, nullptr, true);
    const std::string header =
        "Time[s] Velocity[m/s] Acceleration[m/ss] Coupler.Dist[m] Coupler.Force[N] TractionForce[kN] "
        "FrictionForce[kN] BrakeForce[kN] BrakePress[MPa] PipePress[MPa] MotorCurrent[A] MCP SCP BCP LBP Direction "
        "Command CVal1 CVal2 Security Wheelslip EngineTemp[Deg] OilTemp[Deg] WaterTemp[Deg] WaterAuxTemp[Deg]\r\n";
    // Read while the log is still open, so the header has to have reached the disk by the end of
    // construction.
    EXPECT_EQ(read_file("physicslog/A1.dat"), header);

    driver.ElapsedTime = 1.25;
    // The velocity column is the wheel circumference times the revolutions, without the sign:
    // 3.14159 * 1.0 * 5.0 = 15.7080.
    p.D = 1.0;
    p.WheelRevs = -5.0;
    p.Acceleration = 0.3;
    p.Couplers[1].Gap = 0.02;
    p.Couplers[1].CouplerForceN = 1500.0;
    // These forces are held in newtons and logged in kilonewtons, so 120000 becomes 120.0000. The
    // coupler force above stays in newtons, as its header says.
    p.TractionForce = 120000.0;
    p.ResistanceForce = 4500.0;
    p.BrakeForce = 0.0;
    // Pressures are divided by ten to reach the header's MPa: 3.8 is logged as 0.3800 and 5.0 as
    // 0.5000.
    p.BrakeCylinderPressure = 3.8;
    p.PipePressure = 5.0;
    p.MotorCurrent = 410.0;
    p.MainControllerStep = 12;
    p.SecondControllerStep = 2;
    p.TrainBrakeHandle = 1.5;
    p.LocalBrakeLevel = 0.3;
    p.ReverserPosition = 1;
    p.PendingValue1 = 2.0;
    p.PendingValue2 = -1.0;
    p.SecurityState = 3;
    p.WheelSlip = true;
    p.EngineTemperature = 70.0f;
    p.OilTemperature = 60.0f;
    p.WaterTemperature = 55.5f;
    p.AuxWaterTemperature = 41.0f;
    // No command is pending for this first line, so the column reads "none". An empty field would
    // shift the columns after it for a reader that splits on spaces.
    driver.WritePhysicsLogLine();
    p.PendingCommand = "SetVelocity";
    p.WheelSlip = false;
    driver.WritePhysicsLogLine();
    driver.ClosePhysicsLog();
    // Comes after the close on purpose: the call has to return without reopening the file or
    // adding a third line.
    driver.WritePhysicsLogLine();

    const std::string first =
        "1.2500 15.7080 0.3000 0.0200 1500.0000 120.0000 4.5000 0.0000 0.3800 0.5000 410.0000 12 2 1.5000 0.3000 1 "
        "none 2.0000 -1.0000 3 1 70.0000 60.0000 55.5000 41.0000\r\n";
    const std::string second =
        "1.2500 15.7080 0.3000 0.0200 1500.0000 120.0000 4.5000 0.0000 0.3800 0.5000 410.0000 12 2 1.5000 0.3000 1 "
        "SetVelocity 2.0000 -1.0000 3 0 70.0000 60.0000 55.5000 41.0000\r\n";
    EXPECT_EQ(read_file("physicslog/A1.dat"), header + first + second) << "nothing is written once it is closed";
    // Splitting on whitespace counts the values the way a reader of the log would. The 25 values
    // match the 25 header names.
    std::istringstream values(first);
    int count = 0;
    for (std::string value; values >> value;) {
        ++count;
    }
    EXPECT_EQ(count, 25);
}

// Only the part after the last slash is used, and the space and colon in it become underscores:
// "../dk41/A 2:x" gives A_2_x.
TEST_F(DriverTest, ThePhysicsLogIsNamedByASafeLastComponentOfTheVehicleName) {
    PhysicsLogFlag = true;
    TDynamicObject &v = vehicle("../dk41/A 2:x");
    const TAutoDriver driver(true, &v, nullptr, true);
    EXPECT_TRUE(fs::is_regular_file(dir / "physicslog" / "A_2_x.dat"));
    // Taken as a path from the log folder, the raw name would lead to this place beside it.
    EXPECT_FALSE(fs::exists(dir / "dk41"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "physicslog"), fs::directory_iterator()), 1);
}

TEST_F(DriverTest, WithoutTheSettingOrAWritableFolderNothingIsLogged) {
    TDynamicObject &v = vehicle("A1");
    {
        // The inner scope destroys this driver before the setting is switched on, so the second
        // half starts with a driver that has seen the setting.
        TAutoDriver driver(true, &v, nullptr, true);
        driver.WritePhysicsLogLine();
    }
    EXPECT_FALSE(fs::exists(dir / "physicslog")) << "off by default";

    PhysicsLogFlag = true;
    // A regular file under the folder's name makes it impossible to create the folder.
    // Construction must still succeed, with the log left closed and later writes doing nothing.
    write_file("physicslog", "a file where the folder should be");
    TAutoDriver driver(true, &v, nullptr, true);
    EXPECT_FALSE(driver.PhysicsLog.is_open());
    driver.WritePhysicsLogLine();
    EXPECT_EQ(read_file("physicslog"), "a file where the folder should be");
}

TEST_F(DriverTest, TheNextStopShowsTheCurrentStationsTimes) {
    TDynamicObject &v = vehicle("ve30-1");
    TAutoDriver driver(true, &v, nullptr, true);
    // The first row has only a departure, the second likewise, and the last has only an arrival.
    // CurrentStation counts from 1, as the Rows index used below does.
    give_timetable(driver, "t1",
                   drawn_timetable("t1", "Vardel", "Morvik",
                                   {{"0", "40", "Vardel", "", "", "8.07"}, {"1", "_", "Tesmin", "", "", "10.30"},
                                    {"2", "_", "Morvik", "10.02", "", ""}}));
    driver.NextStationText = "Vardel";
    driver.Timetable->CurrentStation = 1;
    // The row was drawn without an arrival. Setting the minute alone is enough to make the text
    // show 8:05 before the departure at 8:07.
    driver.Timetable->Rows[1].ArrivalMinute = 5;
    EXPECT_EQ(driver.NextStopText(), "Vardel przyj.8:05 odj.8:07");
    driver.Timetable->CurrentStation = 2;
    driver.NextStationText = "Tesmin";
    EXPECT_EQ(driver.NextStopText(), "Tesmin odj.10:30") << "no arrival: only the departure";
    driver.Timetable->CurrentStation = 3;
    driver.NextStationText = "Morvik";
    // The last station has just the arrival 10.02, and the text repeats it as the departure.
    EXPECT_EQ(driver.NextStopText(), "Morvik przyj.10:02 odj.10:02");
    // The end-of-route text gives no stop line even though CurrentStation still points at the
    // third station.
    driver.NextStationText = "[End of route]";
    EXPECT_EQ(driver.NextStopText(), "");
    EXPECT_EQ(driver.RelationText(), "Vardel - Morvik");
    EXPECT_EQ(driver.TimetableName(), "t1");
    EXPECT_EQ(driver.TimetableStationCount(), 3);
    EXPECT_EQ(driver.TimetableStationIndex(), 3);
    EXPECT_TRUE(driver.StopsAtCurrentStation());
    EXPECT_EQ(driver.GetTimetable(), driver.Timetable.get());
}

TEST_F(DriverTest, TheObstacleIsWhatTheFrontVehicleFound) {
    TDynamicObject &front = vehicle("ve30-1");
    TDynamicObject &own = vehicle("ve30-2");
    link(own, 0, front, 1, coupling::mechanical);
    const TAutoDriver driver(true, &own, nullptr, true);
    front.ScanDistance = 312.5;
    // The driver's own vehicle gets the smaller distance so that using it, or taking the minimum
    // of the two, would fail the check. Both are set after construction, so the distance is read
    // at the time of the call.
    own.ScanDistance = 5.0;
    EXPECT_DOUBLE_EQ(driver.ObstacleDistance(), 312.5);
}

// The route sits in the top four bits of a row's flags. A row counts only when it names the asked
// track and has both the active and the track flag, and the first such row decides.
TEST_F(DriverTest, TheRouteThroughACrossingIsThatOfItsFirstActiveTrackRow) {
    TTrack crossing(scene::node_header{0.0, -1.0, "x1", "track"});
    TTrack other(scene::node_header{0.0, -1.0, "t1", "track"});
    TAutoDriver driver;
    EXPECT_EQ(driver.PlannedRouteThrough(&crossing), 0) << "an empty table";
    const auto row = [](TTrack *track, std::uint32_t flags) {
        TScanPoint point;
        point.Track = track;
        point.Flags = flags;
        return point;
    };
    const std::uint32_t in_use = scan_flags::active | scan_flags::track;
    // For the crossing, the first row lacks the active flag and the second lacks the track flag,
    // so routes 3 and 1 are skipped. The fourth row gives 2, and the fifth, with 5, comes too
    // late.
    driver.ScanTable = {row(&crossing, scan_flags::track | (3u << 28)), row(&crossing, scan_flags::active | (1u << 28)),
                        row(&other, in_use | (4u << 28)), row(&crossing, in_use | (2u << 28)),
                        row(&crossing, in_use | (5u << 28))};
    EXPECT_EQ(driver.PlannedRouteThrough(&crossing), 2);
    EXPECT_EQ(driver.PlannedRouteThrough(&other), 4);
    // The four bits are read as a signed number, so the range is -8 to 7: 0xF gives -1 and 0x8
    // gives -8. An unsigned shift would return 15 and 8.
    driver.ScanTable[3].Flags = in_use | 0xF0000000u;
    EXPECT_EQ(driver.PlannedRouteThrough(&crossing), -1) << "a signed route";
    driver.ScanTable[3].Flags = in_use | 0x80000000u;
    EXPECT_EQ(driver.PlannedRouteThrough(&crossing), -8);
}

TEST_F(DriverTest, TheDriverMovesIntoAnotherVehicleAndHandsOverThatOnesDriver) {
    TDynamicObject &a = vehicle("ve30-1");
    TDynamicObject &b = vehicle("ve30-2");
    TAutoDriver *moving = a.CreateDriver("1", true);
    TAutoDriver *staying = b.CreateDriver("1", true);
    EXPECT_TRUE(moving->AIControlled);
    EXPECT_NE(moving->DriveFlags & drive_flags::drives_consist, 0u);
    EXPECT_EQ(moving->OccupiedPhysics, a.Physics.get());

    // The two vehicles exchange ownership of their drivers. The objects are not recreated, so both
    // raw pointers stay valid and can be compared with the owners afterwards.
    moving->TransferToVehicle(&b);
    EXPECT_EQ(b.Driver.get(), moving);
    EXPECT_EQ(a.Driver.get(), staying);
    EXPECT_EQ(moving->Vehicle, &b);
    EXPECT_EQ(moving->OccupiedPhysics, b.Physics.get());
    EXPECT_EQ(moving->TractionPhysics, b.Physics.get());
    EXPECT_EQ(staying->Vehicle, &a);
    EXPECT_EQ(staying->OccupiedPhysics, a.Physics.get());

    TDynamicObject &c = vehicle("ve30-3");
    moving->TransferToVehicle(&c);
    EXPECT_EQ(c.Driver.get(), moving);
    EXPECT_EQ(b.Driver, nullptr) << "the other vehicle had no driver to hand over";

    // This driver lives on the stack while the vehicle owns a different one. Moving it would hand
    // a vehicle an object it must not delete, so the call has to leave everything as it was.
    TAutoDriver loose(true, &a, nullptr, true);
    loose.TransferToVehicle(&b);
    EXPECT_EQ(loose.Vehicle, &a) << "a driver its vehicle does not own stays";
    EXPECT_EQ(b.Driver, nullptr);
}

TEST_F(DriverTest, TheDriverLeavingTheDrivenVehicleAsksTheCabToFollow) {
    TDynamicObject &a = vehicle("ve30-1");
    TDynamicObject &b = vehicle("ve30-2");
    TAutoDriver *moving = a.CreateDriver("1", true);
    // The request is global state shared between tests, so it is cleared before the first check.
    Global.vehicle_change_request = nullptr;
    moving->TransferToVehicle(&b);
    EXPECT_EQ(Global.vehicle_change_request, nullptr) << "no cab was bound to the vehicle left";

    // The cab is bound to the vehicle about to be left, which is what turns the next move into a
    // request naming the destination.
    b.CabBound = true;
    moving->TransferToVehicle(&a);
    EXPECT_EQ(Global.vehicle_change_request, &a);
    // Cleared again so that no pointer to this test's vehicle remains in the global state.
    Global.vehicle_change_request = nullptr;
}

} // namespace
} // namespace vk38::test
