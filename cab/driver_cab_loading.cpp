// The cab part of a vehicle's appearance file (type + ".mmd"), read with the
// separators "\n\r\t ;", keywords compared exactly:
//
//   internaldata: (<sound key> <sound definition> | mechspring: k d m1..m6 |
//                  enginespring: e1..e5 | huntingspring: h1..h4 | <other>)... <end of file>
//   cab<N>definition: [cablight l1..l9] x1 y1 z1 x2 y2 z2
//     [driver<N>angle: yaw pitch]     degrees
//     [driver<N>pos: x y z]           metres, vehicle frame
//     [driver<N>sitpos: x y z]
//     (cab<N>model: <path> | <control keyword> <definition> |
//      <indicator keyword> <definition> | pyscreen: <sub-model> <script> | <other>)...
//   up to the next cab<digit>definition: or the end of the file
//
// N is 1 for cab position 1, 2 for -1 and 0 otherwise. The three optional
// lines count only in this order, right after the box. Controls, indicators
// and screens are taken only once a cab model is set; "cab<N>model: none"
// gives cab 1 the exterior model and any other cab no model.

#include "cab/driver_cab.h"

#include "cab/cab_definition.h"
#include "foundation/config.h"
#include "foundation/log.h"
#include "foundation/parser.h"
#include "foundation/search_path_guard.h"
#include "foundation/utilities.h"
#include "model/model3d.h"
#include "model/model_cache.h"
#include "physics/vehicle_physics.h"
#include "render/renderer.h"
#include "render/texture_window.h"
#include "vehicle/dynamic_object.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

constexpr const char *breaks = cab_definition::token_breaks;
constexpr double degrees_to_radians = M_PI / 180.0;
// The sounds nothing else places hang this far above the middle of the cab box.
constexpr double unplaced_sound_height_m = 1.0;

std::string next(cParser &parser) {
    return parser.NextToken(false, breaks);
}

// A number of the file; anything else reads 0 so no NaN enters the cab.
double next_number(cParser &parser) {
    // The token is used up even when it is no number, so a missing value shifts what follows: in
    // "1 2 cab1model:" a point reads 1, 2, 0 and the model keyword is lost.
    return whole_number(next(parser)).value_or(0.0);
}

glm::dvec3 next_point(cParser &parser) {
    const double x = next_number(parser);
    const double y = next_number(parser);
    const double z = next_number(parser);
    return {x, y, z};
}

// "cab<digit>definition:": another cab's section begins, so this one ends
// there rather than take the other cab's controls too.
bool is_cab_definition(const std::string &token) {
    return token.size() == 15 && token.compare(0, 3, "cab") == 0 && token[3] >= '0' && token[3] <= '9' &&
           token.compare(4, 11, "definition:") == 0;
}

bool opened(const cParser &parser, const std::string &file_name, const TDynamicObject &vehicle) {
    if (!parser.IsOpen()) {
        write_error_log("Bad vehicle: appearance file \"" + file_name + "\" of " + vehicle.Name + " not found",
                        log_category::general);
    }
    return parser.IsOpen();
}

// The result is both the index into cabs and the digit in the file's keywords. UpdateViewerMotion
// maps -1, 0 and 1 the same way to decide whether a cab must be loaded, so the two have to agree.
int record_of(int cab_position) {
    return cab_position == 1 ? 1 : cab_position == -1 ? 2 : 0;
}

// Puts both search folders back however the read ends.
} // namespace

void TCabRecord::Load(cParser &parser) {
    gauges.clear();
    buttons.clear();
    std::string token = next(parser);
    if (token == "cablight") {
        for (float &value : cabLight) {
            value = static_cast<float>(next_number(parser));
        }
        token = next(parser);
    }
    // Only the first box number decides whether there is a box: a keyword in its place fails the
    // load, while a bad value among the other five reads as 0.
    const std::optional<double> first = whole_number(token);
    if (!first) {
        defined = false;
        write_error_log("Bad vehicle: invalid cab box in \"" + parser.CurrentFileName() + "\" line " +
                            std::to_string(parser.CurrentLineNumber()),
                        log_category::general);
        return;
    }
    // The corners are stored as written, not sorted, and UpdateViewerMotion clamps the head
    // between them, so the file has to give the smaller corner first.
    minX = *first;
    minY = next_number(parser);
    minZ = next_number(parser);
    maxX = next_number(parser);
    maxY = next_number(parser);
    maxZ = next_number(parser);
    defined = true;
}

// LoadCab resets these sounds and place_cab_sounds gives them a fallback place, so a sound left
// out would keep the offset and owner of an earlier load. The length must match the list: a spare
// element would be null and LoadCab would dereference it.
std::array<sound_source *, 20> TDriverCab::cab_sounds() {
    return {&reverserKeySound, &controllerSound,  &secondControllerSound, &switchSound,     &pneumaticSwitchSound,
            &airSound,         &airSound2,        &airSound3,             &airSound4,       &airSound5,
            &localBrakeSound,  &localBrakeSound2, &fadeSound,             &runningNoise,    &huntingNoise,
            &tachoClockSound,  &buzzerSound,      &slipAlarmSound,        &radioSpeaker,    &radioStopSound};
}

// The sounds and springs are read here in one pass, then LoadCab opens the file again from the
// start for the occupied cab. Without "internaldata:" the result is false and no cab is loaded
// either.
bool TDriverCab::LoadInternalData(const std::string &file_name) {
    if (vehicle == nullptr || occupied == nullptr) {
        return false;
    }
    const search_path_guard paths;
    Global.sound_path = vehicle->AssetPath;
    cParser parser(file_name, cParser::buffer_FILE);
    if (!opened(parser, file_name, *vehicle)) {
        return false;
    }
    std::string token;
    do {
        token = next(parser);
    } while (!token.empty() && token != "internaldata:");
    if (token.empty()) {
        return false;
    }

    // One row ties a keyword to a member, so a new sound needs a row here and, to be reset and
    // placed, an entry in cab_sounds.
    struct sound_key {
        const char *key;
        sound_source TDriverCab::*sound;
        int flags;
        sound_source TDriverCab::*copy_into; // filled from this sound while still empty
        bool per_speed;                      // limit Vmax, factors divided by Vmax + 1
    };
    static constexpr sound_key sound_keys[] = {
        {"ctrl:", &TDriverCab::controllerSound, 0, nullptr, false},
        {"ctrlscnd:", &TDriverCab::secondControllerSound, 0, nullptr, false},
        {"reverserkey:", &TDriverCab::reverserKeySound, 0, nullptr, false},
        {"buzzer:", &TDriverCab::buzzerSound, 0, nullptr, false},
        {"radiostop:", &TDriverCab::radioStopSound, 0, nullptr, false},
        {"slipalarm:", &TDriverCab::slipAlarmSound, 0, nullptr, false},
        {"tachoclock:", &TDriverCab::tachoClockSound, 0, nullptr, false},
        {"switch:", &TDriverCab::switchSound, 0, nullptr, false},
        {"pneumaticswitch:", &TDriverCab::pneumaticSwitchSound, 0, nullptr, false},
        {"airsound:", &TDriverCab::airSound, 2, &TDriverCab::localBrakeSound, false},
        {"airsound2:", &TDriverCab::airSound2, 2, &TDriverCab::localBrakeSound2, false},
        {"airsound3:", &TDriverCab::airSound3, 2, nullptr, false},
        {"airsound4:", &TDriverCab::airSound4, 2, nullptr, false},
        {"airsound5:", &TDriverCab::airSound5, 2, nullptr, false},
        {"localbrakesound:", &TDriverCab::localBrakeSound, 2, nullptr, false},
        {"localbrakesound2:", &TDriverCab::localBrakeSound2, 2, nullptr, false},
        {"fadesound:", &TDriverCab::fadeSound, 0, nullptr, false},
        {"runningnoise:", &TDriverCab::runningNoise, 6, nullptr, true},
        {"huntingnoise:", &TDriverCab::huntingNoise, 6, nullptr, true},
    };
    const double vmax = occupied->Vmax;
    // Runs through the cab sections to the end of the file, so a keyword counts wherever it stands
    // after "internaldata:". An unknown token is dropped alone and its values are then passed over
    // one by one.
    for (token = next(parser); !token.empty(); token = next(parser)) {
        const auto key = std::find_if(std::begin(sound_keys), std::end(sound_keys),
                                      [&token](const sound_key &entry) { return token == entry.key; });
        if (key != std::end(sound_keys)) {
            sound_source &sound = this->*(key->sound);
            // A Vmax that is not given (-1) or no number gives no table limit.
            const int limit = !key->per_speed ? cab_definition::sound_table_limit
                              : std::isfinite(vmax)
                                  ? static_cast<int>(std::clamp(vmax, 0.0, 100000.0))
                                  : 0;
            // For a per-speed sound a Vmax of 120 gives a table limit of 120 and factors divided
            // by 121. The finite test and the clamp come before the cast because converting NaN or
            // a number beyond int is undefined.
            sound.read_definition(parser, 0, key->flags, limit);
            sound.owner = vehicle;
            if (key->per_speed) {
                scale_down(sound.amplitude_factor, vmax + 1.0);
                scale_down(sound.frequency_factor, vmax + 1.0);
            }
            // Copying comes last so that the copy has the owner as well. The local brake's own
            // line counts in either order: read first, it blocks the copy; read later, it is read
            // into the copied sound.
            if (key->copy_into != nullptr && (this->*(key->copy_into)).has_no_sounds()) {
                this->*(key->copy_into) = sound;
            }
        } else if (token == "mechspring:") {
            // Read in separate statements to keep the file's order. Of the values that follow,
            // UpdateViewerMotion takes the first three as kick strengths and, summed, as the rate
            // of the sway, and the fourth as the limit of the vertical sway.
            const double stiffness = next_number(parser);
            const double damping = next_number(parser);
            headSpring.SetCoefficients(stiffness, damping);
            for (double &value : mechSpring) {
                value = next_number(parser);
            }
        } else if (token == "enginespring:") {
            for (std::size_t i = 0; i < engineSpring.size(); ++i) {
                const double value = next_number(parser);
                // The second and fourth are given per minute.
                engineSpring[i] = static_cast<float>((i == 1 || i == 3) ? value / 60.0 : value);
            }
        } else if (token == "huntingspring:") {
            // In order: sway strength, phase rate, onset speed and full speed, as
            // UpdateViewerMotion and hunting_strength index them. An onset of 0 turns the sway
            // off.
            for (float &value : huntingSpring) {
                value = static_cast<float>(next_number(parser));
            }
        }
    }
    return LoadCab(occupied->OccupiedCab, file_name);
}

// Rebuilds the cab from nothing, at the first load and when UpdateViewerMotion finds that the AI
// changed cabs. A false result leaves a bound vehicle without an interior model.
bool TDriverCab::LoadCab(int cab_position, const std::string &file_name) {
    if (vehicle == nullptr) {
        return false;
    }
    // Emptied before anything can fail, so a failed load keeps no controls or screens of the
    // previous cab.
    controlMap.Clear();
    screens.clear();
    // place_cab_sounds keeps the first place a sound gets, so offsets left from the previous cab
    // would win over the new ones.
    for (sound_source *sound : cab_sounds()) {
        sound->set_offset(0.0f, 0.0f, 0.0f);
        sound->owner = vehicle;
    }
    driverAngle = glm::vec2(0.0f);
    vehicle->InteriorModel = nullptr;

    const search_path_guard paths;
    cParser parser(file_name, cParser::buffer_FILE);
    if (!opened(parser, file_name, *vehicle)) {
        return false;
    }
    const int n = record_of(cab_position);
    const std::string number_text = std::to_string(n);
    const std::string definition = "cab" + number_text + "definition:";
    std::string token;
    do {
        token = next(parser);
    } while (!token.empty() && token != definition);
    if (token.empty()) {
        write_error_log("Bad vehicle: no \"" + definition + "\" section in \"" + file_name + "\"",
                        log_category::general);
        return false;
    }
    TCabRecord &record = cabs[static_cast<std::size_t>(n)];
    record.Load(parser);
    if (!record.defined) {
        return false;
    }

    token = next(parser);
    // Each optional line is tested once and the token moves on only after a match. A "driver1pos:"
    // behind "driver1sitpos:" therefore reaches the loop below, which passes over it and its
    // numbers.
    if (token == "driver" + number_text + "angle:") {
        const double yaw = next_number(parser);
        const double pitch = next_number(parser);
        driverAngle = glm::vec2(static_cast<float>(yaw * degrees_to_radians),
                                static_cast<float>(pitch * degrees_to_radians));
        token = next(parser);
    }
    if (token == "driver" + number_text + "pos:") {
        viewerPosition = next_point(parser);
        driverPosition = viewerPosition;
        token = next(parser);
    }
    if (token == "driver" + number_text + "sitpos:") {
        driverPosition = next_point(parser);
        token = next(parser);
    }

    const std::string model_key = "cab" + number_text + "model:";
    for (; !token.empty() && !is_cab_definition(token); token = next(parser)) {
        if (token == model_key) {
            // Each model line clears the controls, even one that fails, so just those after the
            // last model line count.
            load_cab_model(parser, cab_position);
            ClearControls();
            continue;
        }
        if (vehicle->InteriorModel == nullptr) {
            continue;
        }
        // A reader that returns false must not have taken a token, or the next keyword would be
        // missed by the tests after it.
        if (LoadControl(parser, token, n) || LoadIndicator(parser, token, n)) {
            continue;
        }
        if (token == "pyscreen:") {
            load_screen(parser);
        }
    }
    // Also reached without an error: "none" for a cab other than 1 leaves no model and gives
    // false.
    if (vehicle->InteriorModel == nullptr) {
        return false;
    }
    place_cab_sounds(record);
    vehicle->InteriorModel->FinalizeLoad();
    InitControlStates();
    return true;
}

void TDriverCab::load_cab_model(cParser &parser, int cab_position) {
    const std::string where = cab_definition::position_of(parser);
    std::string path = next(parser);
    // The path is joined to AssetPath, so "\cab\a.t3d" becomes "cab/a.t3d". The test for empty
    // guards front() at the end of the file.
    std::replace(path.begin(), path.end(), '\\', '/');
    if (!path.empty() && path.front() == '/') {
        path.erase(0, 1);
    }
    if (path == "none") {
        vehicle->InteriorModel = cab_position == 1 ? vehicle->Model : nullptr;
        return;
    }
    Global.texture_path = vehicle->AssetPath;
    vehicle->InteriorModel = TModelCache::ModelByName(vehicle->AssetPath + path, true);
    Global.texture_path = "textures/";
    if (vehicle->InteriorModel == nullptr) {
        write_error_log("Bad vehicle: cab model \"" + vehicle->AssetPath + path + "\" does not load" + where,
                        log_category::general);
    }
}

// Both tokens are taken before any test, so an ignored screen still leaves the parser at the next
// keyword. LoadCab calls this only with an interior model set.
void TDriverCab::load_screen(cParser &parser) {
    const std::string sub_model_name = next(parser);
    const std::string script = next(parser);
    const TSubModel *sub_model = vehicle->InteriorModel->FindSubModel(sub_model_name);
    if (sub_model == nullptr) {
        write_log("Python Screen: submodel " + sub_model_name + " not found - Ignoring screen", log_category::general);
        return;
    }
    if (sub_model->material <= 0) {
        write_log("Python Screen: invalid texture id " + std::to_string(sub_model->material) + " - Ignoring screen",
                  log_category::general);
        return;
    }
    cab_screen screen;
    screen.texture = GfxRenderer.material_record(sub_model->material).textures[0];
    screen.renderer = script.find('/') == std::string::npos ? vehicle->AssetPath + script : script;
    if (Global.python_display_windows) {
        screen.preview = std::make_shared<texture_window>(screen.texture);
    }
    screens.push_back(std::move(screen));
}

// Each sound goes to the first of its places that is known; one still without
// a place hangs in the middle of the cab.
void TDriverCab::place_cab_sounds(const TCabRecord &record) {
    const auto at = [](sound_source &sound, const glm::vec3 &position) {
        cab_definition::place_sound(sound, position);
    };
    at(reverserKeySound, gauge(cab_gauge::dirkey).ModelOffset());
    at(controllerSound, gauge(cab_gauge::mainctrl).ModelOffset());
    at(secondControllerSound, gauge(cab_gauge::scndctrl).ModelOffset());
    at(buzzerSound, button(cab_button::security_aware).Position());
    // The button comes before the switch because the first known place wins. The stop signal
    // copies the speaker's offset and so must follow both; if neither is known it ends in the
    // middle like the speaker.
    at(radioSpeaker, button(cab_button::radio).Position());
    at(radioSpeaker, gauge(cab_gauge::radio_sw).ModelOffset());
    at(radioStopSound, radioSpeaker.offset());
    // Tried before the main brake handle in the next loop, which serves the local brake sounds
    // just as a fallback.
    for (sound_source *sound : {&localBrakeSound, &localBrakeSound2}) {
        at(*sound, gauge(cab_gauge::localbrake).ModelOffset());
    }
    for (sound_source *sound :
         {&airSound, &airSound2, &airSound3, &airSound4, &airSound5, &localBrakeSound, &localBrakeSound2}) {
        at(*sound, gauge(cab_gauge::brakectrl).ModelOffset());
    }
    const glm::vec3 middle(static_cast<float>((record.minX + record.maxX) / 2.0),
                           static_cast<float>((record.minY + record.maxY) / 2.0 + unplaced_sound_height_m),
                           static_cast<float>((record.minZ + record.maxZ) / 2.0));
    // Has to be last, or the middle would take the place of a control. For a box from y 1 to 3 the
    // height is 2 + 1 = 3.
    for (sound_source *sound : cab_sounds()) {
        at(*sound, middle);
    }
}
