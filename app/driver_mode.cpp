/*
 * Runs the simulation frame by frame and passes window input on to the panels and devices. The
 * constructor lends the panel layer two of the mode's stopwatches, set_up connects the sound
 * hooks, and activate places the cameras, binds the player's vehicle to a cab and looks up the key
 * events. step_frame then does a frame's work in a fixed order, sharing its state with the rest of
 * the program through simulation::World and Global. Input handlers offer most events to the panel
 * layer first and pass on what it does not take.
 */
#include "app/driver_mode.h"

#include "app/application_cursor.h"
#include "app/driver_ui.h"
#include "app/simulator_app.h"
#include "app/transcript_log.h"
#include "app/ui_layer.h"
#include "audio/audio_engine.h"
#include "audio/audio_hooks.h"
#include "cab/driver_cab.h"
#include "events/event_scheduler.h"
#include "foundation/command_queue.h"
#include "foundation/config.h"
#include "foundation/log.h"
#include "foundation/utilities.h"
#include "input/cab_feedback_device.h"
#include "input/companion_link.h"
#include "physics/vehicle_physics.h"
#include "render/renderer.h"
#include "scene/region_grid.h"
#include "simulation/item_tables.h"
#include "simulation/simulation_time.h"
#include "simulation/weather_environment.h"
#include "simulation/world_state.h"
#include "vehicle/dynamic_object.h"
#include "vehicle/vehicle_light_list.h"
#include "vehicle/vehicle_registry.h"

#include <GLFW/glfw3.h>

namespace {

constexpr const char *ghost_view = "ghostview";

// The sounds ask the driving mode whether the viewer leans out of the window,
// which is also the view the user's train's running noise is heard in.
bool viewer_looks_out() {
    return Global.window_view;
}

// Where a vehicle's sounds are: its centre and axes, silent once off the network.
sound_owner_pose vehicle_pose(const TDynamicObject &vehicle) {
    return {vehicle.Position, vehicle.Side, vehicle.Up, vehicle.Direction, vehicle.OnTrack};
}

// Returns an empty state when there is no cab or the cab has no vehicle, and reports cab 0 when
// the cab controls nothing.
driven_cab_state driven_cab() {
    const TDriverCab *cab = simulation::World.driven_cab;
    if (cab == nullptr || cab->vehicle == nullptr) {
        return {};
    }
    return {cab->vehicle, cab->controlled != nullptr ? cab->controlled->OccupiedCab : 0};
}

// Scenario names are read lower-cased like every token, the built-in default
// "VK38-424" keeps its capitals: the name as given first, then lower-cased.
TDynamicObject *find_player_vehicle(const std::string &name) {
    if (TDynamicObject *vehicle = simulation::Vehicles.find_by_name(name); vehicle != nullptr) {
        return vehicle;
    }
    return simulation::Vehicles.find_by_name(to_lower_copy(name));
}

// The pointer is the main window's, through the application.
driver_input_parts input_parts() {
    driver_input_parts parts;
    parts.cursor = std::make_unique<application_cursor>();
    return parts;
}

} // namespace

driver_mode::driver_mode() : m_input(input_parts()) {
    auto layer = std::make_shared<driver_ui>();
    // The panel receives the addresses of members of this mode, so it may use them only while the
    // mode exists and stays in place.
    layer->m_debugpanel.simulation_stopwatch = &simulation_timer_;
    layer->m_debugpanel.update_stopwatch = &update_timer_;
    m_userinterface = std::move(layer);
}

bool driver_mode::set_up() {
    // The hooks look at the world and the settings when called, so they follow later changes of
    // cab and view without being set again.
    AudioHooks.owner_pose = vehicle_pose;
    AudioHooks.driven_cab = driven_cab;
    AudioHooks.looking_out = viewer_looks_out;
    AudioHooks.outside_view = viewer_looks_out;
    return m_input.set_up();
}

void driver_mode::activate() {
    main_camera.init(Global.free_camera_positions[0], Global.free_camera_rotations_rad[0],
                     FreeFlyModeFlag ? view_camera::free : view_camera::cab);
    publish_cameras(true);

    // Only "ghostview" and a missing vehicle start the debug camera where the main one is.
    bool found = false;
    // With "ghostview" no search is made: found stays false and free flight is set up below
    // without an error in the log.
    if (Global.human_ctrl_vehicle != ghost_view) {
        TDynamicObject *vehicle = find_player_vehicle(Global.human_ctrl_vehicle);
        found = vehicle != nullptr;
        if (found) {
            write_log("Initializing player train, \"" + Global.human_ctrl_vehicle + "\"");
            TDriverCab &cab = create_driven_cab();
            if (cab.EnterVehicle(vehicle, false)) {
                write_log("Player train initialization OK");
                // Dropped before place_camera_in_cab, which would otherwise move the viewer to a
                // place saved in an earlier cab.
                saved_viewer_position_.reset();
                show_title();
                // The renderer draws the cab of the vehicle the camera is inside.
                vehicle->CameraInside = !FreeFlyModeFlag;
                // In free flight the same call puts the camera outside the vehicle instead.
                place_camera_in_cab();
            } else {
                // The vehicle was found, so the block for a missing one is skipped and free flight
                // has to be set here; the debug camera keeps its own place.
                write_error_log("Bad init: player train initialization failed");
                FreeFlyModeFlag = true;
                release_driven_cab();
                main_camera.type = view_camera::free;
            }
        } else {
            write_error_log("Bad scenario: failed to locate player train, \"" + Global.human_ctrl_vehicle + "\"");
        }
    }
    if (!found) {
        FreeFlyModeFlag = true;
        main_camera.type = view_camera::free;
        debug_camera.copy_from(main_camera);
    }
    for (int n = 0; n < 10; ++n) {
        // A single digit completes the name, so n = 7 looks up "keyctrl07". This runs however the
        // vehicle search ended.
        m_keyevents[n] = Events.event_by_name("keyctrl0" + std::to_string(n));
    }
}

// The order is the frame's: time first, then the physics it allows, then what
// reads the moved vehicles (viewer motion, cab, events, lights), then the
// real-time services and the camera, which the sounds and the renderer follow.
bool driver_mode::step_frame() {
    // Used for the clock at the start of the frame. The status check and the sounds further down
    // read the flags afresh, so a pause set during the frame already reaches them.
    const bool paused = Global.pause_flags != 0;
    frame_timer::advance_frame(paused);
    update_timer_.start();
    const double dt = frame_timer::frame_delta();
    if (!paused) {
        simulation::Time.advance(dt);
    }
    simulation::World.compute_clock_angles();
    Environment.tick();
    m_fixedloop.add(dt);

    // The sub-steps are run in groups: with calls_of_five at 2 and a remainder of 2, World.tick
    // gets the counts 5, 5 and 2. A remainder of 0 makes no extra call.
    const physics_plan plan = plan_physics(dt, physics_step_s, Global.full_physics);
    simulation_timer_.start();
    for (int call = 0; call < plan.calls_of_five; ++call) {
        simulation::World.tick(plan.step, 5);
    }
    if (plan.remainder != 0) {
        simulation::World.tick(plan.step, plan.remainder);
    }
    simulation_timer_.stop();

    // A frame may run this loop several times or not at all, so the viewer's sway moves in steps
    // of period_s whatever the frame rate.
    while (m_fixedloop.take()) {
        // A status goes out when the flags differ from those last sent; storing them keeps it from
        // being repeated on later ticks.
        if (Global.multiplayer != 0 && Global.pause_flags != m_pausesent) {
            companion_link::send_status(5, 3);
            m_pausesent = Global.pause_flags;
        }
        if (simulation::World.driven_cab != nullptr && main_camera.type == view_camera::cab && !DebugCameraFlag) {
            simulation::World.driven_cab->UpdateViewerMotion(m_fixedloop.period_s);
        }
    }

    // The inside view needs a cab. Without one, toggle_free_fly sets the flag and copies the main
    // camera to the debug one, leaving the main camera where it is.
    if (simulation::World.driven_cab == nullptr && !FreeFlyModeFlag) {
        toggle_free_fly(true);
    }
    // Done before the cab's update, so that the update already works on the new vehicle.
    if (Global.vehicle_change_request != nullptr) {
        change_vehicle();
    }
    if (TDriverCab *cab = simulation::World.driven_cab; cab != nullptr) {
        // The renderer draws the cab of World.driven_cab's vehicle.
        cab_timer_.start();
        cab->Update(dt);
        cab_timer_.stop();
    } else {
        // Nobody to run them: commands queued for the cab would all run at the
        // next entry (F5 would replay them).
        for (command_packet packet; CommandQueue.take_next(packet, command_target::vehicle);) {
        }
    }
    Events.tick();
    if (simulation::World.region != nullptr) {
        simulation::World.region->check_launchers();
    }
    VehicleLights.update();

    // Real seconds drive what follows, so the panels, the feedback device and the camera do not
    // depend on the simulation's speed.
    const double rdt = frame_timer::real_frame_delta();
    m_secondaryupdate.add(rdt);
    while (m_secondaryupdate.take()) {
        m_input.feedback.update();
        Transcripts.expire();
        if (m_userinterface != nullptr) {
            m_userinterface->refresh();
        }
        // Damping by fixed ticks slows the cameras at the same rate however long the frames are.
        damp_camera_velocity(main_camera);
        damp_camera_velocity(debug_camera);
    }
    update_camera(rdt);
    Environment.tick_precipitation();
    // Stopped here, so the time shown for the update includes neither the sounds nor the renderer.
    update_timer_.stop();

    if (simulation::World.region != nullptr) {
        simulation::World.region->refresh_sounds();
    }
    // A paused frame gives the sounds zero seconds, while the renderer still gets the real time.
    AudioEngine.tick(Global.pause_flags != 0 ? 0.0 : rdt);
    GfxRenderer.update_state(rdt);
    // Raised once the whole frame has run, so a reader that sees them set knows that at least one
    // frame is complete.
    simulation::World.ready = true;
    Global.driver_frame_done = true;
    return true;
}

void driver_mode::after_event_poll() {
    m_input.poll();
}

void driver_mode::handle_key(int key, int scancode, int action, int modifiers) {
    if (offer_key_to_layer(key, action, modifiers)) {
        return;
    }
    if (m_input.keyboard->on_key_event(key, action)) {
        return;
    }
    // Alt switches between pointing and turning the view. The key still goes to handle_debug_key,
    // and the return keeps it from being handled a second time below.
    if (Global.input_mouse && (key == GLFW_KEY_LEFT_ALT || key == GLFW_KEY_RIGHT_ALT) && action == GLFW_PRESS) {
        set_picking_mode(!Global.cursor_usable);
        handle_debug_key(key);
        return;
    }
    // Both a press and a key repeat act, so holding a key repeats its effect.
    if (action != GLFW_RELEASE) {
        handle_debug_key(key);
    }
}

void driver_mode::handle_cursor_move(double x, double y) {
    if (m_userinterface != nullptr && m_userinterface->handle_cursor_move(x, y)) {
        return;
    }
    // The captured pointer goes back to (0, 0) after a move, so the x and y passed on are the
    // distance moved: (3, -2) means 3 to the right and 2 up.
    if (!Global.cursor_usable) {
        Application.move_cursor(0.0, 0.0);
    }
    m_input.mouse.on_cursor_move(x, y);
}

void driver_mode::handle_mouse_button(int button, int action, int modifiers) {
    if (m_userinterface != nullptr && m_userinterface->handle_mouse_button(button, action)) {
        return;
    }
    m_input.mouse.on_button_event(button, action);
}

void driver_mode::handle_scroll(double x_offset, double y_offset) {
    m_input.mouse.on_wheel(x_offset, y_offset);
}

void driver_mode::set_picking_mode(bool enable) {
    if (enable) {
        Application.move_cursor(m_input.kept_pointer_position.x, m_input.kept_pointer_position.y);
        Application.set_cursor_mode(GLFW_CURSOR_NORMAL);
        Global.cursor_usable = true;
    } else {
        // Read before the pointer is captured and moved to (0, 0), since afterwards the place to
        // return to would be lost.
        m_input.kept_pointer_position = Application.cursor_position();
        Application.set_cursor_mode(GLFW_CURSOR_DISABLED);
        Application.move_cursor(0.0, 0.0);
        Global.cursor_usable = false;
    }
}

// Without a vehicle the name is empty and the title ends in "( @ scenery)".
void driver_mode::show_title() const {
    const TDriverCab *cab = simulation::World.driven_cab;
    const std::string vehicle = cab != nullptr && cab->vehicle != nullptr ? cab->vehicle->Name : std::string();
    Application.set_window_title(Global.window_title + " (" + vehicle + " @ " + Global.scenery_file + ")");
}

void driver_mode::publish_cameras(bool with_debug_camera) {
    set_main_camera(main_camera);
    if (with_debug_camera) {
        DebugCamera.copy_from(debug_camera);
    }
}
