// Counts heap allocations made on the watching thread, to show that the per-frame
// paths allocate nothing once warmed up. Under AddressSanitizer the count comes from
// the sanitizer's allocation hook, so its own operator new and delete stay in place
// with their mismatch checks for every test of this binary; without it the global
// allocation functions are replaced by counting ones that forward to malloc and free.
#include "foundation/command_queue.h"
#include "foundation/simulation_clock.h"
#include "foundation/timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define VK38_COUNT_WITH_SANITIZER_HOOK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VK38_COUNT_WITH_SANITIZER_HOOK 1
#endif
#endif

namespace {

// Per thread, so another thread's allocations never count.
thread_local bool CountingAllocations = false;
std::atomic<long> AllocationCount{0};

void count_allocation() {
    if (CountingAllocations) {
        AllocationCount.fetch_add(1, std::memory_order_relaxed);
    }
}

} // namespace

#ifdef VK38_COUNT_WITH_SANITIZER_HOOK

// From the sanitizer runtime's allocator interface; called for every malloc and new.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void *, std::size_t),
                                                          void (*free_hook)(const volatile void *));

namespace {

void on_allocation(const volatile void *, std::size_t) {
    count_allocation();
}

void on_free(const volatile void *) {}

const bool HookInstalled = __sanitizer_install_malloc_and_free_hooks(&on_allocation, &on_free) != 0;

} // namespace

#else

namespace {

constexpr bool HookInstalled = true;

void *allocate(std::size_t size) {
    count_allocation();
    return std::malloc(size == 0 ? 1 : size);
}

void *allocate_aligned(std::size_t size, std::align_val_t alignment) {
    count_allocation();
    const auto align = static_cast<std::size_t>(alignment);
    // aligned_alloc wants a size that is a multiple of the alignment.
    const std::size_t rounded = (size + align - 1) / align * align;
    return std::aligned_alloc(align, rounded == 0 ? align : rounded);
}

// As the library's own: call the new-handler until memory comes or there is none.
template <typename Allocate>
void *allocate_or_throw(Allocate allocate_once) {
    for (;;) {
        if (void *p = allocate_once()) {
            return p;
        }
        const std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) {
            throw std::bad_alloc();
        }
        handler();
    }
}

} // namespace

void *operator new(std::size_t size) {
    return allocate_or_throw([size] { return allocate(size); });
}
void *operator new[](std::size_t size) {
    return operator new(size);
}
void *operator new(std::size_t size, const std::nothrow_t &) noexcept {
    try {
        return operator new(size);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}
void *operator new[](std::size_t size, const std::nothrow_t &) noexcept {
    return operator new(size, std::nothrow);
}
void *operator new(std::size_t size, std::align_val_t alignment) {
    return allocate_or_throw([size, alignment] { return allocate_aligned(size, alignment); });
}
void *operator new[](std::size_t size, std::align_val_t alignment) {
    return operator new(size, alignment);
}
void *operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t &) noexcept {
    try {
        return operator new(size, alignment);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}
void *operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t &) noexcept {
    return operator new(size, alignment, std::nothrow);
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

#endif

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
    ASSERT_TRUE(HookInstalled);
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
    ASSERT_TRUE(HookInstalled);
    AllocationCount = 0;
    CountingAllocations = true;
    // Kept in a volatile pointer so the compiler cannot drop the new and delete pair.
    int *volatile p = new int(5);
    CountingAllocations = false;
    delete p;
    EXPECT_EQ(AllocationCount.exchange(0), 1);
}

} // namespace
