/*
 * Feeds definition lines one at a time to a vehicle record and checks what the row lists leave in
 * its tables and in the log. A section header opens a list and restarts context.row_count, and the
 * rows after it are read by that list's rules, so each test reads a header before its rows. Lists
 * differ in whether a short row is counted. Messages carry two numbers: the row's place in its
 * list, then the line's place in mem.fiz, where headers count too.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "physics/vehicle_physics.h"
#include "tests/physics/definition_line_fixture.h"

namespace {

class DefinitionListsTest : public DefinitionLineFixture {
protected:
    // Compares complete log lines, so the row number and the file place at the end of a message
    // are checked along with its wording.
    bool logged_line(const std::string &text) const {
        const auto lines = recent_log_lines();
        return std::any_of(lines.begin(), lines.end(), [&](const std::string &line) { return line == text; });
    }
};

// --- brake positions

TEST_F(DefinitionListsTest, BrakePositionRowsByPositionAndSystemWord) {
    // Cntrl. opens the brake position list. The first number of a row picks the entry to fill, and
    // spaces, tabs and semicolons separate the values.
    read("Cntrl. BrakeSystem=Pneumatic");
    read("3 4.2 4.1 0.5 Pneumatic");
    read("12\t1.5;2.5 3.5  ElectroPneumatic");
    // The system word is matched with its case: ElectroPneumatic gives 2, but pneumatic and Other
    // give 0. The next row replaces the numbers and the word stored by the first row for position
    // 3.
    read("4 3.5 3.5 0.0 pneumatic");
    read("3 4.0 4.0 0.0 Other");
    EXPECT_EQ(context.row_count, 4);
    EXPECT_EQ(v->BrakePositionTable[12].Value1, 1.5);
    EXPECT_EQ(v->BrakePositionTable[12].Value2, 2.5);
    EXPECT_EQ(v->BrakePositionTable[12].Value3, 3.5);
    EXPECT_EQ(v->BrakePositionTable[12].RowBrakeSystem, 2);
    EXPECT_EQ(v->BrakePositionTable[4].RowBrakeSystem, 0);
    EXPECT_EQ(v->BrakePositionTable[3].Value1, 4.0); // a repeated position overwrites
    EXPECT_EQ(v->BrakePositionTable[3].RowBrakeSystem, 0);
}

TEST_F(DefinitionListsTest, ShortBrakePositionRowIsReportedWithItsNumber) {
    read("Cntrl. BrakeSystem=Pneumatic");
    read("1 4.6 4.6 0.0 Pneumatic");
    // Four values where five are needed. The message says row 2, one more than the single row
    // counted so far. A short row does not move the count, so the complete row read below is the
    // second one again.
    read("2 4.2 4.2 0.0");
    EXPECT_TRUE(logged_line("Read BPT: arguments missing in line 2 (file \"mem.fiz\", line 3)"));
    EXPECT_EQ(context.row_count, 1);
    EXPECT_EQ(v->BrakePositionTable[2].Value1, 0.0);
    read("2 4.2 4.2 0.0 Pneumatic // the comment is no value");
    EXPECT_EQ(v->BrakePositionTable[2].Value1, 4.2);
    EXPECT_EQ(v->BrakePositionTable[2].RowBrakeSystem, 1);
}

// --- motor parameters

TEST_F(DefinitionListsTest, MotorParameterColumnsFollowTheEngineKind) {
    read("Engine: EngineType=ElectricSeriesMotor");
    read("MotorParamTable:");
    read("0 10 1700 20 700");
    read("1 9 1650 19 680 1");
    // The sixth value is optional and sets CurrentControlled only when it is 1; a missing value
    // and a 2 both give false.
    read("2 8 1600 18 650 2");
    const MotorParamRow &row0 = v->MotorParamTable[0];
    EXPECT_EQ(row0.TorqueGain, 10.0);
    EXPECT_EQ(row0.TorqueSaturation, 1700.0);
    EXPECT_EQ(row0.EmfGain, 20.0);
    EXPECT_EQ(row0.EmfSaturation, 700.0);
    EXPECT_FALSE(row0.CurrentControlled);
    EXPECT_TRUE(v->MotorParamTable[1].CurrentControlled);
    EXPECT_FALSE(v->MotorParamTable[2].CurrentControlled);
    read("END-MPT");

    read("Engine: EngineType=DieselEngine");
    read("MotorParamTable:");
    // A diesel row orders its values differently: after the index come TorqueSaturation, EmfGain,
    // TorqueGain and the flag. Reading it in the electric order would put 1.7 into TorqueGain.
    read("3 1.7 35 70 1");
    const MotorParamRow &gear = v->MotorParamTable[3];
    EXPECT_EQ(gear.TorqueSaturation, 1.7);
    EXPECT_EQ(gear.EmfGain, 35.0);
    EXPECT_EQ(gear.TorqueGain, 70.0);
    EXPECT_TRUE(gear.CurrentControlled);
    read("END-MPT");

    read("Engine: EngineType=DieselElectric");
    read("MotorParamTable:");
    // Values two to five fill the motor row as for the series motor; the next two, 50 and 40, go
    // to the same index of ShuntThresholdTable.
    read("7 1 2 3 4 50 40 1");
    EXPECT_EQ(v->MotorParamTable[7].TorqueGain, 1.0);
    EXPECT_EQ(v->MotorParamTable[7].EmfSaturation, 4.0);
    EXPECT_EQ(v->ShuntThresholdTable[7].StepUpLevel, 50.0);
    EXPECT_EQ(v->ShuntThresholdTable[7].StepDownLevel, 40.0);
    EXPECT_FALSE(v->MotorParamTable[7].CurrentControlled); // no flag in this form
}

TEST_F(DefinitionListsTest, MotorParameterRowsOfOtherKindsAreCountedButIgnored) {
    read("Engine: EngineType=ElectricInductionMotor");
    read("MotorParamTable:");
    read("0 10 1700 20 700");
    // Too short for any form, yet no message is expected, because rows for this engine kind are
    // counted without their values being used.
    read("1 9");
    EXPECT_EQ(context.row_count, 2);
    EXPECT_EQ(v->MotorParamTable[0].TorqueGain, 0.0);
    EXPECT_FALSE(logged("Read MPT"));
}

TEST_F(DefinitionListsTest, ShortMotorParameterRowIsCountedAndReported) {
    read("Engine: EngineType=ElectricSeriesMotor");
    read("MotorParamTable:");
    read("0 10 1700 20 700");
    // Unlike a short brake position row, this one is counted, so row_count is 2 although entry 1
    // stays at zero.
    read("1 9 1650 19");
    EXPECT_TRUE(logged_line("Read MPT: arguments missing in line 2 (file \"mem.fiz\", line 4)"));
    EXPECT_EQ(context.row_count, 2);
    EXPECT_EQ(v->MotorParamTable[1].TorqueGain, 0.0);
}

// A row naming an entry outside its table changes nothing.
TEST_F(DefinitionListsTest, MotorParameterIndexOutsideItsTableIsSkippedWhole) {
    // Index 8 is refused for DieselElectric, whose rows also fill ShuntThresholdTable, although
    // MotorParamTable reaches index 10. 99999999999 does not fit a 32-bit int and must not wrap
    // round to a valid index.
    const struct {
        const char *engine;
        const char *row;
    } cases[] = {
        {"ElectricSeriesMotor", "11 1 2 3 4 1"},
        {"ElectricSeriesMotor", "-1 1 2 3 4 1"},
        {"ElectricSeriesMotor", "99999999999 1 2 3 4 1"},
        {"DieselEngine", "11 1 2 3 1"},
        {"DieselElectric", "8 1 2 3 4 5 6"},
        {"DieselElectric", "10 1 2 3 4 5 6"},
    };
    for (const auto &c : cases) {
        v = std::make_unique<TVehiclePhysics>(0.0, "qv12", "car", 1);
        reset_log_state();
        read(std::string("Engine: EngineType=") + c.engine);
        read("MotorParamTable:");
        read(c.row);
        EXPECT_TRUE(logged("Read MPT: index out of range in line 1")) << c.engine << " " << c.row;
        for (const MotorParamRow &row : v->MotorParamTable) {
            EXPECT_EQ(row.TorqueGain, 0.0) << c.row;
            EXPECT_EQ(row.TorqueSaturation, 0.0) << c.row;
        }
        for (const ShuntThresholdRow &row : v->ShuntThresholdTable) {
            EXPECT_EQ(row.StepUpLevel, 0.0) << c.row;
        }
    }
    // The last entries of each table are within them.
    read("Engine: EngineType=ElectricSeriesMotor");
    read("MotorParamTable:");
    read("10 1 2 3 4");
    EXPECT_EQ(v->MotorParamTable[10].TorqueGain, 1.0);
}

TEST_F(DefinitionListsTest, SecondMotorParameterFormForEveryKind) {
    // No Engine line comes first, so this form works without an engine kind. Its rows add an
    // offset after each gain and saturation pair and may end with the flag. The short row and the
    // row for index 12 are both reported and both counted, which makes four.
    read("MotorParamTable0:");
    read("4 1 2 3 4 5 6");
    read("5 1 2 3 4 5 6 1");
    read("6 1 2 3");
    read("12 1 2 3 4 5 6 1");
    const MotorParamRow &row = v->MotorParamTable[4];
    EXPECT_EQ(row.TorqueGain, 1.0);
    EXPECT_EQ(row.TorqueSaturation, 2.0);
    EXPECT_EQ(row.TorqueOffset, 3.0);
    EXPECT_EQ(row.EmfGain, 4.0);
    EXPECT_EQ(row.EmfSaturation, 5.0);
    EXPECT_EQ(row.EmfOffset, 6.0);
    EXPECT_FALSE(row.CurrentControlled);
    EXPECT_TRUE(v->MotorParamTable[5].CurrentControlled);
    EXPECT_TRUE(logged_line("Read MPT0: arguments missing in line 3 (file \"mem.fiz\", line 4)"));
    EXPECT_TRUE(logged_line("Read MPT0: index out of range in line 4 (file \"mem.fiz\", line 5)"));
    EXPECT_EQ(context.row_count, 4);
}

// --- resistor and diesel lists

TEST_F(DefinitionListsTest, ResistorRowsFillTheTableInFileOrder) {
    read("RList: Size=2");
    // The position is stored as a value, not used as an index, so position 5 lands in entry 0. The
    // last value has two uses: 1 sets CurrentControlled and leaves ForcedShuntStep at 0, while the
    // 3 in the next row becomes ForcedShuntStep and leaves the flag false.
    read("5 12.5 1 4 1");
    read("6;10.5\t2 2 0 3");
    const RListRow &first = v->RListTable[0];
    EXPECT_EQ(first.ControllerPosition, 5);
    EXPECT_EQ(first.Resistance, 12.5);
    EXPECT_EQ(first.CircuitCount, 1);
    EXPECT_EQ(first.SeriesCount, 4);
    EXPECT_TRUE(first.CurrentControlled);
    EXPECT_EQ(first.ForcedShuntStep, 0);
    EXPECT_FALSE(v->RListTable[1].CurrentControlled);
    EXPECT_EQ(v->RListTable[1].ForcedShuntStep, 3);
    read("7 1 1 1");
    EXPECT_TRUE(logged_line("Read RList: arguments missing in line 3 (file \"mem.fiz\", line 4)"));
    EXPECT_EQ(context.row_count, 2);
}

TEST_F(DefinitionListsTest, ResistorRowsBeyondTheTableAreReportedAndCounted) {
    read("RList: Size=64");
    for (int i = 0; i < 67; ++i) {
        read(std::to_string(i) + " 1.5 1 1 1");
    }
    EXPECT_EQ(context.row_count, 67);
    EXPECT_EQ(v->RListTable[64].ControllerPosition, 64);
    EXPECT_TRUE(logged_line("Read RList: number of entries exceeded capacity of the data table (file \"mem.fiz\", line 67)"));
    EXPECT_TRUE(logged_line("Read RList: number of entries exceeded capacity of the data table (file \"mem.fiz\", line 68)"));
}

TEST_F(DefinitionListsTest, SecondHeaderRewritesFromTheFirstEntry) {
    read("RList: Size=3");
    read("1 3 1 1 0");
    read("2 2 1 1 0");
    read("3 1 1 1 0");
    read("END-RL");
    // DList rows go into the same RListTable. The new header restarts the count, so writing begins
    // at entry 0 again, and what the two new rows do not give stays from the resistor list,
    // including the whole of entry 2.
    read("DList: Mmax=1");
    read("9 0.5 2");
    read("8 0.25");
    EXPECT_EQ(v->RListTable[0].ControllerPosition, 9);
    EXPECT_EQ(v->RListTable[0].Resistance, 0.5);
    EXPECT_EQ(v->RListTable[0].SeriesCount, 2);
    EXPECT_EQ(v->RListTable[0].CircuitCount, 1); // not a DList column
    EXPECT_EQ(v->RListTable[1].ControllerPosition, 8);
    EXPECT_EQ(v->RListTable[1].Resistance, 0.25);
    EXPECT_EQ(v->RListTable[1].SeriesCount, 1); // missing value: kept
    EXPECT_EQ(v->RListTable[2].ControllerPosition, 3);
    EXPECT_FALSE(logged("Read DList"));
}

TEST_F(DefinitionListsTest, DieselRowWithoutValuesIsNoRow) {
    read("DList: Mmax=1");
    // The line carries no values, so it must not take entry 0 or move the count; otherwise the row
    // for notch 1 would land in entry 2.
    std::string indented_comment = "   // notch, injection, clutch mode";
    read(indented_comment);
    read("0 0 0");
    read("1 0.2 3");
    EXPECT_EQ(context.row_count, 2);
    EXPECT_EQ(v->RListTable[1].SeriesCount, 3);
}

TEST_F(DefinitionListsTest, DieselRowsBeyondTheTable) {
    read("DList: Mmax=1");
    for (int i = 0; i < 66; ++i) {
        read(std::to_string(i) + " 0.5 1");
    }
    EXPECT_EQ(v->RListTable[64].ControllerPosition, 64);
    EXPECT_TRUE(logged_line("Read DList: number of entries exceeded capacity of the data table (file \"mem.fiz\", line 67)"));
}

// --- field lists

TEST_F(DefinitionListsTest, FieldRowsAndTheirCapacity) {
    read("ffList: Size=3");
    read("600 150");
    read("700");
    EXPECT_TRUE(logged_line("Read FList: arguments missing in line 2 (file \"mem.fiz\", line 3)"));
    EXPECT_EQ(v->FFListTable[0].Column1, 600.0);
    EXPECT_EQ(v->FFListTable[0].Column2, 150.0);
    for (int i = 1; i < 34; ++i) {
        read(std::to_string(i) + " 1");
    }
    EXPECT_EQ(v->FFListTable[32].Column1, 32.0);
    EXPECT_EQ(context.row_count, 34);
    EXPECT_TRUE(logged_line("Read FList: number of entries exceeded capacity of the data table (file \"mem.fiz\", line 36)"));
}

TEST_F(DefinitionListsTest, SecondFieldFormDerivesItsWindingColumns) {
    read("WWList:");
    read("800 400 1500 900");
    EXPECT_EQ(v->FFListTable[0].Column3, 1500.0);
    EXPECT_EQ(v->FFListTable[0].Column4, 900.0);
    EXPECT_EQ(v->WWListTable[0].Column1, 0.0);
    // With seven values the winding entry of the same index is filled too. 4 and 9 in the expected
    // values are the squares of the 2 and 3 in the row.
    read("900 500 1600 1000 2 3 1");
    EXPECT_EQ(v->FFListTable[1].Column1, 900.0);
    const ListRow4 &winding = v->WWListTable[1];
    EXPECT_EQ(winding.Column1, 2.0);
    EXPECT_EQ(winding.Column2, 3.0);
    EXPECT_EQ(winding.Column3, std::sqrt(4.0 / 47.6));
    EXPECT_EQ(winding.Column4, 9.0 / 47.6);
    // 30 * 30 / 47.6 is about 18.9, so the expected 1.0 shows an upper limit on Column4.
    read("900 500 1600 1000 2 30 1");
    EXPECT_EQ(v->WWListTable[2].Column4, 1.0);
    read("1 2 3");
    EXPECT_TRUE(logged_line("Read WWList: arguments missing in line 4 (file \"mem.fiz\", line 5)"));
    // The square of 1e200 is beyond the range of a double, yet the derived column has to stay
    // finite. The short row before was not counted, so this one takes entry 3.
    read("900 500 1600 1000 1e200 1e200 1");
    EXPECT_TRUE(std::isfinite(v->WWListTable[3].Column3));
}

TEST_F(DefinitionListsTest, SecondFieldFormCapacity) {
    read("WWList:");
    for (int i = 0; i < 34; ++i) {
        read(std::to_string(i) + " 1 2 3 4 5 6");
    }
    EXPECT_EQ(v->WWListTable[32].Column1, 4.0);
    EXPECT_EQ(v->FFListTable[32].Column1, 32.0);
    EXPECT_TRUE(logged_line("Read WWList: number of entries exceeded capacity of the data table (file \"mem.fiz\", line 35)"));
}

// --- lights

TEST_F(DefinitionListsTest, LightsRowsFillSeventeenEntries) {
    read("LightsList: Size=17");
    // Not counted, so the loop still starts at entry 0. Its eighteenth row is one too many for 17
    // entries, but is counted, and the row after endL is not.
    read("1");
    EXPECT_TRUE(logged_line("Read LightsList: arguments missing in line 1 (file \"mem.fiz\", line 2)"));
    for (int i = 0; i < 18; ++i) {
        read(std::to_string(i) + " " + std::to_string(100 + i));
    }
    EXPECT_EQ(v->LightsPosFront[16], 16);
    EXPECT_EQ(v->LightsPosRear[16], 116);
    EXPECT_TRUE(logged_line("Read LightsList: number of entries exceeded capacity of the data table (file \"mem.fiz\", line 20)"));
    read("endL");
    read("1 2");
    EXPECT_EQ(context.row_count, 18);
}

} // namespace
