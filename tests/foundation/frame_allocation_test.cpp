/*
 * Drives 100 warm-up frames of a stand-alone main loop, then 10,000 more with the allocation
 * counter running, and expects a count of zero. A second test makes one deliberate allocation to
 * show that the counter does react. Both work on the process-wide CommandQueue and frame_timer,
 * which the fixture clears before and after each test.
 */
#include "foundation/command_queue.h"
#include "foundation/simulation_clock.h"
#include "foundation/timer.h"
#include "tests/support/allocation_counter.h"

#include <gtest/gtest.h>

namespace {

class FrameAllocationTest : public ::testing::Test {
protected:
    void SetUp() override {
        frame_timer::reset();
        CommandQueue.clear();
    }
    void TearDown() override {
        CommandQueue.clear();
        frame_timer::reset();
    }

    // One frame as the main loop runs it: timer, clock, input, cab and camera
    // taking their commands, the repeat step, and the stopwatches.
    static void run_frame(int frame, simulation_clock &clock) {
        const command_dispatcher dispatcher;
        frame_timer::frame_total_timer.start();
        frame_timer::advance_frame(false);
        clock.advance(frame_timer::frame_delta());
        // The brake key is pressed on frame 0 of each 30 and released on frame 12, so the repeat
        // step has a held command in between. Counting starts at frame 100 (100 % 30 = 10), in the
        // middle of such a hold.
        if (frame % 30 == 0) {
            dispatcher.post_command(input_command::trainbrakeincrease, 0.0, 0.0, command_action::press, 0);
        }
        if (frame % 30 == 12) {
            dispatcher.post_command(input_command::trainbrakeincrease, 0.0, 0.0, command_action::release, 0);
        }
        if (frame % 7 == 0) {
            dispatcher.post_command(input_command::mastercontrollerincrease, 1.0, 0.0, command_action::press, 0);
            dispatcher.post_command(input_command::moveforward, 0.2, 0.0, command_action::press, 0);
        }
        CommandQueue.repeat_held_commands();
        for (auto &timer : frame_timer::render_pass_timers) {
            timer.start();
            timer.stop();
        }
        // Both targets are drained each frame; commands left behind would pile up and could make
        // the queue grow while allocations are counted.
        command_packet packet;
        while (CommandQueue.take_next(packet, command_target::vehicle)) {
        }
        while (CommandQueue.take_next(packet, command_target::camera)) {
        }
        frame_timer::frame_total_timer.stop();
    }
};

TEST_F(FrameAllocationTest, FramesAllocateNothingOnceWarmedUp) {
    // Without the counting hooks a result of zero would prove nothing.
    ASSERT_TRUE(vk38::test::allocation_counting_installed());
    simulation_clock clock;
    clock.set_start_time();
    for (int frame = 0; frame < 100; ++frame) {
        run_frame(frame, clock);
    }

    vk38::test::start_counting_allocations();
    for (int frame = 100; frame < 10'100; ++frame) {
        run_frame(frame, clock);
    }
    EXPECT_EQ(vk38::test::stop_counting_allocations(), 0);
}

TEST_F(FrameAllocationTest, CounterSeesAnAllocation) {
    ASSERT_TRUE(vk38::test::allocation_counting_installed());
    vk38::test::start_counting_allocations();
    // Kept in a volatile pointer so the compiler cannot drop the new and delete pair.
    int *volatile p = new int(5);
    // Stopped before the delete and the expectation, so only the new falls inside the counted
    // span.
    const long counted = vk38::test::stop_counting_allocations();
    delete p;
    EXPECT_EQ(counted, 1);
}

} // namespace
