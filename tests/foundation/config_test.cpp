/*
 * Reads settings text from files and parsers into the shared Global, then checks the stored
 * values, the log lines and the calls made to the settings hooks. One table pairs short texts with
 * checks for the rule of each key; another lists keys which the settings file may set but a
 * scenario block may not. Single tests cover input that ends early, resets, the shipped file and
 * out-of-range values. The origin of the text decides which keys are obeyed and whether a log line
 * starts with "Bad settings" or "Bad scenario".
 */
#include "foundation/config.h"
#include "foundation/log.h"
#include "foundation/parser.h"
#include "tests/foundation/settings_fixture.h"

#include <cmath>
#include <filesystem>
#include <ctime>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Records the arguments of the two hooks in call order, so a test can check how often a hook ran
// as well as with what.
struct hook_calls {
    std::vector<int> season_days;
    std::vector<std::pair<int, int>> feedback_modes;
};
// Lives outside the fixture so that the hook lambdas can reach it without a capture.
hook_calls calls;

class ConfigTest : public vk38::test::SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        // Emptied for each test, so that only the calls of its own reads are counted.
        calls = {};
        SettingsHooks.season_from_day = [](int day) { calls.season_days.push_back(day); };
        SettingsHooks.feedback_set_mode = [](int kind, int port) { calls.feedback_modes.emplace_back(kind, port); };
    }

    // Reads the text as the settings file "vk38.ini".
    void read_settings_file(const std::string &text) {
        write_file("vk38.ini", text);
        // The name given here is the one quoted in the log lines which the tests look for.
        Global.load_config_file("vk38.ini");
    }
    // Reads the text as a scenario's "config" block.
    void read_scenario_block(const std::string &text) {
        write_file("block.scn", text);
        // buffer_FILE makes the first argument a file name; with buffer_TEXT it would be the text
        // itself. The block starts after the word "config", which the caller of read_settings
        // takes beforehand.
        cParser parser("block.scn", cParser::buffer_FILE);
        Global.read_settings(parser, settings_origin::scenario);
    }

    // Matches any part of a line, so a test can leave out details such as the line number.
    static bool logged(const std::string &part) {
        for (const std::string &line : recent_log_lines()) {
            if (line.find(part) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
};

// A default record with the same engine state and the unset start hour made
// comparable, so == tells whether anything else differs from the defaults.
bool equals_defaults(global_config actual) {
    global_config expected;
    // A reset keeps the state of the engine, so it may rightly differ from that of a new record.
    actual.random_engine = expected.random_engine;
    // NaN marks a start hour that is not set. As NaN is unequal to itself, it is checked here and
    // then replaced by 0 on both sides, or == could never succeed.
    if (!std::isnan(actual.scenario_time_override_h)) {
        return false;
    }
    actual.scenario_time_override_h = expected.scenario_time_override_h = 0.0f;
    return actual == expected;
}

// The text is read as a whole settings file, and the check then looks at the result. A row may
// hold several keys to show that their order matters.
struct value_case {
    const char *text;
    std::function<void(const global_config &)> check;
};

// GoogleTest finds this overload by argument lookup and prints the settings text for a failing row
// instead of raw bytes.
void PrintTo(const value_case &c, std::ostream *os) { *os << '"' << c.text << '"'; }

class ConfigValueTest : public ConfigTest, public ::testing::WithParamInterface<value_case> {};

TEST_P(ConfigValueTest, StoresTheValueByItsRule) {
    read_settings_file(GetParam().text);
    GetParam().check(Global);
}

// Most texts lack endconfig, which is logged but does not undo values already read. Some rules
// also round: maxtexturesize goes up to a power of two from 64 to 16384, so 3000 gives 4096 and
// 8193 gives 16384.
const value_case value_cases[] = {
    // Bool words are case-sensitive; everything else is false.
    {"fullscreen true", [](const global_config &g) { EXPECT_TRUE(g.fullscreen); }},
    {"fullscreen yes", [](const global_config &g) { EXPECT_TRUE(g.fullscreen); }},
    {"fullscreen 1", [](const global_config &g) { EXPECT_TRUE(g.fullscreen); }},
    {"fullscreen Yes", [](const global_config &g) { EXPECT_FALSE(g.fullscreen); }},
    {"fullscreen TRUE", [](const global_config &g) { EXPECT_FALSE(g.fullscreen); }},
    {"soundenabled no", [](const global_config &g) { EXPECT_FALSE(g.sound_enabled); }},
    {"soundenabled 0", [](const global_config &g) { EXPECT_FALSE(g.sound_enabled); }},
    {"soundenabled whatever", [](const global_config &g) { EXPECT_FALSE(g.sound_enabled); }},
    // Plain numbers.
    {"width 1024;height 768", [](const global_config &g) {
         // The semicolon separates tokens just as a blank does.
         EXPECT_EQ(g.window_width, 1024);
         EXPECT_EQ(g.window_height, 768);
     }},
    {"timespeed 2.5 latitude 49.75 logs.filter 6", [](const global_config &g) {
         // Several keys may share a line; line ends have no meaning for the reader beyond
         // separating tokens.
         EXPECT_DOUBLE_EQ(g.time_speed, 2.5);
         EXPECT_DOUBLE_EQ(g.latitude_deg, 49.75);
         EXPECT_EQ(g.disabled_log_types, 6u);
     }},
    // Clamps.
    {"fieldofview 100", [](const global_config &g) { EXPECT_FLOAT_EQ(g.field_of_view_deg, 75.0f); }},
    {"fieldofview 5", [](const global_config &g) { EXPECT_FLOAT_EQ(g.field_of_view_deg, 15.0f); }},
    {"FieldOfView 60", [](const global_config &g) { EXPECT_FLOAT_EQ(g.field_of_view_deg, 60.0f); }},
    {"FIELDOFVIEW 100", [](const global_config &g) { EXPECT_FLOAT_EQ(g.field_of_view_deg, 75.0f); }},
    {"sound.volume 3", [](const global_config &g) { EXPECT_FLOAT_EQ(g.audio_volume, 2.0f); }},
    {"sound.volume -1", [](const global_config &g) { EXPECT_FLOAT_EQ(g.audio_volume, 0.0f); }},
    {"splinefidelity 9", [](const global_config &g) { EXPECT_FLOAT_EQ(g.spline_fidelity, 4.0f); }},
    {"splinefidelity 0.5", [](const global_config &g) { EXPECT_FLOAT_EQ(g.spline_fidelity, 1.0f); }},
    {"dynamiclights 12", [](const global_config &g) { EXPECT_EQ(g.dynamic_lights, 7); }},
    {"dynamiclights 0", [](const global_config &g) { EXPECT_EQ(g.dynamic_lights, 1); }},
    {"ui.bg.opacity 2", [](const global_config &g) { EXPECT_FLOAT_EQ(g.ui_bg_opacity, 1.0f); }},
    {"scenario.time.override 30", [](const global_config &g) {
         // The latest start is 23:59, and 23 + 59 / 60 is about 23.983334.
         EXPECT_FLOAT_EQ(g.scenario_time_override_h, 23.983334f);
     }},
    {"scenario.time.override 7.5", [](const global_config &g) { EXPECT_FLOAT_EQ(g.scenario_time_override_h, 7.5f); }},
    {"scenario.weather.temperature 60", [](const global_config &g) { EXPECT_FLOAT_EQ(g.air_temperature_c, 45.0f); }},
    {"scenario.weather.temperature -30", [](const global_config &g) {
         // Outside debug mode the temperature is kept from -15 to 45.
         EXPECT_FLOAT_EQ(g.air_temperature_c, -15.0f);
     }},
    {"debugmode true scenario.weather.temperature 60", [](const global_config &g) {
         // Debug mode is already on when the temperature is read, so its limit does not apply and
         // 60 is stored.
         EXPECT_TRUE(DebugModeFlag);
         EXPECT_FLOAT_EQ(g.air_temperature_c, 60.0f);
     }},
    {"scenario.weather.temperature 60 debugmode true", [](const global_config &g) {
         // The limit works at the moment the key is read, so turning debug mode on afterwards does
         // not bring back the 60.
         EXPECT_FLOAT_EQ(g.air_temperature_c, 45.0f);
     }},
    // Value rules.
    {"maxtexturesize 3000", [](const global_config &g) { EXPECT_EQ(g.max_texture_size_px, 4096); }},
    {"maxtexturesize 10", [](const global_config &g) { EXPECT_EQ(g.max_texture_size_px, 64); }},
    {"maxtexturesize 8192", [](const global_config &g) { EXPECT_EQ(g.max_texture_size_px, 8192); }},
    {"maxtexturesize 8193", [](const global_config &g) { EXPECT_EQ(g.max_texture_size_px, 16384); }},
    {"maxtexturesize 100000", [](const global_config &g) { EXPECT_EQ(g.max_texture_size_px, 16384); }},
    {"convertmodels 130", [](const global_config &g) { EXPECT_EQ(g.convert_models, 2); }},
    {"convertmodels 100", [](const global_config &g) { EXPECT_EQ(g.convert_models, 0); }},
    {"defaultext png", [](const global_config &g) { EXPECT_EQ(g.default_ext, ".png"); }},
    {"defaultext .BMP", [](const global_config &g) { EXPECT_EQ(g.default_ext, ".bmp"); }},
    {"defaultext TGA", [](const global_config &g) { EXPECT_EQ(g.default_ext, ".tga"); }},
    {"debuglog yes", [](const global_config &g) { EXPECT_EQ(g.debug_log, 3); }},
    {"debuglog no", [](const global_config &g) { EXPECT_EQ(g.debug_log, 0); }},
    {"debuglog 1", [](const global_config &g) { EXPECT_EQ(g.debug_log, 1); }},
    {"debuglog many", [](const global_config &g) { EXPECT_EQ(g.debug_log, 3); }},
    {"skyenabled no", [](const global_config &g) { EXPECT_EQ(g.sky_enabled, "0"); }},
    {"skyenabled Yes", [](const global_config &g) { EXPECT_EQ(g.sky_enabled, "0"); }},
    {"skyenabled no skyenabled yes", [](const global_config &g) { EXPECT_EQ(g.sky_enabled, "1"); }},
    {"pause YES", [](const global_config &g) { EXPECT_EQ(g.pause_flags, 1u); }},
    {"pause no", [](const global_config &g) { EXPECT_EQ(g.pause_flags, 0u); }},
    {"pyscreenrendererpriority Lower", [](const global_config &g) {
         // The word is matched without regard to case, unlike the bool words of fullscreen.
         EXPECT_EQ(g.py_screen_renderer_interval_ms, 500);
     }},
    {"pyscreenrendererpriority lowest", [](const global_config &g) {
         EXPECT_EQ(g.py_screen_renderer_interval_ms, 1000);
     }},
    {"pyscreenrendererpriority lowest pyscreenrendererpriority normal", [](const global_config &g) {
         // When a key occurs twice the later one wins, and "normal" restores the 200 ms.
         EXPECT_EQ(g.py_screen_renderer_interval_ms, 200);
     }},
    {"gfx.postfx.motionblur.format RG32F gfx.format.color r11f_g11f_b10f gfx.format.depth z24",
     [](const global_config &g) {
         // The names are turned into OpenGL internal format codes, again without regard to case.
         EXPECT_EQ(g.motion_blur_format, 0x8230);
         EXPECT_EQ(g.colour_format, 0x8C3A);
         EXPECT_EQ(g.depth_format, 0x81A6);
     }},
    {"gfx.format.color rgb9 gfx.format.depth z8", [](const global_config &g) {
         // rgb9 and z8 are names the reader has no format for, so each key falls back to a fixed
         // code.
         EXPECT_EQ(g.colour_format, 0x881B);
         EXPECT_EQ(g.depth_format, 0x8CAC);
     }},
    // Lower-casing only where the rule says so.
    {"sceneryfile Rail.SCN humanctrlvehicle VE30-424 lang EN screenshotsdir Shots/Here",
     [](const global_config &g) {
         // File, vehicle and directory names are lower-cased, while the language code stays as
         // written.
         EXPECT_EQ(g.scenery_file, "rail.scn");
         EXPECT_EQ(g.human_ctrl_vehicle, "ve30-424");
         EXPECT_EQ(g.ui_language, "EN");
         EXPECT_EQ(g.screenshot_dir, "shots/here");
     }},
    {"sound.openal.renderer \"OpenAL Soft\"", [](const global_config &g) { EXPECT_EQ(g.audio_renderer, "OpenAL Soft"); }},
    // Keys with several values.
    {"mousescale 2 3", [](const global_config &g) {
         // The first number is x, the second y.
         EXPECT_FLOAT_EQ(g.mouse_scale_x, 2.0f);
         EXPECT_FLOAT_EQ(g.mouse_scale_y, 3.0f);
     }},
    {"mousescale 2\nfullscreen yes", [](const global_config &g) {
         // The second number swallows the next key; "yes" is then an unknown key.
         EXPECT_FLOAT_EQ(g.mouse_scale_x, 2.0f);
         EXPECT_FLOAT_EQ(g.mouse_scale_y, 0.0f);
         EXPECT_FALSE(g.fullscreen);
     }},
    {"shadowtune 4096 100 200 300", [](const global_config &g) {
         // The first number is the map size and the rest fill the ranges in order, so 100 lands in
         // entry 0 and 300 in entry 2.
         EXPECT_EQ(g.shadow_map_size_px, 4096u);
         EXPECT_FLOAT_EQ(g.shadow_ranges[0], 100.0f);
         EXPECT_FLOAT_EQ(g.shadow_ranges[2], 300.0f);
     }},
    {"uitextcolor 255 0 51", [](const global_config &g) {
         // Colour parts are given from 0 to 255 and stored from 0 to 1: 51 / 255 is 0.2. No alpha
         // is read, so it stays at 1.
         EXPECT_FLOAT_EQ(g.ui_text_colour.r, 1.0f);
         EXPECT_FLOAT_EQ(g.ui_text_colour.g, 0.0f);
         EXPECT_FLOAT_EQ(g.ui_text_colour.b, 0.2f);
         EXPECT_FLOAT_EQ(g.ui_text_colour.a, 1.0f);
     }},
    {"freefly yes 10 20 30", [](const global_config &g) {
         // The switch is a flag outside the record, while the three numbers go into the first
         // stored camera position.
         EXPECT_TRUE(FreeFlyModeFlag);
         EXPECT_EQ(g.free_camera_positions[0], glm::dvec3(10.0, 20.0, 30.0));
         EXPECT_EQ(g.free_camera_last, -1);
     }},
    {"freefly YES 1 2 3", [](const global_config &g) { EXPECT_TRUE(FreeFlyModeFlag); }},
    {"physicslog yes", [](const global_config &) { EXPECT_TRUE(PhysicsLogFlag); }},
    {"calibratein 9 1 2 3 4", [](const global_config &g) {
         // A row number past the end goes to the last input row, 5, and not to row 0. This key
         // gives four values, so the last two of the row are 0.
         EXPECT_EQ(g.calibrate_in[5], (calibration_row{1, 2, 3, 4, 0, 0}));
         EXPECT_EQ(g.calibrate_in[0], (calibration_row{}));
     }},
    {"calibrate5din 2 1 2 3 4 5 6 calibratein 2 7 8 9 10", [](const global_config &g) {
         // The shorter key replaces the whole row: the 5 and 6 from the earlier key do not survive
         // in its last two places.
         EXPECT_EQ(g.calibrate_in[2], (calibration_row{7, 8, 9, 10, 0, 0}));
     }},
    {"calibrateout -1 5 6 7 8", [](const global_config &g) {
         // A negative row number ends up in the last row too, which is 6 for outputs. Row 0 still
         // holds its default, with 1 as the second value.
         EXPECT_EQ(g.calibrate_out[6], (calibration_row{5, 6, 7, 8, 0, 0}));
         EXPECT_EQ(g.calibrate_out[0], (calibration_row{0, 1, 0, 0, 0, 0}));
     }},
    {"calibrate5dout 3 1 2 3 4 5 6", [](const global_config &g) {
         EXPECT_EQ(g.calibrate_out[3], (calibration_row{1, 2, 3, 4, 5, 6}));
     }},
    {"calibrateoutmaxvalues 1 2 3 4 5 6 7 calibrateoutdebuginfo 4", [](const global_config &g) {
         EXPECT_EQ(g.calibrate_out_max_values, (std::array<double, 7>{1, 2, 3, 4, 5, 6, 7}));
         EXPECT_EQ(g.calibrate_out_debug_info, 4);
     }},
    {"pwm 3 9 pwm 0 6", [](const global_config &g) {
         // Each pwm key is an entry followed by its channel: entry 3 gets 9 and entry 0 gets 6.
         // The others keep the default, where each entry maps to itself.
         EXPECT_EQ(g.pwm_channels, (std::array<int, 7>{6, 1, 2, 9, 4, 5, 6}));
     }},
    {"uart /dev/ttyUSB0 57600 0.1", [](const global_config &g) {
         // Giving the port is what enables the link; the letters of the device name keep their
         // case.
         EXPECT_TRUE(g.uart.enabled);
         EXPECT_EQ(g.uart.port, "/dev/ttyUSB0");
         EXPECT_EQ(g.uart.baud_rate, 57600);
         EXPECT_FLOAT_EQ(g.uart.update_interval_s, 0.1f);
     }},
    {"uarttune 1 2 3 4 5 6 7 8 9 10 11 12 13 14 uartfeature YES no 1 0 uartdebug yes", [](const global_config &g) {
         // Tuning, features and debug output are stored without enabling the link. The feature
         // words accept YES, which fullscreen would read as false.
         EXPECT_FLOAT_EQ(g.uart.tune[0], 1.0f);
         EXPECT_FLOAT_EQ(g.uart.tune[13], 14.0f);
         EXPECT_EQ(g.uart.features, (std::array<bool, 4>{true, false, true, false}));
         EXPECT_TRUE(g.uart.debug);
         EXPECT_FALSE(g.uart.enabled);
     }},
    {"motiontelemetry TCP Rig.Local 7001 0.5 yes no 1 2", [](const global_config &g) {
         // Protocol and host are lower-cased. The port remains text, and the third flag shows that
         // "1" counts as true.
         const motion_telemetry_settings &t = g.motion_telemetry;
         EXPECT_TRUE(t.enabled);
         EXPECT_EQ(t.protocol, telemetry_protocol::tcp);
         EXPECT_EQ(t.host, "rig.local");
         EXPECT_EQ(t.port, "7001");
         EXPECT_FLOAT_EQ(t.first_value, 0.5f);
         EXPECT_EQ(t.flags, (std::array<bool, 3>{true, false, true}));
         EXPECT_FLOAT_EQ(t.second_value, 2.0f);
     }},
    {"motiontelemetry udp h 1 0 no no no 0", [](const global_config &g) {
         EXPECT_EQ(g.motion_telemetry.protocol, telemetry_protocol::udp);
     }},
    // After the loop.
    {"loadtraction no enabletraction yes livetraction yes", [](const global_config &g) {
         // With loading off, the other two are switched off once all keys are read, so a later
         // "yes" in the text cannot bring them back.
         EXPECT_FALSE(g.load_traction);
         EXPECT_FALSE(g.enable_traction);
         EXPECT_FALSE(g.live_traction);
     }},
    {"multiplayer 1 inactivepause yes", [](const global_config &g) {
         // A non-zero multiplayer value turns the inactive pause off even though the text asks for
         // it; with 0 the request stands.
         EXPECT_EQ(g.multiplayer, 1);
         EXPECT_FALSE(g.inactive_pause);
     }},
    {"multiplayer 0 inactivepause yes", [](const global_config &g) { EXPECT_TRUE(g.inactive_pause); }},
    // Unknown tokens are skipped one at a time.
    {"nosuchkey 5 width 1024", [](const global_config &g) { EXPECT_EQ(g.window_width, 1024); }},
    {"width 1024 endconfig height 700", [](const global_config &g) {
         // Reading stops at endconfig, so the height keeps its default of 600.
         EXPECT_EQ(g.window_width, 1024);
         EXPECT_EQ(g.window_height, 600);
     }},
    {"pause endconfig width 1024", [](const global_config &g) { EXPECT_EQ(g.window_width, 800); }},
    {"// comment line\nwidth 1024 /* more */ height 700", [](const global_config &g) {
         // Both comment forms disappear before the reader sees any tokens.
         EXPECT_EQ(g.window_width, 1024);
         EXPECT_EQ(g.window_height, 700);
     }},
};

// Each row runs as a test of its own with a fresh set-up, so no row can lean on values left by
// another.
INSTANTIATE_TEST_SUITE_P(Keys, ConfigValueTest, ::testing::ValuesIn(value_cases));

TEST_F(ConfigTest, EmptyOrEndOnlyFileKeepsEveryDefault) {
    for (const char *text : {"", "endconfig", "  \n;\n"}) {
        SCOPED_TRACE(text);
        // The loop stays within one test, so the record has to be reset by hand for each text.
        reset_global_config();
        read_settings_file(text);
        EXPECT_TRUE(equals_defaults(Global));
        EXPECT_FALSE(DebugModeFlag || FreeFlyModeFlag || PhysicsLogFlag);
    }
}

TEST_F(ConfigTest, MissingFileKeepsEveryDefaultAndLogsTheOpenFailure) {
    // No file of this name has been written, and the load must come back without changing
    // anything.
    Global.load_config_file("vk38.ini");
    EXPECT_TRUE(equals_defaults(Global));
    EXPECT_TRUE(logged("Failed to open file \"vk38.ini\""));
}

TEST_F(ConfigTest, ShippedSettingsFileHoldsTheDefaultsButLeavesTheKeyboardLedsAlone) {
    // Reads the file in the source tree, so an edit to it or to a default in the code has to keep
    // the two in step.
    const auto shipped = vk38::test::source_dir() / "data" / "vk38.ini";
    ASSERT_TRUE(std::filesystem::exists(shipped));
    Global.load_config_file(shipped.string());
    // The default feedback mode 1 would take over Caps Lock.
    EXPECT_EQ(Global.feedback_mode, 0);
    // Works on a copy with the one intended difference put back, so that the comparison still
    // covers every other field.
    global_config read = Global;
    read.feedback_mode = global_config{}.feedback_mode;
    EXPECT_TRUE(equals_defaults(read));
    EXPECT_FALSE(DebugModeFlag || FreeFlyModeFlag || PhysicsLogFlag);
    EXPECT_FALSE(logged("Bad settings: ")) << "the shipped file ends with endconfig";
    EXPECT_FALSE(logged("Failed to open file"));
}

TEST_F(ConfigTest, ResetRestoresDefaultsAndTheGlobalSwitches) {
    read_settings_file("width 1 debugmode yes freefly yes 1 2 3 physicslog yes pause yes");
    // This switch has no key in the text above, so it is set directly to show that the reset
    // clears it as well.
    DebugCameraFlag = true;
    reset_global_config();
    EXPECT_TRUE(equals_defaults(Global));
    EXPECT_FALSE(DebugModeFlag || FreeFlyModeFlag || PhysicsLogFlag || DebugCameraFlag);
}

TEST_F(ConfigTest, ResetKeepsTheTestsSeedOfTheRandomEngine) {
    // The fixture has reset the record after the test support seeded the engine.
    std::mt19937 reference(vk38::test::test_seed);
    // Drawing a number advances both engines; equal first draws mean that the engine still stands
    // where the seeding left it.
    EXPECT_EQ(Global.random_engine(), reference());

    Global.random_engine.seed(77u);
    // The draw above moved both engines on, so both are seeded again before the second check. The
    // reset in between must not touch the state.
    reference.seed(77u);
    reset_global_config();
    EXPECT_EQ(Global.random_engine(), reference());
}

TEST_F(ConfigTest, EndOfInputWithoutEndKeywordIsLoggedWithFileAndLine) {
    read_settings_file("width 1024\nheight 700\n");
    EXPECT_EQ(Global.window_height, 700);
    EXPECT_TRUE(logged("Bad settings: settings end without \"endconfig\" (file \"vk38.ini\", line 3)"));
}

TEST_F(ConfigTest, ItemCutShortByTheEndOfInputIsNotApplied) {
    // Two numbers are needed and the input ends after one, so not even x is stored and both keep
    // their defaults. In the table row where another token follows, that token is taken as the
    // second number instead.
    read_settings_file("width 1024 mousescale 2");
    EXPECT_EQ(Global.window_width, 1024);
    EXPECT_FLOAT_EQ(Global.mouse_scale_x, 1.5f);
    EXPECT_FLOAT_EQ(Global.mouse_scale_y, 0.2f);
    EXPECT_TRUE(logged("setting mousescale lacks values at the end of the input"));
}

TEST_F(ConfigTest, KeysCutShortByTheEndOfInputChangeNothing) {
    // The interval is missing. The port was read but must not be stored, so a key has to gather
    // all its values before it applies them.
    read_settings_file("uart /dev/ttyS0 9600");
    EXPECT_FALSE(Global.uart.enabled);
    EXPECT_TRUE(Global.uart.port.empty());

    reset_global_config();
    // One coordinate short: neither the switch nor the position may change.
    read_settings_file("freefly yes 1 2");
    EXPECT_FALSE(FreeFlyModeFlag);
    EXPECT_EQ(Global.free_camera_positions[0], glm::dvec3(0.0));

    reset_global_config();
    // The row number and three of the six values are there, and the row must still hold its
    // defaults.
    read_settings_file("calibrate5dout 2 1 2 3");
    EXPECT_EQ(Global.calibrate_out[2], (calibration_row{0, 1, 0, 0, 0, 0}));
}

TEST_F(ConfigTest, PwmEntryOutsideTheTableIsIgnoredWithALogLine) {
    for (const char *text : {"pwm 7 1", "pwm -1 2", "pwm 1000 3"}) {
        SCOPED_TRACE(text);
        reset_global_config();
        // The width after the bad pair shows that the reader is still in step; were the second
        // number left over, it would be read as a key.
        read_settings_file(std::string(text) + " width 1024 endconfig");
        EXPECT_EQ(Global.pwm_channels, (std::array<int, 7>{0, 1, 2, 3, 4, 5, 6}));
        EXPECT_EQ(Global.window_width, 1024) << "both tokens of the pair are consumed";
    }
    // The log outlives reset_global_config, so lines from the earlier rounds can be looked up
    // after the loop.
    EXPECT_TRUE(logged("Bad settings: pwm entry 7 outside 0..6 ignored (file \"vk38.ini\", line 1)"));
    EXPECT_TRUE(logged("pwm entry -1 outside 0..6 ignored"));
}

TEST_F(ConfigTest, MovelightSetsTheDayAndAsksForTheSeason) {
    read_settings_file("movelight 45.7");
    EXPECT_DOUBLE_EQ(Global.move_light_day, 45.7);
    // The record keeps the fraction, but the hook takes an int and gets 45.
    EXPECT_EQ(calls.season_days, (std::vector<int>{45}));
}

TEST_F(ConfigTest, MovelightOutsideTheIntRangeReachesTheSeasonAsTheNearestInt) {
    struct day_case {
        const char *text;
        int day;
    };
    // Converting a double that does not fit into an int is undefined in C++, so the reader has to
    // limit the day first. -1 fits and is passed on as it is, since only 0 has a special meaning.
    const day_case cases[] = {
        {"movelight -1", -1},
        {"movelight 1e300", std::numeric_limits<int>::max()},
        {"movelight -1e300", std::numeric_limits<int>::min()},
    };
    for (const day_case &c : cases) {
        SCOPED_TRACE(c.text);
        // Emptied in each round, so the list compared holds just the call of this text.
        calls = {};
        read_settings_file(c.text);
        EXPECT_EQ(calls.season_days, (std::vector<int>{c.day}));
    }
}

TEST_F(ConfigTest, MovelightZeroMeansToday) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    read_settings_file("movelight 0");
    // tm_yday counts from 0, while the setting counts from 1: on 1 January this is 1.
    EXPECT_DOUBLE_EQ(Global.move_light_day, local.tm_yday + 1);
    EXPECT_EQ(calls.season_days, (std::vector<int>{local.tm_yday + 1}));
}

TEST_F(ConfigTest, WithoutHooksTheReaderStillWorks) {
    // Both hooks are now empty, and calling an empty std::function throws. The two keys below each
    // lead to one of the hooks, so the reader has to test both before calling.
    SettingsHooks = {};
    read_settings_file("movelight 100 feedbackmode 3");
    EXPECT_DOUBLE_EQ(Global.move_light_day, 100.0);
    EXPECT_EQ(Global.feedback_mode, 3);
}

TEST_F(ConfigTest, FeedbackDeviceGetsModeAndPortAfterTheLoop) {
    // The port comes before the mode in the text, yet the hook runs once, with the mode first and
    // the final value of both.
    read_settings_file("feedbackport 888 feedbackmode 4 endconfig");
    EXPECT_EQ(calls.feedback_modes, (std::vector<std::pair<int, int>>{{4, 888}}));
}

TEST_F(ConfigTest, ScenarioBlockOverridesTheSettingsFileAndStopsAtItsEnd) {
    read_settings_file("width 1024 height 700 endconfig");
    write_file("rail.scn", "config width 1280 endconfig node track\n");
    cParser parser("rail.scn", cParser::buffer_FILE);
    // The word "config" belongs to the scenario, so it is taken here and read_settings starts at
    // the first key.
    ASSERT_EQ(parser.NextToken(), "config");
    Global.read_settings(parser);
    EXPECT_EQ(Global.window_width, 1280);
    // The block changes only the keys it names; the height from the settings file stays.
    EXPECT_EQ(Global.window_height, 700);
    EXPECT_EQ(parser.NextToken(), "node") << "the scenario reader goes on after endconfig";
}

TEST_F(ConfigTest, ScenarioBlockWithoutEndIsLogged) {
    read_scenario_block("width 1280\n");
    EXPECT_EQ(Global.window_width, 1280);
    // The expected part stops before the line number, so only the wording and the file are
    // checked.
    EXPECT_TRUE(logged("Bad scenario: settings end without \"endconfig\" (file \"block.scn\""));
}

// The same line is used twice: as a scenario block, where the check must find the default, and as
// a settings file, where it has to change something.
struct restricted_case {
    const char *line;
    std::function<void(const global_config &)> unchanged;
};

// Each value must differ from its default, or the settings file half of the test could not see
// that it was stored.
const restricted_case restricted_cases[] = {
    {"uart /dev/ttyUSB0 9600 0.1", [](const global_config &g) { EXPECT_EQ(g.uart, uart_settings{}); }},
    {"motiontelemetry tcp evil.example 22 1 yes yes yes 1",
     [](const global_config &g) { EXPECT_EQ(g.motion_telemetry, motion_telemetry_settings{}); }},
    {"feedbackmode 5", [](const global_config &g) { EXPECT_EQ(g.feedback_mode, 1); }},
    {"feedbackport 888", [](const global_config &g) { EXPECT_EQ(g.feedback_port, 0); }},
    {"screenshotsdir /etc", [](const global_config &g) { EXPECT_EQ(g.screenshot_dir, ""); }},
    {"sound.openal.renderer other", [](const global_config &g) { EXPECT_EQ(g.audio_renderer, ""); }},
    {"debuglog 0", [](const global_config &g) { EXPECT_EQ(g.debug_log, 3); }},
    {"multiplelogs yes", [](const global_config &g) { EXPECT_FALSE(g.multiple_logs); }},
    {"logs.filter 255", [](const global_config &g) { EXPECT_EQ(g.disabled_log_types, 0u); }},
    {"multiplayer 1", [](const global_config &g) {
         // As the key is refused, its effect at the end of the read does not take place either,
         // and the inactive pause stays on.
         EXPECT_EQ(g.multiplayer, 0);
         EXPECT_TRUE(g.inactive_pause);
     }},
    {"pyscreenrendererpriority lowest", [](const global_config &g) { EXPECT_EQ(g.py_screen_renderer_interval_ms, 200); }},
    {"python.displaywindows yes", [](const global_config &g) { EXPECT_FALSE(g.python_display_windows); }},
};

void PrintTo(const restricted_case &c, std::ostream *os) { *os << '"' << c.line << '"'; }

class ScenarioRestrictionTest : public ConfigTest, public ::testing::WithParamInterface<restricted_case> {};

TEST_P(ScenarioRestrictionTest, ScenarioMayNotSetTheKeyButTheSettingsFileMay) {
    const std::string line = GetParam().line;
    // The key is everything before the first blank, and it is the name the log line quotes.
    const std::string key = line.substr(0, line.find(' '));
    read_scenario_block(line + "\nwidth 1280 endconfig");
    GetParam().unchanged(Global);
    EXPECT_EQ(Global.window_width, 1280) << "the value tokens are consumed";
    EXPECT_TRUE(logged("Bad scenario: setting " + key + " ignored (file \"block.scn\", line 1)"));

    // Starts over from the defaults and reads the same line as a settings file, which proves that
    // the origin causes the refusal and not the key itself.
    reset_global_config();
    global_config defaults = Global;
    read_settings_file(line + "\nendconfig");
    // Both fields must be made equal first. Otherwise the NaN hour alone would make the records
    // differ, and the check would pass even if the key had no effect.
    defaults.random_engine = Global.random_engine;
    defaults.scenario_time_override_h = Global.scenario_time_override_h = 0.0f;
    EXPECT_FALSE(Global == defaults) << "the settings file sets " << key;
}

INSTANTIATE_TEST_SUITE_P(Keys, ScenarioRestrictionTest, ::testing::ValuesIn(restricted_cases));

TEST_F(ConfigTest, ScenarioMaySetOrdinarySettings) {
    // The uarttune key is open to a scenario although uart is not: tuning numbers alone do not
    // enable the link.
    read_scenario_block("scenario.weather.temperature 30 timespeed 2 uarttune 1 2 3 4 5 6 7 8 9 10 11 12 13 14 endconfig");
    EXPECT_FLOAT_EQ(Global.air_temperature_c, 30.0f);
    EXPECT_DOUBLE_EQ(Global.time_speed, 2.0);
    EXPECT_FLOAT_EQ(Global.uart.tune[13], 14.0f);
    EXPECT_FALSE(logged("Bad scenario"));
}

TEST_F(ConfigTest, ReadSettingsDefaultsToTheScenarioRules) {
    cParser parser("uart /dev/ttyS0 9600 1 endconfig", cParser::buffer_TEXT);
    // No origin is passed, so a caller that forgets it gets the stricter rules and the uart key is
    // refused.
    Global.read_settings(parser);
    EXPECT_FALSE(Global.uart.enabled);
}

TEST_F(ConfigTest, RandomEngineIsTheStandardMersenneTwister) {
    // 5489 is the standard default seed of std::mt19937, so a default-constructed engine must
    // produce the same first number.
    Global.random_engine.seed(5489u);
    std::mt19937 reference;
    EXPECT_EQ(Global.random_engine(), reference());
}

} // namespace
