#pragma once

#include "app/application_mode.h"
#include "app/driving_rules.h"
#include "app/view_camera.h"
#include "foundation/timer.h"
#include "input/driver_input_set.h"

#include <glm/vec3.hpp>

#include <array>
#include <optional>

class basic_event;
class TDynamicObject;

// The mode in which the simulation runs and the user drives: each frame it
// advances time, the physics in sub-steps of at most 0.01 s, the cab, events,
// lights, sounds and the camera; it binds the user's vehicle to the cab when
// activated, routes input to its devices and offers the debugging keys.
class driver_mode : public application_mode {
public:
    driver_mode();

    // The input set's set-up.
    bool set_up() override;
    bool step_frame() override;
    // Camera preset 0, the player's train (or "ghostview") and the key events.
    void activate() override;
    void deactivate() override {}
    void handle_key(int key, int scancode, int action, int modifiers) override;
    void handle_cursor_move(double x, double y) override;
    void handle_mouse_button(int button, int action, int modifiers) override;
    void handle_scroll(double x_offset, double y_offset) override;
    // The input set's poll.
    void after_event_poll() override;

    // Logs the key's name and acts on the debugging-key table.
    void handle_debug_key(int key);
    // True: the pointer shows and works the cab's controls; false: it is
    // captured and turns the view.
    void set_picking_mode(bool enable);
    // Out of the cab (beside it when near, else 50 m off) or back in.
    void toggle_free_fly(bool near);
    void place_camera_outside(bool near);
    void place_camera_in_cab();
    // The cab moves to the pending vehicle of the consist.
    void change_vehicle();
    // Look-around, zoom, the camera's own update, the driver's head angles and
    // the side-window view; real seconds.
    void update_camera(double dt);

    // Stopwatches of the simulation's sub-steps and of the whole frame update,
    // decayed sums in milliseconds, for the debug panel.
    const frame_timer::section_timer &simulation_stopwatch() const { return simulation_timer_; }
    const frame_timer::section_timer &update_stopwatch() const { return update_timer_; }
    // The cab's update alone, for the frame's split.
    const frame_timer::section_timer &cab_stopwatch() const { return cab_timer_; }

    driver_input_set m_input;
    // "keyctrl00" to "keyctrl09"; null where the scenario has none.
    std::array<basic_event *, 10> m_keyevents{};
    view_camera main_camera;
    view_camera debug_camera;
    // The vehicle the camera last looked at without a cab.
    TDynamicObject *m_targetvehicle = nullptr;
    // The 50 Hz tick in real time.
    fixed_ticks m_secondaryupdate{0.02, 0.0};
    static constexpr double physics_step_s = 0.01;
    // The fixed loop in simulated time; it starts full so the first frame runs one step.
    fixed_ticks m_fixedloop{0.02, 0.02};
    // Pause flags last sent to the companion program.
    std::uint32_t m_pausesent = 0;

private:
    // F5: the cab of the nearest driven vehicle within 50 m.
    void take_over_nearest();
    void apply_camera_preset(int digit);
    // The window's title: " (" + vehicle + " @ " + scenery + ")" after the settings' title.
    void show_title() const;
    // The cameras into the global copies the renderer and the listener read;
    // the debug camera only when asked (at activation and while it is in use).
    void publish_cameras(bool with_debug_camera);

    frame_timer::section_timer simulation_timer_;
    frame_timer::section_timer update_timer_;
    frame_timer::section_timer cab_timer_;
    // The viewer's place in the cab when the user last stepped out; taken back
    // on the way in. Forgotten when another vehicle is entered.
    std::optional<glm::dvec3> saved_viewer_position_;
};
