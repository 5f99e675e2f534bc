/*
 * Exercises ValidateParameters, the step that turns a filled-in vehicle record into a working one
 * by creating the valve, handles and pipes, deriving missing values, limiting table counts and
 * reporting inconsistencies through its result and the log. Most tests call set_up_braked for a
 * valid baseline, overwrite the fields of interest and then validate; the overrides have to come
 * after the baseline. The argument picks the starting state: true gives a vehicle ready to depart,
 * false a braked one. The final test runs the same step on definitions loaded from the data
 * folder.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <typeindex>
#include <typeinfo>

#include "foundation/config.h"
#include "foundation/log.h"
#include "physics/brakes/brake.h"
#include "physics/brakes/brake_cv1.h"
#include "physics/brakes/brake_est.h"
#include "physics/brakes/brake_ke.h"
#include "physics/brakes/brake_nest3.h"
#include "physics/brakes/brake_west.h"
#include "physics/brakes/driver_handle.h"
#include "physics/brakes/reservoir.h"
#include "physics/vehicle_physics.h"
#include "tests/physics/braked_vehicle.h"
#include "tests/physics/physics_state_test.h"

namespace {

using vk38::test::logged_part;

using vk38::test::set_up_braked;

constexpr double pi = 3.141592653589793;

// Each test gets a new fixture and so a new vehicle, but loops inside a test reuse the same one.
// The vehicle is a member, so its constructor has already run when SetUp begins.
class VehicleValidationTest : public vk38::test::PhysicsStateTest {
protected:
    TVehiclePhysics v{0.0, "wagon", "wagon-1", 0};
};

// One expected mapping from valve name to codes and class. type_index is used because type_info
// cannot be copied into a parameter. A log_line with no characters turns the log check off for
// that row.
struct valve_case {
    const char *name;
    int type;
    int family;
    std::type_index valve_class;
    const char *log_line;
};

class ValveKindTest : public VehicleValidationTest, public ::testing::WithParamInterface<valve_case> {};

TEST_P(ValveKindTest, ValveClassFollowsTheName) {
    const valve_case &c = GetParam();
    set_up_braked(v, c.name);
    // The two codes are checked before validation because set_up_braked already derives them from
    // the name. Validation then chooses the class.
    EXPECT_EQ(v.BrakeValveType, c.type);
    EXPECT_EQ(v.BrakeValveFamily, c.family);
    EXPECT_TRUE(v.ValidateParameters(false));
    // Stops here on a null pointer, since the next line dereferences it. typeid then yields the
    // exact dynamic class, so a class derived from the expected one does not pass.
    ASSERT_NE(v.Brake, nullptr);
    EXPECT_EQ(std::type_index(typeid(*v.Brake)), c.valve_class);
    if (*c.log_line != '\0')
        EXPECT_TRUE(logged_part(c.log_line));
    // Every valve starts braked with the pipe at LoPP.
    EXPECT_DOUBLE_EQ(v.PipePressure, 3.5);
    EXPECT_DOUBLE_EQ(v.Brake->AntiSlipPressure, v.MaxASBP);
}

// Several names share one class: W and K both give TWest, and ESt3D even shares type 19 with ESt3.
// Kg has a type of its own but gets the plain TBrake. "est3" differs from "ESt3" only in case and
// yet ends up as type 29 with TBrake, so names are matched case-sensitively. Test names are
// numbered by position, so a row inserted in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(
    Names, ValveKindTest,
    ::testing::Values(valve_case{"W", 1, 1, typeid(TWest), "XBT W, K"},
                      valve_case{"K", 5, 0, typeid(TWest), "XBT W, K"},
                      valve_case{"KE", 15, 6, typeid(TKE), "XBT WKE"},
                      valve_case{"EStED", 17, 7, typeid(TEStED), "XBT EStED"},
                      valve_case{"NESt3", 18, 0, typeid(TNESt3), "XBT NESt3, ESt3, ESt3AL2, ESt4"},
                      valve_case{"ESt3", 19, 5, typeid(TNESt3), "XBT NESt3, ESt3, ESt3AL2, ESt4"},
                      valve_case{"ESt3D", 19, 5, typeid(TNESt3), "XBT NESt3, ESt3, ESt3AL2, ESt4"},
                      valve_case{"LSt", 20, 7, typeid(TLSt), "XBT LSt"},
                      valve_case{"ESt4", 21, 5, typeid(TNESt3), "XBT NESt3, ESt3, ESt3AL2, ESt4"},
                      valve_case{"ESt3AL2", 22, 5, typeid(TNESt3), "XBT NESt3, ESt3, ESt3AL2, ESt4"},
                      valve_case{"EP2", 24, 5, typeid(TEStEP2), "XBT EP2"},
                      valve_case{"CV1_L_TR", 26, 9, typeid(TCV1L_TR), "XBT CV1_L_T"},
                      valve_case{"CV1", 27, 9, typeid(TCV1), "XBT CV1"},
                      valve_case{"Kg", 6, 0, typeid(TBrake), ""},
                      valve_case{"est3", 29, 0, typeid(TBrake), ""}));

struct handle_case {
    int code;
    std::type_index handle_class;
};

class TrainHandleKindTest : public VehicleValidationTest, public ::testing::WithParamInterface<handle_case> {};

TEST_P(TrainHandleKindTest, HandleClassFollowsTheCode) {
    set_up_braked(v, "ESt3");
    // Set after the baseline and before validation, because the handle object is created from the
    // code during ValidateParameters.
    v.BrakeHandle = GetParam().code;
    v.ValidateParameters(true);
    ASSERT_NE(v.TrainHandle, nullptr);
    EXPECT_EQ(std::type_index(typeid(*v.TrainHandle)), GetParam().handle_class);
}

// Codes 0, 1 and 7 have no class of their own in this table and must still yield a usable
// TDriverHandle, so the pointer is not left null for them.
INSTANTIATE_TEST_SUITE_P(Codes, TrainHandleKindTest,
                         ::testing::Values(handle_case{2, typeid(TFV4aM)}, handle_case{3, typeid(TM394)},
                                           handle_case{6, typeid(TFVel6)}, handle_case{8, typeid(TH14K1)},
                                           handle_case{11, typeid(Ttest)}, handle_case{12, typeid(TSt113)},
                                           handle_case{15, typeid(TMHZ_EN57)}, handle_case{16, typeid(TMHZ_K5P)},
                                           handle_case{0, typeid(TDriverHandle)},
                                           handle_case{1, typeid(TDriverHandle)},
                                           handle_case{7, typeid(TDriverHandle)}));

// Validates the same vehicle three times with different codes. Each call has to replace the
// LocalHandle left by the one before, so pointers to the old handle must not be kept across a
// validation.
TEST_F(VehicleValidationTest, LocalHandlesByCode) {
    set_up_braked(v, "ESt3");
    v.MaxLBP = 3.0;
    v.LocBrakeHandle = 8;
    v.ValidateParameters(false);
    // The exact class is asserted first because the static_cast below has no check of its own and
    // would be undefined behaviour on another handle type.
    ASSERT_EQ(std::type_index(typeid(*v.LocalHandle)), std::type_index(typeid(TH1405)));
    EXPECT_DOUBLE_EQ(static_cast<TH1405 &>(*v.LocalHandle).MaxPressure, 3.0);
    // The starting level depends on the handle class: 0.5 with TH1405, 0.0 with the TFD1 created
    // next.
    EXPECT_DOUBLE_EQ(v.LocalBrakeLevel, 0.5);

    v.LocBrakeHandle = 9;
    v.VehicleTypeBits = train_type::ezt;
    v.ValidateParameters(false);
    ASSERT_EQ(std::type_index(typeid(*v.LocalHandle)), std::type_index(typeid(TFD1)));
    EXPECT_DOUBLE_EQ(static_cast<TFD1 &>(*v.LocalHandle).Speed, 3.5);
    EXPECT_DOUBLE_EQ(v.LocalBrakeLevel, 0.0);

    v.LocBrakeHandle = 3;
    v.ValidateParameters(false);
    EXPECT_EQ(std::type_index(typeid(*v.LocalHandle)), std::type_index(typeid(TDriverHandle)));
}

// Both names build a TWest, but the table above gives W family 1 and K family 0. With BrakeSystem
// 0 only W is reported as inconsistent.
TEST_F(VehicleValidationTest, AValveWithoutABrakeSystemIsInconsistent) {
    set_up_braked(v, "W");
    v.BrakeSystem = 0;
    EXPECT_FALSE(v.ValidateParameters(false));
    set_up_braked(v, "K");
    v.BrakeSystem = 0;
    EXPECT_TRUE(v.ValidateParameters(false));
}

TEST_F(VehicleValidationTest, SeriesMotorCircuitsMustMatchThePoweredAxles) {
    set_up_braked(v, "ESt3");
    v.EngineType = engine_kind::ElectricSeriesMotor;
    v.Axle = "Bo'Bo'";
    v.PoweredAxles = 4;
    // One circuit of four motors in series gives 1 x 4 = 4, which equals PoweredAxles. With
    // SeriesCount 2 the product is 2 and validation returns false.
    v.RListTable[1].CircuitCount = 1;
    v.RListTable[1].SeriesCount = 4;
    EXPECT_TRUE(v.ValidateParameters(true));
    v.RListTable[1].SeriesCount = 2;
    EXPECT_FALSE(v.ValidateParameters(true));
    // SeriesCount is still 2 here, so the mismatch that has just failed now passes purely because
    // of the axle arrangement.
    v.Axle = "B'B'"; // driven in pairs: no count to match
    EXPECT_TRUE(v.ValidateParameters(true));
}

TEST_F(VehicleValidationTest, AuxiliaryReservoirFromTheCylinders) {
    set_up_braked(v, "ESt3");
    // Zero asks validation to derive the volume from the cylinders.
    v.BVV = 0.0;
    v.BCR = 0.2;
    v.BCD = 0.1;
    v.BCN = 2;
    v.ValidateParameters(false);
    // The cylinder volume term is 0.2 x 0.2 x 0.1 x 2 x pi = 0.02513. The factor 3.8 / 1.2 is
    // MaxBP / (5 - MaxBP) with the baseline MaxBP of 3.8, and the result is about 79.587.
    EXPECT_NEAR(v.BVV, 0.2 * 0.2 * 0.1 * 2 * pi * (3.8 / 1.2) * 1000.0, 1e-9);
    EXPECT_NEAR(v.BVV, 79.587, 0.001);

    // At or above 5 bar the formula has no meaning (division by 5 - MaxBP).
    for (const double max_bp : {5.0, 6.0}) {
        reset_log_state();
        // Has to be cleared in every round, because the previous validation stored a volume and a
        // non-zero BVV would no longer ask for the derivation.
        v.BVV = 0.0;
        v.MaxBP = max_bp;
        v.ValidateParameters(false);
        // 5.0 would divide by zero, and 6.0 would give 6 / -1, a negative volume. Both fall back
        // to 0.01, which keeps the reservoir pressure finite.
        EXPECT_DOUBLE_EQ(v.BVV, 0.01);
        EXPECT_TRUE(std::isfinite(v.Brake->GetAuxReservoirPressure()));
        EXPECT_TRUE(logged_part("Bad vehicle: MaxBP=")) << max_bp;
    }

    // MaxBP 0 is a valid input to the formula but yields a volume of zero, so the same minimum of
    // 0.01 applies.
    v.BVV = 0.0;
    v.MaxBP = 0.0;
    v.ValidateParameters(false);
    EXPECT_DOUBLE_EQ(v.BVV, 0.01);
}

TEST_F(VehicleValidationTest, PipesAreSizedByLengthAndDelayModes) {
    // The larger factor 0.792 applies to G with P, and to G with R only when the vehicle has
    // power. P alone, or G with R and no power, gives 0.507. The last two rows differ in nothing
    // but PWR.
    const struct {
        double length;
        int delays;
        double power;
        double factor;
    } cases[] = {
        {10.0, brake_delay_G | brake_delay_P, 0.0, 0.792},
        {20.0, brake_delay_G | brake_delay_P, 0.0, 0.792},
        {20.0, brake_delay_P, 0.0, 0.507},
        {20.0, brake_delay_G | brake_delay_R, 0.0, 0.507},
        {20.0, brake_delay_G | brake_delay_R, 2000.0, 0.792},
    };
    for (const auto &c : cases) {
        set_up_braked(v, "ESt3");
        v.L = c.length;
        v.BrakeDelays = c.delays;
        v.PWR = c.power;
        v.ValidateParameters(false);
        EXPECT_DOUBLE_EQ(v.PipeVolumeFactor, c.factor);
        // Lengths below 14 count as 14: a length of 10 gives 14.5 x 0.792 = 11.484, while 20 gives
        // 20.5 x 0.792 = 16.236. The brake pipe and the feed pipe get the same capacity.
        const double capacity = (std::max(c.length, 14.0) + 0.5) * c.factor;
        EXPECT_DOUBLE_EQ(v.BrakePipe->Capacity, capacity);
        EXPECT_DOUBLE_EQ(v.FeedPipe->Capacity, capacity);
        EXPECT_NEAR(v.BrakePipe->Pressure(), 3.5, 1e-12);
    }
}

TEST_F(VehicleValidationTest, ReadyAndBrakedStarts) {
    set_up_braked(v, "ESt3");
    v.BrakeHandle = 2; // positions: 3 running (0), 4 off (-2)
    v.Vv = 1.2;
    v.MinCP = 6.5;
    // Non-zero cab, reverser and direction values are set so that the checks below can tell a
    // reset from a field that was zero all along.
    v.ActivatedCab = 1;
    v.ReverserPosition = 1;
    v.DriveDirection = 1;
    EXPECT_TRUE(v.ValidateParameters(true));
    EXPECT_TRUE(logged_part("Ready to depart"));
    EXPECT_DOUBLE_EQ(v.PipePressure, 5.0);
    EXPECT_DOUBLE_EQ(v.PipeStartPressure, 5.0);
    EXPECT_DOUBLE_EQ(v.HandlePipePressure, 5.0);
    EXPECT_DOUBLE_EQ(v.BrakeCylinderPressure, 0.0);
    EXPECT_NEAR(v.Brake->GetCylinderPressure(), 0.0, 1e-9);
    // The reservoir holds pressure times volume: 6.5 x 1.2 x 0.98 = 7.644. The feed pipe takes the
    // pressure alone, 6.5 x 0.98 = 6.37. A ready start uses 0.98 of MinCP, the braked one below
    // 0.55.
    EXPECT_DOUBLE_EQ(v.MainReservoirAir, 6.5 * 1.2 * 0.98);
    EXPECT_DOUBLE_EQ(v.FeedPipePressure, 6.5 * 0.98);
    // With a cab activated the handle goes to its running position, which is 0 for this handle.
    EXPECT_DOUBLE_EQ(v.TrainBrakeHandle, 0.0);
    EXPECT_EQ(v.BrakeStep, 0);
    EXPECT_EQ(v.ReverserPosition, 0);
    EXPECT_EQ(v.DriveDirection, 0);

    // Without an active cab the handle moves to its off position, -2, even for a ready start.
    v.ActivatedCab = 0;
    v.ValidateParameters(true);
    EXPECT_DOUBLE_EQ(v.TrainBrakeHandle, -2.0);
    EXPECT_DOUBLE_EQ(v.TrainBrakeLevel, -2.0);

    // Clears the text of the two ready starts, so that the line found next must come from the
    // braked call.
    reset_log_state();
    v.ValidateParameters(false);
    EXPECT_TRUE(logged_part("Braked"));
    EXPECT_DOUBLE_EQ(v.PipePressure, 3.5);
    // The braked start fills the cylinder to 1.9, half of the 3.8 maximum, while the pipe drops to
    // 3.5. The reservoirs are charged to 0.55 of MinCP: 6.5 x 1.2 x 0.55 = 4.29.
    EXPECT_DOUBLE_EQ(v.BrakeCylinderPressure, 1.9);
    EXPECT_DOUBLE_EQ(v.AuxReservoirPressure, 100.0 * 3.8);
    EXPECT_DOUBLE_EQ(v.MainReservoirAir, 6.5 * 1.2 * 0.55);
    EXPECT_DOUBLE_EQ(v.FeedPipePressure, 6.5 * 0.55);
    EXPECT_DOUBLE_EQ(v.TrainBrakeHandle, -2.0);
}

TEST_F(VehicleValidationTest, FeedPipeOfAVehicleWithoutAMainReservoir) {
    // Without a reservoir of its own, the feed pipe is filled only if a coupler allows a main pipe
    // connection. One end is enough: the rear in the braked row, the front in the ready row. The
    // level is 5.1 for a braked start and 5.0 for a ready one.
    const struct {
        bool ready;
        int allowed_front;
        int allowed_rear;
        double feed;
    } cases[] = {
        {false, 3, 3, 0.0},
        {false, 3, 3 | coupling::main_pipe, 5.1},
        {true, 3 | coupling::main_pipe, 3, 5.0},
        {true, 3, 3, 0.0},
    };
    for (const auto &c : cases) {
        set_up_braked(v, "ESt3");
        v.Couplers[0].AllowedFlag = c.allowed_front;
        v.Couplers[1].AllowedFlag = c.allowed_rear;
        v.ValidateParameters(c.ready);
        EXPECT_DOUBLE_EQ(v.FeedPipePressure, c.feed);
        // The pipe object and the copy of its pressure in the vehicle have to agree after
        // validation.
        EXPECT_DOUBLE_EQ(v.FeedPipe->Pressure(), c.feed);
    }
}

TEST_F(VehicleValidationTest, LoadStageFromTheLoad) {
    const struct {
        double medium;
        float max_load;
        float load;
        int stage;
        double bcm; // the last change decides: raising gives BCMHi, lowering BCMlo
    } cases[] = {
        {0.0, 40.0f, 0.0f, 1, 4.5},  // raised to 3, lowered to 1
        {0.0, 0.0f, 0.0f, 3, 9.0},   // 0 is not below 0.45 x 0
        {2.6, 40.0f, 0.0f, 1, 4.5},  // 1 -> 2 -> 3, down to 2, down to 1
        {2.6, 40.0f, 16.0f, 2, 4.5}, // 0.40: below 0.45, not below 0.35
        {2.6, 40.0f, 20.0f, 2, 9.0}, // 0.50: one raise
        {2.6, 40.0f, 30.0f, 3, 9.0}, // 0.75: two raises
        {0.0, 40.0f, 30.0f, 3, 9.0},
    };
    for (const auto &c : cases) {
        set_up_braked(v, "ESt4");
        v.BrakeLoadStage = 1;
        v.TareMaxBP = 1.5;
        v.MedMaxBP = c.medium;
        // Starts at a value that is neither BCMlo nor BCMHi, so a run that never changes the stage
        // cannot pass by chance.
        v.BCM = 1.0;
        v.BCMlo = 4.5;
        v.BCMHi = 9.0;
        v.MaxLoad = c.max_load;
        v.LoadAmount = c.load;
        v.ValidateParameters(false);
        EXPECT_EQ(v.BrakeLoadStage, c.stage) << c.medium << " " << c.load;
        EXPECT_DOUBLE_EQ(v.BCM, c.bcm) << c.medium << " " << c.load;
    }

    // A curve by mass leaves the stage alone.
    set_up_braked(v, "ESt4");
    v.BrakeLoadStage = 1;
    v.MaxBPMass = 60000.0;
    v.MaxLoad = 40.0f;
    v.ValidateParameters(false);
    EXPECT_EQ(v.BrakeLoadStage, 1);
    EXPECT_FALSE(v.IncreaseBrakeLoadStage());
}

TEST_F(VehicleValidationTest, DelayModeAndDrawnDelays) {
    const struct {
        int delays;
        // Masks 1 and 3 select mode 1, 4 alone selects 4, and the other masks listed select 2.
        // That includes 5 and 0, where bit 2 is not set in the mask at all.
        int mode;
    } cases[] = {{1, 1}, {3, 1}, {4, 4}, {2, 2}, {5, 2}, {7, 2}, {0, 2}};
    for (const auto &c : cases) {
        set_up_braked(v, "ESt3");
        v.BrakeDelays = c.delays;
        v.ValidateParameters(false);
        EXPECT_EQ(v.BrakeDelayMode, c.mode) << c.delays;
    }

    set_up_braked(v, "ESt3");
    // A non-zero BDelay2 to BDelay4 is scaled by a drawn factor, and a zero one first takes a
    // default, 4 for BDelay2 and 25 for BDelay4. Since the factor varies, only its limits can be
    // checked: BDelay3 = 18 must land between 15.0 and 16.2. BDelay1 stays exactly as given.
    v.BDelay1 = 3.0;
    v.BDelay2 = 0.0;
    v.BDelay3 = 18.0;
    v.BDelay4 = 0.0;
    v.BrakeOpModes = 1;
    v.ValidateParameters(false);
    EXPECT_DOUBLE_EQ(v.BDelay1, 3.0);
    EXPECT_GE(v.BDelay2, 4.0 * 2.5 / 3.0);
    EXPECT_LE(v.BDelay2, 4.0 * 2.7 / 3.0);
    EXPECT_GE(v.BDelay3, 18.0 * 2.5 / 3.0);
    EXPECT_LE(v.BDelay3, 18.0 * 2.7 / 3.0);
    EXPECT_GE(v.BDelay4, 25.0 * 2.5 / 3.0);
    EXPECT_LE(v.BDelay4, 25.0 * 2.7 / 3.0);
    EXPECT_EQ(v.EN57BrakeMode, 1);
}

TEST_F(VehicleValidationTest, DerivedSwitchesAndCompressorSupply) {
    set_up_braked(v, "ESt3");
    v.AutoRelay = 1;
    v.SandCap = 300;
    v.EngineType = engine_kind::DieselEngine;
    // The supply code depends on the drive: a diesel engine turns 0 into 3, while the series motor
    // vehicle of type et22 below has its 1 turned into 0.
    v.CompressorPower = 0;
    v.ValidateParameters(true);
    EXPECT_TRUE(v.AutoRelayOn);
    EXPECT_DOUBLE_EQ(v.SandLeft, 300.0);
    EXPECT_EQ(v.CompressorPower, 3);

    set_up_braked(v, "ESt3");
    v.EngineType = engine_kind::ElectricSeriesMotor;
    v.CompressorPower = 1;
    v.VehicleTypeBits = train_type::et22;
    v.ValidateParameters(true);
    EXPECT_EQ(v.CompressorPower, 0);
}

TEST_F(VehicleValidationTest, MassAndWheelsMustBePositive) {
    const struct {
        double mass;
        double reduced;
        float wheel;
        const char *line;
    } cases[] = {
        {0.0, 0.0, 0.92f, "Bad vehicle: mass M + Mred is not positive"},
        {-100.0, 50.0, 0.92f, "Bad vehicle: mass M=-100"},
        {1.0e12, 0.0, 0.92f, "Bad vehicle: mass M=1e+12"},
        {20000.0, 0.0, 0.0f, "Bad vehicle: wheel diameter D=0"},
    };
    for (const auto &c : cases) {
        // The log is cleared for every row so that a message from an earlier row cannot satisfy
        // the search.
        reset_log_state();
        set_up_braked(v, "ESt3");
        v.M = c.mass;
        v.Mred = c.reduced;
        v.D = c.wheel;
        EXPECT_FALSE(v.ValidateParameters(false)) << c.line;
        EXPECT_TRUE(logged_part(c.line)) << c.line;
        // Validation still completes the record.
        EXPECT_NE(v.Brake, nullptr);
        EXPECT_NE(v.BrakePipe, nullptr);
    }
}

TEST_F(VehicleValidationTest, CountsAreLimitedToTheirTablesNamingTheFile) {
    set_up_braked(v, "ESt3");
    v.DefinitionPath = "dynamic/velmora/x/x.fiz";
    v.EngineType = engine_kind::ElectricSeriesMotor;
    v.MCPN = 100;
    v.SCPN = 50;
    v.RListSize = 70;
    v.LightsListSize = 40;
    v.Default = 30;
    // Going over a limit is repaired and logged but does not make the vehicle invalid, so the
    // result stays true.
    EXPECT_TRUE(v.ValidateParameters(false));
    EXPECT_EQ(v.MCPN, 64);
    EXPECT_EQ(v.SCPN, 10);
    EXPECT_EQ(v.RListSize, 64);
    EXPECT_EQ(v.LightsListSize, 16);
    EXPECT_EQ(v.Default, 16);
    // The lights position is taken from Default after the limit has been applied: 16, not 30.
    EXPECT_EQ(v.LightsPosition, 16);
    EXPECT_TRUE(logged_part("Bad vehicle: MCPN=100 limited to 64 (file \"dynamic/velmora/x/x.fiz\")"));
    EXPECT_TRUE(logged_part("Bad vehicle: SCPN=50 limited to 10"));
    EXPECT_TRUE(logged_part("Bad vehicle: LightsList Default=30 limited to 16"));

    // The drives that read the ffList and the shunt thresholds by these counts.
    set_up_braked(v, "ESt3");
    v.EngineType = engine_kind::DieselElectric;
    // 40 and 9 would fit the series motor limits of 64 and 10. This drive allows 32 and 7, so the
    // limits must be chosen by EngineType. A negative count becomes 0.
    v.MCPN = 40;
    v.SCPN = 9;
    v.RListSize = -3;
    v.ValidateParameters(false);
    EXPECT_EQ(v.MCPN, 32);
    EXPECT_EQ(v.SCPN, 7);
    EXPECT_EQ(v.RListSize, 0);

    set_up_braked(v, "ESt3");
    v.EngineType = engine_kind::ElectricInductionMotor;
    // 40 was within the limit of 64 for the series motor, but the induction motor drive stops at
    // 32.
    v.RListSize = 40;
    v.ValidateParameters(false);
    EXPECT_EQ(v.RListSize, 32);
}

TEST_F(VehicleValidationTest, AbsurdLengthAndReservoirAreRefused) {
    set_up_braked(v, "ESt3");
    v.L = -5.0;
    v.Vv = 1.0e300;
    v.ValidateParameters(true);
    // A refused value becomes zero instead of being cut to the nearest limit. Pipe sizing still
    // works with a length of 0, as it counts anything below 14 as 14.
    EXPECT_DOUBLE_EQ(v.L, 0.0);
    EXPECT_DOUBLE_EQ(v.Vv, 0.0);
    EXPECT_TRUE(logged_part("Bad vehicle: L=-5 refused"));
    EXPECT_TRUE(logged_part("Bad vehicle: Vv=1e+300 refused"));
    EXPECT_TRUE(std::isfinite(v.MainReservoirAir));
}

TEST_F(VehicleValidationTest, ShippedVehiclesValidate) {
    const std::filesystem::path root = vk38::test::source_dir() / "data" / "dynamic" / "velmora";
    TVehiclePhysics loco(0.0, "ve30", "VE30-424", 1);
    // The folder is passed as a string with a trailing slash. ASSERT stops the test if loading
    // fails, since the checks that follow would then describe a vehicle without its definition.
    ASSERT_TRUE(loco.LoadDefinitionFile((root / "ve30").string() + "/"));
    EXPECT_TRUE(loco.ValidateParameters(false));
    EXPECT_EQ(std::type_index(typeid(*loco.Brake)), std::type_index(typeid(TNESt3)));
    EXPECT_EQ(std::type_index(typeid(*loco.TrainHandle)), std::type_index(typeid(TFV4aM)));
    EXPECT_EQ(std::type_index(typeid(*loco.LocalHandle)), std::type_index(typeid(TFD1)));
    // Braked start with a main reservoir: 0.55 of a MinCP of 6.5, so 3.575.
    EXPECT_DOUBLE_EQ(loco.FeedPipePressure, 6.5 * 0.55);

    TVehiclePhysics wagon(0.0, "gk27", "GK27-101", 0);
    ASSERT_TRUE(wagon.LoadDefinitionFile((root / "gk27").string() + "/"));
    EXPECT_TRUE(wagon.ValidateParameters(true));
    EXPECT_EQ(wagon.BrakeLoadStage, 1); // empty
    // An empty wagon ends with a lowering step, which leaves the low value in BCM, as in the load
    // stage cases above.
    EXPECT_DOUBLE_EQ(wagon.BCM, 4.5);
    EXPECT_DOUBLE_EQ(wagon.FeedPipePressure, 0.0);

    for (const char *type : {"dk41", "ei52"}) {
        TVehiclePhysics unit(0.0, type, std::string(type) + "-1", 1);
        ASSERT_TRUE(unit.LoadDefinitionFile((root / type).string() + "/"));
        EXPECT_TRUE(unit.ValidateParameters(true)) << type;
        EXPECT_NE(unit.Brake, nullptr);
    }
    // Comes last so that all four vehicles have been validated. A count that was cut to its limit
    // logs this prefix while ValidateParameters still returns true, so the results above would not
    // reveal it.
    EXPECT_FALSE(logged_part("Bad vehicle:"));
}

} // namespace
