/*
 * Checks what TSubModel::ApplyAnimation does to the top of the global matrix stack for different
 * kinds of animation. The tests set the clock or the submodel's own values, call applied() with a
 * kind and mostly read the turn about y back from the matrix. Rotations and translations given to
 * a submodel belong to the animation stamp that was current when they were set, and have no effect
 * under another.
 */
#include "tests/model/model_test_support.h"

#include "simulation/simulation_time.h"

#include <glm/ext/matrix_transform.hpp>

#include <cmath>

namespace vk38::test {
namespace {

class SubModelAnimation : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        // The base fixture does not reset the simulation clock, so it is saved here and put back
        // in TearDown.
        saved_clock_ = simulation::Time.data;
    }
    void TearDown() override {
        simulation::Time.data = saved_clock_;
        ModelTest::TearDown();
    }
    // The clock and the angles the frame computes from it.
    static void set_time(int hour, int minute, int second, int millisecond) {
        simulation::Time.data.hour = static_cast<std::uint16_t>(hour);
        simulation::Time.data.minute = static_cast<std::uint16_t>(minute);
        simulation::Time.data.second = static_cast<std::uint16_t>(second);
        simulation::Time.data.millisecond = static_cast<std::uint16_t>(millisecond);
        // A day is 360 degrees: 15 an hour, 0.25 a minute and 1/240 a second. 10:20:30.5 gives 150
        // + 5 + 0.127 = 155.127.
        Global.day_angle_deg = hour * 15.0 + minute * 0.25 + (second + millisecond / 1000.0) / 240.0;
    }
    // The stack's top after applying the kind to the identity.
    glm::mat4 applied(TSubModel &sub, int kind, const glm::mat4 &start = glm::mat4(1.0f)) {
        // Overwriting the top keeps one call from building on the result of the call before.
        OpenGLMatrices.top() = start;
        sub.ApplyAnimation(kind);
        return OpenGLMatrices.top();
    }
    // Angle in degrees of a turn about y that the matrix holds.
    static double y_turn_deg(const glm::mat4 &m) {
        // glm indexes by column first, so a turn by a about y has cos a in m[0][0] and sin a in
        // m[2][0]. Negative results are moved up by 360, so a turn of -90 reads as 270.
        double angle = std::atan2(m[2][0], m[0][0]) * 180.0 / M_PI;
        return angle < 0.0 ? angle + 360.0 : angle;
    }

    calendar_time saved_clock_{};
};

TEST_F(SubModelAnimation, ClockHandsAtAFixedTime) {
    set_time(10, 20, 30, 500);
    TSubModel hand;
    struct row {
        int kind;
        double degrees;
    };
    // At 10:20:30.5 the smooth second hand stands at 30.5 * 6 = 183 and the minute hand at 20 * 6
    // + 30.5 * 0.1 = 123.05. The jump kinds leave out the smaller units: 180, 120, 10 * 30 = 300
    // and 10 * 15 = 150. The smooth hour hands show the day angle, 155.127, and twice that,
    // 310.254.
    for (const row &r : {row{animation_kind::seconds, 183.0}, row{animation_kind::minutes, 123.05},
                         row{animation_kind::seconds_jump, 180.0}, row{animation_kind::minutes_jump, 120.0},
                         row{animation_kind::hours_jump, 300.0}, row{animation_kind::hours24_jump, 150.0},
                         row{animation_kind::hours, 310.254}, row{animation_kind::hours24, 155.127}}) {
        SCOPED_TRACE(r.kind);
        EXPECT_NEAR(y_turn_deg(applied(hand, r.kind)), r.degrees, 0.01);
    }
}

TEST_F(SubModelAnimation, TheHourHandsShowTheHourOnTheirDials) {
    TSubModel hand;
    // On the full hour the smooth and the jumping hand must agree. The 12-hour dial goes round
    // twice, so 15:00 is 450 degrees and reads as 90.
    for (int hour = 0; hour < 24; ++hour) {
        set_time(hour, 0, 0, 0);
        EXPECT_NEAR(y_turn_deg(applied(hand, animation_kind::hours_jump)),
                    y_turn_deg(applied(hand, animation_kind::hours)), 0.01);
        EXPECT_NEAR(y_turn_deg(applied(hand, animation_kind::hours24_jump)),
                    y_turn_deg(applied(hand, animation_kind::hours24)), 0.01);
    }
}

TEST_F(SubModelAnimation, ABillboardFacesTheViewerFromItsPlace) {
    TSubModel sign;
    // The placement has a tilt besides its position, so a rotation that is kept can be told from
    // one that is replaced.
    const glm::mat4 placed =
        glm::rotate(glm::translate(glm::mat4(1.0f), glm::vec3(3, 1, 4)), 1.0f, glm::vec3(1, 0, 0));
    const glm::mat4 m = applied(sign, animation_kind::billboard, placed);
    EXPECT_EQ(glm::vec3(m[3]), glm::vec3(3, 1, 4));
    // The viewer is at the origin. From (3, 1, 4) the turn is atan2(3, 4), about 36.87 degrees,
    // and the height plays no part.
    EXPECT_NEAR(y_turn_deg(m), std::atan2(3.0, 4.0) * 180.0 / M_PI, 1e-4);
    EXPECT_NEAR(m[1][1], 1.0f, 1e-6f) << "the placement's tilt is replaced";
}

TEST_F(SubModelAnimation, WindSwaysOnATwelveSecondCycle) {
    TSubModel tree;
    // Second 3 is a quarter of the cycle, with the full 1.5 degrees. Second 9 is three quarters,
    // where -1.5 reads as 358.5, and second 6 is the middle, back at zero.
    set_time(8, 0, 3, 0);
    EXPECT_NEAR(y_turn_deg(applied(tree, animation_kind::wind)), 1.5, 1e-4);
    set_time(8, 0, 9, 0);
    EXPECT_NEAR(y_turn_deg(applied(tree, animation_kind::wind)), 360.0 - 1.5, 1e-4);
    set_time(8, 0, 6, 0);
    // The sine entry is checked directly, because a tiny negative angle would read as almost 360
    // in y_turn_deg.
    EXPECT_NEAR(std::abs(applied(tree, animation_kind::wind)[2][0]), 0.0f, 1e-6f);
}

TEST_F(SubModelAnimation, TheSkyTiltsByTheLatitudeAboutXThenTurnsWithTheDay) {
    Global.latitude_deg = 52.0;
    set_time(6, 0, 0, 0);
    TSubModel dome;
    // glm::rotate multiplies on the right, so a vertex is turned with the day first and tilted
    // afterwards. 06:00 is a day angle of 6 * 15 = 90, used with a minus sign; 0.017453292 is one
    // degree in radians.
    const glm::mat4 expected = glm::rotate(glm::rotate(glm::mat4(1.0f), 52.0f * 0.017453292f, glm::vec3(1, 0, 0)),
                                           -90.0f * 0.017453292f, glm::vec3(0, 1, 0));
    const glm::mat4 m = applied(dome, animation_kind::sky);
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            EXPECT_NEAR(m[c][r], expected[c][r], 1e-6f);
        }
    }
}

TEST_F(SubModelAnimation, ADigitalClockTurnsItsDigitWheels) {
    // 12:34:56 as the frame computes it: 36 degrees per unit.
    Global.clock_wheel_angles_deg = {216.0f, 180.0f, 144.0f, 108.0f, 72.0f, 36.0f};
    TModel3d model;
    auto clock_part = std::make_unique<TSubModel>();
    clock_part->name = "clock";
    TSubModel *clock = model.AddSubModel(nullptr, std::move(clock_part));
    // The leading digit of the name picks the wheel's angle: "0units" gets 6 * 36 = 216 and "5"
    // gets 1 * 36. "frame" has no digit and must stay still.
    for (const char *name : {"0units", "1", "2", "3", "4", "5", "frame"}) {
        auto wheel = std::make_unique<TSubModel>();
        wheel->name = name;
        model.AddSubModel(clock, std::move(wheel));
    }
    const void *instance = &model;
    current_animation_stamp = instance;
    applied(*clock, animation_kind::digiclk);
    TSubModel *units = model.FindSubModel("0units");
    TSubModel *tens_of_hours = model.FindSubModel("5");
    EXPECT_EQ(units->rotation_angle, -216.0f);
    EXPECT_EQ(units->current_animation, animation_kind::rotation);
    EXPECT_EQ(units->animation_stamp, instance);
    EXPECT_EQ(tens_of_hours->rotation_angle, -36.0f);
    EXPECT_EQ(model.FindSubModel("frame")->current_animation, animation_kind::none);
    // The wheel was stamped with the value that is still current, so its rotation takes effect.
    EXPECT_NEAR(y_turn_deg(applied(*units, units->current_animation)), 360.0 - 216.0, 1e-3);
}

TEST_F(SubModelAnimation, ValuesSetByOneUserDoNotActForAnother) {
    // Only the two different addresses matter, not the values.
    int instance_a = 0;
    int instance_b = 0;
    TSubModel door;
    current_animation_stamp = &instance_a;
    door.AnimateRotation(glm::vec3(0, 1, 0), 90.0f);
    EXPECT_NEAR(y_turn_deg(applied(door, door.current_animation)), 90.0, 1e-4);
    current_animation_stamp = &instance_b;
    // The door still holds its 90 degrees, but they were set under the other stamp.
    EXPECT_EQ(applied(door, door.current_animation), glm::mat4(1.0f));

    // Setting a value under the second stamp hands the door over to it, so afterwards the first
    // user gets an unchanged matrix.
    door.AnimateTranslation(glm::vec3(0, 0, 2));
    EXPECT_EQ(glm::vec3(applied(door, door.current_animation)[3]), glm::vec3(0, 0, 2));
    current_animation_stamp = &instance_a;
    EXPECT_EQ(applied(door, door.current_animation), glm::mat4(1.0f));
}

TEST_F(SubModelAnimation, SettersChooseTheKind) {
    TSubModel part;
    part.AnimateTranslationXYZ(1, 2, 3);
    EXPECT_EQ(part.current_animation, animation_kind::translation);
    part.AnimateRotation(glm::vec3(1, 0, 0), 0.0f);
    EXPECT_EQ(part.current_animation, animation_kind::translation) << "a zero angle keeps the kind";
    part.AnimateRotationAngles(0, 90, 0);
    EXPECT_EQ(part.declared_animation, animation_kind::rotation_angles);
    const glm::mat4 m = applied(part, part.current_animation);
    // The translation set at the start survives the later change of kind.
    EXPECT_EQ(glm::vec3(m[3]), glm::vec3(1, 2, 3)) << "translation first, then the turns";
    EXPECT_NEAR(y_turn_deg(m), 90.0, 1e-4);
    part.SetRotationAngles(glm::vec2(0, 0), 45.0f);
    EXPECT_EQ(part.current_animation, animation_kind::rotation_angles);
    // The first two angles come from the vector and the third from the number, which also replaces
    // the earlier 90 about y.
    EXPECT_EQ(part.rotation_angles, glm::vec3(0, 0, 45));
}

TEST_F(SubModelAnimation, ARotationAboutNoAxisLeavesTheMatrix) {
    TSubModel part;
    // An axis of length zero cannot be normalised; dividing by it would give NaN entries, which
    // equal nothing.
    part.AnimateRotation(glm::vec3(0.0f), 30.0f);
    const glm::mat4 m = applied(part, part.current_animation);
    EXPECT_EQ(m, glm::mat4(1.0f));
}

TEST_F(SubModelAnimation, AOneShotMatrixActsInOneDrawOnly) {
    TSubModel part;
    const glm::mat4 lift = glm::translate(glm::mat4(1.0f), glm::vec3(0, 5, 0));
    // The submodel is given the address of a local matrix. The draw sets the pointer back to null,
    // so a later draw does not read a matrix that may be gone.
    part.one_shot_matrix = &lift;
    EXPECT_EQ(applied(part, animation_kind::ik), lift);
    EXPECT_EQ(part.one_shot_matrix, nullptr);
    EXPECT_EQ(applied(part, animation_kind::ik), glm::mat4(1.0f));
}

TEST_F(SubModelAnimation, KindsWithoutATransformLeaveTheMatrix) {
    TSubModel part;
    // Angles other than zero make the check notice a kind that wrongly applies them.
    part.rotation_angles = glm::vec3(10, 0, 20);
    const glm::mat4 start = glm::translate(glm::mat4(1.0f), glm::vec3(1, 2, 3));
    for (int kind : {animation_kind::none, animation_kind::ik, animation_kind::ik21, animation_kind::ik22,
                     animation_kind::digital, animation_kind::other}) {
        EXPECT_EQ(applied(part, kind, start), start) << kind;
    }
    // Unlike the kinds above, ik11 uses the angles: the third, 20, turns about y, and then the
    // first, 10, about x.
    const glm::mat4 expected = glm::rotate(glm::rotate(start, 20.0f * 0.017453292f, glm::vec3(0, 1, 0)),
                                           10.0f * 0.017453292f, glm::vec3(1, 0, 0));
    EXPECT_EQ(applied(part, animation_kind::ik11, start), expected);
}

} // namespace
} // namespace vk38::test
