#include "foundation/config.h"

#include "foundation/build_info.h"
#include "foundation/parser.h"

#include <ctime>

global_config Global;

bool DebugModeFlag = false;
bool FreeFlyModeFlag = false;
bool PhysicsLogFlag = false;
bool DebugCameraFlag = false;
bool DaylightFlag = false;
bool EditorModeFlag = false;

settings_hooks SettingsHooks;

global_config::global_config()
    : random_engine(static_cast<std::mt19937::result_type>(std::time(nullptr))), version(vk38::build_label()) {}

void global_config::load_config_file(const std::string &file_name) {
    cParser parser(file_name, cParser::buffer_FILE, "", true, {});
    read_settings(parser, settings_origin::settings_file);
}

void reset_global_config() {
    // The engine keeps its state: a test seeds it for itself, and a fresh record
    // would seed it from the clock.
    std::mt19937 engine = Global.random_engine;
    Global = global_config{};
    Global.random_engine = engine;
    DebugModeFlag = false;
    FreeFlyModeFlag = false;
    PhysicsLogFlag = false;
    DebugCameraFlag = false;
    DaylightFlag = false;
    EditorModeFlag = false;
}
