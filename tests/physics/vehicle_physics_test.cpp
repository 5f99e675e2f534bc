/*
 * Pins what a TVehiclePhysics holds right after construction, before any definition is loaded:
 * constructor arguments, default parameters, table rows and the layout of the induction arrays.
 * The tests build a fresh vehicle and compare its public fields, with exact equality wherever a
 * default must keep its precise value. The induction tests write through the named accessors and
 * read the backing arrays, which fixes the index behind each name. The label tests cover the text
 * tables shown next to those arrays.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <type_traits>

#include "foundation/config.h"
#include "foundation/log.h"
#include "physics/vehicle_physics.h"
#include "tests/support/test_support.h"

namespace {

// The resets run after the base SetUp and before each test body, so log lines and settings left by
// an earlier test cannot reach the vehicle built in this one. They take no object, which means
// they act on state shared by the whole process.
class VehiclePhysicsTest : public vk38::test::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        reset_log_state();
        reset_global_config();
    }
};

// The first argument is a speed in km/h: -36 / 3.6 gives a Velocity of -10 m/s. Velocity keeps the
// sign for the direction of travel, while SpeedKmh drops it and holds 36.
TEST_F(VehiclePhysicsTest, InitialSpeedIsSignedInVelocityAndAbsoluteInKmh) {
    const TVehiclePhysics backwards(-36.0, "qv12", "car 7", 1);
    EXPECT_DOUBLE_EQ(backwards.Velocity, -10.0);
    EXPECT_DOUBLE_EQ(backwards.SpeedKmh, 36.0);
    const TVehiclePhysics resting(0.0, "qv12", "car 8", 0);
    EXPECT_EQ(resting.Velocity, 0.0);
    EXPECT_EQ(resting.SpeedKmh, 0.0);
}

// A copy would share the brake parts and the neighbours' raw pointers.
TEST(VehiclePhysicsRecord, CannotBeCopied) {
    // The traits are evaluated at compile time but checked with EXPECT, so making the type
    // copyable shows up as a failed test and not as a broken build.
    EXPECT_FALSE(std::is_copy_constructible_v<TVehiclePhysics>);
    EXPECT_FALSE(std::is_copy_assignable_v<TVehiclePhysics>);
}

TEST_F(VehiclePhysicsTest, ConstructorTakesItsArgumentsAndLogsTheVehicle) {
    const TVehiclePhysics vehicle(0.0, "qv12", "car 7", -1);
    EXPECT_EQ(vehicle.DefinitionName, "qv12");
    EXPECT_EQ(vehicle.Name, "car 7");
    EXPECT_EQ(vehicle.OccupiedCab, -1);
    const auto lines = recent_log_lines();
    // size() is unsigned, so with fewer than two lines size() - 2 would wrap round to a huge
    // index. ASSERT ends the test before that read, where EXPECT would carry on into it.
    ASSERT_GE(lines.size(), 2u);
    // Counting from the end pins the order, rule line first and then the vehicle line, while
    // leaving other lines free to come before them.
    EXPECT_EQ(lines[lines.size() - 2], "------------------------------------------------------");
    EXPECT_EQ(lines.back(), "init default physic values for car 7, [qv12]");
}

TEST_F(VehiclePhysicsTest, DefaultsBeforeAnyDefinition) {
    const TVehiclePhysics v(0.0, "qv12", "car", 1);
    EXPECT_EQ(v.Vmax, -1.0);
    EXPECT_DOUBLE_EQ(v.AwareMinSpeed, -0.1);
    EXPECT_EQ(v.Category, 1);
    // Values with no exact binary form are compared as floats against a float literal here, which
    // allows a few units of rounding. An exact comparison with the double 1.435 would fail for a
    // value stored as float.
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
    // The constructor leaves the brake, handle and pipe pointers null. The validation tests look
    // for these objects after ValidateParameters, so code that runs between the two steps must not
    // dereference them.
    EXPECT_EQ(v.Brake, nullptr);
    EXPECT_EQ(v.TrainHandle, nullptr);
    EXPECT_EQ(v.BrakePipe, nullptr);
    EXPECT_EQ(v.CurrentBrakeRow.RowBrakeSystem, 1);
}

TEST_F(VehiclePhysicsTest, SuppliesAndCouplersStartWithTheirDefaults) {
    const TVehiclePhysics v(0.0, "qv12", "car", 1);
    // The list holds pointers, so the loop reads the vehicle's own members and not copies. A
    // failure message does not say which supply was wrong; a new supply has to be added to this
    // list by hand.
    for (const TPowerSupplyData *supply :
         {&v.EnginePower, &v.SystemPower, &v.Heating, &v.AlterHeating, &v.Light, &v.AlterLight}) {
        EXPECT_DOUBLE_EQ(supply->IntR, 0.001);
        EXPECT_EQ(supply->SourceType, 0);
        EXPECT_EQ(supply->MaxVoltage, 0.0);
    }
    for (const TCouplerData &c : v.Couplers) {
        EXPECT_EQ(c.kB, 1.0);
        EXPECT_EQ(c.kC, 1.0);
        // Exact equality with 0.1 works for a double initialised from the same literal. If the
        // field became a float, 0.1f widened to double would differ and this line would fail.
        EXPECT_EQ(c.DmaxB, 0.1);
        EXPECT_EQ(c.DmaxC, 0.1);
        EXPECT_EQ(c.FmaxB, 1000.0);
        EXPECT_EQ(c.FmaxC, 1000.0);
        // 3 sets the two lowest bits. The feed pipe cases of the validation tests start from this
        // same value and add coupling::main_pipe to it.
        EXPECT_EQ(c.AllowedFlag, 3);
        EXPECT_EQ(c.CouplingBits, 0);
        EXPECT_EQ(c.Neighbour, nullptr);
    }
}

TEST_F(VehiclePhysicsTest, BrakePositionTableHoldsTheDefaultRows) {
    TVehiclePhysics v(0.0, "qv12", "car", 1);
    // Together with the first key -2 and the last key 10 this rules out gaps: 10 - (-2) + 1 = 13
    // whole-number positions, and the table has 13 rows.
    ASSERT_EQ(v.BrakePositionTable.size(), 13u);
    EXPECT_EQ(v.BrakePositionTable.begin()->first, -2);
    EXPECT_EQ(v.BrakePositionTable.rbegin()->first, 10);
    // at() throws on a missing key and never inserts, so the checks on the default rows cannot
    // change the table they are looking at.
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
    // operator[] on the absent key 25 inserts a default row, hence the count of 14 below. It also
    // shows that RowBrakeSystem 1 comes from the default of the row type and not just from the
    // code that fills the table. Lookups that must not grow the table need at() or find().
    EXPECT_EQ(v.BrakePositionTable[25].RowBrakeSystem, 1);
    EXPECT_EQ(v.BrakePositionTable.size(), 14u);
}

TEST_F(VehiclePhysicsTest, InductionConstantsAreOneBlockWithNamedViews) {
    TVehiclePhysics v(0.0, "qv12", "car", 1);
    EXPECT_EQ(v.edep(), 1.5);
    EXPECT_EQ(v.InductionConstants[22], 1.5);
    // Pairs each accessor with its array index. The accessors return references, so a pointer to
    // the member function is enough to write through the name and then read the same element by
    // number.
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
    // Indices 6 and 12 lie between named ones (5 and 7, 11 and 13) and no accessor in the list
    // maps to them. They must still be zero after the writes, which catches a view that is off by
    // one.
    EXPECT_EQ(v.InductionConstants[6], 0.0);
    EXPECT_EQ(v.InductionConstants[12], 0.0);
}

TEST_F(VehiclePhysicsTest, InductionStateIsOneBlockWithNamedViewsInListOrder) {
    TVehiclePhysics v(0.0, "qv12", "car", 1);
    using View = double &(TVehiclePhysics::*)();
    // The position in this list is the expected index in InductionState, from 0 for FMaxAvail to
    // 22 for FrequencyTableValue. Moving an entry changes what the test demands.
    const View views[] = {
        &TVehiclePhysics::FMaxAvail,
        &TVehiclePhysics::ForceDemand,
        &TVehiclePhysics::ForceRatio,
        &TVehiclePhysics::SlipFrequency,
        &TVehiclePhysics::StatorFrequency,
        &TVehiclePhysics::StatorVoltage,
        &TVehiclePhysics::FluxFactor,
        &TVehiclePhysics::TorqueCurrent,
        &TVehiclePhysics::PhaseCurrent,
        &TVehiclePhysics::InductionTorque,
        &TVehiclePhysics::RealizedForce,
        &TVehiclePhysics::SupplyCurrent,
        &TVehiclePhysics::MechanicalPower,
        &TVehiclePhysics::ElectricalPower,
        &TVehiclePhysics::Efficiency,
        &TVehiclePhysics::MaxStatorFrequency,
        &TVehiclePhysics::AvailableStatorVoltage,
        &TVehiclePhysics::PowerLimit,
        &TVehiclePhysics::ForceSetpoint,
        &TVehiclePhysics::SpeedForceLimit,
        &TVehiclePhysics::SpeedControlTimer,
        &TVehiclePhysics::SpeedControlPosition,
        &TVehiclePhysics::FrequencyTableValue,
    };
    for (double value : v.InductionState) {
        EXPECT_EQ(value, 0.0);
    }
    // All elements are written before any is read. If two accessors shared an element, the later
    // write would overwrite the earlier one and the second loop would report the index.
    for (std::size_t i = 0; i < std::size(views); ++i) {
        (v.*views[i])() = 200.0 + static_cast<double>(i);
    }
    for (std::size_t i = 0; i < std::size(views); ++i) {
        EXPECT_EQ(v.InductionState[i], 200.0 + static_cast<double>(i)) << i;
    }
    const TVehiclePhysics &read = v;
    // Reads through the const overload, which has to reach the same element: index 22, so 200 + 22
    // = 222.
    EXPECT_EQ(read.FrequencyTableValue(), 222.0);
    // Rows of the debug view pair the state label with the element of that index.
    EXPECT_STREQ(induction_state_labels[induction_state::FMaxAvail], "Fkrt:");
    EXPECT_STREQ(induction_state_labels[induction_state::Efficiency], "eta: ");
}

TEST_F(VehiclePhysicsTest, NonZeroDefaultsOfTheParameterFields) {
    const TVehiclePhysics v(0.0, "qv12", "car", 1);
    // Everything is widened to double so that one table can hold all field types. Integer and flag
    // fields need the static_cast, because brace initialisation rejects a narrowing conversion
    // from a non-constant integer to double.
    const struct {
        const char *field;
        double value;
        double expected;
    } cases[] = {
        {"D", v.D, 1.0f},
        {"Dl", v.Dl, 0.9f},
        {"Dt", v.Dt, 0.9f},
        {"RM", v.RM, 1.0},
        {"RV", v.RV, 55.0},
        {"MaxBPMass", v.MaxBPMass, 1.0},
        {"DBAM", static_cast<double>(v.DBAM), 2.0},
        {"SpeedCtrlDelay", v.SpeedCtrlDelay, 2.0},
        {"MED_amax", v.MED_amax, 9.81},
        {"OpenSpeed", v.OpenSpeed, 1.0},
        {"CloseSpeed", v.CloseSpeed, 1.0},
        {"DoorMaxShiftL", v.DoorMaxShiftL, 0.5},
        {"DoorMaxShiftR", v.DoorMaxShiftR, 0.5},
        {"DoorMaxShiftPlug", v.DoorMaxShiftPlug, 0.1},
        {"DoorOpenMethod", static_cast<double>(v.DoorOpenMethod), 2.0},
        {"PlatformSpeed", v.PlatformSpeed, 0.5},
        {"MirrorMaxShift", v.MirrorMaxShift, 90.0},
        {"PlatformOpenMethod", static_cast<double>(v.PlatformOpenMethod), 2.0},
        {"AwareDelay", v.AwareDelay, -1.0},
        {"SoundSignalDelay", v.SoundSignalDelay, -1.0},
        {"EmergencyBrakeDelay", v.EmergencyBrakeDelay, -1.0},
        {"TransRatio", v.TransRatio, 1.0},
        {"EngineAIM", v.EngineAIM, 1.0},
        {"EUS", v.EUS, 0.5},
        {"EDS", v.EDS, 0.9},
        {"TC_TMMax", v.TC_TMMax, 2.0},
        {"TC_CP", v.TC_CP, 0.85},
        {"TC_LT", v.TC_LT, 3000.0},
        {"TC_LR", v.TC_LR, 1.0},
        {"TC_ULR", v.TC_ULR, 1.0},
        {"TC_FRI", v.TC_FRI, 1.0},
        {"TC_FRD", v.TC_FRD, 1.0},
        {"TC_TII", v.TC_TII, 4.5},
        {"TC_LS", v.TC_LS, 1.0},
        {"TC_ULS", v.TC_ULS, 1.0},
        {"R_TII", v.R_TII, 1.0},
        {"R_MT", v.R_MT, 1.0},
        {"R_MP", v.R_MP, 1.0},
        {"R_FRI", v.R_FRI, 1.0},
        {"R_FRD", v.R_FRD, 1.0},
        {"R_MinVel", v.R_MinVel, 1.0},
        {"Vhyp", v.Vhyp, 1.0},
        {"Vadd", v.Vadd, 1.0},
        {"Cr", v.Cr, 1.0},
        {"OilMaxPressure", v.OilMaxPressure, 0.65f},
        {"HeaterMinTemperature", v.HeaterMinTemperature, -1.0},
        {"HeaterMaxTemperature", v.HeaterMaxTemperature, -1.0},
        {"WaterCoolingFanSpeed", v.WaterCoolingFanSpeed, 0.075},
        {"HeatKW", v.HeatKW, 0.35},
        {"HeatKV", v.HeatKV, 0.6},
        {"HeatKFE", v.HeatKFE, 1.0},
        {"HeatKFS", v.HeatKFS, 80.0},
        {"HeatKFO", v.HeatKFO, 25.0},
        {"HeatKFO2", v.HeatKFO2, 25.0},
        {"WaterMinTemperature", v.WaterMinTemperature, -1.0},
        {"WaterMaxTemperature", v.WaterMaxTemperature, -1.0},
        {"WaterFlowTemperature", v.WaterFlowTemperature, -1.0},
        {"WaterCoolingTemperature", v.WaterCoolingTemperature, -1.0},
        {"WaterAuxMinTemperature", v.WaterAuxMinTemperature, -1.0},
        {"WaterAuxMaxTemperature", v.WaterAuxMaxTemperature, -1.0},
        {"WaterAuxCoolingTemperature", v.WaterAuxCoolingTemperature, -1.0},
        {"OilMinTemperature", v.OilMinTemperature, -1.0},
        {"OilMaxTemperature", v.OilMaxTemperature, -1.0},
        {"engageDia", v.engageDia, 0.5},
        {"engageMaxForce", v.engageMaxForce, 6000.0},
        {"engagefriction", v.engagefriction, 0.5},
        {"TUHEX_Sum", v.TUHEX_Sum, 750.0},
        {"TUHEX_Diff", v.TUHEX_Diff, 10.0},
        {"TUHEX_MinIw", v.TUHEX_MinIw, 60.0},
        {"TUHEX_MaxIw", v.TUHEX_MaxIw, 400.0},
        {"RVentnmax", v.RVentnmax, 1.0},
        {"RVentMinI", v.RVentMinI, 50.0},
        {"RVentSpeed", v.RVentSpeed, 0.5},
        {"DynBrakeRes", v.DynBrakeRes, 5.8},
        {"Mmax", v.Mmax, 1.0},
        {"nMmax", v.nMmax, 1.0},
        {"Mnmax", v.Mnmax, 2.0},
        {"DListNmax", v.DListNmax, 2.0},
        {"Default", static_cast<double>(v.Default), 1.0},
        {"PantographSwap", static_cast<double>(v.PantographSwap), 1.0},
        {"RightDoorsStayTimer", v.RightDoorsStayTimer, -1.0},
    };
    // The comparison is exact, so a float field needs a float literal in the table: 0.9f widened
    // to double is not equal to 0.9. The field name is streamed because the expression text is the
    // same for every row.
    for (const auto &c : cases) {
        EXPECT_EQ(c.value, c.expected) << c.field;
    }
    // The flags are copied into a plain list, so a failure says that one of them is false but not
    // which one.
    for (const bool flag : {v.EmergencyBrakeEnabled, v.EPBrakeControl, v.UnderVoltageRelayOk, v.OverVoltageRelayOk,
                            v.ConverterAllowed, v.CompressorAllowed, v.WaterPumpBreaker, v.WaterHeaterBreaker,
                            v.DoorLockEnabled}) {
        EXPECT_TRUE(flag);
    }
}

TEST_F(VehiclePhysicsTest, DebugLabelsAreFixedWidth) {
    // ASSERT guards the fixed indices read at the end of this test. Both induction arrays are used
    // up to index 22 above, yet there are 21 labels, so a loop over labels must stop at the label
    // count.
    ASSERT_EQ(induction_constant_labels.size(), 21u);
    ASSERT_EQ(induction_state_labels.size(), 21u);
    for (const char *label : induction_constant_labels) {
        // Trailing spaces count towards the width: "scfu: " has six characters, and the shorter
        // "eta: " is padded to the same five as "Fkrt:". A new label needs the same padding to
        // keep the columns aligned.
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
