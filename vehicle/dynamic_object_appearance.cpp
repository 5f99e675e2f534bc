// The vehicle appearance file, type + ".mmd" in the vehicle's folder: a token
// stream (separators "\n\r\t ;", comments removed, keys lower-cased) of
// sections in any order, each as often as it comes; the end of the file ends
// every section, and any other top-level token is skipped.
//
//   models: <main model>[#|,<c>] <key values>... endmodels
//     main model: "\" read as "/", a leading "/" dropped; a trailing "#" or a
//     "," followed by 1-9 or a letter gives multiple skins ("," decides).
//     animations: 9 counts (wheels, doors, -, -, -, pantographs, -, steps,
//                 mirrors; each 0..1000, a negative one ends the list)
//     lowpolyinterior: <model>   brakemode:, loadmode: <sub-model> (ignored)
//     animwheelprefix:, animdoorprefix:, animstepprefix:, animmirrorprefix:,
//     animpantrd1prefix:, animpantrd2prefix:, animpantrg1prefix:,
//     animpantrg2prefix:, animpantslprefix: <prefix>   animpantprefix: (alone)
//     pantfactors: a b c d      pistonfactors: (steam power)
//     animpendulumprefix: <prefix> [pendulumamplitude: <degrees>]
//     animpistonprefix:, animconrodprefix:, animreturnprefix:,
//     animexplinkprefix: <token> (ignored)
//   sounds: <key> <sound definition>... endsounds
//   locations: doors: (<offset> left|right|both)... end
//              tractionmotors: <offset>... end   bogies: <offset>... end
//              endlocations
//   internaldata: sound keys up to the end of the file; cab0model:,
//     cab1model:, cab2model: and their value skipped; the cab's own keys are
//     the cab reader's and skipped here.
// Door, motor and bogie locations come before the sounds copied onto them,
// and "pantfactors:" before "pantographup:"/"pantographdown:".

#include "vehicle/dynamic_object.h"

#include "foundation/config.h"
#include "foundation/file_names.h"
#include "foundation/log.h"
#include "foundation/parser.h"
#include "foundation/search_path_guard.h"
#include "foundation/utilities.h"
#include "model/model3d.h"
#include "model/model_cache.h"
#include "physics/vehicle_physics.h"
#include "render/renderer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace {

// Reads the vehicle's appearance file and gives the vehicle its models, skins, animation records
// and sounds. LoadAppearanceFile hands each section to its reader; the model and sound readers
// look their keys up in tables whose rows say what to read and what to do next. The sections build
// on each other's results, so animation counts must precede the prefixes, and doors or motors the
// sounds copied onto them. When the file ends, missing sounds get defaults, the models are
// finalized and the sounds are placed, in that order. Lookups depend on the global texture and
// sound paths, which are pointed at the vehicle's folder while it loads. RefreshLoadModel later
// uses the same load model lookup as the load amount changes.
constexpr int max_animation_count = 1000;
constexpr int table_limit = 100;
constexpr int general = static_cast<int>(sound_placement::general);
constexpr int engine = static_cast<int>(sound_placement::engine);
constexpr int external = static_cast<int>(sound_placement::external);

std::string where(const cParser &parser) {
    return " (file \"" + parser.CurrentFileName() + "\", line " + std::to_string(parser.CurrentLineNumber()) + ")";
}

// Reads a number whatever the locale. Trailing text is ignored, so "12.5m" gives 12.5, and a token
// that is no number gives 0.
double to_double(const std::string &token) {
    double value = 0.0;
    const char *first = token.data();
    // std::from_chars does not accept a leading plus sign.
    if (!token.empty() && token.front() == '+') {
        ++first;
    }
    std::from_chars(first, token.data() + token.size(), value);
    return value;
}

// The definition of from, the place of to.
void copy_keeping_place(sound_source &to, const sound_source &from) {
    // Saved first, because the assignment brings the other sound's offset with it.
    const glm::vec3 place = to.offset();
    to = from;
    to.set_offset(place.x, place.y, place.z);
}

// A sound read into a temporary that the list gets: appended when the list is
// empty, else copied into every entry, each keeping its place.
void copy_into_list(std::vector<sound_source> &list, const sound_source &sound) {
    if (list.empty()) {
        list.push_back(sound);
        return;
    }
    for (sound_source &entry : list) {
        copy_keeping_place(entry, sound);
    }
}

// The main model line's markers: the name to look up and the skin count.
std::string model_name(std::string name, int *skin_count) {
    std::replace(name.begin(), name.end(), '\\', '/');
    if (!name.empty() && name.front() == '/') {
        name.erase(0, 1);
    }
    // Without a skin counter the markers are not looked for and stay in the name.
    if (skin_count == nullptr) {
        return name;
    }
    if (!name.empty() && name.back() == '#') {
        name.pop_back();
        *skin_count = 1;
    }
    if (const std::size_t comma = name.find(','); comma != std::string::npos) {
        // The character after the comma becomes 0 or 1: '4' is 52, 52 - 48 = 4, limited to 1, and
        // letters lie higher still. '0' or nothing after the comma gives 0.
        const int code = comma + 1 < name.size() ? static_cast<unsigned char>(name[comma + 1]) : 0;
        *skin_count = std::clamp(code - 48, 0, 1);
    }
    return name;
}

material_handle material(const std::string &name) { return GfxRenderer.material_by_name(name, true); }

// Only an effective opacity of exactly zero counts; 0.5 does not.
bool translucent(material_handle handle) { return GfxRenderer.material_record(handle).effective_opacity() == 0.0f; }

// A sound key of the "sounds:" and "internaldata:" sections.
struct sound_key {
    const char *key;
    // Kind and flags are passed on to read_definition unchanged.
    int kind;
    int flags;
    // The member read into; null: a temporary of this placement and range
    // that after hands on.
    sound_source *(*member)(TDynamicObject &);
    int placement;
    float range;
    // Runs once the definition is read, on the member or the temporary; null when nothing is left
    // to do.
    void (*after)(TDynamicObject &, sound_source &);
};

// These templates turn member pointers of different classes into plain functions of one type, so
// that a table row can name any of them.
template <sound_source TDynamicObject::*Member> sound_source *own(TDynamicObject &v) { return &(v.*Member); }
template <sound_source powertrain_sounds::*Member> sound_source *power(TDynamicObject &v) {
    return &(v.PowertrainSounds.*Member);
}
template <int Horn> sound_source *horn(TDynamicObject &v) { return &v.Horns[Horn]; }

// With an EngineNmax of 20 and a PWR of 1000 the divisor is 1200 + 3000 = 4200.
double engine_divisor(const TVehiclePhysics &p) { return p.EngineNmax * 60.0 + p.PWR * 3.0; }

// Sound is the place in each door's Sounds. Only doors already read get a copy; with none the
// sound is dropped, whereas copy_into_list would keep a single entry.
template <int Sound> void to_doors(TDynamicObject &v, sound_source &sound) {
    for (door_sounds &door : v.DoorSounds) {
        copy_keeping_place(door.Sounds[Sound], sound);
    }
}
// The places kept here are not final: place_sounds moves every coupler sound to its end of the
// vehicle.
template <int Sound> void to_couplers(TDynamicObject &v, sound_source &sound) {
    for (coupler_sounds &coupler : v.CouplerSounds) {
        copy_keeping_place(coupler.Sounds[Sound], sound);
    }
}
// Reaches only the pairs that set_pantograph_factors has already made.
template <bool Raise> void to_pantographs(TDynamicObject &v, sound_source &sound) {
    for (pantograph_sounds &pair : v.PantographSounds) {
        copy_keeping_place(Raise ? pair.Raise : pair.Lower, sound);
    }
}

// A row's position matters, since it decides which section knows the key. A row without a member
// needs a follow-up, or its sound is read and lost.
const sound_key sound_keys[] = {
    {"dieselinc:", 0, 1, power<&powertrain_sounds::DieselInc>, 0, 0, nullptr},
    {"oilpump:", 0, 0, power<&powertrain_sounds::OilPump>, 0, 0, nullptr},
    {"engine:", 0, 7, power<&powertrain_sounds::Engine>, 0, 0,
     [](TDynamicObject &v, sound_source &s) {
         // The two diesel kinds keep the amplitude factor as the file gives it.
         const int kind = v.Physics->EngineType;
         if (kind != engine_kind::DieselEngine && kind != engine_kind::DieselElectric) {
             scale_down(s.amplitude_factor, engine_divisor(*v.Physics));
         }
     }},
    {"tractionmotor:", 0, 7, nullptr, external, 50.0f,
     [](TDynamicObject &v, sound_source &s) {
         // Scaled before the copying, so every motor gets the scaled factor.
         scale_down(s.amplitude_factor, engine_divisor(*v.Physics));
         copy_into_list(v.PowertrainSounds.TractionMotors, s);
     }},
    {"motorblower:", 0, 7, nullptr, engine, 50.0f,
     [](TDynamicObject &v, sound_source &s) {
         const TVehiclePhysics &p = *v.Physics;
         const double speed = p.MotorBlowers[0].MotorBlowersSpeed;
         // A positive speed multiplies EngineNmax, a negative one is the divisor itself: 2 with an
         // EngineNmax of 20 and a PWR of 1000 gives 2400 + 3000 = 5400, and -1500 gives 1500.
         const double divisor = speed > 0.0 ? speed * p.EngineNmax * 60.0 + p.PWR * 3.0 : -speed;
         scale_down(s.amplitude_factor, divisor);
         scale_down(s.frequency_factor, divisor);
         copy_into_list(v.PowertrainSounds.MotorBlowers, s);
     }},
    {"inverter:", 0, 7, power<&powertrain_sounds::Inverter>, 0, 0, nullptr},
    {"ventilator:", 0, 7, power<&powertrain_sounds::Ventilator>, 0, 0,
     [](TDynamicObject &v, sound_source &s) {
         scale_down(s.amplitude_factor, v.Physics->RVentnmax);
         scale_down(s.frequency_factor, v.Physics->RVentnmax);
     }},
    {"radiatorfan1:", 0, 0, power<&powertrain_sounds::RadiatorFan>, 0, 0, nullptr},
    {"radiatorfan2", 0, 0, power<&powertrain_sounds::RadiatorFan2>, 0, 0, nullptr},
    {"transmission:", 0, 1, power<&powertrain_sounds::Transmission>, 0, 0, nullptr},
    {"brake:", 0, 3, own<&TDynamicObject::Brake>, 0, 0,
     [](TDynamicObject &, sound_source &s) {
         // A factor above 10 is not used: the sound then plays with factor 1 and no offset, and
         // the random change below leaves that zero offset at zero.
         if (s.amplitude_factor > 10.0f) {
             s.amplitude_factor = 1.0f;
             s.amplitude_offset = 0.0f;
         }
         // A random factor between 0.95 and 1.05, so that vehicles with the same file differ
         // slightly in loudness.
         s.amplitude_offset *= static_cast<float>((105.0 - random_between(0.0, 10.0)) / 100.0);
     }},
    {"brakecylinderinc:", 0, 0, own<&TDynamicObject::BrakeCylinderInc>, 0, 0, nullptr},
    {"brakecylinderdec:", 0, 0, own<&TDynamicObject::BrakeCylinderDec>, 0, 0, nullptr},
    {"brakeacc:", 0, 0, own<&TDynamicObject::BrakeAcc>, 0, 0,
     [](TDynamicObject &v, sound_source &) { v.BrakeAccFitted = true; }},
    {"unbrake:", 0, 1, own<&TDynamicObject::Unbrake>, 0, 0, nullptr},
    {"derail:", 0, 1, own<&TDynamicObject::Derail>, 0, 0, nullptr},
    {"curve:", 0, 1, own<&TDynamicObject::Curve>, 0, 0, nullptr},
    {"horn1:", 1, 1, horn<0>, 0, 0, nullptr},
    {"horn2:", 1, 1, horn<1>, 0, 0,
     [](TDynamicObject &v, sound_source &) {
         // The second horn takes over as the warning horn only where one is set; zero stays zero.
         if (v.WarningHorn != 0) {
             v.WarningHorn = 2;
         }
     }},
    {"horn3:", 1, 1, horn<2>, 0, 0, nullptr},
    {"pantographup:", 0, 0, nullptr, external, 50.0f, to_pantographs<true>},
    {"pantographdown:", 0, 0, nullptr, external, 50.0f, to_pantographs<false>},
    {"compressor:", 1, 1, own<&TDynamicObject::Compressor>, 0, 0, nullptr},
    {"converter:", 1, 1, own<&TDynamicObject::Converter>, 0, 0, nullptr},
    {"heater:", 0, 0, own<&TDynamicObject::Heater>, 0, 0, nullptr},
    {"turbo:", 1, 1, power<&powertrain_sounds::Turbo>, 0, 0,
     [](TDynamicObject &, sound_source &s) { s.set_volume(0.0f); }},
    {"small-compressor:", 1, 1, own<&TDynamicObject::SmallCompressor>, 0, 0, nullptr},
    {"departuresignal:", 1, 1, nullptr, general, 25.0f, to_doors<0>},
    {"dooropen:", 0, 0, nullptr, general, 25.0f, to_doors<1>},
    {"doorclose:", 0, 0, nullptr, general, 25.0f, to_doors<2>},
    {"doorlock:", 0, 0, nullptr, general, 12.5f, to_doors<3>},
    {"doorunlock:", 0, 0, nullptr, general, 12.5f, to_doors<4>},
    {"doorstepopen:", 0, 0, nullptr, general, 20.0f, to_doors<5>},
    {"doorstepclose:", 0, 0, nullptr, general, 20.0f, to_doors<6>},
    {"unloading:", 0, 0, own<&TDynamicObject::Unloading>, 0, 0, nullptr},
    {"loading:", 0, 0, own<&TDynamicObject::Loading>, 0, 0, nullptr},
    {"sand:", 1, 1, own<&TDynamicObject::Sand>, 0, 0, nullptr},
    {"releaser:", 1, 1, own<&TDynamicObject::Releaser>, 0, 0, nullptr},
    {"outernoise:", 0, 6, nullptr, external, 200.0f,
     [](TDynamicObject &v, sound_source &s) {
         scale_down(s.amplitude_factor, v.Physics->Vmax + 1.0);
         scale_down(s.frequency_factor, v.Physics->Vmax + 1.0);
         copy_into_list(v.BogieSounds, s);
     }},
    {"wheelflat:", 0, 4, own<&TDynamicObject::WheelFlat>, 0, 0, nullptr},
    // The keys of "internaldata:".
    {"ignition:", 0, 0, power<&powertrain_sounds::Ignition>, 0, 0, nullptr},
    {"shutdown:", 0, 0, power<&powertrain_sounds::Shutdown>, 0, 0, nullptr},
    {"engageslippery:", 0, 6, power<&powertrain_sounds::EngageSlippery>, 0, 0,
     [](TDynamicObject &v, sound_source &s) { scale_down(s.frequency_factor, v.Physics->EngineNmax + 1.0); }},
    {"linebreakerclose:", 0, 0, power<&powertrain_sounds::LineBreakerClose>, 0, 0, nullptr},
    {"linebreakeropen:", 0, 0, power<&powertrain_sounds::LineBreakerOpen>, 0, 0, nullptr},
    {"relay:", 0, 0, power<&powertrain_sounds::Relay>, 0, 0, nullptr},
    {"shuntfield:", 0, 0, power<&powertrain_sounds::ShuntField>, 0, 0, nullptr},
    {"wejscie_na_bezoporow:", 0, 0, power<&powertrain_sounds::ResistorsOut>, 0, 0, nullptr},
    {"wejscie_na_drugi_uklad:", 0, 0, power<&powertrain_sounds::SecondCircuit>, 0, 0, nullptr},
    {"pneumaticrelay:", 0, 0, own<&TDynamicObject::PneumaticRelay>, 0, 0, nullptr},
    {"brakesound:", 0, 6, own<&TDynamicObject::BrakeSound>, 0, 0,
     [](TDynamicObject &v, sound_source &s) { scale_down(s.frequency_factor, v.Physics->Vmax + 1.0); }},
    {"slipperysound:", 0, 2, own<&TDynamicObject::SlipperySound>, 0, 0,
     [](TDynamicObject &v, sound_source &s) { scale_down(s.amplitude_factor, v.Physics->Vmax + 1.0); }},
    {"couplerattach:", 0, 0, nullptr, external, 50.0f, to_couplers<0>},
    {"couplerdetach:", 0, 0, nullptr, external, 50.0f, to_couplers<1>},
    {"couplerstretch:", 0, 0, nullptr, external, 50.0f, to_couplers<2>},
    {"couplerstretch_loud:", 0, 0, nullptr, external, 50.0f, to_couplers<3>},
    {"bufferclamp:", 0, 0, nullptr, external, 50.0f, to_couplers<4>},
    {"bufferclamp_loud:", 0, 0, nullptr, external, 50.0f, to_couplers<5>},
    {"startjolt:", 0, 0, own<&TDynamicObject::StartJolt>, 0, 0, nullptr},
};
// Where the keys of "internaldata:" begin in sound_keys; "sounds:" reads
// only those before.
constexpr std::string_view first_internal_key = "ignition:";

// The flag turns on at the first internal row and stays on, so a key is found only in its own
// section: "relay:" inside "sounds:" gives null.
const sound_key *find_sound_key(const std::string &token, bool internal) {
    bool in_internal = false;
    for (const sound_key &entry : sound_keys) {
        in_internal = in_internal || entry.key == first_internal_key;
        if (in_internal == internal && token == entry.key) {
            return &entry;
        }
    }
    return nullptr;
}

// The file's default sounds: our own recordings under data/sounds/.
namespace default_sound {
constexpr const char *resistors_out = "vk38_resistors_out.wav";
constexpr const char *second_circuit = "vk38_second_circuit.wav";
constexpr const char *unbrake = "vk38_brake_release.wav";
constexpr const char *coupler_attach = "vk38_coupler_attach.wav";
constexpr const char *coupler_detach = "vk38_coupler_detach.wav";
constexpr const char *coupler_stretch = "vk38_coupler_stretch.wav";
constexpr const char *buffer_clamp = "vk38_buffer_clamp.wav";
// Two numbers follow the name, so give_default_sounds reads this one with flags 4, as the
// "wheelflat:" row does.
constexpr const char *wheel_flat = "vk38_wheel_flat.wav 0.23 0.0";
constexpr const char *curve = "vk38_curve.wav";
} // namespace default_sound

} // namespace

// Depends on the texture path at the time of the call, which is why read_main_model sets it first.
// The result carries its extension and is empty when no candidate can be read.
std::string find_material_file(const std::string &name) {
    static const std::vector<std::string> extensions{".mat", ".dds", ".tga", ".png", ".bmp"};
    const auto [found, extension] = find_readable_file({Global.texture_path + name, name, "textures/" + name}, extensions);
    return found.empty() ? std::string() : found + extension;
}

// Runs the whole load in a fixed order: sections, default sounds, finalizing, placing. A missing
// file or missing physics is logged and leaves the vehicle without appearance data.
void TDynamicObject::LoadAppearanceFile(const std::string &type, const std::string &skin) {
    const search_path_guard paths;
    const std::string file = AssetPath + type + ".mmd";
    Global.sound_path = AssetPath;
    // The section readers use Physics without testing it, so this check stands for all of them.
    if (!Physics || !file_is_readable(file)) {
        write_error_log("Failed to load appearance data for vehicle " + Name, log_category::general);
        return;
    }
    cParser parser(file, cParser::buffer_FILE);
    std::string token = parser.NextToken();
    // A byte-order mark sticks to the first token.
    if (token.rfind("\xef\xbb\xbf", 0) == 0) {
        token.erase(0, 3);
    }
    // An empty token marks the end of the file, here and in the section readers, so a section left
    // open cannot loop for ever.
    while (!token.empty()) {
        if (token == "models:") {
            read_models_section(parser, skin, file);
        } else if (token == "sounds:") {
            read_sounds_section(parser, "endsounds");
        } else if (token == "locations:") {
            read_locations_section(parser);
        } else if (token == "internaldata:") {
            // The empty end key does two things: no token ends the section, and the internal half
            // of the key table is used.
            read_sounds_section(parser, "");
        }
        token = parser.NextToken();
    }

    // Also true when the tag is there but its counts add up to zero; loading goes on either way.
    if (AnimCount == 0) {
        write_error_log("Animations tag is missing from the .mmd file \"" + file + "\"", log_category::general);
    }
    // Must follow all sections, as only sounds that the file left empty are filled.
    give_default_sounds();
    // Waits until the prefix keys have flagged their sub-models and measured the pantographs. Any
    // of the three models may be absent.
    for (TModel3d *model : {Model, LoadModel, InteriorModel}) {
        if (model != nullptr) {
            model->FinalizeLoad();
        }
    }
    Global.texture_path = "textures/";
    Global.sound_path.clear();
    // Comes last because it needs the pantograph shapes and tells by a zero offset which sounds
    // the file left unplaced.
    place_sounds();
}

void TDynamicObject::read_models_section(cParser &parser, const std::string &skin, const std::string &file) {
    // The first token is the model's name and not a key; an empty section has no model to load.
    std::string token = parser.NextToken();
    if (token.empty() || token == "endmodels") {
        return;
    }
    read_main_model(token, skin);
    // Each key reads its values; false ends the section (an "endmodels" read as a value).
    using reader = bool (*)(TDynamicObject &, cParser &, const std::string &file);
    // The readers capture nothing, so they convert to plain function pointers and the table can be
    // constexpr; the vehicle comes in as v.
    struct model_key {
        const char *key;
        reader read;
    };
    // Takes the value along with the key, so that a value spelled like a key is not acted on.
    static constexpr reader skip_one = [](TDynamicObject &, cParser &p, const std::string &) {
        p.SkipToken();
        return true;
    };
    static constexpr model_key keys[] = {
        {"animations:", [](TDynamicObject &v, cParser &p, const std::string &) {
             v.read_animation_counts(p);
             return true;
         }},
        {"lowpolyinterior:", [](TDynamicObject &v, cParser &p, const std::string &) {
             const std::string name = v.AssetPath + model_name(p.NextToken(), nullptr);
             // Points at the vehicle's folder for this one load, then goes back to the common
             // folder.
             Global.texture_path = v.AssetPath;
             v.InteriorModel = TModelCache::ModelByName(name, true);
             Global.texture_path = "textures/";
             return true;
         }},
        {"brakemode:", skip_one},
        {"loadmode:", skip_one},
        {"animpistonprefix:", skip_one},
        {"animconrodprefix:", skip_one},
        {"animreturnprefix:", skip_one},
        {"animexplinkprefix:", skip_one},
        {"animwheelprefix:", [](TDynamicObject &v, cParser &p, const std::string &) {
             v.bind_animations(anim_type::wheel, p.NextToken());
             return true;
         }},
        {"animdoorprefix:", [](TDynamicObject &v, cParser &p, const std::string &) {
             v.bind_animations(anim_type::door, p.NextToken());
             return true;
         }},
        {"animstepprefix:", [](TDynamicObject &v, cParser &p, const std::string &) {
             v.bind_animations(anim_type::door_step, p.NextToken());
             return true;
         }},
        {"animmirrorprefix:", [](TDynamicObject &v, cParser &p, const std::string &) {
             v.bind_animations(anim_type::mirror, p.NextToken());
             return true;
         }},
        {"animpantrd1prefix:", [](TDynamicObject &v, cParser &p, const std::string &f) {
             v.bind_pantograph_part(0, p.NextToken(), f);
             return true;
         }},
        {"animpantrd2prefix:", [](TDynamicObject &v, cParser &p, const std::string &f) {
             v.bind_pantograph_part(1, p.NextToken(), f);
             return true;
         }},
        {"animpantrg1prefix:", [](TDynamicObject &v, cParser &p, const std::string &f) {
             v.bind_pantograph_part(2, p.NextToken(), f);
             return true;
         }},
        {"animpantrg2prefix:", [](TDynamicObject &v, cParser &p, const std::string &f) {
             v.bind_pantograph_part(3, p.NextToken(), f);
             return true;
         }},
        {"animpantslprefix:", [](TDynamicObject &v, cParser &p, const std::string &f) {
             v.bind_pantograph_part(4, p.NextToken(), f);
             return true;
         }},
        {"pantfactors:", [](TDynamicObject &v, cParser &p, const std::string &) {
             double factors[4] = {};
             for (double &factor : factors) {
                 factor = p.NextToken<double>();
             }
             // The arm prefixes must have been read by now, since the folded height is worked out
             // from the measured arms.
             v.set_pantograph_factors(factors[0], factors[1], factors[2], factors[3]);
             return true;
         }},
        {"pistonfactors:", [](TDynamicObject &v, cParser &, const std::string &) {
             // No values are read here; the numbers that follow reach the main loop, match no key
             // and are passed over.
             v.Physics->EnginePower.PowerTrans = power_kind::SteamPower;
             return true;
         }},
        {"animpendulumprefix:", [](TDynamicObject &v, cParser &p, const std::string &) {
             const std::string prefix = p.NextToken();
             for (std::size_t i = 0; i < v.PendulumSubModels.size(); ++i) {
                 TSubModel *sub = v.Model != nullptr ? v.Model->FindSubModel(prefix + std::to_string(i + 1)) : nullptr;
                 if (sub != nullptr) {
                     sub->flags |= submodel_flag::animated;
                 }
                 // Written even when null, so a repeated prefix clears bindings that it does not
                 // find again.
                 v.PendulumSubModels[i] = sub;
             }
             const std::string next = p.NextToken();
             if (next == "pendulumamplitude:") {
                 v.PendulumAmplitude = p.NextToken<double>();
             }
             // The token read ahead cannot be handed back. One that ends the section is therefore
             // reported as false, or the loop would read on past "endmodels".
             return next != "endmodels" && !next.empty();
         }},
    };
    for (token = parser.NextToken(); !token.empty() && token != "endmodels"; token = parser.NextToken()) {
        // A token without a row is skipped alone, so the values of an unknown key are then tried
        // as keys themselves.
        const auto key = std::find_if(std::begin(keys), std::end(keys),
                                      [&token](const model_key &entry) { return token == entry.key; });
        if (key != std::end(keys) && !key->read(*this, parser, file)) {
            return;
        }
    }
}

// Loads the main model, then fills up to four skin materials from the skin name. SkinCount goes in
// as a plain yes or no from the model line and comes out as the number of skins found.
void TDynamicObject::read_main_model(std::string name, const std::string &skin) {
    name = AssetPath + model_name(std::move(name), &SkinCount);
    // Stays set for the model, the skins and the load model below, so all of them are looked up
    // from the vehicle's folder.
    Global.texture_path = AssetPath;
    Model = TModelCache::ModelByName(name, true);

    // With "none" the materials and SkinFlags stay as they were.
    if (skin != "none") {
        // Goes into the last slot first, so a fourth skin found below replaces it.
        if (const std::string sign = find_material_file("nowhere"); !sign.empty()) {
            SkinMaterials[3] = material(sign);
        }
        // A list such as "a|b" names each skin itself and gives a SkinCount of 2. An empty part
        // takes no slot, so the materials stay packed from the front.
        if (SkinCount > 0 && skin.find('|') != std::string::npos) {
            cParser names(skin, cParser::buffer_TEXT);
            int taken = 0;
            for (int i = 0; i < 4; ++i) {
                std::string part = names.NextToken(true, "|");
                if (part.empty()) {
                    continue;
                }
                std::replace(part.begin(), part.end(), '\\', '/');
                SkinMaterials[taken++] = material(part);
            }
            SkinCount = taken;
        } else if (SkinCount > 0) {
            int found = 0;
            for (int i = 1; i <= 4; ++i) {
                // Tries "skin,1" to "skin,4" and stops at the first gap: with 1, 2 and 4 present
                // only two are used.
                const material_handle handle = material(skin + "," + std::to_string(i));
                if (handle == 0) {
                    break;
                }
                SkinMaterials[found++] = handle;
            }
            SkinCount = found;
            // No numbered skin exists, so the plain name is used and SkinCount stays 0.
            if (found == 0) {
                SkinMaterials[0] = material(skin);
            }
        } else {
            SkinMaterials[0] = material(skin);
        }
        // Bytes 0, 2 and 3 hold 0x30; bit k marks skin k translucent.
        SkinFlags = translucent(SkinMaterials[0]) ? 0x31310031 : 0x30300030;
        // Each value repeats bit i in the three bytes used. An opaque first skin with a
        // translucent second gives 0x30300030 | 0x02020002 = 0x32320032.
        constexpr int bits[] = {0, 0x2020002, 0x4040004, 0x8080008};
        for (int i = 1; i < 4; ++i) {
            // Empty slots set no bit; the material in the last slot counts like any other skin.
            if (SkinMaterials[i] != 0 && translucent(SkinMaterials[i])) {
                SkinFlags |= bits[i];
            }
        }
    }
    // Done before the path is reset, as FindLoadModel leaves the texture path to its caller.
    if (!Physics->LoadAccepted.empty()) {
        LoadModel = FindLoadModel(Physics->CargoName);
    }
    Global.texture_path = "textures/";
}

// Reads the counts and builds the storage that the prefix keys bind into. The records keep
// pointers into Pantographs and AnimSubModels, so neither may be resized afterwards.
void TDynamicObject::read_animation_counts(cParser &parser) {
    // Counts after the first "animations:" are skipped as tokens.
    if (!Animations.empty()) {
        return;
    }
    AnimCount = 0;
    AnimCounts.fill(0);
    for (int &count : AnimCounts) {
        int value = parser.NextToken<int>();
        // "4 2 -1" gives 4 and 2 and leaves the rest at zero; the negative number itself is used
        // up.
        if (value < 0) {
            break;
        }
        if (value > max_animation_count) {
            write_error_log("Bad vehicle: animation count " + std::to_string(value) + " is above " +
                                std::to_string(max_animation_count) + ", limited" + where(parser),
                            log_category::general);
            value = max_animation_count;
        }
        count = value;
        AnimCount += value;
    }
    Animations.resize(static_cast<std::size_t>(AnimCount));
    Pantographs.assign(static_cast<std::size_t>(AnimCounts[anim_type::pantograph]), TPantographShape{});
    // The array can be made only once every Setup has returned its slot number, so offsets are
    // noted first and turned into pointers below. Two pantographs of 5 slots get offsets 0 and 5
    // in an array of 10.
    std::vector<int> slot_index(Animations.size(), 0);
    int slots = 0;
    std::size_t k = 0;
    for (int type = 0; type < anim_type::count; ++type) {
        for (int i = 0; i < AnimCounts[type]; ++i, ++k) {
            slot_index[k] = slots;
            slots += Animations[k].Setup(type, 0);
            if (type == anim_type::pantograph) {
                Animations[k].Pantograph = &Pantographs[static_cast<std::size_t>(i)];
            }
        }
    }
    if (slots != 0) {
        // The new array starts out all null, so a slot that no prefix fills is skipped when
        // animating.
        AnimSubModels = std::make_unique<TSubModel *[]>(static_cast<std::size_t>(slots));
        for (std::size_t r = 0; r < Animations.size(); ++r) {
            if (Animations[r].SlotCount() != 0) {
                Animations[r].Slots = &AnimSubModels[static_cast<std::size_t>(slot_index[r])];
            }
        }
    }
}

void TDynamicObject::read_sounds_section(cParser &parser, const std::string &end_key) {
    const bool internal = end_key.empty();
    const TVehiclePhysics &physics = *Physics;
    for (std::string token = parser.NextToken(); !token.empty() && token != end_key; token = parser.NextToken()) {
        // The value is dropped with the key, so a cab model's name is never looked up as a sound.
        if (internal && (token == "cab0model:" || token == "cab1model:" || token == "cab2model:")) {
            parser.SkipToken();
            continue;
        }
        if (!internal && token == "wheel_clatter:") {
            read_wheel_clatter(parser);
            continue;
        }
        const sound_key *entry = find_sound_key(token, internal);
        // Only this one token is dropped; keys meant for the cab reader pass through here in the
        // same way.
        if (entry == nullptr) {
            continue;
        }
        // Without power of its own a vehicle does not know these keys.
        if ((token == "engine:" || token == "tractionmotor:") && !(physics.PWR > 0.0)) {
            // The definition is not read either, and its tokens are then passed over as unknown.
            // The negated test treats a NaN as no power.
            continue;
        }
        // Lives to the end of this pass, long enough for the follow-up to copy it; it stays unused
        // when the row names a member.
        sound_source temporary(entry->placement, entry->range);
        sound_source &sound = entry->member != nullptr ? *entry->member(*this) : temporary;
        // Set before the reading, so that whatever the definition supplies can replace these
        // values.
        if (token == "transmission:") {
            sound.amplitude_factor = 0.029f;
            sound.amplitude_offset = 0.1f;
            sound.frequency_factor = 0.005f;
            sound.frequency_offset = 1.0f;
        }
        int limit = table_limit;
        // Here the limit follows the vehicle: a Vmax of 160 gives 160. Limiting before the cast
        // keeps huge values within int.
        if (token == "outernoise:") {
            // Vmax of -1 (none given) or no number at all gives no table limit.
            limit = std::isfinite(physics.Vmax) ? static_cast<int>(std::clamp(physics.Vmax, 0.0, 100000.0)) : 0;
        }
        sound.read_definition(parser, entry->kind, entry->flags, limit);
        // Comes before the follow-up, which may copy the sound to many places.
        sound.owner = this;
        if (entry->after != nullptr) {
            entry->after(*this, sound);
        }
    }
}

// Reads one range for all entries, then pairs of an offset and a sound definition until "end".
void TDynamicObject::read_wheel_clatter(cParser &parser) {
    const float range = parser.NextToken<float>();
    for (std::string token = parser.NextToken(); !token.empty() && token != "end"; token = parser.NextToken()) {
        // The token was read as text to test for "end", so it is converted here instead of by the
        // parser.
        const double offset = to_double(token);
        wheel_clatter_entry entry;
        entry.Sound = sound_source(external, range);
        entry.Sound.read_definition(parser, 0, 0, table_limit);
        entry.Sound.owner = this;
        // Offsets in the file run against the model's z: 5.5 is placed at -5.5, while the entry
        // keeps 5.5 for sorting.
        entry.Sound.set_offset(0.0f, 0.0f, static_cast<float>(-offset));
        entry.Offset = offset;
        WheelClatter.push_back(std::move(entry));
    }
    // Sorts the whole list, so entries of a repeated key are merged in; equal offsets keep the
    // order of the file.
    std::stable_sort(WheelClatter.begin(), WheelClatter.end(),
                     [](const wheel_clatter_entry &a, const wheel_clatter_entry &b) { return a.Offset < b.Offset; });
}

// Creates the doors, motors, blowers and bogie noises as empty sounds with a place. The sound keys
// later copy definitions into them and keep these places.
void TDynamicObject::read_locations_section(cParser &parser) {
    const TVehiclePhysics &physics = *Physics;
    const float half_width = static_cast<float>(physics.W / 2.0);
    const float half_height = static_cast<float>(physics.H / 2.0);
    // All sounds of a door share one point: on the side wall, at half the vehicle's height.
    const auto add_door = [this](float x, float y, float z) {
        door_sounds &door = DoorSounds.emplace_back();
        for (sound_source &sound : door.Sounds) {
            sound.owner = this;
            sound.set_offset(x, y, z);
        }
    };
    for (std::string token = parser.NextToken(); !token.empty() && token != "endlocations";
         token = parser.NextToken()) {
        if (token == "doors:") {
            for (std::string value = parser.NextToken(); !value.empty() && value != "end"; value = parser.NextToken()) {
                const float z = static_cast<float>(-to_double(value));
                const std::string side = parser.NextToken();
                // "6.2 both" on a vehicle with a W of 3 adds two doors at z -6.2, one at x 1.5 and
                // one at x -1.5. Any other word adds none, but its offset is used up.
                if (side == "left" || side == "both") {
                    add_door(half_width, half_height, z);
                }
                if (side == "right" || side == "both") {
                    add_door(-half_width, half_height, z);
                }
                // The file ended between an offset and its side.
                if (side.empty()) {
                    break;
                }
            }
        } else if (token == "tractionmotors:") {
            for (std::string value = parser.NextToken(); !value.empty() && value != "end"; value = parser.NextToken()) {
                const float z = static_cast<float>(-to_double(value));
                // Every motor gets a blower at the same place. The references point into two
                // different vectors, so the second emplace_back does not invalidate the first.
                sound_source &motor = PowertrainSounds.TractionMotors.emplace_back(external, 50.0f);
                sound_source &blower = PowertrainSounds.MotorBlowers.emplace_back(engine, 50.0f);
                for (sound_source *sound : {&motor, &blower}) {
                    sound->owner = this;
                    sound->set_offset(0.0f, 0.0f, z);
                }
            }
        } else if (token == "bogies:") {
            for (std::string value = parser.NextToken(); !value.empty() && value != "end"; value = parser.NextToken()) {
                sound_source &noise = BogieSounds.emplace_back(external, 200.0f);
                noise.owner = this;
                noise.set_offset(0.0f, 0.0f, static_cast<float>(-to_double(value)));
            }
        }
    }
}

// Gives recordings to sounds that still have none, so whatever the file defined is kept.
void TDynamicObject::give_default_sounds() {
    const auto give = [this](sound_source &sound, const char *text, int flags = 0) {
        if (sound.has_no_sounds()) {
            sound.read_definition_text(text, 0, flags);
            sound.owner = this;
        }
    };
    // A vehicle without power of its own gets no default for these two powertrain sounds.
    if (Physics->PWR > 0.0) {
        give(PowertrainSounds.ResistorsOut, default_sound::resistors_out);
        give(PowertrainSounds.SecondCircuit, default_sound::second_circuit);
    }
    give(Unbrake, default_sound::unbrake);
    // Entries 3 and 5, the loud variants, get no default and stay silent unless the file defines
    // them.
    for (coupler_sounds &coupler : CouplerSounds) {
        give(coupler.Sounds[0], default_sound::coupler_attach);
        give(coupler.Sounds[1], default_sound::coupler_detach);
        give(coupler.Sounds[2], default_sound::coupler_stretch);
        give(coupler.Sounds[4], default_sound::buffer_clamp);
    }
    give(WheelFlat, default_sound::wheel_flat, 4);
    give(Curve, default_sound::curve);
}

// A zero offset stands for "not placed yet". Pantograph and coupler sounds are the exception:
// their places are always overwritten.
void TDynamicObject::place_sounds() {
    const TVehiclePhysics &physics = *Physics;
    const float half_height = static_cast<float>(physics.H / 2.0);
    PowertrainSounds.place_unset(0.0f, half_height, 0.0f);
    for (sound_source *sound : {&Converter, &Compressor, &SmallCompressor, &Heater}) {
        // With an H of 4 an unplaced sound moves up to 2; one placed elsewhere by the file is left
        // alone.
        if (sound->offset() == glm::vec3(0.0f)) {
            sound->set_offset(0.0f, half_height, 0.0f);
        }
    }
    if (AnimCounts[anim_type::pantograph] > 0) {
        // The shorter list sets the end, since pairs are made only when the file gives pantograph
        // factors.
        for (std::size_t i = 0; i < PantographSounds.size() && i < Pantographs.size(); ++i) {
            const TPantographShape &shape = Pantographs[i];
            const auto y = static_cast<float>(shape.BaseHeight);
            // Turned round like the offsets along the vehicle in the locations section.
            const auto z = static_cast<float>(-shape.HeadOffset);
            PantographSounds[i].Raise.set_offset(0.0f, y, z);
            PantographSounds[i].Lower.set_offset(0.0f, y, z);
        }
    }
    const auto half_length = static_cast<float>(physics.L / 2.0);
    for (int end = 0; end < 2; ++end) {
        for (sound_source &sound : CouplerSounds[end].Sounds) {
            // Set for all of them, including those that no definition reached.
            sound.owner = this;
            // End 0 lies at positive z: an L of 20 puts the sounds at z 10 and z -10, both at
            // height 1.
            sound.set_offset(0.0f, 1.0f, end == 0 ? half_length : -half_length);
        }
    }
}

// Callers must first point the texture path at the vehicle's folder, as both callers here do.
TModel3d *TDynamicObject::FindLoadModel(const std::string &load) {
    if (load.empty() || !Physics) {
        return nullptr;
    }
    // A model made for this type wins over the general one: "wagon_coal" is tried before "coal".
    // Readability is tested first, so the general name is used only when neither file format
    // exists.
    const std::string typed = AssetPath + Physics->DefinitionName + "_" + load;
    if (file_is_readable(typed + ".e3d") || file_is_readable(typed + ".t3d")) {
        return TModelCache::ModelByName(typed, true);
    }
    return TModelCache::ModelByName(AssetPath + load, true);
}

// Brings the load model in line with the load amount: loaded when cargo appears, dropped when the
// amount reaches zero. With a model already shown and cargo left nothing changes, so another cargo
// name takes effect only after the vehicle has been empty.
void TDynamicObject::RefreshLoadModel() {
    if (!Physics) {
        return;
    }
    TVehiclePhysics &physics = *Physics;
    if (LoadModel == nullptr && physics.LoadAmount > 0.0f) {
        if (!physics.CargoName.empty()) {
            const search_path_guard paths;
            Global.texture_path = AssetPath;
            LoadModel = FindLoadModel(physics.CargoName);
            if (LoadModel != nullptr) {
                // The load at start finalizes its models at the end of the file; a model fetched
                // here has to be finalized on its own.
                LoadModel->FinalizeLoad();
            }
            // Runs after every change of LoadModel, here and when it is dropped, so the sections
            // do not keep the former model.
            BuildSectionLoads();
            Global.texture_path = "textures/";
        }
    } else if (physics.LoadAmount == 0.0f) {
        // Only the pointer is cleared, because the model came from the cache and is not deleted
        // here.
        LoadModel = nullptr;
        BuildSectionLoads();
    }
    // Keeps the two lowest bits and clears the others, so 7 becomes 3, whether or not the model
    // changed.
    physics.LoadingState &= 0x3;
}
