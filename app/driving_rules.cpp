/*
 * Holds decisions of the driving mode as plain calculations: the state comes in as arguments and
 * the answer goes back as a plan, an effect, a text or a position for the caller to carry out.
 * Nothing here reads the global settings or touches the world. Only fixed_ticks keeps something
 * between calls, its time accumulator, which add fills and take empties one period at a time.
 */
#include "app/driving_rules.h"

#include <GLFW/glfw3.h>

#include <cmath>

namespace {

// The frame timer caps a frame at 1 s; this bound only keeps the sub-step count
// an int whatever a caller passes.
constexpr double longest_frame_s = 1000.0;

} // namespace

// For 0.23 s with a limit of 0.02 s, 11.5 rounds up to 12 sub-steps of about 0.0192 s; with full
// physics that is two calls of five and one of two.
physics_plan plan_physics(double frame_s, double max_step_s, bool full_physics) {
    physics_plan plan;
    // Must come before fmin, which returns its other operand for a NaN and would turn it into a
    // frame of 1000 s.
    if (!std::isfinite(frame_s) || frame_s <= 0.0) {
        frame_s = 0.0;
    }
    frame_s = std::fmin(frame_s, longest_frame_s);
    // Without a usable limit the plan keeps its single iteration and the whole frame becomes one
    // sub-step.
    if (std::isfinite(max_step_s) && max_step_s > 0.0 && frame_s > max_step_s) {
        plan.iterations = static_cast<int>(std::ceil(frame_s / max_step_s));
    }
    plan.step = frame_s / plan.iterations;
    if (full_physics) {
        plan.calls_of_five = plan.iterations / 5;
        plan.remainder = plan.iterations % 5;
    } else {
        plan.calls_of_five = 0;
        plan.remainder = plan.iterations;
    }
    return plan;
}

void fixed_ticks::add(double dt_s) {
    // A NaN or infinity would stay in the accumulator for good, and take would then never return
    // false.
    if (std::isfinite(dt_s) && dt_s > 0.0) {
        accumulated_s += dt_s;
    }
}

// Meant for a loop: with a period of 0.02 s, 0.05 s gives two ticks and leaves about 0.01 s for
// the next frame. The period must be above 0, or the loop would not end.
bool fixed_ticks::take() {
    if (accumulated_s < period_s) {
        return false;
    }
    accumulated_s -= period_s;
    return true;
}

std::string fixed_key_name(int key) {
    switch (key) {
    case GLFW_KEY_SPACE: return "Space";
    case GLFW_KEY_ESCAPE: return "Esc";
    case GLFW_KEY_ENTER: return "Enter";
    case GLFW_KEY_TAB: return "Tab";
    case GLFW_KEY_INSERT: return "Insert";
    case GLFW_KEY_DELETE: return "Delete";
    case GLFW_KEY_HOME: return "Home";
    case GLFW_KEY_END: return "End";
    case GLFW_KEY_PAUSE: return "Pause";
    default: break;
    }
    if (key >= GLFW_KEY_F1 && key <= GLFW_KEY_F12) {
        return "F" + std::to_string(key - GLFW_KEY_F1 + 1);
    }
    return {};
}

std::string key_pressed_line(const std::string &name, bool shift, bool ctrl) {
    std::string line = "Key pressed: ";
    if (shift) {
        line += "[Shift]+";
    }
    if (ctrl) {
        line += "[Ctrl]+";
    }
    return line + "[" + name + "]";
}

debug_effect debug_key_effect(int key, const debug_key_state &s) {
    if (key >= GLFW_KEY_0 && key <= GLFW_KEY_9) {
        const int digit = key - GLFW_KEY_0;
        // Shift wins over control, and while paused shift with a digit does nothing, since the
        // camera preset below wants shift released.
        if (s.shift && !s.paused) {
            return {debug_action::schedule_key_event, digit};
        }
        if (s.ctrl && !s.shift && s.free_fly) {
            return {debug_action::camera_preset, digit};
        }
        return {};
    }
    switch (key) {
    case GLFW_KEY_F1:
        if (!s.debug_mode) {
            return {};
        }
        // Control is tested first, so with both held the clock moves 1200 s, not 300 s.
        if (s.ctrl) {
            return {debug_action::advance_clock, 0, 1200.0};
        }
        if (s.shift) {
            return {debug_action::advance_clock, 0, 300.0};
        }
        return {};
    case GLFW_KEY_F4:
        return {debug_action::toggle_free_fly, 0, s.shift ? 0.0 : 1.0};
    case GLFW_KEY_F5:
        return s.free_fly ? debug_effect{debug_action::take_over} : debug_effect{};
    case GLFW_KEY_F6:
        if (!s.debug_mode) {
            return {};
        }
        return {debug_action::set_time_speed, 0, s.ctrl ? (s.shift ? 60.0 : 20.0) : (s.shift ? 5.0 : 1.0)};
    case GLFW_KEY_F7:
        if (!s.debug_mode) {
            return {};
        }
        // The pair has to be tested before control alone, which would otherwise take it.
        if (s.ctrl && s.shift) {
            return {debug_action::toggle_debug_camera};
        }
        if (s.ctrl) {
            return {debug_action::toggle_daylight};
        }
        return s.shift ? debug_effect{} : debug_effect{debug_action::toggle_wireframe};
    case GLFW_KEY_F11:
        return !s.ctrl && !s.shift ? debug_effect{debug_action::open_editor} : debug_effect{};
    case GLFW_KEY_F12:
        // Does not ask for debug mode, because this is the key that turns it on.
        return s.ctrl && s.shift ? debug_effect{debug_action::toggle_debug_mode} : debug_effect{};
    case GLFW_KEY_LEFT_BRACKET:
    case GLFW_KEY_RIGHT_BRACKET:
    case GLFW_KEY_TAB:
        if (!s.debug_mode || !s.ctrl || s.shift || !s.user_drives) {
            return {};
        }
        if (key == GLFW_KEY_TAB) {
            return {debug_action::push_consist, 0, 2.78};
        }
        return {debug_action::move_consist, 0, key == GLFW_KEY_LEFT_BRACKET ? 100.0 : -100.0};
    default:
        return {};
    }
}

glm::dvec3 outside_camera_position(const outside_view_inputs &in, bool near) {
    const double c = in.occupied_cab;
    // A rear cab (-1) flips the side axis; cab 0 counts as 1 here, or the sideways offset would
    // vanish.
    const glm::dvec3 side = in.side * static_cast<double>(cab_sign_or_one(in.occupied_cab));
    if (near) {
        const double step = in.width_m + 1.25;
        // Starts from the camera's own x and z, so feeding the result back in would move it out by
        // another step. A width of 3 m gives a step of 4.25 m.
        return {in.camera.x + side.x * step, in.vehicle.y + side.y * in.width_m + 1.6, in.camera.z + side.z * step};
    }
    // c itself, not c': from cab 0 the camera stands beside the vehicle's centre.
    return {in.vehicle.x + in.direction.x * c * 50.0 - side.x * 10.0, in.vehicle.y + in.direction.y * c * 50.0 + 1.6,
            in.vehicle.z + in.direction.z * c * 50.0 - side.z * 10.0};
}
