#pragma once

#include "foundation/command.h"
#include "foundation/command_queue.h"
#include "input/joystick_source.h"

#include <array>
#include <memory>
#include <utility>
#include <vector>

// The first joystick, read once per frame: the right stick turns the view, the
// left stick walks; while one of buttons 0..3 is held the left stick's vertical
// axis steps that button's cab control instead, up to 15 steps per simulated
// second at full deflection. Stick values up to the dead zone count as centred.
// Main thread only; a pad connected after detection is not picked up.
class gamepad_controls {
public:
    // Without a source, the window system's joystick 0.
    explicit gamepad_controls(std::unique_ptr<joystick_source> source = nullptr);

    // Logs what it found; true with a pad, whose axis and button counts are kept.
    bool detect_gamepad();
    // Nothing without a detected pad. A pad that reports fewer axes or buttons
    // than at detection, or none (gone), has only those it reports.
    void poll_state();

    static constexpr float dead_zone = 0.15f;
    // Per button 0..3: the command of a push to positive, then of one to negative.
    static constexpr std::array<std::pair<input_command, input_command>, 4> control_table{{
        {input_command::mastercontrollerincrease, input_command::mastercontrollerdecrease},
        {input_command::trainbrakedecrease, input_command::trainbrakeincrease},
        {input_command::secondcontrollerincrease, input_command::secondcontrollerdecrease},
        {input_command::independentbrakedecrease, input_command::independentbrakeincrease},
    }};

    int joystick() const { return joystick_; }
    // -1 while no control button is held.
    int control_mode() const { return mode_; }

private:
    void read_buttons();
    void step_control(float value);
    void post(input_command command, double param1, double param2, int action) const;

    command_dispatcher dispatcher_;
    std::unique_ptr<joystick_source> source_;
    // Sized at detection.
    std::vector<float> axes_;
    std::vector<unsigned char> buttons_;
    int joystick_ = -1;
    int mode_ = -1;
    std::array<float, 2> last_left_{0.0f, 0.0f};
    std::array<float, 2> last_right_{0.0f, 0.0f};
    // Steps owed to the selected control: +1 or more posts its first command.
    double accumulator_ = 0.0;
};
