/*
 * Stores a sub-model's animation values and turns them into a transform on the top of the
 * renderer's matrix stack. The setters write the values with the current stamp, and ApplyAnimation
 * reads them later. Rotation, rotation_angles and translation act only while the stored stamp
 * equals the current one, so a sub-model shared by several users needs its values set again for
 * each of them. The clock, wind and sky kinds need no setter, since they take their angles from
 * the simulation time and Global.
 */
#include "model/submodel.h"

#include "foundation/config.h"
#include "render/matrix_stack_set.h"
#include "simulation/simulation_time.h"

#include <glm/ext/matrix_transform.hpp>
#include <glm/geometric.hpp>

#include <cmath>

namespace {

constexpr float radians_per_degree = 0.017453292f;
constexpr glm::vec3 x_axis{1.0f, 0.0f, 0.0f};
constexpr glm::vec3 y_axis{0.0f, 1.0f, 0.0f};
constexpr glm::vec3 z_axis{0.0f, 0.0f, 1.0f};

// glm::rotate multiplies on the right, so the new turn acts on vertices before everything m
// already holds; in a run of calls the last one acts first.
glm::mat4 rotated(const glm::mat4 &m, double angle_deg, const glm::vec3 &axis) {
    return glm::rotate(m, static_cast<float>(angle_deg) * radians_per_degree, axis);
}

double seconds_with_fraction() {
    const calendar_time &now = simulation::Time.data;
    return now.second + now.millisecond / 1000.0;
}

} // namespace

void TSubModel::AnimateRotation(const glm::vec3 &axis, float angle_deg) {
    rotation_axis = axis;
    rotation_angle = angle_deg;
    animation_stamp = current_animation_stamp;
    // A zero angle is stored but leaves the kinds alone: a sub-model not yet turned keeps its
    // declared kind, while one turned earlier stays a rotation and comes back to 0.
    if (angle_deg != 0.0f) {
        declared_animation = current_animation = animation_kind::rotation;
    }
}

void TSubModel::AnimateRotationAngles(double x_deg, double y_deg, double z_deg) {
    rotation_angles = glm::vec3(static_cast<float>(x_deg), static_cast<float>(y_deg), static_cast<float>(z_deg));
    animation_stamp = current_animation_stamp;
    declared_animation = current_animation = animation_kind::rotation_angles;
}

void TSubModel::AnimateTranslation(const glm::vec3 &offset) {
    translation = offset;
    animation_stamp = current_animation_stamp;
    declared_animation = current_animation = animation_kind::translation;
}

void TSubModel::AnimateTranslationXYZ(double x, double y, double z) {
    AnimateTranslation(glm::vec3(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)));
}

// Leaves both animation kinds as they are, so the angles feed whatever kind the sub-model already
// has, such as ik11.
void TSubModel::SetRotationAngles(const glm::vec2 &xy_deg, float z_deg) {
    rotation_angles = glm::vec3(xy_deg, z_deg);
    animation_stamp = current_animation_stamp;
}

void TSubModel::ApplyAnimation(int kind) {
    glm::mat4 m = OpenGLMatrices.top();
    const calendar_time &now = simulation::Time.data;
    const bool own_values = animation_stamp == current_animation_stamp;
    switch (kind) {
    case animation_kind::rotation:
        // A zero axis names no rotation; normalising it would give NaN.
        if (own_values && glm::dot(rotation_axis, rotation_axis) > 0.0f) {
            m = rotated(m, rotation_angle, rotation_axis);
        }
        break;
    case animation_kind::rotation_angles:
        if (own_values) {
            // An offset stored earlier by AnimateTranslation still acts here, because
            // AnimateRotationAngles does not clear it. Vertices turn about z, then y, then x, and
            // are moved last.
            m = glm::translate(m, translation);
            m = rotated(m, rotation_angles.x, x_axis);
            m = rotated(m, rotation_angles.y, y_axis);
            m = rotated(m, rotation_angles.z, z_axis);
        }
        break;
    case animation_kind::translation:
        if (own_values) {
            m = glm::translate(m, translation);
        }
        break;
    case animation_kind::seconds_jump:
        m = rotated(m, now.second * 6.0, y_axis);
        break;
    case animation_kind::minutes_jump:
        m = rotated(m, now.minute * 6.0, y_axis);
        break;
    case animation_kind::hours_jump:
        // The rates of the smooth hands, so a 12-hour dial shows the hour.
        m = rotated(m, now.hour * 30.0, y_axis);
        break;
    case animation_kind::hours24_jump:
        m = rotated(m, now.hour * 15.0, y_axis);
        break;
    case animation_kind::seconds:
        m = rotated(m, seconds_with_fraction() * 6.0, y_axis);
        break;
    case animation_kind::minutes:
        // Each second adds 0.1 degrees: at 10 minutes 30 seconds the hand stands at 3 + 60 = 63
        // degrees.
        m = rotated(m, seconds_with_fraction() * 0.1 + now.minute * 6.0, y_axis);
        break;
    case animation_kind::hours:
        m = rotated(m, Global.day_angle_deg * 2.0, y_axis);
        break;
    case animation_kind::hours24:
        m = rotated(m, Global.day_angle_deg, y_axis);
        break;
    case animation_kind::billboard: {
        // Only the position survives; rotation and scale gathered so far are dropped. The turn
        // then points local +z horizontally away from the origin of the matrix's space: t = (5, 0,
        // 0) gives atan2(5, 0), a quarter turn that carries z onto x.
        const glm::vec3 t(m[3]);
        m = glm::translate(glm::mat4(1.0f), t);
        m = glm::rotate(m, std::atan2(t.x, t.z), y_axis);
        break;
    }
    case animation_kind::wind:
        // One swing takes 12 seconds and peaks at 1.5 degrees at second 3. Five swings fill a
        // minute, so nothing jumps when the seconds wrap to 0.
        m = rotated(m, std::sin(seconds_with_fraction() * M_PI / 6.0) * 1.5, y_axis);
        break;
    case animation_kind::sky:
        m = rotated(m, Global.latitude_deg, x_axis);
        m = rotated(m, -std::fmod(Global.day_angle_deg, 360.0), y_axis);
        break;
    case animation_kind::ik11:
        m = rotated(m, rotation_angles.z, y_axis);
        m = rotated(m, rotation_angles.x, x_axis);
        break;
    case animation_kind::digiclk:
        // The matrix itself stays unchanged. A child whose name starts with '3' takes wheel angle
        // 3, negated, and turns once its own animation is applied, so this step has to come before
        // the children's.
        for (TSubModel *digit = child; digit != nullptr; digit = digit->next) {
            if (!digit->name.empty() && digit->name[0] >= '0' && digit->name[0] <= '5') {
                digit->AnimateRotation(y_axis, -Global.clock_wheel_angles_deg[digit->name[0] - '0']);
            }
        }
        break;
    default:
        break;
    }
    // Applied whatever the kind, after the animation's own transform, and used once; the matrix
    // pointed at must stay alive until this step.
    if (one_shot_matrix != nullptr) {
        m = m * *one_shot_matrix;
        one_shot_matrix = nullptr;
    }
    OpenGLMatrices.top() = m;
}
