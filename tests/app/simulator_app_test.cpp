#include "app/simulator_app.h"

#include "app/ui_layer.h"
#include "audio/audio_engine.h"
#include "foundation/log.h"
#include "input/cab_feedback_device.h"
#include "tests/app/test_modes.h"
#include "tests/foundation/settings_fixture.h"

#include <gmock/gmock.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using ::testing::ElementsAre;
using vk38::test::journal_at;
using vk38::test::place_journal_modes;

class SimulatorAppTest : public vk38::test::SettingsTest {
protected:
    void TearDown() override {
        // The settings step configures this global device, so it is replaced by a fresh one before
        // the next test.
        FeedbackDevice = cab_feedback_device{};
        SettingsTest::TearDown();
    }

    // The settings and command-line step in this process, with these arguments after the program name.
    int read_settings(std::vector<std::string> arguments) {
        // Inserted before the pointers are taken, because inserting moves the strings and would
        // leave earlier pointers dangling.
        arguments.insert(arguments.begin(), "vk38");
        std::vector<char *> argv;
        for (std::string &a : arguments) {
            argv.push_back(a.data());
        }
        // Mirrors what main() receives: argv[argc] is null and is not counted. For "-s a.scn" that
        // makes argc 3 and four pointers, which stay valid during the call since the strings live
        // in this function's own copy.
        argv.push_back(nullptr);
        return app.read_settings_and_command_line(static_cast<int>(arguments.size()), argv.data());
    }

    simulator_app app;
    // Calls appear in the order they were made, as "name.call" followed by any arguments.
    std::vector<std::string> journal;
};

// The scenery and vehicle are what the global settings must hold afterwards, for refused command
// lines too.
struct command_line_case {
    std::vector<std::string> arguments;
    int result;
    const char *scenery;
    const char *vehicle;
};

// The table fixes these rules: the last of a repeated option wins, an option at the end without a
// value is ignored, and option letters are case-sensitive. Values are lowered in the settings,
// while the default vehicle name keeps its capitals. A refused argument returns -1, but options
// read before it stay in force, as "a.scn" does ahead of "--help".
TEST_F(SimulatorAppTest, CommandLineRules) {
    const command_line_case cases[] = {
        {{}, 0, "td.scn", "VK38-424"},
        {{"-s", "a.scn"}, 0, "a.scn", "VK38-424"},
        {{"-v", "Loco"}, 0, "td.scn", "loco"},
        {{"-v", "x", "-s", "b.scn", "-s", "c.scn"}, 0, "c.scn", "x"},
        {{"-s"}, 0, "td.scn", "VK38-424"},
        {{"-v"}, 0, "td.scn", "VK38-424"},
        {{"-v", "x", "-s"}, 0, "td.scn", "x"},
        {{"a.scn"}, -1, "td.scn", "VK38-424"},
        {{"-S", "a.scn"}, -1, "td.scn", "VK38-424"},
        {{"-s", "a.scn", "--help"}, -1, "a.scn", "VK38-424"},
    };
    for (const command_line_case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        // Both the settings and the application keep values from a command line, so both start
        // afresh, or one case would leak into the next.
        reset_global_config();
        app = simulator_app{};
        EXPECT_EQ(read_settings(c.arguments), c.result);
        EXPECT_EQ(app.command_line_refused(), c.result != 0);
        EXPECT_EQ(Global.scenery_file, c.scenery);
        EXPECT_EQ(Global.human_ctrl_vehicle, c.vehicle);
    }
}

// Two spellings are kept: the settings hold the lowered one, the application the one typed. The
// typed one matters for opening files where the file system tells "Rail.SCN" from "rail.scn".
TEST_F(SimulatorAppTest, OptionValuesKeepTheirCaseForOpeningOnly) {
    ASSERT_EQ(read_settings({"-s", "Scenery/Rail.SCN", "-v", "Loco-2"}), 0);
    EXPECT_EQ(Global.scenery_file, "scenery/rail.scn");
    EXPECT_EQ(Global.human_ctrl_vehicle, "loco-2");
    EXPECT_EQ(app.scenario_to_open(), "Scenery/Rail.SCN");
    EXPECT_EQ(app.vehicle_to_drive(), "Loco-2");

    // Both are reset to drop the typed names, so the second half sees a run without options.
    app = simulator_app{};
    reset_global_config();
    ASSERT_EQ(read_settings({}), 0);
    EXPECT_EQ(app.scenario_to_open(), "td.scn") << "without options the settings name the files";
}

TEST_F(SimulatorAppTest, WithoutASettingsFileTheDefaultsHoldAndTheErrorLogSaysSo) {
    // A missing settings file is reported in the error log but does not fail the step, which still
    // returns 0.
    ASSERT_EQ(read_settings({}), 0);
    EXPECT_EQ(Global.scenery_file, "td.scn");
    EXPECT_EQ(Global.human_ctrl_vehicle, "VK38-424");
    EXPECT_NE(read_file("errors.txt").find("Failed to open file \"vk38.ini\""), std::string::npos);
}

TEST_F(SimulatorAppTest, CommandLineOverridesTheSettingsFile) {
    write_file("vk38.ini", "sceneryfile rail.scn humanctrlvehicle loco-1 endconfig");
    // Just the vehicle is given here, so the scenery named in the file must survive: options
    // override one setting at a time.
    ASSERT_EQ(read_settings({"-v", "loco-2"}), 0);
    EXPECT_EQ(Global.scenery_file, "rail.scn");
    EXPECT_EQ(Global.human_ctrl_vehicle, "loco-2");
}

TEST_F(SimulatorAppTest, SettingsStepInstallsTheHooksBeforeReadingTheSettings) {
    // Season and weather are worked out and the feedback device is set up while these entries are
    // read. If the hooks were installed afterwards, the values checked below would not have been
    // filled in.
    write_file("vk38.ini", "movelight 200 feedbackmode 3 feedbackport 888 endconfig");
    ASSERT_EQ(read_settings({}), 0);
    EXPECT_EQ(Global.season, "summer:");
    EXPECT_EQ(Global.weather, "clear:");
    EXPECT_EQ(FeedbackDevice.mode(), 3);
    EXPECT_EQ(FeedbackDevice.port(), 888);
}

// The reset has to tell two kinds of old content apart: what an earlier run left in the file goes,
// while what this run logged before the reset is kept, ahead of later lines.
TEST_F(SimulatorAppTest, ALineLoggedBeforeTheLogResetStaysInTheRunsLog) {
    write_file("log.txt", "line of an earlier run\n");
    Global.debug_log = 1;
    write_log("logged before the reset");
    EXPECT_EQ(app.reset_log_files(), 0);
    write_log("logged after the reset");
    EXPECT_EQ(read_file("log.txt"), "logged before the reset\nlogged after the reset\n");
}

TEST_F(SimulatorAppTest, LogResetGoesOnWhenTheLogsFolderCannotBeMade) {
    // A plain file of that name makes creating the folder fail. The reset reports this and still
    // returns 0, so the start goes on.
    write_file("logs", "a file where the folder belongs");
    EXPECT_EQ(app.reset_log_files(), 0);
    EXPECT_NE(read_file("errors.txt").find("Bad init: cannot create the folder \"logs\""), std::string::npos);
}

TEST_F(SimulatorAppTest, LogResetDeletesTheOldLogs) {
    write_file("log.txt", "earlier run\n");
    write_file("errors.txt", "earlier run\n");
    EXPECT_EQ(app.reset_log_files(), 0);
    // Nothing was logged in this test before the reset, so no new log takes the place of the
    // deleted one.
    EXPECT_FALSE(std::filesystem::exists("log.txt"));
    EXPECT_FALSE(std::filesystem::exists("errors.txt"));
    EXPECT_TRUE(std::filesystem::is_directory("logs"));
}

TEST_F(SimulatorAppTest, PushActivatesThenPushesAndPopDeactivatesTheTop) {
    // Fills the three slots the indices below refer to: 0 is the loader, 1 the driver and 2 the
    // editor.
    place_journal_modes(app, journal);
    EXPECT_TRUE(app.mode_stack_empty());
    ASSERT_TRUE(app.stack_mode(0));
    EXPECT_EQ(app.top_mode_index(), 0);
    ASSERT_TRUE(app.stack_mode(2));
    EXPECT_EQ(app.top_mode_index(), 2);
    ASSERT_TRUE(app.unstack_mode());
    EXPECT_EQ(app.top_mode_index(), 0) << "the mode below is current again";
    ASSERT_TRUE(app.unstack_mode());
    EXPECT_TRUE(app.mode_stack_empty());
    // Popping an empty stack is allowed and answers false, without a call to any mode.
    EXPECT_FALSE(app.unstack_mode());
    EXPECT_THAT(journal, ElementsAre("loader.activate", "editor.activate", "editor.deactivate", "loader.deactivate"))
        << "the mode below is not activated again";
}

// Pins the order inside stack_mode(): during its own activate() a mode does not yet see itself as
// current.
TEST_F(SimulatorAppTest, ModeIsActivatedBeforeItIsOnTheStack) {
    place_journal_modes(app, journal);
    // Starts false, so the test also fails if activate() is not called at all.
    bool stack_was_empty = false;
    struct probe : vk38::test::journal_mode {
        using journal_mode::journal_mode;
        void activate() override { on_activate(); }
        std::function<void()> on_activate;
    };
    auto mode = std::make_shared<probe>("probe", journal);
    // Runs inside stack_mode(), which is the one moment when the order of activating and pushing
    // can be observed.
    mode->on_activate = [&] { stack_was_empty = app.mode_stack_empty(); };
    app.m_modes[1] = mode;
    ASSERT_TRUE(app.stack_mode(1));
    EXPECT_TRUE(stack_was_empty);
}

TEST_F(SimulatorAppTest, PushingAnIndexOutsideTheModesChangesNothing) {
    place_journal_modes(app, journal);
    // Slots run from 0 to 2, so 3 is the first index past the end and -1 the first before the
    // start. A refused push must not activate anything either.
    for (const int index : {3, -1, 100}) {
        EXPECT_FALSE(app.stack_mode(index)) << index;
    }
    EXPECT_TRUE(app.mode_stack_empty());
    EXPECT_TRUE(journal.empty());

    // Index 0 is in range here, but its slot holds no mode, which is a separate reason to refuse.
    simulator_app without_modes;
    EXPECT_FALSE(without_modes.stack_mode(0)) << "a slot without a mode cannot be pushed";
}

// The stack holds indices and does not look for duplicates. One pop therefore deactivates the
// driver while its other entry stays current, and it is not activated again.
TEST_F(SimulatorAppTest, PushingAModeTwiceStacksItTwice) {
    place_journal_modes(app, journal);
    ASSERT_TRUE(app.stack_mode(1));
    ASSERT_TRUE(app.stack_mode(1));
    ASSERT_TRUE(app.unstack_mode());
    EXPECT_EQ(app.top_mode_index(), 1);
    EXPECT_THAT(journal, ElementsAre("driver.activate", "driver.activate", "driver.deactivate"));
}

TEST_F(SimulatorAppTest, WindowEventsReachTheTopModeOnly) {
    place_journal_modes(app, journal);
    app.stack_mode(1);
    app.stack_mode(2);
    // Drops the two activations, so that the journal holds window events alone.
    journal.clear();
    app.on_key(290, 67, 1, 2);
    app.on_mouse_button(1, 0, 4);
    app.on_scroll(0.0, -3.0);
    app.on_cursor_pos(120.0, 45.0);
    // Leaves no journal entry, although the editor is on top.
    app.on_char('a');
    EXPECT_THAT(journal, ElementsAre("editor.key 290 67 1 2", "editor.button 1 0 4", "editor.scroll 0 -3",
                                     "editor.cursor 120 45"))
        << "text input goes to the interface alone";
}

// Events can arrive while no mode is stacked; they must be dropped without looking up a top mode.
TEST_F(SimulatorAppTest, WindowEventsWithAnEmptyStackReachNoMode) {
    place_journal_modes(app, journal);
    app.on_key(65, 38, 1, 0);
    app.on_mouse_button(0, 1, 0);
    app.on_scroll(1.0, 1.0);
    app.on_cursor_pos(1.0, 1.0);
    EXPECT_TRUE(journal.empty());
}

// The application has neither window nor modes here, so these calls have to cope with null on
// their own. Reaching the end without a crash is part of the check.
TEST_F(SimulatorAppTest, ServicesWithoutAWindowOrModeDoNothing) {
    EXPECT_EQ(app.cursor_position(), glm::dvec2(0.0, 0.0));
    EXPECT_EQ(app.window_at(0), nullptr);
    app.set_window_title("no window");
    app.move_cursor(5.0, 5.0);
    app.show_progress(50.0f, 0.0f);
    app.draw_mode_ui();
    EXPECT_EQ(app.main_loop(), 0) << "no window: nothing to loop over";
}

TEST_F(SimulatorAppTest, ProgressGoesToTheCurrentModesLayer) {
    place_journal_modes(app, journal);
    auto layer = std::make_shared<ui_layer>();
    // The test keeps its own pointer to the layer, to read back what the application passes on to
    // it.
    app.m_modes[0]->m_userinterface = layer;
    app.stack_mode(0);
    // Progress comes in as percent and is stored as a fraction: 50 becomes 0.5 and 25 becomes
    // 0.25.
    app.show_progress(50.0f, 25.0f);
    EXPECT_FLOAT_EQ(layer->progress(), 0.5f);
    EXPECT_FLOAT_EQ(layer->subprogress(), 0.25f);
}

TEST_F(SimulatorAppTest, AudioThatCannotStartOnlySwitchesSoundOff) {
    ::setenv("ALSOFT_DRIVERS", "vk38-no-such-backend", 1);
    Global.sound_enabled = true;
    // Returns 0 despite the failure, so the start goes on; the cleared setting tells the rest of
    // the program that there is no sound.
    EXPECT_EQ(app.init_audio(), 0);
    EXPECT_FALSE(Global.sound_enabled);
    EXPECT_NE(read_file("errors.txt").find("Failed to obtain audio device"), std::string::npos);
    AudioEngine.reset();
}

// The before and after values are whole flag words, so a change to a bit other than the focus one
// shows up too.
struct focus_case {
    bool inactive_pause;
    std::uint32_t before;
    bool focused;
    std::uint32_t after;
};

TEST_F(SimulatorAppTest, FocusSetsAndClearsOnlyItsPauseBit) {
    // Losing focus sets the bit worth 4 and gaining it clears that bit: 2|8 is 10 and becomes 14,
    // and 1|4|8 is 13 and becomes 9. With inactive_pause off the flags stay untouched both ways,
    // so a bit already set is not cleared by regaining focus.
    const focus_case cases[] = {
        {true, 0u, false, 4u},  {true, 2u | 8u, false, 2u | 4u | 8u}, {true, 4u, false, 4u},
        {true, 4u, true, 0u},   {true, 1u | 4u | 8u, true, 1u | 8u},  {true, 2u, true, 2u},
        {false, 0u, false, 0u}, {false, 4u, true, 4u},
    };
    for (const focus_case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.inactive_pause << " " << c.before << " " << c.focused);
        Global.inactive_pause = c.inactive_pause;
        Global.pause_flags = c.before;
        app.on_focus(c.focused);
        EXPECT_EQ(Global.pause_flags, c.after);
    }
}

// The three slots are set up before the loader is activated, so the loader can count on the modes
// it hands over to being ready.
TEST_F(SimulatorAppTest, ModeSetUpRunsInSlotOrderAndMakesTheLoaderCurrent) {
    place_journal_modes(app, journal);
    EXPECT_EQ(app.set_up_modes(), 0);
    EXPECT_THAT(journal, ElementsAre("loader.set_up", "driver.set_up", "editor.set_up", "loader.activate"));
    EXPECT_EQ(app.top_mode_index(), 0);
}

TEST_F(SimulatorAppTest, AFailedModeSetUpStopsTheStartWithNoModeCurrent) {
    place_journal_modes(app, journal);
    // Makes the middle slot fail, which shows both sides: the loader before it was set up, the
    // editor after it is not reached. The loader is not activated either, since that step follows
    // a complete set-up.
    journal_at(app, 1).set_up_result = false;
    EXPECT_EQ(app.set_up_modes(), -1);
    EXPECT_THAT(journal, ElementsAre("loader.set_up", "driver.set_up")) << "the later ones are not set up";
    EXPECT_TRUE(app.mode_stack_empty());
}

} // namespace
