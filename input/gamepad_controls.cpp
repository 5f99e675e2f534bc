/*
 * Turns the joystick's polled state into posted commands. detect_gamepad sizes the axis and button
 * stores, and poll_state does nothing until it has found a pad. Each poll reads the buttons first,
 * because they set the mode that decides whether the left stick walks or feeds step_control. That
 * method gathers fractions of a step in accumulator_ across frames.
 */
#include "input/gamepad_controls.h"

#include "foundation/log.h"
#include "foundation/timer.h"
#include "input/glfw_joystick_source.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// Centred within the dead zone (a value of exactly the dead zone too, and one
// that is no number); a driver's value beyond full deflection is full deflection,
// so one frame can owe only a bounded number of steps.
float stick_value(float value) {
    // Comparisons with a NaN are false, so the negated test catches it; a plain value <= dead_zone
    // would let it through.
    if (!(std::fabs(value) > gamepad_controls::dead_zone)) {
        return 0.0f;
    }
    return std::clamp(value, -1.0f, 1.0f);
}

} // namespace

gamepad_controls::gamepad_controls(std::unique_ptr<joystick_source> source)
    : source_(source != nullptr ? std::move(source) : std::make_unique<glfw_joystick_source>()) {}

bool gamepad_controls::detect_gamepad() {
    const char *name = source_->name();
    if (name == nullptr) {
        write_log("No gamepad detected");
        joystick_ = -1;
        axes_.clear();
        buttons_.clear();
        return false;
    }
    write_log(std::string("Connected gamepad: ") + name);
    joystick_ = 0;
    int axis_count = 0;
    int button_count = 0;
    source_->axes(axis_count);
    source_->buttons(button_count);
    // A negative count would become a huge size in the cast, hence the floor of 0.
    axes_.assign(static_cast<std::size_t>(std::max(axis_count, 0)), 0.0f);
    buttons_.assign(static_cast<std::size_t>(std::max(button_count, 0)), 0);
    return true;
}

void gamepad_controls::poll_state() {
    if (joystick_ == -1) {
        return;
    }
    read_buttons();

    int reported = 0;
    const float *values = source_->axes(reported);
    // The copy must stay within the size fixed at detection. With 6 axes then and 2 now, two are
    // copied and the other four are set to 0.
    const int count = values != nullptr ? std::clamp(reported, 0, static_cast<int>(axes_.size())) : 0;
    std::copy_n(values, count, axes_.begin());
    std::fill(axes_.begin() + count, axes_.end(), 0.0f);
    // A stick counts only when both its axes are reported: with 3 axes the right one stays
    // centred.
    const std::array<float, 2> left{count >= 2 ? stick_value(axes_[0]) : 0.0f,
                                    count >= 2 ? stick_value(axes_[1]) : 0.0f};
    const std::array<float, 2> right{count >= 4 ? stick_value(axes_[2]) : 0.0f,
                                     count >= 4 ? stick_value(axes_[3]) : 0.0f};

    if (right[0] != 0.0f || right[1] != 0.0f) {
        // Scaled to 60 frames per second of real time, so a paused view still turns.
        const double turn = 10.0 * frame_timer::real_frame_delta() * 60.0;
        post(input_command::viewturn, right[0] * turn, -right[1] * turn, command_action::press);
    }
    if (mode_ == -1) {
        // The test of last_left_ lets one command with zeros follow the last deflection; after
        // that a resting stick posts nothing.
        if (left[0] != 0.0f || left[1] != 0.0f || last_left_[0] != 0.0f || last_left_[1] != 0.0f) {
            post(input_command::movehorizontal, left[0], left[1], command_action::press);
        }
    } else {
        step_control(left[1]);
    }
    last_left_ = left;
    last_right_ = right;
}

void gamepad_controls::read_buttons() {
    int reported = 0;
    const unsigned char *states = source_->buttons(reported);
    if (states == nullptr || reported <= 0) {
        return;
    }
    const std::size_t count = std::min(static_cast<std::size_t>(reported), buttons_.size());
    for (std::size_t i = 0; i < count; ++i) {
        const bool pressed = states[i] != 0;
        const bool was_pressed = buttons_[i] != 0;
        if (i < control_table.size()) {
            if (pressed) {
                mode_ = static_cast<int>(i);
            } else if (was_pressed) {
                // A partial step is lost with its button.
                mode_ = -1;
                last_left_ = {0.0f, 0.0f};
                accumulator_ = 0.0;
            }
        }
        buttons_[i] = states[i];
    }
}

// Needs mode_ in 0..3, since it indexes control_table; poll_state calls it only when mode_ is not
// -1.
void gamepad_controls::step_control(float value) {
    const auto &[first, second] = control_table[static_cast<std::size_t>(mode_)];
    // Steps per second at full deflection; 0 while paused.
    const double rate = frame_timer::frame_delta() * 15.0;
    constexpr double zone = dead_zone;
    if (value >= 0.0f) {
        // A change of direction releases the opposite command and drops the steps still owed to
        // it.
        if (accumulator_ < 0.0) {
            post(second, 0.0, 0.0, command_action::release);
            accumulator_ = 0.0;
        }
        if (value > 0.0f) {
            // The range beyond the dead zone is stretched to 0..1. At 0.575 this is 0.425 / 0.85 =
            // 0.5; with a frame delta of 0.1 the rate is 1.5, so each frame adds 0.75. The second
            // frame reaches 1.5, posts one press and keeps 0.5.
            accumulator_ += (value - zone) / (1.0 - zone) * rate;
            while (accumulator_ > 1.0) {
                post(first, 0.0, 0.0, command_action::press);
                accumulator_ -= 1.0;
            }
        } else {
            post(first, 0.0, 0.0, command_action::release);
            accumulator_ = 0.0;
        }
    } else {
        if (accumulator_ > 0.0) {
            post(first, 0.0, 0.0, command_action::release);
            accumulator_ = 0.0;
        }
        // The mirror image, with a negative sum: full deflection gives (0.15 - 1) / 0.85 = -1
        // times the rate.
        accumulator_ += (zone + value) / (1.0 - zone) * rate;
        while (accumulator_ < -1.0) {
            post(second, 0.0, 0.0, command_action::press);
            accumulator_ += 1.0;
        }
    }
}

void gamepad_controls::post(input_command command, double param1, double param2, int action) const {
    dispatcher_.post_command(command, param1, param2, action, 0);
}
