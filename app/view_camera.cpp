#include "app/view_camera.h"

#include "foundation/config.h"

#include <glm/gtc/matrix_transform.hpp>

view_camera Camera;

void view_camera::init(const glm::dvec3 &position_m, const glm::dvec3 &angles_rad, int camera_type) {
    position = position_m;
    angle = angles_rad;
    type = camera_type;
    up = glm::dvec3(0.0, 1.0, 0.0);
    velocity = glm::dvec3(0.0);
}

void view_camera::reset() {
    angle = glm::dvec3(0.0);
    rotation_offsets = glm::dvec3(0.0);
}

bool view_camera::on_command(const command_packet &command) {
    // not yet built
    return false;
}

void view_camera::rotate(double yaw_increment, double pitch_increment) {
    // not yet built
}

void view_camera::update() {
    // not yet built
}

void view_camera::aim_at_target() {
    // not yet built
}

bool view_camera::compose_view_matrix(glm::dmat4 &matrix) const {
    matrix = glm::rotate(matrix, -angle.z, glm::dvec3(0.0, 0.0, 1.0));
    matrix = glm::rotate(matrix, -angle.x, glm::dvec3(1.0, 0.0, 0.0));
    matrix = glm::rotate(matrix, -angle.y, glm::dvec3(0.0, 1.0, 0.0));
    if (type == cab && !DebugCameraFlag) {
        matrix *= glm::lookAt(position, look_at, up);
    } else {
        matrix = glm::translate(matrix, -position);
    }
    return true;
}

void view_camera::copy_from(const view_camera &other) {
    *this = other;
}
