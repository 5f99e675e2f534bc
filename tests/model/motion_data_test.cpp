/*
 * Plays key-frame motion files on a model instance and checks the pose and playback state of its
 * submodels. vmd_file builds the bytes, motion() passes them through a file on disk, and
 * SetMotionData starts the playback, which draw_frame then advances by the given milliseconds. One
 * test starts it through an animation event instead. Records are matched to submodels by bone
 * name, and at 30 frames a second a step of 100 ms is 3 key frames.
 */
#include "tests/model/instance_test_support.h"

#include "events/event_reader.h"
#include "events/event_targets.h"
#include "foundation/byte_cursor.h"
#include "model/motion_data.h"
#include "scene/scratch_data.h"

#include <glm/geometric.hpp>

#include <cmath>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

namespace vk38::test {
namespace {

// One key-frame record in the file's own axes.
struct vmd_key {
    std::string bone;
    std::uint32_t frame = 0;
    glm::vec3 position{0.0f};
    glm::vec4 rotation{0.0f, 0.0f, 0.0f, 1.0f};
};

// A motion file; without a count field the number of keys is written.
std::string vmd_file(const std::vector<vmd_key> &keys, std::optional<std::int32_t> count_field = std::nullopt,
                     const std::string &header = "Vocaloid Motion Data 0002") {
    // The header text takes 30 bytes, the model name 20 and the count 4, which makes 54. Each
    // record takes 15 + 4 + 12 + 16 + 64 = 111 bytes, so a file with two keys has 276.
    byte_writer out;
    out.write_bytes(header.data(), header.size());
    out.write_zeros(30 - header.size());
    out.write_bytes("vk38 test model", 15);
    out.write_zeros(5);
    out.write_i32(count_field.value_or(static_cast<std::int32_t>(keys.size())));
    for (const vmd_key &key : keys) {
        out.write_bytes(key.bone.data(), key.bone.size());
        // The name field is 15 bytes wide. A longer bone name would make this unsigned difference
        // wrap round, so names must stay within 15 bytes.
        out.write_zeros(15 - key.bone.size());
        out.write_u32(key.frame);
        for (int i = 0; i < 3; ++i) {
            out.write_f32(key.position[i]);
        }
        for (int i = 0; i < 4; ++i) {
            out.write_f32(key.rotation[i]);
        }
        out.write_zeros(64);
    }
    return {reinterpret_cast<const char *>(out.bytes().data()), out.size()};
}

// Half a turn of the file's quaternion about its y axis by that angle.
glm::vec4 file_turn_about_y(double degrees) {
    // A quaternion holds half the angle, hence 360 and not 180. For 90 degrees the half is 45, and
    // y and w are both about 0.7071.
    const double half = degrees * M_PI / 360.0;
    return glm::vec4(0.0f, static_cast<float>(std::sin(half)), 0.0f, static_cast<float>(std::cos(half)));
}

// Gives 1 for unit quaternions that turn alike. The absolute value is needed because q and -q are
// the same rotation. No turn against a 90-degree turn gives about 0.707.
float same_rotation(const glm::vec4 &a, const glm::vec4 &b) { return std::fabs(glm::dot(a, b)); }

class MotionData : public InstanceTest {
protected:
    void SetUp() override {
        InstanceTest::SetUp();
        std::string text;
        // The last name has 15 characters, so it fills the bone field and leaves no zero byte at
        // its end.
        for (const char *name : {"arm", "leg", "abcdefghijklmno"}) {
            t3d_definition def;
            def.name = name;
            text += def.text();
        }
        write_file("robot.t3d", text);
        instance = read_instance("node -1 0 robot1 model 0 0 0 0 robot none endmodel");
    }
    void TearDown() override {
        instance.reset();
        // The event test installs a function that refers to this fixture, so the table must not
        // outlive the test.
        reset_event_item_tables();
        InstanceTest::TearDown();
    }

    // The file's bytes as the animation event keeps them.
    std::vector<char> motion(const std::string &bytes) {
        write_file("models/motion.vmd", bytes);
        std::ifstream in("models/motion.vmd", std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // Returns the first match in the instance's list, or null when the bone has no animation.
    // Entries without a submodel are passed over.
    TSubModelAnimation *animation(const char *bone) {
        for (TSubModelAnimation *a = instance->Animations.get(); a != nullptr; a = a->NextInInstance.get()) {
            if (a->SubModel != nullptr && a->SubModel->name == bone) {
                return a;
            }
        }
        return nullptr;
    }

    std::unique_ptr<TAnimModel> instance;
};

TEST_F(MotionData, AnAnimationEventPlaysAFileFromKeyFrameToKeyFrame) {
    // At 30 frames a second the middle key falls at 1 s and the last at 2 s. Only the middle one
    // differs from rest, so the arm moves out and back.
    write_file("models/wave.vmd",
               vmd_file({{"arm", 0}, {"arm", 30, {10, 20, 30}, file_turn_about_y(90.0)}, {"arm", 60}}));
    event_item_tables tables;
    tables.instance = [this](const std::string &name) -> scene::basic_node * {
        return name == "robot1" ? instance.get() : nullptr;
    };
    set_event_item_tables(tables);
    cParser parser("event wave animation 0 robot1 wave.vmd none 0 0 0 30 endevent");
    // Takes the leading word "event" off, so create_event_from_parser starts at what follows it.
    parser.NextToken<std::string>();
    scene::scratch_data scratch;
    std::unique_ptr<basic_event> event = create_event_from_parser(parser, scratch);
    ASSERT_NE(event, nullptr);
    ASSERT_TRUE(event->read_definition(parser, scratch));
    event->bind_targets();
    event->launch();

    ASSERT_NE(instance->MotionData, nullptr);
    EXPECT_EQ(instance->MotionData->last_frame, 60.0);
    TSubModelAnimation *arm = animation("arm");
    ASSERT_NE(arm, nullptr);
    EXPECT_EQ(arm->Quaternion, glm::vec4(0, 0, 0, 1)) << "frame 0 at once";
    EXPECT_EQ(arm->Translation, glm::dvec3(0.0));

    // Frame 30 in the model's axes: y and z exchanged, a tenth of the size.
    const glm::vec4 at_30 = quaternion_normalize(glm::vec4(0.0f, 0.0f, -file_turn_about_y(90.0).y,
                                                           file_turn_about_y(90.0).w));
    // 19 steps of 50 ms make 0.95 s, which is frame 28.5, so the pose is close to that of frame 30
    // but not equal to it.
    for (int frame = 1; frame <= 19; ++frame) {
        draw_frame(*instance, 50);
    }
    EXPECT_GT(same_rotation(arm->Quaternion, at_30), 0.999f) << "about 1 s in";
    // Position (10, 20, 30) in the file becomes (1, 3, 2) here. Its length is about 3.74, and a
    // steady move with 1.5 of 30 frames to go is about 0.19 short, within the limit.
    EXPECT_LT(glm::length(arm->Translation - glm::dvec3(1, 3, 2)), 0.25);
    EXPECT_EQ(vmd::frame_number(arm->MotionFrame), 30u);
    // The 20th step reaches 1 s, which is frame 30, and the target changes to the next key.
    draw_frame(*instance, 50);
    EXPECT_EQ(vmd::frame_number(arm->MotionFrame), 60u) << "on towards the last key frame";

    // These steps lead to 1.95 s, or frame 58.5, so the playback must still exist.
    for (int frame = 21; frame <= 39; ++frame) {
        draw_frame(*instance, 50);
    }
    EXPECT_NE(instance->MotionData, nullptr);
    EXPECT_GT(same_rotation(arm->Quaternion, glm::vec4(0, 0, 0, 1)), 0.999f);
    // Two steps lead to 2.05 s, past frame 60, so the check does not depend on whether reaching
    // the last frame exactly already ends the playback.
    draw_frame(*instance, 50);
    draw_frame(*instance, 50);
    EXPECT_EQ(instance->MotionData, nullptr) << "ended after 2 s";
    EXPECT_EQ(arm->MotionFrame, nullptr);
}

TEST_F(MotionData, BonesWithoutASubModelAreSkippedAndRotationsNormalised) {
    const std::vector<char> data = motion(vmd_file({{"ghost", 0, {}, file_turn_about_y(40.0)},
                                                    {"ghost", 10},
                                                    {"leg", 0, {}, glm::vec4(0, 0, 0, 2)},
                                                    {"", 0, {}, file_turn_about_y(40.0)},
                                                    {"abcdefghijklmno", 7, {}, file_turn_about_y(20.0)}}));
    instance->SetMotionData(data, glm::dvec3(0.0), 30.0, "motion.vmd");
    ASSERT_NE(instance->MotionData, nullptr);
    // Counts the records in the file, including those that match no submodel.
    EXPECT_EQ(instance->MotionData->count, 5);
    // Set by the skipped "ghost" bone; the last key of a bone that is found lies at 7.
    EXPECT_EQ(instance->MotionData->last_frame, 10.0);
    ASSERT_NE(animation("leg"), nullptr);
    EXPECT_EQ(animation("leg")->Quaternion, glm::vec4(0, 0, 0, 1)) << "(0, 0, 0, 2) is no rotation";
    ASSERT_NE(animation("abcdefghijklmno"), nullptr) << "a name of all 15 bytes, read as those";
    // A turn of 20 degrees has the half angle 10, whose sine is about 0.174. It is found in z
    // because the file's y axis is the model's z axis, and the sign is ignored because the
    // exchange flips it.
    EXPECT_NEAR(std::fabs(animation("abcdefghijklmno")->Quaternion.z), std::sin(10.0 * M_PI / 180.0), 1e-6);
    int count = 0;
    for (TSubModelAnimation *a = instance->Animations.get(); a != nullptr; a = a->NextInInstance.get()) {
        ++count;
    }
    EXPECT_EQ(count, 2) << "no animation for the unknown bone or the nameless record";
}

TEST_F(MotionData, AKeyFrameThatIsNotLaterIsTakenAtOnce) {
    const std::vector<char> data =
        motion(vmd_file({{"arm", 0}, {"arm", 2, {}, file_turn_about_y(60.0)}, {"leg", 0}, {"leg", 90}}));
    // The arm's last key is at frame 2, but the leg's key at 90 keeps the playback running through
    // the step below.
    instance->SetMotionData(data, glm::dvec3(0.0), 30.0);
    TSubModelAnimation *arm = animation("arm");
    ASSERT_NE(arm, nullptr);
    draw_frame(*instance, 100); // 3 frames on, past frame 2
    const glm::vec4 at_2 = quaternion_normalize(glm::vec4(0.0f, 0.0f, -file_turn_about_y(60.0).y,
                                                          file_turn_about_y(60.0).w));
    // Compared exactly, because the key's pose is taken over as it is and not reached by blending.
    EXPECT_EQ(arm->Quaternion, at_2);
    EXPECT_EQ(arm->InterpolationRate, 0.0f);
}

TEST_F(MotionData, AnInstanceDrawnInSeveralPassesStepsOnceAFrame) {
    const std::vector<char> data = motion(vmd_file({{"arm", 0}, {"arm", 90}}));
    instance->SetMotionData(data, glm::dvec3(0.0), 30.0);
    run_fake_frame(100);
    instance->UpdateLightStates(++frame_stamp);
    // Three passes share one frame stamp. 100 ms give a time of 3.0, while a step in each pass
    // would give 9.0.
    for (int pass = 0; pass < 3; ++pass) {
        instance->PrepareForRender();
    }
    EXPECT_NEAR(instance->MotionData->time, 3.0, 1e-9);
}

TEST_F(MotionData, ANewPlaybackStopsTheOldOneAtOnce) {
    const std::vector<char> first = motion(vmd_file({{"arm", 0}, {"arm", 30}, {"arm", 60}}));
    instance->SetMotionData(first, glm::dvec3(0.0), 30.0);
    draw_frame(*instance, 100);
    TSubModelAnimation *arm = animation("arm");
    // Three frames in, the arm is still on its way to a key. The second file never names the arm,
    // so its target has to be cleared by the change of playback itself.
    ASSERT_NE(arm->MotionFrame, nullptr);
    const std::vector<char> second = motion(vmd_file({{"leg", 0}, {"leg", 30}}));
    instance->SetMotionData(second, glm::dvec3(0.0), 30.0);
    EXPECT_EQ(arm->MotionFrame, nullptr);
    ASSERT_NE(animation("leg"), nullptr);
    EXPECT_NE(animation("leg")->MotionFrame, nullptr);
    // 15 steps of 100 ms are 45 frames, beyond the second file's last key at 30, so the arm is
    // watched past the end of the new playback as well.
    for (int frame = 0; frame < 15; ++frame) {
        draw_frame(*instance, 100);
        EXPECT_EQ(arm->MotionFrame, nullptr);
    }
}

TEST_F(MotionData, DamagedDataIsRefusedWholeAndStopsThePlayback) {
    const std::string good = vmd_file({{"arm", 0}, {"arm", 30}});
    struct row {
        const char *what;
        std::string bytes;
        const char *reason;
    };
    // Each reason is a piece of the expected message. Without its last byte the good file has 275
    // bytes, and 275 - 54 = 221 leaves room for only one whole record of 111.
    const row rows[] = {
        {"cut inside a record", good.substr(0, good.size() - 1), "gives 2 key frames but holds 1"},
        {"more records counted than held", vmd_file({{"arm", 0}}, 2), "gives 2 key frames but holds 1"},
        {"a huge count", vmd_file({{"arm", 0}}, 0x7fffffff), "holds 1"},
        {"a negative count", vmd_file({{"arm", 0}}, -5), "gives -5 key frames"},
        {"cut inside the header", good.substr(0, 40), "fewer than its header's 54"},
        {"another header", vmd_file({{"arm", 0}}, std::nullopt, "Vocaloid Motion Data file"), "does not begin with"},
        {"a header without its end", std::string(30, 'V') + good.substr(30), "does not begin with"},
    };
    const std::vector<char> playing = motion(good);
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        reset_log_state();
        // A good playback is started again for each row, so the null pointer below comes from this
        // row's refusal and not from the row before.
        instance->SetMotionData(playing, glm::dvec3(0.0), 30.0);
        ASSERT_NE(instance->MotionData, nullptr);
        const std::vector<char> damaged = motion(r.bytes);
        instance->SetMotionData(damaged, glm::dvec3(0.0), 30.0, "motion.vmd");
        EXPECT_EQ(instance->MotionData, nullptr);
        EXPECT_EQ(animation("arm")->MotionFrame, nullptr);
        EXPECT_EQ(log_count("Bad model: motion data \"motion.vmd\" for model instance \"robot1\" refused: "), 1);
        EXPECT_EQ(log_count(r.reason), 1);
        // The instance must still be drawable once its playback is gone.
        draw_frame(*instance, 100);
    }
}

} // namespace
} // namespace vk38::test
