#pragma once

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

struct command_packet;

// The viewpoint of the driving and editor modes: a position with three angles
// that follows the driver's cab (cab camera) or flies freely (free camera). A
// plain record: the modes keep their own cameras and copy the current one into
// the global Camera.
//
// No NaN or infinity is taken in through the operations: a command with a
// non-finite parameter is consumed and ignored, and a step whose result would
// not be finite leaves the value as it was.
class view_camera {
public:
    enum camera_type : int {
        cab = 0,
        free = 1,
    };

    // Sets position, angles and type; up becomes (0, 1, 0) and the velocity 0.
    // The look-at point, the target speeds and the rotation accumulators stay.
    // A non-finite position or angle vector is not taken.
    void init(const glm::dvec3 &position_m, const glm::dvec3 &angles_rad, int camera_type);
    // The three angles and the three rotation accumulators become 0.
    void reset();
    // Takes the camera commands viewturn, movehorizontal, movehorizontalfast,
    // movevertical and moveverticalfast (true); false, with nothing changed, for
    // any other command.
    bool on_command(const command_packet &command);
    // Adds the turns to the pending pitch and yaw; the update applies them smoothly.
    void rotate(double yaw_increment_rad, double pitch_increment_rad);
    // Per frame, in real time (it moves while the simulation is paused): follows
    // the free-fly flag, drains the camera's command queue, moves the velocity
    // toward the targets, moves a free camera and smooths the pending turns.
    void update();
    // Turns the camera toward a point 3 m above the look-at point.
    void aim_at_target();
    // Multiplies onto the matrix the turns by -roll (about z), -pitch (about x) and
    // -yaw (about y), then for a cab camera while the debug camera is off the
    // look-at matrix toward the look-at point, otherwise the translation by
    // -position. The translation serves also when the look-at form has no
    // direction (look-at point at the position, up along the view). True.
    bool compose_view_matrix(glm::dmat4 &matrix) const;
    void copy_from(const view_camera &other);

    int type = cab;
    glm::dvec3 angle{0.0}; // radians: pitch (about x), yaw (about y), roll (about z)
    glm::dvec3 position{0.0}; // world metres
    // Aimed at by the cab camera's view matrix and by aim_at_target.
    glm::dvec3 look_at{0.0};
    glm::dvec3 up{0.0, 1.0, 0.0};
    // Camera frame: x sideways, y vertical, z forward (forward is -z); metres per
    // second before the update's factor 5.
    glm::dvec3 velocity{0.0};
    // Set by the move commands, same axes; the velocity approaches them.
    glm::dvec3 target_speed{0.0};
    // Pending pitch, yaw and roll turns, radians (roll is never fed).
    glm::dvec3 rotation_offsets{0.0};
};

// The camera that the rest of the program reads (the renderer, the audio
// listener, sounds near the camera). Write it through set_main_camera.
extern view_camera Camera;
// The camera that takes the user's movement while the debug-camera flag is set.
extern view_camera DebugCamera;

// Copies a mode's camera into Camera and its position and angles into the
// settings record's view_camera state, so both always agree.
void set_main_camera(const view_camera &camera);

// The modes' 50 Hz velocity damping: each component x 0.65, 0 below 0.01 in
// magnitude.
void damp_camera_velocity(view_camera &camera);
