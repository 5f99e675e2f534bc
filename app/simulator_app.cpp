#include "app/simulator_app.h"

#include "foundation/config.h"
#include "foundation/log.h"
#include "foundation/utilities.h"
#include "input/cab_feedback_device.h"
#include "simulation/weather_environment.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

simulator_app Application;

std::string usage_text(const std::string &program_name) {
    return "usage: " + program_name + " [-s sceneryfilepath]" + " [-v vehiclename]";
}

// The order matters: the old logs go before anything is logged, the settings
// decide how later lines are written, and the command line overrides the settings.
bool simulator_app::init(int argc, char *argv[]) {
    if (argc > 0 && argv[0] != nullptr) {
        program_name_ = argv[0];
    }
    reset_log_files();
    install_season_hook();
    install_feedback_mode_hook();
    Global.load_config_file("vk38.ini");
    if (!read_command_line(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc))) {
        return false;
    }
    write_banner();
    return true;
}

void simulator_app::run() {
    const std::string message = "VK38 cannot open a scenario yet (\"" + Global.scenery_file + "\" is not loaded)";
    write_log(message);
    // The log echoes to the console only with bit 1 of "debuglog".
    if ((Global.debug_log & 2) == 0) {
        std::puts(message.c_str());
    }
}

// A missing "logs" folder only matters to "multiplelogs", whose writer then
// loses its files: start-up goes on.
void simulator_app::reset_log_files() {
    std::error_code error;
    std::filesystem::remove("log.txt", error);
    std::filesystem::remove("errors.txt", error);
    std::filesystem::create_directory("logs", error);
    if (!std::filesystem::is_directory("logs")) {
        write_error_log("Bad init: cannot create the folder \"logs\"");
    }
}

bool simulator_app::read_command_line(const std::vector<std::string> &arguments) {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string &argument = arguments[i];
        const bool has_value = i + 1 < arguments.size();
        // Lower-cased like the settings file's "sceneryfile" and "humanctrlvehicle";
        // an option without its value is ignored.
        if (argument == "-s" || argument == "-v") {
            if (has_value) {
                (argument == "-s" ? Global.scenery_file : Global.human_ctrl_vehicle) = to_lower_copy(arguments[++i]);
            }
        } else {
            std::printf("%s\n", usage_text(program_name_).c_str());
            write_error_log("Bad init: unknown command line argument \"" + argument + "\"");
            return false;
        }
    }
    return true;
}

void simulator_app::write_banner() {
    write_log("Starting Velmora rail vehicle simulator (release: " + Global.version + ")");
    write_log("Documentation: README.md beside the program's data; made by the VK38 developers");
    write_log("Scenario \"" + Global.scenery_file + "\", vehicle \"" + Global.human_ctrl_vehicle + "\"");
}
