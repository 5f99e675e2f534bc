#pragma once

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <cstdint>
#include <memory>

class basic_event;
class TSubModel;

// (x, y, z, w) scaled to length 1; unchanged at length 1, the identity at
// length 0 and for components that are not finite.
glm::vec4 quaternion_normalize(const glm::vec4 &q);

// The movement of one sub-model of a scenery model instance: rotation and
// translation towards targets, and key-frame rotations interpolated by slerp.
// Owned by its instance's list; an animation on the global update list takes
// itself off when it goes.
class TSubModelAnimation {
public:
    // Bits of Flags.
    static constexpr std::uint32_t rotating = 0x1;
    static constexpr std::uint32_t translating = 0x2;
    static constexpr std::uint32_t interpolating = 0x4;
    static constexpr std::uint32_t on_update_list = 0x80000000u;

    TSubModelAnimation() = default;
    ~TSubModelAnimation();
    TSubModelAnimation(const TSubModelAnimation &) = delete;
    TSubModelAnimation &operator=(const TSubModelAnimation &) = delete;

    // Binds the sub-model and stops the rotation.
    void SetSubModel(TSubModel *submodel) {
        SubModel = submodel;
        RotationSpeed = 0.0;
    }
    // Sets the target and speed; with a completion event the animation joins
    // the global list, so that it arrives even while its instance is not drawn.
    void SetRotationTarget(const glm::dvec3 &angles_deg, double speed_deg_per_s);
    void SetTranslationTarget(const glm::dvec3 &offset, double speed_per_s);
    // The event queued when a movement arrives; it joins the global list with
    // the next target.
    void SetCompletionEvent(basic_event *event) { CompletionEvent = event; }
    // One step of dt seconds: translation, rotation and the key-frame
    // interpolation move on; an arrival queues the completion event.
    void Update(double dt);
    // Hands the current values to the sub-model for this draw, stamped with the
    // instance being drawn.
    void Apply();
    // Aims an "ik22" sub-model at the end of its child's first child; other
    // sub-models, and those whose child has no matrix or no child, are left.
    void UpdateIK();
    // The motion frame becomes the target: rate 0 at once, otherwise reached
    // after 1 / rate seconds.
    void StartMotionFrame(double rate);

    // Update on every animation of the global list, for a step of dt seconds
    // (the simulation step may run several times in a frame).
    static void UpdateAll(double dt);
    // Takes the animation off the global list, if it is on it.
    static void RemoveFromUpdateList(TSubModelAnimation *animation);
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
    std::unique_ptr<glm::mat4> Matrix;   // of the current quaternion; made on the first key frame
    std::uint32_t Flags = 0;
    const char *MotionFrame = nullptr;      // current key-frame record of the motion data; null when none
    basic_event *CompletionEvent = nullptr; // not owned; null = none
    std::unique_ptr<TSubModelAnimation> NextInInstance;
    TSubModelAnimation *NextOnUpdateList = nullptr; // not owned

private:
    void join_update_list();
    void queue_completion() const;
};
