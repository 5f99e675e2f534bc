#pragma once

#include "foundation/command.h"
#include "foundation/render_light.h"

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <array>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

class cParser;
class TDynamicObject;

// Where a block of settings comes from. A scenario may not set the keys that
// name devices, network peers or output paths; the settings file may.
enum class settings_origin {
    settings_file,
    scenario,
};

enum class telemetry_protocol {
    udp,
    tcp,
};

// Copied by the serial cab link when it starts.
struct uart_settings {
    bool enabled = false;
    std::string port;
    int baud_rate = 0;
    float update_interval_s = 0.0f;
    // "uarttune": scaling values of the serial cab link.
    std::array<float, 14> tune{0.0f, 65535.0f, 0.0f,      65535.0f, 10.0f,    65535.0f, 10.0f,
                               65535.0f, 10.0f, 65535.0f, 100000.0f, 65535.0f, 10000.0f, 65535.0f};
    std::array<bool, 4> features{true, true, true, true};
    bool debug = false;

    bool operator==(const uart_settings &) const = default;
};

// Copied by the motion telemetry link when it starts; the link gives the two
// numbers and the three flags their meaning.
struct motion_telemetry_settings {
    bool enabled = false;
    telemetry_protocol protocol = telemetry_protocol::udp;
    std::string host;
    std::string port;
    float first_value = 0.0f;
    std::array<bool, 3> flags{false, false, false};
    float second_value = 0.0f;

    bool operator==(const motion_telemetry_settings &) const = default;
};

// What the settings keep of the global main camera (the camera itself lives with
// the application), written together with that camera whenever a mode sets it.
struct view_camera_state {
    glm::dvec3 position{0.0};
    glm::dvec3 angle_rad{0.0};

    bool operator==(const view_camera_state &) const = default;
};

// Calibration polynomial: coefficients of degree 0..5, constant term first.
using calibration_row = std::array<double, 6>;

// GL enum values of the frame buffer formats (kept as numbers so foundation needs no GL header).
namespace gl_format {
constexpr int rg16f = 0x822F;
constexpr int rg32f = 0x8230;
constexpr int rgb8 = 0x8051;
constexpr int rgb16f = 0x881B;
constexpr int rgb32f = 0x8815;
constexpr int r11f_g11f_b10f = 0x8C3A;
constexpr int depth16 = 0x81A5;
constexpr int depth24 = 0x81A6;
constexpr int depth32 = 0x81A7;
constexpr int depth32f = 0x8CAC;
} // namespace gl_format

// The one settings record. Built with every default before start-up, filled
// from "vk38.ini" by load_config_file and again by a scenario's "config" block.
//
// Settings file form: tokens separated by newline, carriage return, tab, blank
// and ";", each key followed by a fixed number of value tokens, up to
// "endconfig" or the end of the input. Keys are case-insensitive. Bool values
// are true exactly for "true", "yes" or "1" (case-sensitive). Unknown keys are
// skipped. Accepted keys, defaults and value rules (in the order they are tested):
//   sceneryfile text lc "td.scn"; humanctrlvehicle text lc "VK38-424";
//   fieldofview float 15..75 (45); width int 800; height int 600;
//   heightbase float 0.78125; fullscreen, vsync bool false;
//   freefly bool lc + three numbers: free-fly flag and first free-camera position;
//   wireframe false; debugmode false; soundenabled true; sound.openal.renderer text "";
//   sound.volume float 0..2 (1.25); sound.maxsources int 30; physicslog false;
//   fullphysics true; debuglog "yes"=3 "no"=0 else int, 3 if no number (3);
//   multiplelogs false; logs.filter unsigned 0; adjustscreenfreq true;
//   mousescale two floats 1.5 0.2; mousecontrol true; enabletraction true;
//   loadtraction true; friction float 1; livetraction true;
//   skyenabled "yes" gives "1", else "0" ("1");
//   defaultext lc: "tga" -> ".tga", ".x" kept, else "." prepended (".dds");
//   newaircouplers true; anisotropicfiltering float 8; feedbackmode int 1;
//   feedbackport int 0; multiplayer int 0;
//   maxtexturesize int, raised to a power of two 64..16384 (4096);
//   movelight double, 0 = today, sets the season (-1); dynamiclights int 1..7 (8);
//   scenario.time.override float 0..23.983334 (NaN = not set);
//   scenario.time.offset float 0; scenario.time.current false;
//   scenario.weather.temperature float, -15..45 unless debug mode (15);
//   scalespeculars true; shadowtune unsigned + three floats (2048; 250 250 500);
//   splinefidelity float 1..4 (1); createswitchtrackbeds true;
//   gfx.resource.sweep true; gfx.resource.move false; timespeed double 1;
//   multisampling int 2; latitude double 52; convertmodels int, >128 less 128 else 0 (0);
//   inactivepause true; slowmotion int -1; hideconsole false; rollfix true;
//   fpsaverage double 20; fpsdeviation double 5;
//   calibratein row + 4 doubles; calibrate5din row + 6 (rows 0..5, others -> 5);
//   calibrateout row + 4; calibrate5dout row + 6 (rows 0..6, others -> 6);
//   calibrateoutmaxvalues seven doubles (0); calibrateoutdebuginfo int -1;
//   pwm entry value (entries 0..6; others ignored with a log line);
//   brakestep double 1; brakespeed double 3; joinduplicatedevents false;
//   hiddenevents int 1; pause lc "yes" starts paused; lang text "pl";
//   pyscreenrendererpriority lc "lower"=500 "lowest"=1000 else 200 (200);
//   uitextcolor three floats 0..255 (225 225 225); ui.bg.opacity float 0..1 (0.65);
//   input.gamepad true; motiontelemetry eight tokens lc: protocol host port
//   float bool bool bool float (off); screenshotsdir text lc "";
//   uart port baud interval (off); uarttune fourteen floats lc; uartfeature four bools lc;
//   uartdebug false; loadinglog true; ddsupperorigin false; compresstex true;
//   captureonstart true; gfx.framebuffer.width int -1; gfx.framebuffer.height int -1;
//   gfx.shadowmap.enabled true; gfx.envmap.enabled true;
//   gfx.postfx.motionblur.enabled true; gfx.postfx.motionblur.shutter float 0.01;
//   gfx.postfx.motionblur.format lc rg16f|rg32f (rg16f);
//   gfx.format.color lc rgb8|rgb16f|rgb32f|r11f_g11f_b10f (rgb16f);
//   gfx.format.depth lc z16|z24|z32|z32f (z32f);
//   gfx.skippipeline false; gfx.usegles false; gfx.shadergamma false;
//   map.enabled true; python.displaywindows false.
// After the block: loadtraction off turns enabletraction and livetraction off;
// multiplayer above 0 turns inactivepause off; the feedback device gets its mode.
struct global_config {
    global_config();

    // Reads "file_name" from the working directory; a missing file keeps the defaults.
    void load_config_file(const std::string &file_name);
    // Reads keys up to "endconfig" or the end of the input. The scenario reader
    // calls it with its parser placed after "config".
    void read_settings(cParser &parser, settings_origin origin = settings_origin::scenario);

    // Settings file keys.
    std::string scenery_file{"td.scn"};
    std::string human_ctrl_vehicle{"VK38-424"};
    float field_of_view_deg = 45.0f;
    int window_width = 800;
    int window_height = 600;
    float height_base = 0.78125f;
    bool fullscreen = false;
    bool vsync = false;
    bool wireframe = false;
    bool sound_enabled = true;
    std::string audio_renderer;
    float audio_volume = 1.25f;
    int audio_max_sources = 30;
    bool full_physics = true;
    int debug_log = 3; // bit 0 log file, bit 1 console echo
    bool multiple_logs = false;
    unsigned int disabled_log_types = 0;
    bool adjust_screen_freq = true;
    float mouse_scale_x = 1.5f;
    float mouse_scale_y = 0.2f;
    bool input_mouse = true;
    bool enable_traction = true;
    bool load_traction = true;
    float friction_factor = 1.0f;
    bool live_traction = true;
    std::string sky_enabled{"1"};
    std::string default_ext{".dds"};
    bool new_air_couplers = true;
    float anisotropic_filtering = 8.0f;
    int feedback_mode = 1;
    int feedback_port = 0;
    int multiplayer = 0;
    int max_texture_size_px = 4096;
    double move_light_day = -1.0; // day of the year, -1 = today
    int dynamic_lights = 8;
    float scenario_time_override_h = std::numeric_limits<float>::quiet_NaN();
    float scenario_time_offset_h = 0.0f;
    bool scenario_time_current = false;
    float air_temperature_c = 15.0f;
    bool scale_speculars = true;
    unsigned int shadow_map_size_px = 2048;
    std::array<float, 3> shadow_ranges{250.0f, 250.0f, 500.0f};
    float spline_fidelity = 1.0f;
    bool create_switch_trackbeds = true;
    bool resource_sweep = true;
    bool resource_move = false;
    double time_speed = 1.0;
    int multisampling = 2;
    double latitude_deg = 52.0;
    int convert_models = 0;
    bool inactive_pause = true;
    int slow_motion = -1;
    bool hide_console = false;
    bool roll_fix = true;
    double fps_average = 20.0;
    double fps_deviation = 5.0;
    std::array<calibration_row, 6> calibrate_in{};
    std::array<calibration_row, 7> calibrate_out{
        calibration_row{0, 1, 0, 0, 0, 0}, calibration_row{0, 1, 0, 0, 0, 0}, calibration_row{0, 1, 0, 0, 0, 0},
        calibration_row{0, 1, 0, 0, 0, 0}, calibration_row{0, 1, 0, 0, 0, 0}, calibration_row{0, 1, 0, 0, 0, 0},
        calibration_row{0, 1, 0, 0, 0, 0}};
    std::array<double, 7> calibrate_out_max_values{};
    int calibrate_out_debug_info = -1;
    std::array<int, 7> pwm_channels{0, 1, 2, 3, 4, 5, 6};
    double brake_step = 1.0;
    double brake_speed = 3.0;
    bool join_duplicated_events = false;
    int hidden_events = 1;
    std::string ui_language{"pl"};
    int py_screen_renderer_interval_ms = 200;
    glm::vec4 ui_text_colour{225.0f / 255.0f, 225.0f / 255.0f, 225.0f / 255.0f, 1.0f};
    float ui_bg_opacity = 0.65f;
    bool input_gamepad = true;
    motion_telemetry_settings motion_telemetry;
    std::string screenshot_dir;
    uart_settings uart;
    bool loading_log = true;
    bool dds_upper_origin = false;
    bool compress_textures = true;
    bool capture_on_start = true;
    int framebuffer_width = -1;
    int framebuffer_height = -1;
    bool shadow_maps_enabled = true;
    bool env_maps_enabled = true;
    bool motion_blur_enabled = true;
    float motion_blur_shutter_s = 0.01f;
    int motion_blur_format = gl_format::rg16f;
    int colour_format = gl_format::rgb16f;
    int depth_format = gl_format::depth32f;
    bool skip_pipeline = false;
    bool use_gles = false;
    bool shader_gamma = false;
    bool map_enabled = true;
    bool python_display_windows = false;

    // Modifier keys, from the window system's modifier bits on every key event.
    bool shift_key = false;
    bool ctrl_key = false;
    bool alt_key = false;

    // Every random draw of the system uses this one engine.
    std::mt19937 random_engine;

    // The vehicle whose cab the user enters at the driver mode's next frame
    // step, which clears it; set by the cab's cab change and the AI driver.
    TDynamicObject *vehicle_change_request = nullptr;
    // Set once the driver mode has completed a frame step; text models' offsets
    // are given in file axes until then.
    bool driver_frame_done = false;

    view_camera_state view_camera;
    // 1.0 without zoom; the driving mode keeps it within 1.0..4.5.
    float zoom_factor = 1.0f;
    // Free-camera start points from the scenario; "freefly" sets the first position.
    std::array<glm::dvec3, 10> free_camera_positions{};
    std::array<glm::dvec3, 10> free_camera_rotations_rad{};
    int free_camera_last = -1;

    // Paused while any bit is set: 1 companion program and the "pause" setting, 2 the user's pause,
    // 4 window focus lost ("inactivepause"), 8 feedback device link lost.
    std::uint32_t pause_flags = 0;
    // The pointer is shown and works the cab's controls (false while the cursor is captured).
    bool cursor_usable = false;
    // The viewer leans out of the cab's window.
    bool window_view = false;
    // The command the user operates now, as the input set publishes it; read by the cab.
    input_command active_user_command = input_command::none;
    // The renderer's once-a-second GL error check: code and name, empty while none was seen.
    std::string last_gl_error;

    // Environment, shared by the scenario reader, the weather and the renderer.
    float overcast = 0.1f;
    glm::vec3 fog_colour{0.6f, 0.7f, 0.8f};
    // The sun's or moon's light, written every frame by the weather.
    render_light sun_light;
    // Multiplies the rail friction of vehicles; the weather lowers it for rain and snow.
    float weather_friction_factor = 1.0f;
    // The sun light's ambient colour, rewritten every frame by the weather; wires are tinted by it.
    glm::vec3 scene_light_colour{1.0f, 1.0f, 1.0f};
    double fog_start_m = 1700.0;
    double fog_end_m = 2000.0;
    std::string season;
    std::string weather{"cloudy:"};

    // Clock angles, computed every frame from the simulation clock.
    double day_angle_deg = 0.0;
    // Digit wheels, 36 degrees per unit: seconds units and tens, minutes, hours.
    std::array<float, 6> clock_wheel_angles_deg{};
    // Global luminance: the light level that decides when model lights and
    // emissive parts are lit; also the ambient and daylight level.
    double daylight = 1.0;

    std::string scenery_path{"scenery/"};
    // Searched first for textures, materials and models; the loaders point it at the
    // folder of the item being loaded and put "textures/" back afterwards.
    std::string texture_path{"textures/"};
    // Searched first for sounds; a vehicle's folder while its files load, else empty.
    std::string sound_path;
    std::string alt_texture_ext{".tga"};
    std::string window_title{"VK38"};
    std::string version;

    // Field by field; the random engines' states are compared too, and the unset
    // start hour (NaN) never compares equal.
    bool operator==(const global_config &) const = default;
};

extern global_config Global;

// Settings that are globals of their own, read by many subsystems.
extern bool DebugModeFlag;   // "debugmode"
extern bool FreeFlyModeFlag; // "freefly"
extern bool PhysicsLogFlag;  // "physicslog"
extern bool DebugCameraFlag; // the debug camera takes the user's movement and gives the view
extern bool DaylightFlag;    // the sun is pinned to 10:30 by the daylight key
extern bool EditorModeFlag;  // the scenery editor is the current mode

// Services of later subsystems that the settings reader reaches. Foundation
// never links them; the subsystem that provides one installs it at start-up.
// A hook left empty is skipped.
struct settings_hooks {
    // Sets the season and weather texts from a day of the year.
    void (*season_from_day)(int day_of_year) = nullptr;
    // Stores the feedback device's kind and port for its later set-up.
    void (*feedback_set_mode)(int kind, int port) = nullptr;
};
extern settings_hooks SettingsHooks;

// Tests only: restores every default, including the five global switches
// (the hooks stay as installed); the shared random engine keeps its state, so a
// test's seed survives.
void reset_global_config();
