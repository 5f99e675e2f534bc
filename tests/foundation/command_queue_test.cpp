/*
 * Posts commands through a dispatcher into the shared CommandQueue and checks which packets come
 * out, in what order and with what time step. A packet is filed under its target or'ed with the
 * recipient number, and a consumer takes from one such key at a time. Pressing a command of the
 * held kind also enters it in a held set, and each call of repeat_held_commands then adds a repeat
 * packet until the release. Time steps come from the frame timer, which the tests advance with
 * fake frames of known length.
 */
#include "foundation/command_queue.h"

#include "foundation/config.h"
#include "foundation/timer.h"
#include "tests/foundation/fake_frame_counter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <vector>

namespace {

// The queue, the timer and the settings are shared by the whole process, so they are put back both
// before and after each test.
class CommandQueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset_global_config();
        vk38::test::install_fake_frame_counter();
        CommandQueue.clear();
    }
    void TearDown() override {
        CommandQueue.clear();
        frame_timer::reset();
        reset_global_config();
    }
    // One frame of the given real length in milliseconds.
    static void run_frame(std::int64_t milliseconds, bool paused = false) {
        vk38::test::run_fake_frame(milliseconds, paused);
    }
    // Drains one key until take_next answers false; packets under other keys stay queued. A second
    // call therefore returns only what was posted since the first, and the tests use this to
    // separate their phases.
    static std::vector<command_packet> take_all(std::uint32_t recipient) {
        std::vector<command_packet> packets;
        command_packet packet;
        while (CommandQueue.take_next(packet, recipient)) {
            packets.push_back(packet);
        }
        return packets;
    }
    // Reduces packets to their action codes so that a whole sequence fits in one comparison. In
    // the expected lists 1 is a press, 2 a repeat and 0 a release.
    static std::vector<int> actions_of(const std::vector<command_packet> &packets) {
        std::vector<int> actions;
        for (const auto &packet : packets) {
            actions.push_back(packet.action);
        }
        return actions;
    }

    command_dispatcher dispatcher;
};

TEST_F(CommandQueueTest, HeldCommandGivesPressRepeatsAndRelease) {
    // One frame of 20 ms at the default time speed gives each packet below a step of 0.02 s, since
    // no further frame runs.
    run_frame(20);
    dispatcher.post_command(input_command::trainbrakeincrease, 0.0, 0.0, command_action::press, 0);
    for (int frame = 0; frame < 3; ++frame) {
        CommandQueue.repeat_held_commands();
    }
    dispatcher.post_command(input_command::trainbrakeincrease, 0.0, 0.0, command_action::release, 0);
    // The command has been released, so this call must add nothing: the expected list ends with
    // the 0.
    CommandQueue.repeat_held_commands();

    const auto packets = take_all(command_target::vehicle);
    EXPECT_EQ(actions_of(packets), (std::vector<int>{1, 2, 2, 2, 0}));
    for (const auto &packet : packets) {
        EXPECT_EQ(packet.command, input_command::trainbrakeincrease);
        EXPECT_DOUBLE_EQ(packet.time_delta, 0.02);
    }
    EXPECT_FALSE(CommandQueue.is_held(input_command::trainbrakeincrease));
}

TEST_F(CommandQueueTest, RepeatOfAHeldCommandFromOutsideIsDropped) {
    // None of these was pressed first, so it is the kind of the command that gets an outside
    // repeat dropped, not its presence in the held set.
    for (const auto command : {input_command::independentbrakeincrease, input_command::independentbrakedecrease,
                               input_command::trainbrakeincrease, input_command::trainbrakedecrease}) {
        dispatcher.post_command(command, 1.0, 2.0, command_action::repeat, 0);
    }
    EXPECT_TRUE(take_all(command_target::vehicle).empty());
}

TEST_F(CommandQueueTest, SingleCommandGivesExactlyThePacketsPosted) {
    // This command is of the single kind: both presses pass as they are, and repeat_held_commands
    // adds nothing for it.
    dispatcher.post_command(input_command::mastercontrollerincrease, 0.0, 0.0, command_action::press, 0);
    dispatcher.post_command(input_command::mastercontrollerincrease, 0.0, 0.0, command_action::press, 0);
    CommandQueue.repeat_held_commands();
    // An outside repeat of a single command is an ordinary packet.
    dispatcher.post_command(input_command::mastercontrollerincrease, 0.0, 0.0, command_action::repeat, 0);
    CommandQueue.repeat_held_commands();
    EXPECT_EQ(actions_of(take_all(command_target::vehicle)), (std::vector<int>{1, 1, 2}));
}

TEST_F(CommandQueueTest, SecondPressOfAHeldCommandKeepsOneEntry) {
    // The second press still gives a packet but no second held entry, so one repeat follows and
    // the actions are 1, 1, 2 rather than 1, 1, 2, 2. A single release then ends the repeating.
    dispatcher.post_command(input_command::independentbrakeincrease, 0.0, 0.0, command_action::press, 0);
    dispatcher.post_command(input_command::independentbrakeincrease, 0.0, 0.0, command_action::press, 0);
    CommandQueue.repeat_held_commands();
    EXPECT_EQ(actions_of(take_all(command_target::vehicle)), (std::vector<int>{1, 1, 2}));
    dispatcher.post_command(input_command::independentbrakeincrease, 0.0, 0.0, command_action::release, 0);
    CommandQueue.repeat_held_commands();
    EXPECT_EQ(actions_of(take_all(command_target::vehicle)), (std::vector<int>{0}));
}

TEST_F(CommandQueueTest, OtherActionsPassThroughAndLeaveTheHeldSet) {
    // 7 and -1 are neither press, repeat nor release. They reach the consumer unchanged and do not
    // mark the command as held.
    dispatcher.post_command(input_command::trainbrakedecrease, 0.0, 0.0, 7, 0);
    dispatcher.post_command(input_command::trainbrakedecrease, 0.0, 0.0, -1, 0);
    EXPECT_FALSE(CommandQueue.is_held(input_command::trainbrakedecrease));
    CommandQueue.repeat_held_commands();
    EXPECT_EQ(actions_of(take_all(command_target::vehicle)), (std::vector<int>{7, -1}));
}

TEST_F(CommandQueueTest, TakeNextWithoutPacketsLeavesThePacketAlone) {
    // Every field gets a value of its own, so a failed take that wrote to the packet would show in
    // the checks at the end.
    command_packet packet{input_command::radiotoggle, 5, 1.5, 2.5, 0.75};
    EXPECT_FALSE(CommandQueue.take_next(packet, command_target::vehicle));
    EXPECT_FALSE(CommandQueue.take_next(packet, 0x12345u));
    // A queue that existed and was emptied answers the same.
    dispatcher.post_command(input_command::aidriverenable, 0.0, 0.0, command_action::press, 0);
    command_packet taken;
    ASSERT_TRUE(CommandQueue.take_next(taken, command_target::vehicle));
    EXPECT_FALSE(CommandQueue.take_next(packet, command_target::vehicle));
    EXPECT_EQ(packet.command, input_command::radiotoggle);
    EXPECT_EQ(packet.action, 5);
    EXPECT_EQ(packet.param1, 1.5);
    EXPECT_EQ(packet.param2, 2.5);
    EXPECT_EQ(packet.time_delta, 0.75);
}

TEST_F(CommandQueueTest, RecipientKeyIsRecipientOrTarget) {
    // moveforward has the camera as its target, and with recipient 0 the key is the target alone.
    dispatcher.post_command(input_command::moveforward, 0.5, -0.5, command_action::press, 0);
    EXPECT_TRUE(take_all(command_target::vehicle).empty());
    const auto camera = take_all(command_target::camera);
    ASSERT_EQ(camera.size(), 1u);
    EXPECT_EQ(camera[0].command, input_command::moveforward);
    EXPECT_EQ(camera[0].param1, 0.5);
    EXPECT_EQ(camera[0].param2, -0.5);

    // Recipient 3 changes the key to vehicle | 3, so a consumer of the plain vehicle key does not
    // see the packet.
    dispatcher.post_command(input_command::hornlowactivate, 0.0, 0.0, command_action::press, 3);
    EXPECT_TRUE(take_all(command_target::vehicle).empty());
    EXPECT_EQ(take_all(command_target::vehicle | 3u).size(), 1u);
}

TEST_F(CommandQueueTest, RepeatsGoToTheTargetAloneWithZeroParameters) {
    // The press goes to vehicle | 7 with its parameters, while the repeat goes to the plain
    // vehicle key with zeros. A consumer that reads only its recipient key sees no repeats.
    dispatcher.post_command(input_command::trainbrakeincrease, 4.0, 5.0, command_action::press, 7);
    CommandQueue.repeat_held_commands();
    const auto posted = take_all(command_target::vehicle | 7u);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].param1, 4.0);
    const auto repeats = take_all(command_target::vehicle);
    ASSERT_EQ(repeats.size(), 1u);
    EXPECT_EQ(repeats[0].action, command_action::repeat);
    EXPECT_EQ(repeats[0].param1, 0.0);
    EXPECT_EQ(repeats[0].param2, 0.0);
}

TEST_F(CommandQueueTest, SeveralHeldCommandsRepeatInCommandOrder) {
    dispatcher.post_command(input_command::trainbrakedecrease, 0.0, 0.0, command_action::press, 0);
    dispatcher.post_command(input_command::independentbrakeincrease, 0.0, 0.0, command_action::press, 0);
    // Discards the two presses so that only repeats remain to be compared.
    take_all(command_target::vehicle);
    CommandQueue.repeat_held_commands();
    const auto repeats = take_all(command_target::vehicle);
    ASSERT_EQ(repeats.size(), 2u);
    // Pressed second but repeated first: the order of pressing does not decide the order of
    // repeats.
    EXPECT_EQ(repeats[0].command, input_command::independentbrakeincrease);
    EXPECT_EQ(repeats[1].command, input_command::trainbrakedecrease);
}

TEST_F(CommandQueueTest, PacketTimeStepIsTheFrameStepAtPosting) {
    // The step is real time multiplied by this speed: 30 ms gives 0.06 s and the later 10 ms gives
    // 0.02 s.
    Global.time_speed = 2.0;
    run_frame(30);
    dispatcher.post_command(input_command::trainbrakedecrease, 0.0, 0.0, command_action::press, 0);
    // A paused frame has a step of zero whatever its real length, so both the press and the repeat
    // that follow carry 0.0.
    run_frame(40, true);
    dispatcher.post_command(input_command::sandboxactivate, 0.0, 0.0, command_action::press, 0);
    CommandQueue.repeat_held_commands();
    // The repeat is stamped with the step of the frame it is made in, not with that of the
    // original press.
    run_frame(10);
    CommandQueue.repeat_held_commands();

    const auto packets = take_all(command_target::vehicle);
    ASSERT_EQ(packets.size(), 4u);
    EXPECT_DOUBLE_EQ(packets[0].time_delta, 0.06);
    EXPECT_EQ(packets[1].time_delta, 0.0); // paused
    EXPECT_EQ(packets[2].time_delta, 0.0);
    EXPECT_DOUBLE_EQ(packets[3].time_delta, 0.02);
}

TEST_F(CommandQueueTest, CommandOutsideTheTableIsDropped) {
    // Covers both sides of the table through the dispatcher, then a direct enqueue, which must
    // refuse a bad command by itself.
    dispatcher.post_command(input_command::none, 0.0, 0.0, command_action::press, 0);
    dispatcher.post_command(static_cast<input_command>(command_count), 0.0, 0.0, command_action::press, 0);
    CommandQueue.enqueue(command_packet{static_cast<input_command>(500), 1, 0.0, 0.0, 0.0}, command_target::vehicle);
    CommandQueue.repeat_held_commands();
    EXPECT_TRUE(take_all(command_target::vehicle).empty());
    // Key 0 would hold a packet filed without any target.
    EXPECT_TRUE(take_all(0).empty());
}

// A consumer that takes only part of its queue between posts still sees every
// packet once, oldest first.
TEST_F(CommandQueueTest, InterleavedPostsAndTakesKeepArrivalOrder) {
    // Serves as the model of the queue: the running number is stored as the action, so a lost,
    // doubled or reordered packet shows at once.
    std::deque<int> expected;
    int next = 0;
    // Ten rounds take up to 29 packets and post 30. In round 8 the ninth take finds the queue
    // empty; from then on the backlog grows by one every ten rounds, leaving 21 for the final
    // drain.
    const int takes_per_round[] = {0, 1, 3, 2, 7, 1, 0, 4, 9, 2};
    for (int round = 0; round < 200; ++round) {
        const int posts = (round * 7) % 5 + 1;
        for (int i = 0; i < posts; ++i) {
            CommandQueue.enqueue(command_packet{input_command::radiotoggle, next, 0.0, 0.0, 0.0},
                                 command_target::vehicle);
            expected.push_back(next++);
        }
        for (int i = 0; i < takes_per_round[round % 10]; ++i) {
            command_packet packet;
            // With nothing left one refused take is enough, and the rest of the round is skipped.
            if (expected.empty()) {
                ASSERT_FALSE(CommandQueue.take_next(packet, command_target::vehicle));
                break;
            }
            ASSERT_TRUE(CommandQueue.take_next(packet, command_target::vehicle));
            ASSERT_EQ(packet.action, expected.front());
            expected.pop_front();
        }
    }
    const auto rest = take_all(command_target::vehicle);
    ASSERT_EQ(rest.size(), expected.size());
    for (std::size_t i = 0; i < rest.size(); ++i) {
        EXPECT_EQ(rest[i].action, expected[i]);
    }
}

} // namespace
