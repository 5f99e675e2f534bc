/*
 * Implements the scenery events that change model instances, tracks, power sources, sounds and the
 * global friction factor. Each event reads its own parameters, turns target names into pointers in
 * bind_targets, acts in perform and writes the parameters back in the order they are read. Binding
 * has to come before performing, because perform works on the stored pointers and passes over null
 * ones. Lookups go through the tables and hooks of event_items(), and a name that is not found is
 * reported.
 */
#include "events/scenery_events.h"

#include "audio/sound_source.h"
#include "events/event_scheduler.h"
#include "events/event_text.h"
#include "foundation/config.h"
#include "foundation/file_names.h"
#include "foundation/log.h"
#include "foundation/utilities.h"
#include "input/companion_link.h"
#include "model/anim_model.h"
#include "model/instance_animation.h"
#include "model/submodel.h"
#include "track/traction_power_source.h"
#include "track/track.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>

namespace {

// Marks in a track's event-marker word, read by the AI drivers' scan.
constexpr std::uint32_t switch_marker = 0x100;
constexpr std::uint32_t speed_marker = 0x200;

struct animation_word {
    std::string_view word;
    int mode;
};
// Words are matched whole. Motion files are not listed here because they are recognised by their
// ".vmd" ending.
constexpr animation_word animation_words[] = {
    {"rotate", animation_event::mode_rotate},
    {"translate", animation_event::mode_translate},
    {"digital", animation_event::mode_digital},
};

} // namespace

void animation_event::read_definition_body(cParser &parser, scene::scratch_data &) {
    const std::string word = event_text::next_parameter(parser);
    for (const animation_word &entry : animation_words) {
        if (word == entry.word) {
            mode = entry.mode;
        }
    }
    // The ending is tried only when no listed word matched. The mode becomes motion even if the
    // file cannot be read, so the submodel, offset and speed are still taken from the text and the
    // event can still be exported.
    if (mode == mode_none && event_text::ends_with(word, ".vmd")) {
        mode = mode_motion;
        motion_file = word;
        // Only a regular file: a folder or a FIFO from data must not stall loading.
        const std::string path = resolve_file_name("models/" + motion_file);
        // With an error code the check returns false for a missing or unreachable path instead of
        // throwing.
        std::error_code error;
        if (std::filesystem::is_regular_file(path, error)) {
            std::ifstream file(path, std::ios::in | std::ios::binary);
            motion_data.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
            // A read error drops the part already loaded, so perform sees empty data and does
            // nothing rather than passing on half a motion.
            if (file.bad()) {
                motion_data.clear();
            }
        }
    }
    // After an unknown word the submodel, offset and speed are not consumed; whatever follows
    // stays in the parser for the caller.
    if (mode == mode_none) {
        return;
    }
    submodel_name = event_text::next_parameter(parser);
    event_text::read_value(parser, offset.x);
    event_text::read_value(parser, offset.y);
    event_text::read_value(parser, offset.z);
    event_text::read_value(parser, speed);
}

void animation_event::bind_targets() {
    bind_targets_from(&event_item_tables::instance, "model instance", true);
    // Emptied first so that binding again does not list an animation twice. Motion mode leaves the
    // list empty, because perform hands the motion data to whole instances rather than to one
    // submodel.
    animations.clear();
    if (mode == mode_motion) {
        return;
    }
    const auto &find_animation = event_items().animation;
    for (const event_target &target : targets) {
        if (target.item == nullptr) {
            continue;
        }
        // An installed hook replaces the model's own lookup, and the cast to TAnimModel is made
        // only when there is no hook.
        TSubModelAnimation *animation = find_animation
                                            ? find_animation(target.item, submodel_name)
                                            : static_cast<TAnimModel *>(target.item)->FindOrAddAnimation(submodel_name);
        // The first instance without the submodel ends the binding. With targets a, b and c and
        // the submodel missing in b, only the animation of a is in the list, c is not looked up,
        // and the event is marked ignored.
        if (animation == nullptr) {
            ignored = true;
            write_error_log(error_prefix() + " can't find submodel " + submodel_name + " in model instance \"" +
                            target.name + "\"");
            return;
        }
        if (animation->SubModel != nullptr) {
            animation->SubModel->flags |= submodel_flag::animated;
        }
        // The completion event is found by name: target "crane" with submodel "arm" looks for
        // "crane.arm:done". An animation that already has one keeps it, so a later binding does
        // not replace it.
        if (animation->CompletionEvent == nullptr) {
            animation->SetCompletionEvent(Events.event_by_name(target.name + "." + submodel_name + ":done"));
        }
        animations.push_back(animation);
    }
}

void animation_event::perform() {
    write_log("Type: Animation");
    switch (mode) {
    case mode_motion:
        if (motion_data.empty()) {
            return;
        }
        // Motion works from the targets themselves, while the rotate and translate cases use the
        // animations collected by bind_targets.
        for (const event_target &target : targets) {
            if (target.item != nullptr) {
                static_cast<TAnimModel *>(target.item)->SetMotionData(motion_data, offset, speed, motion_file);
            }
        }
        break;
    case mode_rotate:
        for (TSubModelAnimation *animation : animations) {
            animation->SetRotationTarget(offset, speed);
        }
        break;
    case mode_translate:
        for (TSubModelAnimation *animation : animations) {
            animation->SetTranslationTarget(offset, speed);
        }
        break;
    default: break;
    }
}

void animation_event::write_definition_body(std::ostream &out) const {
    switch (mode) {
    case mode_rotate: out << "rotate "; break;
    case mode_translate: out << "translate "; break;
    // The file name is written, not the loaded bytes, so reading the export loads the file again.
    case mode_motion: out << scenery_token(motion_file) << ' '; break;
    case mode_digital: out << "digital "; break;
    default:
        // Nothing more is read after an unknown mode word.
        out << "none ";
        return;
    }
    out << scenery_token(submodel_name) << ' ' << format_shortest(offset.x) << ' ' << format_shortest(offset.y)
        << ' ' << format_shortest(offset.z) << ' ' << format_shortest(speed) << ' ';
}

void lights_event::read_definition_body(cParser &parser, scene::scratch_data &) {
    std::size_t count = 0;
    // Surplus states are still read, so that the parser moves past them. Each one is reported: ten
    // states give two messages, and the first eight are kept.
    while (event_text::optional_follows(parser)) {
        float state = 0.0f;
        event_text::read_value(parser, state);
        if (count < light_count) {
            states[count] = state;
        } else {
            write_error_log(error_prefix() + " with more than " + std::to_string(light_count) + " parameters" +
                            event_text::location_of(parser));
        }
        ++count;
    }
}

void lights_event::bind_targets() { bind_targets_from(&event_item_tables::instance, "model instance", true); }

void lights_event::perform() {
    for (const event_target &target : targets) {
        if (target.item == nullptr) {
            continue;
        }
        auto *instance = static_cast<TAnimModel *>(target.item);
        for (std::size_t index = 0; index < light_count; ++index) {
            const float state = states[index];
            // States are filled from the front, so the first NaN means that no later one was given
            // and the loop can stop.
            if (std::isnan(state)) {
                break;
            }
            // -1 keeps the light as it is.
            if (state != -1.0f) {
                instance->SetLightState(static_cast<int>(index), state);
            }
        }
    }
}

void lights_event::write_definition_body(std::ostream &out) const {
    for (const float state : states) {
        if (std::isnan(state)) {
            break;
        }
        // A -1 has to be written too, because a state's place in the list decides its light: 1,
        // -1, 0 goes out as "1 -1 0 ", and without the -1 the 0 would move to the second light.
        out << format_shortest(state) << ' ';
    }
}

void switch_event::read_definition_body(cParser &parser, scene::scratch_data &) {
    event_text::read_value(parser, position);
    // The second blade parameter can only follow the first. One that is not given keeps its
    // default of -1.
    if (event_text::optional_follows(parser)) {
        event_text::read_value(parser, blade_param1);
        if (event_text::optional_follows(parser)) {
            event_text::read_value(parser, blade_param2);
        }
    }
}

void switch_event::bind_targets() {
    bind_targets_from(&event_item_tables::track, "track", true);
    for (const event_target &target : targets) {
        if (target.item == nullptr) {
            continue;
        }
        auto *track = static_cast<TTrack *>(target.item);
        // The mark is set only on an empty word; one that already holds 0x200 stays 0x200.
        if (track->EventMarkers == 0) {
            track->EventMarkers = switch_marker;
        }
        // A switch event for position 0 with a second blade parameter sets the switch up at once.
        if (position == 0 && blade_param2 >= 0.0f) {
            track->SwitchToPosition(0, blade_param1, blade_param2);
        }
    }
}

void switch_event::perform() {
    for (const event_target &target : targets) {
        if (target.item != nullptr) {
            static_cast<TTrack *>(target.item)->SwitchToPosition(position, blade_param1, blade_param2);
        }
    }
    // Sent once per event after all targets are switched, not once per track, and it carries the
    // event's name.
    if (Global.multiplayer != 0) {
        companion_link::send_event_message(name, std::string());
    }
}

void switch_event::write_definition_body(std::ostream &out) const {
    out << format_number(position) << ' ';
    // The first parameter is written even at -1 when the second is set, to hold its place: -1 and
    // 0.5 give "-1 0.5 ", whereas "0.5 " alone would read back as the first.
    if (blade_param1 >= 0.0f || blade_param2 >= 0.0f) {
        out << format_shortest(blade_param1) << ' ';
    }
    if (blade_param2 >= 0.0f) {
        out << format_shortest(blade_param2) << ' ';
    }
}

void track_event::read_definition_body(cParser &parser, scene::scratch_data &) {
    event_text::read_value(parser, velocity);
}

void track_event::bind_targets() {
    bind_targets_from(&event_item_tables::track, "track", true);
    for (const event_target &target : targets) {
        if (target.item != nullptr) {
            // The mark is added to those already there, so a track holding 0x100 ends up with
            // 0x300.
            static_cast<TTrack *>(target.item)->EventMarkers |= speed_marker;
        }
    }
}

void track_event::perform() {
    write_log("Type: TrackVel - [" + format_number(velocity, 2) + "]");
    for (const event_target &target : targets) {
        if (target.item == nullptr) {
            continue;
        }
        auto *track = static_cast<TTrack *>(target.item);
        track->SetVelocityLimit(velocity);
        // The debug line asks the track for its limit after the change, so it shows the value in
        // force there and not just the one requested.
        if (DebugModeFlag) {
            write_log("actual track velocity for " + track->name + " [" + format_number(track->VelocityLimit(), 2) +
                      "]");
        }
    }
}

void track_event::write_definition_body(std::ostream &out) const { out << format_shortest(velocity) << ' '; }

void voltage_event::read_definition_body(cParser &parser, scene::scratch_data &) {
    event_text::read_value(parser, voltage);
}

void voltage_event::bind_targets() { bind_targets_from(&event_item_tables::power_source, "power source", true); }

// Writes the voltage straight into each bound source in one step; there is no ramp here.
void voltage_event::perform() {
    write_log("Type: Voltage [" + format_number(voltage, 2) + "]");
    for (const event_target &target : targets) {
        if (target.item != nullptr) {
            static_cast<TTractionPowerSource *>(target.item)->NominalVoltage = voltage;
        }
    }
}

void voltage_event::write_definition_body(std::ostream &out) const { out << format_shortest(voltage) << ' '; }

void visible_event::read_definition_body(cParser &parser, scene::scratch_data &) {
    event_text::read_value(parser, visible);
}

// Searches three tables in turn instead of the single one that bind_targets_from is given. When a
// name occurs in several, a model instance wins over a track, and a track over a traction piece.
// The loop goes on after a failure, so every missing name is reported.
void visible_event::bind_targets() {
    const event_item_tables &tables = event_items();
    for (event_target &target : targets) {
        target.item = find_event_item(tables.instance, target.name);
        if (target.item == nullptr) {
            target.item = find_event_item(tables.track, target.name);
        }
        if (target.item == nullptr) {
            target.item = find_event_item(tables.traction, target.name);
        }
        if (target.item == nullptr) {
            ignored = true;
            write_error_log(error_prefix() + " can't find item \"" + target.name + "\"");
        }
    }
}

void visible_event::perform() {
    for (const event_target &target : targets) {
        if (target.item != nullptr) {
            // No cast is needed, or possible, as the item may come from any of the three tables;
            // the flag is reached through their common type.
            target.item->visible = visible;
        }
    }
}

// The export is always "1 " or "0 ", whichever word was read.
void visible_event::write_definition_body(std::ostream &out) const { out << (visible ? "1 " : "0 "); }

void friction_event::read_definition_body(cParser &parser, scene::scratch_data &) {
    event_text::read_value(parser, friction);
}

// Deliberately binds nothing: the event acts on a global value, so a target name that matches no
// item cannot mark it ignored.
void friction_event::bind_targets() {}

void friction_event::perform() {
    write_log("Type: Friction");
    // One factor serves the whole program, so the friction event performed last decides it.
    Global.friction_factor = friction;
}

void friction_event::write_definition_body(std::ostream &out) const { out << format_shortest(friction) << ' '; }

void sound_event::read_targets(const std::string &list) {
    // Replaces any earlier list. Only the names are stored here; the pointers stay null until
    // bind_targets runs.
    sounds.clear();
    for (std::string &sound_name : split_target_list(list)) {
        sounds.push_back({nullptr, std::move(sound_name)});
    }
}

void sound_event::read_definition_body(cParser &parser, scene::scratch_data &) {
    event_text::read_value(parser, mode);
    if (event_text::optional_follows(parser)) {
        event_text::read_value(parser, channel);
    }
}

void sound_event::bind_targets() {
    const auto &find_sound = event_items().sound;
    for (sound_target &target : sounds) {
        // Without an installed sound hook every target counts as not found, so each is reported
        // and the event is marked ignored.
        target.sound = find_sound ? find_sound(target.name) : nullptr;
        if (target.sound == nullptr) {
            ignored = true;
            write_error_log(error_prefix() + " can't find static sound \"" + target.name + "\"");
        }
    }
}

void sound_event::perform() {
    const char *word = mode == 1 ? "play" : mode == -1 ? "loop" : "stop";
    write_log(std::string("Type: Sound - [") + word + "]" +
              (channel > 0 ? " [channel " + format_number(channel) + "]" : std::string()));
    const auto &play_radio = event_items().play_radio_sound;
    for (const sound_target &target : sounds) {
        if (target.sound == nullptr) {
            continue;
        }
        switch (mode) {
        case -1: target.sound->start(sound_flags::looping | sound_flags::exclusive | sound_flags::event); break;
        case 0: target.sound->stop_playing(false); break;
        case 1:
            // The channel matters only for playing once; looping and stopping act on the source
            // itself. With a channel above 0 the source is not started here but given to the radio
            // hook, and nothing plays if that hook is not installed.
            if (channel <= 0) {
                target.sound->start(sound_flags::exclusive | sound_flags::event);
            } else if (play_radio) {
                play_radio(target.sound, channel);
            }
            break;
        default: break;
        }
    }
}

// Names come from the sound list whether or not they were bound, so a sound that was not found
// still appears in the export.
void sound_event::write_definition(std::ostream &out) const {
    std::vector<std::string> sound_names;
    sound_names.reserve(sounds.size());
    for (const sound_target &target : sounds) {
        sound_names.push_back(target.name);
    }
    write_frame(out, sound_names);
}

void sound_event::write_definition_body(std::ostream &out) const {
    out << format_number(mode) << ' ';
    // Channel 0 means none and is left out: mode 1 on channel 3 gives "1 3 ", without a channel
    // just "1 ".
    if (channel > 0) {
        out << format_number(channel) << ' ';
    }
}
