// What models, audio, events, vehicles and the AI driver call on the foundation,
// each call once with an example of the behaviour they rely on.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "foundation/binary_io.h"
#include "foundation/config.h"
#include "foundation/file_names.h"
#include "foundation/log.h"
#include "foundation/matrix4d.h"
#include "foundation/numeric.h"
#include "foundation/parser.h"
#include "foundation/simulation_clock.h"
#include "foundation/timer.h"
#include "foundation/transliteration.h"
#include "foundation/utilities.h"
#include "tests/foundation/fake_frame_counter.h"
#include "tests/foundation/settings_fixture.h"

namespace {

using LaterSubsystems = vk38::test::SettingsTest;

// Looks for a whole line equal to the text among the recent log lines; a line that merely contains
// it does not count.
bool logged(const std::string &text) {
    for (const std::string &line : recent_log_lines()) {
        if (line == text) {
            return true;
        }
    }
    return false;
}

TEST_F(LaterSubsystems, TokeniserCalls) {
    // A sound definition given as text, read with its own break characters.
    cParser sound("Engine.WAV, horn.wav;/* note */ // rest\nLast", cParser::buffer_TEXT);
    // Comma and semicolon act as breaks here, both comment styles are skipped, and the true flag
    // lower-cases what is fetched, so "Engine.WAV," arrives as "engine.wav".
    EXPECT_TRUE(sound.FetchTokens(2, true, "\n\r\t ,;"));
    std::string first;
    std::string second;
    sound >> first >> second;
    EXPECT_EQ(first, "engine.wav");
    EXPECT_EQ(second, "horn.wav");
    // With the flag false the token keeps its capitals. After it the source is used up: NextToken
    // then gives an empty string and FetchTokens reports false.
    EXPECT_EQ(sound.NextToken<std::string>(false, "\n\r\t ,;"), "Last");
    EXPECT_EQ(sound.NextToken<std::string>(), "");
    EXPECT_FALSE(sound.FetchTokens(1));

    // An event's target list.
    cParser targets("Sig1|sig2,Sig3", cParser::buffer_TEXT);
    std::vector<std::string> names;
    // The assignment sits in the condition, so the loop body sees each new name and the empty
    // string returned at the end of the text stops the loop.
    for (std::string name; !(name = targets.NextToken<std::string>(true, "|,")).empty();) {
        names.push_back(name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"sig1", "sig2", "sig3"}));

    // A file source with an include.
    write_file("ve30.mmd", "include part.inc end tail");
    // The included file has to exist by the time the parser reaches the directive. Its tokens take
    // the place of "include part.inc end", so the caller sees "inner" and then "tail", and none of
    // the directive's own words.
    write_file("part.inc", "Inner");
    cParser file("ve30.mmd", cParser::buffer_FILE);
    EXPECT_EQ(file.NextToken<std::string>(), "inner");
    EXPECT_EQ(file.NextToken<std::string>(), "tail");

    // Typed extraction, the empty queue and the look at the front token.
    cParser values("-7 4000000000 0.5 2.25 yes 1 no x");
    // Eight tokens are queued and seven are extracted below, which leaves "x" at the front.
    // 4000000000 does not fit a signed 32-bit int, so it checks that unsigned values have a
    // conversion of their own.
    values.FetchTokens(8);
    int i = 0;
    unsigned u = 0;
    float f = 0.0f;
    double d = 0.0;
    bool yes = false;
    bool one = false;
    bool no = true;
    values >> i >> u >> f >> d >> yes >> one >> no;
    EXPECT_EQ(i, -7);
    EXPECT_EQ(u, 4000000000u);
    EXPECT_EQ(f, 0.5f);
    EXPECT_EQ(d, 2.25);
    EXPECT_TRUE(yes && one);
    EXPECT_FALSE(no);
    EXPECT_EQ(values.FrontToken(), "x");
    // A token that is no number still gets consumed and overwrites the target with 0, so the 9 is
    // lost. Only an empty queue leaves the target as it was, as the 5 below shows; a caller's
    // preset default survives in that case alone.
    int not_a_number = 9;
    values >> not_a_number;
    EXPECT_EQ(not_a_number, 0);
    EXPECT_EQ(values.FrontToken(), "");
    int untouched = 5;
    values >> untouched;
    EXPECT_EQ(untouched, 5);

    // Clear-on-fetch off keeps what is queued.
    cParser queued("a b c");
    queued.FetchTokens(1);
    // With clearing off, the count given to FetchTokens is the total wanted in the queue and not
    // an addition: "a" is already there, so asking for three reads just "b" and "c".
    queued.SetClearOnFetch(false);
    queued.FetchTokens(3); // until the queue holds three

    std::string a, b, c;
    queued >> a >> b >> c;
    EXPECT_EQ(a + b + c, "abc");
    queued.SetClearOnFetch(true);

    // A name that may be a list of alternatives.
    cParser plain("Sounds\\Horn.WAV");
    EXPECT_EQ(read_name_variant(plain, cParser::default_separators), "sounds/horn.wav");
    // A list with one entry has a fixed answer, however an entry is picked. The brackets are not
    // part of the name, and an empty list gives an empty name.
    cParser list("[ only ]");
    EXPECT_EQ(read_name_variant(list, cParser::default_separators), "only");
    cParser none("[ ]");
    EXPECT_EQ(read_name_variant(none, cParser::default_separators), "");
}

TEST_F(LaterSubsystems, LogCategories) {
    struct category_case {
        log_category category;
        unsigned bit;
    };
    // Each category is a single bit, and disabled_log_types is a mask over the same bits. The
    // numbers are pinned because a settings value stores them.
    const category_case categories[] = {
        {log_category::general, 0x1}, {log_category::file, 0x2},     {log_category::model, 0x4},
        {log_category::texture, 0x8}, {log_category::lua, 0x10},     {log_category::material, 0x20},
    };
    for (const auto &c : categories) {
        SCOPED_TRACE(c.bit);
        EXPECT_EQ(static_cast<unsigned>(c.category), c.bit);
        // Drops the lines of the previous round, so that logged() cannot find a "seen" written for
        // another category.
        reset_log_state();
        Global.disabled_log_types = 0;
        write_log("seen", c.category);
        write_error_log("error seen", c.category);
        EXPECT_TRUE(logged("seen"));
        EXPECT_TRUE(logged("error seen"));
        EXPECT_NE(read_file("errors.txt").find("error seen"), std::string::npos);

        reset_log_state();
        // Masks just the category under test; the reset above has also removed the lines that were
        // let through a moment ago.
        Global.disabled_log_types = c.bit;
        write_log("masked", c.category);
        EXPECT_FALSE(logged("masked"));
    }
}

TEST_F(LaterSubsystems, SettingsFieldsAndDefaults) {
    // A reference and not a copy: the checks after read_settings use the same g and must see the
    // changed values.
    const global_config &g = Global;
    EXPECT_EQ(g.texture_path, "textures/");
    EXPECT_EQ(g.sound_path, "");
    EXPECT_EQ(g.scenery_path, "scenery/");
    EXPECT_EQ(g.default_ext, ".dds");
    EXPECT_EQ(g.friction_factor, 1.0f);
    EXPECT_EQ(g.weather_friction_factor, 1.0f);
    EXPECT_TRUE(g.live_traction);
    EXPECT_TRUE(g.new_air_couplers);
    EXPECT_EQ(g.air_temperature_c, 15.0f);
    EXPECT_EQ(g.height_base, 0.78125f);
    EXPECT_EQ(g.latitude_deg, 52.0);
    EXPECT_EQ(g.overcast, 0.1f);
    EXPECT_EQ(g.daylight, 1.0);
    EXPECT_EQ(g.season, "");
    EXPECT_EQ(g.weather, "cloudy:");
    EXPECT_EQ(g.scenario_time_offset_h, 0.0f);
    EXPECT_EQ(g.pause_flags, 0u);
    EXPECT_EQ(g.debug_log, 3);
    // These four flags are globals of their own and not fields of the settings object, yet the
    // settings text below switches three of them as well.
    EXPECT_FALSE(DebugModeFlag);
    EXPECT_FALSE(PhysicsLogFlag);
    EXPECT_FALSE(FreeFlyModeFlag);
    EXPECT_FALSE(DebugCameraFlag);
    EXPECT_EQ(g.zoom_factor, 1.0f);
    EXPECT_FALSE(g.join_duplicated_events);
    EXPECT_EQ(g.multiplayer, 0);
    EXPECT_TRUE(g.sound_enabled);
    EXPECT_EQ(g.audio_volume, 1.25f);
    EXPECT_EQ(g.audio_max_sources, 30);
    EXPECT_EQ(g.audio_renderer, "");
    EXPECT_EQ(g.ui_language, "pl");
    EXPECT_EQ(g.max_texture_size_px, 4096);
    EXPECT_TRUE(g.compress_textures);
    EXPECT_FALSE(g.dds_upper_origin);
    EXPECT_EQ(g.anisotropic_filtering, 8.0f);
    EXPECT_FALSE(g.use_gles);
    EXPECT_TRUE(g.resource_sweep);
    EXPECT_FALSE(g.resource_move);
    EXPECT_EQ(g.convert_models, 0);
    EXPECT_FALSE(g.shift_key || g.ctrl_key);
    // The engine type is pinned because the random_between check at the end of this test
    // reproduces its exact sequence with a second std::mt19937.
    static_assert(std::is_same_v<decltype(g.random_engine), std::mt19937>);

    // The keys as the settings file writes them.
    cParser parser("friction 0.5 humanctrlvehicle Gk27-3 livetraction no newaircouplers no "
                   "scenario.time.offset 1.5 debuglog 8 debugmode yes physicslog yes freefly yes 1 2 3 "
                   "joinduplicatedevents yes multiplayer 2 soundenabled no sound.volume 0.5 "
                   "sound.maxsources 12 sound.openal.renderer Null lang en maxtexturesize 1000 "
                   "compresstex no ddsupperorigin yes anisotropicfiltering 4 gfx.usegles yes "
                   "gfx.resource.sweep no gfx.resource.move yes convertmodels 134 defaultext tga "
                   "heightbase 1 latitude 49.5 scenario.weather.temperature -3 endconfig");
    // Most values differ from the defaults checked above, so a key that is ignored shows up as a
    // failed expectation.
    Global.read_settings(parser, settings_origin::settings_file);
    EXPECT_EQ(g.friction_factor, 0.5f);
    // The vehicle name is lower-cased on reading, while the audio renderer name "Null" further
    // down keeps its capital.
    EXPECT_EQ(g.human_ctrl_vehicle, "gk27-3");
    EXPECT_FALSE(g.live_traction || g.new_air_couplers);
    EXPECT_EQ(g.scenario_time_offset_h, 1.5f);
    EXPECT_EQ(g.debug_log, 8);
    EXPECT_TRUE(DebugModeFlag && PhysicsLogFlag && FreeFlyModeFlag);
    EXPECT_TRUE(g.join_duplicated_events);
    EXPECT_EQ(g.multiplayer, 2);
    EXPECT_FALSE(g.sound_enabled);
    EXPECT_EQ(g.audio_volume, 0.5f);
    EXPECT_EQ(g.audio_max_sources, 12);
    EXPECT_EQ(g.audio_renderer, "Null");
    EXPECT_EQ(g.ui_language, "en");
    // The value is not stored as given: 1000 in the text becomes 1024, a power of two.
    EXPECT_EQ(g.max_texture_size_px, 1024);
    EXPECT_FALSE(g.compress_textures);
    EXPECT_TRUE(g.dds_upper_origin);
    EXPECT_EQ(g.anisotropic_filtering, 4.0f);
    EXPECT_TRUE(g.use_gles);
    EXPECT_FALSE(g.resource_sweep);
    EXPECT_TRUE(g.resource_move);
    // 134 is 128 + 4 + 2; the 128 is dropped and 4 + 2 = 6 remains.
    EXPECT_EQ(g.convert_models, 6); // bit 0x2 bakes static transforms, bit 0x4 gives one root
    // The text says "tga" without a dot; the stored extension has one, in the same form as the
    // default ".dds".
    EXPECT_EQ(g.default_ext, ".tga");
    EXPECT_EQ(g.height_base, 1.0f);
    EXPECT_EQ(g.latitude_deg, 49.5);
    EXPECT_EQ(g.air_temperature_c, -3.0f);

    Global.random_engine.seed(3u);
    std::mt19937 reference(3u);
    // The two draws are separate statements because their order matters: the first is the low 32
    // bits and the second the high 32 bits of one 64-bit number. Inside a single expression C++
    // would not fix which call runs first.
    const double low = reference();
    const double high = reference();
    // The 64-bit number is divided by 2^64 to give a fraction, which is then scaled by the span 4
    // - 2 and added to the lower bound 2. Both engines start from seed 3, so any additional draw
    // in the helper would break the match.
    EXPECT_DOUBLE_EQ(random_between(2.0, 4.0), 2.0 + 2.0 * (low + high * 4294967296.0) / 18446744073709551616.0);
}

TEST_F(LaterSubsystems, NumberAndTextHelpers) {
    EXPECT_EQ(clamp_value(1.5f, 0.0f, 1.0f), 1.0f);
    EXPECT_EQ(clamp_value(-0.5, 0.0, 1.0), 0.0);
    EXPECT_EQ(clamp_value(7, 0, 5), 5);
    EXPECT_EQ(vk38::lerp(2.0f, 4.0f, 0.25f), 2.5f);
    EXPECT_EQ(vk38::lerp(2.0, 4.0, 0.75), 3.5);
    EXPECT_EQ(smaller_of(2.0, 1.0), 1.0);
    // Zero counts as positive, so a caller never gets 0 back from sign_of for a resting value.
    EXPECT_EQ(sign_of(0.0), 1.0);
    EXPECT_EQ(sign_of(-2.0), -1.0);
    EXPECT_EQ(wrap_value(-30, 360), 330);
    EXPECT_EQ(wrap_value(370.0f, 360.0f), 10.0f);
    // The difference takes the short way round midnight: 00:10 minus 23:50 is 10 - 1430 = -1420
    // minutes, and adding a day of 1440 gives 20. With the times swapped, 1420 - 1440 gives -20.
    EXPECT_EQ(clock_minutes_difference(23, 50, 0, 10), 20.0);
    EXPECT_EQ(clock_minutes_difference(0, 10, 23, 50), -20.0);
    // An hour of -1 yields 0 and is not calculated as a time of day.
    EXPECT_EQ(clock_minutes_difference(10, 0, -1, 0), 0.0);

    EXPECT_EQ(format_number(3.14159, 2), "3.14");
    EXPECT_EQ(format_number(3.14159), "3.14159");
    EXPECT_EQ(format_number(-42), "-42");
    EXPECT_EQ(format_number(4000000000u), "4000000000");
    // The third argument is a minimum width, filled with spaces on the left: "3.14" has four
    // characters, so four spaces go before it.
    EXPECT_EQ(format_number(3.14159, 2, 8), "    3.14");
    EXPECT_EQ(format_hex(255, 4), "0x00FF");
    EXPECT_EQ(format_xyz(glm::dvec3(1.0, 2.5, -3.0)), "1.00, 2.50, -3.00");
    // Parsing stops at the first character that is no digit, and the second argument is returned
    // only when no number starts the text.
    EXPECT_EQ(parse_int("12 cars", 7), 12);
    EXPECT_EQ(parse_int("cars", 7), 7);
    EXPECT_EQ(to_lower_copy("Ve30.MMD"), "ve30.mmd");
    EXPECT_EQ(to_upper_copy("gk27"), "GK27");

    // Bytes in code page 1250. The letter d is written as \x64 because a plain d after \xF3 would
    // be read as one more hex digit of that escape. The last byte is a letter outside the Polish
    // alphabet and must come through unchanged.
    std::string polish = "\xA3\xF3\x64\x9F \xE4";
    replace_polish_diacritics(polish);
    EXPECT_EQ(polish, "Lodz \xE4");
    // In this call the tab and the underscore also turn into spaces.
    EXPECT_EQ(transliterate_cp1250("\xBF\xF3\xB3\xE6\tx_y", true), "zolc x y");
    // Empty fields at the start and in the middle are kept, but the one after the last separator
    // is not: ",a,,b," gives four parts and not five. Empty text gives no parts at all.
    EXPECT_EQ(split_text(",a,,b,", ','), (std::vector<std::string>{"", "a", "", "b"}));
    EXPECT_TRUE(split_text("", ',').empty());
}

TEST_F(LaterSubsystems, FileAndPathHelpers) {
    // Created with a capital C and looked up below in lower case; the lookup has to succeed all
    // the same.
    write_file("dynamic/ve30/Cab.t3d", "x");
    EXPECT_TRUE(file_is_readable("dynamic/ve30/cab.t3d"));
    EXPECT_FALSE(file_is_readable("dynamic/ve30/cab.e3d"));
    using result = std::pair<std::string, std::string>;
    // The match comes back as a pair of name and extension, so the caller learns which candidate
    // and which type was found. When nothing is readable both halves are empty.
    EXPECT_EQ(find_readable_file({"dynamic/ve30/seat", "dynamic/ve30/cab"}, {".e3d", ".t3d"}),
              result("dynamic/ve30/cab", ".t3d"));
    EXPECT_EQ(find_readable_file({"dynamic/ve30/seat"}, {".e3d"}), result("", ""));

    std::string name = "models/car.t3d";
    EXPECT_TRUE(strip_file_extension(name));
    EXPECT_EQ(name, "models/car");
    // The dots belong to the parent directory and not to an extension, so nothing is cut and the
    // result is false.
    name = "../car";
    EXPECT_FALSE(strip_file_extension(name));
    name = "//textures/a";
    strip_leading_slashes(name);
    EXPECT_EQ(name, "textures/a");
    name = "sounds\\horn.wav";
    to_forward_slashes(name);
    EXPECT_EQ(name, "sounds/horn.wav");
}

TEST_F(LaterSubsystems, BinaryStreamsAndMatrices) {
    std::stringstream bytes;
    // The stream carries no type marks, so the reads below must follow the same order and the same
    // widths as these writes.
    binary_io::write_int32(bytes, -2);
    binary_io::write_uint32(bytes, 0x01020304u);
    binary_io::write_float32(bytes, 1.5f);
    binary_io::write_float64(bytes, -0.25);
    binary_io::write_cstring(bytes, "sub1");
    // Skips the four bytes of the first int32 and checks that the next value is stored with its
    // lowest byte first, whatever the byte order of the machine.
    EXPECT_EQ(bytes.str().substr(4, 4), "\x04\x03\x02\x01");
    EXPECT_EQ(binary_io::read_int32(bytes), -2);
    EXPECT_EQ(binary_io::read_uint32(bytes), 0x01020304u);
    EXPECT_EQ(binary_io::read_float32(bytes), 1.5f);
    EXPECT_EQ(binary_io::read_float64(bytes), -0.25);
    EXPECT_EQ(binary_io::read_cstring(bytes), "sub1");

    Matrix4F m;
    for (int i = 0; i < 16; ++i) {
        // Halves are exact in binary, so the matrix can be compared with plain equality after the
        // round trip.
        m[i] = static_cast<float>(i) + 0.5f;
    }
    std::stringstream floats;
    m.WriteFloats(floats);
    // Sixteen floats of four bytes each, with no header or padding.
    EXPECT_EQ(floats.str().size(), 64u);
    Matrix4F read;
    read.ReadFloats(floats);
    EXPECT_EQ(read.e, m.e);

    std::stringstream doubles;
    for (int i = 0; i < 16; ++i) {
        binary_io::write_float64(doubles, i * 0.25);
    }
    // Reads sixteen doubles of eight bytes and narrows them to the matrix's floats; the last is 15
    // * 0.25 = 3.75, which a float holds exactly.
    read.ReadDoubles(doubles);
    EXPECT_EQ(read[15], 3.75f);
}

TEST_F(LaterSubsystems, FrameTimesAndClockFields) {
    vk38::test::install_fake_frame_counter();
    Global.time_speed = 2.0;
    const double before = frame_timer::simulation_time();
    // The fake counter moves on by 100 ms. The real delta is 0.1 s, and time_speed 2 doubles it to
    // a simulated 0.2 s.
    vk38::test::run_fake_frame(100);
    EXPECT_DOUBLE_EQ(frame_timer::real_frame_delta(), 0.1);
    EXPECT_DOUBLE_EQ(frame_timer::frame_delta(), 0.2);
    EXPECT_DOUBLE_EQ(frame_timer::simulation_time(), before + 0.2);
    // A paused frame has a delta of zero and leaves the simulation time where it was.
    vk38::test::run_fake_frame(100, true);
    EXPECT_EQ(frame_timer::frame_delta(), 0.0);
    EXPECT_DOUBLE_EQ(frame_timer::simulation_time(), before + 0.2);
    // 0.8 s at double speed would be 1.6 s, but the delta is limited to 1.0, so one slow frame
    // cannot make the simulation take a larger step.
    vk38::test::run_fake_frame(800);
    EXPECT_EQ(frame_timer::frame_delta(), 1.0);
    // The timer's state is shared by the whole process, so the fake times must not remain for
    // later tests.
    frame_timer::reset();

    simulation_clock clock;
    clock.data.hour = 23;
    clock.data.minute = 59;
    static_assert(std::is_same_v<decltype(clock.data.second), std::uint16_t>);
    static_assert(std::is_same_v<decltype(clock.data.millisecond), std::uint16_t>);
    EXPECT_EQ(clock.data.hour, 23);
    EXPECT_EQ(clock.data.minute, 59);
}

} // namespace
