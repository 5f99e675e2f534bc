#pragma once

#include "foundation/command.h"
#include "foundation/command_queue.h"
#include "input/mouse_lever_drag.h"
#include "input/mouse_services.h"

#include <array>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>

class TSubModel;
namespace scene {
class basic_node;
}

// The mouse in the driving mode. With the pointer shown (the settings record's
// cursor-usable flag) a press asks the renderer which cab control is under it
// and posts the control's command for that button; a held button repeats it,
// faster the further the pointer moved from the press point; the four "set"
// levers follow the pointer instead. Outside the cab a left click fires the
// click launchers of the animated scenery model under the pointer. The wheel
// posts two commands, or with ctrl changes the field of view. With the pointer
// captured its motion turns the view.
//
// The bindings file "vk38_input-mouse.ini" in the working folder, read line by
// line in any case, with "//" and "/* */" comments:
//   wheel <wheel-up command> <wheel-down command>
// Lines of any other binding are skipped. A missing or unknown command name is
// logged with the file and line; the wheel keeps that command.
//
// Main thread only. Pick answers that arrive after the object is gone do nothing.
class mouse_controls {
public:
    static constexpr const char *bindings_file_name = "vk38_input-mouse.ini";
    static constexpr std::size_t button_count = 7;

    // Without a cursor the pointer is never moved nor captured; without a pick
    // source the global renderer answers.
    explicit mouse_controls(std::unique_ptr<mouse_cursor> cursor = nullptr,
                            std::unique_ptr<mouse_pick_source> picks = nullptr);
    ~mouse_controls();
    mouse_controls(const mouse_controls &) = delete;
    mouse_controls &operator=(const mouse_controls &) = delete;

    // The repeat interval from the system, the built-in bindings, then the file.
    bool configure();
    // Replaces the control bindings with the 95 built-in ones.
    void fill_default_bindings();
    // Nothing when the file cannot be opened.
    void read_bindings_file();
    // The fast form of the six controller and independent brake steps while
    // shift is held; any other command unchanged.
    static input_command fast_variant(input_command command);

    void on_button_event(int button, int action);
    // Window pixels with the pointer shown; the motion since the last call while
    // it is captured.
    void on_cursor_move(double x, double y);
    void on_wheel(double x_offset, double y_offset);
    // Once per frame.
    void repeat_held_commands();
    // The answer to a control pick queued by a press.
    void on_control_picked(const TSubModel *control, int button, int action);
    // The answer to a scene pick queued by a click outside the cab.
    static void on_node_picked(scene::basic_node *node);

    // The drag's command while one runs, else the left held command, else the right one (-1 none).
    int active_command() const;
    // The last action of buttons 0..6; 0 for others.
    int button_state(int button) const;

    // Left and right command of a cab control, by its keyword with the colon.
    using control_binding = std::pair<int, int>;
    const std::unordered_map<std::string, control_binding> &bindings() const { return bindings_; }
    std::pair<input_command, input_command> wheel_commands() const { return {wheel_up_, wheel_down_}; }
    double repeat_interval() const { return repeat_interval_; }
    bool view_turning() const { return view_turn_; }
    const mouse_lever_drag &drag() const { return drag_; }

private:
    void post(int command, double param1, double param2, int action) const;
    bool pointer_mode() const;
    int &held_slot(int button) { return button == 0 ? left_held_ : right_held_; }

    command_dispatcher dispatcher_;
    std::unique_ptr<mouse_cursor> cursor_;
    std::unique_ptr<mouse_pick_source> picks_;
    // Pick requests hold a weak copy; the destructor drops the only strong one.
    std::shared_ptr<mouse_controls *> token_;
    mouse_lever_drag drag_;
    std::unordered_map<std::string, control_binding> bindings_;
    input_command wheel_up_ = input_command::mastercontrollerincrease;
    input_command wheel_down_ = input_command::mastercontrollerdecrease;
    int left_held_ = -1;
    int right_held_ = -1;
    double repeat_interval_ = 0.075; // s
    double repeat_accumulator_ = 0.0; // s
    bool view_turn_ = false;
    double last_x_ = 0.0;
    double last_y_ = 0.0;
    bool scaled_repeat_ = false;
    double press_x_ = 0.0;
    double press_y_ = 0.0;
    std::array<int, button_count> button_states_{};
    bool pick_pending_ = false;
};
