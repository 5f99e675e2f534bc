#include "model/instance_animation.h"

#include "events/event_scheduler.h"
#include "foundation/numeric.h"
#include "model/motion_data.h"
#include "model/submodel.h"

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double degrees_per_radian = 57.29577951308232;
// Squared distance below which a translation has arrived.
constexpr double arrival_distance_sq = 0.0001;

// Spherical interpolation from one unit quaternion to another, the shorter way:
// a target on the far side is negated (in place, so the arrival takes the same
// sign). Nearly equal ones blend linearly, where the sine would vanish.
glm::vec4 slerp(const glm::vec4 &from, glm::vec4 &to, float position) {
    float cosine = glm::dot(from, to);
    if (cosine < 0.0f) {
        to = -to;
        cosine = -cosine;
    }
    float from_weight = 1.0f - position;
    float to_weight = position;
    if (!(cosine > 0.9999f)) {
        const float angle = std::atan2(std::sqrt(1.0f - cosine * cosine), cosine);
        const float sine = std::sin(angle);
        from_weight = std::sin((1.0f - position) * angle) / sine;
        to_weight = std::sin(position * angle) / sine;
    }
    return quaternion_normalize(from * from_weight + to * to_weight);
}

} // namespace

glm::vec4 quaternion_normalize(const glm::vec4 &q) {
    const float length_sq = glm::dot(q, q);
    if (length_sq == 1.0f) {
        return q;
    }
    if (length_sq == 0.0f || !std::isfinite(length_sq)) {
        return glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
    }
    return q / std::sqrt(length_sq);
}

TSubModelAnimation::~TSubModelAnimation() {
    if ((Flags & on_update_list) != 0) {
        RemoveFromUpdateList(this);
    }
    // The rest of the instance's list goes one by one: a long list must not
    // recurse through every destructor.
    std::unique_ptr<TSubModelAnimation> rest = std::move(NextInInstance);
    while (rest != nullptr) {
        rest = std::move(rest->NextInInstance);
    }
}

void TSubModelAnimation::SetRotationTarget(const glm::dvec3 &angles_deg, double speed_deg_per_s) {
    RotationTarget = angles_deg;
    RotationSpeed = speed_deg_per_s;
    Flags |= rotating;
    join_update_list();
}

void TSubModelAnimation::SetTranslationTarget(const glm::dvec3 &offset, double speed_per_s) {
    TranslationTarget = offset;
    TranslationSpeed = speed_per_s;
    Flags |= translating;
    join_update_list();
}

void TSubModelAnimation::join_update_list() {
    if (CompletionEvent != nullptr && (Flags & on_update_list) == 0) {
        NextOnUpdateList = global_update_list;
        global_update_list = this;
        Flags |= on_update_list;
    }
}

void TSubModelAnimation::RemoveFromUpdateList(TSubModelAnimation *animation) {
    for (TSubModelAnimation **link = &global_update_list; *link != nullptr; link = &(*link)->NextOnUpdateList) {
        if (*link == animation) {
            *link = animation->NextOnUpdateList;
            break;
        }
    }
    animation->NextOnUpdateList = nullptr;
    animation->Flags &= ~on_update_list;
}

void TSubModelAnimation::queue_completion() const {
    if (CompletionEvent != nullptr) {
        Events.schedule(CompletionEvent, nullptr, 0.0);
    }
}

void TSubModelAnimation::UpdateAll(double dt) {
    for (TSubModelAnimation *animation = global_update_list; animation != nullptr;
         animation = animation->NextOnUpdateList) {
        animation->Update(dt);
    }
}

void TSubModelAnimation::Update(double dt) {
    if (SubModel == nullptr) {
        return;
    }
    // Speeds count by their size: a negative one would move away from the
    // target and never arrive.
    if (TranslationSpeed != 0.0) {
        const glm::dvec3 remaining = TranslationTarget - Translation;
        const double distance_sq = glm::dot(remaining, remaining);
        if (distance_sq >= arrival_distance_sq) {
            const double step = dt * std::fabs(TranslationSpeed);
            if (distance_sq > step * step) {
                Translation += remaining * (step / std::sqrt(distance_sq));
            } else {
                Translation = TranslationTarget;
            }
        } else {
            // Arrival is noticed one step after reaching the target.
            TranslationSpeed = 0.0;
            Translation = TranslationTarget;
            if (glm::dot(TranslationTarget, TranslationTarget) <= arrival_distance_sq) {
                Flags &= ~translating; // back at rest: nothing to apply any more
            }
            queue_completion();
        }
    }
    if (RotationSpeed != 0.0) {
        bool moving = false;
        for (int axis = 0; axis < 3; ++axis) {
            const double remaining = RotationTarget[axis] - Rotation[axis];
            const double step = dt * std::fabs(RotationSpeed) * sign_of(remaining);
            Rotation[axis] = std::fabs(remaining) <= std::fabs(step) ? RotationTarget[axis] : Rotation[axis] + step;
            // Into (-360, 360), exactly as whole turns taken off one by one. An
            // axis whose wrapped angle misses its target (one beyond a full
            // turn) is still moving.
            Rotation[axis] = std::fmod(Rotation[axis], 360.0);
            moving = moving || Rotation[axis] != RotationTarget[axis];
        }
        if (Rotation == glm::dvec3(0.0)) {
            Flags &= ~rotating;
        }
        if (!moving) {
            RotationSpeed = 0.0;
            queue_completion();
        }
    }
    if (InterpolationRate != 0.0f) {
        InterpolationPosition += static_cast<float>(InterpolationRate * dt);
    }
}

void TSubModelAnimation::Apply() {
    if (SubModel == nullptr) {
        return;
    }
    // The rotation kind translates too, so it is set last: a part that both
    // moves and turns keeps both, and a turning part takes this instance's
    // offset rather than one another user left on the shared sub-model.
    if ((Flags & (rotating | translating)) != 0) {
        SubModel->AnimateTranslationXYZ(Translation.x, Translation.y, Translation.z);
    }
    if ((Flags & rotating) != 0) {
        SubModel->AnimateRotationAngles(Rotation.x, Rotation.y, Rotation.z);
    }
    if ((Flags & interpolating) == 0) {
        return;
    }
    if (InterpolationRate > 0.0f) {
        if (InterpolationPosition >= 1.0f) {
            InterpolationRate = 0.0f;
            Quaternion = TargetQuaternion;
            // Only on arrival: a turn that starts from the rest pose shows the
            // identity at its first draw and must go on.
            if (Quaternion.w == 1.0f) {
                Flags &= ~interpolating;
            }
            queue_completion();
        } else {
            Quaternion = slerp(StartQuaternion, TargetQuaternion, InterpolationPosition);
        }
    }
    if (Matrix == nullptr) {
        Matrix = std::make_unique<glm::mat4>(1.0f);
    }
    *Matrix = glm::mat4_cast(glm::quat(Quaternion.w, Quaternion.x, Quaternion.y, Quaternion.z));
    SubModel->one_shot_matrix = Matrix.get();
}

void TSubModelAnimation::UpdateIK() {
    if (SubModel == nullptr || SubModel->declared_animation != animation_kind::ik22) {
        return;
    }
    const TSubModel *arm = SubModel->child;
    if (arm == nullptr || arm->matrix == nullptr || arm->child == nullptr) {
        return;
    }
    glm::vec3 end;
    arm->child->CurrentOffset(end);
    end += glm::vec3((*arm->matrix)[3]);
    const double pitch = std::atan2(end.z, std::hypot(end.x, end.y)) * degrees_per_radian;
    const double yaw = -std::atan2(end.y, end.x) * degrees_per_radian;
    SubModel->SetRotationAngles(glm::vec2(static_cast<float>(pitch), 0.0f), static_cast<float>(yaw));
}

void TSubModelAnimation::StartMotionFrame(double rate) {
    if (MotionFrame == nullptr) {
        return;
    }
    const vmd::key_frame key = vmd::read_key_frame(MotionFrame);
    // Kept a float, like the interpolation it drives.
    rate = std::min(rate, static_cast<double>(std::numeric_limits<float>::max()));
    TranslationTarget = key.translation;
    if (key.translation != glm::dvec3(0.0) || Translation != glm::dvec3(0.0)) {
        Flags |= translating;
        if (rate > 0.0) {
            // The distance over the same 1 / rate seconds as the rotation, so
            // the position arrives with it at the key frame.
            TranslationSpeed = rate * glm::length(TranslationTarget - Translation);
        } else {
            Translation = TranslationTarget;
        }
    }
    if (Matrix == nullptr) {
        Matrix = std::make_unique<glm::mat4>(1.0f);
    }
    Flags |= interpolating;
    StartQuaternion = Quaternion;
    TargetQuaternion = key.rotation;
    if (rate > 0.0) {
        InterpolationPosition = 0.0f;
        InterpolationRate = static_cast<float>(rate);
    } else {
        InterpolationRate = 0.0f;
        InterpolationPosition = 1.0f;
        Quaternion = TargetQuaternion;
    }
}
