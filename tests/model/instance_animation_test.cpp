/*
 * Tests how TSubModelAnimation steps towards its targets and hands the result to a sub-model. An
 * animation is driven in one of two ways: UpdateAll steps those on the global list, and a drawn
 * instance steps those of its own that are not on it. Update advances the state and Apply writes
 * it to the sub-model, so tests that call them directly keep that order. The list head and the
 * current animation stamp are global; the base fixture clears the list around each test, but a
 * test that sets the stamp clears it itself.
 */
#include "tests/model/instance_test_support.h"

#include "model/submodel.h"

#include <glm/ext/matrix_transform.hpp>

#include <cmath>

namespace vk38::test {
namespace {

// Quaternion as (x, y, z, w). Dividing by 360 instead of 180 gives the half angle a quaternion
// needs: 170 degrees becomes sin and cos of 85.
glm::vec4 turn_about_y(double degrees) {
    const double half = degrees * M_PI / 360.0;
    return glm::vec4(0.0f, static_cast<float>(std::sin(half)), 0.0f, static_cast<float>(std::cos(half)));
}

// Adds a model file with two named parts, door and gate, for the tests that need a whole instance.
class InstanceAnimation : public InstanceTest {
protected:
    void SetUp() override {
        InstanceTest::SetUp();
        std::string text;
        for (const char *name : {"door", "gate"}) {
            t3d_definition def;
            def.name = name;
            text += def.text();
        }
        write_file("shed.t3d", text);
    }

    // Places the instance at the origin with no turn; the model file is looked up as shed,
    // whatever name the node gets.
    std::unique_ptr<TAnimModel> shed(const std::string &name = "shed1") {
        return read_instance("node -1 0 " + name + " model 0 0 0 0 shed none endmodel");
    }

    // As fixture members, the part and the event outlive the animations local to a test body that
    // point at them.
    TSubModel part;
    counting_event done{"part:done"};
};

// At 45 degrees per second a half-second step adds 22.5, so three steps reach 67.5 and the fourth
// arrives at 90. The event must be launched in that fourth step, not in the one after it, and
// further steps must not launch it again.
TEST_F(InstanceAnimation, ARotationArrivesAndQueuesItsEventOnceInThatStep) {
    TSubModelAnimation turn;
    turn.SetSubModel(&part);
    turn.SetCompletionEvent(&done);
    EXPECT_EQ(TSubModelAnimation::global_update_list, nullptr) << "the event alone does not join the list";
    // Setting a target while an event is already present is what puts the animation on the global
    // list.
    turn.SetRotationTarget(glm::dvec3(0, 0, 90), 45.0);
    EXPECT_EQ(TSubModelAnimation::global_update_list, &turn);
    EXPECT_EQ(turn.Flags, TSubModelAnimation::rotating | TSubModelAnimation::on_update_list);
    for (int step = 1; step <= 3; ++step) {
        TSubModelAnimation::UpdateAll(0.5);
        EXPECT_DOUBLE_EQ(turn.Rotation.z, 22.5 * step);
    }
    EXPECT_EQ(done.launches, 0);
    TSubModelAnimation::UpdateAll(0.5);
    EXPECT_EQ(turn.Rotation, glm::dvec3(0, 0, 90)) << "after 2 s";
    EXPECT_EQ(done.launches, 1);
    EXPECT_EQ(turn.RotationSpeed, 0.0);
    for (int step = 0; step < 3; ++step) {
        TSubModelAnimation::UpdateAll(0.5);
    }
    EXPECT_EQ(done.launches, 1);

    // A negative speed turns towards the target too.
    turn.SetRotationTarget(glm::dvec3(0, 0, 0), -90.0);
    // From 90 at -90 degrees per second: 45 after this step and 0 after the next.
    TSubModelAnimation::UpdateAll(0.5);
    EXPECT_DOUBLE_EQ(turn.Rotation.z, 45.0);
    TSubModelAnimation::UpdateAll(0.5);
    EXPECT_EQ(done.launches, 2);
    EXPECT_EQ(turn.Flags & TSubModelAnimation::rotating, 0u) << "back at zero on every axis";
    // Arrival does not unlink the animation. The second target must not link it again either: a
    // null next pointer shows that it is the sole entry.
    EXPECT_EQ(TSubModelAnimation::global_update_list, &turn) << "joined once, stays";
    EXPECT_EQ(turn.NextOnUpdateList, nullptr);
}

// The angle is kept strictly between -360 and 360, so it never equals 370. The steps give 100, 200
// and 300, then wrap instead of reaching 400, and the event stays unlaunched.
TEST_F(InstanceAnimation, ATargetBeyondAFullTurnKeepsTurning) {
    TSubModelAnimation turn;
    turn.SetSubModel(&part);
    turn.SetCompletionEvent(&done);
    turn.SetRotationTarget(glm::dvec3(370, 0, 0), 100.0);
    for (int step = 0; step < 20; ++step) {
        TSubModelAnimation::UpdateAll(1.0);
        EXPECT_GT(turn.Rotation.x, -360.0);
        EXPECT_LT(turn.Rotation.x, 360.0);
    }
    EXPECT_NE(turn.RotationSpeed, 0.0);
    EXPECT_EQ(done.launches, 0);
}

TEST_F(InstanceAnimation, ATranslationBackToRestDropsItsFlag) {
    struct row {
        glm::dvec3 target;
        bool stays_active;
    };
    // Both rows start at 0.5 and need two steps of 0.25, one down to 0 and one up to 1. A part
    // back at zero has no offset left to apply, while one resting at 1 must keep its flag so that
    // the offset goes on being applied.
    for (const row &r : {row{glm::dvec3(0, 0, 0), false}, row{glm::dvec3(0, 0, 1), true}}) {
        SCOPED_TRACE(r.target.z);
        TSubModelAnimation slide;
        slide.SetSubModel(&part);
        slide.Translation = glm::dvec3(0, 0, 0.5);
        slide.SetTranslationTarget(r.target, 1.0);
        slide.Update(0.25);
        // The absolute value covers both directions: 0.25 in the first row, 0.75 in the second.
        EXPECT_NEAR(std::fabs(slide.Translation.z - 0.5), 0.25, 1e-12);
        slide.Update(0.25);
        EXPECT_EQ(slide.Translation, r.target);
        EXPECT_NE(slide.Flags & TSubModelAnimation::translating, 0u) << "arrival shows one step later";
        // The position already equals the target, so this step moves nothing; it clears the speed
        // and, at zero, the flag.
        slide.Update(0.25);
        EXPECT_EQ(slide.TranslationSpeed, 0.0);
        EXPECT_EQ((slide.Flags & TSubModelAnimation::translating) != 0, r.stays_active);
    }
}

TEST_F(InstanceAnimation, OnlyAnimationsWithAnEventMoveWhileTheirInstanceIsNotDrawn) {
    const auto instance = shed();
    TSubModelAnimation *door = instance->FindOrAddAnimation("door");
    TSubModelAnimation *gate = instance->FindOrAddAnimation("gate");
    ASSERT_NE(door, nullptr);
    ASSERT_NE(gate, nullptr);
    // The order matters: with the event set before its target, door joins the global list, while
    // gate, without an event, stays with the instance.
    door->SetCompletionEvent(&done);
    door->SetRotationTarget(glm::dvec3(0, 90, 0), 10.0);
    gate->SetRotationTarget(glm::dvec3(0, 90, 0), 10.0);
    TSubModelAnimation::UpdateAll(1.0);
    // One second at 10 degrees per second. No frame has been drawn yet, so UpdateAll alone
    // accounts for this.
    EXPECT_EQ(door->Rotation.y, 10.0);
    EXPECT_EQ(gate->Rotation.y, 0.0) << "out of view";

    // Drawn: the instance steps the other one only, so neither moves twice.
    draw_frame(*instance, 1000);
    EXPECT_EQ(door->Rotation.y, 10.0);
    EXPECT_EQ(gate->Rotation.y, 10.0);

    // An event set after the target leaves the animation to its instance.
    gate->SetCompletionEvent(&done);
    // This frame moves gate from 10 to 20. Had the late event put it on the list, the instance
    // would have skipped it and it would still stand at 10.
    draw_frame(*instance, 1000);
    EXPECT_EQ(gate->Rotation.y, 20.0);
}

TEST_F(InstanceAnimation, AnimationsAreFoundByTheExactSubModelName) {
    const auto instance = shed();
    EXPECT_EQ(instance->FindOrAddAnimation(""), nullptr) << "none yet";
    TSubModelAnimation *door = instance->FindOrAddAnimation("door");
    ASSERT_NE(door, nullptr);
    EXPECT_EQ(door->SubModel, instance->Model->FindSubModel("door"));
    EXPECT_EQ(instance->FindOrAddAnimation("door"), door);
    // The sub-model lookup ignores case but the search among existing animations does not, so DOOR
    // finds the same part and yet gets an animation of its own.
    TSubModelAnimation *other_case = instance->FindOrAddAnimation("DOOR");
    ASSERT_NE(other_case, nullptr);
    EXPECT_NE(other_case, door) << "a second animation of the same sub-model";
    EXPECT_EQ(other_case->SubModel, door->SubModel);
    EXPECT_EQ(instance->FindOrAddAnimation(""), other_case) << "the newest first";
    // The model has no part of this name, so there is nothing to animate and no animation is made.
    EXPECT_EQ(instance->FindOrAddAnimation("chimney"), nullptr);
}

TEST_F(InstanceAnimation, AnInstanceThatGoesTakesItsAnimationsOffTheGlobalList) {
    TSubModelAnimation outside;
    outside.SetSubModel(&part);
    outside.SetCompletionEvent(&done);
    outside.SetRotationTarget(glm::dvec3(0, 0, 10), 1.0);
    {
        // The inner scope destroys the instance while outside is still listed, so unlinking has to
        // leave the rest of the list whole.
        const auto instance = shed();
        for (const char *name : {"door", "gate"}) {
            TSubModelAnimation *animation = instance->FindOrAddAnimation(name);
            animation->SetCompletionEvent(&done);
            animation->SetTranslationTarget(glm::dvec3(1, 0, 0), 1.0);
        }
        // Newer animations go in at the head, which pushes outside back.
        EXPECT_NE(TSubModelAnimation::global_update_list, &outside);
    }
    EXPECT_EQ(TSubModelAnimation::global_update_list, &outside);
    EXPECT_EQ(outside.NextOnUpdateList, nullptr);
    // The list is walked once more to show that it is still usable and that outside still moves at
    // its 1 degree per second.
    TSubModelAnimation::UpdateAll(1.0);
    EXPECT_EQ(outside.Rotation.z, 1.0);
}

TEST_F(InstanceAnimation, SlerpTakesTheShorterWayAcrossHalfATurn) {
    TSubModelAnimation turn;
    turn.SetSubModel(&part);
    turn.SetCompletionEvent(&done);
    turn.Matrix = std::make_unique<glm::mat4>(1.0f);
    // The interpolation state is set by hand, without a target call, so the animation is on no
    // list and the test steps it with Update itself.
    turn.Flags = TSubModelAnimation::interpolating;
    // 170 and -170 degrees about y: 20 degrees apart the short way, through 180.
    turn.StartQuaternion = turn_about_y(170.0);
    // The two quaternions have a negative dot product, about -0.98. Blended as they stand, their y
    // parts would cancel at the midpoint and leave no turn at all; one has to be negated first.
    turn.TargetQuaternion = turn_about_y(-170.0);
    turn.InterpolationRate = 1.0f;
    turn.InterpolationPosition = 0.5f;
    turn.Apply();
    // A quaternion and its negative are the same rotation, hence the absolute value here and in
    // the dot products below.
    EXPECT_NEAR(std::fabs(turn.Quaternion.y), 1.0f, 1e-5f) << "half a turn, not none";
    EXPECT_NEAR(turn.Quaternion.w, 0.0f, 1e-5f);
    EXPECT_EQ(part.one_shot_matrix, turn.Matrix.get());
    // The cosine of 180 degrees, which shows that the matrix was rebuilt from the quaternion.
    EXPECT_NEAR((*turn.Matrix)[0][0], -1.0f, 1e-5f);

    // The position goes from 0.5 to 0.75 at a rate of 1 per second, and 170 + 15 gives the 185
    // compared below.
    turn.Update(0.25);
    turn.Apply();
    const float three_quarters = glm::dot(turn.Quaternion, turn_about_y(185.0));
    EXPECT_NEAR(std::fabs(three_quarters), 1.0f, 1e-5f) << "three quarters of the way: 15 of the 20 degrees";
    EXPECT_EQ(done.launches, 0);

    turn.Update(0.25);
    turn.Apply();
    EXPECT_EQ(done.launches, 1) << "arrival queues the event";
    EXPECT_EQ(turn.InterpolationRate, 0.0f);
    EXPECT_NEAR(std::fabs(glm::dot(turn.Quaternion, turn_about_y(-170.0))), 1.0f, 1e-6f);
    // With the rate at zero a repeated Apply must not queue the event again.
    turn.Apply();
    EXPECT_EQ(done.launches, 1);
}

// Input without a usable length gives the identity rather than NaN or infinity. For 1e30 the
// square, 1e60, exceeds what a float holds. The vector of four ones has length 2, hence 0.5 in
// each component.
TEST_F(InstanceAnimation, QuaternionsAreNormalisedSafely) {
    const glm::vec4 identity(0, 0, 0, 1);
    EXPECT_EQ(quaternion_normalize(glm::vec4(0, 0, 0, 2)), identity);
    EXPECT_EQ(quaternion_normalize(glm::vec4(0)), identity);
    EXPECT_EQ(quaternion_normalize(glm::vec4(std::nanf(""), 0, 0, 1)), identity);
    EXPECT_EQ(quaternion_normalize(glm::vec4(1e30f, 1e30f, 0, 0)), identity) << "a length beyond the float range";
    EXPECT_EQ(quaternion_normalize(glm::vec4(1, 1, 1, 1)), glm::vec4(0.5f));
    const glm::vec4 unit(0.0f, 0.0f, 1.0f, 0.0f);
    EXPECT_EQ(quaternion_normalize(unit), unit);
}

TEST_F(InstanceAnimation, APartThatTurnsAndMovesKeepsBoth) {
    TSubModelAnimation both;
    both.SetSubModel(&part);
    both.Flags = TSubModelAnimation::rotating | TSubModelAnimation::translating;
    both.Rotation = glm::dvec3(0, 0, 30);
    both.Translation = glm::dvec3(1, 2, 3);
    int stamp = 0;
    current_animation_stamp = &stamp;
    both.Apply();
    // The kind names the rotation even though a translation is applied with it; the offset travels
    // in its own field.
    EXPECT_EQ(part.current_animation, animation_kind::rotation_angles);
    EXPECT_EQ(part.rotation_angles, glm::vec3(0, 0, 30));
    EXPECT_EQ(part.translation, glm::vec3(1, 2, 3));
    EXPECT_EQ(part.animation_stamp, &stamp);

    // Turning only: the offset another user left on the shared part is replaced.
    part.translation = glm::vec3(9, 9, 9);
    both.Flags = TSubModelAnimation::rotating;
    both.Translation = glm::dvec3(0.0);
    both.Apply();
    EXPECT_EQ(part.translation, glm::vec3(0.0f));
    // The global points at a local variable and would dangle after this test.
    current_animation_stamp = nullptr;
}

TEST_F(InstanceAnimation, AnIk22PartAimsAtTheEndOfItsChain) {
    TSubModel base, arm, hand;
    base.declared_animation = animation_kind::ik22;
    base.child = &arm;
    arm.child = &hand;
    glm::mat4 arm_matrix = glm::translate(glm::mat4(1.0f), glm::vec3(1, 0, 0));
    glm::mat4 hand_matrix = glm::translate(glm::mat4(1.0f), glm::vec3(0, 1, 1));
    hand.matrix = &hand_matrix;
    TSubModelAnimation aim;
    aim.SetSubModel(&base);
    aim.UpdateIK();
    // Without its matrix the arm gives no end point.
    EXPECT_EQ(base.rotation_angles, glm::vec3(0.0f));
    arm.matrix = &arm_matrix;
    aim.UpdateIK();
    EXPECT_NEAR(base.rotation_angles.x, std::atan2(1.0, std::sqrt(2.0)) * 180.0 / M_PI, 1e-4);
    EXPECT_EQ(base.rotation_angles.y, 0.0f);
    EXPECT_NEAR(base.rotation_angles.z, -45.0f, 1e-4);

    // The same complete chain under a part that does not declare ik22, so the zero angles come
    // from the kind and not from a lacking matrix.
    TSubModel plain;
    plain.child = &arm;
    aim.SetSubModel(&plain);
    aim.UpdateIK();
    EXPECT_EQ(plain.rotation_angles, glm::vec3(0.0f)) << "only ik22 parts aim";
}

} // namespace
} // namespace vk38::test
