/*
 * Tests the reading of vehicle definitions at two levels. The first group passes single lines with
 * a definition_load_context, which carries the open lists and the row count from one line to the
 * next, and checks how lines are recognised and how sections open and close lists. The second
 * group writes whole files to a temporary folder, or takes the shipped ones, and checks
 * LoadDefinitionFile: its result, the global definition_conversion_error, unit conversions, and
 * the log with file and line.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "foundation/config.h"
#include "foundation/log.h"
#include "physics/definition_context.h"
#include "physics/definition_reader.h"
#include "physics/vehicle_physics.h"
#include "tests/support/test_support.h"
#include "tests/physics/physics_state_test.h"

namespace {

using vk38::test::logged_part;

// Matches a complete log line, so a message with a file place needs that place in the expected
// text; logged_part is used where only a piece matters.
bool logged(const std::string &text) {
    const auto lines = recent_log_lines();
    return std::any_of(lines.begin(), lines.end(), [&](const std::string &line) { return line == text; });
}

// --- line rules, in memory

class DefinitionLineRules : public vk38::test::TempDirTest {
protected:
    // The log and the configuration are global and outlast a test, so they are reset here after
    // the base class has done its own setup.
    void SetUp() override {
        TempDirTest::SetUp();
        reset_log_state();
        reset_global_config();
    }
};

struct line_case {
    const char *line;
    double expected_m; // M after the line, from 0
};

// M stays 0 wherever the line is not taken as a Param. section. Leading spaces and a final
// carriage return do no harm, but a leading tab, a different case or a missing space after the
// keyword does. A # drops the line even when it follows the values.
constexpr line_case line_cases[] = {
    {"Param. M=5", 5},
    {"Param. M=5 # a note", 0},
    {"# Param. M=5", 0},
    {"//Param. M=5", 0},
    {"   Param. M=5", 5},
    {"   // Param. M=5", 0}, // indented comment: not skipped, but no section either
    {"\tParam. M=5", 0},
    {"Param. M=5\r", 5},
    {"  Param. M=5\r", 5},
    {"param. M=5", 0},
    {"PARAM. M=5", 0},
    {"Param.M=5", 0},
    {"Param. M=\r", 0},
    {"Param. Vmax=1 M=5    ", 5},
};

TEST_F(DefinitionLineRules, CommentsBlanksCarriageReturnsAndCase) {
    for (const line_case &c : line_cases) {
        // A new vehicle per case, because a line that is ignored would otherwise leave the 5 of an
        // earlier case in M.
        TVehiclePhysics v(0.0, "qv12", "car", 1);
        definition_load_context context;
        std::string line = c.line;
        read_definition_line(v, line, context);
        EXPECT_EQ(v.M, c.expected_m) << "'" << c.line << "'";
    }
}

// One step of a sequence: the line to read, the list to look at, and whether that list must be
// open afterwards.
struct list_case {
    const char *line;
    definition_list list;
    bool open_after;
};

TEST_F(DefinitionLineRules, SectionLinesOpenAndCloseLists) {
    TVehiclePhysics v(0.0, "qv12", "car", 1);
    definition_load_context context;
    // The steps share one context, so their order matters. The brake position list is the fragile
    // one: an empty line, even one holding just a carriage return, or another section closes it.
    // The resistor list stays open through both and ends at END-RL. Blending: opens the brake
    // position list just as Cntrl. does.
    const list_case steps[] = {
        {"Cntrl. BrakeSystem=Pneumatic", definition_list::BPT, true},
        {"1 0 0 0 Pneumatic", definition_list::BPT, true},
        {"", definition_list::BPT, false},
        {"Blending: MED_Vmin=1", definition_list::BPT, true},
        {"\r", definition_list::BPT, false},
        {"Cntrl. BrakeSystem=Pneumatic", definition_list::BPT, true},
        {"Param. M=1 Category=train", definition_list::BPT, false},
        {"RList: Size=3", definition_list::RList, true},
        {"", definition_list::RList, true},
        {"Param. M=1 Category=train", definition_list::RList, true},
        {"END-RL", definition_list::RList, false},
        {"MotorParamTable0:", definition_list::MPT0, true},
        {"MotorParamTable:", definition_list::MPT, true},
        {"END-MPT", definition_list::MPT0, false},
        {"WWList:", definition_list::WWList, true},
        {"END-WWL", definition_list::WWList, false},
        {"LightsList: Size=2", definition_list::LightsList, true},
        {"endL", definition_list::LightsList, false},
        {"ffList: Size=2", definition_list::ffList, true},
        {"endff", definition_list::ffList, false},
        {"DList: Mmax=1", definition_list::DList, true},
        {"END-DL", definition_list::DList, false},
    };
    for (const list_case &step : steps) {
        std::string line = step.line;
        read_definition_line(v, line, context);
        EXPECT_EQ(context.list_open(step.list), step.open_after) << "'" << step.line << "'";
    }
    // The END-MPT step looked only at MPT0. MPT had been opened by its own header, and the same
    // end word must have closed it as well.
    EXPECT_FALSE(context.list_open(definition_list::MPT));
}

TEST_F(DefinitionLineRules, ListHeadersRestartTheRowCount) {
    TVehiclePhysics v(0.0, "qv12", "car", 1);
    definition_load_context context;
    // Set by hand to a value other than 0, so that a restart can be told from a count that was not
    // touched. The Param. line below closes a list but opens none and therefore leaves the 5.
    context.row_count = 9;
    std::string line = "RList: Size=4";
    read_definition_line(v, line, context);
    EXPECT_EQ(context.row_count, 0);
    context.row_count = 5;
    line = "Param. M=1 Category=train";
    read_definition_line(v, line, context);
    EXPECT_EQ(context.row_count, 5);
    line = "Cntrl. BrakeSystem=Pneumatic";
    read_definition_line(v, line, context);
    EXPECT_EQ(context.row_count, 0);
}

// Each section keyword's effect on the eight lists and the shared row count,
// in the table's order. Every line starts once with all lists open and once
// with all closed, the row count at 7.
TEST_F(DefinitionLineRules, SectionKeywordTable) {
    using L = definition_list;
    // What one keyword does: the lists it closes and the lists it opens. A list named in neither
    // keeps its state.
    struct keyword_case {
        const char *keyword;
        std::vector<L> clears;
        std::vector<L> opens;
    };
    // Every keyword here closes the brake position list except Cntrl. and Blending:, which open
    // it. A new section keyword needs a row here, since a brake position list left open would take
    // the lines that follow as its rows.
    const keyword_case cases[] = {
        {"END-MPT", {L::MPT, L::MPT0, L::BPT}, {}},
        {"END-RL", {L::RList, L::BPT}, {}},
        {"END-DL", {L::DList, L::BPT}, {}},
        {"endff", {L::ffList, L::BPT}, {}},
        {"END-WWL", {L::WWList, L::BPT}, {}},
        {"endL", {L::LightsList, L::BPT}, {}},
        {"Param.", {L::BPT}, {}},
        {"Load:", {L::BPT}, {}},
        {"Dimensions:", {L::BPT}, {}},
        {"Wheels:", {L::BPT}, {}},
        {"Brake:", {L::BPT}, {}},
        {"Doors:", {L::BPT}, {}},
        {"BuffCoupl.", {L::BPT}, {}},
        {"BuffCoupl1.", {L::BPT}, {}},
        {"BuffCoupl2.", {L::BPT}, {}},
        {"TurboPos:", {L::BPT}, {}},
        {"Cntrl.", {}, {L::BPT}},
        {"Blending:", {}, {L::BPT}},
        {"Light:", {L::BPT}, {}},
        {"Security:", {L::BPT}, {}},
        {"Clima:", {L::BPT}, {}},
        {"Power:", {L::BPT}, {}},
        {"Engine:", {L::BPT}, {}},
        {"Switches:", {L::BPT}, {}},
        {"MotorParamTable:", {L::BPT}, {L::MPT}},
        {"MotorParamTable0:", {L::BPT}, {L::MPT0}},
        {"Circuit:", {L::BPT}, {}},
        {"RList:", {L::BPT}, {L::RList}},
        {"DList:", {L::BPT}, {L::DList}},
        {"ffList:", {L::BPT}, {L::ffList}},
        {"WWList:", {L::BPT}, {L::WWList}},
        {"LightsList:", {L::BPT}, {L::LightsList}},
    };
    const auto holds = [](const std::vector<L> &lists, int list) {
        return std::find(lists.begin(), lists.end(), static_cast<L>(list)) != lists.end();
    };
    for (const keyword_case &c : cases) {
        // Both starting states are needed: with the lists open a missing close shows, and with
        // them closed a missing open shows. Lists that the keyword does not concern have to keep
        // either state.
        for (const bool open_before : {true, false}) {
            TVehiclePhysics v(0.0, "qv12", "car", 1);
            definition_load_context context;
            context.list_mode.fill(open_before);
            context.row_count = 7;
            std::string line = c.keyword;
            read_definition_line(v, line, context);
            for (int list = 0; list < definition_list_count; ++list) {
                // Opening is looked up before closing, and a list found in neither keeps the state
                // it had before the line.
                const bool expected = holds(c.opens, list) ? true : holds(c.clears, list) ? false : open_before;
                EXPECT_EQ(context.list_mode[list], expected)
                    << c.keyword << ", list " << list << (open_before ? ", lists open before" : ", lists closed before");
            }
            // Only a keyword that opens a list restarts the shared count; an end word or a plain
            // section leaves the 7.
            EXPECT_EQ(context.row_count, c.opens.empty() ? 7 : 0) << c.keyword;
        }
    }

    // A line that starts with no keyword and finds no open list changes nothing.
    TVehiclePhysics v(0.0, "qv12", "car", 1);
    definition_load_context context;
    context.row_count = 7;
    std::string line = "Frobnicate: Size=2";
    read_definition_line(v, line, context);
    EXPECT_EQ(context.row_count, 7);
    for (int list = 0; list < definition_list_count; ++list)
        EXPECT_FALSE(context.list_mode[list]) << list;
}

TEST_F(DefinitionLineRules, MessagesOfLinesFromNoFileNameNoPlace) {
    TVehiclePhysics v(0.0, "qv12", "car", 1);
    // A context made this way has no file name, so messages must end without the file and line
    // part. The whole-line comparison below proves that nothing follows the full stop.
    definition_load_context context;
    std::string line = "Param. Category=Train";
    read_definition_line(v, line, context);
    EXPECT_TRUE(logged("Unknown vehicle category: \"Train\"."));
    EXPECT_FALSE(logged_part("(:"));
}

// --- whole files

class DefinitionFileTest : public vk38::test::TempDirTest {
protected:
    // Besides the log and the configuration, the conversion error is global too, and a 666 from
    // one test would show up in the next. The fixed seed gives each test the same random sequence.
    void SetUp() override {
        TempDirTest::SetUp();
        reset_log_state();
        reset_global_config();
        reset_definition_conversion_error();
        Global.random_engine.seed(38);
    }
};

TEST_F(DefinitionFileTest, GoodFileLoadsAndLogsTheSummary) {
    // Mixes line ends on purpose: one line ends with a carriage return and line feed, one is
    // empty, and the last has no line feed at all. TBF=40 is stored as 40000, and the axle pattern
    // 2'2' counts as four axles.
    write_file("veh/qv12.fiz", "Param. M=21000 Vmax=100 Category=train\n"
                               "Dimensions: L=14 H=3.9 W=2.9\r\n"
                               "\n"
                               "Wheels: D=0.9 Axle=2'2'\n"
                               "Brake: BrakeValve=K MaxBP=3.8 BCN=1 BCR=0.15 BCD=0.2 TBF=40");
    TVehiclePhysics v(0.0, "qv12", "wagon 1", 0);
    EXPECT_TRUE(v.LoadDefinitionFile("veh/"));
    EXPECT_EQ(definition_conversion_error, 0);
    EXPECT_EQ(v.M, 21000.0);
    EXPECT_EQ(v.L, 14.0);
    EXPECT_EQ(v.W, 2.9);
    EXPECT_EQ(v.Axles, 4);
    EXPECT_EQ(v.TBF, 40000.0); // last line without a line feed
    EXPECT_TRUE(logged("LOAD FIZ FROM veh/qv12.fiz"));
    EXPECT_TRUE(logged("CERROR: 0, SUCCES: true"));
}

TEST_F(DefinitionFileTest, MissingFileFailsWithCode666AndNoSummary) {
    TVehiclePhysics v(0.0, "absent", "car", 0);
    // The path is logged before the file is looked for, so that line appears even on failure,
    // while the closing CERROR summary is left out.
    EXPECT_FALSE(v.LoadDefinitionFile("veh/"));
    EXPECT_EQ(definition_conversion_error, 666);
    EXPECT_TRUE(logged("LOAD FIZ FROM veh/absent.fiz"));
    EXPECT_TRUE(logged("E8 - FIZ FILE NOT EXIST."));
    EXPECT_FALSE(logged_part("CERROR: "));
}

TEST_F(DefinitionFileTest, AFolderIsNotADefinitionFile) {
    // A folder bearing the name of the definition file has to be treated like a missing file,
    // although the path exists.
    std::filesystem::create_directories(dir / "veh" / "qv12.fiz");
    TVehiclePhysics v(0.0, "qv12", "car", 0);
    EXPECT_FALSE(v.LoadDefinitionFile("veh/"));
    EXPECT_EQ(definition_conversion_error, 666);
    EXPECT_TRUE(logged("E8 - FIZ FILE NOT EXIST."));
}

TEST_F(DefinitionFileTest, AFifoOrADeviceIsNotADefinitionFile) {
    std::filesystem::create_directories(dir / "veh");
    // Opening a pipe for reading can block until a writer appears, and /dev/null opens but reads
    // as empty. Neither may pass for a definition, so both must give the same result as a missing
    // file.
    const vk38::test::guarded_fifo fifo(dir / "veh" / "qv12.fiz");
    std::filesystem::create_symlink("/dev/null", dir / "veh" / "qv13.fiz");
    for (const char *name : {"qv12", "qv13"}) {
        SCOPED_TRACE(name);
        reset_log_state();
        TVehiclePhysics v(0.0, name, "car", 0);
        EXPECT_FALSE(v.LoadDefinitionFile("veh/"));
        EXPECT_EQ(definition_conversion_error, 666);
        EXPECT_TRUE(logged("E8 - FIZ FILE NOT EXIST."));
        EXPECT_FALSE(logged_part("CERROR: "));
    }
}

TEST_F(DefinitionFileTest, NameIsResolvedIgnoringCase) {
    // Both the folder and the file name differ in case from what the loader is asked for.
    write_file("Veh/QV12.fiz", "Param. M=7 Category=train\n");
    TVehiclePhysics v(0.0, "qv12", "car", 0);
    EXPECT_TRUE(v.LoadDefinitionFile("veh/"));
    EXPECT_EQ(v.M, 7.0);
}

TEST_F(DefinitionFileTest, RepeatedSectionsOverwriteWithoutCompoundingConversions) {
    // The second Brake: and BuffCoupl. lines leave out TBF, kC and kB. The values must stay as
    // converted by the first lines: TBF=12 becomes 12000, and multiplying again would make it
    // 12000000. A key that is repeated, such as MaxBP, is replaced.
    write_file("veh/qv12.fiz", "Brake: MaxBP=5 TBF=12\n"
                               "BuffCoupl. CType=Screw kC=60 kB=30\n"
                               "Param. M=1 Category=train\n"
                               "Brake: MaxBP=4\n"
                               "BuffCoupl. CType=Screw\n");
    TVehiclePhysics v(0.0, "qv12", "car", 0);
    ASSERT_TRUE(v.LoadDefinitionFile("veh/"));
    EXPECT_EQ(v.MaxBP, 4.0);
    EXPECT_EQ(v.TBF, 12000.0);
    for (const TCouplerData &c : v.Couplers) {
        EXPECT_EQ(c.kC, 60000.0);
        EXPECT_EQ(c.kB, 30000.0);
        EXPECT_EQ(c.FmaxC, 1000000.0);
    }

    // A new load of the same record converts again, once.
    ASSERT_TRUE(v.LoadDefinitionFile("veh/"));
    EXPECT_EQ(v.TBF, 12000.0);
    EXPECT_EQ(v.Couplers[0].kC, 60000.0);
}

TEST_F(DefinitionFileTest, EngineSpeedsAreConvertedOncePerLoad) {
    // nmax=2400 divided by 60 gives 40, Vhyp=36 divided by 3.6 gives 10, and RVentnmax=900 divided
    // by 60 gives 15. The later lines omit these keys, and a second division would turn the 40
    // into about 0.67. The Engine: lines after the RList: header are still recognised while that
    // list is open.
    write_file("veh/qv12.fiz", "Engine: EngineType=DieselElectric Vhyp=36\n"
                               "Engine: EngineType=ElectricSeriesMotor nmax=2400\n"
                               "RList: RVent=Yes RVentnmax=900\n"
                               "Engine: EngineType=ElectricSeriesMotor\n"
                               "Engine: EngineType=DieselElectric\n"
                               "RList: RVent=Yes\n");
    TVehiclePhysics v(0.0, "qv12", "car", 0);
    ASSERT_TRUE(v.LoadDefinitionFile("veh/"));
    EXPECT_EQ(v.EngineNmax, 40.0);
    EXPECT_EQ(v.Vhyp, 10.0);
    EXPECT_EQ(v.RVentnmax, 15.0);
    ASSERT_TRUE(v.LoadDefinitionFile("veh/"));
    EXPECT_EQ(v.EngineNmax, 40.0);
    EXPECT_EQ(v.Vhyp, 10.0);
}

TEST_F(DefinitionFileTest, WheelDrivenGeneratorFailsTheLoadButTheFileIsReadToItsEnd) {
    write_file("veh/qv12.fiz", "Param. M=1 PWR=10 Category=train\n"
                               "Power: EnginePower=Generator GeneratorEngine=WheelsDriven\n"
                               "Wheels: D=1 Axle=BB\n");
    TVehiclePhysics v(0.0, "qv12", "car", 0);
    EXPECT_FALSE(v.LoadDefinitionFile("veh/"));
    EXPECT_EQ(definition_conversion_error, 666);
    EXPECT_EQ(v.Axles, 4);
    EXPECT_TRUE(logged("CERROR: 666, SUCCES: false"));
    EXPECT_TRUE(logged_part("Bad vehicle: a generator driven by the wheels cannot supply the engine (file \"veh/qv12.fiz\", line 2)"));
}

TEST_F(DefinitionFileTest, CategoryReportNamesFileAndLine) {
    write_file("veh/qv12.fiz", "\nParam. M=1 Category=Train\n");
    TVehiclePhysics v(0.0, "qv12", "car", 0);
    EXPECT_TRUE(v.LoadDefinitionFile("veh/"));
    EXPECT_EQ(v.Category, 0);
    EXPECT_TRUE(logged("Unknown vehicle category: \"Train\". (file \"veh/qv12.fiz\", line 2)"));
    EXPECT_NE(read_file("errors.txt").find("Unknown vehicle category: \"Train\"."), std::string::npos);
}

TEST_F(DefinitionFileTest, AbsurdBrakeSizesAreRefusedWithFileAndLine) {
    write_file("veh/qv12.fiz", "Brake: MaxBP=3.8 BCN=2 BCR=0.2 BCD=0.1 BVV=120\n"
                               "Brake: MaxBP=3.8 BCN=2 BCR=1e160 BCD=-0.1 BVV=2e300\n");
    TVehiclePhysics v(0.0, "qv12", "car", 0);
    ASSERT_TRUE(v.LoadDefinitionFile("veh/"));
    EXPECT_EQ(v.BCR, 0.2);
    EXPECT_EQ(v.BCD, 0.1);
    EXPECT_EQ(v.BVV, 120.0);
    // With BCR 0.2 the area is 0.04 * 314.159, about 12.57, and the volume is 3.14159 * 0.04 * 0.1
    // for each of two cylinders, about 0.0251. The comparison allows for rounding that depends on
    // the order of the multiplications.
    EXPECT_DOUBLE_EQ(v.BrakeCylinderArea, 0.2 * 0.2 * 314.1592653589793);
    EXPECT_DOUBLE_EQ(v.BrakeCylinderVolume, 3.141592653589793 * 0.2 * 0.2 * 0.1 * 2);
    EXPECT_TRUE(logged("Bad vehicle: BCR=1e160 refused, not in 0..10 m (file \"veh/qv12.fiz\", line 2)"));
    EXPECT_TRUE(logged("Bad vehicle: BCD=-0.1 refused, not in 0..10 m (file \"veh/qv12.fiz\", line 2)"));
    EXPECT_TRUE(logged("Bad vehicle: BVV=2e300 refused, not in 0..1e+06 l (file \"veh/qv12.fiz\", line 2)"));
    EXPECT_EQ(definition_conversion_error, 0) << "a refused value does not fail the load";
}

TEST_F(DefinitionFileTest, PipePressureDifferenceStaysFinite) {
    // The difference would be 2e308, above the largest double of about 1.8e308, and so become
    // infinite. The largest finite value is stored instead and the line is reported.
    write_file("veh/qv12.fiz", "Brake: MaxBP=3.8 HiPP=1e308 LoPP=-1e308\n");
    TVehiclePhysics v(0.0, "qv12", "car", 0);
    ASSERT_TRUE(v.LoadDefinitionFile("veh/"));
    EXPECT_TRUE(std::isfinite(v.PPDifference));
    EXPECT_EQ(v.PPDifference, std::numeric_limits<double>::max());
    EXPECT_TRUE(logged_part("Bad vehicle: HiPP and LoPP too far apart"));
    EXPECT_TRUE(logged_part("(file \"veh/qv12.fiz\", line 1)"));
}

TEST_F(DefinitionFileTest, UnknownAndLaterSectionsKeepTheLoadGoing) {
    // The axle count from the last line proves that reading went past the unknown section and that
    // END-RL ended the row list.
    write_file("veh/qv12.fiz", "Frobnicate: X=1\n"
                               "Engine: EngineType=ElectricSeriesMotor Volt=3000\n"
                               "Power: EnginePower=CurrentCollector MaxVoltage=3500\n"
                               "RList: Size=2\n"
                               "1 0 1 1 0\n"
                               "END-RL\n"
                               "Wheels: D=1 Axle=BB\n");
    TVehiclePhysics v(0.0, "qv12", "car", 0);
    EXPECT_TRUE(v.LoadDefinitionFile("veh/"));
    EXPECT_EQ(v.Axles, 4);
}

TEST_F(DefinitionFileTest, ShippedDefinitionsLoad) {
    const std::filesystem::path root = vk38::test::source_dir() / "data" / "dynamic";
    // Expected values for each shipped vehicle. The type serves both as the file name and as the
    // vehicle name, and an empty pantograph means that the definition sets none.
    const struct {
        const char *directory;
        const char *type;
        int powered_axles;
        int axles;
        std::size_t loads;
        int brake_valve_family;
        int coupler_kind;
        int brake_load_stage;
        const char *pantograph;
        int brake_system;
    } shipped[] = {
        {"velmora/ve30", "ve30", 4, 4, 0, 5, 4, 0, "single", 1},
        {"velmora/gk27", "gk27", 0, 4, 4, 5, 4, 1, "", 1},
        {"velmora/dk41", "dk41", 2, 4, 1, 5, 5, 1, "", 1},
        {"velmora/ei52", "ei52", 4, 4, 1, 7, 5, 1, "single", 2},
        {"velmora/ml47", "ml47", 6, 6, 0, 5, 4, 1, "", 1},
    };
    for (const auto &s : shipped) {
        reset_log_state();
        TVehiclePhysics v(0.0, s.type, s.type, 1);
        // The directory needs its closing slash, as the loader builds the path from the folder
        // text followed by the type name and .fiz.
        EXPECT_TRUE(v.LoadDefinitionFile((root / s.directory).string() + "/")) << s.type;
        EXPECT_EQ(definition_conversion_error, 0) << s.type;
        EXPECT_FALSE(logged_part("Unknown vehicle category")) << s.type;
        EXPECT_GT(v.M, 0.0) << s.type;
        EXPECT_GT(v.MaxBP, 0.0) << s.type;
        EXPECT_GT(v.BrakeCylinderArea, 0.0) << s.type;
        EXPECT_EQ(v.BrakeSystem, s.brake_system) << s.type;
        // The reports about short rows, bad indices and full tables begin with this word, so one
        // check covers them for every list in the file.
        EXPECT_FALSE(logged_part("Read ")) << s.type;
        EXPECT_FALSE(logged_part("Wrong transmition")) << s.type;
        EXPECT_EQ(v.Category, 1) << s.type;
        EXPECT_EQ(v.PoweredAxles, s.powered_axles) << s.type;
        EXPECT_EQ(v.Axles, s.axles) << s.type;
        EXPECT_EQ(v.LoadAccepted.size(), s.loads) << s.type;
        EXPECT_EQ(v.BrakeValveFamily, s.brake_valve_family) << s.type;
        EXPECT_EQ(v.BrakeLoadStage, s.brake_load_stage) << s.type;
        EXPECT_EQ(v.Pantograph, s.pantograph) << s.type;
        for (const TCouplerData &c : v.Couplers) {
            EXPECT_EQ(c.CType, s.coupler_kind) << s.type;
            EXPECT_GT(c.kC, 10000.0) << s.type;
        }
    }
}

// The propulsion of the shipped powered vehicles as their files give it.
TEST_F(DefinitionFileTest, ShippedPropulsionIsRead) {
    const std::filesystem::path root = vk38::test::source_dir() / "data" / "dynamic" / "velmora";
    {
        TVehiclePhysics v(0.0, "ve30", "ve30", 1);
        ASSERT_TRUE(v.LoadDefinitionFile((root / "ve30").string() + "/"));
        EXPECT_EQ(v.EngineType, engine_kind::ElectricSeriesMotor);
        EXPECT_EQ(v.EnginePower.SourceType, power_supply_kind::CurrentCollector);
        EXPECT_EQ(v.EnginePower.CollectorParameters.CollectorsNo, 2);
        EXPECT_EQ(v.EnginePower.CollectorParameters.MinV, 2200.0);
        EXPECT_EQ(v.EnginePower.MaxVoltage, 4000.0);
        EXPECT_EQ(v.SystemPower.SourceType, power_supply_kind::Internal);
        EXPECT_EQ(v.Light.SourceType, power_supply_kind::Generator);
        EXPECT_EQ(v.NominalLightVoltage, 110.0f);
        // Ratios and divided speeds are compared with a small tolerance, as they result from a
        // division; figures taken over as written are compared exactly.
        EXPECT_DOUBLE_EQ(v.TransRatio, 79.0 / 18.0);
        EXPECT_DOUBLE_EQ(v.EngineNmax, 1900.0 / 60.0);
        EXPECT_EQ(v.WindingRes, 0.23);
        EXPECT_EQ(v.RelayStartCurrent, 350);
        EXPECT_EQ(v.OverloadCurrent, 650);
        EXPECT_EQ(v.RVent, 2);
        EXPECT_EQ(v.RVentnmax, 25.0);
        // The size is the highest position, not the number of rows. Position 0 has a row as well,
        // so the loop below includes both ends and checks 29 entries.
        EXPECT_EQ(v.RListSize, 28);
        // Every controller position has its row; row 1 wires the four motors in series.
        for (int position = 0; position <= v.RListSize; ++position) {
            EXPECT_EQ(v.RListTable[position].ControllerPosition, position);
        }
        EXPECT_EQ(v.RListTable[1].CircuitCount * v.RListTable[1].SeriesCount, v.PoweredAxles);
        EXPECT_EQ(v.RListTable[28].Resistance, 0.0);
        EXPECT_EQ(v.MotorParamTable[4].TorqueSaturation, 600.0);
        EXPECT_EQ(v.BrakePositionTable[3].Value1, 3.8);
    }
    {
        TVehiclePhysics v(0.0, "dk41", "dk41", 1);
        ASSERT_TRUE(v.LoadDefinitionFile((root / "dk41").string() + "/"));
        EXPECT_EQ(v.EngineType, engine_kind::DieselEngine);
        EXPECT_EQ(v.EnginePower.SourceType, power_supply_kind::none);
        EXPECT_EQ(v.SystemPower.SourceType, power_supply_kind::Accu);
        EXPECT_EQ(v.SystemPower.RS, power_supply_kind::Generator);
        EXPECT_EQ(v.Heating.SourceType, power_supply_kind::Heater);
        EXPECT_TRUE(v.IsTC);
        // Speeds are stored per second: 700 divided by 60 is about 11.67, and a stored 35
        // corresponds to 2100 per minute.
        EXPECT_DOUBLE_EQ(v.nmin, 700.0 / 60.0);
        EXPECT_DOUBLE_EQ(v.EngineNmax, 35.0);
        EXPECT_EQ(v.DListNmax, 35.0);
        EXPECT_EQ(v.engageMaxForce, 14000.0);
        // The indented comment in the notch list is no row.
        for (int notch = 0; notch <= v.MCPN; ++notch) {
            EXPECT_EQ(v.RListTable[notch].ControllerPosition, notch);
        }
        EXPECT_EQ(v.RListTable[6].Resistance, 1.0);
        EXPECT_EQ(v.RListTable[6].SeriesCount, 5);
        // Starts at 1, so entry 0 is not checked. The two fields are the first and the last value
        // of a diesel gear row.
        for (int gear = 1; gear <= v.SCPN; ++gear) {
            EXPECT_GT(v.MotorParamTable[gear].TorqueSaturation, 0.0) << gear;
            EXPECT_TRUE(v.MotorParamTable[gear].CurrentControlled) << gear;
        }
        EXPECT_EQ(v.LightsListSize, 4);
        EXPECT_EQ(v.LightsPosFront[3], 21);
    }
    {
        TVehiclePhysics v(0.0, "ei52", "ei52", 1);
        ASSERT_TRUE(v.LoadDefinitionFile((root / "ei52").string() + "/"));
        EXPECT_EQ(v.EngineType, engine_kind::ElectricInductionMotor);
        EXPECT_EQ(v.EnginePower.SourceType, power_supply_kind::CurrentCollector);
        EXPECT_EQ(v.EnginePower.CollectorParameters.MinV, 2000.0);
        EXPECT_EQ(v.EnginePower.CollectorParameters.InsetV, 2400.0);
        EXPECT_EQ(v.Light.SourceType, power_supply_kind::Transducer);
        EXPECT_EQ(v.Heating.TransducerInputV, 3000.0);
        EXPECT_EQ(v.dfmax(), 3.0);
        EXPECT_EQ(v.Imax(), 800.0);
        EXPECT_TRUE(v.eimclf);
        EXPECT_EQ(v.RVentnmax, 30.0);
        EXPECT_EQ(v.RListSize, 5);
        EXPECT_EQ(v.FFListTable[4].Column1, 140.0);
        // 2 is the number for an electropneumatic row, and it agrees with the brake system
        // expected for this vehicle in the table of shipped definitions.
        EXPECT_EQ(v.BrakePositionTable[5].RowBrakeSystem, 2);
    }
}

// Rows naming entries outside their tables and lists longer than their
// tables are reported and skipped; the load itself succeeds.
TEST_F(DefinitionFileTest, OutOfRangeRowsAndOverfullListsLoadCleanly) {
    // The bad indices lie just past the end and at both limits of a 32-bit int. For DieselElectric
    // the index 8 is already too high, while the second form of the table accepts up to 10, so 11
    // is its first bad one.
    std::string text = "Engine: EngineType=DieselElectric\n"
                       "MotorParamTable:\n"
                       "0 1 2 3 4 5 6\n"
                       "8 1 2 3 4 5 6\n"
                       "-2147483648 1 2 3 4 5 6\n"
                       "2147483647 1 2 3 4 5 6\n"
                       "END-MPT\n"
                       "MotorParamTable0:\n"
                       "11 1 2 3 4 5 6 1\n"
                       "END-MPT\n"
                       "RList: Size=64\n";
    for (int i = 0; i < 80; ++i) {
        text += std::to_string(i) + " 1 1 1 1\n";
    }
    text += "END-RL\nWWList:\n";
    for (int i = 0; i < 40; ++i) {
        text += "1 2 3 4 5 6 7\n";
    }
    text += "END-WWL\nLightsList: Size=17\n";
    for (int i = 0; i < 20; ++i) {
        text += "1 2\n";
    }
    write_file("veh/qv12.fiz", text);
    TVehiclePhysics v(0.0, "qv12", "car", 0);
    EXPECT_TRUE(v.LoadDefinitionFile("veh/"));
    EXPECT_EQ(v.MotorParamTable[0].TorqueGain, 1.0);
    EXPECT_EQ(v.ShuntThresholdTable[0].StepUpLevel, 5.0);
    // Index 11 must be skipped and not pulled back to the last entry, so entry 10 has to remain
    // empty.
    EXPECT_EQ(v.MotorParamTable[10].TorqueGain, 0.0);
    EXPECT_TRUE(logged("Read MPT: index out of range in line 2 (file \"veh/qv12.fiz\", line 4)"));
    EXPECT_TRUE(logged("Read MPT: index out of range in line 3 (file \"veh/qv12.fiz\", line 5)"));
    EXPECT_TRUE(logged("Read MPT: index out of range in line 4 (file \"veh/qv12.fiz\", line 6)"));
    EXPECT_TRUE(logged("Read MPT0: index out of range in line 1 (file \"veh/qv12.fiz\", line 9)"));
    EXPECT_EQ(v.RListTable[64].ControllerPosition, 64);
    EXPECT_TRUE(logged("Read RList: number of entries exceeded capacity of the data table (file \"veh/qv12.fiz\", line 77)"));
    EXPECT_TRUE(logged("Read WWList: number of entries exceeded capacity of the data table (file \"veh/qv12.fiz\", line 127)"));
    EXPECT_TRUE(logged("Read LightsList: number of entries exceeded capacity of the data table (file \"veh/qv12.fiz\", line 153)"));
}

} // namespace
