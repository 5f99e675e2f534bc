#pragma once

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

struct command_packet;

// The viewpoint of the driving and editor modes: a position with three angles
// that follows the driver's cab (cab camera) or flies freely (free camera).
class view_camera {
public:
    enum camera_type : int {
        cab = 0,
        free = 1,
    };

    // Sets position, angles and type; up becomes (0, 1, 0) and the velocity 0.
    // The look-at point, the target speeds and the rotation accumulators stay.
    void init(const glm::dvec3 &position_m, const glm::dvec3 &angles_rad, int camera_type);
    // The three angles and the three rotation accumulators become 0.
    void reset();
    // Takes the camera commands (ids 104 to 108); false for any other command.
    bool on_command(const command_packet &command);
    void rotate(double yaw_increment, double pitch_increment);
    // Per frame: commands, velocity, free-camera motion and rotation smoothing.
    void update();
    // Points the camera at the look-at point.
    void aim_at_target();
    // Multiplies the view rotation (roll, then pitch, then yaw, each negated) onto
    // the matrix, then for a cab camera while the debug camera is off the look-at
    // matrix toward the look-at point, otherwise the translation by -position.
    bool compose_view_matrix(glm::dmat4 &matrix) const;
    void copy_from(const view_camera &other);

    int type = cab;
    glm::dvec3 angle{0.0}; // radians: pitch (about x), yaw (about y), roll (about z)
    glm::dvec3 position{0.0}; // world metres
    glm::dvec3 look_at{0.0};
    glm::dvec3 up{0.0, 1.0, 0.0};
    // Camera frame: x sideways, y vertical, z forward.
    glm::dvec3 velocity{0.0};
    glm::dvec3 target_speed{0.0};
    // Pending pitch, yaw and roll turns.
    glm::dvec3 rotation_offsets{0.0};
};

// The camera that the rest of the program reads: the modes copy their current
// camera into it every frame. Its position is also the listener's.
extern view_camera Camera;
