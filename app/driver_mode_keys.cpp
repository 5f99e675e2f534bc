/*
 * Carries out the debugging keys. handle_debug_key logs the key, collects the modifiers and mode
 * flags into one state and lets debug_key_effect choose an action with a digit or a value, which
 * the switch then applies to the world, the cameras or the settings. Longer actions have their own
 * methods: one stores or recalls camera presets, another gives the user the nearest train and ends
 * by switching the view through toggle_free_fly.
 */
#include "app/driver_mode.h"

#include "ai/auto_driver.h"
#include "app/simulator_app.h"
#include "cab/driver_cab.h"
#include "events/event_scheduler.h"
#include "foundation/config.h"
#include "foundation/log.h"
#include "physics/vehicle_physics.h"
#include "scene/region_grid.h"
#include "simulation/simulation_time.h"
#include "simulation/weather_environment.h"
#include "simulation/world_state.h"
#include "vehicle/dynamic_object.h"

#include <GLFW/glfw3.h>

#include <cmath>
#include <cstdio>

namespace {

constexpr float take_over_radius_m = 50.0f;
constexpr double take_over_speed_limit_kmh = 5.0;
constexpr double degrees_per_radian = 57.2958;

// The window system's printable name, else our own; empty for keys without one.
std::string key_name(int key) {
    // Without a window the window system is not running and would report the query as an error.
    if (Application.window_at(0) != nullptr) {
        if (const char *name = glfwGetKeyName(key, 0); name != nullptr) {
            // GLFW owns this text and may replace it later, so it is copied into the returned
            // string.
            return name;
        }
    }
    return fixed_key_name(key);
}

// +1 for a vehicle placed the normal way round, -1 for a reversed one.
double own_direction(const TDynamicObject &vehicle) {
    return vehicle.Orientation == 1 ? 1.0 : -1.0;
}

// The cab's vehicle, then the vehicles ahead of it, then those behind it.
template <typename Visit> void walk_from_cab(TDynamicObject &start, Visit &&visit) {
    visit(start);
    int steps = 0;
    for (TDynamicObject *v = start.NextVehicle(); v != nullptr && steps < max_consist_walk; v = v->NextVehicle()) {
        visit(*v);
        ++steps;
    }
    for (TDynamicObject *v = start.PrevVehicle(); v != nullptr && steps < max_consist_walk; v = v->PrevVehicle()) {
        visit(*v);
        ++steps;
    }
}

bool user_drives_cab() {
    const TDriverCab *cab = simulation::World.driven_cab;
    return cab != nullptr && cab->vehicle != nullptr && cab->vehicle->Driver != nullptr &&
           !cab->vehicle->Driver->AIControlled;
}

} // namespace

void driver_mode::handle_debug_key(int key) {
    // A key without a name is not logged but can still have an effect.
    if (const std::string name = key_name(key); !name.empty()) {
        write_log(key_pressed_line(name, Global.shift_key, Global.ctrl_key));
    }
    debug_key_state state;
    state.shift = Global.shift_key;
    state.ctrl = Global.ctrl_key;
    state.debug_mode = DebugModeFlag;
    state.free_fly = FreeFlyModeFlag;
    state.paused = Global.pause_flags != 0;
    state.user_drives = user_drives_cab();
    const debug_effect effect = debug_key_effect(key, state);
    switch (effect.action) {
    case debug_action::none:
        break;
    case debug_action::schedule_key_event:
        // Where the scenario has no such event the pointer is null and the key does nothing.
        if (basic_event *event = m_keyevents[effect.digit]; event != nullptr) {
            Events.schedule(event, nullptr, 0.0);
        }
        break;
    case debug_action::camera_preset:
        apply_camera_preset(effect.digit);
        break;
    case debug_action::advance_clock:
        // Only the clock jumps; no physics is run here for the time skipped.
        simulation::Time.advance(effect.value);
        break;
    case debug_action::toggle_free_fly:
        // The value serves as a flag: anything but zero places the camera near the vehicle.
        toggle_free_fly(effect.value != 0.0);
        break;
    case debug_action::take_over:
        take_over_nearest();
        break;
    case debug_action::set_time_speed:
        Global.time_speed = effect.value;
        break;
    case debug_action::toggle_debug_camera:
        DebugCameraFlag = !DebugCameraFlag;
        break;
    case debug_action::toggle_daylight:
        Environment.toggle_daylight();
        break;
    case debug_action::toggle_wireframe:
        Global.wireframe = !Global.wireframe;
        break;
    case debug_action::open_editor:
        Application.stack_mode(mode_index::editor);
        break;
    case debug_action::toggle_debug_mode:
        DebugModeFlag = !DebugModeFlag;
        break;
    case debug_action::move_consist:
        // Needs a cab with a vehicle, which user_drives in the state reports. The sign keeps the
        // consist together: a value of 5 moves a normally placed vehicle by 5 and a reversed one
        // by -5.
        walk_from_cab(*simulation::World.driven_cab->vehicle,
                      [&](TDynamicObject &v) { v.MoveAlongTrack(effect.value * own_direction(v)); });
        break;
    case debug_action::push_consist:
        walk_from_cab(*simulation::World.driven_cab->vehicle, [&](TDynamicObject &v) {
            // Vehicles without physics have no velocity to change and are passed over.
            if (v.Physics) {
                v.Physics->Velocity += effect.value * own_direction(v);
            }
        });
        break;
    }
}

void driver_mode::apply_camera_preset(int digit) {
    // References, so storing a preset writes it into the settings, where later key presses find
    // it.
    glm::dvec3 &position = Global.free_camera_positions[digit];
    glm::dvec3 &angles = Global.free_camera_rotations_rad[digit];
    // A position exactly at the origin marks an empty slot: the first press stores the present
    // view there and later ones return to it.
    if (position == glm::dvec3(0.0)) {
        position = main_camera.position;
        angles = main_camera.angle;
        char line[256];
        // Angles are kept in radians but logged in degrees, so 1.5708 appears as about 90.
        std::snprintf(line, sizeof line, "camera %f %f %f %f %f %f %d endcamera", position.x, position.y, position.z,
                      angles.x * degrees_per_radian, angles.y * degrees_per_radian, angles.z * degrees_per_radian,
                      digit);
        write_log(line);
        return;
    }
    main_camera.init(position, angles, view_camera::free);
    // Published at once rather than at the next camera update.
    set_main_camera(main_camera);
}

// The speed is checked before anything changes: a refused take-over leaves the
// current train driven as it was.
void driver_mode::take_over_nearest() {
    if (simulation::World.region == nullptr) {
        return;
    }
    TDynamicObject *candidate =
        simulation::World.region->nearest_vehicle(Camera.position, take_over_radius_m, true, false).vehicle;
    if (candidate == nullptr || !candidate->Physics) {
        return;
    }
    // Velocity is in m/s, so the limit of 5 km/h is about 1.39 m/s: 1.3 gives 4.68 and passes, 1.5
    // gives 5.4 and is refused. Debug mode lifts the limit, and the absolute value covers both
    // directions.
    if (!DebugModeFlag && std::abs(candidate->Physics->Velocity) * 3.6 > take_over_speed_limit_kmh) {
        return;
    }
    if (TDriverCab *cab = simulation::World.driven_cab;
        cab != nullptr && cab->vehicle != nullptr && cab->vehicle->Driver != nullptr) {
        // The train being left goes to the AI before the new one is entered, so it stays with the
        // AI even if the entry fails.
        cab->vehicle->Driver->SetAIControl(true);
    }
    TDriverCab &cab = create_driven_cab();
    if (cab.EnterVehicle(candidate, false)) {
        candidate->Driver->SetAIControl(false);
        // Forgotten before the view is switched, or the viewer would be put at the place saved in
        // the previous cab.
        saved_viewer_position_.reset();
    } else {
        release_driven_cab();
    }
    if (simulation::World.driven_cab != nullptr) {
        // The call flips the view, so from free flight it takes the user into the new cab.
        toggle_free_fly(true);
    }
}
