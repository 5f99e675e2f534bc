#pragma once

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <cstdint>
#include <memory>

class basic_event;
class TSubModel;

// The movement of one sub-model of a scenery model instance: rotation and
// translation towards targets, and key-frame rotations. Owned by its instance's
// list. Header-only until the model subsystem builds instances; the fields are
// real, the movement not yet.
class TSubModelAnimation {
public:
    // Bits of Flags.
    static constexpr std::uint32_t rotating = 0x1;
    static constexpr std::uint32_t translating = 0x2;
    static constexpr std::uint32_t interpolating = 0x4;
    static constexpr std::uint32_t on_update_list = 0x80000000u;

    // Binds the sub-model and stops the rotation.
    void SetSubModel(TSubModel *submodel) {
        SubModel = submodel;
        RotationSpeed = 0.0;
    }
    // Sets the target and speed; with a completion event the animation joins
    // the global list, so that it arrives even while its instance is not drawn.
    void SetRotationTarget(const glm::dvec3 &angles, double speed) {
        RotationTarget = angles;
        RotationSpeed = speed;
        Flags |= rotating;
        join_update_list();
    }
    void SetTranslationTarget(const glm::dvec3 &offset, double speed) {
        TranslationTarget = offset;
        TranslationSpeed = speed;
        Flags |= translating;
        join_update_list();
    }
    // The event queued when a movement arrives.
    void SetCompletionEvent(basic_event *event) { CompletionEvent = event; }
    // The per-frame step (not yet built).
    void Update() {}
    // Hands the current values to the sub-model for this draw (not yet built).
    void Apply() {}
    // Aiming of "ik22" sub-models (not yet built).
    void UpdateIK() {}
    // Update on every animation of the global list (not yet built).
    static void UpdateAll() {}
    // Newest first: the animations with a completion event that were given a target.
    static inline TSubModelAnimation *global_update_list = nullptr;

    glm::dvec3 Rotation{0.0}; // degrees about x, y and z
    glm::dvec3 RotationTarget{0.0};
    double RotationSpeed = 0.0; // degrees per second; 0 = not moving
    glm::dvec3 Translation{0.0}; // model axes
    glm::dvec3 TranslationTarget{0.0};
    double TranslationSpeed = 0.0; // units per second; 0 = not moving
    glm::vec4 Quaternion{0.0f, 0.0f, 0.0f, 1.0f}; // x, y, z, w
    glm::vec4 StartQuaternion{0.0f, 0.0f, 0.0f, 1.0f};
    glm::vec4 TargetQuaternion{0.0f, 0.0f, 0.0f, 1.0f};
    float InterpolationPosition = 0.0f; // 0..1
    float InterpolationRate = 0.0f;     // per second; 0 = not interpolating
    TSubModel *SubModel = nullptr;       // not owned
    std::unique_ptr<float[]> Matrix;     // 4 x 4 of the current quaternion; made on the first key frame
    std::uint32_t Flags = 0;
    const void *MotionFrame = nullptr;     // current key frame of the motion data; null when none
    basic_event *CompletionEvent = nullptr; // not owned; null = none
    std::unique_ptr<TSubModelAnimation> NextInInstance;
    TSubModelAnimation *NextOnUpdateList = nullptr; // not owned

private:
    void join_update_list() {
        if (CompletionEvent != nullptr && (Flags & on_update_list) == 0) {
            NextOnUpdateList = global_update_list;
            global_update_list = this;
            Flags |= on_update_list;
        }
    }
};
