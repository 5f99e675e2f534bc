#include "app/simulator_app.h"

#include "app/crash_report.h"
#include "app/driver_mode.h"
#include "app/editor_mode.h"
#include "app/scenarioloader_mode.h"
#include "app/ui_layer.h"
#include "app/ui_strings.h"
#include "audio/audio_engine.h"
#include "cab/driver_cab.h"
#include "events/launcher_inputs.h"
#include "foundation/build_info.h"
#include "foundation/config.h"
#include "foundation/log.h"
#include "foundation/utilities.h"
#include "input/cab_feedback_device.h"
#include "input/companion_link.h"
#include "input/keyboard_input.h"
#include "input/keypad_keys.h"
#include "model/texture_object.h"
#include "render/renderer.h"
#include "render/screenshot.h"
#include "render/texture_window.h"
#include "scene/group_manager.h"
#include "simulation/item_tables.h"
#include "simulation/simulation_time.h"
#include "simulation/weather_environment.h"
#include "simulation/world_state.h"

#include <epoxy/gl.h>
#include <GLFW/glfw3.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

simulator_app Application;

std::string usage_text(const std::string &program_name) {
    return "usage: " + program_name + " [-s sceneryfilepath]" + " [-v vehiclename]";
}

// Each step can stop the start; the order matters: the old logs go before
// anything is logged, the settings decide how later lines are written and what
// the window asks for, the command line overrides the settings, the renderer
// needs the GL context, and the modes need everything before them.
int simulator_app::start_up(int argc, char *argv[]) {
    if (install_crash_filter() != 0) {
        return -1;
    }
    if (reset_log_files() != 0) {
        return -1;
    }
    if (read_settings_and_command_line(argc, argv) != 0) {
        return -1;
    }
    if (init_locale() != 0) {
        return -1;
    }
    write_banner();
    if (create_main_window() != 0) {
        return -1;
    }
    if (init_graphics() != 0) {
        return -1;
    }
    if (install_callbacks() != 0) {
        return -1;
    }
    if (init_audio() != 0) {
        return -1;
    }
    // Cab screens are an extra: the start goes on without them.
    // Procedural textures and the cab's screens build Python objects, so they
    // get their links only to a running interpreter.
    if (m_taskqueue->start_up([this] { return window_at(-1); })) {
        texture_object::python_link = {[] { Application.lock_python(); }, [] { Application.unlock_python(); },
                                       [](const std::string &renderer, PyObject *input, int target) {
                                           return Application.queue_python_task(renderer, input, target);
                                       }};
        TDriverCab::python_link = {[] { Application.lock_python(); }, [] { Application.unlock_python(); }};
    }
    if (create_modes() != 0) {
        return -1;
    }
    return 0;
}

int simulator_app::install_crash_filter() {
    install_crash_handler();
    return 0;
}

// A missing "logs" folder only matters to "multiplelogs", whose writer then
// loses its files: start-up goes on.
int simulator_app::reset_log_files() {
    remove_previous_log_files();
    std::error_code error;
    std::filesystem::create_directory("logs", error);
    if (!std::filesystem::is_directory("logs")) {
        write_error_log("Bad init: cannot create the folder \"logs\"");
    }
    return 0;
}

int simulator_app::read_settings_and_command_line(int argc, char *argv[]) {
    if (argc > 0 && argv[0] != nullptr) {
        program_name_ = argv[0];
    }
    // The settings reader reaches the season rule and the feedback device through these.
    install_season_hook();
    install_feedback_mode_hook();
    // Every ".inc" file read from here on opens its own node group.
    scene::install_parser_group_hooks();
    // Events find the scenario's items by name in the item tables.
    simulation::install_item_lookups();
    Global.load_config_file("vk38.ini");
    // No console to allocate for bit 1 of "debuglog": the log echo goes to standard output.
    Global.version = vk38::build_label();
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // The settings record keeps the value lower-cased like the same keys of the
        // settings file; files are opened by the name as given.
        if (argument == "-s" || argument == "-v") {
            if (i + 1 < argc) {
                const std::string value = argv[++i];
                (argument == "-s" ? scenario_as_given_ : vehicle_as_given_) = value;
                (argument == "-s" ? Global.scenery_file : Global.human_ctrl_vehicle) = to_lower_copy(value);
            }
        } else {
            std::printf("%s\n", usage_text(program_name_).c_str());
            std::fflush(stdout);
            write_error_log("Bad init: unknown command line argument \"" + argument + "\"");
            command_line_refused_ = true;
            return -1;
        }
    }
    return 0;
}

const std::string &simulator_app::scenario_to_open() const {
    return scenario_as_given_.empty() ? Global.scenery_file : scenario_as_given_;
}

const std::string &simulator_app::vehicle_to_drive() const {
    return vehicle_as_given_.empty() ? Global.human_ctrl_vehicle : vehicle_as_given_;
}

int simulator_app::init_locale() {
    build_ui_strings();
    return 0;
}

void simulator_app::write_banner() {
    write_log("Starting Velmora rail vehicle simulator (release: " + Global.version + ")");
    write_log("Documentation: README.md beside the program's data; made by the VK38 developers");
    write_log("Scenario \"" + Global.scenery_file + "\", vehicle \"" + Global.human_ctrl_vehicle + "\"");
}

namespace {

void report_glfw_error(int code, const char *description) {
    write_error_log("GLFW error " + std::to_string(code) + ": " + (description != nullptr ? description : ""));
}

} // namespace

int simulator_app::create_main_window() {
    glfwSetErrorCallback(report_glfw_error);
    if (glfwInit() != GLFW_TRUE) {
        write_error_log("Bad init: failed to initialize glfw");
        return -1;
    }
    glfw_started_ = true;

    // Without a primary monitor the window system picks the depths and the window
    // opens windowed.
    GLFWmonitor *monitor = glfwGetPrimaryMonitor();
    if (const GLFWvidmode *mode = monitor != nullptr ? glfwGetVideoMode(monitor) : nullptr; mode != nullptr) {
        glfwWindowHint(GLFW_RED_BITS, mode->redBits);
        glfwWindowHint(GLFW_GREEN_BITS, mode->greenBits);
        glfwWindowHint(GLFW_BLUE_BITS, mode->blueBits);
        glfwWindowHint(GLFW_REFRESH_RATE, mode->refreshRate);
    }
    glfwWindowHint(GLFW_SRGB_CAPABLE, Global.shader_gamma ? GLFW_FALSE : GLFW_TRUE);
    if (!Global.use_gles) {
        glfwWindowHint(GLFW_CLIENT_API, GLFW_OPENGL_API);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
        glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
        glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    } else {
        glfwWindowHint(GLFW_CONTEXT_CREATION_API, GLFW_EGL_CONTEXT_API);
        glfwWindowHint(GLFW_CLIENT_API, GLFW_OPENGL_ES_API);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
    }
    glfwWindowHint(GLFW_AUTO_ICONIFY, GLFW_FALSE);
    // Otherwise the renderer's own framebuffers are multisampled.
    if (Global.skip_pipeline && Global.multisampling > 0) {
        glfwWindowHint(GLFW_SAMPLES, 1 << std::min(Global.multisampling, 4));
    }

    GLFWwindow *window = glfwCreateWindow(Global.window_width, Global.window_height, Global.window_title.c_str(),
                                          Global.fullscreen ? monitor : nullptr, nullptr);
    if (window == nullptr) {
        write_error_log("Bad init: failed to create glfw window");
        return -1;
    }
    glfwMakeContextCurrent(window);
    glfwSwapInterval(Global.vsync ? 1 : 0);
    // The key callback tells the keypad's NumLock state by the lock-key modifiers.
    glfwSetInputMode(window, GLFW_LOCK_KEY_MODS, GLFW_TRUE);
    // The companion link is an extra: without it (logged) the program runs alone.
    companion_link::open();
    if (Global.capture_on_start) {
        glfwSetInputMode(window, GLFW_CURSOR, GLFW_CURSOR_DISABLED);
        Global.cursor_usable = false;
    } else {
        Global.cursor_usable = true;
    }
    m_windows.push_back(window);
    return 0;
}

// libepoxy resolves every entry point on first use from the current context; what
// can fail is a context that answers no GL calls, or one of the other dialect.
int simulator_app::init_graphics() {
    if (glfwGetCurrentContext() == nullptr || glGetString(GL_VERSION) == nullptr ||
        epoxy_is_desktop_gl() == Global.use_gles) {
        write_error_log("Bad init: failed to initialize glad");
        return -1;
    }
    if (!ui_layer::init(m_windows.front())) {
        return -1;
    }
    if (!GfxRenderer.initialize(m_windows.front())) {
        return -1;
    }
    GfxRenderer.set_interface_drawer([] { Application.draw_mode_ui(); });
    texture_window::main_window = [] { return Application.window_at(0); };
    return 0;
}

namespace {

void framebuffer_resize_callback(GLFWwindow *, int width, int height) {
    Application.on_framebuffer_resize(width, height);
}
void key_callback(GLFWwindow *window, int key, int scancode, int action, int modifiers) {
    if (glfwGetInputMode(window, GLFW_LOCK_KEY_MODS) == GLFW_TRUE) {
        key = keypad_navigation_key(key, modifiers);
    }
    Application.on_key(key, scancode, action, modifiers);
}
void char_callback(GLFWwindow *, unsigned int codepoint) {
    Application.on_char(codepoint);
}
void mouse_button_callback(GLFWwindow *, int button, int action, int modifiers) {
    Application.on_mouse_button(button, action, modifiers);
}
void scroll_callback(GLFWwindow *, double x, double y) {
    Application.on_scroll(x, y);
}
void cursor_pos_callback(GLFWwindow *, double x, double y) {
    Application.on_cursor_pos(x, y);
}
void focus_callback(GLFWwindow *, int focused) {
    Application.on_focus(focused == GLFW_TRUE);
}

} // namespace

int simulator_app::install_callbacks() {
    GLFWwindow *window = m_windows.front();
    glfwSetFramebufferSizeCallback(window, framebuffer_resize_callback);
    glfwSetCursorPosCallback(window, cursor_pos_callback);
    glfwSetMouseButtonCallback(window, mouse_button_callback);
    glfwSetKeyCallback(window, key_callback);
    glfwSetScrollCallback(window, scroll_callback);
    glfwSetCharCallback(window, char_callback);
    glfwSetWindowFocusCallback(window, focus_callback);
    // Launchers read the keys the key callback recorded (a repeat counts as held)
    // and the scenario clock.
    LauncherInputs.key_pressed = [](int key) { return keyboard_input::key_state(key) != 0; };
    LauncherInputs.time_of_day = [] {
        return hour_and_minute{simulation::Time.data.hour, simulation::Time.data.minute};
    };
    close_on_signal();
    // The settings and the viewport hold the real size before the first frame.
    int width = 0;
    int height = 0;
    glfwGetFramebufferSize(window, &width, &height);
    on_framebuffer_resize(width, height);
    return 0;
}

int simulator_app::init_audio() {
    if (Global.sound_enabled) {
        Global.sound_enabled = AudioEngine.ensure_device();
    }
    return 0;
}

int simulator_app::create_modes() {
    m_modes[mode_index::scenario_loader] = std::make_shared<scenarioloader_mode>();
    m_modes[mode_index::driver] = std::make_shared<driver_mode>();
    m_modes[mode_index::editor] = std::make_shared<editor_mode>();
    return set_up_modes();
}

int simulator_app::set_up_modes() {
    for (const auto &mode : m_modes) {
        if (!mode->set_up()) {
            return -1;
        }
    }
    stack_mode(mode_index::scenario_loader);
    return 0;
}

void simulator_app::shut_down() {
    write_log("Shutting down after " + std::to_string(GfxRenderer.frame_count()) + " frames");
    release_driven_cab();
    simulation::World.drop_region();
    // A picture being written would be lost with the process.
    wait_for_screenshot_writers(std::chrono::seconds(5));
    companion_link::close();
    ui_layer::shut_down();
    for (GLFWwindow *window : m_windows) {
        glfwDestroyWindow(window);
    }
    m_windows.clear();
    texture_object::python_link = {};
    TDriverCab::python_link = {};
    m_taskqueue->shut_down();
    if (glfw_started_) {
        glfwTerminate();
        glfw_started_ = false;
    }
    write_log("Shut-down complete");
}
