/*
 * Parses a token stream of keys and values into a global_config, for both the settings file and
 * scenarios. read_settings takes one lower-cased key at a time, looks it up in key_table and runs
 * that entry's handler, which must consume exactly the values belonging to its key so that the
 * next token is a key again. Handlers share a key_reader that carries the parser, the target
 * config, the loop's text and a completion mark; some also write program-wide flags or call
 * SettingsHooks. Once the loop ends, settings that depend on each other are reconciled and the
 * feedback hook gets the final values.
 */
#include "foundation/config.h"

#include "foundation/log.h"
#include "foundation/parser.h"
#include "foundation/utilities.h"

#include <algorithm>
#include <array>
#include <ctime>
#include <limits>
#include <string_view>

namespace {

// The semicolon counts as white space, so "width 800;" yields the two tokens "width" and "800".
constexpr const char *separators = "\n\r\t ;";
constexpr bool lower_case = true;
constexpr bool keep_case = false;

// One key being read. Four keys read their value into the key text, so the
// loop's end test sees the value.
struct key_reader {
    // For a key the scenario may not set, this is a temporary copy, so handlers must write
    // settings through it and not through the global config.
    global_config &cfg;
    cParser &parser;
    // Refers to the loop's own token variable. Until a handler overwrites it, it holds the key.
    std::string &text;
    settings_origin origin;
    // Goes false at the first short fetch and is not set back, so every later fetch for the same
    // key also reports failure.
    bool complete = true;

    // Fetches the key's value tokens; an item cut short by the end of the input
    // is not applied.
    bool fetch(unsigned count, bool to_lower) {
        // The count has to equal the number of values the handler then extracts, otherwise the
        // following keys would be read out of step.
        if (!parser.FetchTokens(count, to_lower, separators)) {
            complete = false;
        }
        return complete;
    }
};

using key_handler = void (*)(key_reader &);

// Keys are compared exactly with lower-cased input, so they must be written in lower case here or
// they can never match.
struct key_entry {
    std::string_view key;
    key_handler read;
    // Keys naming devices, network peers, output paths, the log layout or the
    // Python screens: only the settings file may set them.
    bool scenario_may_set = true;
};

// The member pointer is a template argument, so each setting gets its own plain function that fits
// key_handler. A value missing at the end of the input leaves the setting as it was.
template <auto Member>
void read_value(key_reader &r) {
    if (r.fetch(1, keep_case)) {
        r.parser >> (r.cfg.*Member);
    }
}

// For text that is matched or used without regard to case: the parser lowers it before it is
// stored.
template <auto Member>
void read_lower_text(key_reader &r) {
    if (r.fetch(1, lower_case)) {
        r.parser >> (r.cfg.*Member);
    }
}

// Out-of-range values are pulled to the nearest limit instead of being rejected: with limits 15
// and 75, a field of view of 90 becomes 75.
template <auto Member, auto Low, auto High>
void read_clamped(key_reader &r) {
    if (r.fetch(1, keep_case)) {
        // Works on a local copy so the setting itself never holds a value outside the limits, and
        // its type decides the type both limits are converted to.
        auto value = r.cfg.*Member;
        r.parser >> value;
        r.cfg.*Member = std::clamp(value, static_cast<decltype(value)>(Low), static_cast<decltype(value)>(High));
    }
}

// The target is a global variable outside the config, so a throw-away config does not shield it.
// Keys closed to scenarios must not use this handler.
template <bool *Flag>
void read_global_flag(key_reader &r) {
    if (r.fetch(1, keep_case)) {
        r.parser >> *Flag;
    }
}

// The value goes into the key text, so a value of "endconfig" or the end of the
// input ends the loop.
bool read_value_into_text(key_reader &r, bool to_lower) {
    // Cleared before the fetch, so a missing value leaves the text empty and the key name is not
    // mistaken for the value.
    r.text.clear();
    if (!r.fetch(1, to_lower)) {
        return false;
    }
    r.parser >> r.text;
    return true;
}

int today_day_of_year() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    // Fills the caller's structure instead of the shared one that localtime returns, so other
    // threads cannot overwrite it.
    localtime_r(&now, &local);
    // tm_yday counts from 0, so 1 January gives 1. The result is therefore never 0, which
    // movelight uses to ask for today.
    return local.tm_yday + 1;
}

// Rounds up to a power of two between 64 and 16384: 3000 gives 4096, 0 or a negative size gives
// 64, and everything above 8192 gives 16384, even 20000.
int texture_size_step(int size) {
    for (int step = 64; step <= 8192; step *= 2) {
        if (step >= size) {
            return step;
        }
    }
    return 16384;
}

// Names are compared with a lower-cased token, so table entries must be lower case.
struct format_name {
    std::string_view name;
    int format;
};

template <std::size_t N>
void read_format(key_reader &r, int &target, const std::array<format_name, N> &names) {
    if (!r.fetch(1, lower_case)) {
        return;
    }
    std::string token;
    r.parser >> token;
    auto found = std::find_if(names.begin(), names.end(), [&](const format_name &f) { return f.name == token; });
    // An unknown name keeps the format already set, without a message.
    if (found != names.end()) {
        target = found->format;
    }
}

constexpr std::array<format_name, 2> motion_blur_formats{{{"rg16f", gl_format::rg16f}, {"rg32f", gl_format::rg32f}}};
constexpr std::array<format_name, 4> colour_formats{{{"rgb8", gl_format::rgb8},
                                                     {"rgb16f", gl_format::rgb16f},
                                                     {"rgb32f", gl_format::rgb32f},
                                                     {"r11f_g11f_b10f", gl_format::r11f_g11f_b10f}}};
constexpr std::array<format_name, 4> depth_formats{{{"z16", gl_format::depth16},
                                                    {"z24", gl_format::depth24},
                                                    {"z32", gl_format::depth32},
                                                    {"z32f", gl_format::depth32f}}};

// Reads a calibration row: the index alone, then the coefficients in a second fetch.
// An index outside the table selects the last row.
template <std::size_t Rows>
void read_calibration(key_reader &r, std::array<calibration_row, Rows> &table, unsigned coefficients) {
    // The index is fetched and extracted on its own before the coefficients, and no row is touched
    // until both fetches have succeeded.
    if (!r.fetch(1, keep_case)) {
        return;
    }
    int index = 0;
    r.parser >> index;
    if (index < 0 || index >= static_cast<int>(Rows)) {
        index = static_cast<int>(Rows) - 1;
    }
    if (!r.fetch(coefficients, keep_case)) {
        return;
    }
    // The 4- and 6-coefficient keys write to the same table, so a later line for the same index
    // replaces the whole row.
    calibration_row &row = table[static_cast<std::size_t>(index)];
    for (unsigned i = 0; i < coefficients; ++i) {
        r.parser >> row[i];
    }
    // Zeroes the rest of the row, so a 4-coefficient line leaves no higher terms behind from an
    // earlier 6-coefficient one. The coefficient count must not exceed the row's size.
    for (unsigned i = coefficients; i < row.size(); ++i) {
        row[i] = 0.0;
    }
}

// Takes the line separately because reading values can move the parser past the line where the key
// stood.
std::string location(const cParser &parser, int line) {
    return file_line_suffix(parser.CurrentFileName(), line);
}

std::string location(const cParser &parser) {
    return location(parser, parser.CurrentLineNumber());
}

std::string error_prefix(settings_origin origin) {
    return origin == settings_origin::scenario ? "Bad scenario: " : "Bad settings: ";
}

using G = global_config;

// In the order the keys are tested.
const std::array<key_entry, 98> key_table{{
    {"sceneryfile", read_lower_text<&G::scenery_file>},
    {"humanctrlvehicle", read_lower_text<&G::human_ctrl_vehicle>},
    {"fieldofview", read_clamped<&G::field_of_view_deg, 15.0f, 75.0f>},
    {"width", read_value<&G::window_width>},
    {"height", read_value<&G::window_height>},
    {"heightbase", read_value<&G::height_base>},
    {"fullscreen", read_value<&G::fullscreen>},
    {"vsync", read_value<&G::vsync>},
    {"freefly",
     [](key_reader &r) {
         if (!r.fetch(1, lower_case)) {
             return;
         }
         bool free_fly = false;
         r.parser >> free_fly;
         if (!r.fetch(3, keep_case)) {
             return;
         }
         // Assigned only after the second fetch, so a line cut short changes neither the mode nor
         // the position.
         FreeFlyModeFlag = free_fly;
         glm::dvec3 &position = r.cfg.free_camera_positions[0];
         r.parser >> position.x >> position.y >> position.z;
     }},
    {"wireframe", read_value<&G::wireframe>},
    {"debugmode", read_global_flag<&DebugModeFlag>},
    {"soundenabled", read_value<&G::sound_enabled>},
    {"sound.openal.renderer", read_value<&G::audio_renderer>, false},
    {"sound.volume", read_clamped<&G::audio_volume, 0.0f, 2.0f>},
    {"sound.maxsources", read_value<&G::audio_max_sources>},
    {"physicslog", read_global_flag<&PhysicsLogFlag>},
    {"fullphysics", read_value<&G::full_physics>},
    {"debuglog",
     [](key_reader &r) {
         if (!read_value_into_text(r, keep_case)) {
             return;
         }
         // The value was fetched with its case kept, so only lower-case "yes" and "no" match here;
         // other text is handed to parse_int.
         r.cfg.debug_log = r.text == "yes" ? 3 : r.text == "no" ? 0 : parse_int(r.text, 3);
     },
     false},
    {"multiplelogs", read_value<&G::multiple_logs>, false},
    {"logs.filter", read_value<&G::disabled_log_types>, false},
    {"adjustscreenfreq", read_value<&G::adjust_screen_freq>},
    {"mousescale",
     [](key_reader &r) {
         if (r.fetch(2, keep_case)) {
             r.parser >> r.cfg.mouse_scale_x >> r.cfg.mouse_scale_y;
         }
     }},
    {"mousecontrol", read_value<&G::input_mouse>},
    {"enabletraction", read_value<&G::enable_traction>},
    {"loadtraction", read_value<&G::load_traction>},
    {"friction", read_value<&G::friction_factor>},
    {"livetraction", read_value<&G::live_traction>},
    {"skyenabled",
     [](key_reader &r) {
         if (read_value_into_text(r, keep_case)) {
             // The setting is text, so this replaces it with the single character '1' or '0'.
             r.cfg.sky_enabled.assign(1, r.text == "yes" ? '1' : '0');
         }
     }},
    {"defaultext",
     [](key_reader &r) {
         if (!read_value_into_text(r, lower_case)) {
             return;
         }
         if (r.text == "tga") {
             r.cfg.default_ext = ".tga";
         } else if (r.text.front() == '.') {
             // The stored extension begins with a dot whether or not the input had one: ".dds"
             // stays as it is and "dds" becomes ".dds".
             r.cfg.default_ext = r.text;
         } else {
             r.cfg.default_ext = "." + r.text;
         }
     }},
    {"newaircouplers", read_value<&G::new_air_couplers>},
    {"anisotropicfiltering", read_value<&G::anisotropic_filtering>},
    {"feedbackmode", read_value<&G::feedback_mode>, false},
    {"feedbackport", read_value<&G::feedback_port>, false},
    {"multiplayer", read_value<&G::multiplayer>, false},
    {"maxtexturesize",
     [](key_reader &r) {
         if (r.fetch(1, keep_case)) {
             int size = r.cfg.max_texture_size_px;
             r.parser >> size;
             r.cfg.max_texture_size_px = texture_size_step(size);
         }
     }},
    {"movelight",
     [](key_reader &r) {
         if (!r.fetch(1, keep_case)) {
             return;
         }
         r.parser >> r.cfg.move_light_day;
         // A day of 0 stands for today's date. It is resolved before the hook below runs, so the
         // season follows the real day.
         if (r.cfg.move_light_day == 0.0) {
             r.cfg.move_light_day = today_day_of_year();
         }
         if (SettingsHooks.season_from_day) {
             // Limited to the int range first: converting a larger double is undefined.
             const double day = std::clamp(r.cfg.move_light_day, static_cast<double>(std::numeric_limits<int>::min()),
                                           static_cast<double>(std::numeric_limits<int>::max()));
             // The conversion drops the fraction, so 172.9 reaches the hook as 172 while the
             // setting keeps 172.9.
             SettingsHooks.season_from_day(static_cast<int>(day));
         }
     }},
    {"dynamiclights", read_clamped<&G::dynamic_lights, 1, 7>},
    {"scenario.time.override", read_clamped<&G::scenario_time_override_h, 0.0f, 23.983334f>},
    {"scenario.time.offset", read_value<&G::scenario_time_offset_h>},
    {"scenario.time.current", read_value<&G::scenario_time_current>},
    {"scenario.weather.temperature",
     [](key_reader &r) {
         if (!r.fetch(1, keep_case)) {
             return;
         }
         r.parser >> r.cfg.air_temperature_c;
         // The flag is tested as the key is read, so a debugmode key earlier in the input affects
         // this limit and a later one does not. Without debug mode, 60 becomes 45.
         if (!DebugModeFlag) {
             r.cfg.air_temperature_c = std::clamp(r.cfg.air_temperature_c, -15.0f, 45.0f);
         }
     }},
    {"scalespeculars", read_value<&G::scale_speculars>},
    {"shadowtune",
     [](key_reader &r) {
         if (r.fetch(4, keep_case)) {
             r.parser >> r.cfg.shadow_map_size_px >> r.cfg.shadow_ranges[0] >> r.cfg.shadow_ranges[1] >>
                 r.cfg.shadow_ranges[2];
         }
     }},
    {"splinefidelity", read_clamped<&G::spline_fidelity, 1.0f, 4.0f>},
    {"createswitchtrackbeds", read_value<&G::create_switch_trackbeds>},
    {"gfx.resource.sweep", read_value<&G::resource_sweep>},
    {"gfx.resource.move", read_value<&G::resource_move>},
    {"timespeed", read_value<&G::time_speed>},
    {"multisampling", read_value<&G::multisampling>},
    {"latitude", read_value<&G::latitude_deg>},
    {"convertmodels",
     [](key_reader &r) {
         if (r.fetch(1, keep_case)) {
             int mode = 0;
             r.parser >> mode;
             // Only modes above 128 have an effect, and they are stored less 128: 135 gives 7,
             // while 128 and below give 0.
             r.cfg.convert_models = mode > 128 ? mode - 128 : 0;
         }
     }},
    {"inactivepause", read_value<&G::inactive_pause>},
    {"slowmotion", read_value<&G::slow_motion>},
    {"hideconsole", read_value<&G::hide_console>},
    {"rollfix", read_value<&G::roll_fix>},
    {"fpsaverage", read_value<&G::fps_average>},
    {"fpsdeviation", read_value<&G::fps_deviation>},
    {"calibratein", [](key_reader &r) { read_calibration(r, r.cfg.calibrate_in, 4); }},
    {"calibrate5din", [](key_reader &r) { read_calibration(r, r.cfg.calibrate_in, 6); }},
    {"calibrateout", [](key_reader &r) { read_calibration(r, r.cfg.calibrate_out, 4); }},
    {"calibrate5dout", [](key_reader &r) { read_calibration(r, r.cfg.calibrate_out, 6); }},
    {"calibrateoutmaxvalues",
     [](key_reader &r) {
         // The fetched count must agree with the array's size, because the loop extracts one value
         // for each element.
         if (r.fetch(7, keep_case)) {
             for (double &value : r.cfg.calibrate_out_max_values) {
                 r.parser >> value;
             }
         }
     }},
    {"calibrateoutdebuginfo", read_value<&G::calibrate_out_debug_info>},
    {"pwm",
     [](key_reader &r) {
         if (!r.fetch(2, keep_case)) {
             return;
         }
         // Starts outside the valid range, so an entry number that was never filled in is rejected
         // below and does not select channel 0.
         int entry = -1;
         int value = 0;
         r.parser >> entry >> value;
         if (entry < 0 || entry >= static_cast<int>(r.cfg.pwm_channels.size())) {
             // Not clamped to the last entry: that would silently retarget another output.
             write_error_log(error_prefix(r.origin) + "pwm entry " + std::to_string(entry) + " outside 0..6 ignored" +
                             location(r.parser));
             return;
         }
         r.cfg.pwm_channels[static_cast<std::size_t>(entry)] = value;
     }},
    {"brakestep", read_value<&G::brake_step>},
    {"brakespeed", read_value<&G::brake_speed>},
    {"joinduplicatedevents", read_value<&G::join_duplicated_events>},
    {"hiddenevents", read_value<&G::hidden_events>},
    {"pause",
     [](key_reader &r) {
         // Sets just the lowest pause bit and leaves the others alone. A value other than "yes"
         // does not clear a pause already in force.
         if (read_value_into_text(r, lower_case) && r.text == "yes") {
             r.cfg.pause_flags |= 1u;
         }
     }},
    {"lang", read_value<&G::ui_language>},
    {"pyscreenrendererpriority",
     [](key_reader &r) {
         if (!r.fetch(1, lower_case)) {
             return;
         }
         std::string priority;
         r.parser >> priority;
         // Unrecognised words get the shortest interval, 200 ms.
         r.cfg.py_screen_renderer_interval_ms = priority == "lower" ? 500 : priority == "lowest" ? 1000 : 200;
     },
     false},
    {"uitextcolor",
     [](key_reader &r) {
         if (r.fetch(3, keep_case)) {
             glm::vec4 &colour = r.cfg.ui_text_colour;
             r.parser >> colour.r >> colour.g >> colour.b;
             // Scales 0..255 to 0..1, so 51 becomes 0.2. The division also hits alpha, which is
             // why alpha is set to 1 afterwards; in the other order it would end up as 1/255.
             colour /= 255.0f;
             colour.a = 1.0f;
         }
     }},
    {"ui.bg.opacity", read_clamped<&G::ui_bg_opacity, 0.0f, 1.0f>},
    {"input.gamepad", read_value<&G::input_gamepad>},
    {"motiontelemetry",
     [](key_reader &r) {
         // Eight values: protocol, host, port, first value, three flags and second value. All are
         // lower-cased, so "TCP" matches "tcp" below.
         if (!r.fetch(8, lower_case)) {
             return;
         }
         motion_telemetry_settings &telemetry = r.cfg.motion_telemetry;
         // There is no separate on switch: a complete line is what enables telemetry.
         telemetry.enabled = true;
         std::string protocol;
         r.parser >> protocol;
         // Any protocol word other than "tcp" selects UDP.
         telemetry.protocol = protocol == "tcp" ? telemetry_protocol::tcp : telemetry_protocol::udp;
         r.parser >> telemetry.host >> telemetry.port >> telemetry.first_value >> telemetry.flags[0] >>
             telemetry.flags[1] >> telemetry.flags[2] >> telemetry.second_value;
     },
     false},
    {"screenshotsdir", read_lower_text<&G::screenshot_dir>, false},
    {"uart",
     [](key_reader &r) {
         if (!r.fetch(3, keep_case)) {
             return;
         }
         // As with telemetry, the presence of a complete line turns the port on; a truncated one
         // leaves it as it was.
         r.cfg.uart.enabled = true;
         r.parser >> r.cfg.uart.port >> r.cfg.uart.baud_rate >> r.cfg.uart.update_interval_s;
     },
     false},
    {"uarttune",
     [](key_reader &r) {
         if (r.fetch(14, lower_case)) {
             // Fills the array in order from the fourteen fetched values, so a change to its size
             // needs the same change in the count.
             for (float &value : r.cfg.uart.tune) {
                 r.parser >> value;
             }
         }
     }},
    {"uartfeature",
     [](key_reader &r) {
         if (r.fetch(4, lower_case)) {
             for (bool &feature : r.cfg.uart.features) {
                 r.parser >> feature;
             }
         }
     }},
    {"uartdebug", [](key_reader &r) {
         if (r.fetch(1, keep_case)) {
             r.parser >> r.cfg.uart.debug;
         }
     }},
    {"loadinglog", read_value<&G::loading_log>},
    {"ddsupperorigin", read_value<&G::dds_upper_origin>},
    {"compresstex", read_value<&G::compress_textures>},
    {"captureonstart", read_value<&G::capture_on_start>},
    {"gfx.framebuffer.width", read_value<&G::framebuffer_width>},
    {"gfx.framebuffer.height", read_value<&G::framebuffer_height>},
    {"gfx.shadowmap.enabled", read_value<&G::shadow_maps_enabled>},
    {"gfx.envmap.enabled", read_value<&G::env_maps_enabled>},
    {"gfx.postfx.motionblur.enabled", read_value<&G::motion_blur_enabled>},
    {"gfx.postfx.motionblur.shutter", read_value<&G::motion_blur_shutter_s>},
    {"gfx.postfx.motionblur.format", [](key_reader &r) { read_format(r, r.cfg.motion_blur_format, motion_blur_formats); }},
    {"gfx.format.color", [](key_reader &r) { read_format(r, r.cfg.colour_format, colour_formats); }},
    {"gfx.format.depth", [](key_reader &r) { read_format(r, r.cfg.depth_format, depth_formats); }},
    {"gfx.skippipeline", read_value<&G::skip_pipeline>},
    {"gfx.usegles", read_value<&G::use_gles>},
    {"gfx.shadergamma", read_value<&G::shader_gamma>},
    {"map.enabled", read_value<&G::map_enabled>},
    {"python.displaywindows", read_value<&G::python_display_windows>, false},
}};

// Scans the table from the top and returns the first exact match, or null for an unknown key. The
// pointer refers to the constant table, so it stays valid.
const key_entry *find_key(std::string_view key) {
    auto found = std::find_if(key_table.begin(), key_table.end(), [&](const key_entry &e) { return e.key == key; });
    return found == key_table.end() ? nullptr : &*found;
}

} // namespace

void global_config::read_settings(cParser &parser, settings_origin origin) {
    std::string text;
    bool read_any = false;
    bool complete = true;
    do {
        // Cleared on each round, so a fetch that finds no more input leaves an empty text, which
        // ends the loop.
        text.clear();
        parser.FetchTokens(1, lower_case, separators);
        parser >> text;
        if (text.empty() || text == "endconfig") {
            break;
        }
        read_any = true;
        // Noted before the handler runs, since the values may stand on later lines than the key.
        const int key_line = parser.CurrentLineNumber();
        const key_entry *entry = find_key(text);
        if (entry == nullptr) {
            // Jumps to the loop's end test, which passes because the text still holds the unknown
            // word. Its values are then tried as keys in turn: in "foo 5 width 800", both "foo"
            // and "5" are skipped and width is still read.
            continue;
        }
        if (origin == settings_origin::scenario && !entry->scenario_may_set) {
            // Read into a throw-away copy, so exactly the same tokens are consumed.
            const std::string key = text;
            // This protects only the config. A handler for a closed key must not write globals or
            // call hooks, as those effects would remain.
            global_config ignored = *this;
            key_reader reader{ignored, parser, text, origin};
            entry->read(reader);
            // Carried over for ignored keys too, so the loop also stops when such a key runs out
            // of input.
            complete = reader.complete;
            write_error_log("Bad scenario: setting " + key + " ignored" + location(parser, key_line));
        } else {
            key_reader reader{*this, parser, text, origin};
            entry->read(reader);
            if (!reader.complete) {
                complete = false;
                // Uses the table's name for the key, since the text may have been cleared or
                // replaced by the handler.
                write_error_log(error_prefix(origin) + "setting " + std::string(entry->key) +
                                " lacks values at the end of the input" + location(parser));
            }
        }
    } while (complete && !text.empty() && text != "endconfig");

    // A settings input with no tokens at all is accepted silently, while an empty scenario block
    // is reported. An input that ends in the middle of a key gets this message in addition to the
    // earlier one.
    if (text != "endconfig" && (read_any || origin == settings_origin::scenario)) {
        write_error_log(error_prefix(origin) + "settings end without \"endconfig\"" + location(parser));
    }

    // Done after the loop so the order of keys does not matter: with loadtraction off, a later
    // enabletraction or livetraction cannot turn those settings back on.
    if (!load_traction) {
        enable_traction = false;
        live_traction = false;
    }
    // Overrides inactivepause wherever it stood in the input, so a multiplayer session is not
    // paused by losing focus or activity.
    if (multiplayer > 0) {
        inactive_pause = false;
    }
    // Called once per read, after all keys, because mode and port come from separate keys and must
    // be passed together. A scenario read calls it as well, with the values already in force.
    if (SettingsHooks.feedback_set_mode) {
        SettingsHooks.feedback_set_mode(feedback_mode, feedback_port);
    }
}
