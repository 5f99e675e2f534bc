#pragma once

#include "foundation/command.h"
#include "foundation/command_queue.h"

#include <array>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

// Key bindings of one application mode: key events become commands posted to the
// cab or the camera, and the held walk keys become continuous camera moves.
//
// Key codes are the window system's (GLFW, 32..348; -1 is a key without a code).
// A bound key is the code in the low 16 bits, with shift_bit when shift belongs to
// the binding and ctrl_bit when ctrl does. Actions: 0 release, 1 press, 2 repeat.
//
// The bindings file "vk38_input-keyboard.ini" in the working folder (only the
// driving mode reads it) holds one binding per line, in any case, with "//" and
// "/* */" comments:
//   <command name> <token>...
// Tokens are read in order into one bound key that starts at 0: "shift" and
// "ctrl" add their bit, "none" starts again from 0, a key name (read_bindings_file's
// table: digits, letters, punctuation, "space", "enter", "backspace", "pause",
// "insert", "delete", "home", "end", "num_0".."num_9", "num_.", "num_/", "num_*",
// "num_-", "num_+", "num_enter") replaces the code and keeps the modifier bits.
// After every token a bound key with a code is appended to the bindings, so
// "a shift" binds a and shift+a, and "shift a" only shift+a. Bindings read later
// win on the same bound key.
//
// Main thread only.
class keyboard_input {
public:
    static constexpr int shift_bit = 0x10000;
    static constexpr int ctrl_bit = 0x20000;
    static constexpr int key_code_mask = 0xFFFF;
    // Codes that have a key state: 0..348, GLFW's last key code.
    static constexpr int key_count = 349;
    static constexpr const char *bindings_file_name = "vk38_input-keyboard.ini";

    keyboard_input();
    virtual ~keyboard_input() = default;
    keyboard_input(const keyboard_input &) = delete;
    keyboard_input &operator=(const keyboard_input &) = delete;

    // Fills the bindings, builds the key map and drops the bindings; the base
    // does nothing and succeeds.
    virtual bool set_up();
    // Replaces the bindings with the mode's built-in ones.
    virtual void fill_default_bindings() = 0;

    // Appends the bindings file's bindings; false only when it cannot be opened
    // (nothing is logged then). Lines naming an unknown command or key are logged
    // with the file and line.
    bool read_bindings_file();
    // Enters the bindings into the key map in order, so a later binding of the
    // same bound key replaces the earlier; entries of keys not bound again stay.
    // Then caches the walk keys.
    void rebuild_key_map();
    // Of the keys whose map entry names the command, the one entered last (so a
    // file binding wins over a default), with its modifier bits; -1 when none.
    int bound_key(input_command command) const;
    // The command the key map holds for a bound key, input_command::none when none.
    input_command command_bound_to(int bound_key) const;
    // True when the key code is one of the six walk keys.
    bool is_movement_key(int key) const;

    // One key event the interface layer did not take; true when it was handled
    // here. Codes outside -1..348 are refused (false, nothing stored). A repeat or
    // release goes to the command its key's press posted, even when the
    // modifiers changed or another mode's bindings got the press; a key without
    // such a press is looked up with the modifiers held now.
    bool on_key_event(int key, int action);
    // Once per frame: the held walk keys as one horizontal and one vertical move
    // for the camera, at half speed unless shift is held, the fast commands with
    // ctrl (the modifier states the mode stored in the settings record). A move
    // that stopped is posted once more with zero values.
    void poll_movement_keys();

    // The last action of a key (0 released, 1 pressed, 2 repeated); 0 for codes
    // outside 0..348. Shared by every mode's bindings.
    static int key_state(int key);
    // Tests only: every key released and forgotten, both modifier flags off.
    static void reset_key_states();

    // The command of the last bound press or repeat, -1 after a release.
    int last_command() const { return last_command_; }

protected:
    using binding = std::pair<input_command, int>;
    // Filled by fill_default_bindings and read_bindings_file; empty after set_up.
    std::vector<binding> bindings_;

    // The set-up shared by the modes: defaults, the file when asked, the map,
    // then the bindings dropped.
    void build_bindings(bool read_file);

private:
    // Walk commands in the order of walk_keys_.
    static constexpr std::array<input_command, 6> walk_commands{
        input_command::moveforward, input_command::moveback, input_command::moveleft,
        input_command::moveright,   input_command::moveup,   input_command::movedown,
    };
    enum walk { forward, back, left, right, up, down };

    // The order tells later entries from earlier ones for bound_key.
    struct key_map_entry {
        input_command command;
        std::uint32_t order;
    };

    bool walk_key_held(walk which) const;
    void post(input_command command, double param1, double param2, int action) const;

    std::unordered_map<int, key_map_entry> key_map_;
    std::uint32_t entries_made_ = 0;
    int last_command_ = -1;
    command_dispatcher dispatcher_;
    std::array<int, 6> walk_keys_{-1, -1, -1, -1, -1, -1};
    // Horizontal sideways, horizontal forward, vertical.
    std::array<float, 3> last_walk_{0.0f, 0.0f, 0.0f};
};
