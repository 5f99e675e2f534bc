#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "foundation/config.h"
#include "foundation/log.h"
#include "physics/definition_context.h"
#include "physics/definition_reader.h"
#include "physics/vehicle_physics.h"
#include "tests/support/test_support.h"

namespace {

bool logged(const std::string &text) {
    const auto lines = recent_log_lines();
    return std::any_of(lines.begin(), lines.end(), [&](const std::string &line) { return line == text; });
}

bool logged_part(const std::string &text) {
    const auto lines = recent_log_lines();
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string &line) { return line.find(text) != std::string::npos; });
}

// --- line rules, in memory

class DefinitionLineRules : public vk38::test::TempDirTest {
protected:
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
        TVehiclePhysics v(0.0, "qv12", "car", 1);
        definition_load_context context;
        std::string line = c.line;
        read_definition_line(v, line, context);
        EXPECT_EQ(v.M, c.expected_m) << "'" << c.line << "'";
    }
}

struct list_case {
    const char *line;
    definition_list list;
    bool open_after;
};

TEST_F(DefinitionLineRules, SectionLinesOpenAndCloseLists) {
    TVehiclePhysics v(0.0, "qv12", "car", 1);
    definition_load_context context;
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
    EXPECT_FALSE(context.list_open(definition_list::MPT));
}

TEST_F(DefinitionLineRules, ListHeadersRestartTheRowCount) {
    TVehiclePhysics v(0.0, "qv12", "car", 1);
    definition_load_context context;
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

// --- whole files

class DefinitionFileTest : public vk38::test::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        reset_log_state();
        reset_global_config();
        reset_definition_conversion_error();
        Global.random_engine.seed(38);
    }
};

TEST_F(DefinitionFileTest, GoodFileLoadsAndLogsTheSummary) {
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
    EXPECT_FALSE(v.LoadDefinitionFile("veh/"));
    EXPECT_EQ(definition_conversion_error, 666);
    EXPECT_TRUE(logged("LOAD FIZ FROM veh/absent.fiz"));
    EXPECT_TRUE(logged("E8 - FIZ FILE NOT EXIST."));
    EXPECT_FALSE(logged_part("CERROR: "));
}

TEST_F(DefinitionFileTest, AFolderIsNotADefinitionFile) {
    std::filesystem::create_directories(dir / "veh" / "qv12.fiz");
    TVehiclePhysics v(0.0, "qv12", "car", 0);
    EXPECT_FALSE(v.LoadDefinitionFile("veh/"));
    EXPECT_EQ(definition_conversion_error, 666);
    EXPECT_TRUE(logged("E8 - FIZ FILE NOT EXIST."));
}

TEST_F(DefinitionFileTest, NameIsResolvedIgnoringCase) {
    write_file("Veh/QV12.fiz", "Param. M=7 Category=train\n");
    TVehiclePhysics v(0.0, "qv12", "car", 0);
    EXPECT_TRUE(v.LoadDefinitionFile("veh/"));
    EXPECT_EQ(v.M, 7.0);
}

TEST_F(DefinitionFileTest, RepeatedSectionsOverwriteWithoutCompoundingConversions) {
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

TEST_F(DefinitionFileTest, CategoryReportNamesFileAndLine) {
    write_file("veh/qv12.fiz", "\nParam. M=1 Category=Train\n");
    TVehiclePhysics v(0.0, "qv12", "car", 0);
    EXPECT_TRUE(v.LoadDefinitionFile("veh/"));
    EXPECT_EQ(v.Category, 0);
    EXPECT_TRUE(logged("Unknown vehicle category: \"Train\". (veh/qv12.fiz:2)"));
    EXPECT_NE(read_file("errors.txt").find("Unknown vehicle category: \"Train\"."), std::string::npos);
}

TEST_F(DefinitionFileTest, UnknownAndLaterSectionsKeepTheLoadGoing) {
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
    } shipped[] = {
        {"velmora/ve30", "ve30", 4, 4, 0, 5, 4, 0, "single"},
        {"velmora/gk27", "gk27", 0, 4, 4, 5, 4, 1, ""},
    };
    for (const auto &s : shipped) {
        reset_log_state();
        TVehiclePhysics v(0.0, s.type, s.type, 1);
        EXPECT_TRUE(v.LoadDefinitionFile((root / s.directory).string() + "/")) << s.type;
        EXPECT_EQ(definition_conversion_error, 0) << s.type;
        EXPECT_FALSE(logged_part("Unknown vehicle category")) << s.type;
        EXPECT_GT(v.M, 0.0) << s.type;
        EXPECT_GT(v.MaxBP, 0.0) << s.type;
        EXPECT_GT(v.BrakeCylinderArea, 0.0) << s.type;
        EXPECT_EQ(v.BrakeSystem, 1) << s.type;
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

} // namespace
