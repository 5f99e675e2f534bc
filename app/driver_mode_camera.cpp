/*
 * Places the main camera in the cab or outside it and works out the view for each frame.
 * toggle_free_fly and change_vehicle first change the flags and the cab, then call the placing
 * methods, which read both. update_camera takes the mouse and keys, lets the active camera update
 * itself and, in the cab view, replaces its position with the one the cab gives. The viewer's head
 * angles pass between cab and camera in both directions, and the finished cameras are published at
 * the end.
 */
#include "app/driver_mode.h"

#include "ai/auto_driver.h"
#include "cab/driver_cab.h"
#include "foundation/config.h"
#include "input/keyboard_input.h"
#include "physics/brakes/driver_handle.h"
#include "physics/vehicle_physics.h"
#include "scene/region_grid.h"
#include "simulation/world_state.h"
#include "vehicle/dynamic_object.h"

#include <GLFW/glfw3.h>
#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

namespace {

// Squared, so it compares with a dot product without taking a root: 1500 m becomes 2,250,000.
constexpr double look_at_vehicle_range_m2 = 1500.0 * 1500.0;
constexpr float near_vehicle_radius_m = 300.0f;
constexpr float far_vehicle_radius_m = 1000.0f;
// At 15 per second the whole range from 1.0 to 4.5 takes 3.5 / 15, about 0.23 s.
constexpr float zoom_rate_per_s = 15.0f;
constexpr float zoom_max = 4.5f;
constexpr float zoom_min = 1.0f;

// The head's tilt from the viewer's sway: the roll factor and the pitch factor
// of the cab's "mechspring:" line.
double sway_roll(const TDriverCab &cab, double across) {
    return std::atan(cab.mechSpring[4] * across);
}
// Halving keeps the pitch under 45 degrees. Unlike the roll, it is taken from the sway's velocity
// for every caller.
double sway_pitch(const TDriverCab &cab) {
    return std::atan(cab.mechSpring[5] * cab.swayVelocity.z) * 0.5;
}

// Zero means either no occupied cab or no physics, so callers that need a direction must deal with
// 0 themselves.
int occupied_cab_of(const TDynamicObject &vehicle) {
    return vehicle.Physics ? vehicle.Physics->OccupiedCab : 0;
}

void leave_cab_view(TDynamicObject &vehicle) {
    vehicle.CameraInside = false;
    vehicle.SetModelOffset(0.0, 0.0, 0.0);
}

} // namespace

// The flag is flipped first and the branches act on its new value; when there is nothing to enter
// it is set back. The near argument matters only on the way out.
void driver_mode::toggle_free_fly(bool near) {
    FreeFlyModeFlag = !FreeFlyModeFlag;
    TDriverCab *cab = simulation::World.driven_cab;
    if (FreeFlyModeFlag) {
        if (cab != nullptr) {
            saved_viewer_position_ = cab->viewerPosition;
            if (cab->vehicle != nullptr) {
                cab->vehicle->CameraInside = false;
            }
            place_camera_outside(near);
        }
        debug_camera.copy_from(main_camera);
    } else if (cab == nullptr || cab->vehicle == nullptr) {
        // Nothing to enter.
        FreeFlyModeFlag = true;
    } else {
        cab->vehicle->CameraInside = true;
        cab->vehicle->SetModelOffset(0.0, 0.0, 0.0);
        // Reset before the camera is placed, because place_camera_in_cab reads the sway to tilt
        // the head.
        cab->ResetViewerMotion();
        place_camera_in_cab();
        // Comes after the placing, so the tick starts from the saved viewer position if one has
        // just been put back.
        cab->UpdateViewerMotion(m_fixedloop.period_s);
    }
    show_title();
}

// Uses the cab's vehicle, or without one the vehicle last looked at; with neither, the camera
// stays where it is.
void driver_mode::place_camera_outside(bool near) {
    const TDriverCab *cab = simulation::World.driven_cab;
    const TDynamicObject *vehicle = cab != nullptr && cab->vehicle != nullptr ? cab->vehicle : m_targetvehicle;
    if (vehicle == nullptr) {
        return;
    }
    outside_view_inputs in;
    in.camera = main_camera.position;
    in.vehicle = vehicle->Position;
    in.side = vehicle->Side;
    in.direction = vehicle->Direction;
    in.occupied_cab = occupied_cab_of(*vehicle);
    // A vehicle without physics is taken as having no width.
    in.width_m = vehicle->Physics ? vehicle->Physics->W : 0.0;
    main_camera.position = outside_camera_position(in, near);
    main_camera.look_at = vehicle->Position;
    // Position and target must both be set by now, since the aim follows from the two.
    main_camera.aim_at_target();
}

void driver_mode::place_camera_in_cab() {
    main_camera.reset();
    TDriverCab *cab = simulation::World.driven_cab;
    if (cab == nullptr || cab->vehicle == nullptr) {
        place_camera_outside(false);
        return;
    }
    if (FreeFlyModeFlag) {
        cab->vehicle->SetModelOffset(0.0, 0.0, 0.0);
        place_camera_outside(false);
        return;
    }
    const TDynamicObject &vehicle = *cab->vehicle;
    main_camera.position = cab->ViewerWorldPosition();
    // The cab and the camera hold the same two angles with x and y exchanged; update_camera writes
    // them back with the same exchange.
    main_camera.angle.x = cab->driverAngle.y;
    main_camera.angle.y = cab->driverAngle.x;
    // The offset, not the velocity as the frame's update uses: the head stands where the sway left it.
    main_camera.angle.z = sway_roll(*cab, cab->swayOffset.x);
    main_camera.angle.x -= sway_pitch(*cab);
    // The target lies 5 m along the vehicle's direction, reversed for cab -1; cab 0 counts as 1,
    // so the target never falls on the camera itself.
    main_camera.look_at =
        main_camera.position + vehicle.Direction * 5.0 * static_cast<double>(cab_sign_or_one(occupied_cab_of(vehicle)));
    // The saved place is kept after use, so a right click in the cab view with the pointer
    // captured brings the viewer back to it as well.
    if (saved_viewer_position_) {
        cab->viewerPosition = *saved_viewer_position_;
    }
}

// Releases the old vehicle, hands its driver over, then binds and activates the new one. The
// request is cleared on both ways out, or step_frame would repeat the change in the next frame.
void driver_mode::change_vehicle() {
    TDynamicObject *target = Global.vehicle_change_request;
    TDriverCab *cab = simulation::World.driven_cab;
    if (cab == nullptr || target == nullptr) {
        Global.vehicle_change_request = nullptr;
        return;
    }
    if (TDynamicObject *left = cab->vehicle; left != nullptr) {
        TAutoDriver *driver = left->Driver.get();
        // A vehicle driven by the AI keeps its driver and its cab settings when the user's cab
        // leaves it.
        const bool user_driven = driver != nullptr && !driver->AIControlled;
        if (user_driven && left->Physics) {
            TVehiclePhysics &physics = *left->Physics;
            // Called while OccupiedCab still tells which cab is being left.
            physics.DeactivateCab();
            physics.OccupiedCab = 0;
            if (physics.TrainHandle) {
                physics.SetTrainBrakePosition(physics.TrainHandle->PositionValue(4));
            }
            left->CabBound = false;
        }
        leave_cab_view(*left);
        if (user_driven) {
            // Handed over before target->Driver is tested below, so the test sees the driver the
            // target has after the move.
            driver->TransferToVehicle(target);
        }
    }
    cab->BindVehicle(target);
    Global.human_ctrl_vehicle = target->Name;
    if (target->Driver != nullptr && !target->Driver->AIControlled && target->Physics) {
        TVehiclePhysics &physics = *target->Physics;
        // As a cab change leaves the handle's state after moving it.
        if (physics.BrakeSystem == 1 && physics.BCPN > 0) {
            physics.HandlePipePressure = physics.PipePressure;
        }
        physics.ActivateCab();
        target->CabBound = true;
    }
    if (target->Physics) {
        // The parts of the path are joined as they are, so AssetPath must end with its separator:
        // "a/b/" and "c" give "a/b/c.mmd".
        cab->LoadCab(target->Physics->OccupiedCab, target->AssetPath + target->Physics->DefinitionName + ".mmd");
    }
    saved_viewer_position_.reset();
    // In free flight the cab changes but the camera stays where it is.
    if (!FreeFlyModeFlag) {
        target->CameraInside = true;
        target->SetModelOffset(0.0, 0.0, 0.0);
        cab->ResetViewerMotion();
        place_camera_in_cab();
    }
    Global.vehicle_change_request = nullptr;
}

void driver_mode::update_camera(double dt) {
    TDriverCab *cab = simulation::World.driven_cab;
    const TDynamicObject *cab_vehicle = cab != nullptr ? cab->vehicle : nullptr;
    // The left and right buttons steer the view only while the pointer is captured.
    if (!Global.cursor_usable) {
        if (m_input.mouse.button_state(GLFW_MOUSE_BUTTON_LEFT) == GLFW_PRESS) {
            main_camera.reset();
            // main_camera has just been reset, so distances are measured from the published copy.
            const glm::dvec3 from = Camera.position;
            if (cab_vehicle != nullptr && glm::dot(cab_vehicle->Position - from, cab_vehicle->Position - from) <
                                              look_at_vehicle_range_m2) {
                main_camera.look_at = cab_vehicle->Position;
            } else if (simulation::World.region != nullptr) {
                // The wider search runs only when nothing is found within 300 m.
                scene::nearest_vehicle_result found =
                    simulation::World.region->nearest_vehicle(from, near_vehicle_radius_m, false, false);
                if (found.vehicle == nullptr) {
                    found = simulation::World.region->nearest_vehicle(from, far_vehicle_radius_m, false, false);
                }
                if (found.vehicle != nullptr) {
                    // Distances are squared, so the factor 100 means ten times as far: with the
                    // nearest vehicle 50 m away, the earlier target is kept while it is within 500
                    // m. This stops the view from jumping to whatever passes close by.
                    const bool keep = m_targetvehicle != nullptr &&
                                      glm::dot(m_targetvehicle->Position - from, m_targetvehicle->Position - from) <
                                          100.0 * found.distance_squared;
                    if (!keep) {
                        m_targetvehicle = found.vehicle;
                    }
                }
                // With nothing in range, an earlier target is still looked at.
                if (m_targetvehicle != nullptr) {
                    main_camera.look_at = m_targetvehicle->Position;
                }
            }
            if (FreeFlyModeFlag) {
                main_camera.aim_at_target();
            }
        } else if (m_input.mouse.button_state(GLFW_MOUSE_BUTTON_RIGHT) == GLFW_PRESS) {
            place_camera_in_cab();
        }
    }

    // Zoom works in picking mode too. A frame of 0.02 s changes it by 0.3, within the limits, and
    // letting go brings it back to 1.0 at the same rate.
    if (m_input.mouse.button_state(GLFW_MOUSE_BUTTON_MIDDLE) == GLFW_PRESS) {
        Global.zoom_factor = std::min(Global.zoom_factor + zoom_rate_per_s * static_cast<float>(dt), zoom_max);
    } else {
        Global.zoom_factor = std::max(Global.zoom_factor - zoom_rate_per_s * static_cast<float>(dt), zoom_min);
    }

    if (DebugCameraFlag) {
        debug_camera.update();
    } else {
        main_camera.update();
    }
    // window_view still holds the last frame's value here, so it must be read before it is
    // cleared. After a window view the camera's angles belong to that view and must not become the
    // driver's head angles.
    if (!FreeFlyModeFlag && !Global.window_view && cab != nullptr) {
        cab->driverAngle = {static_cast<float>(main_camera.angle.y), static_cast<float>(main_camera.angle.x)};
    }
    Global.window_view = false;

    if (cab_vehicle != nullptr && main_camera.type == view_camera::cab && !DebugCameraFlag) {
        const int cab_sign = occupied_cab_of(*cab_vehicle);
        const double c = cab_sign;
        const bool left = keyboard_input::key_state(GLFW_KEY_LEFT) != 0;
        const bool right = keyboard_input::key_state(GLFW_KEY_RIGHT) != 0;
        if (Global.ctrl_key && (left || right)) {
            Global.window_view = true;
            main_camera.position = cab_vehicle->Position + cab->WindowViewPosition(left);
            main_camera.angle.y = 0.0;
            // Without an occupied cab the product with c would be zero and the target would fall
            // on the camera, so this case comes first.
            if (c == 0.0) {
                main_camera.look_at = main_camera.position - cab_vehicle->Direction;
            } else if (Global.shift_key) {
                const double m = left ? -1.0 : 1.0;
                // For the left arrow in cab 1, m * c is -1 and the view goes along +Side; in cab
                // -1 it goes along -Side.
                main_camera.look_at = main_camera.position - cab_vehicle->Side * m * c;
            } else {
                main_camera.look_at = main_camera.position - cab_vehicle->Direction * c;
            }
            main_camera.angle.z = sway_roll(*cab, cab->swayOffset.x);
            main_camera.angle.x = sway_pitch(*cab);
            main_camera.up = cab_vehicle->Up;
        } else {
            main_camera.angle.x = cab->driverAngle.y;
            main_camera.angle.y = cab->driverAngle.x;
            main_camera.position = cab->ViewerWorldPosition();
            if (Global.pause_flags == 0) {
                main_camera.angle.z = sway_roll(*cab, cab->swayVelocity.x);
                main_camera.angle.x -= sway_pitch(*cab);
            }
            main_camera.look_at =
                main_camera.position + cab_vehicle->Direction * 5.0 * static_cast<double>(cab_sign_or_one(cab_sign));
            // The vehicle's own up axis makes the view lean with it.
            main_camera.up = cab_vehicle->Up;
        }
    }
    publish_cameras(DebugCameraFlag);
}
