#include "app/simulator_app.h"

#include "foundation/build_info.h"
#include "foundation/config.h"
#include "input/cab_feedback_device.h"
#include "tests/foundation/settings_fixture.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct run_result {
    int exit_code = -1;
    std::string out;
    std::string err;
};

class SimulatorAppTest : public vk38::test::SettingsTest {
protected:
    void TearDown() override {
        FeedbackDevice = cab_feedback_device{};
        SettingsTest::TearDown();
    }

    // Runs the start-up in this process with the given command line arguments.
    bool init(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "vk38");
        std::vector<char *> argv;
        for (std::string &a : arguments) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        simulator_app app;
        return app.init(static_cast<int>(arguments.size()), argv.data());
    }

    // Runs the built program in the test's folder; its output goes to files there.
    run_result run_program(const std::vector<std::string> &arguments) {
        const pid_t child = fork();
        if (child == 0) {
            const int out = open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int err = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(out, 1);
            dup2(err, 2);
            std::vector<std::string> all{VK38_EXE};
            all.insert(all.end(), arguments.begin(), arguments.end());
            std::vector<char *> argv;
            for (std::string &a : all) {
                argv.push_back(a.data());
            }
            argv.push_back(nullptr);
            execv(VK38_EXE, argv.data());
            _exit(127);
        }
        run_result result;
        int status = 0;
        if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) {
            result.exit_code = WEXITSTATUS(status);
        }
        result.out = read_file("stdout.txt");
        result.err = read_file("stderr.txt");
        return result;
    }

    std::vector<std::string> lines_of(const std::string &relative) const {
        std::vector<std::string> lines;
        std::istringstream in(read_file(relative));
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }
};

const std::string usage = " [-s sceneryfilepath] [-v vehiclename]";

TEST_F(SimulatorAppTest, ProgramWritesTheBannerAndSaysItCannotOpenAScenario) {
    write_file("vk38.ini", "sceneryfile Rail.scn\nhumanctrlvehicle Ep09-101\ndebuglog 1\nendconfig\n");
    write_file("log.txt", "line of an earlier run\n");
    write_file("errors.txt", "line of an earlier run\n");

    const run_result result = run_program({});
    EXPECT_EQ(result.exit_code, 0);

    const std::vector<std::string> log = lines_of("log.txt");
    ASSERT_EQ(log.size(), 4u) << read_file("log.txt");
    EXPECT_EQ(log[0], std::string("Starting Velmora rail vehicle simulator (release: ") + vk38::build_label() + ")");
    EXPECT_EQ(log[2], "Scenario \"rail.scn\", vehicle \"ep09-101\"");
    EXPECT_EQ(log[3], "VK38 cannot open a scenario yet (\"rail.scn\" is not loaded)");
    EXPECT_NE(result.out.find("cannot open a scenario yet"), std::string::npos) << "said on the console as well";
    EXPECT_FALSE(std::filesystem::exists("errors.txt")) << "the old error log is deleted and nothing failed";
    EXPECT_TRUE(std::filesystem::is_directory("logs"));
}

TEST_F(SimulatorAppTest, ProgramTakesScenarioAndVehicleFromTheCommandLine) {
    write_file("vk38.ini", "sceneryfile rail.scn debuglog 1 endconfig");
    const run_result result = run_program({"-s", "scenery/Other.scn", "-v", "Loco-2"});
    EXPECT_EQ(result.exit_code, 0);
    const std::vector<std::string> log = lines_of("log.txt");
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[2], "Scenario \"scenery/other.scn\", vehicle \"loco-2\"");
}

TEST_F(SimulatorAppTest, ProgramFailsWithTheUsageLineOnAnUnknownArgument) {
    write_file("vk38.ini", "endconfig");
    const run_result result = run_program({"-x"});
    EXPECT_NE(result.exit_code, 0);
    EXPECT_NE(result.out.find("usage: " + std::string(VK38_EXE) + usage + "\n"), std::string::npos) << result.out;
    EXPECT_NE(read_file("errors.txt").find("Bad init: unknown command line argument \"-x\""), std::string::npos);
    EXPECT_EQ(read_file("log.txt").find("cannot open a scenario"), std::string::npos);
}

TEST_F(SimulatorAppTest, ProgramWithoutSettingsFileRunsOnTheDefaults) {
    const run_result result = run_program({});
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_NE(read_file("log.txt").find("Scenario \"td.scn\", vehicle \"VK38-424\""), std::string::npos);
    EXPECT_NE(read_file("errors.txt").find("Failed to open file \"vk38.ini\""), std::string::npos);
}

struct command_line_case {
    std::vector<std::string> arguments;
    bool starts;
    const char *scenery;
    const char *vehicle;
};

TEST_F(SimulatorAppTest, CommandLineRules) {
    const command_line_case cases[] = {
        {{}, true, "td.scn", "VK38-424"},
        {{"-s", "a.scn"}, true, "a.scn", "VK38-424"},
        {{"-v", "Loco"}, true, "td.scn", "loco"},
        {{"-v", "x", "-s", "b.scn", "-s", "c.scn"}, true, "c.scn", "x"},
        {{"-s"}, true, "td.scn", "VK38-424"},
        {{"-v"}, true, "td.scn", "VK38-424"},
        {{"-v", "x", "-s"}, true, "td.scn", "x"},
        {{"a.scn"}, false, "td.scn", "VK38-424"},
        {{"-S", "a.scn"}, false, "td.scn", "VK38-424"},
        {{"-s", "a.scn", "--help"}, false, "a.scn", "VK38-424"},
    };
    for (const command_line_case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        reset_global_config();
        EXPECT_EQ(init(c.arguments), c.starts);
        EXPECT_EQ(Global.scenery_file, c.scenery);
        EXPECT_EQ(Global.human_ctrl_vehicle, c.vehicle);
    }
}

TEST_F(SimulatorAppTest, CommandLineOverridesTheSettingsFile) {
    write_file("vk38.ini", "sceneryfile rail.scn humanctrlvehicle loco-1 endconfig");
    ASSERT_TRUE(init({"-v", "loco-2"}));
    EXPECT_EQ(Global.scenery_file, "rail.scn");
    EXPECT_EQ(Global.human_ctrl_vehicle, "loco-2");
}

TEST_F(SimulatorAppTest, StartUpInstallsTheHooksBeforeReadingTheSettings) {
    write_file("vk38.ini", "movelight 200 feedbackmode 3 feedbackport 888 endconfig");
    ASSERT_TRUE(init({}));
    EXPECT_EQ(Global.season, "summer:");
    EXPECT_EQ(Global.weather, "clear:");
    EXPECT_EQ(FeedbackDevice.kind(), 3);
    EXPECT_EQ(FeedbackDevice.port(), 888);
}

TEST_F(SimulatorAppTest, StartUpGoesOnWhenTheLogsFolderCannotBeMade) {
    write_file("logs", "a file where the folder belongs");
    EXPECT_TRUE(init({}));
    EXPECT_NE(read_file("errors.txt").find("Bad init: cannot create the folder \"logs\""), std::string::npos);
}

} // namespace
