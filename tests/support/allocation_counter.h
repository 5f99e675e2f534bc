#pragma once

// Counts heap allocations made on the watching thread, to show that the per-frame
// paths allocate nothing once warmed up. Under AddressSanitizer the count comes from
// the sanitizer's allocation hook, so its own operator new and delete stay in place
// with their mismatch checks for every test of the binary; without it the global
// allocation functions are replaced by counting ones that forward to malloc and free.
namespace vk38::test {

// False when the counting could not be installed.
bool allocation_counting_installed();
// Allocations on this thread between start and stop.
void start_counting_allocations();
long stop_counting_allocations();

} // namespace vk38::test
