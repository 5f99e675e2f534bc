/*
 * Translates key events into commands through a map whose keys are single ints: a key code
 * combined with shift and ctrl bits. build_bindings fills the map from a subclass's defaults and,
 * on request, the bindings file. on_key_event posts commands for ordinary keys, but for walk keys
 * it only stores the state, which poll_movement_keys later turns into movement. Key states and
 * remembered commands are file-level variables, shared by all instances.
 */
#include "input/keyboard_input.h"

#include "foundation/config.h"
#include "foundation/log.h"
#include "foundation/parser.h"
#include "input/binding_file_lines.h"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <string>
#include <string_view>

namespace {

// One copy for every mode's bindings, so a key held while the modes switch keeps
// its state and its release still reaches the command its press posted.
struct key_record {
    // The action of the key's last event; walk_key_held takes anything but 0 as held.
    std::int8_t state = 0;
    // The command the key's press (or an unremembered repeat) posted; -1 none.
    std::int16_t command = -1;
};
std::array<key_record, keyboard_input::key_count> KeyRecords{};
// From the shift and ctrl keys' own events; the walk poll uses the settings
// record's modifier states instead.
bool ShiftHeld = false;
bool CtrlHeld = false;

struct key_name {
    std::string_view name;
    int code;
};

// The key names of the bindings file. Arrows, page keys, function keys, tab and
// escape have none, so the file can neither bind them nor rebind them.
constexpr key_name key_names[] = {
    {"0", GLFW_KEY_0}, {"1", GLFW_KEY_1}, {"2", GLFW_KEY_2}, {"3", GLFW_KEY_3}, {"4", GLFW_KEY_4},
    {"5", GLFW_KEY_5}, {"6", GLFW_KEY_6}, {"7", GLFW_KEY_7}, {"8", GLFW_KEY_8}, {"9", GLFW_KEY_9},
    {"a", GLFW_KEY_A}, {"b", GLFW_KEY_B}, {"c", GLFW_KEY_C}, {"d", GLFW_KEY_D}, {"e", GLFW_KEY_E},
    {"f", GLFW_KEY_F}, {"g", GLFW_KEY_G}, {"h", GLFW_KEY_H}, {"i", GLFW_KEY_I}, {"j", GLFW_KEY_J},
    {"k", GLFW_KEY_K}, {"l", GLFW_KEY_L}, {"m", GLFW_KEY_M}, {"n", GLFW_KEY_N}, {"o", GLFW_KEY_O},
    {"p", GLFW_KEY_P}, {"q", GLFW_KEY_Q}, {"r", GLFW_KEY_R}, {"s", GLFW_KEY_S}, {"t", GLFW_KEY_T},
    {"u", GLFW_KEY_U}, {"v", GLFW_KEY_V}, {"w", GLFW_KEY_W}, {"x", GLFW_KEY_X}, {"y", GLFW_KEY_Y},
    {"z", GLFW_KEY_Z},
    {"-", GLFW_KEY_MINUS}, {"=", GLFW_KEY_EQUAL}, {"backspace", GLFW_KEY_BACKSPACE},
    {"[", GLFW_KEY_LEFT_BRACKET}, {"]", GLFW_KEY_RIGHT_BRACKET}, {"\\", GLFW_KEY_BACKSLASH},
    {";", GLFW_KEY_SEMICOLON}, {"'", GLFW_KEY_APOSTROPHE}, {"enter", GLFW_KEY_ENTER},
    {",", GLFW_KEY_COMMA}, {".", GLFW_KEY_PERIOD}, {"/", GLFW_KEY_SLASH}, {"space", GLFW_KEY_SPACE},
    {"pause", GLFW_KEY_PAUSE}, {"insert", GLFW_KEY_INSERT}, {"delete", GLFW_KEY_DELETE},
    {"home", GLFW_KEY_HOME}, {"end", GLFW_KEY_END},
    {"num_/", GLFW_KEY_KP_DIVIDE}, {"num_*", GLFW_KEY_KP_MULTIPLY}, {"num_-", GLFW_KEY_KP_SUBTRACT},
    {"num_+", GLFW_KEY_KP_ADD},
    {"num_0", GLFW_KEY_KP_0}, {"num_1", GLFW_KEY_KP_1}, {"num_2", GLFW_KEY_KP_2}, {"num_3", GLFW_KEY_KP_3},
    {"num_4", GLFW_KEY_KP_4}, {"num_5", GLFW_KEY_KP_5}, {"num_6", GLFW_KEY_KP_6}, {"num_7", GLFW_KEY_KP_7},
    {"num_8", GLFW_KEY_KP_8}, {"num_9", GLFW_KEY_KP_9},
    {"num_.", GLFW_KEY_KP_DECIMAL}, {"num_enter", GLFW_KEY_KP_ENTER},
};

// 0 can stand for an unknown name because GLFW's key codes start at 32. The name "0" gives
// GLFW_KEY_0, which is 48.
int key_code_of(std::string_view name) {
    for (const key_name &row : key_names) {
        if (row.name == name) {
            return row.code;
        }
    }
    return 0;
}

bool is_shift_key(int key) {
    return key == GLFW_KEY_LEFT_SHIFT || key == GLFW_KEY_RIGHT_SHIFT;
}

bool is_ctrl_key(int key) {
    return key == GLFW_KEY_LEFT_CONTROL || key == GLFW_KEY_RIGHT_CONTROL;
}

} // namespace

keyboard_input::keyboard_input() : key_map_(8) {
    key_map_.max_load_factor(1.0f);
}

bool keyboard_input::set_up() {
    return true;
}

// The order matters: the map keeps the last binding of a key, so a line in the file overrides the
// default on the same key.
void keyboard_input::build_bindings(bool read_file) {
    fill_default_bindings();
    if (read_file) {
        read_bindings_file();
    }
    rebuild_key_map();
    // Only the map is used from here on.
    std::vector<binding>().swap(bindings_);
}

bool keyboard_input::read_bindings_file() {
    const std::string file_name = bindings_file_name;
    return for_each_binding_line(file_name, [&](const std::string &line, int line_number) {
        // A lambda, so the suffix is built only when a message is logged.
        const auto where = [&] { return file_line_suffix(file_name, line_number); };
        cParser tokens(line, cParser::buffer_TEXT);
        const std::string name = tokens.ScanToken(true, "\n\r\t ");
        if (name.empty()) {
            // Leaves the lambda only: this line is skipped and the reading of the file is not cut
            // short.
            return;
        }
        const input_command command = command_from_name(name);
        if (command == input_command::none) {
            write_log("Keyboard binding defined for unknown command, \"" + name + "\"" + where(),
                      log_category::general);
            return;
        }
        int bound = 0;
        for (std::string token = tokens.ScanToken(true, "\n\r\t "); !token.empty();
             token = tokens.ScanToken(true, "\n\r\t ")) {
            if (token == "shift") {
                bound |= shift_bit;
            } else if (token == "ctrl") {
                bound |= ctrl_bit;
            } else if (token == "none") {
                // Forgets the key and modifiers gathered on this line; bindings already added
                // stay.
                bound = 0;
            } else if (const int code = key_code_of(token); code != 0) {
                // Replaces the key but keeps the modifiers, so they carry over to the next key on
                // the line.
                bound = (bound & ~key_code_mask) | code;
            } else {
                write_log("Keyboard binding included unrecognized key, \"" + token + "\"" + where(),
                          log_category::general);
            }
            // Checked after each token, so a modifier alone adds nothing and one line can bind
            // several keys: "shift a b" adds shift+a and then shift+b.
            if ((bound & key_code_mask) != 0) {
                bindings_.emplace_back(command, bound);
            }
        }
    });
}

void keyboard_input::rebuild_key_map() {
    for (const auto &[command, bound] : bindings_) {
        // A repeated key overwrites its entry and takes a newer order number, which bound_key uses
        // to tell which binding came last.
        key_map_[bound] = key_map_entry{command, entries_made_++};
    }
    for (std::size_t i = 0; i < walk_commands.size(); ++i) {
        const int bound = bound_key(walk_commands[i]);
        // The modifier bits are dropped, since the walk poll compares plain key codes and reads
        // shift and ctrl separately.
        walk_keys_[i] = bound == -1 ? -1 : (bound & key_code_mask);
    }
}

// Several keys can carry one command. With a default on one key and a file line on another, both
// stay in the map and the later one is returned. The map's iteration order says nothing about age,
// so the order numbers decide; -1 means no key has the command.
int keyboard_input::bound_key(input_command command) const {
    int found = -1;
    std::uint32_t latest = 0;
    for (const auto &[bound, entry] : key_map_) {
        if (entry.command == command && (found == -1 || entry.order > latest)) {
            found = bound;
            latest = entry.order;
        }
    }
    return found;
}

input_command keyboard_input::command_bound_to(int bound_key) const {
    const auto found = key_map_.find(bound_key);
    return found != key_map_.end() ? found->second.command : input_command::none;
}

// Unbound walk commands are stored as -1, so a negative key must be refused before the search or
// it would match them.
bool keyboard_input::is_movement_key(int key) const {
    return key >= 0 && std::find(walk_keys_.begin(), walk_keys_.end(), key) != walk_keys_.end();
}

bool keyboard_input::on_key_event(int key, int action) {
    if (key < -1 || key >= key_count) {
        return false;
    }
    const bool modifier = is_shift_key(key) || is_ctrl_key(key);
    if (is_shift_key(key)) {
        ShiftHeld = action != command_action::release;
    } else if (is_ctrl_key(key)) {
        CtrlHeld = action != command_action::release;
    }
    // GLFW's code for an unknown key; it has no slot in KeyRecords and must not reach the index
    // below.
    if (key == -1) {
        return false;
    }
    key_record &record = KeyRecords[static_cast<std::size_t>(key)];
    record.state = static_cast<std::int8_t>(action);
    // Tested before the lookup, so a walk key is taken with any modifiers held, and a binding such
    // as ctrl plus that key is not reached.
    if (is_movement_key(key)) {
        // Walking is posted by the poll.
        return true;
    }

    // Without this, num_3 pressed, then ctrl, then num_3 released would release
    // ctrl+num_3's command and leave num_3's held for ever.
    input_command command = input_command::none;
    // Only a press is sure to use the current modifiers; a repeat or release goes to the command
    // remembered from before, if there is one.
    if (action != command_action::press && record.command != -1) {
        command = static_cast<input_command>(record.command);
    } else {
        // A modifier key is looked up bare. Its own event has just set the held flag, so a press
        // of left shift would otherwise be sought as shift+left shift. With ctrl held, the a key
        // is sought as its code with ctrl_bit.
        const int lookup = modifier ? key : key | (ShiftHeld ? shift_bit : 0) | (CtrlHeld ? ctrl_bit : 0);
        command = command_bound_to(lookup);
    }
    if (action == command_action::release) {
        record.command = -1;
    }
    if (command == input_command::none) {
        if (action == command_action::press) {
            // Drops a command left from an earlier press whose release never arrived; otherwise
            // this key's next repeat would post it.
            record.command = -1;
        }
        return false;
    }
    if (action != command_action::release) {
        record.command = static_cast<std::int16_t>(command);
    }
    post(command, 0.0, 0.0, action);
    // The latest event decides: a press or repeat sets the command, and a release puts -1.
    last_command_ = action != command_action::release ? static_cast<int>(command) : -1;
    return true;
}

bool keyboard_input::walk_key_held(walk which) const {
    // An unbound walk key is -1, for which key_state gives 0, so it does not count as held.
    return key_state(walk_keys_[which]) != 0;
}

void keyboard_input::poll_movement_keys() {
    const float factor = Global.shift_key ? 1.0f : 0.5f;
    // Left wins over right when both are held, as forward does over back below. Left alone gives
    // -0.5, or -1 with shift.
    const float sideways = (walk_key_held(left) ? -1.0f : walk_key_held(right) ? 1.0f : 0.0f) * factor;
    const float ahead = (walk_key_held(forward) ? 1.0f : walk_key_held(back) ? -1.0f : 0.0f) * factor;
    // The remembered values let one command with zeros through after the keys are let go, which
    // ends the movement; with no key held, later polls post nothing.
    if (sideways != 0.0f || ahead != 0.0f || last_walk_[0] != 0.0f || last_walk_[1] != 0.0f) {
        post(Global.ctrl_key ? input_command::movehorizontalfast : input_command::movehorizontal, sideways, ahead,
             command_action::press);
        last_walk_[0] = sideways;
        last_walk_[1] = ahead;
    }
    // Height is a separate command with its own remembered value, so climbing and walking start
    // and stop independently.
    const float vertical = (walk_key_held(up) ? 1.0f : walk_key_held(down) ? -1.0f : 0.0f) * factor;
    if (vertical != 0.0f || last_walk_[2] != 0.0f) {
        post(Global.ctrl_key ? input_command::moveverticalfast : input_command::movevertical, vertical, 0.0,
             command_action::press);
        last_walk_[2] = vertical;
    }
}

int keyboard_input::key_state(int key) {
    // The range check makes any int a valid argument, including the -1 of an unbound key.
    return key >= 0 && key < key_count ? KeyRecords[static_cast<std::size_t>(key)].state : 0;
}

// Affects every instance, as the records are shared. Keys still down read as released until their
// next event, and a release that arrives later has no remembered command, so it is looked up by
// key and current modifiers.
void keyboard_input::reset_key_states() {
    KeyRecords.fill(key_record{});
    ShiftHeld = false;
    CtrlHeld = false;
}

void keyboard_input::post(input_command command, double param1, double param2, int action) const {
    dispatcher_.post_command(command, param1, param2, action, 0);
}
