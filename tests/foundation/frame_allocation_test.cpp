// Counts heap allocations made while a test watches, to show that the per-frame
// paths allocate nothing once warmed up. Replaces the global allocation
// functions for this test binary; they forward to malloc and free, which the
// sanitizers still watch.
#include "foundation/command_queue.h"
#include "foundation/simulation_clock.h"
#include "foundation/timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> CountingAllocations{false};
std::atomic<long> AllocationCount{0};

void *allocate(std::size_t size) {
    if (CountingAllocations.load(std::memory_order_relaxed)) {
        AllocationCount.fetch_add(1, std::memory_order_relaxed);
    }
    return std::malloc(size == 0 ? 1 : size);
}

void *allocate_aligned(std::size_t size, std::align_val_t alignment) {
    if (CountingAllocations.load(std::memory_order_relaxed)) {
        AllocationCount.fetch_add(1, std::memory_order_relaxed);
    }
    const auto align = static_cast<std::size_t>(alignment);
    // aligned_alloc wants a size that is a multiple of the alignment.
    const std::size_t rounded = (size + align - 1) / align * align;
    return std::aligned_alloc(align, rounded == 0 ? align : rounded);
}

} // namespace

void *operator new(std::size_t size) {
    if (void *p = allocate(size)) {
        return p;
    }
    throw std::bad_alloc();
}
void *operator new[](std::size_t size) {
    return operator new(size);
}
void *operator new(std::size_t size, const std::nothrow_t &) noexcept {
    return allocate(size);
}
void *operator new[](std::size_t size, const std::nothrow_t &) noexcept {
    return allocate(size);
}
void *operator new(std::size_t size, std::align_val_t alignment) {
    if (void *p = allocate_aligned(size, alignment)) {
        return p;
    }
    throw std::bad_alloc();
}
void *operator new[](std::size_t size, std::align_val_t alignment) {
    return operator new(size, alignment);
}
void *operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t &) noexcept {
    return allocate_aligned(size, alignment);
}
void *operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t &) noexcept {
    return allocate_aligned(size, alignment);
}
void operator delete(void *p) noexcept {
    std::free(p);
}
void operator delete[](void *p) noexcept {
    std::free(p);
}
void operator delete(void *p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void *p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void *p, const std::nothrow_t &) noexcept {
    std::free(p);
}
void operator delete[](void *p, const std::nothrow_t &) noexcept {
    std::free(p);
}
void operator delete(void *p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void *p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void *p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void *p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void *p, std::align_val_t, const std::nothrow_t &) noexcept {
    std::free(p);
}
void operator delete[](void *p, std::align_val_t, const std::nothrow_t &) noexcept {
    std::free(p);
}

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
        command_packet packet;
        while (CommandQueue.take_next(packet, command_target::vehicle)) {
        }
        while (CommandQueue.take_next(packet, command_target::camera)) {
        }
        frame_timer::frame_total_timer.stop();
    }
};

TEST_F(FrameAllocationTest, FramesAllocateNothingOnceWarmedUp) {
    simulation_clock clock;
    clock.set_start_time();
    for (int frame = 0; frame < 100; ++frame) {
        run_frame(frame, clock);
    }

    AllocationCount = 0;
    CountingAllocations = true;
    for (int frame = 100; frame < 10'100; ++frame) {
        run_frame(frame, clock);
    }
    CountingAllocations = false;
    EXPECT_EQ(AllocationCount.load(), 0);
}

TEST_F(FrameAllocationTest, CounterSeesAnAllocation) {
    CountingAllocations = true;
    auto *p = new int(5);
    CountingAllocations = false;
    delete p;
    EXPECT_EQ(AllocationCount.exchange(0), 1);
}

} // namespace
