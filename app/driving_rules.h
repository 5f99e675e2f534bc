#pragma once

#include <glm/vec3.hpp>

#include <string>

// The driving mode's rules that need no world: how a frame is cut into physics
// sub-steps, the fixed 50 Hz ticks, what a debugging key does and where the
// camera stands outside a vehicle.

// A frame's physics: iterations sub-steps of step seconds each, handed to the
// world in calls of at most five with "fullphysics" (calls_of_five calls of 5,
// then one of remainder when it is not 0), else in one call of all of them.
struct physics_plan {
    int iterations = 1;
    double step = 0.0;
    int calls_of_five = 0;
    int remainder = 1;
};

// No sub-step longer than max_step: a longer frame is cut into the fewest equal
// sub-steps. A frame of 0 (paused), a negative or a non-finite one gives one
// sub-step of 0; a frame beyond 1000 s is cut as if it were 1000 s long.
physics_plan plan_physics(double frame_s, double max_step_s, bool full_physics);

// Fixed-rate ticks driven by a time accumulator: add each frame's time, then
// take ticks while a whole period is there (several in a slow frame, none in a
// fast one). A non-finite or negative time adds nothing.
struct fixed_ticks {
    double period_s;
    double accumulated_s;

    void add(double dt_s);
    bool take();
};

// The window system's name of a debugging key when it has none of its own:
// "Space", "Esc", "Enter", "Tab", "Insert", "Delete", "Home", "End", "Pause",
// "F1" to "F12"; empty for other keys.
std::string fixed_key_name(int key);
// "Key pressed: " with "[Shift]+", "[Ctrl]+" and "[" + name + "]".
std::string key_pressed_line(const std::string &name, bool shift, bool ctrl);

// What a debugging key does, decided from the key and the stored states.
enum class debug_action {
    none,
    schedule_key_event,  // digit: the key event of that digit, now
    camera_preset,       // digit: store or jump to the preset
    advance_clock,       // value: seconds
    toggle_free_fly,     // value: 1 near, 0 far
    take_over,           // the nearest driven vehicle's cab
    set_time_speed,      // value: the time factor
    toggle_debug_camera,
    toggle_daylight,
    toggle_wireframe,
    open_editor,
    toggle_debug_mode,
    move_consist,        // value: metres along each vehicle's direction
    push_consist,        // value: m/s added along each vehicle's direction
};

struct debug_key_state {
    bool shift = false;
    bool ctrl = false;
    bool debug_mode = false;
    bool free_fly = false;
    bool paused = false;
    // A cab exists and its vehicle is not under AI control.
    bool user_drives = false;
};

struct debug_effect {
    debug_action action = debug_action::none;
    int digit = 0;
    double value = 0.0;
};

debug_effect debug_key_effect(int key, const debug_key_state &state);

// Where the camera stands outside a vehicle. occupied_cab is the physics
// model's occupied-cab sign (-1, 0 or 1); side, direction are the vehicle's
// unit axes, width_m its width. Near: beside the cab, from the camera's own
// x and z; far: 50 m ahead of (or behind) the occupied cab and 10 m aside.
struct outside_view_inputs {
    glm::dvec3 camera{0.0};
    glm::dvec3 vehicle{0.0};
    glm::dvec3 side{1.0, 0.0, 0.0};
    glm::dvec3 direction{0.0, 0.0, 1.0};
    int occupied_cab = 0;
    double width_m = 0.0;
};
glm::dvec3 outside_camera_position(const outside_view_inputs &in, bool near);

// The occupied-cab sign with 0 counting as 1 (the camera looks forward from cab 0).
inline int cab_sign_or_one(int occupied_cab) {
    return occupied_cab == 0 ? 1 : occupied_cab;
}
