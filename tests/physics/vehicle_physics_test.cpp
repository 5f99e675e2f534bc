#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "foundation/config.h"
#include "foundation/log.h"
#include "physics/vehicle_physics.h"
#include "tests/support/test_support.h"

namespace {

class VehiclePhysicsTest : public vk38::test::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        reset_log_state();
        reset_global_config();
    }
};

TEST_F(VehiclePhysicsTest, InitialSpeedIsSignedInVelocityAndAbsoluteInKmh) {
    const TVehiclePhysics backwards(-36.0, "qv12", "car 7", 1);
    EXPECT_DOUBLE_EQ(backwards.Velocity, -10.0);
    EXPECT_DOUBLE_EQ(backwards.SpeedKmh, 36.0);
    const TVehiclePhysics resting(0.0, "qv12", "car 8", 0);
    EXPECT_EQ(resting.Velocity, 0.0);
    EXPECT_EQ(resting.SpeedKmh, 0.0);
}

TEST_F(VehiclePhysicsTest, ConstructorTakesItsArgumentsAndLogsTheVehicle) {
    const TVehiclePhysics vehicle(0.0, "qv12", "car 7", -1);
    EXPECT_EQ(vehicle.DefinitionName, "qv12");
    EXPECT_EQ(vehicle.Name, "car 7");
    EXPECT_EQ(vehicle.OccupiedCab, -1);
    const auto lines = recent_log_lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "------------------------------------------------------");
    EXPECT_EQ(lines.back(), "init default physic values for car 7, [qv12]");
}

TEST_F(VehiclePhysicsTest, DefaultsBeforeAnyDefinition) {
    const TVehiclePhysics v(0.0, "qv12", "car", 1);
    EXPECT_EQ(v.Vmax, -1.0);
    EXPECT_DOUBLE_EQ(v.AwareMinSpeed, -0.1);
    EXPECT_EQ(v.Category, 1);
    EXPECT_FLOAT_EQ(v.Tw, 1.435f);
    EXPECT_FLOAT_EQ(v.RunningTrack.Width, 1.435f);
    EXPECT_EQ(v.RunningTrack.Category, 1);
    EXPECT_DOUBLE_EQ(v.RunningTrack.Friction, 0.15);
    EXPECT_DOUBLE_EQ(v.RunningTrack.Quality, 20.0);
    EXPECT_DOUBLE_EQ(v.RunningTrack.SpeedLimit, 100.0);
    EXPECT_DOUBLE_EQ(v.RunningShape.Len, 1.0);
    EXPECT_FLOAT_EQ(v.Floor, 0.96f);
    EXPECT_TRUE(v.BearingType);
    EXPECT_EQ(v.CompressorPower, 1);
    EXPECT_DOUBLE_EQ(v.AirLeakRate, 0.01);
    EXPECT_EQ(v.BrakeStep, -2);
    EXPECT_EQ(v.TrainBrakeHandle, -2.0);
    EXPECT_EQ(v.PendingMask, 4);
    EXPECT_EQ(v.CabSignalSpeed[0], -1);
    EXPECT_EQ(v.CabSignalSpeed[1], -1);
    EXPECT_EQ(v.LeftDoorsStayTimer, -1.0);
    EXPECT_TRUE(v.PhysicsActive);
    EXPECT_EQ(v.Brake, nullptr);
    EXPECT_EQ(v.TrainHandle, nullptr);
    EXPECT_EQ(v.BrakePipe, nullptr);
    EXPECT_EQ(v.CurrentBrakeRow.RowBrakeSystem, 1);
}

TEST_F(VehiclePhysicsTest, SuppliesAndCouplersStartWithTheirDefaults) {
    const TVehiclePhysics v(0.0, "qv12", "car", 1);
    for (const TPowerSupplyData *supply :
         {&v.EnginePower, &v.SystemPower, &v.Heating, &v.AlterHeating, &v.Light, &v.AlterLight}) {
        EXPECT_DOUBLE_EQ(supply->IntR, 0.001);
        EXPECT_EQ(supply->SourceType, 0);
        EXPECT_EQ(supply->MaxVoltage, 0.0);
    }
    for (const TCouplerData &c : v.Couplers) {
        EXPECT_EQ(c.kB, 1.0);
        EXPECT_EQ(c.kC, 1.0);
        EXPECT_EQ(c.DmaxB, 0.1);
        EXPECT_EQ(c.DmaxC, 0.1);
        EXPECT_EQ(c.FmaxB, 1000.0);
        EXPECT_EQ(c.FmaxC, 1000.0);
        EXPECT_EQ(c.AllowedFlag, 3);
        EXPECT_EQ(c.CouplingBits, 0);
        EXPECT_EQ(c.Neighbour, nullptr);
    }
}

TEST_F(VehiclePhysicsTest, BrakePositionTableHoldsTheDefaultRows) {
    TVehiclePhysics v(0.0, "qv12", "car", 1);
    ASSERT_EQ(v.BrakePositionTable.size(), 13u);
    EXPECT_EQ(v.BrakePositionTable.begin()->first, -2);
    EXPECT_EQ(v.BrakePositionTable.rbegin()->first, 10);
    const BrakePositionRow &special = v.BrakePositionTable.at(-2);
    EXPECT_EQ(special.Value1, -1.0);
    EXPECT_EQ(special.Value2, -1.0);
    EXPECT_EQ(special.Value3, 0.0);
    EXPECT_EQ(special.RowBrakeSystem, 1);
    for (int position = -1; position <= 10; ++position) {
        const BrakePositionRow &row = v.BrakePositionTable.at(position);
        EXPECT_EQ(row.Value1, 0.0);
        EXPECT_EQ(row.Value2, 0.0);
        EXPECT_EQ(row.Value3, 0.0);
        EXPECT_EQ(row.RowBrakeSystem, 1);
    }
    EXPECT_EQ(v.BrakePositionTable[25].RowBrakeSystem, 1);
    EXPECT_EQ(v.BrakePositionTable.size(), 14u);
}

TEST_F(VehiclePhysicsTest, InductionConstantsAreOneBlockWithNamedViews) {
    TVehiclePhysics v(0.0, "qv12", "car", 1);
    EXPECT_EQ(v.edep(), 1.5);
    EXPECT_EQ(v.InductionConstants[22], 1.5);
    const struct {
        double &(TVehiclePhysics::*view)();
        int index;
    } views[] = {
        {&TVehiclePhysics::dfic, 0},  {&TVehiclePhysics::icif, 5},  {&TVehiclePhysics::Uzmax, 7},
        {&TVehiclePhysics::fcfu, 11}, {&TVehiclePhysics::F0, 13},   {&TVehiclePhysics::abed, 21},
        {&TVehiclePhysics::edep, 22},
    };
    for (const auto &view : views) {
        (v.*view.view)() = 100.0 + view.index;
        EXPECT_EQ(v.InductionConstants[view.index], 100.0 + view.index);
    }
    EXPECT_EQ(v.InductionConstants[6], 0.0);
    EXPECT_EQ(v.InductionConstants[12], 0.0);
}

TEST_F(VehiclePhysicsTest, DebugLabelsAreFixedWidth) {
    ASSERT_EQ(induction_constant_labels.size(), 21u);
    ASSERT_EQ(induction_state_labels.size(), 21u);
    for (const char *label : induction_constant_labels) {
        EXPECT_EQ(std::strlen(label), 6u) << label;
    }
    for (const char *label : induction_state_labels) {
        EXPECT_EQ(std::strlen(label), 5u) << label;
    }
    EXPECT_STREQ(induction_constant_labels[3], "scfu: ");
    EXPECT_STREQ(induction_constant_labels[20], "eped: ");
    EXPECT_STREQ(induction_state_labels[20], "Fful:");
}

} // namespace
