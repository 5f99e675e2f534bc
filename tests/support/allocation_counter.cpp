/*
 * Counts heap allocations on a thread between a start and a stop call. Either the sanitizer's hook
 * or the replaced operator new leads to count_allocation(), which adds to one shared counter if
 * the calling thread has its flag set. The start call clears the counter and sets the flag; the
 * stop call drops the flag and takes the total.
 */
#include "tests/support/allocation_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define VK38_COUNT_WITH_SANITIZER_HOOK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// __has_feature is tested in a nested condition because a preprocessor that lacks it could not
// parse the call.
#define VK38_COUNT_WITH_SANITIZER_HOOK 1
#endif
#endif

namespace {

// Per thread, so another thread's allocations never count.
thread_local bool CountingAllocations = false;
// One counter for the whole process, so only one thread at a time should be counting; a second
// start would reset the first one's count.
std::atomic<long> AllocationCount{0};

// Runs inside the allocation path, so it must not allocate itself, or it would call itself again.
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

// Plain malloc calls are counted on this route, while the replaced operators below do not see
// them.
void on_allocation(const volatile void *, std::size_t) {
    count_allocation();
}

void on_free(const volatile void *) {}

// A zero result means the hooks were refused, which allocation_counting_installed() then reports.
const bool HookInstalled = __sanitizer_install_malloc_and_free_hooks(&on_allocation, &on_free) != 0;

} // namespace

#else

namespace {

// The operators are replaced at link time, so there is no step that could fail at run time.
constexpr bool HookInstalled = true;

// malloc(0) may return null, which the caller would take for a lack of memory, so one byte is
// requested instead.
void *allocate(std::size_t size) {
    count_allocation();
    return std::malloc(size == 0 ? 1 : size);
}

// 20 bytes at an alignment of 16 become (20 + 15) / 16 * 16 = 32. A size of zero rounds to zero
// and is raised to one full alignment.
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
    // Each retry goes through the counting again, so attempts are counted and not just successes.
    for (;;) {
        if (void *p = allocate_once()) {
            return p;
        }
        // Fetched anew on each round, as a handler may install another one or remove itself.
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
// Goes through the throwing form, so the new-handler still gets its chance before null is
// returned.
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
// Memory from malloc and from aligned_alloc is both released with free, so the forms of delete
// below need neither size nor alignment.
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

namespace vk38::test {

bool allocation_counting_installed() {
    return HookInstalled;
}

void start_counting_allocations() {
    AllocationCount = 0;
    CountingAllocations = true;
}

// The exchange also clears the counter, so a stop without a new start returns 0.
long stop_counting_allocations() {
    CountingAllocations = false;
    return AllocationCount.exchange(0);
}

} // namespace vk38::test
